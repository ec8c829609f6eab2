/*
 * Runs the application around at most one open book, held as the workspace in fAppContext. The
 * constructor sets up logging, metrics, context and menu, then subscribes to events, which
 * handleEvent mostly turns into actions for the action processor. Opening and creating make the
 * new workspace before the old one is closed, so a failure up to then leaves the open book alone.
 * Conversion and packaging each run on a worker thread while a progress dialog runs its loop; the
 * worker publishes its result, and the matching completion method joins the thread and closes the
 * dialog.
 */
#include "TomeAppController.h"

#include <exception>
#include <set>

#include <boost/filesystem/path.hpp>

#include "AppContext.h"
#include "ConversionEngineFactory.h"
#include "AppData.h"
#include "AppResult.h"
#include "BookActions.h"
#include "ConversionWorkflow.h"
#include "CrashReportHandler.h"
#include "EditorScreen.h"
#include "IDigitalBook.h"
#include "IUpdateManager.h"
#include "IWorkspace.h"
#include "Logger.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "IPreviewer.h"
#include "PathUtil.h"
#include "PropertyValue.h"
#include "SilqWorkspaceBook.h"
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

// Ids looked up with metrics::getMetric, so they have to agree with that table. The lookup may
// give null, and the callers here test for it before starting a timer or adding a metric.
enum {
    kMetricApplicationLaunched = 0,
    kMetricFileSizeExceeded = 7,
    kMetricApplicationCrashCount = 9,
    kMetricBookOpen = 11,
    kMetricBookClose = 12,
    kMetricBookCreate = 14,
    kMetricExportWorkspace = 17,
    kMetricSessionDuration = 41,
};

// Codes of project creation and opening, of the temporary folder and of packaging.
const int kBookNotOpened = 9;
const int kTempFolderUnusable = 10;
const int kManifestUnusable = 14;
const int kDatabaseMissing = 17;
const int kProjectNotFolder = 18;
const int kEmptyRelativePath = 21;
// The one packaging status with a message and a metric of its own; packagingComplete reports other
// failures with a general text.
const int kPackageTooLarge = 28;
// Conversion statuses.
const int kConversionUnreadable = 6;
const int kConversionPasswordProtected = 7;
const int kConversionCannotOpen = 8;

// The book's audit metadata: category, and the keys of the creator's version and name.
const int kAuditMetadata = 1;
const int kCreatorVersionKey = 1;
const int kFileCreatorKey = 2;
const char *const kToolVersion = "1.1.0.0";
// Only the number shown in the message. The limit itself is applied by exportPackage, so changing
// this text does not move it.
const char *const kPackageSizeLimit = "650";

// Gives messages a short name. When no file name can be taken from the path, the whole path is
// returned, so the user still sees which file is meant.
std::string fileNameOf(const std::string &aPath)
{
    std::string name;
    if (pathutil::getFileName(name, aPath) != kAppSuccess) name = aPath;
    return name;
}

// A file the open request hands to the PDF import: one the conversion takes by its name.
bool isConvertible(const std::string &aPath)
{
    // The set of types is only needed for the call; whether the lookup succeeded is the whole
    // answer.
    std::set<int32_t> types;
    return quorconversion::ConversionEngineFactory::getEngineTypes(aPath, types).ok();
}

// An empty result means that the folder could not be had. checkForCrashReport tests for this and
// then offers no report.
std::string userSubFolder(const char *aName)
{
    std::string folder;
    if (pathutil::getUserDataSubFolder(folder, aName, kUserFolder, kApplicationFolder) != kAppSuccess) folder.clear();
    return folder;
}

}  // namespace

// The order of the steps matters. The logger comes first because later steps log their failures;
// the context needs the metric manager and the application data; the crash check, the recent list
// and recordMetric all reach through the context. Subscribing waits until the menu and context
// exist, so that no event meets a half-built controller.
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
        // Not fatal: the start goes on with an empty folder, and a missing application id is
        // treated the same way below.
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
    fAppContext->setConversionWorkflow(boost::shared_ptr<ConversionWorkflow>(new ConversionWorkflow()));
    fMetricsHandler.reset(new MetricsDocViewEventHandler(fAppContext));

    checkForCrashReport(aPlatform);

    fMenuBar = aPlatform->createMenuBar(aDispatcher);
    showRecentBooks();

    recordMetric(kMetricApplicationLaunched);
    // Runs for the whole session; prepareToQuit stops it.
    if (const metrics::Metric *session = metrics::getMetric(kMetricSessionDuration))
        fSessionTimer = metricManager->startTimer(*session);

    for (int id : {kEventPackage, kEventNewBook, kEventOpenBook, kEventCloseBook, kEventSaveBook, kEventSaveBookAs,
                   kEventAbout, kEventUndo, kEventRedo, kEventPreview, kEventPreviewerClosed, kEventExportComplete})
        aDispatcher->subscribe(id, this);

    // A version text without a dot, such as "dev", starts no update checks.
    if (std::string(kAppVersion).find('.') != std::string::npos) startUpdateManager();
}

// Waits for running workers before any member is released: packageThread works on this object, and
// destroying a std::thread that is still joinable would terminate the program. A long conversion
// or export therefore holds up the destructor until it ends.
TomeAppController::~TomeAppController()
{
    // Both workers publish once and end; neither may outlive what it publishes through.
    if (fConversionThread.joinable()) fConversionThread.join();
    if (fPackageThread.joinable()) fPackageThread.join();
    // The timer goes before its handler; the manager's own destructor ends its threads.
    if (fUpdateTimer) fUpdateTimer->setHandler(nullptr);
    fUpdateTimer.reset();
    fUpdateManager.reset();
    fUpdateCallback.reset();
    fSessionTimer.reset();
    fProgressDialog.reset();
    fMetricsHandler.reset();
    fWelcomeScreen.reset();
    fMainWindow.reset();
    fCurrentScreen.reset();
    // The recorded actions hold the context; without this neither would be freed.
    if (fAppContext) fAppContext->getActionProcessor()->release();
    fAppContext.reset();
    fMenuBar.reset();
}

void TomeAppController::startLogger(const boost::shared_ptr<ITomePlatform> &aPlatform)
{
    const std::string folder = userSubFolder(kLogFolder);
    // Debug mode only lowers the threshold; folder and file name stay the same.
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
    // The folder is tested first, so nothing is offered without one. The crash is counted only
    // when the handler returns true.
    if (!crashFolder.empty() && handler.offerCrashReport(kProductName, kAppVersion, fSettings.supportAddress, aPlatform))
        recordMetric(kMetricApplicationCrashCount);
}

// Leaves fUpdateManager empty when checks are switched off or the manager cannot be made, and the
// program runs on without updates; prepareToQuit tests the pointer for this reason.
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
    // Takes ownership of the raw pointer. The timer below is given only a plain pointer to it, so
    // the destructor has to clear the timer's handler before the manager goes.
    fUpdateManager.reset(manager);
    // The first check starts once the event loop runs, never during construction.
    fUpdateTimer = fAppContext->getPlatform()->createTimer(0);
    fUpdateTimer->setHandler(fUpdateManager.get());
    fUpdateTimer->setSingleShot(true);
    fUpdateTimer->start();
}

// An id without a metric, or a call before the context exists, is ignored, so callers need no test
// of their own.
void TomeAppController::recordMetric(int aId)
{
    const metrics::Metric *metric = metrics::getMetric(aId);
    if (metric && fAppContext) fAppContext->getMetricManager()->addMetric(*metric);
}

// The user's commands go through the action processor. The ends of previewing and packaging are
// handled directly, since they report something that has already happened. A null event and an
// unknown id are ignored.
void TomeAppController::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent) return;
    switch (aEvent->getId()) {
    case kEventPackage:
        fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new PackageWorkspaceAction(this)));
        break;
    case kEventPreview: {
        // The editor is locked before the action runs and stays locked after a success until
        // kEventPreviewerClosed arrives. fPreviewerOpen tells closeBook that there is a previewer
        // to close. Without a screen, page 0 is used.
        if (fMainWindow) fMainWindow->setEnabled(false);
        const int page = fCurrentScreen ? fCurrentScreen->getCurrentPageIndex() : 0;
        const int shown = fAppContext->getActionProcessor()->execute(
            quorsdk::SharedPtr<Action>(new PreviewBookAction(page, fAppContext)));
        // Nothing to preview: the editor must not stay locked.
        if (shown != kAppSuccess) {
            if (fMainWindow) fMainWindow->setEnabled(true);
        } else {
            fPreviewerOpen = true;
        }
        break;
    }
    case kEventPreviewerClosed:
        if (fMainWindow) fMainWindow->setEnabled(true);
        fPreviewerOpen = false;
        break;
    case kEventNewBook:
        fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new NewBookAction(fAppContext, this)));
        break;
    case kEventOpenBook: {
        // An event with this id but of another class gives an empty path, which openBook takes as
        // a request to show the file dialog.
        auto open = boost::dynamic_pointer_cast<tomeevents::OpenBookEvent>(aEvent);
        const std::string path = open ? open->fPath : std::string();
        // A PDF named by the command line or the system starts a new book from it.
        if (isConvertible(path))
            fAppContext->getActionProcessor()->execute(
                quorsdk::SharedPtr<Action>(new NewBookAction(fAppContext, this, path)));
        else
            fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new OpenBookAction(this, path)));
        // A request that failed before any window was up (the one of the start) ends on the
        // welcome screen, as a failed open from there does.
        if (!fMainWindow && !fWelcomeScreen) showWelcomeScreen();
        break;
    }
    case kEventExportComplete: {
        auto complete = boost::dynamic_pointer_cast<tomeevents::ExportCompleteEvent>(aEvent);
        if (complete) packagingComplete(complete->fStatus, complete->fPath);
        break;
    }
    case kEventAbout:
        fAppContext->getActionProcessor()->execute(quorsdk::SharedPtr<Action>(new ShowAboutAction(fAppContext)));
        break;
    case kEventSaveBook:
    case kEventSaveBookAs:
        // Both events share this action; only the id decides between the two modes.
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
        break;
    }
}

// Answers whether the caller may go on. kAppSuccess covers nothing to save, a save that worked and
// a chosen discard. Cancel gives kCommandCancelled, and so does a failed save whatever its own
// code was: a save ending in 9 is returned as 30. Callers must stop on anything but kAppSuccess,
// or unsaved work is lost.
int TomeAppController::promptToSaveChanges(int aKind, const std::string &aMessageKey)
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext->getWorkspace();
    if (!workspace || !workspace->isValid()) return kAppSuccess;
    // A new project that was never saved is always asked about.
    boost::shared_ptr<IWorkspaceBook> book = workspace->getBook();
    // A project that is not new and has no book counts as having nothing to save.
    if (!workspace->isNew() && (!book || book->isSaved())) return kAppSuccess;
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

// With aAsk the user can still refuse: a cancelled prompt returns before the screen, history or
// workspace is touched, though the previewer is closed by then. newBook and openBook pass false
// because they asked at their start, and a second prompt would come after the new workspace was
// made.
int TomeAppController::closeBook(bool aAsk)
{
    if (fPreviewerOpen) {
        boost::shared_ptr<IPreviewer> previewer;
        createInlinePreviewer(previewer);
        if (previewer) previewer->close();
    }
    if (fAppContext->getAppData()->save() != kAppSuccess) logError("Error saving AppData");
    if (aAsk) {
        const int answer = promptToSaveChanges(1, "saveDirtyText");
        if (answer != kAppSuccess) return answer;
    }
    boost::shared_ptr<metrics::MetricManager> metricManager = fAppContext->getMetricManager();
    boost::shared_ptr<metrics::ProfilerScope> timer;
    if (const metrics::Metric *metric = metrics::getMetric(kMetricBookClose)) timer = metricManager->startTimer(*metric);
    // The users of the book are let go before the book: first the window's screen, then the
    // recorded actions and the controller's own screen, and last the context's reference to the
    // workspace.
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

// Both windows are made on first need and then hidden and shown again rather than rebuilt. They
// share one menu bar, so it is handed over at each change; showEditorScreen does the same in the
// other direction.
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
    // Clearing the timer makes a second call skip it. The destructor only drops the timer without
    // stopping it, so this has to run first for the session to be measured.
    if (fSessionTimer) {
        fAppContext->getMetricManager()->stopTimer(fSessionTimer);
        fSessionTimer.reset();
    }
}

void TomeAppController::setWindowTitle(const std::string &aName)
{
    if (!fMainWindow) return;
    // "Algebra" gives "Algebra - Folimor"; an empty name, as conversionComplete passes for a new
    // unsaved book, gives "Folimor" alone.
    fMainWindow->setTitle(aName.empty() ? std::string(kProductName) : aName + " - " + kProductName);
}

void TomeAppController::updateRecentWorkspaces()
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext->getWorkspace();
    // A new project is left out of the list until it has been saved.
    if (!workspace || !workspace->isValid() || workspace->isNew()) return;
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    if (appData->addRecentWorkspace(workspace->getManifestPath()) != kAppSuccess)
        logError("Error adding the book to the recent list");
    // Off the UI thread: the list in memory is shown at once, the file follows.
    if (appData->saveInBackground() != kAppSuccess) logError("Error saving AppData");
    showRecentBooks();
}

void TomeAppController::showRecentBooks()
{
    std::vector<std::string> recent;
    if (fAppContext->getAppData()->getRecentWorkspaces(recent) != kAppSuccess)
        logError("Error retreiving recentWorkspaces from AppData");
    // Runs after a failed read too; the menu then gets the list as the call left it.
    if (fMenuBar) fMenuBar->setRecentBooks(recent);
}

// aKey selects the translated text. An empty argument leaves the text unfilled, so a text with a
// placeholder needs a value from the caller.
void TomeAppController::showMessage(const std::string &aKey, const std::string &aArgument)
{
    boost::shared_ptr<ITomePlatform> platform = fAppContext->getPlatform();
    boost::shared_ptr<ILocaleString> text = platform->createLocaleString(aKey);
    if (!aArgument.empty() && text) text = text->arg(aArgument.c_str());
    platform->showErrorMessage(text);
}

// The same code can read differently by direction. Code 9 names the file when opening but not when
// creating; code 21 shows "invalidPath" with the full path when creating and the general text when
// opening. Codes without a case get the general text too.
void TomeAppController::showWorkspaceError(int aCode, const std::string &aPath, bool aOpening)
{
    switch (aCode) {
    case kBookNotOpened:
        if (aOpening) showMessage("corruptFile", fileNameOf(aPath));
        else showMessage("corruptFile");
        break;
    case kManifestUnusable: showMessage("manifestFileError"); break;
    case kDatabaseMissing: showMessage("fileDoesNotExist"); break;
    case kProjectNotFolder: showMessage("dirDoesNotExist"); break;
    case kEmptyRelativePath:
        if (!aOpening) {
            showMessage("invalidPath", aPath);
            break;
        }
        showMessage("workspaceNotCreated");
        break;
    default: showMessage("workspaceNotCreated"); break;
    }
}

// The timer travels inside the event, so the controller keeps no reference to it. newBook and
// openBook call this after their dialogs and file checks, which keeps the user's time for choosing
// a file out of the measurement.
void TomeAppController::startDocumentChange(int aMetricId)
{
    boost::shared_ptr<metrics::ProfilerScope> timer;
    if (const metrics::Metric *metric = metrics::getMetric(aMetricId))
        timer = fAppContext->getMetricManager()->startTimer(*metric);
    getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(new tomeevents::DocChangeInitiatedEvent(timer)));
}

void TomeAppController::cancelDocumentChange()
{
    // A change without a timer makes the metrics handler drop the pending one unrecorded.
    getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(
        new tomeevents::DocChangeInitiatedEvent(boost::shared_ptr<metrics::ProfilerScope>())));
}

void TomeAppController::discardNewProject(boost::shared_ptr<IWorkspace> aWorkspace)
{
    // The context is cleared only if it holds this very project. After a failed newBook it still
    // holds the book that was open, which must stay.
    if (fAppContext->getWorkspace() == aWorkspace) fAppContext->setWorkspace(boost::shared_ptr<IWorkspace>());
    // A project that is not new is the user's own, so its folder is never removed here.
    if (!aWorkspace || !aWorkspace->isNew()) return;
    // Read now because the workspace may be gone after the reset below.
    const std::string folder = aWorkspace->getPath();
    // The book closes with its last holder, before its folder goes.
    aWorkspace.reset();
    if (!folder.empty() && pathutil::removeAll(folder) != kAppSuccess)
        logError("Error removing the folder of a failed new book");
}

void TomeAppController::showEditorScreen()
{
    // Destroys the old screen before the new one is built. With the second reset alone, the new
    // screen would be constructed while the old one still existed.
    fCurrentScreen.reset();
    fCurrentScreen.reset(new EditorScreen(fAppContext));
    if (fProgressDialog) {
        // Closing the dialog ends the exec loop in which newBook is waiting.
        fProgressDialog->close();
        fProgressDialog.reset();
    }
    if (fMainWindow) {
        fMainWindow->setMenuBar(fMenuBar);
        fMainWindow->show();
    } else {
        fMainWindow = fAppContext->getPlatform()->createMainWindow(getDispatcher());
        if (fMainWindow) fMainWindow->setMenuBar(fMenuBar);
    }
    if (fWelcomeScreen) fWelcomeScreen->hide();
    if (fMenuBar) {
        // Undo and Redo, which closeBook disables as well, are not in this list: showing a book
        // does not enable them.
        for (int item : {eMenuSaveBook, eMenuSaveBookAs, eMenuCloseBook, eMenuPackage, eMenuInsertPages,
                         eMenuDeletePages, eMenuZoomIn, eMenuZoomOut, eMenuFitToWindow, eMenuFitToWidth,
                         eMenuTogglePagesPanel, eMenuGotoPage})
            fMenuBar->enableItem(item);
    }
    if (fMainWindow) fMainWindow->setScreen(fCurrentScreen);
}

// Success means that the conversion was started and the progress dialog has ended, not that a book
// was made; conversionComplete reports that. An empty path asks the user for a PDF, and a
// cancelled dialog gives kCommandCancelled. Errors found before the worker starts are shown here
// and leave the open book as it was.
int TomeAppController::newBook(const std::string &aPdfPath)
{
    int rc = promptToSaveChanges(1, "saveDirtyText");
    if (rc != kAppSuccess) {
        logError("Error in saving unsaved document");
        return rc;
    }
    boost::shared_ptr<ITomePlatform> platform = fAppContext->getPlatform();
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    std::string pdf = aPdfPath;
    if (pdf.empty()) {
        std::string start;
        if (appData->getFileLocation(kKeyLastImportedLocation, start) != kAppSuccess) {
            logError("Error retrieving the last saved file location from app data");
            start.clear();
        }
        platform->showImportPdfDialog(pdf, start);
        if (pdf.empty()) return kCommandCancelled;
    } else if (!pathutil::isRegularFile(pdf)) {
        showMessage("fileNotPresent", fileNameOf(pdf));
        return kAppFailure;
    }
    if (!pathutil::hasFreeSpaceFor(pdf)) {
        showMessage("lowDiskSpace");
        return kAppFailure;
    }
    std::string temp;
    if (pathutil::getTempFolder(temp) == kTempFolderUnusable) {
        showMessage("tmpDirReadOnly", temp);
        return kAppFailure;
    }
    std::string folder;
    // Remembers the PDF's folder as the start of the next import dialog; failing to do so is
    // logged and does not stop the import.
    if (pathutil::getParentPath(folder, pdf) != kAppSuccess) {
        logError("Error retrieving the Parent Directory of the file");
    } else if (appData->setFileLocation(kKeyLastImportedLocation, folder) != kAppSuccess) {
        logError("Error setting last file location in appdata");
    }

    // The open book stays open until the new one can be made: its project and, when a book
    // is open, a PDF the conversion can read.
    boost::shared_ptr<ConversionWorkflow> workflow = fAppContext->getConversionWorkflow();
    const bool bookOpen = fAppContext->getWorkspace() && fAppContext->getWorkspace()->isValid();
    // With no book open there is nothing to protect, so this check is skipped and a refused PDF
    // comes to light in the conversion itself.
    if (bookOpen && workflow) {
        const int status = workflow->checkSource(pdf);
        if (status != ConversionWorkflow::kConverted) {
            logError("Error while creating new book:: the PDF is refused");
            showConversionError(status, pdf);
            return kAppFailure;
        }
    }
    startDocumentChange(kMetricBookCreate);

    boost::shared_ptr<IWorkspace> workspace;
    rc = createWorkspace(workspace);
    if (rc != kAppSuccess) {
        logError("Error while creating new book:: unable to create new workspace");
        discardNewProject(workspace);
        cancelDocumentChange();
        showWorkspaceError(rc, pdf, false);
        return rc;
    }
    if (!workspace || !workspace->isValid() || !workflow) {
        logError("Error while creating new book:: workspace is in invalid state");
        discardNewProject(workspace);
        cancelDocumentChange();
        showMessage("workspaceInvalid");
        return kAppFailure;
    }
    // The point of no return: the old book goes, and a conversion that fails later leaves neither
    // book open. The user was already asked at the top, hence false.
    closeBook(false);
    fAppContext->setWorkspace(workspace);

    fProgressDialog = platform->createProgressDialog(platform->createLocaleString("importPageText"));
    // conversionComplete resets fProgressDialog while exec below is still running; this second
    // reference keeps the dialog alive until exec returns.
    boost::shared_ptr<IProgressDialog> dialog = fProgressDialog;
    // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
    // worker is joined first.
    if (fConversionThread.joinable()) fConversionThread.join();
    quorsdk::SharedPtr<EventDispatcher> dispatcher = getDispatcher();
    // Everything is captured by value and this is not captured, so the worker holds its own
    // references to the workflow, dispatcher and workspace and its own copy of the path.
    fConversionThread = std::thread([workflow, dispatcher, workspace, pdf] {
        // The progress dialog cannot be cancelled: the end is always reported.
        try {
            workflow->convert(dispatcher, workspace, pdf, 0, true);
        } catch (...) {
            // Publishing may throw as well, and an exception that leaves a thread's function
            // terminates the program.
            try {
                dispatcher->publishEvent(quorsdk::SharedPtr<Event>(
                    new tomeevents::ConversionCompleteEvent(ConversionWorkflow::kFailed, pdf, 0)));
            } catch (...) {
            }
        }
    });
    // conversionComplete closes the dialog from inside its loop.
    if (dialog) dialog->exec();
    return kAppSuccess;
}

// Must not run on the conversion thread, since a thread cannot join itself. On failure the new
// project is discarded and the dialog closed before the error message appears; on success the book
// is stamped before the editor shows it.
void TomeAppController::conversionComplete(int aStatus, const std::string &aPdfPath)
{
    // The worker published its last word.
    if (fConversionThread.joinable()) fConversionThread.join();
    if (aStatus != kAppSuccess) {
        discardNewProject(fAppContext->getWorkspace());
        cancelDocumentChange();
        if (fProgressDialog) {
            fProgressDialog->close();
            fProgressDialog.reset();
        }
        logError("Error in completing book conversion");
        showConversionError(aStatus, aPdfPath);
        return;
    }
    stampToolMetadata();
    showEditorScreen();
    setWindowTitle(std::string());
}

// Serves both the check before an import and the end of a conversion. Statuses 6, 7 and 8 have
// their own texts. For others the file is tested again: one that cannot be read gets
// "writeOnlyFile" with its full path, the rest "conversionFailed" with the file name.
void TomeAppController::showConversionError(int aStatus, const std::string &aPdfPath)
{
    switch (aStatus) {
    case kConversionUnreadable: showMessage("invalidSourceFile", fileNameOf(aPdfPath)); break;
    case kConversionPasswordProtected: showMessage("passwordProtected", fileNameOf(aPdfPath)); break;
    case kConversionCannotOpen: showMessage("acsessFileError", fileNameOf(aPdfPath)); break;
    default:
        if (pathutil::canReadFile(aPdfPath) != kAppSuccess) showMessage("writeOnlyFile", aPdfPath);
        else showMessage("conversionFailed", fileNameOf(aPdfPath));
        break;
    }
}

// Without a workspace book or document it returns quietly, so the book still opens unstamped. Both
// values are made with the document's own string table.
void TomeAppController::stampToolMetadata()
{
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(fAppContext->getWorkspace());
    quorsdk::SharedPtr<quorsdk::IDigitalBook> document = book ? book->getBook() : quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    if (!document) return;
    quorsdk::IStringTable *strings = document->getStringTable();
    const quorsdk::PropertyValue creator = quorsdk::PropertyValue::makeString(strings, kProductTag, -1);
    const quorsdk::PropertyValue version = quorsdk::PropertyValue::makeString(strings, kToolVersion, -1);
    // The version is not written if the creator was refused; either failure is logged once and the
    // book stays open.
    if (!book->setMetadataValue(kAuditMetadata, kFileCreatorKey, &creator) ||
        !book->setMetadataValue(kAuditMetadata, kCreatorVersionKey, &version))
        logError("Error setting the tool's metadata of the book");
}

// Returns nothing: failures are shown or logged here. The order is save prompt, file choice, file
// test, opening the new workspace, and only then closing the old one.
void TomeAppController::openBook(const std::string &aPath)
{
    if (promptToSaveChanges(1, "saveDirtyText") != kAppSuccess) {
        logError("Error in saving unsaved changes");
        return;
    }
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    std::string path = aPath;
    if (path.empty()) {
        std::string start;
        if (appData->getLastWorkspacePath(start) != kAppSuccess) {
            logError("Error retrieving the last saved file location from app data");
            start.clear();
        }
        fAppContext->getPlatform()->showOpenBookDialog(path, start);
        if (path.empty()) {
            logInfo("User cancelled the operation");
            return;
        }
    }
    if (!pathutil::isRegularFile(path)) {
        showMessage("fileNotPresent", fileNameOf(path));
        // A missing file is dropped from the recent list and the menu refreshed, so the dead entry
        // cannot be chosen again.
        if (appData->removeRecentWorkspace(path) != kAppSuccess) logError("Error removing the book from the recent list");
        showRecentBooks();
        return;
    }
    startDocumentChange(kMetricBookOpen);
    // Opened before the open book closes, which stays open when this one cannot be.
    boost::shared_ptr<IWorkspace> workspace;
    const int rc = createWorkspace(workspace, path);
    if (rc != kAppSuccess) {
        logError("Error in opening book:: unable to get workspace");
        workspace.reset();
        cancelDocumentChange();
        showWorkspaceError(rc, path, true);
        return;
    }
    if (workspace && workspace->isValid()) {
        // The context must hold the new workspace before showEditorScreen, because the screen is
        // built from the context; closeBook comes earlier still, since it empties the context's
        // workspace.
        closeBook(false);
        fAppContext->setWorkspace(workspace);
        showEditorScreen();
        updateRecentWorkspaces();
    }
    // stem drops the folder and only the last extension: "/books/Algebra.part1.bin" gives the
    // title "Algebra.part1 - Folimor".
    setWindowTitle(boost::filesystem::path(path).stem().string());
}

// As in newBook, success only says that the export was started and its dialog has ended;
// packagingComplete handles the outcome. A cancelled file dialog gives kAppInvalidArgument, and a
// refused save prompt returns its own code.
int TomeAppController::packageBook()
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext->getWorkspace();
    if (!workspace || !workspace->isValid()) {
        logError("Error in exporting workspace:: workspace is in invalid state");
        return kAppFailure;
    }
    // Without a Discard choice: the package is always made from a saved project.
    const int answer = promptToSaveChanges(0, "packageDirtyText");
    if (answer != kAppSuccess) return answer;
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    boost::shared_ptr<ITomePlatform> platform = fAppContext->getPlatform();
    std::string start;
    if (appData->getFileLocation(kKeyLastExportedLocation, start) != kAppSuccess) {
        logError("Error retrieving the last saved file location from app data");
        start.clear();
    }
    std::string package;
    platform->showPackageDialog(package, start);
    if (package.empty()) {
        logError("Error in exporting workspace:: empty export path");
        return kAppInvalidArgument;
    }
    if (appData->setFileLocation(kKeyLastExportedLocation, package) != kAppSuccess)
        logError("Error setting last file location in appdata");
    fProgressDialog = platform->createProgressDialog(platform->createLocaleString("exportProgressDialogText"));
    boost::shared_ptr<IProgressDialog> dialog = fProgressDialog;
    // Started after the prompts, so that only the export is measured, and before the worker,
    // because packagingComplete has to find it when the export ends.
    if (const metrics::Metric *metric = metrics::getMetric(kMetricExportWorkspace))
        fPackageTimer = fAppContext->getMetricManager()->startTimer(*metric);
    if (fPackageThread.joinable()) fPackageThread.join();
    // The workspace the prompt may have saved is the one packaged.
    fPackageThread = std::thread(&TomeAppController::packageThread, this, fAppContext->getWorkspace(), package);
    if (dialog) dialog->exec();
    return kAppSuccess;
}

// Runs on the worker thread. The reference parameters refer to copies that std::thread made of its
// arguments, so they stay valid however packageBook ends. The work is a single exportPackage call,
// whose status goes out in one ExportCompleteEvent.
void TomeAppController::packageThread(const boost::shared_ptr<IWorkspace> &aWorkspace,
                                      const std::string &aPackagePath)
{
    // Starting from failure lets a null workspace be reported as a failed export.
    int status = kAppFailure;
    try {
        if (aWorkspace) status = aWorkspace->exportPackage(aPackagePath);
    } catch (const std::exception &e) {
        logError("Error in exporting workspace: %s", e.what());
        status = kAppFailure;
    } catch (...) {
        logError("Error in exporting workspace");
        status = kAppFailure;
    }
    try {
        getDispatcher()->publishEvent(
            quorsdk::SharedPtr<Event>(new tomeevents::ExportCompleteEvent(status, aPackagePath)));
    } catch (...) {
        logError("Error in exporting workspace:: the completion could not be published");
    }
}

// Ends what packageBook began: joins the worker, closes the dialog and thereby its exec loop, then
// settles the timer. It must not run on the packaging thread, which it waits for.
void TomeAppController::packagingComplete(int aStatus, const std::string &aPackagePath)
{
    if (fPackageThread.joinable()) fPackageThread.join();
    if (fProgressDialog) {
        fProgressDialog->close();
        fProgressDialog.reset();
    }
    boost::shared_ptr<metrics::MetricManager> metricManager = fAppContext->getMetricManager();
    boost::shared_ptr<metrics::ProfilerScope> timer = fPackageTimer;
    fPackageTimer.reset();
    if (aStatus != kAppSuccess) {
        // A failed export cancels its timer, and only a finished one stops it.
        if (timer) metricManager->cancelTimer(timer);
        // Status 28 shows the size message with "650" filled in and counts a metric; other
        // failures only log their number and show the general text.
        if (aStatus == kPackageTooLarge) {
            showMessage("bookSizeExceeded", kPackageSizeLimit);
            recordMetric(kMetricFileSizeExceeded);
        } else {
            logError("Error in exporting workspace:: packaging failed with %d", aStatus);
            showMessage("packageFailed");
        }
        return;
    }
    if (timer) metricManager->stopTimer(timer);
    boost::shared_ptr<IAppData> appData = fAppContext->getAppData();
    std::string state;
    if (appData->getPackagingDoneDialogState(state) != kAppSuccess) {
        logError("Error getting the status of Packaging Done dialog");
        return;
    }
    // The order of the conditions does the work: the notice appears only while the stored state is
    // unchecked, and the state is changed only if showPackagingCompleted returns true. After that,
    // later exports finish without the notice.
    if (state == kDialogUnchecked && fAppContext->getPlatform()->showPackagingCompleted(aPackagePath) &&
        appData->setPackagingDoneDialogState(kDialogChecked) != kAppSuccess)
        logError("Error setting the status of Packaging Done dialog");
}

}  // namespace tomecore
