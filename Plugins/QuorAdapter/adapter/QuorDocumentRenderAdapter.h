// The one gateway from the adapter's classes to a renderer view. Its recursive QUORR lock
// keeps rendering, input and edits of the view apart: navigation and queries wait for it,
// input events and the boundary queries try it a bounded number of times, and drawing takes
// it only in edit mode.
#ifndef QUORADAPTER_QUORDOCUMENTRENDERADAPTER_H
#define QUORADAPTER_QUORDOCUMENTRENDERADAPTER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "RenderView.h"
#include "services/Interaction.h"

namespace Vesk {
namespace Plugin {

// Performance metric kinds of the adapter's timed steps.
constexpr int kMetricDrawFrame = 5;
constexpr int kMetricGotoLocation = 6;
constexpr int kMetricGotoPosition = 7;
constexpr int kMetricInputEvent = 8;
constexpr int kMetricHostResize = 9;
constexpr int kMetricNextPage = 10;
constexpr int kMetricNextSection = 11;
constexpr int kMetricPreviousSection = 12;
constexpr int kMetricSection = 13;
constexpr int kMetricPreviousPage = 15;

class QuorDocumentRenderAdapter {
public:
    // The adapter owns the view face; a null face is not allowed.
    explicit QuorDocumentRenderAdapter(std::unique_ptr<RenderView> view);
    // Removes the view from its document, then lets go of the navigation handler.
    virtual ~QuorDocumentRenderAdapter();

    QuorDocumentRenderAdapter(const QuorDocumentRenderAdapter &) = delete;
    QuorDocumentRenderAdapter &operator=(const QuorDocumentRenderAdapter &) = delete;

    virtual quor::IDocument *getDocument();
    virtual quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook();
    virtual std::shared_ptr<quor::Settings> getSettings();
    // The view's answer; the recorded positions are refreshed after the lock is given back.
    virtual quor::ResultCode setSettings(const quor::Settings &settings);
    virtual bool setPluginHandler(bool enable, quor::Callbacks::Plugin::Handler *handler);
    // The handler is kept until the view is gone; null registers nothing.
    virtual void setNavigationHandler(boost::shared_ptr<quor::Callbacks::Navigation::Handler> handler);
    virtual void setUserData(int32_t value);
    virtual void setViewOption(int32_t value);
    virtual void setRenderTimeRecording(int32_t on);
    virtual bool getLocation(quorsdk::Position position, uint32_t *location);
    virtual void releaseGraphics();
    virtual quor::SelectionHandler *getSelectionHandler();
    virtual void setDecorationEventListener(quor::Callbacks::Decoration::Handler *listener);
    virtual void applyDecorationStyle(int32_t style);
    virtual void applyAlternateDecorationStyle(int32_t style);
    virtual const quor::DocumentPage &getCurrentPage();
    virtual quor::ResultCode openComponentViewer(quorsdk::Position from, quorsdk::Position to);
    virtual bool isReady();
    virtual bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t width, int32_t height);
    virtual bool setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &target);
    virtual std::shared_ptr<quor::__AbstractCanvas> getRenderTarget();
    // 1003 asks for a redraw; a null time counts as none elapsed.
    virtual quor::ResultCode update(const int64_t *elapsedMicroseconds);
    virtual quor::ResultCode setPageZoom(float zoom);
    // Without the lock outside edit mode; in edit mode 1005 when the lock stays busy, which
    // refused, when given, tells apart from the view's own failure.
    virtual quor::ResultCode render(int32_t mode, bool *refused = nullptr);
    virtual quor::ResultCode renderTopElements();
    // False when the lock stays busy or there is no event.
    virtual bool handleEvent(const quor::ReaderEvent *event);
    virtual bool gotoFirstPage();
    virtual bool gotoSectionAt(int32_t index);
    virtual bool gotoSection(int32_t index);
    virtual bool gotoNextPage(uint32_t count);
    virtual bool gotoPreviousPage(uint32_t count);
    virtual bool gotoNextSection();
    virtual bool gotoPreviousSection();
    virtual bool gotoPosition(const quorsdk::Position &position);
    virtual bool gotoLocation(uint32_t location);
    virtual void refresh();
    virtual void pause();
    // The positions of the current page when last recorded; empty before the first record.
    virtual quorsdk::Position getCurrentPosition();
    virtual quorsdk::Position getLastVisiblePosition();
    // Records the current page's first and last positions. Takes only the position mutex:
    // the navigation end callbacks that call it may come from the renderer's preloading
    // thread while a navigating thread holds the QUORR lock.
    virtual void updateVisiblePositions();
    virtual quor::ResultCode getPositionRangeFromOval(const quor::Rectangle &shape, quorsdk::Position &start,
                                                      quorsdk::Position &end);
    virtual quor::ResultCode getPositionRangeFromLine(const quor::Rectangle &shape, quorsdk::Position &start,
                                                      quorsdk::Position &end);
    virtual quor::ResultCode getPositionRangeFromBoundingBox(const quor::Rectangle &shape, quorsdk::Position &start,
                                                             quorsdk::Position &end);
    virtual quor::ResultCode getClosestElementPositionRange(float x, float y, const float &radius,
                                                            quorsdk::Position *start, quorsdk::Position *end);
    // False, after a message, when the lock stays busy.
    virtual bool isAtFirstPage();
    virtual bool isAtLastPage();
    // A walk over the containers of the current page; empty without a page.
    virtual std::shared_ptr<quor::ContainerIterator> getPageContainerIterator();
    std::shared_ptr<quor::ContainerIterator> getContainerIterator() { return getPageContainerIterator(); }
    // A new transient highlighter of the view; null unless the view answers 1001. No lock.
    quor::ITransientHighlighter *getTransientHighlighter()
    {
        quor::ISelectionHandler *handler = nullptr;
        if (m_view->createTransientHighlighter(&handler) != quor::kResultSuccess) return nullptr;
        return dynamic_cast<quor::ITransientHighlighter *>(handler);
    }

    // While set, drawing takes the QUORR lock and so waits for edits on other threads.
    void setEditMode(bool on) { m_editMode.store(on, std::memory_order_relaxed); }
    bool isEditMode() const { return m_editMode.load(std::memory_order_relaxed); }

    RenderView &view() { return *m_view; }

    // The QUORR lock, for scopes that must hold it across several calls.
    boost::recursive_mutex &lock() { return m_quorr; }
    // Up to count attempts with a yield between them; the owning thread gets in at once.
    bool tryLock(uint32_t count);

private:
    bool isBoundaryState(int32_t state);

    boost::recursive_mutex m_quorr;
    std::unique_ptr<RenderView> m_view;
    quorsdk::Position m_firstVisible;
    quorsdk::Position m_lastVisible;
    boost::mutex m_positionMutex;
    std::atomic<bool> m_editMode{false};
    boost::shared_ptr<quor::Callbacks::Navigation::Handler> m_navigationHandler;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
