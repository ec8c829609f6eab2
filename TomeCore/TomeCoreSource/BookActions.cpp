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
#include "PathUtil.h"
#include "TomeAppController.h"
#include "TomeEvents.h"

using namespace tomeutils;

namespace tomecore {

namespace {

const int kMetricSaveBook = 16;
// checkPathLength: a path of the project would pass the platform's limit.
const int kPathTooLong = 26;

// The last component of a folder path, a trailing separator ignored.
std::string lastComponent(const std::string &aPath)
{
    boost::filesystem::path path(aPath);
    if (path.filename() == "." && path.has_parent_path()) path = path.parent_path();
    return path.filename().string();
}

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
}

int SaveBookAction::execute()
{
    fProgressDialog = fContext->getPlatform()->createProgressDialog(
        fContext->getPlatform()->createLocaleString("saveProgressDialogText"));
    const int started = startSave();
    if (started != kAppSuccess) {
        fProgressDialog.reset();
        fResult = started;
        return fResult;
    }
    // The completion event closes the dialog from inside its loop.
    if (fProgressDialog) fProgressDialog->exec();
    return fResult;
}

int SaveBookAction::startSave()
{
    boost::shared_ptr<IWorkspace> workspace = fContext->getWorkspace();
    if (!workspace || !workspace->isValid()) {
        logError("Error in saving book:: workspace is in invalid state");
        return kSaveFailed;
    }
    fTarget.clear();
    if (workspace->isNew() || fMode == kModeSaveAs) {
        std::string folder;
        if (askTargetFolder(folder) != kAppSuccess) return kSaveFailed;
        fTarget = folder;
    }
    if (fWorker.joinable()) fWorker.join();
    fWorker = std::thread(&SaveBookAction::saveWorker, this, fTarget);
    return kAppSuccess;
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

void SaveBookAction::saveWorker(std::string aFolder)
{
    int status = kAppFailure;
    // The busy dialog cannot be cancelled: whatever happens, the completion is published.
    try {
        boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager();
        if (const metrics::Metric *metric = metrics::getMetric(kMetricSaveBook))
            if (metricManager) fTimer = metricManager->startTimer(*metric);
        boost::shared_ptr<IWorkspace> workspace = fContext->getWorkspace();
        if (!workspace) {
            logError("Error in saving book:: workspace is in invalid state");
        } else if (!aFolder.empty()) {
            status = workspace->saveAs(aFolder);
            if (status != kAppSuccess)
                logError("Error in saving book:: unable to move the workspace to new location");
            else
                getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(new Event(kEventRefreshDocument)));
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
    if (!aEvent || aEvent->getId() != kEventSaveComplete) return;
    auto complete = boost::dynamic_pointer_cast<tomeevents::SaveCompleteEvent>(aEvent);
    const int status = complete ? complete->fValue : kAppFailure;
    // The worker has published its last word: let it end before anything else.
    if (fWorker.joinable()) fWorker.join();
    if (fProgressDialog) {
        fProgressDialog->close();
        fProgressDialog.reset();
    }
    boost::shared_ptr<metrics::MetricManager> metricManager = fContext->getMetricManager();
    if (status == kAppSuccess) {
        fResult = kAppSuccess;
        if (fTimer && metricManager) metricManager->stopTimer(fTimer);
    } else {
        fResult = kSaveFailed;
        if (fTimer && metricManager) metricManager->cancelTimer(fTimer);
    }
    fTimer.reset();
    if (status == kAppSuccess) {
        // The project has its new name only once the move succeeded.
        if (!fTarget.empty() && fController) fController->setWindowTitle(lastComponent(fTarget));
        if (fController) fController->updateRecentWorkspaces();
    } else {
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
    if (fController && fController->closeBook(true) == kAppSuccess) fController->showWelcomeScreen();
    return kAppSuccess;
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
