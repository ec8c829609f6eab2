// The view's moves between pages, the page lookups behind them and the navigation
// callbacks that tell the adapter.
#include "render/structure/DocRenderImpl.h"

#include "interface/Document.h"
#include "interface/QuorException.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {
namespace {

// Navigation operations answer false for any code but 1001.
template <class Body>
bool moved(Body &&body)
{
    // The body's bool travels as a result code so that translateExceptions can wrap the call; a
    // failure it reports through another code reaches the caller as a plain false.
    return translateExceptions([&]() -> ResultCode { return body() ? kResultSuccess : kResultNegative; }) ==
           kResultSuccess;
}

// The kind is held as a plain integer in m_notifyKind until delivery, and notify() picks the
// callback from it. A new kind needs its own case there, or the default branch drops it silently.
enum NotificationKind : int32_t { kNextPage = 0, kPreviousPage = 1, kGoToPage = 2, kRelayout = 3 };

}  // namespace

// Page lookups.

DocumentPage DocRenderImpl::getPageOfSection(int32_t sectionId)
{
    std::shared_ptr<__RenderDocSection> section = getSection(sectionId, true);
    if (!section) return DocumentPage();
    std::shared_ptr<PageStateSet> set = getPageState(section);
    return set ? DocumentPage(set) : DocumentPage();
}

DocumentPage DocRenderImpl::getPageAtIndex(int32_t index) { return getPageOfSection(getSectionIdAt(index)); }

DocumentPage DocRenderImpl::getPageOfPosition(const quorsdk::Position &position)
{
    if (!m_sections) return DocumentPage();
    // A result that is not a PageStateSet becomes a null pointer in the cast, so callers have to
    // test the returned page for emptiness.
    return DocumentPage(std::dynamic_pointer_cast<PageStateSet>(m_sections->findPage(position)));
}

DocumentPage DocRenderImpl::getPageOfLocation(int32_t location)
{
    Document *document = m_state->document;
    // Points at the document's own shared pointer, which leaves two things to test: info is null
    // without a document, *info is null without position data. A negative location is refused
    // before the cast below, where -1 would turn into 4294967295.
    const quorsdk::SharedPtr<quorsdk::IBookPositionInfo> *info = document ? &document->getPositionInfo() : nullptr;
    if (!info || !*info || location < 0) return DocumentPage();
    quorsdk::Position position;
    if ((*info)->getPositionForLocation(static_cast<uint32_t>(location), position) != 0) return DocumentPage();
    return getPageOfPosition(position);
}

bool DocRenderImpl::isPositionValid(const quorsdk::Position &position)
{
    Document *document = m_state->document;
    if (!document || !document->getPositionInfo()) return false;
    // The id is a throwaway: a position counts as valid when the lookup of its id answers 0.
    uint32_t id = 0;
    return document->getPositionInfo()->getPositionIdFromPosition(position, id) == 0;
}

// Showing a page.

bool DocRenderImpl::showPage(const DocumentPage &page, int32_t direction, bool leaveOld)
{
    // An empty page is refused before any state changes. From the lock on, the page, its position
    // and its section id change together under m_pageMutex, so a caller must not hold that mutex
    // already.
    std::shared_ptr<PageStateSet> set = page.getPageObject();
    if (!set) return false;
    std::lock_guard<std::mutex> hold(m_pageMutex);
    // The old page leaves zoom mode while m_currentPage still names it. If the same set is shown
    // again, it is switched off here and on again below.
    if (leaveOld)
        if (std::shared_ptr<PageStateSet> old = m_currentPage.getPageObject()) old->setZoomMode(false, true);
    setCurrentPageLocked(page);
    m_enteredForward = direction;
    set->setZoomMode(true, direction != 0);
    m_currentPosition = page.getFirstPosition();
    m_currentSectionId = page.getSectionId();
    // Clearing the flag makes the next DocumentPage::update() that finds the page prepared answer
    // kResultRedraw, even if its content has not changed since it was last on screen.
    set->setReady(false);
    pageShownFor(page);
    return true;
}

bool DocRenderImpl::showPosition(const quorsdk::Position &position)
{
    DocumentPage page;
    // For a pair, the page is looked up by the element id alone; the full position is still what
    // revealPosition() gets below.
    if (position.value.kind == quorsdk::PositionValue::kPair) {
        quorsdk::Position leading;
        leading.elementId = position.elementId;
        page = getPageOfPosition(leading);
    } else {
        page = getPageOfPosition(position);
    }
    if (page.isEmpty()) {
        // A failed lookup leaves a page that is on screen where it is. With nothing on screen, the
        // page of the last known section is shown instead.
        if (!copyCurrentPage().isEmpty()) return false;
        page = getPageOfSection(m_currentSectionId);
        if (page.isEmpty()) return false;
    }
    if (std::shared_ptr<RenderDocPage> docPage = page.getRenderDocPage())
        services().containers->revealPosition(*docPage, position);
    m_zoomedNavigation = false;
    return showPage(page, 1, true);
}

DocumentPage DocRenderImpl::beginJump()
{
    // Shared start of the jumps. A held-back notification has to go out before the page changes,
    // because notify() reads its target page at delivery time. The returned copy is the page the
    // jump leaves.
    closeViewer();
    cancelLoaderWork();
    flushNotification();
    return copyCurrentPage();
}

// The navigation operations.

bool DocRenderImpl::goToFirstSection() { return goToSectionIndex(0); }

bool DocRenderImpl::goToSection(int32_t sectionId)
{
    return moved([&] {
        DocumentPage from = beginJump();
        // The handler runs before the lookup, so it also hears of jumps that then fail; the
        // matching goToPage callback follows a successful showPage().
        m_state->navHandlers.beforeGoToPage(from);
        DocumentPage page = getPageOfSection(sectionId);
        m_zoomedNavigation = false;
        if (!showPage(page, 1, true)) return false;
        postNotification(from, kGoToPage);
        return true;
    });
}

bool DocRenderImpl::goToSectionIndex(int32_t index) { return goToSection(getSectionIdAt(index)); }

void DocRenderImpl::refresh()
{
    translateExceptions([&]() -> ResultCode {
        int32_t id = 0;
        {
            // The lock covers just this read. Holding it any longer would deadlock, since
            // showPage() takes the same mutex further down the call.
            std::lock_guard<std::mutex> hold(m_pageMutex);
            id = m_currentPage.getSectionId();
        }
        // The index is worked out before reset() and used after it. Section id 0, the answer of an
        // empty page, becomes index -1.
        int32_t index = id ? getSectionIndex(id) : -1;
        reset();
        goToSectionIndex(index);
        if (m_viewer) {
            std::shared_ptr<RenderDocPage> docPage = copyCurrentPage().getRenderDocPage();
            m_viewer->setViewerResource(docPage ? services().containers->getPageResource(*docPage) : nullptr);
        }
        return kResultSuccess;
    });
}

bool DocRenderImpl::goToNextPage(bool allowLayout, bool leaveOld)
{
    return moved([&] { return turnPage(allowLayout, true, false, leaveOld); });
}

bool DocRenderImpl::goToPreviousPage(bool allowLayout, bool leaveOld)
{
    return moved([&] { return turnPage(allowLayout, false, false, leaveOld); });
}

void DocRenderImpl::setNeighbourCallbacks(std::function<void(bool)> prepare, std::function<void()> release)
{
    // Both callbacks are replaced together, and either may be empty: the two methods below test
    // before calling.
    m_prepareNeighbour = std::move(prepare);
    m_releaseNeighbour = std::move(release);
}

void DocRenderImpl::prepareNeighbour(bool forward)
{
    if (m_prepareNeighbour) m_prepareNeighbour(forward);
}

void DocRenderImpl::releaseNeighbour()
{
    if (m_releaseNeighbour) m_releaseNeighbour();
}

bool DocRenderImpl::turnPage(bool allowLayout, bool forward, bool silent, bool leaveOld)
{
    // An open viewer takes over the whole turn, so none of the callbacks or cancellations below
    // run here.
    if (m_viewer)
        return forward ? m_viewer->goToNextPage(allowLayout, leaveOld) : m_viewer->goToPreviousPage(allowLayout, leaveOld);
    cancelLoaderWork();
    flushNotification();
    DocumentPage from = copyCurrentPage();
    // Silent leaves out the "before" callback alone; the notification at the end is still posted.
    if (!silent) {
        if (forward) m_state->navHandlers.beforeNextPage(from);
        else m_state->navHandlers.beforePreviousPage(from);
    }
    // In zoomed navigation a turn first tries the next target inside the page. When there is none,
    // stepZoomTarget() answers false and the same call goes on to turn the page.
    if (!(m_zoomedNavigation && stepZoomTarget(forward))) {
        DocumentPage page = from;
        if (page.isEmpty()) {
            if (!forward) return false;
            page = getPageAtIndex(0);
        }
        // The step moves a local copy. The view's own page changes in showPage(), so a failed step
        // leaves the screen as it was.
        bool stepped = forward ? page.goToNextPage(allowLayout, leaveOld) : page.goToPreviousPage(allowLayout, leaveOld);
        if (!stepped || !showPage(page, forward ? 1 : 0, leaveOld)) return false;
        m_lastTurnForward = forward;
    }
    postNotification(from, forward ? kNextPage : kPreviousPage);
    return true;
}

bool DocRenderImpl::stepZoomTarget(bool forward)
{
    std::lock_guard<std::mutex> hold(m_pageMutex);
    std::shared_ptr<PageStateSet> set = m_currentPage.getPageObject();
    if (!set) return false;
    PageStateSet::StateKey key = forward ? set->getNextStateKey(true) : set->getPreviousStateKey(true);
    // A whole-page key means no target is left in this direction. The false answer lets turnPage()
    // move to the neighbouring page.
    if (key.isWholePage() || !set->selectState(key)) return false;
    pageShownFor(m_currentPage);
    return true;
}

bool DocRenderImpl::goToNextSection() { return stepSection(true); }

bool DocRenderImpl::goToPreviousSection() { return stepSection(false); }

bool DocRenderImpl::stepSection(bool forward)
{
    return moved([&] {
        closeViewer();
        cancelLoaderWork();
        DocumentPage from = copyCurrentPage();
        // With no page on screen a forward step starts from the first section.
        if (from.isEmpty() && forward) from = getPageAtIndex(0);
        // Tested before the flush and the handler, so a backward step with no page on screen
        // triggers neither.
        if (from.isEmpty()) return false;
        flushNotification();
        m_state->navHandlers.beforeGoToPage(from);
        DocumentPage page = from;
        bool stepped = forward ? page.goToNextSection() : page.goToPreviousSection();
        // The direction is 1 for backward steps too, because a section is entered from its start
        // either way.
        if (!stepped || !showPage(page, 1, true)) return false;
        postNotification(from, kGoToPage);
        return true;
    });
}

bool DocRenderImpl::goToPosition(const quorsdk::Position &position)
{
    return moved([&] {
        DocumentPage from = beginJump();
        m_state->navHandlers.beforeGoToPage(from);
        m_state->navHandlers.beforeGoToPosition(position);
        if (!showPosition(position)) return false;
        postNotification(from, kGoToPage);
        return true;
    });
}

bool DocRenderImpl::goToLocation(int32_t location)
{
    return moved([&] {
        DocumentPage from = beginJump();
        m_state->navHandlers.beforeGoToPage(from);
        DocumentPage page = getPageOfLocation(location);
        // An unknown location ends here, before zoomed navigation is switched off.
        if (page.isEmpty()) return false;
        m_zoomedNavigation = false;
        if (!showPage(page, 1, true)) return false;
        postNotification(from, kGoToPage);
        return true;
    });
}

bool DocRenderImpl::exitZoomTarget()
{
    // The viewer's answer is passed on directly; without a viewer, the page goes back to its
    // default state key and the closeViewer handler is called.
    if (m_viewer) return m_viewer->exitZoomTarget();
    return moved([&] {
        std::shared_ptr<PageStateSet> set = copyCurrentPage().getPageObject();
        if (!set || !set->selectState(PageStateSet::StateKey())) return false;
        m_zoomedNavigation = false;
        m_state->navHandlers.closeViewer();
        return true;
    });
}

// Notifications.

void DocRenderImpl::notify(int32_t kind, const DocumentPage &from)
{
    NavHandlers &handlers = m_state->navHandlers;
    // The target is the page current at this moment, not the one current when the notification was
    // posted. That is why moves flush before they show another page.
    DocumentPage to = copyCurrentPage();
    switch (kind) {
    case kNextPage: handlers.nextPage(from, to); break;
    case kPreviousPage: handlers.previousPage(from, to); break;
    case kGoToPage: handlers.goToPage(from, to); break;
    case kRelayout: handlers.relayoutPage(from, to); break;
    default: break;
    }
}

void DocRenderImpl::postNotification(const DocumentPage &from, int32_t kind)
{
    if (!copyCurrentPage().isPlaceholder()) {
        notify(kind, from);
        return;
    }
    // The page is laid out from the book's structure alone: the callback waits for the
    // real layout, or for the next navigation.
    std::lock_guard<std::mutex> hold(m_notifyMutex);
    // There is one slot, so a second post before a flush replaces the first. The copy keeps the
    // old page's set alive until flushNotification() resets it.
    m_notifyFrom = from;
    m_notifyKind = kind;
    m_notifyPending.store(true);
}

void DocRenderImpl::flushNotification()
{
    int32_t kind = 0;
    DocumentPage from;
    {
        std::lock_guard<std::mutex> hold(m_notifyMutex);
        bool expected = true;
        // The exchange lets one caller claim the notification; others find the flag already false
        // and return.
        if (!m_notifyPending.compare_exchange_strong(expected, false)) return;
        kind = m_notifyKind;
        from = m_notifyFrom;
        m_notifyFrom.reset();
    }
    // Called after the lock is released, so a handler may start another move, which itself flushes
    // and takes m_notifyMutex.
    notify(kind, from);
}

}  // namespace quor
