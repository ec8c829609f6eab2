/*
 * Carries out the undoable page edits of the book: moving, deleting and importing pages. Each
 * action reads the selection from the controller's view, changes the book's sections through the
 * reading order or the import, and adds an operation that makes the same change to the page list.
 * Then it has the document refreshed and goes to the page affected. Undo and redo replay the
 * stored operations through the base class and repeat these last two steps. An import is finished
 * by its completion event, which arrives while the action waits in the controller.
 */
#include "PageEditActions.h"

#include "AppContext.h"
#include "IPageManagerView.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "PageManagerController.h"
#include "SilqWorkspaceBook.h"
#include "TomeEvents.h"

using tomecore::AppContext;
using tomecore::PageManagerController;

namespace {

enum MetricId {
    kMetricAddPage = 21,
    kMetricMovePage = 22,
    kMetricDeletePage = 23,
    kMetricPageAdded = 42,
    kMetricPageDeleted = 43,
    kMetricPageMoved = 44,
};

typedef boost::shared_ptr<tomecore::metrics::ProfilerScope> Timer;

// Metrics go through the context's manager; without one, or for an id missing from the
// table, nothing is recorded.
Timer startTimer(const boost::shared_ptr<AppContext> &aContext, int aId)
{
    const tomecore::metrics::Metric *metric = tomecore::metrics::getMetric(aId);
    boost::shared_ptr<tomecore::metrics::MetricManager> manager = aContext->getMetricManager();
    return manager && metric ? manager->startTimer(*metric) : Timer();
}

// The timer is passed by reference and emptied even when no manager is there to record it, so the
// test in ~AddPageAction sees that the timing has ended.
void stopTimer(const boost::shared_ptr<AppContext> &aContext, Timer &aTimer)
{
    boost::shared_ptr<tomecore::metrics::MetricManager> manager = aContext->getMetricManager();
    if (manager && aTimer) manager->stopTimer(aTimer);
    aTimer.reset();
}

void cancelTimer(const boost::shared_ptr<AppContext> &aContext, Timer &aTimer)
{
    boost::shared_ptr<tomecore::metrics::MetricManager> manager = aContext->getMetricManager();
    if (manager && aTimer) manager->cancelTimer(aTimer);
    aTimer.reset();
}

void addValue(const boost::shared_ptr<AppContext> &aContext, int aId, int aValue)
{
    const tomecore::metrics::Metric *metric = tomecore::metrics::getMetric(aId);
    boost::shared_ptr<tomecore::metrics::MetricManager> manager = aContext->getMetricManager();
    if (manager && metric) manager->addMetric(*metric, static_cast<int64_t>(aValue));
}

// The number of selected pages; the lowest and highest of them when there is one.
int selection(PageManagerController *aController, int &aLowest, int &aHighest)
{
    // Without a view the count is 0 and both bounds keep what the caller put there, which is why
    // callers start them at -1 and test for negative values.
    int count = 0;
    boost::shared_ptr<tomecore::IPageManagerView> view = aController->getView();
    if (view) view->getSelectedRange(count, aLowest, aHighest);
    return count;
}

}  // namespace

// Moving -------------------------------------------------------------------------------

MovePageAction::MovePageAction(const boost::shared_ptr<AppContext> &aAppContext, PageManagerController *aController,
                               int aDropIndex)
    : EditAction(aAppContext->getDispatcher()), fAppContext(aAppContext), fController(aController),
      fToIndex(aDropIndex)
{
}

int MovePageAction::doExecute()
{
    Timer timer = startTimer(fAppContext, kMetricMovePage);
    int lowest = -1, highest = -1;
    const int count = selection(fController, lowest, highest);
    // A drop on the selection itself, or before the first or behind the last page of it,
    // leaves the pages where they are: moving page by page would only scramble them.
    if (count < 1 || lowest < 0 || fToIndex < 0 || fToIndex > fController->getPageCount() ||
        (fToIndex >= lowest && fToIndex <= lowest + count)) {
        cancelTimer(fAppContext, timer);
        return tomecore::kNothingDone;
    }
    fFromIndex = lowest;
    fCount = count;
    // The operation copies the indices, so it has to be built before the loop below advances them;
    // its undo needs the positions from before the move.
    addOperation(quorsdk::SharedPtr<tomecore::Operation>(
        new MoveNPageOperation(fController, fFromIndex, fToIndex, fCount)));

    // The book's sections, one page at a time, by the list's rule.
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order = fController->getReadingOrder();
    for (int i = 0; i < fCount; ++i) {
        // Towards the front each moved page lengthens the block at the target, and the next source
        // page is one further on: 3 pages from 5 to 2 give the moves 5 to 2, 6 to 3 and 7 to 4.
        // Towards the back the next page slides into the vacated place, so 3 pages from 2 to 7
        // give 2 to 7 three times.
        if (fToIndex < fFromIndex && i > 0) {
            ++fFromIndex;
            ++fToIndex;
        }
        if (order) order->moveSection(fFromIndex, fToIndex);
    }
    addValue(fAppContext, kMetricPageMoved, fCount);

    // This is the last page of the moved block. In the examples above the indices end as 7 and 4,
    // giving page 4 of the block 2 to 4, or stay 2 and 7, giving page 6 of the block 4 to 6.
    int current = fToIndex < fFromIndex ? fToIndex : fToIndex - 1;
    fController->notifyDocumentChanged();
    fController->goToPage(current < 0 ? 0 : current);
    stopTimer(fAppContext, timer);
    return 0;
}

int MovePageAction::doUndo()
{
    // The operations are reverted first, so that goToPage limits its index by the restored list.
    // After a move to the front fFromIndex is the old place of the block's last page, otherwise of
    // its first.
    int result = tomecore::Action::undo();
    fController->notifyDocumentChanged();
    fController->goToPage(fFromIndex < 0 ? 0 : fFromIndex);
    return result;
}

int MovePageAction::doRedo()
{
    int result = tomecore::Action::redo();
    int current = fToIndex >= fFromIndex ? fToIndex - 1 : fToIndex;
    fController->notifyDocumentChanged();
    fController->goToPage(current < 0 ? 0 : current);
    return result;
}

// Deleting -----------------------------------------------------------------------------

DeletePageAction::DeletePageAction(const boost::shared_ptr<AppContext> &aAppContext,
                                   PageManagerController *aController)
    : EditAction(aAppContext->getDispatcher()), fAppContext(aAppContext), fController(aController)
{
}

int DeletePageAction::doExecute()
{
    Timer timer = startTimer(fAppContext, kMetricDeletePage);
    int lowest = -1, highest = -1;
    const int count = selection(fController, lowest, highest);
    const int pages = fController->getPageCount();
    if (count < 1 || lowest < 0 || lowest >= pages) {
        cancelTimer(fAppContext, timer);
        return tomecore::kNothingDone;
    }
    fFirstIndex = lowest;
    fCount = count;
    // With 5 pages all selected, fFirstIndex becomes 1 and fCount 4, so pages 1 to 4 go. With a
    // single page fCount becomes 0 and the test below ends the action.
    if (fCount >= pages) {
        // Every page selected: the first stays.
        fFirstIndex = 1;
        fCount = pages - 1;
    }
    if (fFirstIndex + fCount > pages) fCount = pages - fFirstIndex;
    if (fCount < 1) {
        cancelTimer(fAppContext, timer);
        return tomecore::kNothingDone;
    }

    quorsdk::SharedPtr<silq::ISilqReadingOrder> order = fController->getReadingOrder();
    for (int i = 0; order && i < fCount; ++i) {
        // The index stays the same in each round, because deleting a section moves the following
        // ones down by one.
        quorsdk::SharedPtr<silq::ISilqSection> section = order->getSectionAt(fFirstIndex);
        if (section) order->deleteSection(section);
    }
    addOperation(
        quorsdk::SharedPtr<tomecore::Operation>(new DeletePageOperation(fController, fFirstIndex, fCount)));
    fController->notifyDocumentChanged();
    fController->goToPage(fFirstIndex);
    addValue(fAppContext, kMetricPageDeleted, fCount);
    stopTimer(fAppContext, timer);
    return 0;
}

int DeletePageAction::doUndo()
{
    int result = tomecore::Action::undo();
    fController->notifyDocumentChanged();
    fController->goToPage(fFirstIndex);
    return result;
}

int DeletePageAction::doRedo()
{
    int result = tomecore::Action::redo();
    fController->notifyDocumentChanged();
    fController->goToPage(fFirstIndex);
    return result;
}

// Adding -------------------------------------------------------------------------------

namespace tomecore {

AddPageAction::AddPageAction(const boost::shared_ptr<AppContext> &aAppContext, PageManagerController *aController)
    : EditAction(aAppContext->getDispatcher()), EventHandler(aAppContext->getDispatcher()),
      fAppContext(aAppContext), fController(aController)
{
    // Subscribing at construction means that the action is listening before any conversion it
    // starts can complete.
    getDispatcher()->subscribe(kEventConversionComplete, this);
    fWaiting = true;
}

AddPageAction::~AddPageAction()
{
    if (fTimer) cancelTimer(fAppContext, fTimer);
}

// Both doExecute and handleEvent end the wait; fWaiting makes the later call do nothing, so
// unsubscribe runs once.
void AddPageAction::stopWaiting()
{
    if (!fWaiting) return;
    fWaiting = false;
    getDispatcher()->unsubscribe(kEventConversionComplete, this);
}

int AddPageAction::doExecute()
{
    fTimer = startTimer(fAppContext, kMetricAddPage);
    fFailed = false;
    int lowest = -1, highest = -1;
    if (selection(fController, lowest, highest) < 1 || highest < 0) {
        cancelTimer(fAppContext, fTimer);
        stopWaiting();
        return kNothingDone;
    }
    fInsertAfter = highest;
    // importPages blocks in the progress dialog, and handleEvent runs during that time and leaves
    // its verdict in fFailed. A non-zero answer means that no conversion was started.
    if (fController->importPages(fInsertAfter) != 0) {
        stopWaiting();
        cancelTimer(fAppContext, fTimer);
        return kNothingDone;
    }
    // The import has run; a failed conversion took back what it had added.
    stopWaiting();
    return fFailed ? kNothingDone : 0;
}

void AddPageAction::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    boost::shared_ptr<tomeevents::ConversionCompleteEvent> done =
        boost::dynamic_pointer_cast<tomeevents::ConversionCompleteEvent>(aEvent);
    if (!done || !fWaiting) return;
    stopWaiting();
    if (done->fStatus != 0 || done->fPageCount < 1) {
        // Sections converted before the failure leave the book again, so book and list agree.
        cancelTimer(fAppContext, fTimer);
        // The operations are taken back and then dropped, so that none is left in this action to
        // be reverted a second time.
        if (!fOperations.empty()) Action::undo();
        fOperations.clear();
        fFailed = true;
        // A conversion that reports success but no pages is passed on as status 1, since 0 is what
        // onImportFinished takes for success.
        fController->onImportFinished(done->fStatus != 0 ? done->fStatus : 1, done->fPath);
        return;
    }
    const int count = done->fPageCount;
    // The new pages start right behind the selection: with fInsertAfter 4 and 3 pages the list
    // gains items 5 to 7 and page 5 is shown.
    addOperation(quorsdk::SharedPtr<Operation>(new AddPageOperation(fController, fInsertAfter + 1, count)));
    fController->notifyDocumentChanged();
    fController->goToPage(fInsertAfter + 1);
    addValue(fAppContext, kMetricPageAdded, count);
    fController->onImportFinished(0, done->fPath);
    stopTimer(fAppContext, fTimer);
}

int AddPageAction::doUndo()
{
    int result = Action::undo();
    fController->notifyDocumentChanged();
    fController->goToPage(fInsertAfter);
    return result;
}

int AddPageAction::doRedo()
{
    int result = Action::redo();
    fController->notifyDocumentChanged();
    fController->goToPage(fInsertAfter + 1);
    return result;
}

}  // namespace tomecore

// The list's operations ---------------------------------------------------------------

int32_t MoveNPageOperation::execute()
{
    if (fFromIndex < 0 || fToIndex < 0) return tomecore::kNothingDone;
    fController->onPagesMoved(fFromIndex, fToIndex, fCount);
    return 0;
}

// 3 items moved from 2 to 7 lie at 4 to 6 and are moved from 4 to 2; 3 items moved from 5 to 2 lie
// at 2 to 4 and are moved from 2 to 8.
int32_t MoveNPageOperation::undo()
{
    if (fFromIndex < 0 || fToIndex < 0) return tomecore::kNothingDone;
    // The block now starts at fToIndex - fCount (moved towards the back) or at fToIndex
    // (towards the front); it goes back before the item that follows its old place.
    if (fToIndex > fFromIndex)
        fController->onPagesMoved(fToIndex - fCount, fFromIndex, fCount);
    else
        fController->onPagesMoved(fToIndex, fFromIndex + fCount, fCount);
    return 0;
}

int32_t DeletePageOperation::execute()
{
    fController->onPagesRemoved(fIndex, fCount);
    return 0;
}

int32_t DeletePageOperation::undo()
{
    fController->onPagesInserted(fIndex, fCount);
    return 0;
}

int32_t AddPageOperation::execute()
{
    fController->onPagesInserted(fIndex, fCount);
    return 0;
}

int32_t AddPageOperation::undo()
{
    fController->onPagesRemoved(fIndex, fCount);
    return 0;
}
