/*
 * Checks two parts of input routing. The first tests put plugins on a UIHandleDispatch and watch
 * which of them is offered a transaction, which becomes the active route and when the walk ends.
 * The later ones send gestures to a PageTransitionHandler, whose page turns land in a recording
 * navigation handler and whose announcements reach an observer through the host's event handler.
 * That event handler has to be flushed before the observer's entries are read.
 */
#include "StubNavigationHandler.h"
#include "TestPlugins.h"

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ViewSettings.h>

#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vesk::Core;
using namespace testplugins;

namespace {

// Makes a route with an empty handle. x and y are the origin that the dispatch subtracts from a
// touch point before the plugin sees it.
UIEventRoute route(boost::shared_ptr<Plug> const& plug, float x = 0, float y = 0)
{
    return UIEventRoute(plug, boost::shared_ptr<UIHandle>(), x, y);
}

TEST(UIHandleDispatch, EmptyDispatchStartsNothing)
{
    UIHandleDispatch dispatch(1.0f);
    EXPECT_FALSE(dispatch.traverseToNextEventHandler(0, 0, UIData::Touch));
    EXPECT_EQ(nullptr, dispatch.getActiveRoute());
}

TEST(UIHandleDispatch, RefusedRouteIsNotAskedAgain)
{
    auto a = boost::make_shared<Plug>("A"), b = boost::make_shared<Plug>("B");
    a->accept = false;
    b->consume = false;
    UIHandleDispatch dispatch(1.0f);
    dispatch.addRouteToBack(route(b));
    // Adding to the front puts A ahead of B although B came first. A refuses, so the single
    // traverse call below goes on to B and makes it the active route.
    dispatch.addRouteToFront(route(a));
    ASSERT_TRUE(dispatch.traverseToNextEventHandler(5, 5, UIData::Touch));
    ASSERT_NE(nullptr, dispatch.getActiveRoute());
    EXPECT_EQ(b, dispatch.getActiveRoute()->handler.lock());
    // B declines an event: there is no one else to ask.
    EXPECT_FALSE(b->UISendEvent(dispatch.getActiveRoute()->handle, UIData()));
    EXPECT_FALSE(dispatch.traverseToNextEventHandler(5, 5, UIData::Touch));
    // One start each: A's refusal and B's acceptance are both remembered, so neither plugin is
    // asked a second time.
    EXPECT_EQ(1u, a->starts.size());
    EXPECT_EQ(1u, b->starts.size());
}

TEST(UIHandleDispatch, ConsumedMarkStopsTheWalkAfterOneRound)
{
    auto a = boost::make_shared<Plug>("A"), b = boost::make_shared<Plug>("B");
    UIHandleDispatch dispatch(1.0f);
    dispatch.addRouteToBack(route(a));
    dispatch.addRouteToBack(route(b));
    ASSERT_TRUE(dispatch.traverseToNextEventHandler(0, 0, UIData::Touch));
    EXPECT_EQ(a, dispatch.getActiveRoute()->handler.lock());
    // The mark goes on the route that is active at this moment, here A.
    dispatch.markRouteConsumed();
    // Both decline the next event: B is asked, then the walk wraps to A's mark and stops.
    ASSERT_TRUE(dispatch.traverseToNextEventHandler(0, 0, UIData::Touch));
    EXPECT_EQ(b, dispatch.getActiveRoute()->handler.lock());
    EXPECT_FALSE(dispatch.traverseToNextEventHandler(0, 0, UIData::Touch));
    EXPECT_EQ(1u, a->starts.size());
    EXPECT_EQ(1u, b->starts.size());

    // Ending is repeated on purpose: each plugin must hear of the end once, so the second call has
    // to find no transaction open.
    dispatch.endAllTransactions();
    dispatch.endAllTransactions();
    EXPECT_EQ(1, a->ended);
    EXPECT_EQ(1, b->ended);
}

TEST(UIHandleDispatch, LogicalHandlerGetsPointsRelativeToItsOriginDividedByScale)
{
    auto logical = boost::make_shared<Plug>(), device = boost::make_shared<Plug>();
    logical->logical = true;
    logical->accept = false;
    UIHandleDispatch dispatch(2.0f);
    // Both routes have the origin (100, 40). For the touch at (300, 240) the logical plugin gets
    // (300 - 100) / 2 = 100 and (240 - 40) / 2 = 100, while the other gets the offset undivided,
    // 200 and 200. The logical one refuses, so a single traverse call asks both.
    dispatch.addRouteToBack(route(logical, 100, 40));
    dispatch.addRouteToBack(route(device, 100, 40));
    ASSERT_TRUE(dispatch.traverseToNextEventHandler(300, 240, UIData::Touch));
    ASSERT_EQ(1u, logical->starts.size());
    EXPECT_EQ(std::make_pair(100.0f, 100.0f), logical->starts[0]);
    EXPECT_EQ(std::make_pair(200.0f, 200.0f), device->starts[0]);
}

TEST(UIHandleDispatch, GoneHandlerIsSkipped)
{
    auto kept = boost::make_shared<Plug>();
    UIHandleDispatch dispatch(1.0f);
    {
        // A route does not keep its handler alive. This plugin dies with the block, and its route
        // stays in the dispatch with nothing behind it.
        auto gone = boost::make_shared<Plug>();
        dispatch.addRouteToBack(route(gone));
    }
    dispatch.addRouteToBack(route(kept));
    ASSERT_TRUE(dispatch.traverseToNextEventHandler(0, 0, UIData::Touch));
    EXPECT_EQ(kept, dispatch.getActiveRoute()->handler.lock());
}

// ---- the page-transition handler -----------------------------------------------------------

class Journal : public EventObserver {
public:
    void notifyEvent(Event const& event) override
    {
        // Writer and reader take the same lock, so an event that arrives while entries copies the
        // list cannot disturb the copy.
        boost::lock_guard<boost::mutex> lock(m_mutex);
        std::string entry = std::to_string(event.getType());
        // The pointer form of any_cast gives null for another type instead of throwing, so the
        // suffix appears only for events that carry a bool. Type 4 with true is written as
        // "4(true)".
        if (bool const* flag = boost::any_cast<bool>(&event.getData()))
            entry += *flag ? "(true)" : "(false)";
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    boost::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Records each turn as direction, queued flag and page count, and reports success. A queued turn
// to the left by one page becomes "left 1 1".
class Navigation : public folimor_test::StubNavigationHandler {
public:
    bool gotoLeftPage(bool queued, unsigned int count) override
    {
        calls.push_back("left " + std::to_string(queued) + " " + std::to_string(count));
        return true;
    }
    bool gotoRightPage(bool queued, unsigned int count) override
    {
        calls.push_back("right " + std::to_string(queued) + " " + std::to_string(count));
        return true;
    }
    std::vector<std::string> calls;
};

// Answers with the same settings for every orientation and notes which orientation was asked for.
// The remaining overrides do nothing and exist to make the class concrete.
class Settings : public SettingsHandler {
public:
    ViewSettings const& getSettings(Orientation orientation) const override
    {
        asked.push_back(orientation);
        return settings;
    }
    void applySettings(ViewSettings const&, Orientation) override {}
    boost::shared_ptr<Capabilities> getCapabilities() override { return boost::shared_ptr<Capabilities>(); }
    void addSettingsChangedListener(boost::shared_ptr<SettingsChangedListener>) override {}
    void changeHighlightStyle(boost::shared_ptr<DecorationStyle>, Vesk::Types::Color const&, Vesk::Types::Color const&,
                              Vesk::Types::Color const&, float, float) override
    {
    }
    bool setPageZoom(float) override { return false; }
    ViewSettings settings;
    // Mutable because getSettings is const and still has to record its argument.
    mutable std::vector<Orientation> asked;
};

class PageTurns : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = boost::make_shared<RecordingHost>();
        // The window is higher than wide, which makes the handler use its portrait bounds. Those
        // bounds are measured on the handler's own width of 1000, set below, and not on the 800 of
        // the window.
        host->window = Rect25D(0, 0, 800, 1000, 0);
        navigation = boost::make_shared<Navigation>();
        host->setNavigationHandler(navigation);
        host->getEventHandler().lock()->registerListener(Event::eTurnToLeftPageStart, journal);
        host->getEventHandler().lock()->registerListener(Event::eTurnToRightPageStart, journal);
        host->getEventHandler().lock()->registerListener(Event::ePageTransitionComplete, journal);
        handler = boost::make_shared<PageTransitionHandler>(Rect25D(0, 0, 1000, 800, 0), host);
        // The handler needs this bus as well as the host; the last test shows that it refuses
        // events without it.
        handler->setEventHandler(host->getEventHandler());
    }
    bool send(int gesture, float x, float y, float dx = 0)
    {
        // Each call opens a new transaction and sends one event in it, so no gesture depends on
        // the one before. dx matters to swipes and stays 0 for the others.
        return handler->UISendEvent(handler->UIStartTransaction(x, y, UIData::Touch), UIData(1, gesture, x, y, 0, dx));
    }
    std::vector<std::string> events()
    {
        // Flushing first lets announcements that are still queued reach the journal before it is
        // copied.
        host->getEventHandler().lock()->flushMessages(boost::chrono::milliseconds(2000));
        return journal->entries();
    }

    boost::shared_ptr<RecordingHost> host;
    boost::shared_ptr<Navigation> navigation;
    boost::shared_ptr<Journal> journal = boost::make_shared<Journal>();
    boost::shared_ptr<PageTransitionHandler> handler;
};

TEST_F(PageTurns, PortraitTapsTurnOnlyBeyondAQuarter)
{
    // A quarter of 1000 is 250, and the bounds themselves do not turn: 249 and 751 do, 250 and 750
    // do not.
    EXPECT_TRUE(send(UIData::Click, 249, 400));
    EXPECT_FALSE(send(UIData::Click, 250, 400));
    EXPECT_FALSE(send(UIData::Click, 750, 400));
    EXPECT_TRUE(send(UIData::Click, 751, 400));
    EXPECT_EQ((std::vector<std::string>{"left 1 1", "right 1 1"}), navigation->calls);
    // Each turn announces its start and then its completion: 5 starts the left turn, 6 the right
    // one, and 4(true) follows both. The two refused taps announce nothing.
    EXPECT_EQ((std::vector<std::string>{"5", "4(true)", "6", "4(true)"}), events());
}

TEST_F(PageTurns, LandscapeBoundsAreFifteenPercent)
{
    // A window wider than high switches to the landscape bounds, 15 percent of 1000 from either
    // side: 150 and 850, again exclusive.
    host->window = Rect25D(0, 0, 1000, 800, 0);
    struct Case {
        float x;
        bool turns;
    } const cases[] = {{149, true}, {150, false}, {850, false}, {851, true}};
    for (Case const& c : cases)
        EXPECT_EQ(c.turns, send(UIData::Click, c.x, 400)) << c.x;
}

TEST_F(PageTurns, TopBandScalesWithTheBackingFactor)
{
    auto settings = boost::make_shared<Settings>();
    // The threshold of 40 is multiplied by the backing factor 1.5, giving a band of 60. A tap at y
    // = 59 is refused although x = 10 would turn the page; y = 60 is the first that turns.
    settings->settings.setTopTapThresholdForChrome(40);
    host->setSettingsHandler(settings);
    host->setBackingScaleFactor(1.5f);
    EXPECT_FALSE(send(UIData::Click, 10, 59));
    EXPECT_TRUE(navigation->calls.empty());
    EXPECT_TRUE(send(UIData::Click, 10, 60));
    EXPECT_EQ(1u, navigation->calls.size());
    EXPECT_EQ(eOrientationCurrent, settings->asked.front());
}

TEST_F(PageTurns, SwipesAreConsumedAndTurnFromFiveHundred)
{
    // A swipe counts as handled even when it is too weak to turn: 499.9 only returns true. From
    // 500 on the sign picks the side, positive for left and negative for right. Drags are
    // swallowed without a turn, and holds are refused.
    EXPECT_TRUE(send(UIData::Swipe, 500, 400, 499.9f));
    EXPECT_TRUE(navigation->calls.empty());
    EXPECT_TRUE(send(UIData::Swipe, 500, 400, 500.0f));
    EXPECT_TRUE(send(UIData::Swipe, 500, 400, -500.0f));
    EXPECT_EQ((std::vector<std::string>{"left 1 1", "right 1 1"}), navigation->calls);
    EXPECT_TRUE(send(UIData::Drag, 500, 400));
    EXPECT_FALSE(send(UIData::Hold, 10, 400));
    EXPECT_EQ(2u, navigation->calls.size());
}

TEST_F(PageTurns, OtherTransactionTypesAndAGoneBusAreRefused)
{
    EXPECT_FALSE(handler->UIStartTransaction(1, 1, UIData::TransactionType(2)));
    // This handler never gets setEventHandler, so it has no bus. A click at x = 10 would otherwise
    // turn to the left; here it is refused before navigation is called.
    PageTransitionHandler orphan(Rect25D(0, 0, 1000, 800, 0), host);
    EXPECT_FALSE(orphan.UISendEvent(boost::shared_ptr<UIHandle>(), UIData(1, UIData::Click, 10, 400)));
    EXPECT_TRUE(navigation->calls.empty());
}

} // namespace
