// The book-level commands run as actions: none of them can be undone. The save action
// carries the save road (target folder, checks, a worker thread, the completion event and
// a busy dialog); the others forward to the controller or the platform. UI thread only,
// except the save worker.
#ifndef TOMECORE_BOOKACTIONS_H
#define TOMECORE_BOOKACTIONS_H

#include <string>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "Action.h"
#include "EventHandler.h"

namespace tomecore {

class AppContext;
class IProgressDialog;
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
    void saveWorker(std::string aFolder);
    void showError(const std::string &aKey, const std::string &aArgument = std::string());

    boost::shared_ptr<AppContext> fContext;
    boost::shared_ptr<IProgressDialog> fProgressDialog;
    boost::shared_ptr<metrics::ProfilerScope> fTimer;
    int fResult = 0;
    TomeAppController *fController;
    int fMode;
    // Empty for a plain save.
    std::string fTarget;
    std::thread fWorker;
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
