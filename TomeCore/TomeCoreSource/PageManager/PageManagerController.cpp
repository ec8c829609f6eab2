/*
 * Runs the page panel: turns page events into actions, keeps the list's items and count in step
 * with edits, and loads thumbnails around the visible pages on a background thread. Edit actions
 * call back into the list methods, which change the view and invalidate the thumbnails concerned.
 * The loader polls the visible range and reports through load and unload events, which this class
 * also handles. fRangeMutex guards the range, the set of loaded pages and the invalidation counter
 * that the loader shares with the rest. An import runs on a second thread while a progress dialog
 * blocks the caller.
 */
#include "PageManagerController.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include <boost/chrono.hpp>

#include "AppContext.h"
#include "ConversionWorkflow.h"
#include "IAppData.h"
#include "IExecutionContext.h"
#include "IPageManagerView.h"
#include "ITomePlatform.h"
#include "Logger.h"
#include "NavigationActions.h"
#include "PageEditActions.h"
#include "PathUtil.h"
#include "SilqWorkspaceBook.h"
#include "TomeActionProcessor.h"
#include "TomeEvents.h"

namespace tomecore {

namespace {

// The ids the controller handles, in the order it subscribes to them.
const int kSubscriptions[] = {kEventLoadPage,    kEventUnloadPage,      kEventAddPages,    kEventDeletePages,
                              kEventMovePage,    kEventGotoPage,        kEventGotoPageInternal,
                              kEventTogglePagePanel, kEventPageSelected, kEventScrollStop, kEventEditStarted,
                              kEventEditFinished};

// How long the loader sleeps between looks at the range.
const boost::chrono::milliseconds kPollInterval(20);

// An event that has the expected id but another type gives false and leaves aIndex untouched, so
// the handler ignores it.
template <class T>
bool indexOf(const quorsdk::SharedPtr<Event> &aEvent, int &aIndex)
{
    boost::shared_ptr<T> event = boost::dynamic_pointer_cast<T>(aEvent);
    if (event)
        aIndex = event->fValue;
    return static_cast<bool>(event);
}

} // namespace

PageManagerController::PageManagerController(const boost::shared_ptr<AppContext> &aAppContext,
                                             const boost::shared_ptr<ThumbnailManager> &aResourceManager,
                                             int aPageCount)
    : EventHandler(aAppContext->getDispatcher()),
      fResourceManager(aResourceManager),
      fPageCount(std::max(aPageCount, 0)),
      fAppContext(aAppContext)
{
    fView = fAppContext->getPlatform()->createPageManagerView(fAppContext);
    init();
}

// Nothing here interrupts a running import, so destruction waits for it to end. The loader uses
// this object's members and must be gone before they are.
PageManagerController::~PageManagerController()
{
    if (fImportThread.joinable())
        fImportThread.join();
    stopLoading();
}

void PageManagerController::init()
{
    subscribeEvents();
    fProgressDialog.reset();
    if (fView)
        fView->populate(fPageCount);
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        fFirstVisible = 0;
        // The view has not been asked for its range yet, so the first pages are taken as visible.
        // With no pages the last index is -1 and the range is empty.
        fLastVisible = fPageCount > kNeighbours ? kNeighbours : fPageCount - 1;
    }
    fLoaderThread = boost::thread(&PageManagerController::loaderLoop, this);
}

void PageManagerController::subscribeEvents()
{
    for (int id : kSubscriptions)
        getDispatcher()->subscribe(id, this);
}

void PageManagerController::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent)
        return;
    int index = 0;
    switch (aEvent->getId()) {
    case kEventLoadPage:
        if (indexOf<tomeevents::LoadPageEvent>(aEvent, index))
            onLoadPage(index);
        break;
    case kEventUnloadPage:
        if (indexOf<tomeevents::UnloadPageEvent>(aEvent, index) && fView)
            fView->clearThumbnail(index);
        break;
    case kEventGotoPageInternal:
        if (indexOf<tomeevents::GotoPageInternalEvent>(aEvent, index))
            goToPage(index);
        break;
    case kEventAddPages:
        runEditAction(quorsdk::SharedPtr<Action>(new AddPageAction(fAppContext, this)));
        break;
    case kEventDeletePages:
        if (fPageCount == 1)
            showError("deleteLastPage", std::string());
        else
            runEditAction(quorsdk::SharedPtr<Action>(new DeletePageAction(fAppContext, this)));
        break;
    case kEventMovePage:
        if (indexOf<tomeevents::MovePageEvent>(aEvent, index))
            runEditAction(quorsdk::SharedPtr<Action>(new MovePageAction(fAppContext, this, index)));
        break;
    case kEventGotoPage:
        runAction(quorsdk::SharedPtr<Action>(new GotoPageAction(fAppContext, this)));
        break;
    case kEventTogglePagePanel: {
        boost::shared_ptr<tomeevents::TogglePagePanelEvent> toggle =
            boost::dynamic_pointer_cast<tomeevents::TogglePagePanelEvent>(aEvent);
        if (toggle)
            runAction(quorsdk::SharedPtr<Action>(new TogglePageManagerAction(fAppContext, this, toggle->fValue)));
        break;
    }
    case kEventPageSelected:
        if (indexOf<tomeevents::PageSelectedEvent>(aEvent, index))
            runAction(quorsdk::SharedPtr<Action>(new ItemChangedAction(fAppContext, index)));
        break;
    case kEventScrollStop:
        runAction(quorsdk::SharedPtr<Action>(new ScrollAction(this)));
        break;
    case kEventEditStarted:
        stopLoading();
        break;
    case kEventEditFinished:
        refreshThumbnails();
        // A save stops the loader as an edit does but goes to no page afterwards: without
        // this the pages it had not reached would keep their placeholders.
        updateVisibleRange();
        break;
    default:
        break;
    }
}

// Waits until the loader has left: it notices the interrupt at its next interruption point, after
// a thumbnail in progress is finished. The joined thread is no longer joinable, so a second call
// does nothing and updateVisibleRange knows that it has to start a new loader.
void PageManagerController::stopLoading()
{
    if (!fLoaderThread.joinable())
        return;
    std::cout << "\n Killing deamon" << std::endl;
    fLoaderThread.interrupt();
    fLoaderThread.join();
}

void PageManagerController::refreshThumbnails()
{
    if (fResourceManager)
        fResourceManager->refresh();
}

quorsdk::SharedPtr<silq::ISilqReadingOrder> PageManagerController::getReadingOrder() const
{
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(fAppContext->getWorkspace());
    if (!book || book->getReadingOrder(order, 0) != silq::kError_Success)
        order.reset();
    return order;
}

int PageManagerController::getPageId(int aIndex)
{
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order = getReadingOrder();
    quorsdk::SharedPtr<silq::ISilqSection> section;
    // The index may come from an event published before an edit, so it is checked against the
    // current section count.
    if (order && aIndex >= 0 && aIndex < order->getSectionCount())
        section = order->getSectionAt(aIndex);
    if (!section) {
        logError("Error in retrieving ID of page");
        return -1;
    }
    return static_cast<int>(section->getId());
}

// Without a workspace the list's own count is the limit. With one the book decides, and an
// unreadable reading order gives 0, which makes the visible range empty.
int PageManagerController::pageLimit()
{
    if (!fAppContext->getWorkspace())
        return fPageCount;
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order = getReadingOrder();
    return order ? order->getSectionCount() : 0;
}

void PageManagerController::goToPage(int aIndex)
{
    // The upper limit comes first: in an empty list the index becomes -1 and the next test lifts
    // it to 0.
    if (aIndex >= fPageCount)
        aIndex = fPageCount - 1;
    if (aIndex < 0)
        aIndex = 0;
    if (fView)
        fView->setCurrentPage(aIndex);
    updateVisibleRange();
    publish(new tomeevents::PageChangedEvent(aIndex));
}

void PageManagerController::updateVisibleRange()
{
    int first = -1, last = -1;
    if (fView)
        fView->getVisibleRange(first, last);
    std::cout << "\n Start :" << first << ": EndIndex :" << last << std::endl;
    const int limit = pageLimit();
    if (first < 0)
        first = 0;
    if (last >= limit)
        last = limit - 1;
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        fFirstVisible = first;
        fLastVisible = last;
    }
    // A running loader finds the new range by polling, so a thread is started only after
    // stopLoading has ended the previous one.
    if (fLoaderThread.joinable())
        return;
    std::cout << "\n Therad still running" << std::endl;
    fLoaderThread = boost::thread(&PageManagerController::loaderLoop, this);
}

void PageManagerController::loaderLoop()
{
    // The stored first page is never negative once the loader runs, so -1 makes a new loader take
    // up the range at once.
    int first = -1, last = -1;
    uint64_t invalidations = 0;
    for (;;) {
        if (!hasRangeChanged(first, last, invalidations)) {
            boost::this_thread::sleep_for(kPollInterval);
            continue;
        }
        {
            boost::lock_guard<boost::mutex> guard(fRangeMutex);
            first = fFirstVisible;
            last = fLastVisible;
            invalidations = fInvalidations;
        }
        loadRange(first, last, invalidations);
    }
}

bool PageManagerController::hasRangeChanged(int aFirst, int aLast, uint64_t aInvalidations)
{
    // An interrupted loader can leave here: the call throws and so ends loaderLoop, and
    // fRangeMutex is not held at that point.
    boost::this_thread::interruption_point();
    bool changed;
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        changed = aFirst != fFirstVisible || aLast != fLastVisible || aInvalidations != fInvalidations;
    }
    if (changed)
        logInfo("Visual range has changed");
    return changed;
}

// Works outwards from what the user sees: visible pages, then kNeighbours behind them, then
// kNeighbours before them, and last the unloading of pages further off. Were kNeighbours 5, the
// range 10 to 14 would load 10 to 14, 15 to 19 and 9 down to 5. After each step a changed range or
// an invalidation ends the pass, and loaderLoop starts over with the new values.
void PageManagerController::loadRange(int aFirst, int aLast, uint64_t aInvalidations)
{
    for (int i = aFirst; i <= aLast; ++i) {
        loadPage(i);
        if (hasRangeChanged(aFirst, aLast, aInvalidations))
            return;
    }
    for (int i = aLast + 1; i <= aLast + kNeighbours && i < fPageCount; ++i) {
        loadPage(i);
        if (hasRangeChanged(aFirst, aLast, aInvalidations))
            return;
    }
    for (int i = aFirst - 1; i >= aFirst - kNeighbours && i >= 0; --i) {
        loadPage(i);
        if (hasRangeChanged(aFirst, aLast, aInvalidations))
            return;
    }
    std::vector<int> far;
    {
        // The far pages are only collected under the lock and published after it is released, so a
        // handler that needs fRangeMutex can take it.
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        for (std::set<int>::iterator it = fLoadedPages.begin(); it != fLoadedPages.end();) {
            const int index = *it;
            if (index < aFirst - kNeighbours || index > aLast + kNeighbours) {
                far.push_back(index);
                it = fLoadedPages.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int index : far) {
        publish(new tomeevents::UnloadPageEvent(index));
        if (hasRangeChanged(aFirst, aLast, aInvalidations))
            return;
    }
}

void PageManagerController::loadPage(int aIndex)
{
    uint64_t invalidations;
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        if (fLoadedPages.count(aIndex))
            return;
        invalidations = fInvalidations;
    }
    logDebug("Error in loading page");
    {
        // The thumbnail is finished once begun: the loader stops at its own checks only.
        boost::this_thread::disable_interruption whole;
        // The resource is not used here; onLoadPage asks for the same page's resource when it
        // handles the event published below.
        const int id = getPageId(aIndex);
        if (fResourceManager)
            fResourceManager->getResource(id);
    }
    publish(new tomeevents::LoadPageEvent(aIndex));
    // A page invalidated meanwhile is loaded again when the loader takes its range up.
    boost::lock_guard<boost::mutex> guard(fRangeMutex);
    // If the counter was 4 at the start and an edit has made it 5, the page is not recorded as
    // loaded, so a later pass fetches it again.
    if (invalidations == fInvalidations)
        fLoadedPages.insert(aIndex);
}

void PageManagerController::onLoadPage(int aIndex)
{
    const int id = getPageId(aIndex);
    if (id == -1 || !fResourceManager || !fView)
        return;
    fView->setThumbnail(aIndex, fResourceManager->getResource(id));
}

void PageManagerController::invalidatePages(int aFirst, int aLast)
{
    // A loader running through the edit takes its range up again, even when it is unchanged.
    boost::lock_guard<boost::mutex> guard(fRangeMutex);
    // Erases from aFirst - 1 up to but not including aLast, so aFirst - 1 must not exceed aLast or
    // the iterators would be in the wrong order. A call with 6 and 14 drops pages 5 to 13.
    fLoadedPages.erase(fLoadedPages.lower_bound(std::max(aFirst - 1, 0)), fLoadedPages.lower_bound(aLast));
    ++fInvalidations;
}

// Each new item is put at aPosition and pushes the previous ones back. The pages behind the block
// have shifted too, so invalidation runs to the end of the list: 3 pages put at 5 in a list of 10
// make the count 13 and invalidate pages 5 to 13.
void PageManagerController::onPagesInserted(int aPosition, int aCount)
{
    for (int i = 0; i < aCount; ++i)
        fView->insertItem(aPosition);
    fPageCount += aCount;
    fView->relabel(aPosition, fPageCount);
    if (aPosition > fPageCount)
        invalidatePages(fPageCount, aPosition + 1);
    else
        invalidatePages(aPosition + 1, fPageCount + 1);
}

void PageManagerController::onPagesRemoved(int aPosition, int aCount)
{
    for (int i = 0; i < aCount; ++i)
        fView->removeItem(aPosition);
    fPageCount -= aCount;
    fView->relabel(aPosition, fPageCount);
    // The two branches keep the bounds ascending, which invalidatePages needs. With 2 pages
    // removed at 3 from a list of 10, the count is 8 and pages 3 to 8 are invalidated.
    if (aPosition > fPageCount)
        invalidatePages(fPageCount, aPosition + 1);
    else
        invalidatePages(aPosition + 1, fPageCount + 1);
}

// MovePageAction walks the book's sections with the same steps, so a change to the stepping here
// has to be made there as well, or list and book end in different orders.
void PageManagerController::onPagesMoved(int aFrom, int aTo, int aCount)
{
    for (int i = 0; i < aCount; ++i) {
        if (aFrom > aTo && i > 0) {
            ++aFrom;
            ++aTo;
        }
        fView->moveItem(aFrom, aTo);
    }
    // Towards the front aTo has advanced by aCount - 1, which is taken back here: 3 items from 5
    // to 2 end with aFrom 7 and aTo 4, and pages 1 to 7 are invalidated. Towards the back, 3 items
    // from 2 to 7 invalidate pages 2 to 9, which covers the changed places 2 to 6.
    if (aFrom > aTo) {
        fView->relabel(aFrom, aTo - aCount + 1);
        invalidatePages(aTo - aCount + 1, aFrom + 1);
    } else {
        fView->relabel(aFrom, aTo + aCount - 1);
        invalidatePages(aFrom + 1, aTo + aCount);
    }
}

void PageManagerController::notifyDocumentChanged()
{
    refreshThumbnails();
    publishPlainEvent(getDispatcher(), kEventRefreshDocument);
}

void PageManagerController::runEditAction(const quorsdk::SharedPtr<Action> &aAction)
{
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(fAppContext->getWorkspace());
    quorsdk::SharedPtr<IExecutionContext> context = book ? book->getContext() : nullptr;
    quorsdk::SharedPtr<Action> previous = context ? context->getAction() : nullptr;
    // The context has to name the action before it executes, since the book's section operations
    // join the action that is current. Without a book the action still runs.
    if (context)
        context->setAction(aAction);
    try {
        fAppContext->getActionProcessor()->execute(aAction);
    } catch (...) {
        if (context)
            context->setAction(previous);
        throw;
    }
    // Later changes of the book must not join this action's undo entry.
    if (context)
        context->setAction(previous);
}

// Leaves the book's execution context alone, so unlike runEditAction it does not make the action
// current there.
void PageManagerController::runAction(const quorsdk::SharedPtr<Action> &aAction)
{
    fAppContext->getActionProcessor()->execute(aAction);
}

// Returns 0 once a conversion was started and the dialog, if there is one, has closed, whatever
// the conversion's outcome; that is reported through onImportFinished. Any other value means that
// nothing was started.
int PageManagerController::importPages(int aInsertAfter)
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext->getWorkspace();
    boost::shared_ptr<ConversionWorkflow> workflow = fAppContext->getConversionWorkflow();
    boost::shared_ptr<ITomePlatform> platform = fAppContext->getPlatform();
    if (!workspace || !workflow || !platform) {
        logError("No project to import pages into");
        return 1;
    }
    std::string folder;
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    if (!appData || appData->getFileLocation(kKeyLastImportedLocation, folder) != 0)
        logError("Error retrieving the last saved file location from app data");
    std::string path;
    platform->showImportPdfDialog(path, folder);
    if (path.empty()) {
        logError("Error in getting file name for import");
        return 30;
    }
    if (!pathutil::hasFreeSpaceFor(path)) {
        showError("lowDiskSpace", std::string());
        return 1;
    }
    std::string parent;
    if (pathutil::getParentPath(parent, path) != 0) {
        logError("Error retrieving the Parent Directory of the file");
        return 1;
    }
    if (!appData || appData->setFileLocation(kKeyLastImportedLocation, parent) != 0)
        logError("Error setting last file location in appdata");

    fProgressDialog = platform->createProgressDialog(platform->createLocaleString("importPageText"));
    // The earlier import has published its completion, so its thread is at its end.
    if (fImportThread.joinable())
        fImportThread.join();
    // The thread holds its own copies of the shared pointers, so workflow and workspace live until
    // the conversion ends. aInsertAfter + 1 is the index of the first new page, the same one
    // AddPageAction uses for the list.
    fImportThread = boost::thread(&ConversionWorkflow::convert, workflow, getDispatcher(), workspace, path,
                                  static_cast<uint32_t>(aInsertAfter + 1), false);
    // onImportFinished lets go of the dialog while it runs.
    boost::shared_ptr<IProgressDialog> dialog = fProgressDialog;
    if (dialog)
        dialog->exec();
    return 0;
}

void PageManagerController::onImportFinished(int aStatus, const std::string &aPath)
{
    if (fProgressDialog) {
        // The member is cleared before close is called, so a further call finds no dialog to
        // close.
        boost::shared_ptr<IProgressDialog> dialog = fProgressDialog;
        fProgressDialog.reset();
        dialog->close();
    }
    if (aStatus == 0)
        return;
    std::string name;
    switch (aStatus) {
    case ConversionWorkflow::kUnreadable:
        pathutil::getFileName(name, aPath);
        showError("invalidSourceFile", name);
        break;
    case ConversionWorkflow::kPasswordProtected:
        pathutil::getFileName(name, aPath);
        showError("passwordProtected", name);
        break;
    case ConversionWorkflow::kCannotOpen:
        showError("acsessFileError", aPath);
        break;
    default:
        // A status without a case of its own shows a message only if canReadFile reports a
        // failure; otherwise the import ends without one.
        if (pathutil::canReadFile(aPath) != 0)
            showError("writeOnlyFile", aPath);
        break;
    }
}

void PageManagerController::showError(const std::string &aKey, const std::string &aArgument)
{
    boost::shared_ptr<ITomePlatform> platform = fAppContext->getPlatform();
    if (!platform)
        return;
    boost::shared_ptr<ILocaleString> text = platform->createLocaleString(aKey);
    if (text && !aArgument.empty())
        text->arg(aArgument.c_str());
    platform->showErrorMessage(text);
}

// Takes ownership of aEvent, so callers pass a newly created object and must not delete it.
void PageManagerController::publish(Event *aEvent)
{
    getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(aEvent));
}

} // namespace tomecore
