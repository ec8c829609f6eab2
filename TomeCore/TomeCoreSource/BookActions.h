// The book-level commands run as actions: none of them can be undone. The save action
// carries the save road (target folder, checks, a worker thread, the completion event and
// a busy dialog); the others forward to the controller or the platform. UI thread only,
// except the save worker.
#ifndef TOMECORE_BOOKACTIONS_H
#define TOMECORE_BOOKACTIONS_H

#include <string>
#include <thread>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "Action.h"
#include "EventHandler.h"
#include "IUpdateManager.h"

namespace tomecore {

class AppContext;
class IProgressDialog;
class IWorkspace;
class TomeAppController;
namespace metrics {
class ProfilerScope;
}

class SaveBookAction : public Action, public EventHandler {
public:
    enum { kModeSave = 0, kModeSaveAs = 1 };
    // The result of every failed, refused or cancelled save.
    static constexpr int kSaveFailed = 4;

    SaveBookAction(TomeAppController *aController, const boost::shared_ptr<AppContext> &aContext, int aMode);
    ~SaveBookAction() override;

    // 0 once the save finished; 4 when it was cancelled, refused or failed.
    int execute() override;
    bool isUndoable() override { return false; }
    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;

    // Checks the workspace, asks for the target when one is needed and starts the worker.
    int startSave();
    // The project folder to save into: 0, or 4 when cancelled or refused (with its message).
    int askTargetFolder(std::string &aFolder);

private:
    // Starts the worker behind a new busy dialog, which the caller runs.
    void startWorker();
    void closeProgressDialog();
    void saveWorker(boost::shared_ptr<IWorkspace> aWorkspace, std::string aFolder, bool aReplaceConfirmed);
    void finish(int aStatus);
    void showError(const std::string &aKey, const std::string &aArgument = std::string());

    boost::shared_ptr<AppContext> fContext;
    // Only while the worker runs.
    boost::shared_ptr<IProgressDialog> fProgressDialog;
    boost::shared_ptr<metrics::ProfilerScope> fTimer;
    int fResult = 0;
    TomeAppController *fController;
    int fMode;
    // Empty for a plain save.
    std::string fTarget;
    // The author agreed to replace the project found in the target folder.
    bool fReplaceConfirmed = false;
    // Between the pause published before the worker starts and the resume after it ended.
    bool fPaused = false;
    boost::shared_ptr<IWorkspace> fWorkspace;
    std::thread fWorker;
};

// Opens the book in the previewer at a page and counts the launch. 0, or 1 when there is
// no book to show (the previewer is then not opened).
class PreviewBookAction : public Action {
public:
    PreviewBookAction(int aStartIndex, const boost::shared_ptr<AppContext> &aContext)
        : fStartIndex(aStartIndex), fContext(aContext)
    {
    }
    int execute() override;
    bool isUndoable() override { return false; }

private:
    int fStartIndex;
    boost::shared_ptr<AppContext> fContext;
};

class PackageWorkspaceAction : public Action {
public:
    explicit PackageWorkspaceAction(TomeAppController *aController) : fController(aController) {}
    // Runs the controller's package command. 0.
    int execute() override;
    bool isUndoable() override { return false; }

private:
    TomeAppController *fController;
};

class OpenBookAction : public Action {
public:
    // An empty path makes the controller ask for one.
    explicit OpenBookAction(TomeAppController *aController, const std::string &aPath = std::string())
        : fController(aController), fPath(aPath)
    {
    }
    int execute() override;
    bool isUndoable() override { return false; }

private:
    TomeAppController *fController;
    std::string fPath;
};

// Runs the controller's new-book command and relays the end of its conversion
// (kEventConversionComplete) to the controller once.
class NewBookAction : public Action, public EventHandler {
public:
    // An empty PDF path makes the controller ask for one.
    NewBookAction(const boost::shared_ptr<AppContext> &aContext, TomeAppController *aController,
                  const std::string &aPdfPath = std::string());
    ~NewBookAction() override;
    // 0 when the conversion was started, else 4.
    int execute() override;
    bool isUndoable() override { return false; }
    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;

private:
    TomeAppController *fController;
    boost::shared_ptr<AppContext> fContext;
    std::string fPdfPath;
    bool fSubscribed = false;
};

// The controller's side of the update manager: the install question goes to the
// platform, and the exit after an installer started goes through the exit event.
class UpdateCallback : public IUpdateCallback {
public:
    explicit UpdateCallback(const boost::shared_ptr<AppContext> &aContext);
    bool confirmUpdate(const char *aReleaseNotes) override;
    void requestExit() override;

private:
    // Weak: the context holds the platform, which must not outlive it through here.
    boost::weak_ptr<AppContext> fContext;
};

class CloseBookAction : public Action {
public:
    explicit CloseBookAction(TomeAppController *aController) : fController(aController) {}
    // Closes with saving offered; the welcome screen follows a completed close. 0.
    int execute() override;
    bool isUndoable() override { return false; }

private:
    TomeAppController *fController;
};

class ShowAboutAction : public Action {
public:
    explicit ShowAboutAction(const boost::shared_ptr<AppContext> &aContext) : fContext(aContext) {}
    int execute() override;
    bool isUndoable() override { return false; }

private:
    boost::shared_ptr<AppContext> fContext;
};

// Closes the timing of a document change: the timer carried by kEventDocChangeInitiated is
// stopped by the next kEventDocViewNavigated; a newer change cancels an older pending one.
class MetricsDocViewEventHandler : public EventHandler {
public:
    explicit MetricsDocViewEventHandler(const boost::shared_ptr<AppContext> &aContext);
    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;

private:
    boost::shared_ptr<metrics::ProfilerScope> fPending;
    boost::shared_ptr<AppContext> fContext;
};

}  // namespace tomecore

#endif
