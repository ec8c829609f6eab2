// The render face over a real renderer view. It keeps the view's document alive, so that
// destroy can hand the view back to it.
#ifndef QUORADAPTER_DOCUMENTRENDERVIEW_H
#define QUORADAPTER_DOCUMENTRENDERVIEW_H

#include <memory>

#include "RenderView.h"

namespace Vesk {
namespace Plugin {

// Presents a renderer view to the plugin through the RenderView interface, so that callers need
// not deal with the renderer's own class. An instance stands for one view from construction until
// destroy, and a call in between goes straight to that view, with its result handed back unchanged
// in nearly every case. Paging by a count, location lookup and opening a component viewer do work
// of their own. Calls that use the view are valid only before destroy; the queries that take a
// page work on that page alone.
class DocumentRenderView : public RenderView {
public:
    // The view made by the document's createRender; the document is held until destruction.
    DocumentRenderView(quor::DocumentRender *view, std::shared_ptr<quor::IDocument> document);
    ~DocumentRenderView() override;

    // May be called early and more than once: the first call gives the view up, later ones, the
    // destructor's included, do nothing.
    void destroy() override;
    quor::IDocument *getDocument() override;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() override;
    std::shared_ptr<quor::Settings> getSettings() override;
    quor::ResultCode setSettings(const quor::Settings &settings) override;
    bool setPluginHandler(bool enable, quor::Callbacks::Plugin::Handler *handler) override;
    void addNavigationHandler(quor::Callbacks::Navigation::Handler *handler) override;
    void setUserData(int32_t value) override;
    void setViewOption(int32_t value) override;
    void setRenderTimeRecording(int32_t on) override;
    // False for a null location pointer, or when the book or its position info cannot be had; the
    // location is meaningful only when the answer is true.
    bool getLocation(const quorsdk::Position &position, uint32_t *location) override;
    void releaseGraphics() override;
    quor::SelectionHandler *getSelectionHandler() override;
    quor::ResultCode createTransientHighlighter(quor::ISelectionHandler **out) override;
    void setDecorationEventListener(quor::Callbacks::Decoration::Handler *listener) override;
    // A reference to what the view itself returns, so it must not be kept beyond the view;
    // copyCurrentPage gives the caller an object of its own.
    const quor::DocumentPage &getCurrentPage() override;
    quor::DocumentPage copyCurrentPage() override;
    // Only the first position chooses the component; the second is ignored.
    quor::ResultCode openComponentViewer(const quorsdk::Position &from, const quorsdk::Position &to) override;
    bool isReady() override;
    bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t width, int32_t height) override;
    bool setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &target) override;
    std::shared_ptr<quor::__AbstractCanvas> getRenderTarget() override;
    quor::ResultCode update(int64_t elapsedMicroseconds) override;
    quor::ResultCode setPageZoom(float zoom) override;
    quor::ResultCode renderRect(int32_t mode, const quor::Rectangle &target, const quor::Rectangle &clip) override;
    bool getContentBounds(quor::Rectangle &out) override;
    quor::ResultCode renderTopElements() override;
    bool handleEvent(const quor::ReaderEvent &event) override;
    bool goToFirstPage() override;
    bool goToSectionIndex(int32_t index) override;
    bool goToSection(int32_t section) override;
    // True when every step moved, which includes a count of 0. On false the view stays wherever
    // the steps made so far have brought it.
    bool nextPage(uint32_t count, bool allowLayout) override;
    bool previousPage(uint32_t count, bool allowLayout) override;
    bool nextSection() override;
    bool previousSection() override;
    bool goToPosition(const quorsdk::Position &position) override;
    bool goToLocation(int32_t location) override;
    void refresh() override;
    void pause() override;
    quor::ResultCode getPositionRangeFromOval(const quor::Rectangle &shape, quorsdk::Position *start,
                                              quorsdk::Position *end) override;
    quor::ResultCode getPositionRangeFromLine(const quor::Rectangle &shape, quorsdk::Position *start,
                                              quorsdk::Position *end) override;
    quor::ResultCode getPositionRangeFromBoundingBox(const quor::Rectangle &shape, quorsdk::Position *start,
                                                     quorsdk::Position *end) override;
    quor::ResultCode getClosestElementPositionRange(float x, float y, const float *radius, quorsdk::Position *start,
                                                    quorsdk::Position *end) override;
    quorsdk::Position getFirstPosition(const quor::DocumentPage &page) override;
    quorsdk::Position getLastPosition(const quor::DocumentPage &page) override;
    int32_t getBoundaryState(const quor::DocumentPage &page, bool quick) override;
    bool containsPosition(const quor::DocumentPage &page, const quorsdk::Position &position) override;
    std::shared_ptr<quor::ContainerIterator> getContainerIterator(const quor::DocumentPage &page) override;

private:
    // Null once destroy has run; the document it came from frees it, so it must not be deleted
    // here.
    quor::DocumentRender *m_view;
    // Keeps the document alive for as long as this object exists, even after an early destroy.
    std::shared_ptr<quor::IDocument> m_document;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
