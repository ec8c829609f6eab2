// The component viewers in the composition root: the image and table component viewers and
// the image viewer that a document view opens over its page.
#include "interface/Composition.h"
#include "render/structure/ComponentRender.h"

namespace quor {
namespace {

class RootComponentViewerFactory : public ComponentViewerFactory {
public:
    DocRenderImpl *createComponentRender(int32_t componentId, const Rectangle *sourceRect, bool fromViewer,
                                         const std::shared_ptr<ViewState> &state, const PageResourcePtr &resource,
                                         const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder) override
    {
        return quor::createComponentRender(componentId, sourceRect, fromViewer, state, resource, readingOrder);
    }
    DocRenderImpl *createImageViewer(int32_t contentId, const char *resourceName, const Rectangle *startRect,
                                     const std::shared_ptr<ViewState> &state,
                                     const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder) override
    {
        return quor::createImageViewer(contentId, resourceName, startRect, state, readingOrder);
    }
};

}  // namespace

ComponentViewerFactory &rootComponentViewerFactory()
{
    static RootComponentViewerFactory root;
    return root;
}

}  // namespace quor
