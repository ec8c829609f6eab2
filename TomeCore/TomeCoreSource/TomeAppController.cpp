#include "TomeAppController.h"

#include <boost/weak_ptr.hpp>

#include "AppContext.h"
#include "AppData.h"
#include "AppResult.h"
#include "BookActions.h"
#include "CrashReportHandler.h"
#include "IUpdateManager.h"
#include "IWorkspace.h"
#include "Logger.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "PathUtil.h"
#include "SylvoChannel.h"
#include "TomeActionProcessor.h"
#include "TomeEvents.h"
#include "TomeStrings.h"

using namespace tomeutils;

namespace tomecore {

const char *const kProductName = "Folimor";
const char *const kProductTag = "Ovm";

namespace {

const char *const kUserFolder = ".ovello";
const char *const kApplicationFolder = "Tome";
const char *const kLogFolder = "log";
const char *const kCrashDumpFolder = "CrashDump";
const char *const kLogBaseName = "Ovs";
const char *const kLogExtension = "Log";
// The user cancelled a command.
const int kCommandCancelled = 30;

enum {
    kMetricApplicationLaunched = 0,
    kMetricApplicationCrashCount = 9,
    kMetricBookClose = 12,
    kMetricSessionDuration = 41,
};

std::string userSubFolder(const char *aName)
{
    std::string folder;
    if (pathutil::getUserDataSubFolder(folder, aName, kUserFolder, kApplicationFolder) != kAppSuccess) folder.clear();
    return folder;
}

}  // namespace

// The controller's side of the update manager: the install question goes to the
// platform, and the exit after an installer started goes through the exit event.
class UpdateCallback : public IUpdateCallback {
public:
    explicit UpdateCallback(const boost::shared_ptr<AppContext> &aContext) : fContext(aContext) {}
    bool confirmUpdate(const char *aReleaseNotes) override
    {
        boost::shared_ptr<AppContext> context = fContext.lock();
        return context && context->getPlatform()->askInstallUpdate(aReleaseNotes ? aReleaseNotes : "");
    }
    void requestExit() override
    {
        if (boost::shared_ptr<AppContext> context = fContext.lock())
            publishPlainEvent(context->getDispatcher(), kEventExit);
    }

private:
    boost::weak_ptr<AppContext> fContext;
};

TomeAppController::TomeAppController(const boost::shared_ptr<ITomePlatform> &aPlatform,
                                     const quorsdk::SharedPtr<EventDispatcher> &aDispatcher,
                                     const ControllerSettings &aSettings)
    : EventHandler(aDispatcher), fSettings(aSettings)
{
    startLogger(aPlatform);

    boost::shared_ptr<IAppData> appData(new AppData());

    metrics::initializeMetrics();
    std::string dataFolder;
    if (AppData::getDataFolder(dataFolder) != kAppSuccess) {
        logError("cannot retreive Application directory for metrics");
        dataFolder.clear();
    }
    std::string applicationId;
    if (appData->getApplicationId(applicationId) != kAppSuccess) {
        logError("Error retrieving ApplicationID from AppData");
        applicationId.clear();
    }
    metrics::SylvoChannelSettings channelSettings;
    channelSettings.endpoint = fSettings.metricsEndpoint;
    boost::shared_ptr<metrics::IChannel> channel(
        new metrics::SylvoChannel(aPlatform, dataFolder, applicationId, channelSettings));
    boost::shared_ptr<metrics::MetricManager> metricManager(new metrics::MetricManager(channel, true));

    fAppContext.reset(new AppContext(aPlatform, aDispatcher, metricManager, appData));

    checkForCrashReport(aPlatform);

    fMenuBar = aPlatform->createMenuBar(aDispatcher);
    std::vector<std::string> recent;
    if (appData->getRecentWorkspaces(recent) != kAppSuccess) logError("Error retreiving recentWorkspaces from AppData");
    if (fMenuBar) fMenuBar->setRecentBooks(recent);

    recordMetric(kMetricApplicationLaunched);
    if (const metrics::Metric *session = metrics::getMetric(kMetricSessionDuration))
        fSessionTimer = metricManager->startTimer(*session);

    for (int id : {kEventPackage, kEventNewBook, kEventOpenBook, kEventCloseBook, kEventSaveBook, kEventSaveBookAs,
                   kEventAbout, kEventUndo, kEventRedo, kEventPreview, kEventPreviewerClosed, kEventExportComplete})
        aDispatcher->subscribe(id, this);

    if (std::string(kAppVersion).find('.') != std::string::npos) startUpdateManager();
}

TomeAppController::~TomeAppController()
{
    // The timer goes before its handler; the manager's own destructor ends its threads.
    if (fUpdateTimer) fUpdateTimer->setHandler(nullptr);
    fUpdateTimer.reset();
    fUpdateManager.reset();
    fUpdateCallback.reset();
    fSessionTimer.reset();
    fProgressDialog.reset();
    fWelcomeScreen.reset();
    fMainWindow.reset();
    fCurrentScreen.reset();
    fAppContext.reset();
    fMenuBar.reset();
}

void TomeAppController::startLogger(const boost::shared_ptr<ITomePlatform> &aPlatform)
{
    const std::string folder = userSubFolder(kLogFolder);
    const int threshold = aPlatform->isDebugMode() ? kLogDebug : kLogInfo;
    initLogger(threshold, folder.c_str(), kLogBaseName, kLogExtension);
}

void TomeAppController::checkForCrashReport(const boost::shared_ptr<ITomePlatform> &aPlatform)
{
    const std::string crashFolder = userSubFolder(kCrashDumpFolder);
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    std::string previousLaunch;
    appData->getLastLaunchedTime(previousLaunch);
    if (appData->setLastLaunchedTime(currentTimeText()) != kAppSuccess)
        logError("Error saving the launch time in AppData");
    tomeutils::CrashReportHandler handler(crashFolder);
    if (!crashFolder.empty() && handler.offerCrashReport(kProductName, kAppVersion, fSettings.supportAddress, aPlatform))
        recordMetric(kMetricApplicationCrashCount);
}

void TomeAppController::startUpdateManager()
{
    if (!fSettings.checkForUpdates) return;
    fUpdateCallback.reset(new UpdateCallback(fAppContext));
    Update::UpdateConfiguration configuration;
    configuration.callback = fUpdateCallback;
    configuration.manifestAddress = fSettings.updateManifestAddress;
    configuration.applicationTag = kProductTag;
    configuration.major = 1;
    configuration.minor = 1;
    configuration.checkInterval = 3600000;
    configuration.restartDelay = 90000;
    configuration.staleTime = 3600;
    IUpdateManager *manager = nullptr;
    if (Update::createUpdateManager(&manager, configuration) != kAppSuccess || !manager) return;
    fUpdateManager.reset(manager);
    // The first check starts once the event loop runs, never during construction.
    fUpdateTimer = fAppContext->getPlatform()->createTimer(0);
    fUpdateTimer->setHandler(fUpdateManager.get());
    fUpdateTimer->setSingleShot(true);
    fUpdateTimer->start();
}

void TomeAppController::recordMetric(int aId)
{
    const metrics::Metric *metric = metrics::getMetric(aId);
    if (metric && fAppContext) fAppContext->getMetricManager()->addMetric(*metric);
}

void TomeAppController::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent) return;
    switch (aEvent->getId()) {
    case kEventAbout:
        fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new ShowAboutAction(fAppContext)));
        break;
    case kEventSaveBook:
    case kEventSaveBookAs:
        fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new SaveBookAction(
            this, fAppContext,
            aEvent->getId() == kEventSaveBookAs ? SaveBookAction::kModeSaveAs : SaveBookAction::kModeSave)));
        break;
    case kEventUndo:
        fAppContext->getActionProcessor()->undo();
        break;
    case kEventRedo:
        fAppContext->getActionProcessor()->redo();
        break;
    case kEventCloseBook:
        fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new CloseBookAction(this)));
        break;
    default:
        // The other book commands arrive with the editor screen.
        break;
    }
}

int TomeAppController::promptToSaveChanges(int aKind, const std::string &aMessageKey)
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext->getWorkspace();
    if (!workspace || !workspace->isValid()) return kAppSuccess;
    switch (fAppContext->getPlatform()->askSaveChanges(aKind == 1, aMessageKey)) {
    case eSaveChoiceSave: {
        // A new project is asked for its folder; a failed save keeps everything open.
        boost::shared_ptr<SaveBookAction> save(new SaveBookAction(this, fAppContext, SaveBookAction::kModeSave));
        return save->execute() == kAppSuccess ? kAppSuccess : kCommandCancelled;
    }
    case eSaveChoiceDiscard:
        return kAppSuccess;
    case eSaveChoiceCancel:
        return kCommandCancelled;
    default:
        return kAppFailure;
    }
}

int TomeAppController::closeBook(bool aAsk)
{
    if (fAppContext->getAppData()->save() != kAppSuccess) logError("Error saving AppData");
    if (aAsk) {
        const int answer = promptToSaveChanges(1, "saveDirtyText");
        if (answer != kAppSuccess) return answer;
    }
    boost::shared_ptr<metrics::MetricManager> metricManager = fAppContext->getMetricManager();
    boost::shared_ptr<metrics::ProfilerScope> timer;
    if (const metrics::Metric *metric = metrics::getMetric(kMetricBookClose)) timer = metricManager->startTimer(*metric);
    if (fMainWindow) fMainWindow->setScreen(boost::shared_ptr<IScreen>());
    if (fMenuBar) {
        for (int item : {eMenuSaveBook, eMenuSaveBookAs, eMenuCloseBook, eMenuPackage, eMenuUndo, eMenuRedo,
                         eMenuInsertPages, eMenuDeletePages, eMenuZoomIn, eMenuZoomOut, eMenuFitToWindow,
                         eMenuFitToWidth, eMenuTogglePagesPanel, eMenuGotoPage})
            fMenuBar->disableItem(item);
    }
    fAppContext->getActionProcessor()->clear();
    fCurrentScreen.reset();
    fAppContext->setWorkspace(boost::shared_ptr<IWorkspace>());
    if (timer) metricManager->stopTimer(timer);
    return kAppSuccess;
}

void TomeAppController::showWelcomeScreen()
{
    if (fMainWindow) fMainWindow->hide();
    if (!fWelcomeScreen) {
        fWelcomeScreen = fAppContext->getPlatform()->createWelcomeScreen(getDispatcher());
        if (fWelcomeScreen) fWelcomeScreen->setMenuBar(fMenuBar);
    } else {
        fWelcomeScreen->setMenuBar(fMenuBar);
        fWelcomeScreen->show();
    }
}

void TomeAppController::prepareToQuit()
{
    if (fUpdateManager) fUpdateManager->programClosed();
    if (fSessionTimer) {
        fAppContext->getMetricManager()->stopTimer(fSessionTimer);
        fSessionTimer.reset();
    }
}

void TomeAppController::setWindowTitle(const std::string &aName)
{
    if (!fMainWindow) return;
    fMainWindow->setTitle(aName.empty() ? std::string(kProductName) : aName + " - " + kProductName);
}

void TomeAppController::updateRecentWorkspaces()
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext->getWorkspace();
    if (!workspace || !workspace->isValid() || workspace->isNew()) return;
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    if (appData->addRecentWorkspace(workspace->getManifestPath()) != kAppSuccess)
        logError("Error adding the book to the recent list");
    if (appData->save() != kAppSuccess) logError("Error saving AppData");
    std::vector<std::string> recent;
    if (appData->getRecentWorkspaces(recent) != kAppSuccess) logError("Error retreiving recentWorkspaces from AppData");
    if (fMenuBar) fMenuBar->setRecentBooks(recent);
}

}  // namespace tomecore
