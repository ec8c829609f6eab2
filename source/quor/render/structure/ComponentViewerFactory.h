// How a document view makes the component viewers it opens over its page: a component
// render for a component, or an image viewer over an image content. The viewers share the
// view's state; the view owns what the factory makes. Without an installed factory no
// viewer opens.
#ifndef QUOR_RENDER_STRUCTURE_COMPONENTVIEWERFACTORY_H
#define QUOR_RENDER_STRUCTURE_COMPONENTVIEWERFACTORY_H

#include <cstdint>
#include <memory>

#include "IReadingOrder.h"
#include "SharedPtr.h"
#include "interface/DocumentRender.h"

namespace quor {

class DocRenderImpl;
class ViewState;

class ComponentViewerFactory {
public:
    virtual ~ComponentViewerFactory() {}
    // fromViewer: the view that opens it is itself a component viewer. Null when none is made.
    virtual DocRenderImpl *createComponentRender(int32_t componentId, const Rectangle *sourceRect, bool fromViewer,
                                                 const std::shared_ptr<ViewState> &state,
                                                 const PageResourcePtr &resource,
                                                 const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder) = 0;
    // An image viewer, initialised; null when none is made.
    virtual DocRenderImpl *createImageViewer(int32_t contentId, const char *resourceName, const Rectangle *startRect,
                                             const std::shared_ptr<ViewState> &state,
                                             const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder) = 0;
};

// The installed factory (not owned); null uninstalls.
void setComponentViewerFactory(ComponentViewerFactory *factory);
ComponentViewerFactory *getComponentViewerFactory();

}  // namespace quor

#endif
