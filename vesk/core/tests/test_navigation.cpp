/*
 * Checks the jump history and the action dispatchers by what reaches their neighbours. In the
 * history half a stub view tells its listeners about each jump before it moves, and the registered
 * HistoryManager records the page being left; going back or forward calls the view again, so
 * control comes back into the history while it is still navigating. In the dispatch half, action
 * maps go through a dispatcher onto an event bus, and a collector keeps what the bus delivers. The
 * bus must be flushed before the collected events are read.
 */
#include "StubNavigationHandler.h"

#include <Vesk/Core/ActionDispatcher.h>
#include <Vesk/Core/Event.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/HistoryManager.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>

#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using namespace Vesk::Core;
using Vesk::Types::Position;

namespace {

// The page number is the one part these tests read back, through getShortPosition; the null string
// and the zeros just fill the other arguments.
Position at(int64_t page) { return Position(page, boost::shared_ptr<std::string>(), 0, 0); }

// Reduces a history list to page numbers in list order, so one comparison checks both content and
// order. Back lists read oldest first, forward lists nearest first.
std::vector<int64_t> pages(std::list<Position> const& positions)
{
    std::vector<int64_t> result;
    for (Position const& position : positions)
        result.push_back(position.getShortPosition());
    return result;
}

// A view that shows one page and, like a real one, reports the start of every jump to its
// listeners on the calling thread before the jump is made.
class View : public folimor_test::StubNavigationHandler {
public:
    explicit View(int64_t page) : shown(page) {}

    void jump(int64_t page)
    {
        // Both ends of the range are the page being left, so shown must keep its old value until
        // the listeners have been told.
        NavigationTransitionEventArgs args(boost::make_shared<Vesk::Types::PositionRange>(at(shown), at(shown)), false);
        // The list is walked in place, so a listener must not unregister itself from inside the
        // callback: erasing the current node would invalidate the iterator.
        for (auto const& listener : listeners)
            listener->onGotoTransitionStart(args);
        shown = page;
    }

    // Takes the same path as a user's jump, so the history is notified in the middle of its own
    // goBack or goForward. It has to tell that notice from a new jump, or going back would empty
    // the forward list.
    bool gotoPosition(Position const& position) override
    {
        calls.push_back("goto " + std::to_string(position.getShortPosition()));
        jump(position.getShortPosition());
        return true;
    }
    Position getFirstVisiblePosition() const override
    {
        // Reading the position is logged as well, which lets a test prove that the history did not
        // even ask. The log is mutable because this method is const.
        calls.push_back("first");
        return at(shown);
    }
    // The view shares ownership of its listeners, so a registered history stays alive at least as
    // long as its registration.
    void addNavigationListener(boost::shared_ptr<NavigationListener> listener) override { listeners.push_back(listener); }
    void removeNavigationListener(boost::shared_ptr<NavigationListener> listener) override { listeners.remove(listener); }

    Position getLastVisiblePosition() const override { return at(shown); }

    int64_t shown;
    std::list<boost::shared_ptr<NavigationListener>> listeners;
    mutable std::vector<std::string> calls;
};

// Unscoped on purpose: the names convert to int64_t, so they serve directly as page numbers in
// calls and in expected lists.
enum { A = 1, B = 2, C = 3, D = 4 };

// Jumps from A and then from B, showing C.
struct VeskHistoryTest : ::testing::Test {
    // The handler has to be set before the jumps, because a jump reaches just the listeners
    // registered at that moment. Afterwards the back list is {A, B} and C is shown.
    void SetUp() override
    {
        history->setNavigationHandler(view);
        view->jump(B);
        view->jump(C);
    }
    boost::shared_ptr<View> view = boost::make_shared<View>(A);
    // False keeps the very first jump in the history, so A is recorded; with the default argument
    // the list would start at B.
    boost::shared_ptr<HistoryManager> history = boost::make_shared<HistoryManager>(false);
};

} // namespace

TEST(VeskHistory, TheFirstJumpIsSkippedByDefault)
{
    auto view = boost::make_shared<View>(A);
    auto history = boost::make_shared<HistoryManager>();
    history->setNavigationHandler(view);
    view->jump(B);
    view->jump(C);
    // Jumping from A to B leaves no entry, while jumping from B to C records B. The skip covers
    // one jump and then ends.
    EXPECT_EQ(std::vector<int64_t>({B}), pages(history->getBackList()));
}

TEST_F(VeskHistoryTest, BackAndForwardMoveTheShownPageBetweenTheLists)
{
    EXPECT_EQ(std::vector<int64_t>({A, B}), pages(history->getBackList()));
    EXPECT_TRUE(history->canGoBack());
    EXPECT_FALSE(history->canGoForward());

    // The target is the newest back entry, B. It leaves the back list as it becomes the shown
    // page, and C, the page left, goes to the forward list.
    ASSERT_TRUE(history->goBack());
    EXPECT_EQ(B, view->shown);
    EXPECT_EQ(std::vector<int64_t>({A}), pages(history->getBackList()));
    EXPECT_EQ(std::vector<int64_t>({C}), pages(history->getForwardList()));

    // B is now put in front of C, so the forward list stays in the order in which goForward will
    // visit it.
    ASSERT_TRUE(history->goBack());
    EXPECT_EQ(A, view->shown);
    EXPECT_TRUE(history->getBackList().empty());
    EXPECT_EQ(std::vector<int64_t>({B, C}), pages(history->getForwardList()));

    ASSERT_TRUE(history->goForward());
    EXPECT_EQ(B, view->shown);
    EXPECT_EQ(std::vector<int64_t>({A}), pages(history->getBackList()));
    EXPECT_EQ(std::vector<int64_t>({C}), pages(history->getForwardList()));

    // A new jump empties the forward list.
    view->jump(D);
    // The jump leaves B, so B joins A in the back list; C, which was still waiting ahead, is
    // dropped.
    EXPECT_EQ(std::vector<int64_t>({A, B}), pages(history->getBackList()));
    EXPECT_FALSE(history->canGoForward());
}

TEST_F(VeskHistoryTest, WithoutHistoryOrHandlerNothingIsCalled)
{
    auto empty = boost::make_shared<HistoryManager>(false);
    auto other = boost::make_shared<View>(A);
    empty->setNavigationHandler(other);
    // With both lists empty the call is refused before the view is touched, neither to read its
    // position nor to move it.
    EXPECT_FALSE(empty->goBack());
    EXPECT_FALSE(empty->goForward());
    EXPECT_TRUE(other->calls.empty());

    // A handler that has gone leaves the lists as they were.
    view.reset();
    // The fixture's pointer was the last owner, so the history must not keep the view alive
    // itself. The failed goBack must not use up an entry either.
    EXPECT_FALSE(history->goBack());
    EXPECT_EQ(std::vector<int64_t>({A, B}), pages(history->getBackList()));
}

TEST_F(VeskHistoryTest, ChangingTheHandlerMovesTheRegistration)
{
    auto other = boost::make_shared<View>(D);
    history->setNavigationHandler(other);
    EXPECT_TRUE(view->listeners.empty());
    ASSERT_EQ(1u, other->listeners.size());
    // A notice from the old view would have added C, giving {A, B, C}. The unchanged list also
    // shows that switching handlers keeps the entries recorded so far.
    view->jump(A);
    EXPECT_EQ(std::vector<int64_t>({A, B}), pages(history->getBackList()));
}

TEST(VeskHistory, TheHostHandsItsHistoryTheNavigationHandler)
{
    auto host = boost::make_shared<PluginHost>();
    boost::shared_ptr<HistoryManager> history = host->getHistoryManager();
    ASSERT_TRUE(history);
    // Repeated calls have to return the same object, otherwise the registration checked below
    // could belong to a different history.
    EXPECT_EQ(history, host->getHistoryManager());
    auto view = boost::make_shared<View>(A);
    host->setNavigationHandler(view);
    ASSERT_EQ(1u, view->listeners.size());
    EXPECT_EQ(history, view->listeners.front());
}

namespace {

class Collector : public EventObserver {
public:
    // Copies the event under the lock, because the bus may deliver on a different thread from the
    // one that reads the vector.
    void notifyEvent(Event const& event) override
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        events.push_back(event);
    }
    boost::mutex mutex;
    std::vector<Event> events;
};

struct VeskDispatchTest : ::testing::Test {
    // One collector listens for both event types, so its vector keeps the order of delivery across
    // the two dispatchers.
    void SetUp() override
    {
        bus->registerListener(Event::eNavigationAction, collector);
        bus->registerListener(Event::ePluginAction, collector);
        plugins.setEventHandler(bus);
        navigation.setEventHandler(bus);
    }
    std::vector<Event> delivered()
    {
        // Flush first, lock second: holding the collector's mutex while waiting would block
        // notifyEvent, and the flush could not finish. The 30 seconds are an upper limit on the
        // wait.
        EXPECT_TRUE(bus->flushMessages(boost::chrono::milliseconds(30000)));
        boost::lock_guard<boost::mutex> lock(collector->mutex);
        // The copy is made before the lock is released, so the caller can use it freely.
        return collector->events;
    }
    // Takes boost::any instead of strings so that a test can store a value of the wrong type, such
    // as the int 7.
    static ActionMap action(boost::any name, boost::any target)
    {
        ActionMap map;
        map[kActionName] = name;
        map[kActionTarget] = target;
        return map;
    }
    boost::shared_ptr<EventHandler> bus = boost::make_shared<EventHandler>();
    boost::shared_ptr<Collector> collector = boost::make_shared<Collector>();
    PluginActionDispatcher plugins;
    NavigationActionDispatcher navigation;
};

} // namespace

TEST_F(VeskDispatchTest, MalformedPluginActionsAreReportedAndTheRestPosted)
{
    struct Case {
        ActionMap map;
        char const* output;
    };
    ActionMap nameOnly;
    nameOnly[kActionName] = std::string("play");
    // A wrong type or a missing key prints one line, whereas an empty string is dropped silently.
    // The text shows just what was readable: a bad name blanks both brackets, a bad target still
    // shows the name, and a missing target blanks both although the name is there.
    std::vector<Case> const cases = {
        {action(7, std::string("movie")),
         "ERROR:  PluginActionMap wrong properties types : actionName=[], actionTarget=[]\n"},
        {action(std::string("play"), 7),
         "ERROR:  PluginActionMap wrong properties types : actionName=[play], actionTarget=[]\n"},
        {nameOnly, "ERROR:  PluginActionMap missing required properties : actionName=[], actionTarget=[]\n"},
        {action(std::string(""), std::string("movie")), ""},
        {action(std::string("play"), std::string("")), ""},
    };
    for (Case const& item : cases) {
        testing::internal::CaptureStdout();
        // The bad map comes first and a good one follows, so the good one arrives only if a
        // refused map does not end the loop.
        plugins.execute({item.map, action(std::string("play"), std::string("movie"))});
        EXPECT_EQ(item.output, testing::internal::GetCapturedStdout());
    }
    std::vector<Event> events = delivered();
    // Five cases with one good map each give five events; a sixth would mean that a bad map had
    // been posted.
    ASSERT_EQ(cases.size(), events.size());
    for (Event const& event : events) {
        EXPECT_EQ(Event::ePluginAction, event.getType());
        // The cast to a reference reads the map inside the event without copying it, and throws if
        // the event holds another type.
        ActionMap const& map = boost::any_cast<ActionMap const&>(event.getData());
        EXPECT_EQ("play", boost::any_cast<std::string>(map.at(kActionName)));
        EXPECT_EQ("movie", boost::any_cast<std::string>(map.at(kActionTarget)));
    }
}

TEST_F(VeskDispatchTest, NavigationActionsArePostedUninspected)
{
    // Even an empty map is posted, unlike in the plug-in dispatcher, which checks its maps first.
    navigation.navigateTo(ActionMap());
    ActionMap link;
    link[kNATargetURL] = std::string("http://example.com/");
    link[kNAOpenInApplication] = false;
    NavigationActionDispatcher copy(navigation);
    // A copied dispatcher posts to the same bus as its source, so this becomes the second event.
    copy.navigateTo(link);
    std::vector<Event> events = delivered();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(Event::eNavigationAction, events[0].getType());
    EXPECT_TRUE(boost::any_cast<ActionMap const&>(events[0].getData()).empty());
    EXPECT_EQ("http://example.com/",
              boost::any_cast<std::string>(boost::any_cast<ActionMap const&>(events[1].getData()).at(kNATargetURL)));
}

TEST_F(VeskDispatchTest, WithoutABusNothingIsPostedOrPrinted)
{
    PluginActionDispatcher orphan;
    // Both dispatchers get a bus that dies at the end of the inner block, so they must not own it
    // and must notice that it has gone.
    NavigationActionDispatcher lost;
    {
        auto gone = boost::make_shared<EventHandler>();
        orphan.setEventHandler(gone);
        lost.setEventHandler(gone);
    }
    testing::internal::CaptureStdout();
    // This map would print an error if a bus were there; without one it is not even checked.
    orphan.execute({action(7, 7)});
    lost.navigateTo(ActionMap());
    plugins.execute({});
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(delivered().empty());
}

TEST(VeskActionKeys, KeysReadAsTheirTexts)
{
    EXPECT_EQ("url", kNATargetURL);
    EXPECT_EQ("openInApplication", kNAOpenInApplication);
    EXPECT_EQ("requireUserConfirmation", kNARequireUserConfirmation);
    EXPECT_EQ("actionName", kActionName);
    EXPECT_EQ("actionTarget", kActionTarget);
    // The texts of this key and the next leave out the "Target" of the constants' names, so they
    // cannot be derived from those names.
    EXPECT_EQ("actionState", kActionTargetState);
    EXPECT_EQ("actionStopAtLastFrame", kActionTargetStopAtLastFrame);
}
