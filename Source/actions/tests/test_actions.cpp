// Actions, the processor's bounded histories, the default action, and the application's
// processor with its availability events and undo and redo metrics.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "ActionProcessor.h"
#include "DefaultAction.h"
#include "ExecutionContext.h"
#include "Logger.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "TestTempDir.h"
#include "TomeActionProcessor.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

// An operation that appends "x", "u<n>" or "r<n>" to a shared journal and answers the
// codes it was given.
struct Step : Operation {
    Step(std::vector<std::string> &journal, int id, int executeCode = 0, int redoCode = 0)
        : journal(journal), id(id), executeCode(executeCode), redoCode(redoCode)
    {
    }
    int32_t execute() override
    {
        journal.push_back("x" + std::to_string(id));
        return executeCode;
    }
    int32_t undo() override
    {
        journal.push_back("u" + std::to_string(id));
        // A nonzero answer that Action::undo has to ignore: the tests still expect 0 from it.
        return 9;
    }
    int32_t redo() override
    {
        journal.push_back("r" + std::to_string(id));
        return redoCode;
    }
    // Held by reference so that several steps write into one sequence; the journal has to outlive
    // them.
    std::vector<std::string> &journal;
    int id;
    int executeCode;
    int redoCode;
};

struct TestAction : Action {
    explicit TestAction(bool undoable = true, int code = 0, const char *name = "test") : undoable(undoable), code(code)
    {
        // The name that the warnings about an empty action print.
        fName = name;
    }
    int execute() override
    {
        // Lets a test tell an action that ran and failed from one that was never run.
        ++executed;
        return code;
    }
    bool isUndoable() override { return undoable; }
    bool undoable;
    int code;
    int executed = 0;
};

SharedPtr<TestAction> action(bool undoable = true, int code = 0) { return SharedPtr<TestAction>(new TestAction(undoable, code)); }

// Keeps only the event ids, in order of arrival. The subscription calls do nothing because the
// processor under test only publishes.
struct RecordingDispatcher : EventDispatcher {
    void publishEvent(const SharedPtr<Event> &aEvent) override { ids.push_back(aEvent->getId()); }
    void subscribe(int, EventHandler *) override {}
    void unsubscribe(int, EventHandler *) override {}
    void registerHandler(EventHandler *) override {}
    void unregisterHandler(EventHandler *) override {}
    std::vector<int> ids;
};

struct RecordingChannel : metrics::IChannel {
    // Stored as text in order of arrival, so tests can check both the content and the order of the
    // metrics.
    void addEntry(boost::shared_ptr<metrics::MetricEntry> aEntry) override { entries.push_back(aEntry->toString()); }
    std::vector<std::string> entries;
};

}  // namespace

// On the eleventh execute the history holds 10 entries against a limit of 10, so the oldest is
// dropped from the front before the new one goes in.
TEST(ActionProcessor, KeepsTheNewestEntriesUpToItsLimit)
{
    ActionProcessor processor(10);
    std::vector<SharedPtr<TestAction>> actions;
    for (int i = 0; i < 11; ++i) {
        actions.push_back(action());
        ASSERT_EQ(0, processor.execute(actions.back()));
    }
    EXPECT_EQ(10u, processor.getUndoCount());
    // Only the ten newest come back, newest first; the first one was dropped.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, processor.undo()) << i;
    EXPECT_EQ(ActionProcessor::kNothingToUndo, processor.undo());
    EXPECT_EQ(10u, processor.getRedoCount());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, processor.redo()) << i;
    EXPECT_EQ(ActionProcessor::kNothingToRedo, processor.redo());
    EXPECT_EQ(10u, processor.getUndoCount());
}

TEST(ActionProcessor, LimitsBelowOneRecordNothingAndOneReplacesTheOnlyEntry)
{
    // With these limits the trim loop stops at once on the empty history and the check for a limit
    // of at least 1 skips the push, so execute succeeds without recording.
    for (int limit : {0, -3}) {
        ActionProcessor processor(limit);
        EXPECT_EQ(0, processor.execute(action()));
        EXPECT_EQ(0, processor.execute(action()));
        EXPECT_FALSE(processor.canUndo()) << limit;
        EXPECT_EQ(ActionProcessor::kNothingToUndo, processor.undo());
    }
    std::vector<std::string> journal;
    ActionProcessor one(1);
    auto first = action();
    auto second = action();
    // The step writes x2 here, as it is added; TestAction::execute only counts and does not run
    // operations.
    second->addOperation(SharedPtr<Operation>(new Step(journal, 2)));
    one.execute(first);
    // The history has 1 entry against a limit of 1, so first is dropped. The u2 and r2 in the
    // journal prove that second is the one left, as first has no operations.
    one.execute(second);
    EXPECT_EQ(1u, one.getUndoCount());
    EXPECT_EQ(0, one.undo());
    EXPECT_EQ(0, one.redo());
    EXPECT_EQ((std::vector<std::string>{"x2", "u2", "r2"}), journal);
    EXPECT_EQ(1u, one.getUndoCount() + one.getRedoCount());
}

TEST(ActionProcessor, RedoHistoryAfterUndoableDefaultAndFailingExecutes)
{
    ActionProcessor processor(10);
    auto a = action();
    processor.execute(a);
    // Puts A into the redo history, where the executes that follow must either leave it or clear
    // it.
    ASSERT_EQ(0, processor.undo());
    // A default action is not recorded and leaves A redoable.
    SharedPtr<DefaultAction> plain(new DefaultAction());
    EXPECT_EQ(0, processor.execute(plain));
    EXPECT_TRUE(processor.canRedo());
    EXPECT_FALSE(processor.canUndo());
    // A failing execute returns its code and changes nothing.
    auto failing = action(true, 5);
    EXPECT_EQ(5, processor.execute(failing));
    EXPECT_EQ(1, failing->executed);
    EXPECT_FALSE(processor.canUndo());
    EXPECT_TRUE(processor.canRedo());
    // An undoable B forgets the redo history.
    EXPECT_EQ(0, processor.execute(action()));
    EXPECT_EQ(ActionProcessor::kNothingToRedo, processor.redo());
    EXPECT_EQ(0, processor.clear());
    EXPECT_FALSE(processor.canUndo());
    // An empty pointer is answered with 1 before either history is looked at.
    EXPECT_EQ(1, processor.execute(SharedPtr<Action>()));
}

TEST(Action, UndoRunsLastToFirstAndRedoStopsAtTheFirstFailure)
{
    std::vector<std::string> journal;
    auto a = action();
    // Step 1 fails its execute with 7 and step 2 will fail its redo with 6, yet each add answers
    // 0.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(0, a->addOperation(SharedPtr<Operation>(new Step(journal, i, i == 1 ? 7 : 0, i == 2 ? 6 : 0))));
    // Every add runs execute; a failed operation is kept.
    EXPECT_EQ((std::vector<std::string>{"x1", "x2", "x3"}), journal);
    EXPECT_EQ(3u, a->getOperationCount());
    journal.clear();
    EXPECT_EQ(0, a->undo());
    EXPECT_EQ((std::vector<std::string>{"u3", "u2", "u1"}), journal);
    journal.clear();
    // r1 answers 0, r2 answers 6 and ends the loop, so step 3 is not redone and 6 is returned.
    EXPECT_EQ(6, a->redo());
    EXPECT_EQ((std::vector<std::string>{"r1", "r2"}), journal);

    // Through the processor: 0, and the action stays undoable.
    ActionProcessor processor(10);
    // Executing the action does not run its steps again, since TestAction only counts; the undo
    // then moves it to the redo history.
    processor.execute(a);
    processor.undo();
    journal.clear();
    EXPECT_EQ(0, processor.redo());
    EXPECT_EQ((std::vector<std::string>{"r1", "r2"}), journal);
    EXPECT_TRUE(processor.canUndo());
    EXPECT_FALSE(processor.canRedo());
    EXPECT_EQ(1, a->addOperation(SharedPtr<Operation>()));
}

// An empty list is not an error: undo and redo log a warning with the action's name and still
// answer 0.
TEST(Action, AnEmptyActionWarnsAndSucceeds)
{
    folimor_test::TempDir dir("actions-log");
    initLogger(kLogDebug, dir.path().c_str(), "Ovs", "Log");
    TestAction named(true, 0, "AddPages");
    EXPECT_EQ(0, named.undo());
    EXPECT_EQ(0, named.redo());
    // A default action runs the operation, answers its code and keeps nothing.
    std::vector<std::string> journal;
    DefaultAction plain;
    // The step's own code 4 comes back, where Action::addOperation would have answered 0.
    EXPECT_EQ(4, plain.addOperation(SharedPtr<Operation>(new Step(journal, 1, 4))));
    EXPECT_EQ(0u, plain.getOperationCount());
    EXPECT_EQ(0, plain.undo());
    closeLogger();
    const std::string log = folimor_test::TempDir::read(dir.file("Ovs.Log"));
    EXPECT_NE(std::string::npos, log.find("[WARN] No Operations to Undo for Action : AddPages"));
    EXPECT_NE(std::string::npos, log.find("[WARN] No Operations to Redo for Action : AddPages"));
    // The default action has no name, so the line ends right after the colon and space.
    EXPECT_NE(std::string::npos, log.find("[WARN] No Operations to Undo for Action : \n"));
    EXPECT_EQ((std::vector<std::string>{"x1"}), journal);
}

TEST(ExecutionContext, HoldsAndReplacesTheCurrentAction)
{
    SharedPtr<Action> first(new DefaultAction());
    ExecutionContext context(first);
    EXPECT_EQ(first, context.getAction());
    auto second = action();
    context.setAction(second);
    EXPECT_EQ(second, context.getAction());
}

// The members are built in the order they are declared, so the dispatcher, channel and manager
// must stay above the processor that uses them. SetUp runs after that, which is early enough
// because metrics are looked up at each undo or redo.
class TomeProcessor : public testing::Test {
protected:
    void SetUp() override { metrics::initializeMetrics(); }
    SharedPtr<RecordingDispatcher> dispatcher{new RecordingDispatcher()};
    boost::shared_ptr<RecordingChannel> channel = boost::make_shared<RecordingChannel>();
    SharedPtr<metrics::MetricManager> manager{new metrics::MetricManager(channel, true)};
    TomeActionProcessor processor{dispatcher, manager, 10};

    // Hands out the recorded ids and empties the list, so each check sees only the events since
    // the previous take.
    std::vector<int> take()
    {
        std::vector<int> out;
        out.swap(dispatcher->ids);
        return out;
    }
};

TEST_F(TomeProcessor, PublishesOnlyTheAvailabilityChangesInOrder)
{
    processor.execute(action());
    EXPECT_EQ((std::vector<int>{1003}), take());
    // One action is not undoable and the next fails with 5. Neither touches a history, so no event
    // is due.
    processor.execute(action(false));
    processor.execute(action(true, 5));
    EXPECT_EQ((std::vector<int>{}), take());
    processor.undo();
    EXPECT_EQ((std::vector<int>{1002, 1005}), take());
    processor.redo();
    EXPECT_EQ((std::vector<int>{1003, 1004}), take());
    // Now two actions can be undone. Undoing one leaves canUndo true, so only 1005 is published.
    processor.execute(action());
    processor.undo();
    EXPECT_EQ((std::vector<int>{1005}), take());
    processor.clear();
    EXPECT_EQ((std::vector<int>{1002, 1004}), take());
    // With both histories empty the calls answer 2 and 3, and as nothing changes no event follows.
    EXPECT_EQ(2, processor.undo());
    EXPECT_EQ(3, processor.redo());
    EXPECT_EQ((std::vector<int>{}), take());
}

TEST_F(TomeProcessor, TimesAndCountsEveryUndoAndRedo)
{
    EXPECT_EQ(2, processor.undo());
    ASSERT_EQ(2u, channel->entries.size());
    EXPECT_EQ("[CounterMetric]UndoCount incremented", channel->entries[0]);
    // Only the start of the entry is compared, because the measured time after it varies.
    EXPECT_EQ(0u, channel->entries[1].find("[TimerMetric]Undo:"));
    processor.execute(action());
    processor.undo();
    processor.redo();
    // Two entries each from the first undo, the second undo and the redo; execute adds none. The
    // redo's entries are therefore at 4 and 5.
    ASSERT_EQ(6u, channel->entries.size());
    EXPECT_EQ("[CounterMetric]RedoCount incremented", channel->entries[4]);
    EXPECT_EQ(0u, channel->entries[5].find("[TimerMetric]Redo:"));
}

TEST_F(TomeProcessor, KeepsTheLastActionAliveUntilTheNext)
{
    // Not undoable, so neither history holds it and only the processor's last action can keep it
    // alive.
    auto first = action(false);
    boost::weak_ptr<TestAction> watch = first;
    processor.execute(first);
    first.reset();
    EXPECT_FALSE(watch.expired());
    // Replaces the last action, which drops the final reference to the first one.
    processor.execute(action(false));
    EXPECT_TRUE(watch.expired());
}

TEST(MetricTable, LooksUpByIdOnlyInsideTheTable)
{
    metrics::initializeMetrics();
    // A repeated call must leave the lookups below intact.
    metrics::initializeMetrics();
    ASSERT_NE(nullptr, metrics::getMetric(38));
    EXPECT_EQ("Undo", metrics::getMetric(38)->getName());
    EXPECT_EQ("ms", metrics::getMetric(38)->getUnit());
    EXPECT_EQ("CounterMetric", metrics::getMetric(5)->getType());
    EXPECT_EQ("TotalPageNumber", metrics::getMetric(47)->getName());
    // 47 is still found, so 48 and -1 test the ids just outside each end of the table.
    EXPECT_EQ(nullptr, metrics::getMetric(48));
    EXPECT_EQ(nullptr, metrics::getMetric(-1));
}

// With both pointers empty the events and metrics are skipped, but the histories must work as
// usual, down to the 2 for an undo after clear.
TEST(TomeActionProcessorAlone, RunsWithoutDispatcherOrMetrics)
{
    TomeActionProcessor processor(nullptr, nullptr, 2);
    EXPECT_EQ(0, processor.execute(action()));
    EXPECT_EQ(0, processor.undo());
    EXPECT_EQ(0, processor.redo());
    EXPECT_EQ(0, processor.clear());
    EXPECT_EQ(2, processor.undo());
}
