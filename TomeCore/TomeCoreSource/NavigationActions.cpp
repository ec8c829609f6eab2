/*
 * Carries out the navigation commands, either by calling a controller directly or by publishing an
 * event through the context's dispatcher. A missing context, controller or platform turns the
 * affected step into a no-op, and the result is still 0. Timed page changes publish their running
 * timer first and trigger the change afterwards, so the timer is already handed over when loading
 * begins.
 */
#include "NavigationActions.h"

#include "AppContext.h"
#include "DocumentPaneController.h"
#include "IGotoPageDialog.h"
#include "IPageManagerView.h"
#include "ITomePlatform.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "PageManagerController.h"
#include "SilqWorkspaceBook.h"
#include "TomeEvents.h"

namespace tomecore {

namespace {

const int kMetricZoomCount = 8;
const int kMetricLoadPage = 19;
const int kMetricGotoPage = 40;

// Takes ownership of aEvent. It is wrapped before the checks, so it is released even when there is
// no dispatcher to receive it.
void publish(const boost::shared_ptr<AppContext> &aContext, Event *aEvent)
{
    quorsdk::SharedPtr<Event> event(aEvent);
    if (aContext && aContext->getDispatcher()) aContext->getDispatcher()->publishEvent(event);
}

// A running timer of the metric, or none without a metric manager.
boost::shared_ptr<metrics::ProfilerScope> startTimer(const boost::shared_ptr<AppContext> &aContext, int aMetric)
{
    boost::shared_ptr<metrics::MetricManager> manager = aContext ? aContext->getMetricManager() : nullptr;
    const metrics::Metric *metric = metrics::getMetric(aMetric);
    if (!manager || !metric) return boost::shared_ptr<metrics::ProfilerScope>();
    return manager->startTimer(*metric);
}

// The number of pages of the project's book; 0 without one.
int pageCount(const boost::shared_ptr<AppContext> &aContext)
{
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aContext ? aContext->getWorkspace() : nullptr);
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    if (!book || book->getReadingOrder(order, 0) != silq::kError_Success || !order) return 0;
    // A negative count becomes 0, so callers need only test for 0.
    return std::max(order->getSectionCount(), 0);
}

}  // namespace

int ScrollAction::execute()
{
    if (fController) fController->updateVisibleRange();
    return 0;
}

int ItemChangedAction::execute()
{
    // Without a metric manager the timer is an empty pointer, but the event still goes out.
    publish(fAppContext, new tomeevents::DocChangeInitiatedEvent(startTimer(fAppContext, kMetricLoadPage)));
    publish(fAppContext, new tomeevents::PageChangedEvent(fIndex));
    return 0;
}

int GotoPageAction::execute()
{
    // Clears the answer of an earlier run, so every early return below leaves -1.
    fPageNumber = -1;
    boost::shared_ptr<ITomePlatform> platform = fAppContext ? fAppContext->getPlatform() : nullptr;
    if (!platform) return 0;
    // A book without pages has nowhere to go: nothing is asked.
    const int count = pageCount(fAppContext);
    if (count == 0) return 0;
    boost::shared_ptr<IGotoPageDialog> dialog = platform->createGotoPageDialog();
    if (!dialog) return 0;
    dialog->setPageCount(count);
    fPageNumber = dialog->getPageNumber();
    if (fPageNumber == -1) return 0;
    publish(fAppContext, new tomeevents::DocChangeInitiatedEvent(startTimer(fAppContext, kMetricGotoPage)));
    // The dialog counts from 1 and the controller from 0: an answer of 12 goes to index 11.
    if (fController) fController->goToPage(fPageNumber - 1);
    return 0;
}

int TogglePageManagerAction::execute()
{
    if (fController && fController->getView()) fController->getView()->setVisible(fVisible);
    return 0;
}

int StepPageAction::execute()
{
    // No range check here: a step of -1 from page 0 publishes -1.
    if (fDocumentPane)
        publish(fAppContext, new tomeevents::GotoPageInternalEvent(fDocumentPane->getCurrentPage() + fStep));
    return 0;
}

int ZoomPageAction::execute()
{
    if (fZoom == 0 || !fDocumentPane) return 0;
    fDocumentPane->applyZoom(fZoom);
    boost::shared_ptr<metrics::MetricManager> manager = fAppContext ? fAppContext->getMetricManager() : nullptr;
    // Counted only after the zoom is applied; an unknown metric or absent manager loses the count,
    // not the zoom.
    if (const metrics::Metric *metric = metrics::getMetric(kMetricZoomCount))
        if (manager) manager->addMetric(*metric);
    return 0;
}

}  // namespace tomecore
