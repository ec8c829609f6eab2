#include "BookActions.h"

#include <exception>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "AppContext.h"
#include "AppResult.h"
#include "IAppData.h"
#include "IWorkspace.h"
#include "Logger.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "ITomePlatform.h"
#include "IPreviewer.h"
#include "PathUtil.h"
#include "SilqWorkspaceBook.h"
#include "TomeActionProcessor.h"
#include "TomeAppController.h"
#include "TomeEvents.h"

using namespace tomeutils;

namespace tomecore {

namespace {

const int kMetricPreviewerLaunched = 10;
const int kMetricSaveBook = 16;
const int kMetricTotalPageNumber = 47;
// checkPathLength: a path of the project would pass the platform's limit.
const int kPathTooLong = 26;
// The author declined a question.
const int kCommandCancelled = 30;

// The last component of a folder path, a trailing separator ignored.
std::string lastComponent(const std::string &aPath)
{
    boost::filesystem::path path(aPath);
    if (path.filename() == "." && path.has_parent_path()) path = path.parent_path();
    return path.filename().string();
}

// Tells the application when the author closed the previewer.
class PreviewerClosedRelay : public IPreviewerEventHandler {
public:
    explicit PreviewerClosedRelay(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) : fDispatcher(aDispatcher) {}
    void previewerClosed() override { publishPlainEvent(fDispatcher, kEventPreviewerClosed); }

private:
    quorsdk::SharedPtr<EventDispatcher> fDispatcher;
};

}  // namespace

SaveBookAction::SaveBookAction(TomeAppController *aController, const boost::shared_ptr<AppContext> &aContext,
                               int aMode)
    : EventHandler(aContext->getDispatcher()), fContext(aContext), fController(aController), fMode(aMode)
{
    getDispatcher()->subscribe(kEventSaveComplete, this);
}

SaveBookAction::~SaveBookAction()
{
    getDispatcher()->unsubscribe(kEventSaveComplete, this);
    if (fWorker.joinable()) fWorker.join();
    if (fPaused) publishPlainEvent(getDispatcher(), kEventEditFinished);
}

int SaveBookAction::execute()
{
    const int started = startSave();
    if (started != kAppSuccess) {
        fResult = started;
        return fResult;
    }
    // Each run of the worker has its own busy dialog, which the completion closes from
    // inside its loop; a second run (the author agreed to replace a project) has a new one.
    while (boost::shared_ptr<IProgressDialog> dialog = fProgressDialog) dialog->exec();
    return fResult;
}

int SaveBookAction::startSave()
{
    boost::shared_ptr<IWorkspace> workspace = fContext->getWorkspace();
    if (!workspace || !workspace->isValid()) {
        logError("Error in saving book:: workspace is in invalid state");
        return kSaveFailed;
    }
    if (boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager()) {
        quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
        quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
        const metrics::Metric *metric = metrics::getMetric(kMetricTotalPageNumber);
        if (metric && book && book->getReadingOrder(order, 0) == silq::kError_Success && order)
            metricManager->addMetric(*metric, static_cast<int64_t>(order->getSectionCount()));
    }
    fTarget.clear();
    fReplaceConfirmed = false;
    if (workspace->isNew() || fMode == kModeSaveAs) {
        std::string folder;
        if (askTargetFolder(folder) != kAppSuccess) return kSaveFailed;
        fTarget = folder;
    }
    fWorkspace = workspace;
    // The page list and its thumbnail loader stay off the project while it is written.
    if (!fPaused) {
        fPaused = true;
        publishPlainEvent(getDispatcher(), kEventEditStarted);
    }
    startWorker();
    return kAppSuccess;
}

void SaveBookAction::startWorker()
{
    if (fWorker.joinable()) fWorker.join();
    // The busy dialog exists only while the worker runs: every question and message of the
    // save comes before or after it, never under it. It is made while the worker already
    // writes, whose completion reaches this thread only once the dialog runs.
    fWorker = std::thread(&SaveBookAction::saveWorker, this, fWorkspace, fTarget, fReplaceConfirmed);
    boost::shared_ptr<ITomePlatform> platform = fContext->getPlatform();
    fProgressDialog = platform->createProgressDialog(platform->createLocaleString("saveProgressDialogText"));
}

void SaveBookAction::closeProgressDialog()
{
    boost::shared_ptr<IProgressDialog> dialog;
    dialog.swap(fProgressDialog);
    if (dialog) dialog->close();
}

int SaveBookAction::askTargetFolder(std::string &aFolder)
{
    boost::shared_ptr<ITomePlatform> platform = fContext->getPlatform();
    std::string start;
    if (fContext->getAppData()->getLastSaveFolder(start) != kAppSuccess) {
        logError("Error retrieving the last saved file location from app data");
        start.clear();
    }
    aFolder.clear();
    if (fMode == kModeSaveAs)
        platform->showSaveAsDialog(aFolder, start);
    else
        platform->showSaveDialog(aFolder, start);
    if (aFolder.empty()) {
        logError("Error in saving book:: no file name given");
        return kSaveFailed;
    }
    const int length = fContext->getWorkspace()->checkPathLength(aFolder);
    if (length == kPathTooLong) {
        showError("fileMaxLength");
        return kSaveFailed;
    }
    if (length != kAppSuccess) return kSaveFailed;
    if (pathutil::containsInvalidFileNameChars(lastComponent(aFolder))) {
        showError("fileNameInvalid");
        return kSaveFailed;
    }
    // The project folder is made by the save itself: a missing one is tried through its
    // parent, so that the check leaves nothing behind at the target's place.
    std::string parent;
    pathutil::getParentPath(parent, aFolder);
    const bool exists = boost::filesystem::exists(boost::filesystem::path(aFolder));
    if (pathutil::checkWritable(exists ? aFolder : parent) != kAppSuccess) {
        showError("readOnlyFile", parent);
        return kSaveFailed;
    }
    return kAppSuccess;
}

void SaveBookAction::saveWorker(boost::shared_ptr<IWorkspace> aWorkspace, std::string aFolder,
                                bool aReplaceConfirmed)
{
    int status = kAppFailure;
    // The busy dialog cannot be cancelled: whatever happens, the completion is published.
    try {
        boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager();
        if (const metrics::Metric *metric = metrics::getMetric(kMetricSaveBook))
            if (metricManager) fTimer = metricManager->startTimer(*metric);
        boost::shared_ptr<IWorkspace> workspace = aWorkspace;
        if (!workspace) {
            logError("Error in saving book:: workspace is in invalid state");
        } else if (!aFolder.empty()) {
            // The book in memory is the one saved: the views showing it have nothing to read again.
            status = workspace->saveAs(aFolder, aReplaceConfirmed);
            if (status == kAppTargetExists)
                logInfo("Saving book:: the target folder holds a project");
            else if (status != kAppSuccess)
                logError("Error in saving book:: unable to move the workspace to new location");
        } else {
            status = workspace->save();
            if (status != kAppSuccess) logError("Error in saving book");
        }
    } catch (const std::exception &e) {
        logError("Error in saving book: %s", e.what());
        status = kAppFailure;
    } catch (...) {
        logError("Error in saving book");
        status = kAppFailure;
    }
    try {
        getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(new tomeevents::SaveCompleteEvent(status)));
    } catch (...) {
        logError("Error in saving book:: the completion could not be published");
    }
}

void SaveBookAction::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    // Only the completion of this action's own worker: an earlier save action that is
    // still alive leaves the next save's completion to that save.
    if (!aEvent || aEvent->getId() != kEventSaveComplete || !fWorker.joinable()) return;
    auto complete = boost::dynamic_pointer_cast<tomeevents::SaveCompleteEvent>(aEvent);
    const int status = complete ? complete->fValue : kAppFailure;
    // The worker has published its last word: let it end before anything else.
    fWorker.join();
    closeProgressDialog();
    if (status == kAppTargetExists && !fReplaceConfirmed && !fTarget.empty()) {
        // The folder holds another project of this tool: replaced only when the author agrees.
        boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager();
        if (fTimer && metricManager) metricManager->cancelTimer(fTimer);
        fTimer.reset();
        if (fContext->getPlatform()->askReplaceProject(fTarget)) {
            fReplaceConfirmed = true;
            startWorker();
            return;
        }
        finish(kCommandCancelled);
        return;
    }
    finish(status);
}

void SaveBookAction::finish(int aStatus)
{
    const int status = aStatus;
    closeProgressDialog();
    boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager();
    if (status == kAppSuccess) {
        fResult = kAppSuccess;
        if (fTimer && metricManager) metricManager->stopTimer(fTimer);
    } else {
        fResult = kSaveFailed;
        if (fTimer && metricManager) metricManager->cancelTimer(fTimer);
    }
    fTimer.reset();
    fWorkspace.reset();
    if (fPaused) {
        fPaused = false;
        publishPlainEvent(getDispatcher(), kEventEditFinished);
    }
    if (status == kAppSuccess) {
        logInfo("Book saved");
        // The project has its new name only once the move succeeded.
        if (!fTarget.empty() && fController) fController->setWindowTitle(lastComponent(fTarget));
        if (fController) fController->updateRecentWorkspaces();
    } else if (status != kCommandCancelled) {
        showError("saveFailed");
    }
}

void SaveBookAction::showError(const std::string &aKey, const std::string &aArgument)
{
    boost::shared_ptr<ITomePlatform> platform = fContext->getPlatform();
    boost::shared_ptr<ILocaleString> text = platform->createLocaleString(aKey);
    if (!aArgument.empty() && text) text = text->arg(aArgument.c_str());
    platform->showErrorMessage(text);
}

int CloseBookAction::execute()
{
    if (!fController) return kAppSuccess;
    // Logged, so that a close that did not happen tells a request that never came from one
    // that was turned down.
    logInfo("Closing the book");
    const int closed = fController->closeBook(true);
    if (closed == kAppSuccess) fController->showWelcomeScreen();
    else logInfo("The book stays open: %d", closed);
    return kAppSuccess;
}

int PreviewBookAction::execute()
{
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(fContext->getWorkspace());
    quorsdk::SharedPtr<quorsdk::IDigitalBook> document = book ? book->getBook() : quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    if (!document) {
        logError("Error in previewing book:: no book to show");
        return kAppFailure;
    }
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);
    if (!previewer) return kAppFailure;
    previewer->setEventHandler(
        boost::shared_ptr<IPreviewerEventHandler>(new PreviewerClosedRelay(fContext->getDispatcher())));
    previewer->previewBook(document, fStartIndex);
    const metrics::Metric *metric = metrics::getMetric(kMetricPreviewerLaunched);
    if (metric && fContext->getMetricManager()) fContext->getMetricManager()->addMetric(*metric);
    return kAppSuccess;
}

int PackageWorkspaceAction::execute()
{
    if (fController) fController->packageBook();
    return kAppSuccess;
}

int OpenBookAction::execute()
{
    if (fController) fController->openBook(fPath);
    return kAppSuccess;
}

NewBookAction::NewBookAction(const boost::shared_ptr<AppContext> &aContext, TomeAppController *aController,
                             const std::string &aPdfPath)
    : EventHandler(aContext->getDispatcher()), fController(aController), fContext(aContext), fPdfPath(aPdfPath)
{
    getDispatcher()->subscribe(kEventConversionComplete, this);
    fSubscribed = true;
}

NewBookAction::~NewBookAction()
{
    if (fSubscribed) getDispatcher()->unsubscribe(kEventConversionComplete, this);
}

int NewBookAction::execute()
{
    if (fController && fController->newBook(fPdfPath) == kAppSuccess) return kAppSuccess;
    if (fSubscribed) {
        getDispatcher()->unsubscribe(kEventConversionComplete, this);
        fSubscribed = false;
    }
    return SaveBookAction::kSaveFailed;
}

void NewBookAction::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent || aEvent->getId() != kEventConversionComplete || !fSubscribed) return;
    getDispatcher()->unsubscribe(kEventConversionComplete, this);
    fSubscribed = false;
    auto complete = boost::dynamic_pointer_cast<tomeevents::ConversionCompleteEvent>(aEvent);
    if (fController)
        fController->conversionComplete(complete ? complete->fStatus : kAppFailure,
                                        complete ? complete->fPath : std::string());
}

UpdateCallback::UpdateCallback(const boost::shared_ptr<AppContext> &aContext) : fContext(aContext) {}

bool UpdateCallback::confirmUpdate(const char *aReleaseNotes)
{
    boost::shared_ptr<AppContext> context = fContext.lock();
    return context && context->getPlatform()->askInstallUpdate(aReleaseNotes ? aReleaseNotes : "");
}

void UpdateCallback::requestExit()
{
    if (boost::shared_ptr<AppContext> context = fContext.lock()) publishPlainEvent(context->getDispatcher(), kEventExit);
}

int ShowAboutAction::execute()
{
    fContext->getPlatform()->showAboutDialog();
    return kAppSuccess;
}

MetricsDocViewEventHandler::MetricsDocViewEventHandler(const boost::shared_ptr<AppContext> &aContext)
    : EventHandler(aContext->getDispatcher()), fContext(aContext)
{
    getDispatcher()->subscribe(kEventDocChangeInitiated, this);
    getDispatcher()->subscribe(kEventDocViewNavigated, this);
}

void MetricsDocViewEventHandler::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent) return;
    boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager();
    switch (aEvent->getId()) {
    case kEventDocChangeInitiated: {
        if (fPending && metricManager) metricManager->cancelTimer(fPending);
        auto change = boost::dynamic_pointer_cast<tomeevents::DocChangeInitiatedEvent>(aEvent);
        fPending = change ? change->fTimer : boost::shared_ptr<metrics::ProfilerScope>();
        break;
    }
    case kEventDocViewNavigated:
        if (fPending && metricManager) metricManager->stopTimer(fPending);
        fPending.reset();
        break;
    default:
        break;
    }
}

}  // namespace tomecore
