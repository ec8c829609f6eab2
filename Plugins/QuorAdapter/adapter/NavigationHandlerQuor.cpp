/*
 * Turns a reader's go-to and page-turn requests into calls on a QuorDocumentRenderAdapter and
 * reports their course to navigation listeners and an event bus. A request goes to the adapter,
 * the renderer calls back before and after the move, and a later content ready event closes the
 * navigation. What happens between those calls is held in a navigation kind and two flags under
 * m_stateMutex, which is released before the adapter, the bus or a listener is called, since each
 * may lead back into this code. Queued left and right steps take another path: they wait in a
 * NavigationRequestQueue, are announced by one bus event, and run when that event comes back
 * through notifyEvent.
 */
#include "NavigationHandlerQuor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/any.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/unordered_map.hpp>

#include <Vesk/Core/ActionDispatcher.h>
#include <Vesk/Core/PerformanceLogger.h>

#include "IDigitalBook.h"
#include "Navigation.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "UlxSymbols.h"

namespace Vesk {
namespace Plugin {

namespace {

// Where a book has no table of contents.
quorsdk::Position invalidPosition()
{
    // All bits set in both the element id and the tagged word form the marker that canGotoTOCPage
    // compares against. The two must stay in step, so both sides take it from here.
    quorsdk::Position p;
    p.elementId = uint32_t(-1);
    p.value.kind = quorsdk::PositionValue::kOffset;
    p.value.tagged.setWord(uint32_t(-1));
    return p;
}

// True only when both SDK calls return 0 and a unit was really given. On false, out may already
// have been written by the failed read, so callers must not rely on it.
bool landmarkPosition(quorsdk::IBookLandmarks &landmarks, quorsdk::SymbolID kind, quorsdk::Position &out)
{
    quorsdk::SharedPtr<quorsdk::INavigationUnit> unit;
    if (landmarks.getLandmark(unit, kind) != 0 || !unit) return false;
    return unit->getTargetPosition(out) == 0;
}

}  // namespace

// Queue.

void NavigationRequestQueue::enqueue(int kind)
{
    // The flag tells nextRequest that the queue may again hold opposite steps. It is set under the
    // same lock as the push, so a runner never sees the new request without it.
    std::lock_guard<std::mutex> hold(m_queueMutex);
    m_requests.push_back(kind);
    m_needsCoalescing = true;
}

// Stays true while the last request is being stepped, because a request leaves the queue in
// completeRequest and not when it is handed out.
bool NavigationRequestQueue::isPending() const
{
    std::lock_guard<std::mutex> hold(m_queueMutex);
    return !m_requests.empty();
}

// Gives the request to run next without removing it; completeRequest must follow before the next
// call, or the same request is handed out again. False when nothing is left to do.
bool NavigationRequestQueue::nextRequest(int &kind)
{
    std::lock_guard<std::mutex> hold(m_queueMutex);
    // Opposite steps cancel out before any page is turned. Left, left, right gives net 1 and
    // leaves one left; left, right gives 0, empties the queue and turns no page. A netted queue
    // holds one kind only, so it needs no recount until something new is queued.
    if (m_needsCoalescing && !m_requests.empty()) {
        long net = 0;
        for (int request : m_requests) net += request == kLeft ? 1 : -1;
        m_requests.assign(size_t(std::labs(net)), net > 0 ? kLeft : kRight);
    }
    m_needsCoalescing = false;
    if (m_requests.empty()) return false;
    kind = m_requests.front();
    return true;
}

// Removes the request just run and decides what a failure means for those behind it. The front is
// still that request, since enqueue only adds at the back and runRequests lets one runner in at a
// time.
bool NavigationRequestQueue::completeRequest(int kind, bool succeeded)
{
    std::lock_guard<std::mutex> hold(m_queueMutex);
    if (!m_requests.empty()) m_requests.pop_front();
    if (succeeded) return true;
    // The failed step counts as one still owed, and later requests are dropped until opposite ones
    // have paid it back. With a failed left followed by left, right, right, right the balance goes
    // 2, 1, 0: that counts as success and the last right stays to be run. If the queue runs out
    // first, the failure stands.
    long balance = 1;
    while (!m_requests.empty()) {
        balance += m_requests.front() == kind ? 1 : -1;
        m_requests.pop_front();
        if (balance == 0) return true;
    }
    return false;
}

// Runs requests until the queue is empty and returns the outcome of the last one, or true when
// there was nothing to run.
bool NavigationRequestQueue::runRequests(NavigationHandlerQuor &handler)
{
    // Held over the whole run, so that two threads cannot step the same front request. It is not
    // recursive: a step must not lead back into runRequests on the same thread. The queue's own
    // lock is free during a step, so requests can still be added and are netted on the next round.
    std::lock_guard<std::mutex> run(m_runMutex);
    bool result = true;
    int kind = kLeft;
    while (nextRequest(kind)) {
        // The false asks for a direct step; a queued one would put the request back into this
        // queue.
        bool stepped = kind == kLeft ? handler.gotoLeftPage(false, 1) : handler.gotoRightPage(false, 1);
        result = completeRequest(kind, stepped);
    }
    return result;
}

// Construction.

boost::shared_ptr<NavigationHandlerQuor> NavigationHandlerQuor::create(
    const boost::shared_ptr<QuorDocumentRenderAdapter> &adapter, Core::BookInfo::eReadingDirection direction,
    const quorsdk::SharedPtr<quorsdk::IBookLandmarks> &landmarks)
{
    // Without an adapter there is no handler, and callers must expect an empty handle. The handler
    // has to live in a shared_ptr, because setEventHandler registers it through shared_from_this.
    if (!adapter) return boost::shared_ptr<NavigationHandlerQuor>();
    return boost::make_shared<NavigationHandlerQuor>(adapter, direction, landmarks);
}

// Reads the landmarks once; later go-to calls use the kept positions. Each landmark may be missing
// on its own, and without landmarks the table of contents keeps its marker while start and cover
// stay unavailable.
NavigationHandlerQuor::NavigationHandlerQuor(const boost::shared_ptr<QuorDocumentRenderAdapter> &adapter,
                                             Core::BookInfo::eReadingDirection direction,
                                             const quorsdk::SharedPtr<quorsdk::IBookLandmarks> &landmarks)
    : m_adapter(adapter), m_direction(direction), m_tocPosition(invalidPosition())
{
    if (!landmarks) return;
    // The marker is set again because a failed read may have left something in m_tocPosition,
    // which would make canGotoTOCPage answer true.
    if (!landmarkPosition(*landmarks, quorsdk::kSym_toc, m_tocPosition)) m_tocPosition = invalidPosition();
    m_hasStartReadingLocation = landmarkPosition(*landmarks, quorsdk::kSym_srl, m_startReadingLocation);
    boost::shared_ptr<quorsdk::Position> cover = boost::make_shared<quorsdk::Position>();
    if (landmarkPosition(*landmarks, quorsdk::kSym_cover_page, *cover)) m_coverPosition = cover;
}

NavigationHandlerQuor::~NavigationHandlerQuor() {}

void NavigationHandlerQuor::setEditMode(bool editing)
{
    if (boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter()) a->setEditMode(editing);
}

void NavigationHandlerQuor::setEventHandler(const boost::weak_ptr<Core::EventHandler> &bus)
{
    boost::shared_ptr<Core::EventHandler> live = bus.lock();
    // A bus that is already gone changes nothing: the one set before, if any, is kept.
    if (!live) return;
    {
        // The scope ends before the registrations, so a bus that calls notifyEvent while
        // registering does not find m_stateMutex taken by this thread.
        std::lock_guard<std::mutex> hold(m_stateMutex);
        m_bus = bus;
    }
    boost::shared_ptr<Core::EventObserver> self = shared_from_this();
    live->registerListener(Core::Event::eNavigationRequestsQueued, self);
    live->registerListener(Core::Event::eContentReady, self);
    live->registerListener(Core::Event::eNavigationAction, self);
    live->registerListener(Core::Event::ePageTransitionComplete, self);
}

bool NavigationHandlerQuor::isPendingLayout() const { return m_requests.isPending(); }

// Steps.

bool NavigationHandlerQuor::checkNavigationResult(bool result)
{
    // Each step's result passes through here. Success needs nothing more, as the renderer
    // callbacks report it; a failure must also close a navigation whose start was already
    // announced, or listeners would wait for its end.
    if (result) return true;
    bool inProgress;
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        inProgress = m_navigationKind != kNone;
    }
    if (!inProgress) return false;
    if (boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter()) {
        // The same page on both sides tells listeners that the layout ended without a page change.
        quor::DocumentPage page = a->view().copyCurrentPage();
        onNavigationEnd(page, page);
    }
    std::lock_guard<std::mutex> hold(m_stateMutex);
    // Cleared after onNavigationEnd, which still reads the kind to tell a page turn from a go-to.
    // Left set, it would make the next content ready announce a transition end for the failed
    // navigation.
    m_navigationKind = kNone;
    return false;
}

bool NavigationHandlerQuor::gotoFirstPage()
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoFirstPage());
}

bool NavigationHandlerQuor::gotoLastPage() { return false; }

bool NavigationHandlerQuor::gotoStartReadingLocation()
{
    // Falls back to the first page both when the book names no start and when going there fails.
    if (m_hasStartReadingLocation) {
        boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
        if (checkNavigationResult(a && a->gotoPosition(m_startReadingLocation))) return true;
    }
    return gotoFirstPage();
}

bool NavigationHandlerQuor::gotoCoverPage()
{
    if (!m_coverPosition) return false;
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoPosition(*m_coverPosition));
}

bool NavigationHandlerQuor::gotoTableOfContentsPage()
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoPosition(m_tocPosition));
}

bool NavigationHandlerQuor::gotoLocation(int64_t location)
{
    Core::ScopedPerformanceMetric metric(kMetricGotoLocation, 1);
    // Cutting a wider value to its low 32 bits would land on an unrelated page.
    if (location < 0 || location > int64_t(UINT32_MAX)) return checkNavigationResult(false);
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoLocation(uint32_t(location)));
}

bool NavigationHandlerQuor::gotoPosition(Types::Position const &position)
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    // Without an adapter or a book the position cannot be converted, so the call ends before any
    // navigation could have started and checkNavigationResult is not needed.
    if (!a) return false;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = a->getBook();
    if (!book) return false;
    quorsdk::Position target = PositionQuor::createQuorPositionFromVeskPosition(position, *book);
    Core::ScopedPerformanceMetric metric(kMetricGotoPosition, 1);
    return checkNavigationResult(a->gotoPosition(target));
}

bool NavigationHandlerQuor::gotoNextPage() { return gotoNextPageInternal(); }
bool NavigationHandlerQuor::gotoPreviousPage() { return gotoPreviousPageInternal(); }
bool NavigationHandlerQuor::gotoNextSection() { return gotoNextSectionInternal(); }
bool NavigationHandlerQuor::gotoPreviousSection() { return gotoPreviousSectionInternal(); }
bool NavigationHandlerQuor::gotoSection(unsigned int index) { return gotoSectionInternal(index); }

bool NavigationHandlerQuor::gotoNextPageInternal()
{
    Core::ScopedPerformanceMetric metric(kMetricNextPage, 1);
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoNextPage(1));
}

bool NavigationHandlerQuor::gotoPreviousPageInternal()
{
    Core::ScopedPerformanceMetric metric(kMetricPreviousPage, 1);
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoPreviousPage(1));
}

bool NavigationHandlerQuor::gotoNextSectionInternal()
{
    Core::ScopedPerformanceMetric metric(kMetricNextSection, 1);
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoNextSection());
}

bool NavigationHandlerQuor::gotoPreviousSectionInternal()
{
    Core::ScopedPerformanceMetric metric(kMetricPreviousSection, 1);
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoPreviousSection());
}

bool NavigationHandlerQuor::gotoSectionInternal(unsigned int index)
{
    Core::ScopedPerformanceMetric metric(kMetricSection, 1);
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return checkNavigationResult(a && a->gotoSectionAt(int32_t(index)));
}

void NavigationHandlerQuor::refresh()
{
    if (boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter()) a->refresh();
}

// Left is the previous page when reading left to right (directions 1 and 3).
bool NavigationHandlerQuor::gotoLeftPageInternal()
{
    // Any direction other than 1 and 3 makes left the next page.
    bool leftIsPrevious = m_direction == 1 || m_direction == 3;
    return leftIsPrevious ? gotoPreviousPageInternal() : gotoNextPageInternal();
}

// The mirror of gotoLeftPageInternal. Both must use the same test, since the queue cancels a left
// against a right on the ground that one undoes the other.
bool NavigationHandlerQuor::gotoRightPageInternal()
{
    bool leftIsPrevious = m_direction == 1 || m_direction == 3;
    return leftIsPrevious ? gotoNextPageInternal() : gotoPreviousPageInternal();
}

// When queued, true says only that the requests were stored; a later failure is reported by
// eQueuedNavigationFailed. When direct, the first failed step ends the loop: with count 3 and a
// failing second step, one page is turned, the third is not tried and the result is false. A count
// of 0 gives true.
bool NavigationHandlerQuor::queueOrStep(bool queued, unsigned int count, int kind)
{
    bool result = true;
    for (unsigned int i = 0; i < count; ++i) {
        if (queued) {
            m_requests.enqueue(kind);
            continue;
        }
        result = kind == NavigationRequestQueue::kLeft ? gotoLeftPageInternal() : gotoRightPageInternal();
        if (!result) break;
    }
    // One event serves the whole batch, as runRequests empties the queue.
    if (queued) post(Core::Event::eNavigationRequestsQueued);
    return result;
}

bool NavigationHandlerQuor::gotoLeftPage(bool queued, unsigned int count)
{
    return queueOrStep(queued, count, NavigationRequestQueue::kLeft);
}

bool NavigationHandlerQuor::gotoRightPage(bool queued, unsigned int count)
{
    return queueOrStep(queued, count, NavigationRequestQueue::kRight);
}

// Queries.

bool NavigationHandlerQuor::canGotoNextPage() const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return a && !a->isAtLastPage();
}

bool NavigationHandlerQuor::canGotoPreviousPage() const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return a && !a->isAtFirstPage();
}

bool NavigationHandlerQuor::canGotoTOCPage() const
{
    quorsdk::Position invalid = invalidPosition();
    // Both parts must match the marker; a real position that shares only one of them still counts
    // as a table of contents.
    return !(m_tocPosition.elementId == invalid.elementId && m_tocPosition.value == invalid.value);
}

bool NavigationHandlerQuor::canGotoCoverPage() const { return static_cast<bool>(m_coverPosition); }

bool NavigationHandlerQuor::contains(Types::Position const &position) const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    if (!a) return false;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = a->getBook();
    if (!book) return false;
    quorsdk::Position target = PositionQuor::createQuorPositionFromVeskPosition(position, *book);
    // Tests against the page shown at the time of the call, not the one a running navigation is
    // heading for.
    return a->view().containsPosition(a->view().copyCurrentPage(), target);
}

void NavigationHandlerQuor::addNavigationListener(boost::shared_ptr<Core::NavigationListener> listener)
{
    std::lock_guard<std::mutex> hold(m_stateMutex);
    m_listeners.push_back(listener);
}

void NavigationHandlerQuor::removeNavigationListener(boost::shared_ptr<Core::NavigationListener> listener)
{
    std::lock_guard<std::mutex> hold(m_stateMutex);
    // Goes through the whole list, because addNavigationListener accepts the same listener twice
    // and one removal has to take out both entries. erase gives the iterator after the removed
    // entry, so that branch must not step on.
    for (auto it = m_listeners.begin(); it != m_listeners.end();)
        it = it->get() == listener.get() ? m_listeners.erase(it) : it + 1;
}

Types::Position NavigationHandlerQuor::toVeskPosition(const quorsdk::Position &position) const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = a ? a->getBook() : quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    // Without a book a default position stands in, so queries and page ranges still get a value
    // and cannot fail here.
    if (!book) return Types::Position();
    return PositionQuor(position, *book);
}

Types::Position NavigationHandlerQuor::getFirstVisiblePosition() const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return a ? toVeskPosition(a->getCurrentPosition()) : Types::Position();
}

Types::Position NavigationHandlerQuor::getLastVisiblePosition() const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    return a ? toVeskPosition(a->getLastVisiblePosition()) : Types::Position();
}

Core::BookInfo::eReadingDirection NavigationHandlerQuor::getReadingDirection() { return m_direction; }

bool NavigationHandlerQuor::openComponentViewer(Types::Position const &start, Types::Position const &end)
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    if (!a) return false;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = a->getBook();
    if (!book) return false;
    quorsdk::Position from = PositionQuor::createQuorPositionFromVeskPosition(start, *book);
    quorsdk::Position to = PositionQuor::createQuorPositionFromVeskPosition(end, *book);
    return a->openComponentViewer(from, to) == quor::kResultSuccess;
}

// Renderer callbacks.

void NavigationHandlerQuor::nextPage(const quor::DocumentPage &from, const quor::DocumentPage &to)
{
    onNavigationEnd(from, to);
}

// The flag given at the start decides which pair of listener calls the navigation gets: page
// transition for next and previous, go-to transition for a page or the cover.
void NavigationHandlerQuor::beforeNextPage(const quor::DocumentPage &page) { onNavigationStart(page, true); }

void NavigationHandlerQuor::previousPage(const quor::DocumentPage &from, const quor::DocumentPage &to)
{
    onNavigationEnd(from, to);
}

void NavigationHandlerQuor::beforePreviousPage(const quor::DocumentPage &page) { onNavigationStart(page, true); }

void NavigationHandlerQuor::goToPage(const quor::DocumentPage &from, const quor::DocumentPage &to)
{
    onNavigationEnd(from, to);
}

void NavigationHandlerQuor::beforeGoToPage(const quor::DocumentPage &page) { onNavigationStart(page, false); }

void NavigationHandlerQuor::goToCover(const quor::DocumentPage &from, const quor::DocumentPage &to)
{
    onNavigationEnd(from, to);
}

void NavigationHandlerQuor::beforeGoToCover(const quor::DocumentPage &page) { onNavigationStart(page, false); }

void NavigationHandlerQuor::openViewer()
{
    invokeCallbackOnListeners([](Core::NavigationListener *l) { l->onExternalFullscreenViewOpened(); });
}

void NavigationHandlerQuor::closeViewer()
{
    invokeCallbackOnListeners([](Core::NavigationListener *l) { l->onExternalFullscreenViewClosed(); });
}

void NavigationHandlerQuor::goToLink(const quor::DocumentPage &, const char *target)
{
    // The copy turns a null target into an empty string and keeps the text alive until the last
    // listener has been called.
    std::string url = target ? target : "";
    invokeCallbackOnListeners([&url](Core::NavigationListener *l) { l->onExternalLinkClicked(url.c_str()); });
}

void NavigationHandlerQuor::beforeGoToLink(const quor::DocumentPage &) {}

// Ends on the page it began from, so listeners hear the layout end but no page change.
void NavigationHandlerQuor::cancelNavigation(const quor::DocumentPage &page) { onNavigationEnd(page, page); }

// Events.

void NavigationHandlerQuor::notifyEvent(Core::Event const &event)
{
    switch (event.getType()) {
    case Core::Event::eContentReady:
        onContentReady();
        break;
    case Core::Event::ePageTransitionComplete:
        onTransitionComplete(event.getData());
        break;
    case Core::Event::eNavigationRequestsQueued:
        // Steps queued while this run is going on may be taken by it; the event they post then
        // finds an empty queue, which counts as success and posts no failure.
        if (!m_requests.runRequests(*this)) post(Core::Event::eQueuedNavigationFailed);
        break;
    case Core::Event::eNavigationAction:
        onNavigationAction(event.getData());
        break;
    default:
        break;
    }
}

void NavigationHandlerQuor::post(Core::Event::EventType type, const boost::any &data)
{
    boost::shared_ptr<Core::EventHandler> bus;
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        // Only the lookup is locked. postEvent runs after the lock is released, so a bus that
        // delivers at once can enter notifyEvent; without a live bus the event is dropped.
        bus = m_bus.lock();
    }
    if (bus) bus->postEvent(Core::Event(type, data));
}

boost::shared_ptr<Types::PositionRange> NavigationHandlerQuor::getPagePositionRange(const quor::DocumentPage &page) const
{
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    // An empty range, not an empty handle: onNavigationEnd dereferences the result without a
    // check.
    if (!a) return boost::make_shared<Types::PositionRange>();
    return boost::make_shared<Types::PositionRange>(toVeskPosition(a->view().getFirstPosition(page)),
                                                    toVeskPosition(a->view().getLastPosition(page)));
}

void NavigationHandlerQuor::onNavigationStart(const quor::DocumentPage &page, bool pageTurn)
{
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        // Without a bus no content ready could ever close the navigation, so none is opened and
        // listeners are not told.
        if (m_bus.expired()) return;
        m_navigationKind = pageTurn ? kPageTurn : kGoTo;
        // Both flags belong to one navigation and are reset with its kind, before any listener
        // runs, so that a content ready arriving from here on is judged against the new
        // navigation.
        m_navigationEnded = false;
        m_contentReadyBeforeEnd = false;
    }
    Core::NavigationTransitionEventArgs args(getPagePositionRange(page), pageTurn);
    if (pageTurn)
        invokeCallbackOnListeners([&args](Core::NavigationListener *l) { l->onPageTransitionStart(args); });
    else
        invokeCallbackOnListeners([&args](Core::NavigationListener *l) { l->onGotoTransitionStart(args); });
    post(Core::Event::eNavigationStart);
}

void NavigationHandlerQuor::onNavigationEnd(const quor::DocumentPage &from, const quor::DocumentPage &to)
{
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        if (m_bus.expired()) return;
    }
    boost::shared_ptr<QuorDocumentRenderAdapter> a = adapter();
    if (a) a->updateVisiblePositions();
    boost::shared_ptr<Types::PositionRange> left = getPagePositionRange(from);
    boost::shared_ptr<Types::PositionRange> reached = getPagePositionRange(to);
    bool pageTurn;
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        // Kept for onContentReady, which needs the range of the page that was left after this call
        // has returned.
        m_rangeLeft = left;
        pageTurn = m_navigationKind == kPageTurn;
    }
    Core::NavigationTransitionEndEventArgs args(left, reached, pageTurn);
    invokeCallbackOnListeners([&args](Core::NavigationListener *l) { l->onNavigationLayoutEnd(args); });
    // Only the start positions count: a page that begins at the same place but now ends elsewhere
    // is not a page change.
    bool changed = left->getStart() != reached->getStart();
    if (changed) invokeCallbackOnListeners([&args](Core::NavigationListener *l) { l->onPageChange(args); });
    // Only now may a content ready end the navigation: its listeners hear the layout first.
    bool announceAgain;
    {
        // Traced for an early content ready: the start sets the kind, the content ready only sets
        // m_contentReadyBeforeEnd, and this end then posts eNavigationStart again ahead of
        // eNavigationEnd. The next content ready finds m_navigationEnded true and tells the
        // listeners.
        std::lock_guard<std::mutex> hold(m_stateMutex);
        m_navigationEnded = true;
        announceAgain = m_contentReadyBeforeEnd && m_navigationKind != kNone;
        m_contentReadyBeforeEnd = false;
    }
    // The bus pairs a start and an end with the next frame: a start it dropped is told again,
    // so that this end still waits for a frame of its own.
    if (announceAgain) post(Core::Event::eNavigationStart);
    post(Core::Event::eNavigationEnd, changed);
}

void NavigationHandlerQuor::onContentReady()
{
    // Built before the lock is taken, because both positions come from the adapter.
    boost::shared_ptr<Types::PositionRange> reached =
        boost::make_shared<Types::PositionRange>(getFirstVisiblePosition(), getLastVisiblePosition());
    boost::shared_ptr<Types::PositionRange> left;
    int kind;
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        // Before its end the navigation's page is not laid out, so this content ready follows
        // something else (an earlier navigation, a resize, new settings): nobody is told.
        if (m_navigationKind != kNone && !m_navigationEnded) {
            m_contentReadyBeforeEnd = true;
            return;
        }
        left = m_rangeLeft;
        kind = m_navigationKind;
        // Taken and cleared in one locked step, so a navigation closes once: a further content
        // ready finds kNone and calls no listener. Clearing it after the callbacks could wipe out
        // a navigation that a listener has just started.
        m_navigationKind = kNone;
    }
    Core::NavigationTransitionEndEventArgs args(left, reached, kind == kPageTurn);
    if (kind == kPageTurn)
        invokeCallbackOnListeners([&args](Core::NavigationListener *l) { l->onPageTransitionEnd(args); });
    else if (kind == kGoTo)
        invokeCallbackOnListeners([&args](Core::NavigationListener *l) { l->onGotoTransitionEnd(args); });
}

void NavigationHandlerQuor::onTransitionComplete(const boost::any &payload)
{
    // The pointer form of any_cast gives null for an empty payload or another type instead of
    // throwing, so such an event is ignored.
    const bool *completed = boost::any_cast<bool>(&payload);
    if (!completed) return;
    bool value = *completed;
    invokeCallbackOnListeners([value](Core::NavigationListener *l) { l->onPageTransitionAnimationEnd(value); });
}

void NavigationHandlerQuor::onNavigationAction(const boost::any &payload)
{
    if (payload.empty()) return;
    std::string url;
    try {
        typedef boost::unordered_map<std::string, boost::any> Members;
        // Cast to a reference, so the map is not copied; a payload of another type throws and is
        // caught below.
        const Members &members = boost::any_cast<const Members &>(payload);
        Members::const_iterator open = members.find(Core::kNAOpenInApplication);
        // Only a flag that is present and false lets the target through; when it is missing or
        // true nothing is reported.
        if (open == members.end() || boost::any_cast<bool>(open->second)) return;
        Members::const_iterator target = members.find(Core::kNATargetURL);
        if (target != members.end()) url = boost::any_cast<std::string>(target->second);
    } catch (const boost::bad_any_cast &) {
        std::printf("ERROR:  NavigationHandlerQuor::onNavigationAction bad_any_cast on payload members\n");
        std::fflush(stdout);
        return;
    }
    // Outside the try, so an exception thrown by a listener is not mistaken for a malformed
    // payload. A missing target leaves the url empty and ends here.
    if (!url.empty()) goToLink(quor::DocumentPage(), url.c_str());
}

// Calls the listeners in the order they were added, on a copy of the list. With the lock released
// a listener may add or remove listeners or start a navigation; one removed during the round is
// kept alive by the copy and may still be called in it.
void NavigationHandlerQuor::invokeCallbackOnListeners(const ListenerCall &call)
{
    std::vector<boost::shared_ptr<Core::NavigationListener>> listeners;
    {
        std::lock_guard<std::mutex> hold(m_stateMutex);
        listeners = m_listeners;
    }
    // An empty call is refused only when there is someone to call; with no listeners it passes
    // unnoticed.
    if (!listeners.empty() && !call) throw boost::bad_function_call();
    for (const boost::shared_ptr<Core::NavigationListener> &listener : listeners) call(listener.get());
}

}  // namespace Plugin
}  // namespace Vesk
