// The save road of the book actions, driven through the controller with a platform whose
// file dialogs and error boxes are scripted and a workspace that records what it is asked.
#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/make_shared.hpp>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include "AppContext.h"
#include "BookActions.h"
#include "IWorkspace.h"
#include "MetricManager.h"
#include "QtEventDispatcher.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "TomeEvents.h"

using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;
using tomecore::SaveBookAction;

namespace {

// Busy dialogs on screen.
int visibleBusyDialogs()
{
    int n = 0;
    // Each visible dialog adds 1. Visibility matters because a QProgressDialog can exist for some
    // time before it shows itself.
    for (QWidget *w : QApplication::topLevelWidgets()) n += qobject_cast<QProgressDialog *>(w) && w->isVisible();
    return n;
}

// Answers the file dialogs and questions from preset fields and notes each call, so the save road
// runs without a user. An empty answer stands for a cancelled file dialog; by default the save
// prompt is cancelled and a replacement refused.
class ScriptedPlatform : public tomeqt::QtTomePlatform {
public:
    void showSaveDialog(std::string &aPath, const std::string &) override
    {
        ++saveDialogs;
        aPath = answer;
    }
    void showSaveAsDialog(std::string &aPath, const std::string &) override
    {
        ++saveAsDialogs;
        aPath = answer;
    }
    void showErrorMessage(const boost::shared_ptr<tomecore::ILocaleString> &aMessage) override
    {
        auto text = boost::dynamic_pointer_cast<tomeqt::QtLocaleString>(aMessage);
        // A message of another type is still recorded, as "<no text>", so the number of errors
        // stays right. The tests compare these texts with message keys such as "saveFailed".
        errors.push_back(text ? text->toQString().toStdString() : std::string("<no text>"));
        // The real box waits for a click, so it is shown only for a test that arranges one;
        // otherwise the run would hang here.
        if (realErrorBox) tomeqt::QtTomePlatform::showErrorMessage(aMessage);
    }
    int askSaveChanges(bool, const std::string &aKey) override
    {
        prompts.push_back(aKey);
        return promptAnswer;
    }
    bool askReplaceProject(const std::string &aFolder) override
    {
        replaceQuestions.push_back(aFolder);
        // Adds up over all questions, so a final 0 means that no question had a busy dialog on
        // screen with it.
        busyDialogsWhileAsked += visibleBusyDialogs();
        return replaceAnswer;
    }
    bool realErrorBox = false;
    int busyDialogsWhileAsked = 0;
    bool replaceAnswer = false;
    std::vector<std::string> replaceQuestions;
    std::string answer;
    int promptAnswer = tomecore::eSaveChoiceCancel;
    std::vector<std::string> prompts;
    int saveDialogs = 0;
    int saveAsDialogs = 0;
    std::vector<std::string> errors;
};

// Stands in for the project on disk: it writes nothing, counts the calls and returns or throws
// what the test has set. It starts as a new, unsaved project whose saves succeed.
struct FakeWorkspace : tomecore::IWorkspace {
    std::string getPath() const override { return path; }
    std::string getManifestPath() const override { return manifest; }
    std::string getName() const override { return name; }
    void setBook(const boost::shared_ptr<tomecore::IWorkspaceBook> &) override {}
    boost::shared_ptr<tomecore::IWorkspaceBook> getBook() const override { return {}; }
    bool isNew() const override { return fresh; }
    bool isValid() const override { return true; }
    int save() override
    {
        // Counted before the throw, so an attempt that fails is still seen.
        ++saves;
        if (throwing) throw std::runtime_error("disk gone");
        return saveResult;
    }
    int saveAs(const std::string &aFolder, bool aReplaceConfirmed) override
    {
        // The call is recorded before its outcome is decided: first the exception, then 16 for an
        // unconfirmed replacement, then saveResult. An entry in savedAs therefore means that a
        // save was tried, not that it worked.
        savedAs.push_back(aFolder);
        confirmations.push_back(aReplaceConfirmed);
        if (throwing) throw std::runtime_error("disk gone");
        // 16 is the result on which the save action asks whether to replace the project; if the
        // author agrees, it calls again with aReplaceConfirmed set.
        if (holdsProject && !aReplaceConfirmed) return 16;
        return saveResult;
    }
    int exportPackage(const std::string &) override { return 1; }
    bool getCacheFolder(std::string &) const override { return false; }
    bool createCacheFile(std::string &, std::string &) override { return false; }
    bool clearCache() override { return false; }
    int checkPathLength(const std::string &) const override { return pathLengthResult; }

    std::string path = "/tmp/x", manifest = "/tmp/x/x.tomeb", name = "x";
    bool fresh = true;
    bool throwing = false;
    int saveResult = 0;
    int pathLengthResult = 0;
    int saves = 0;
    std::vector<std::string> savedAs;
    std::vector<bool> confirmations;
    // The target folder holds another project: replaced only once confirmed.
    bool holdsProject = false;
};

// Runs the real controller and save action between a scripted platform and a fake workspace. Tests
// set the answers and results, call runSave or closeBook, then check the calls that reached the
// workspace, the errors shown and the events recorded.
class BookActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        // Widgets need a QApplication, so it is made before the platform and the controller, and
        // is the last to go in TearDown.
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new ScriptedPlatform());
        tomecore::ControllerSettings settings = shell_test::offlineSettings();
        settings.checkForUpdates = false;
        controller.reset(new tomecore::TomeAppController(platform, dispatcher, settings));
        recorder.reset(new shell_test::Recorder(dispatcher, {tomecore::kEventRefreshDocument, tomecore::kEventSaveComplete}));
        workspace.reset(new FakeWorkspace());
        // Handed straight to the context, so a book counts as open without going through the open
        // road.
        controller->getAppContext()->setWorkspace(workspace);
    }
    void TearDown() override
    {
        recorder.reset();
        controller.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        // Objects queued with deleteLater are destroyed while the application still exists;
        // widgets must not outlive it.
        shell_test::deleteLaterObjects();
        app.reset();
    }
    int runSave(int aMode)
    {
        SaveBookAction action(controller.get(), controller->getAppContext(), aMode);
        const int result = action.execute();
        // Lets queued events reach the recorder before the caller looks at it. The action's result
        // is taken first and is not affected.
        QCoreApplication::processEvents();
        return result;
    }
    int refreshes() const
    {
        int n = 0;
        for (int id : recorder->ids()) n += id == tomecore::kEventRefreshDocument;
        return n;
    }

    shell_test::TestArgs args{{"bookactions-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<ScriptedPlatform> platform;
    std::unique_ptr<tomecore::TomeAppController> controller;
    std::unique_ptr<shell_test::Recorder> recorder;
    boost::shared_ptr<FakeWorkspace> workspace;
    folimor_test::TempDir dir{"bookactions"};
};

TEST_F(BookActionsTest, NewProjectAlwaysAsksForItsFolderEvenOnPlainSave)
{
    // The workspace is new by default, so even the plain save mode has to ask for a folder.
    platform->answer = dir.file("Biology");
    EXPECT_EQ(0, runSave(SaveBookAction::kModeSave));
    EXPECT_EQ(1, platform->saveDialogs);
    EXPECT_EQ((std::vector<std::string>{dir.file("Biology")}), workspace->savedAs);
    // A new project goes through saveAs with the chosen folder, never through save, which has no
    // target to give.
    EXPECT_EQ(0, workspace->saves);
    EXPECT_EQ(0, refreshes());  // the book in memory is the one saved
    EXPECT_TRUE(platform->errors.empty());
    // The writability check leaves nothing where the project goes.
    EXPECT_FALSE(boost::filesystem::exists(dir.file("Biology")));
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(BookActionsTest, PlainSaveOfASavedProjectAsksNothingAndRefreshesNothing)
{
    workspace->fresh = false;
    EXPECT_EQ(0, runSave(SaveBookAction::kModeSave));
    // The sum is zero only if neither dialog was shown.
    EXPECT_EQ(0, platform->saveDialogs + platform->saveAsDialogs);
    EXPECT_EQ(1, workspace->saves);
    EXPECT_EQ(0, refreshes());
}

TEST_F(BookActionsTest, SaveAsOfASavedProjectAsksWithTheSaveAsDialog)
{
    workspace->fresh = false;
    platform->answer = dir.file("Copy");
    EXPECT_EQ(0, runSave(SaveBookAction::kModeSaveAs));
    EXPECT_EQ(1, platform->saveAsDialogs);
    EXPECT_EQ((std::vector<std::string>{dir.file("Copy")}), workspace->savedAs);
}

// One target that the save must turn down before it asks the workspace to write: the answer given
// by the dialog, the result of the length check, whether the parent folder is locked, and the
// message the author should see.
struct RefusedCase {
    const char *name;      // target folder below the test folder; empty: cancelled
    int pathLengthResult;
    bool readOnlyParent;
    const char *message;   // expected error key; empty: none
};

// Test names stay the same from run to run (not the case's bytes, which hold addresses).
void PrintTo(const RefusedCase &aCase, std::ostream *aOut)
{
    *aOut << "target '" << aCase.name << "', length result " << aCase.pathLengthResult
          << (aCase.readOnlyParent ? ", read-only folder" : "");
}

class RefusedTargetTest : public BookActionsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTargetTest, RefusedTargetSavesNothing)
{
    const RefusedCase c = GetParam();
    std::string parent = dir.path();
    if (c.readOnlyParent) {
        parent = dir.file("locked");
        boost::filesystem::create_directories(parent);
        boost::filesystem::permissions(parent, boost::filesystem::owner_read | boost::filesystem::owner_exe);
        // Asks the system instead of relying on the mode bits. A privileged user such as root can
        // write in spite of them, and the case would then prove nothing, so it is skipped.
        if (::access(parent.c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    }
    // An empty name gives an empty answer, which is how a cancelled dialog looks, and not the
    // parent folder with a slash after it.
    platform->answer = *c.name ? parent + "/" + c.name : std::string();
    workspace->pathLengthResult = c.pathLengthResult;
    EXPECT_EQ(SaveBookAction::kSaveFailed, runSave(SaveBookAction::kModeSave));
    EXPECT_TRUE(workspace->savedAs.empty());
    EXPECT_EQ(0, workspace->saves);
    EXPECT_EQ(0, refreshes());
    EXPECT_TRUE(recorder->events.empty());
    // An empty key means that no error at all may be shown, not that an empty one is: a list of no
    // entries against a list of one.
    const std::vector<std::string> expected = *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>();
    EXPECT_EQ(expected, platform->errors);
    if (*c.name) {
        // The lookup needs search permission on the parent, which is why the locked folder keeps
        // owner_exe and loses only the right to write.
        EXPECT_FALSE(boost::filesystem::exists(platform->answer));
    }
    if (c.readOnlyParent) boost::filesystem::permissions(parent, boost::filesystem::owner_all);
}

// Length result 26 has its own message, while 1 refuses without one. The names with ':' and '|'
// pass the length check with 0 and must be refused for their characters alone.
INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest,
                         ::testing::Values(RefusedCase{"", 0, false, ""},
                                           RefusedCase{"Long", 26, false, "fileMaxLength"},
                                           RefusedCase{"Other", 1, false, ""},
                                           RefusedCase{"a:b", 0, false, "fileNameInvalid"},
                                           RefusedCase{"a|b", 0, false, "fileNameInvalid"},
                                           RefusedCase{"Book", 0, true, "readOnlyFile"}));

// The author reads the refusal of the target for longer than a busy dialog waits before it
// shows itself: nothing comes over the message, and after its OK nothing modal is left.
TEST_F(BookActionsTest, ARefusalReadAtLengthLeavesAUsableEditorAndNoBusyDialog)
{
    platform->realErrorBox = true;
    platform->answer = dir.file("a|b");
    // Read from Qt instead of being written as a number: with its usual delay of 4000 ms the box
    // is read for 4500 ms, long enough for a forgotten busy dialog to appear.
    const int reading = QProgressDialog().minimumDuration() + 500;
    QString modalWhileRead = "nothing";
    int busyWhileRead = -1;
    // Set before the save starts, because runSave does not return while the box is open; the timer
    // fires in the box's own event loop. The starting values "nothing" and -1 differ from the
    // expected ones, so a timer that never fired fails the test.
    QTimer::singleShot(reading, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        modalWhileRead = modal ? modal->metaObject()->className() : "nothing";
        busyWhileRead = visibleBusyDialogs();
        // OK, whatever lies over the box.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w))
                if (box->isVisible() && !box->buttons().isEmpty()) box->buttons().front()->click();
    });
    EXPECT_EQ(SaveBookAction::kSaveFailed, runSave(SaveBookAction::kModeSaveAs));
    EXPECT_EQ((std::vector<std::string>{"fileNameInvalid"}), platform->errors);
    EXPECT_EQ("QMessageBox", modalWhileRead.toStdString());
    EXPECT_EQ(0, busyWhileRead);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(0, visibleBusyDialogs());
    EXPECT_TRUE(workspace->savedAs.empty());
    // The refusal leaves the same workspace object in the context, so the author can go on editing
    // and try again.
    EXPECT_EQ(workspace, controller->getAppContext()->getWorkspace());
}

// One way for a save to fail. saveResult counts only when throwing is false, since the exception
// comes before the return.
struct FailureCase {
    bool fresh;
    bool throwing;
    int saveResult;
};

void PrintTo(const FailureCase &aCase, std::ostream *aOut)
{
    *aOut << (aCase.fresh ? "new book" : "saved book") << (aCase.throwing ? ", throwing" : "") << ", result "
          << aCase.saveResult;
}

class FailedSaveTest : public BookActionsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedSaveTest, FailedSaveClosesTheBusyDialogAndSaysSo)
{
    const FailureCase c = GetParam();
    // Chooses the road: a new project fails in saveAs, a saved one in save. Both must end in the
    // same way for the author.
    workspace->fresh = c.fresh;
    workspace->throwing = c.throwing;
    workspace->saveResult = c.saveResult;
    // Used only by the new project; a saved one is not asked for a folder.
    platform->answer = dir.file("Biology");
    EXPECT_EQ(SaveBookAction::kSaveFailed, runSave(SaveBookAction::kModeSave));
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ((std::vector<std::string>{"saveFailed"}), platform->errors);
    EXPECT_EQ(0, refreshes());
    // Completion is announced after a failure too, exactly once, and its nonzero fValue tells
    // listeners that nothing was saved.
    ASSERT_EQ((std::vector<int>{tomecore::kEventSaveComplete}), recorder->ids());
    auto complete = boost::dynamic_pointer_cast<tomeevents::SaveCompleteEvent>(recorder->events[0]);
    ASSERT_TRUE(complete);
    EXPECT_NE(0, complete->fValue);
}

// Two cases return an error code, 2 and 36. The other two throw with a result of 0, so only the
// handling of the exception can turn them into failures.
INSTANTIATE_TEST_SUITE_P(Failures, FailedSaveTest,
                         ::testing::Values(FailureCase{true, false, 2}, FailureCase{true, true, 0},
                                           FailureCase{false, false, 36}, FailureCase{false, true, 0}));

TEST_F(BookActionsTest, SaveChosenInThePromptRunsTheSaveRoad)
{
    // closeBook reaches the save through its prompt here. The platform's answer is still empty, so
    // the first attempt stops at the cancelled folder dialog.
    platform->promptAnswer = tomecore::eSaveChoiceSave;
    // The folder dialog cancelled, then a failing save: the close is called off each time.
    EXPECT_EQ(30, controller->closeBook(true));
    // 30 means that the close was called off, and the book must then still be open or the author's
    // changes would be lost.
    EXPECT_TRUE(controller->getAppContext()->getWorkspace());
    platform->answer = dir.file("Biology");
    workspace->saveResult = 1;
    EXPECT_EQ(30, controller->closeBook(true));
    EXPECT_TRUE(controller->getAppContext()->getWorkspace());
    // A new project saved into its folder, then closed.
    workspace->saveResult = 0;
    EXPECT_EQ(0, controller->closeBook(true));
    // The failing and the successful attempt reached saveAs; the cancelled one did not.
    EXPECT_EQ(2u, workspace->savedAs.size());
    EXPECT_FALSE(controller->getAppContext()->getWorkspace());
}

TEST_F(BookActionsTest, AProjectInTheTargetIsReplacedOnlyWhenTheAuthorAgrees)
{
    // A second recorder for the pair of events that pauses and resumes the page list; the
    // fixture's own recorder does not listen for them.
    shell_test::Recorder brackets(dispatcher, {tomecore::kEventEditStarted, tomecore::kEventEditFinished});
    workspace->holdsProject = true;
    platform->answer = dir.file("Biology");
    // The author declines, so there is one unconfirmed call and no second one. It counts as a
    // failed save, but the error list stays empty because the refusal was the author's own choice.
    EXPECT_EQ(SaveBookAction::kSaveFailed, runSave(SaveBookAction::kModeSave));
    EXPECT_EQ((std::vector<std::string>{dir.file("Biology")}), platform->replaceQuestions);
    EXPECT_EQ((std::vector<bool>{false}), workspace->confirmations);
    EXPECT_TRUE(platform->errors.empty());
    EXPECT_FALSE(QApplication::activeModalWidget());

    platform->replaceAnswer = true;
    EXPECT_EQ(0, runSave(SaveBookAction::kModeSave));
    // The list runs on from the first save: its single false, then false and true from this one.
    // The second save asks again from the start; an agreement is not assumed in advance.
    EXPECT_EQ((std::vector<bool>{false, false, true}), workspace->confirmations);
    // The question comes between the two runs of the worker, with no busy dialog over it.
    EXPECT_EQ(0, platform->busyDialogsWhileAsked);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(0, refreshes());  // the book in memory is the one saved
    EXPECT_TRUE(platform->errors.empty());
    // Each save pauses the page list once and resumes it once.
    EXPECT_EQ((std::vector<int>{tomecore::kEventEditStarted, tomecore::kEventEditFinished, tomecore::kEventEditStarted,
                                tomecore::kEventEditFinished}),
              brackets.ids());
}

TEST_F(BookActionsTest, AFailedSaveResumesThePageListToo)
{
    shell_test::Recorder brackets(dispatcher, {tomecore::kEventEditStarted, tomecore::kEventEditFinished});
    // A saved project that throws in save: the resume has to come on the way out of the exception
    // as well, or the page list would stay paused.
    workspace->fresh = false;
    workspace->throwing = true;
    EXPECT_EQ(SaveBookAction::kSaveFailed, runSave(SaveBookAction::kModeSave));
    EXPECT_EQ((std::vector<int>{tomecore::kEventEditStarted, tomecore::kEventEditFinished}), brackets.ids());
    // A refused target never pauses it.
    workspace->fresh = true;
    platform->answer.clear();
    EXPECT_EQ(SaveBookAction::kSaveFailed, runSave(SaveBookAction::kModeSave));
    // Still the two events of the first save. Made new again and given an empty answer, the second
    // one ends at the folder dialog before the pause.
    EXPECT_EQ(2u, brackets.ids().size());
}

// Keeps just the names of the metrics, in order of arrival; durations vary from run to run and are
// not compared.
struct RecordingChannel : tomecore::metrics::IChannel {
    void addEntry(boost::shared_ptr<tomecore::metrics::MetricEntry> aEntry) override
    {
        names.push_back(aEntry->getMetric().getName());
    }
    std::vector<std::string> names;
};

TEST_F(BookActionsTest, DocumentChangeTimingStopsAtNavigationAndANewerChangeCancelsTheOlder)
{
    using namespace tomecore::metrics;
    auto channel = boost::make_shared<RecordingChannel>();
    auto metrics = boost::make_shared<MetricManager>(channel, true);
    // A context of its own with this metric manager, so that what the handler records goes to the
    // channel above and not to the fixture's controller.
    auto context = boost::make_shared<tomecore::AppContext>(platform, dispatcher, metrics,
                                                            boost::shared_ptr<tomecore::IAppData>());
    tomecore::MetricsDocViewEventHandler handler(context);
    Metric open("TimerMetric", "BookOpen", "ms"), create("TimerMetric", "BookCreate", "ms");
    // The shared pointer takes over the event passed as a raw pointer. Running the event loop
    // after each publish makes sure that one event has been handled before the next is sent.
    auto publish = [&](Event *aEvent) {
        dispatcher->publishEvent(SharedPtr<Event>(aEvent));
        QCoreApplication::processEvents();
    };
    // A navigation with no change under way has no timer to stop and must record nothing.
    publish(new Event(tomecore::kEventDocViewNavigated));
    publish(new tomeevents::DocChangeInitiatedEvent(metrics->startTimer(create)));
    // The newer change takes the place of the older one, so BookCreate must never appear, not even
    // when the timers are stopped later.
    publish(new tomeevents::DocChangeInitiatedEvent(metrics->startTimer(open)));
    EXPECT_TRUE(channel->names.empty());
    // The first navigation stops the BookOpen timer and records it. The second finds none running,
    // which is why the name appears once and not twice.
    publish(new Event(tomecore::kEventDocViewNavigated));
    publish(new Event(tomecore::kEventDocViewNavigated));
    EXPECT_EQ((std::vector<std::string>{"BookOpen"}), channel->names);
}

}  // namespace
