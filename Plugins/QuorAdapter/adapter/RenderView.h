// The face of one renderer view as the render adapter uses it: the view's own operations
// and the reads of its pages. DocumentRenderView forwards to the renderer; tests put a
// scripted view in its place.
#ifndef QUORADAPTER_RENDERVIEW_H
#define QUORADAPTER_RENDERVIEW_H

#include <cstdint>
#include <memory>

#include "IDigitalBook.h"
#include "Position.h"
#include "SharedPtr.h"
#include "interface/DocumentRender.h"
#include "interface/ResultCode.h"
#include "render/container/ContainerIterator.h"
#include "render/container/QuorTransform.h"
#include "render/structure/DocumentPage.h"

namespace quor {
class AbstractGC;
class IDocument;
class ISelectionHandler;
class ReaderEvent;
class SelectionHandler;
class Settings;
class __AbstractCanvas;
}  // namespace quor

namespace Vesk {
namespace Plugin {

class RenderView {
public:
    virtual ~RenderView() {}

    // Removes the view from its document; nothing else is asked of the face afterwards.
    virtual void destroy() = 0;

    virtual quor::IDocument *getDocument() = 0;
    virtual quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() = 0;
    virtual std::shared_ptr<quor::Settings> getSettings() = 0;
    virtual quor::ResultCode setSettings(const quor::Settings &settings) = 0;
    virtual bool setPluginHandler(bool enable, quor::Callbacks::Plugin::Handler *handler) = 0;
    virtual void addNavigationHandler(quor::Callbacks::Navigation::Handler *handler) = 0;
    virtual void setUserData(int32_t value) = 0;
    virtual void setViewOption(int32_t value) = 0;
    virtual void setRenderTimeRecording(int32_t on) = 0;
    virtual bool getLocation(const quorsdk::Position &position, uint32_t *location) = 0;
    virtual void releaseGraphics() = 0;
    virtual quor::SelectionHandler *getSelectionHandler() = 0;
    virtual quor::ResultCode createTransientHighlighter(quor::ISelectionHandler **out) = 0;
    virtual void setDecorationEventListener(quor::Callbacks::Decoration::Handler *listener) = 0;
    virtual const quor::DocumentPage &getCurrentPage() = 0;
    // A copy of the page handle on screen, taken under the view's page lock.
    virtual quor::DocumentPage copyCurrentPage() = 0;
    virtual quor::ResultCode openComponentViewer(const quorsdk::Position &from, const quorsdk::Position &to) = 0;
    virtual bool isReady() = 0;
    virtual bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t width, int32_t height) = 0;
    virtual bool setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &target) = 0;
    virtual std::shared_ptr<quor::__AbstractCanvas> getRenderTarget() = 0;
    virtual quor::ResultCode update(int64_t elapsedMicroseconds) = 0;
    virtual quor::ResultCode setPageZoom(float zoom) = 0;
    virtual quor::ResultCode renderRect(int32_t mode, const quor::Rectangle &target, const quor::Rectangle &clip) = 0;
    // The box of the shown page's fitted content in the view; false when it has none.
    virtual bool getContentBounds(quor::Rectangle &out) = 0;
    virtual quor::ResultCode renderTopElements() = 0;
    virtual bool handleEvent(const quor::ReaderEvent &event) = 0;

    // Navigation; true when the view moved.
    virtual bool goToFirstPage() = 0;
    virtual bool goToSectionIndex(int32_t index) = 0;
    virtual bool goToSection(int32_t section) = 0;
    virtual bool nextPage(uint32_t count, bool allowLayout) = 0;
    virtual bool previousPage(uint32_t count, bool allowLayout) = 0;
    virtual bool nextSection() = 0;
    virtual bool previousSection() = 0;
    virtual bool goToPosition(const quorsdk::Position &position) = 0;
    virtual bool goToLocation(int32_t location) = 0;
    virtual void refresh() = 0;
    virtual void pause() = 0;

    // Shape queries: the positions of the stretch that the shape covers.
    virtual quor::ResultCode getPositionRangeFromOval(const quor::Rectangle &shape, quorsdk::Position *start,
                                                      quorsdk::Position *end) = 0;
    virtual quor::ResultCode getPositionRangeFromLine(const quor::Rectangle &shape, quorsdk::Position *start,
                                                      quorsdk::Position *end) = 0;
    virtual quor::ResultCode getPositionRangeFromBoundingBox(const quor::Rectangle &shape, quorsdk::Position *start,
                                                             quorsdk::Position *end) = 0;
    virtual quor::ResultCode getClosestElementPositionRange(float x, float y, const float *radius,
                                                            quorsdk::Position *start, quorsdk::Position *end) = 0;

    // Reads of a page of this view.
    virtual quorsdk::Position getFirstPosition(const quor::DocumentPage &page) = 0;
    virtual quorsdk::Position getLastPosition(const quor::DocumentPage &page) = 0;
    virtual int32_t getBoundaryState(const quor::DocumentPage &page, bool quick) = 0;
    virtual bool containsPosition(const quor::DocumentPage &page, const quorsdk::Position &position) = 0;
    // A walk over the containers of the page; empty for the empty page.
    virtual std::shared_ptr<quor::ContainerIterator> getContainerIterator(const quor::DocumentPage &page) = 0;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
