/*
 * Turns the editor's events into calls on the pane's view or into actions for the action
 * processor. Zooming takes two rounds: zoom in, zoom out and the fitting events only work out a
 * value and publish it as a ChangeZoomEvent, and handling that event runs a ZoomPageAction with
 * this controller. applyZoom is what finally sets the view.
 */
#include "DocumentPaneController.h"

#include "AppContext.h"
#include "IDocumentPaneView.h"
#include "ITomePlatform.h"
#include "NavigationActions.h"
#include "TomeActionProcessor.h"
#include "TomeEvents.h"
#include "ZoomLevels.h"

namespace tomecore {

namespace {

// The ids the controller handles, in the order it subscribes to them.
const int kSubscriptions[] = {kEventPageChanged, kEventRefreshDocument, kEventZoomIn,       kEventZoomOut,
                              kEventChangeZoom,  kEventNextPage,        kEventPreviousPage, kEventFitToWindow,
                              kEventFitToWidth,  kEventEditStarted,     kEventEditFinished, kEventPreviewerClosed,
                              kEventPreview};

}  // namespace

// aContext must not be null, as its dispatcher is read before the body runs; the view, by
// contrast, may be missing.
DocumentPaneController::DocumentPaneController(const boost::shared_ptr<AppContext> &aContext,
                                               const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook)
    : EventHandler(aContext->getDispatcher()), fContext(aContext)
{
    if (boost::shared_ptr<ITomePlatform> platform = fContext->getPlatform())
        fView = platform->createDocumentPaneView(fContext);
    if (fView) fView->setBook(aBook);
    // Subscribing comes last, so that the first event handled finds the view made and holding its
    // book.
    for (int id : kSubscriptions) getDispatcher()->subscribe(id, this);
}

DocumentPaneController::~DocumentPaneController() = default;

void DocumentPaneController::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent) return;
    // Fetched anew for each event, because the page view comes and goes with the pane and the
    // previewer; a kept pointer could dangle.
    quordoc::QuorDocView *documentView = fView ? fView->getDocumentView() : nullptr;
    switch (aEvent->getId()) {
    case kEventPreview:
        if (fView) fView->showPreviewNotice();
        break;
    case kEventPreviewerClosed:
        if (fView) fView->hidePreviewNotice();
        break;
    case kEventChangeZoom:
        // An event with this id but another type gives an empty pointer and is ignored.
        if (auto zoom = boost::dynamic_pointer_cast<tomeevents::ChangeZoomEvent>(aEvent))
            fContext->getActionProcessor()->execute(
                quorsdk::SharedPtr<Action>(new ZoomPageAction(zoom->fValue, fContext, this)));
        break;
    case kEventNextPage:
        fContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new NextPageAction(fContext, this)));
        break;
    case kEventPreviousPage:
        fContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new PreviousPageAction(fContext, this)));
        break;
    case kEventPageChanged:
        if (auto changed = boost::dynamic_pointer_cast<tomeevents::PageChangedEvent>(aEvent)) {
            // Stored even without a view, so that getCurrentPage still follows the events.
            fCurrentPage = changed->fValue;
            if (fView) fView->showPage(fCurrentPage);
        }
        break;
    case kEventRefreshDocument:
        if (documentView) documentView->refresh();
        break;
    case kEventZoomIn:
        zoomIn();
        break;
    case kEventZoomOut:
        zoomOut();
        break;
    case kEventFitToWindow:
        publishZoom(kZoomModeFitWindow);
        break;
    case kEventFitToWidth:
        publishZoom(kZoomModeFitWidth);
        break;
    case kEventEditStarted:
        if (documentView) documentView->pause();
        break;
    case kEventEditFinished:
        // EditAction publishes the finishing event also when a step throws, so a failed edit does
        // not leave the view paused.
        if (documentView) documentView->resume(false);
        break;
    default:
        break;
    }
}

void DocumentPaneController::applyZoom(int aZoom)
{
    if (!fView) return;
    // 150 gives the factor 1.5, while -1 and -2 choose a fitting mode; 0 selects kZoomModeFactor
    // and leaves the factor alone.
    if (aZoom <= 0) fView->setZoomMode(aZoom);
    else fView->setZoomFactor(static_cast<float>(aZoom) / 100.0f);
}

int DocumentPaneController::currentPercent() const
{
    // The cast drops the fraction, so 0.339 counts as 33. The steps' own factors, such as 1.25,
    // are exact in binary and come back as the same percentage.
    return fView ? static_cast<int>(fView->getZoom() * 100.0) : 100;
}

void DocumentPaneController::zoomIn()
{
    const int percent = currentPercent();
    for (const ZoomLevel &level : kZoomLevels) {
        // The steps rise, so the first larger one is the nearest: 100 and 110 both go to 125. From
        // 200 up none is found and nothing is published.
        if (level.value > percent) {
            publishZoom(level.value);
            return;
        }
    }
}

void DocumentPaneController::zoomOut()
{
    const int percent = currentPercent();
    const ZoomLevel *found = nullptr;
    // Each smaller step replaces the one before, which leaves the largest below the current zoom:
    // 110 goes to 100, and 100 to 75. At 25 or less found stays null.
    for (const ZoomLevel &level : kZoomLevels)
        if (level.value < percent) found = &level;
    if (found) publishZoom(found->value);
}

void DocumentPaneController::publishZoom(int aZoom)
{
    getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(new tomeevents::ChangeZoomEvent(aZoom)));
}

void TomePreviewerEventHandler::previewerClosed()
{
    // The event comes back to DocumentPaneController, which then hides the preview notice.
    if (fContext) publishPlainEvent(fContext->getDispatcher(), kEventPreviewerClosed);
}

}  // namespace tomecore
