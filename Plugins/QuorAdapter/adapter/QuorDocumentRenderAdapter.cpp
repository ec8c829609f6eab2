/*
 * Passes page drawing, input, navigation and page queries on to one RenderView, choosing for each
 * call how it meets the recursive lock m_quorr. Blocking scopes wait for the lock as long as it
 * takes, TriedLock scopes give up after a bounded number of tries and report it on standard
 * output, and plain forwards go straight to the view. The first and last visible positions are a
 * separate record under m_positionMutex: updateVisiblePositions writes it from the view's current
 * page, and the two getters read it without touching the view or m_quorr.
 */
#include "QuorDocumentRenderAdapter.h"

#include <sched.h>

#include <cstdio>

#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/PerformanceLogger.h>

namespace Vesk {
namespace Plugin {

namespace {

// Limits on lock attempts, not times: the wait they allow depends on how long each yield lasts. A
// boundary query gives up after a tenth of the attempts that drawing and input get.
const uint32_t kDrawTries = 100;
const uint32_t kEventTries = 100;
const uint32_t kBoundaryTries = 10;

// The flush puts the message out at once even where standard output is buffered.
void reportLocked(const char *what)
{
    std::printf("ERROR:  %s\n", what);
    std::fflush(stdout);
}

// Gives the lock back when a try succeeded.
class TriedLock {
public:
    // adapter.lock() only hands out the mutex and locks nothing; the locking happens in tryLock,
    // whose answer m_owned keeps for the destructor.
    TriedLock(QuorDocumentRenderAdapter &adapter, uint32_t tries)
        : m_lock(adapter.lock()), m_owned(adapter.tryLock(tries))
    {
    }
    // Unlocking a mutex that this thread does not hold is undefined, so a failed try must leave it
    // alone.
    ~TriedLock()
    {
        if (m_owned) m_lock.unlock();
    }
    explicit operator bool() const { return m_owned; }

private:
    boost::recursive_mutex &m_lock;
    bool m_owned;
};

typedef boost::lock_guard<boost::recursive_mutex> Blocking;

}  // namespace

QuorDocumentRenderAdapter::QuorDocumentRenderAdapter(std::unique_ptr<RenderView> view) : m_view(std::move(view)) {}

QuorDocumentRenderAdapter::~QuorDocumentRenderAdapter()
{
    // The view goes first because it was given the navigation handler as a raw pointer; releasing
    // the handler earlier could leave the view calling a deleted object.
    if (m_view) m_view->destroy();
    m_view.reset();
    m_navigationHandler.reset();
}

// With a count of 3 and the lock held elsewhere throughout, this makes three attempts with a yield
// after each, the last included, then answers false. A count of 0 answers false without trying.
// Each true must be matched by one unlock, also when the thread already held the recursive lock.
bool QuorDocumentRenderAdapter::tryLock(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (m_quorr.try_lock()) return true;
        sched_yield();
    }
    return false;
}

// These forwards take no lock, so a caller that needs the answer to stay in step with navigation
// holds lock() around its calls.
quor::IDocument *QuorDocumentRenderAdapter::getDocument() { return m_view->getDocument(); }
quorsdk::SharedPtr<quorsdk::IDigitalBook> QuorDocumentRenderAdapter::getBook() { return m_view->getBook(); }

std::shared_ptr<quor::Settings> QuorDocumentRenderAdapter::getSettings()
{
    Blocking hold(m_quorr);
    return m_view->getSettings();
}

quor::ResultCode QuorDocumentRenderAdapter::setSettings(const quor::Settings &settings)
{
    quor::ResultCode result;
    {
        // The inner scope ends this hold before updateVisiblePositions takes the position mutex.
        // The positions are recorded again whatever the result, as new settings may have changed
        // what the page shows.
        Blocking hold(m_quorr);
        result = m_view->setSettings(settings);
    }
    updateVisiblePositions();
    return result;
}

bool QuorDocumentRenderAdapter::setPluginHandler(bool enable, quor::Callbacks::Plugin::Handler *handler)
{
    return m_view->setPluginHandler(enable, handler);
}

void QuorDocumentRenderAdapter::setNavigationHandler(boost::shared_ptr<quor::Callbacks::Navigation::Handler> handler)
{
    if (!handler) return;
    // The view receives only the raw pointer; the shared handle stored next is what keeps the
    // object alive behind it.
    m_view->addNavigationHandler(handler.get());
    m_navigationHandler = handler;
}

void QuorDocumentRenderAdapter::setUserData(int32_t value) { m_view->setUserData(value); }
void QuorDocumentRenderAdapter::setViewOption(int32_t value) { m_view->setViewOption(value); }
void QuorDocumentRenderAdapter::setRenderTimeRecording(int32_t on) { m_view->setRenderTimeRecording(on); }

bool QuorDocumentRenderAdapter::getLocation(quorsdk::Position position, uint32_t *location)
{
    return m_view->getLocation(position, location);
}

void QuorDocumentRenderAdapter::releaseGraphics() { m_view->releaseGraphics(); }
quor::SelectionHandler *QuorDocumentRenderAdapter::getSelectionHandler() { return m_view->getSelectionHandler(); }

void QuorDocumentRenderAdapter::setDecorationEventListener(quor::Callbacks::Decoration::Handler *listener)
{
    m_view->setDecorationEventListener(listener);
}

void QuorDocumentRenderAdapter::applyDecorationStyle(int32_t) {}
void QuorDocumentRenderAdapter::applyAlternateDecorationStyle(int32_t) {}

const quor::DocumentPage &QuorDocumentRenderAdapter::getCurrentPage() { return m_view->getCurrentPage(); }

quor::ResultCode QuorDocumentRenderAdapter::openComponentViewer(quorsdk::Position from, quorsdk::Position to)
{
    return m_view->openComponentViewer(from, to);
}

bool QuorDocumentRenderAdapter::isReady() { return m_view->isReady(); }

bool QuorDocumentRenderAdapter::setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t width,
                                                   int32_t height)
{
    return m_view->setGraphicsContext(gc, width, height);
}

bool QuorDocumentRenderAdapter::setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &target)
{
    return m_view->setRenderTarget(target);
}

std::shared_ptr<quor::__AbstractCanvas> QuorDocumentRenderAdapter::getRenderTarget()
{
    return m_view->getRenderTarget();
}

quor::ResultCode QuorDocumentRenderAdapter::update(const int64_t *elapsedMicroseconds)
{
    return m_view->update(elapsedMicroseconds ? *elapsedMicroseconds : 0);
}

quor::ResultCode QuorDocumentRenderAdapter::setPageZoom(float zoom) { return m_view->setPageZoom(zoom); }

quor::ResultCode QuorDocumentRenderAdapter::render(int32_t mode, bool *refused)
{
    // Cleared before any return, so true can only come from the busy lock below.
    if (refused) *refused = false;
    const quor::Rectangle none;
    // The mode is read once per call, so a switch made during a draw takes effect with the next
    // one.
    if (!isEditMode()) return m_view->renderRect(mode, none, none);
    TriedLock hold(*this, kDrawTries);
    if (!hold) {
        reportLocked("render QUORR Locked");
        if (refused) *refused = true;
        return quor::kResultFailure;
    }
    return m_view->renderRect(mode, none, none);
}

quor::ResultCode QuorDocumentRenderAdapter::renderTopElements()
{
    if (!isEditMode()) return m_view->renderTopElements();
    TriedLock hold(*this, kDrawTries);
    if (!hold) {
        reportLocked("renderTopElements QUORR Locked");
        return quor::kResultFailure;
    }
    return m_view->renderTopElements();
}

bool QuorDocumentRenderAdapter::handleEvent(const quor::ReaderEvent *event)
{
    // Created before the lock is tried and destroyed after it is given back, so the metric also
    // covers the wait.
    Core::ScopedPerformanceMetric metric(kMetricInputEvent, 1);
    TriedLock hold(*this, kEventTries);
    if (!hold) {
        reportLocked("handleEvent QUORR Locked");
        return false;
    }
    // The null test comes first and keeps the dereference from running without an event.
    return event && m_view->handleEvent(*event);
}

bool QuorDocumentRenderAdapter::gotoFirstPage()
{
    // The lock is recursive, so a thread that already holds it through lock() can navigate here
    // without blocking itself.
    Blocking hold(m_quorr);
    return m_view->goToFirstPage();
}

bool QuorDocumentRenderAdapter::gotoSectionAt(int32_t index)
{
    Blocking hold(m_quorr);
    return m_view->goToSectionIndex(index);
}

bool QuorDocumentRenderAdapter::gotoSection(int32_t index)
{
    Blocking hold(m_quorr);
    return m_view->goToSection(index);
}

bool QuorDocumentRenderAdapter::gotoNextPage(uint32_t count)
{
    Blocking hold(m_quorr);
    // The true is the view's allowLayout argument, which gotoPreviousPage passes as well.
    return m_view->nextPage(count, true);
}

bool QuorDocumentRenderAdapter::gotoPreviousPage(uint32_t count)
{
    Blocking hold(m_quorr);
    return m_view->previousPage(count, true);
}

bool QuorDocumentRenderAdapter::gotoNextSection()
{
    Blocking hold(m_quorr);
    return m_view->nextSection();
}

bool QuorDocumentRenderAdapter::gotoPreviousSection()
{
    Blocking hold(m_quorr);
    return m_view->previousSection();
}

bool QuorDocumentRenderAdapter::gotoPosition(const quorsdk::Position &position)
{
    // As in handleEvent, the metric spans the wait for the lock as well as the move.
    Core::ScopedPerformanceMetric metric(kMetricGotoPosition, 1);
    Blocking hold(m_quorr);
    return m_view->goToPosition(position);
}

bool QuorDocumentRenderAdapter::gotoLocation(uint32_t location)
{
    Core::ScopedPerformanceMetric metric(kMetricGotoLocation, 1);
    Blocking hold(m_quorr);
    // The view takes a signed location; values up to 2147483647 pass through the cast unchanged.
    return m_view->goToLocation(static_cast<int32_t>(location));
}

void QuorDocumentRenderAdapter::refresh()
{
    Blocking hold(m_quorr);
    m_view->refresh();
}

void QuorDocumentRenderAdapter::pause()
{
    Blocking hold(m_quorr);
    m_view->pause();
}

quorsdk::Position QuorDocumentRenderAdapter::getCurrentPosition()
{
    // Waits at most for a record in progress, not for a navigation that holds m_quorr. Each getter
    // locks on its own, so two calls can straddle an update and return positions of different
    // pages.
    boost::lock_guard<boost::mutex> hold(m_positionMutex);
    return m_firstVisible;
}

quorsdk::Position QuorDocumentRenderAdapter::getLastVisiblePosition()
{
    boost::lock_guard<boost::mutex> hold(m_positionMutex);
    return m_lastVisible;
}

void QuorDocumentRenderAdapter::updateVisiblePositions()
{
    // Held across the view calls so that both positions come from the same page copy and are
    // replaced together. This mutex is not recursive: nothing called from here may come back to
    // the position getters or to this method on the same thread.
    boost::lock_guard<boost::mutex> hold(m_positionMutex);
    // A copy of the handle: the page stays alive while it is read.
    quor::DocumentPage page = m_view->copyCurrentPage();
    m_firstVisible = m_view->getFirstPosition(page);
    m_lastVisible = m_view->getLastPosition(page);
}

quor::ResultCode QuorDocumentRenderAdapter::getPositionRangeFromOval(const quor::Rectangle &shape,
                                                                     quorsdk::Position &start, quorsdk::Position &end)
{
    Blocking hold(m_quorr);
    return m_view->getPositionRangeFromOval(shape, &start, &end);
}

quor::ResultCode QuorDocumentRenderAdapter::getPositionRangeFromLine(const quor::Rectangle &shape,
                                                                     quorsdk::Position &start, quorsdk::Position &end)
{
    Blocking hold(m_quorr);
    return m_view->getPositionRangeFromLine(shape, &start, &end);
}

quor::ResultCode QuorDocumentRenderAdapter::getPositionRangeFromBoundingBox(const quor::Rectangle &shape,
                                                                            quorsdk::Position &start,
                                                                            quorsdk::Position &end)
{
    Blocking hold(m_quorr);
    return m_view->getPositionRangeFromBoundingBox(shape, &start, &end);
}

quor::ResultCode QuorDocumentRenderAdapter::getClosestElementPositionRange(float x, float y, const float &radius,
                                                                           quorsdk::Position *start,
                                                                           quorsdk::Position *end)
{
    Blocking hold(m_quorr);
    return m_view->getClosestElementPositionRange(x, y, &radius, start, end);
}

bool QuorDocumentRenderAdapter::isAtFirstPage() { return isBoundaryState(quor::kFirstPage); }
bool QuorDocumentRenderAdapter::isAtLastPage() { return isBoundaryState(quor::kLastPage); }

// Compares the view's single state for the current page with the one asked for. False therefore
// means either a different state or a busy lock, and callers cannot tell the two apart.
bool QuorDocumentRenderAdapter::isBoundaryState(int32_t state)
{
    TriedLock hold(*this, kBoundaryTries);
    if (!hold) {
        std::printf("ERROR:  isBoundaryState: QUORR Locked when checking for boundary state %d\n", state);
        std::fflush(stdout);
        return false;
    }
    quor::DocumentPage page = m_view->copyCurrentPage();
    return m_view->getBoundaryState(page, false) == state;
}

std::shared_ptr<quor::ContainerIterator> QuorDocumentRenderAdapter::getPageContainerIterator()
{
    Blocking hold(m_quorr);
    quor::DocumentPage page = m_view->copyCurrentPage();
    // An empty page gives a null pointer, which callers must test before walking. The lock covers
    // only the making of the iterator; the walk itself runs after this hold ends, unless the
    // caller keeps lock() around both.
    if (page.isEmpty()) return std::shared_ptr<quor::ContainerIterator>();
    return m_view->getContainerIterator(page);
}

}  // namespace Plugin
}  // namespace Vesk
