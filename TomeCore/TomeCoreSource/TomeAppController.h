// The one controller of the creator. Its constructor brings up the services (log file,
// application data, usage metrics, the application context, the crash-report check, the
// menu bar, the update manager); afterwards it turns command events into book commands
// and switches between the welcome screen and the editor window. UI thread only.
#ifndef TOMECORE_TOMEAPPCONTROLLER_H
#define TOMECORE_TOMEAPPCONTROLLER_H

#include <memory>
#include <string>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "EventHandler.h"
#include "ITomePlatform.h"

namespace tomecore {

class AppContext;
class EditorScreen;
class IUpdateManager;
class IWorkspace;
class MetricsDocViewEventHandler;
class UpdateCallback;
namespace metrics {
class ProfilerScope;
}

// Addresses the program talks to; each must be https to be used.
struct ControllerSettings {
    std::string updateManifestAddress = "https://downloads.zunaro.com/ovm/Update.xml";
    std::string supportAddress = "ovm-support@zunaro.com";
    std::string metricsEndpoint = "https://metrics.zunaro.com/1/ovs/1/OE/";
    // Whether the update check runs at all.
    bool checkForUpdates = true;
};

extern const char *const kProductName;  // "Folimor"
extern const char *const kProductTag;   // "Ovm"

class TomeAppController : public EventHandler {
public:
    TomeAppController(const boost::shared_ptr<ITomePlatform> &aPlatform,
                      const quorsdk::SharedPtr<EventDispatcher> &aDispatcher,
                      const ControllerSettings &aSettings = ControllerSettings());
    ~TomeAppController() override;

    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;
    // aKind 1 offers Discard. 0 to go on, 30 when the user cancelled or the save failed,
    // 1 for any other answer.
    virtual int promptToSaveChanges(int aKind, const std::string &aMessageKey);

    // Saves the application data, asks to save the book when aAsk is set (a non-zero
    // answer keeps everything as it is and is returned), then closes the book. 0 or the
    // prompt's answer.
    int closeBook(bool aAsk);
    void showWelcomeScreen();
    // A new editor screen for the context's project in the main window, with the book
    // entries of the menu enabled; a progress dialog still open is closed.
    void showEditorScreen();
    // Converts a PDF into a new project in a temporary folder behind a progress dialog;
    // without a path the author is asked for one. 0 once the conversion has reported back
    // (whatever its outcome), 30 when the author cancelled, else the failure's code.
    int newBook(const std::string &aPdfPath = std::string());
    // The end of a new book's conversion (kEventConversionComplete), inside the progress
    // dialog's loop: the editor on success; otherwise its message, and neither the
    // project nor its temporary folder is left behind.
    void conversionComplete(int aStatus, const std::string &aPdfPath);
    // Opens the project of a manifest file; an empty path asks for one.
    void openBook(const std::string &aPath);
    // Stamps the tool's name and version into the book's audit metadata.
    void stampToolMetadata();
    // Packages the open project into a file the author chooses, on a worker thread behind
    // a progress dialog. 0 once the worker reported back, 1 without a valid project, 2
    // when no file was chosen, or the save prompt's answer.
    int packageBook();
    // The packaging worker's body: exports the project and always publishes
    // kEventExportComplete with the result.
    void packageThread(const boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aPackagePath);
    // The end of packaging (kEventExportComplete).
    void packagingComplete(int aStatus, const std::string &aPackagePath);
    // Tells the update manager that the program closes and records the session's length.
    void prepareToQuit();
    // "Folimor" for an empty name, else "<name> - Folimor".
    void setWindowTitle(const std::string &aName);
    // A valid, saved project heads the recent list; the menu bar gets the new list.
    void updateRecentWorkspaces();

    boost::shared_ptr<AppContext> getAppContext() const { return fAppContext; }
    boost::shared_ptr<ITomeMenuBar> getMenuBar() const { return fMenuBar; }
    boost::shared_ptr<MainWindow> getWelcomeScreen() const { return fWelcomeScreen; }
    boost::shared_ptr<MainWindow> getMainWindow() const { return fMainWindow; }
    bool isPreviewerOpen() const { return fPreviewerOpen; }

private:
    void startLogger(const boost::shared_ptr<ITomePlatform> &aPlatform);
    void checkForCrashReport(const boost::shared_ptr<ITomePlatform> &aPlatform);
    void startUpdateManager();
    void recordMetric(int aId);
    // The menu's recent books, as the application data lists them.
    void showRecentBooks();
    // The localised message of the key, its first placeholder filled when an argument is given.
    void showMessage(const std::string &aKey, const std::string &aArgument = std::string());
    // The message for a failed creation or opening of a project.
    void showWorkspaceError(int aCode, const std::string &aPath, bool aOpening);
    void showConversionError(int aStatus, const std::string &aPdfPath);
    // Starts the timer of the metric and hands it on to whoever ends the document change.
    void startDocumentChange(int aMetricId);
    // A book that failed to open or convert records no opening or creation time.
    void cancelDocumentChange();
    // Drops a new project that failed and removes its temporary folder.
    void discardNewProject(boost::shared_ptr<IWorkspace> aWorkspace);

    boost::shared_ptr<ITomeMenuBar> fMenuBar;
    boost::shared_ptr<AppContext> fAppContext;
    boost::shared_ptr<EditorScreen> fCurrentScreen;
    boost::shared_ptr<MainWindow> fMainWindow;
    boost::shared_ptr<MainWindow> fWelcomeScreen;
    boost::shared_ptr<IProgressDialog> fProgressDialog;
    boost::shared_ptr<metrics::ProfilerScope> fSessionTimer;
    boost::shared_ptr<ITimer> fUpdateTimer;
    std::unique_ptr<IUpdateManager> fUpdateManager;
    boost::shared_ptr<UpdateCallback> fUpdateCallback;
    boost::shared_ptr<MetricsDocViewEventHandler> fMetricsHandler;
    boost::shared_ptr<metrics::ProfilerScope> fPackageTimer;
    std::thread fConversionThread;
    std::thread fPackageThread;
    bool fPreviewerOpen = false;
    ControllerSettings fSettings;
};

}  // namespace tomecore

#endif
