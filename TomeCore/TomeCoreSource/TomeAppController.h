// The one controller of the creator. Its constructor brings up the services (log file,
// application data, usage metrics, the application context, the crash-report check, the
// menu bar, the update manager); afterwards it turns command events into book commands
// and switches between the welcome screen and the editor window. UI thread only.
#ifndef TOMECORE_TOMEAPPCONTROLLER_H
#define TOMECORE_TOMEAPPCONTROLLER_H

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "EventHandler.h"
#include "ITomePlatform.h"

namespace tomecore {

class AppContext;
class IUpdateManager;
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

private:
    void startLogger(const boost::shared_ptr<ITomePlatform> &aPlatform);
    void checkForCrashReport(const boost::shared_ptr<ITomePlatform> &aPlatform);
    void startUpdateManager();
    void recordMetric(int aId);

    boost::shared_ptr<ITomeMenuBar> fMenuBar;
    boost::shared_ptr<AppContext> fAppContext;
    boost::shared_ptr<IScreen> fCurrentScreen;
    boost::shared_ptr<MainWindow> fMainWindow;
    boost::shared_ptr<MainWindow> fWelcomeScreen;
    boost::shared_ptr<IProgressDialog> fProgressDialog;
    boost::shared_ptr<metrics::ProfilerScope> fSessionTimer;
    boost::shared_ptr<ITimer> fUpdateTimer;
    std::unique_ptr<IUpdateManager> fUpdateManager;
    boost::shared_ptr<UpdateCallback> fUpdateCallback;
    bool fPreviewerOpen = false;
    ControllerSettings fSettings;
};

}  // namespace tomecore

#endif
