// Touch gestures and the slide they drive: drags, swipes, taps, the chrome band, release
// thresholds and the timing of the settle animation, on a steady clock the test moves.
#include "SwipeTurnTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace swipetest;
using Vesk::Core::BookInfo;
using Vesk::Plugin::SlideTransitionState;

namespace {

// These tests send UI calls to a whole plug-in and read the outcome through progress() and
// direction(). The page is 800 wide, so progress is (x - start) / 800, positive to the right. A
// new makePlugin() inside a loop gives a case its own gesture state.
class Gestures : public PluginFixture {
};

TEST_F(Gestures, ADragMovesTheSlideWithTheFingerUpToOnePage)
{
    makePlugin();
    // From 100 to 340 is 240 / 800 = 0.3. From 100 to 1000 would be 1.125 and from 700 to -200
    // would be -1.125; both are held at one page. From 0 to 800 reaches 1.0 without the limit.
    struct Case {
        float from, to;
        double progress;
    } const cases[] = {
        {100, 340, 0.3}, {500, 260, -0.3}, {100, 1000, 1.0}, {700, -200, -1.0}, {0, 800, 1.0},
    };
    for (Case const& c : cases) {
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(c.from, 300, UIData::Touch);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, c.to))) << c.from << " to " << c.to;
        EXPECT_DOUBLE_EQ(c.progress, progress()) << c.from << " to " << c.to;
        // Direction belongs to a running animation, so it stays 0 while the finger alone moves the
        // page.
        EXPECT_EQ(0, direction());
        // Back to rest before the next case, without an animation.
        plugin->UISendEvent(handle, datum(UIData::Drag, c.from));
        // At progress 0 there is nothing to settle, so the release starts no animation. One that
        // did start would swallow the drag of the next case.
        plugin->UIEndTransaction(handle);
        ASSERT_FALSE(plugin->isTransitionInProgress());
    }
    EXPECT_TRUE(plugin->pageNeedsRedraw());
    EXPECT_TRUE(plugin->needsRedraw(clock.now()));
}

TEST_F(Gestures, ADragTowardARefusedSideIsNotTaken)
{
    // From a touch at 100, x = 340 gives +0.3 and needs a previous page; x = 60 gives -0.05 and
    // needs a next one. A refused drag must leave the slide at 0.
    struct Case {
        bool next, previous;
        float to;
        bool taken;
    } const cases[] = {
        // Left to right reading: the previous page is on the left (positive progress).
        {true, false, 340, false}, {true, false, 60, true},  {false, true, 340, true},
        {false, true, 60, false},  {false, false, 340, false},
    };
    for (Case const& c : cases) {
        navigation->canNext = c.next;
        navigation->canPrevious = c.previous;
        makePlugin();
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(100, 300, UIData::Touch);
        EXPECT_EQ(c.taken, plugin->UISendEvent(handle, datum(UIData::Drag, c.to))) << c.next << c.previous << c.to;
        if (!c.taken) {
            EXPECT_EQ(0.0, progress());
        }
    }
}

TEST_F(Gestures, ReadingRightToLeftPutsTheNextPageOnTheLeft)
{
    makePlugin();
    // The permissions stay tied to next and previous while the sides swap: with only a next page,
    // +0.3 is now taken and -0.05 refused. The refused drag leaves the earlier 0.3 in place.
    navigation->direction = BookInfo::eHorizontalRightToLeft;
    navigation->canNext = true;
    navigation->canPrevious = false;
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(100, 300, UIData::Touch);
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, 340)));
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Drag, 60)));
    EXPECT_DOUBLE_EQ(0.3, progress());
}

TEST_F(Gestures, AZeroDragNeedsBothDirectionsAndKeepsTheProgressWhenRefused)
{
    // A drag back to the touch point has no side of its own, so it is taken only when both
    // neighbours are allowed. Here both are, and the progress returns to exactly 0.
    makePlugin();
    boost::shared_ptr<UIHandle> handle = drag(100, {340});
    ASSERT_DOUBLE_EQ(0.3, progress());
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, 100)));
    EXPECT_EQ(0.0, progress());
    plugin->UISendEvent(handle, datum(UIData::Drag, 340));
    plugin->UIEndTransaction(handle); // springs back

    // The allowed sides are read at the touch start.
    navigation->canPrevious = false;
    // The first plug-in is still springing back and would swallow the data, so a new one is
    // needed. (60 - 100) / 800 = -0.05 is allowed by the next page; the return to 100 is refused
    // and -0.05 stays.
    makePlugin();
    handle = drag(100, {60});
    ASSERT_DOUBLE_EQ(-0.05, progress());
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Drag, 100)));
    EXPECT_DOUBLE_EQ(-0.05, progress());
}

TEST_F(Gestures, WithoutAWidthADragIsRefusedAndTheProgressStaysANumber)
{
    // Progress divides by the width, so a width of 0 would give infinity, or NaN for a drag of no
    // length. Either value would then spread into the animation and the drawing.
    makePlugin(0, kHeight);
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(0, 300, UIData::Touch);
    for (float to : {240.0f, -240.0f}) {
        EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Drag, to)));
        EXPECT_EQ(0.0, progress());
    }
    // A swipe still turns on its speed; its position gives no progress.
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Swipe, 240, 300, 800)));
    EXPECT_EQ(0.0, progress());
    EXPECT_EQ(1, direction());
}

TEST_F(Gestures, ACoordinateThatIsNoNumberIsRefused)
{
    makePlugin();
    boost::shared_ptr<UIHandle> handle = drag(100, {340});
    // NaN fails every ordered comparison, so limiting a value to -1..1 by comparing does not
    // necessarily catch it. The datum has to be refused and the last good progress, 0.3, kept.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Drag, nan)));
    EXPECT_DOUBLE_EQ(0.3, progress());
}

TEST_F(Gestures, ASwipeAnimatesFromItsSpeed)
{
    // A speed of 500 either way starts the animation, the limit included; 499 is taken but leaves
    // the slide idle. A fast swipe toward a side without a page is refused. Speed 0 is taken even
    // with only a next page, unlike a drag of no length, which needs both sides.
    struct Case {
        float velocity;
        bool next, previous;
        bool taken;
        int direction;  // 0: no animation
    } const cases[] = {
        // Left to right reading: positive progress needs a previous page, negative a next one.
        {500, true, true, true, 1},    {499, true, true, true, 0},     {-500, true, true, true, -1},
        {-499, true, true, true, 0},   {500, true, false, false, 0},   {-500, false, true, false, 0},
        {500, false, true, true, 1},   {500, false, false, false, 0},  {0, true, false, true, 0},
    };
    for (Case const& c : cases) {
        navigation->canNext = c.next;
        navigation->canPrevious = c.previous;
        makePlugin();
        // The swipe ends where the touch began, so its displacement is 0 and only the speed can
        // choose the outcome.
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(400, 300, UIData::Touch);
        EXPECT_EQ(c.taken, plugin->UISendEvent(handle, datum(UIData::Swipe, 400, 300, c.velocity))) << c.velocity;
        EXPECT_EQ(c.direction != 0, plugin->isTransitionInProgress()) << c.velocity;
        EXPECT_EQ(c.direction, direction()) << c.velocity;
    }
}

TEST_F(Gestures, ASwipeCarriesTheSlideToWhereItEnded)
{
    makePlugin();
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(100, 300, UIData::Touch);
    // The end point counts like a drag: (340 - 100) / 800 = 0.3. A speed of 100 is under 500, so
    // the slide stays there, without an animation, until something else moves it.
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Swipe, 340, 300, 100)));
    EXPECT_DOUBLE_EQ(0.3, progress());
    EXPECT_FALSE(plugin->isTransitionInProgress());
}

TEST_F(Gestures, TheTapRegionLiesAlongBothEdges)
{
    // The edges of the region belong to it. With a width of 1000, a quarter gives x <= 250 or x >=
    // 750 when upright, and 0.15 gives x <= 150 or x >= 850 when lying, so each limit is tried
    // together with the pixel just inside the middle.
    struct Case {
        uint32_t width, height;
        float x;
        bool inside;
    } const cases[] = {
        // Upright: a quarter of the width; lying: 0.15 of it.
        {1000, 1200, 250, true},  {1000, 1200, 251, false}, {1000, 1200, 750, true}, {1000, 1200, 749, false},
        {1000, 1200, 0, true},    {1000, 1200, 500, false}, {1000, 600, 150, true},  {1000, 600, 151, false},
        {1000, 600, 850, true},   {1000, 600, 849, false},
    };
    for (Case const& c : cases) {
        // The window and the plug-in's rectangle are given the same size, so the case has one
        // shape whichever of them is consulted.
        host->setWindow(Rect25D(0, 0, c.width, c.height, 0));
        makePlugin(static_cast<int>(c.width), static_cast<int>(c.height));
        EXPECT_EQ(c.inside, plugin->isWithinTapTransitionRegion(c.x, 300)) << c.width << "x" << c.height << " at " << c.x;
    }
}

TEST_F(Gestures, TheChromeBandAtTheTopIsNoTapRegion)
{
    boost::shared_ptr<FakeSettings> settings = boost::make_shared<FakeSettings>();
    // The threshold is multiplied by the backing scale: 40 x 1.5 = 60, so y = 59 is in the band
    // and y = 60 is the first row below it. x = 10 lies well inside the side region (0.15 x 800 =
    // 120), which leaves y to decide.
    settings->settings.setTopTapThresholdForChrome(40);
    host->setSettingsHandler(settings);
    host->setBackingScaleFactor(1.5f);
    makePlugin();
    EXPECT_FALSE(plugin->isWithinTapTransitionRegion(10, 59));
    EXPECT_TRUE(plugin->isWithinTapTransitionRegion(10, 60));
    // 41 x 1.5 = 61.5 rounds away from zero to 62.
    settings->settings.setTopTapThresholdForChrome(41);
    // y = 61.9 tells the rounded limit 62 from the raw 61.5, which would already let it through.
    // The plug-in is not made again, so the new threshold has to be picked up at the time of the
    // question.
    EXPECT_FALSE(plugin->isWithinTapTransitionRegion(10, 61.9f));
    EXPECT_TRUE(plugin->isWithinTapTransitionRegion(10, 62));

    // A tap in the band is no turn.
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(10, 20, UIData::Touch);
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 10, 20)));
    EXPECT_FALSE(plugin->isTransitionInProgress());
}

TEST_F(Gestures, ATapNearAnEdgeTurnsTowardThatSide)
{
    // On this 800 x 600 view the side regions end at 120 and begin at 680, so 20 and 780 are both
    // inside. A tap on the left brings the left page in, direction 1; one on the right gives -1.
    // The three click kinds can each start a turn.
    struct Case {
        int kind;
        float x;
        int direction;
    } const cases[] = {
        {UIData::UnconfirmedClick, 20, 1}, {UIData::UnconfirmedClick, 780, -1}, {UIData::Click, 20, 1},
        {UIData::DoubleClick, 780, -1},
    };
    for (Case const& c : cases) {
        makePlugin();
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(c.x, 300, UIData::Touch);
        EXPECT_TRUE(plugin->UISendEvent(handle, datum(c.kind, c.x))) << c.kind << " at " << c.x;
        EXPECT_TRUE(plugin->isTransitionInProgress());
        EXPECT_EQ(c.direction, direction());
    }
    // A one-pixel-wide view: x = 0 is its half width, and the turn goes toward -1.
    host->setWindow(Rect25D(0, 0, 1, 600, 0));
    makePlugin(1, 600);
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(0, 300, UIData::Touch);
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 0)));
    EXPECT_EQ(-1, direction());
}

TEST_F(Gestures, ATapTowardARefusedSideIsNotTaken)
{
    // Reading left to right, x = 20 asks for the previous page. The tap is in the region and is
    // still refused, so the permission is checked apart from the position.
    navigation->canPrevious = false;
    makePlugin();
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(20, 300, UIData::Touch);
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 20)));
    EXPECT_FALSE(plugin->isTransitionInProgress());
}

TEST_F(Gestures, AClickAfterATapOfTheSameGestureIsNotASecondTap)
{
    makePlugin();
    // Outside the region: both the unconfirmed click and its click are refused.
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(400, 300, UIData::Touch);
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 400)));
    // x = 20 would turn the page if this were a fresh tap. The unconfirmed click has already used
    // up the gesture's tap, so the click that follows is refused wherever it lies.
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Click, 20)));
    EXPECT_FALSE(plugin->isTransitionInProgress());
    plugin->UIEndTransaction(handle);

    // Inside: the unconfirmed click turns, and the click arrives during the animation.
    handle = plugin->UIStartTransaction(20, 300, UIData::Touch);
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 20)));
    ASSERT_TRUE(plugin->isTransitionInProgress());
    // True here means swallowed by the running animation, not that a second turn began.
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Click, 20)));
}

TEST_F(Gestures, DuringAnAnimationEveryDatumIsSwallowedAndChangesNothing)
{
    makePlugin();
    // (460 - 100) / 800 = 0.45 is short of half a page, so the release springs back and leaves an
    // animation running for the new touch to meet.
    boost::shared_ptr<UIHandle> handle = drag(100, {460});
    plugin->UIEndTransaction(handle);
    ASSERT_TRUE(plugin->isTransitionInProgress());
    double const before = progress();
    int const heading = direction();
    handle = plugin->UIStartTransaction(600, 300, UIData::Touch);
    ASSERT_TRUE(handle);
    for (int kind : {int(UIData::Drag), int(UIData::Pinch), int(UIData::PinchSwipe), int(UIData::Click),
                     int(UIData::UnconfirmedClick), int(UIData::DoubleClick), int(UIData::Hold), int(UIData::Swipe),
                     42}) {
        // The clock stands still through the loop, so progress and direction can be compared for
        // exact equality. At rest, x = 20 with speed -900 would satisfy a tap or a swipe.
        EXPECT_TRUE(plugin->UISendEvent(handle, datum(kind, 20, 300, -900))) << kind;
        EXPECT_EQ(before, progress()) << kind;
        EXPECT_EQ(heading, direction()) << kind;
    }
}

TEST_F(Gestures, OtherKindsAreKeptOnlyWhileThePageIsDisplaced)
{
    makePlugin();
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(100, 300, UIData::Touch);
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Hold, 100)));
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Pinch, 100)));
    // One pixel, 1 / 800 = 0.00125, already counts as displaced. From then on the plug-in keeps
    // kinds it does not act on, such as Hold and Pinch, instead of refusing them.
    plugin->UISendEvent(handle, datum(UIData::Drag, 101));
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Hold, 101)));
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Pinch, 101)));
}

TEST_F(Gestures, AnOverlappingTransactionGetsAPlainHandleWhoseDataChangeNothing)
{
    makePlugin();
    boost::shared_ptr<UIHandle> first = drag(100, {340});
    // The first transaction has not ended, so this touch gets a valid handle that is not a slide
    // Transaction. The failing cast is what separates its data from those of the gesture that owns
    // the slide.
    boost::shared_ptr<UIHandle> second = plugin->UIStartTransaction(600, 300, UIData::Touch);
    ASSERT_TRUE(second);
    EXPECT_FALSE(boost::dynamic_pointer_cast<SlideTransitionState::Transaction>(second));
    for (int kind : {int(UIData::Drag), int(UIData::Click), int(UIData::UnconfirmedClick), int(UIData::Swipe)})
        EXPECT_TRUE(plugin->UISendEvent(second, datum(kind, 780, 300, -900))) << kind;
    EXPECT_DOUBLE_EQ(0.3, progress());
    EXPECT_FALSE(plugin->isTransitionInProgress());
    // The first gesture goes on.
    EXPECT_TRUE(plugin->UISendEvent(first, datum(UIData::Drag, 420)));
    // (420 - 100) / 800 = 0.4 is measured from the first touch, so the second one has not moved
    // the origin.
    EXPECT_DOUBLE_EQ(0.4, progress());
    // Without a transaction, an empty handle is refused.
    EXPECT_FALSE(plugin->UISendEvent(boost::shared_ptr<UIHandle>(), datum(UIData::Drag, 420)));
    plugin->UIEndTransaction(boost::shared_ptr<UIHandle>());
    EXPECT_FALSE(plugin->isTransitionInProgress());
}

TEST_F(Gestures, WithoutANavigationHandlerNothingMoves)
{
    // With no handler to ask, neither side is allowed: a drag of 280 / 800 = 0.35 and a tap inside
    // the left region are both refused.
    host->setNavigationHandler(boost::shared_ptr<Vesk::Core::NavigationHandler>());
    makePlugin();
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(20, 300, UIData::Touch);
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::Drag, 300)));
    EXPECT_FALSE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 20)));
    EXPECT_FALSE(plugin->isTransitionInProgress());
}

TEST_F(Gestures, ReleaseCompletesFromHalfAPageAndSpringsBackBelow)
{
    // Exactly half completes: 100 to 500 is 0.5 and goes on to 1, while 492 gives 0.49 and
    // returns. On the other side 500 to 100 is -0.5 and goes on to -1, while 108 gives -0.49 and
    // returns. Direction is the way the slide moves, so a return from the left page's side is -1
    // and from the right page's side 1.
    struct Case {
        float to;
        int direction;
    } const cases[] = {{500, 1}, {492, -1}, {100, -1}, {108, 1}};
    for (Case const& c : cases) {
        makePlugin();
        boost::shared_ptr<UIHandle> handle = drag(c.to > 300 ? 100 : 500, {c.to});
        plugin->UIEndTransaction(handle);
        EXPECT_TRUE(plugin->isTransitionInProgress()) << c.to;
        EXPECT_EQ(c.direction, direction()) << c.to;
    }
}

TEST_F(Gestures, TwoTouchesWithinHalfASecondMakeAFastFlip)
{
    // The gap between touch starts must be under 500 ms: 499 is fast, 500 is not, and two touches
    // at the same instant are.
    struct Case {
        int64_t apart;  // milliseconds
        bool fast;
    } const cases[] = {{499, true}, {500, false}, {0, true}, {2000, false}};
    for (Case const& c : cases) {
        makePlugin();
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(20, 300, UIData::Touch);
        plugin->UIEndTransaction(handle);
        clock.advanceMilliseconds(c.apart);
        handle = plugin->UIStartTransaction(20, 300, UIData::Touch);
        EXPECT_EQ(c.fast, plugin->isInFastFlipMode()) << c.apart;
        ASSERT_TRUE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 20)));
        // The first touch ended without a tap, so the transition asked about is the one just
        // started. It takes over the mode its own touch set.
        EXPECT_EQ(c.fast, plugin->wasLastTransitionFast()) << c.apart;
        clock.advanceMilliseconds(5000);
    }
}

TEST_F(Gestures, ATouchDuringAnAnimationStillCountsForTheFastFlip)
{
    makePlugin();
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(20, 300, UIData::Touch);
    plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 20));
    plugin->UIEndTransaction(handle);
    ASSERT_TRUE(plugin->isTransitionInProgress());
    EXPECT_FALSE(plugin->isInFastFlipMode());
    clock.advanceMilliseconds(100);
    // The animation swallows this gesture's data, but the touch start is still timed: it comes 100
    // ms after the first, under the limit of 500.
    plugin->UIStartTransaction(20, 300, UIData::Touch);
    EXPECT_TRUE(plugin->isInFastFlipMode());
}

TEST(GestureClock, TheFirstTouchIsNeverFastEvenSoonAfterTheClocksEpoch)
{
    // The constructor counts in nanoseconds. If "no touch yet" were stored as time 0, this first
    // touch would look like a second one 100 ms later and be called fast. Only the touch after it
    // has a real predecessor.
    ManualClock early(100 * 1000 * 1000); // 100 ms after the epoch
    SlideTransitionState state(early.function());
    state.beginGesture(boost::shared_ptr<Vesk::Core::NavigationHandler>(), 0, 0);
    EXPECT_FALSE(state.isFastFlip());
    early.advanceMilliseconds(100);
    state.beginGesture(boost::shared_ptr<Vesk::Core::NavigationHandler>(), 0, 0);
    EXPECT_TRUE(state.isFastFlip());
}

// ---- the animation itself ----------------------------------------------------------------------

class Animation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No host is needed: these tests call the state directly and move its clock by hand. The
        // plug-in object is there only because handleEvent() takes one as an argument.
        navigation = boost::make_shared<FakeNavigation>(boost::weak_ptr<Vesk::Core::PluginHost>());
        state.reset(new SlideTransitionState(clock.function()));
        turn = boost::make_shared<SwipeTurnPlugin>();
    }
    // A drag from 0 to the given progress (of an 800-wide page).
    void displace(double progress)
    {
        // A progress of 0.3 becomes x = 400 + 240 = 640. The slide is left standing there with no
        // animation; the test itself calls release() or cancel() to start one.
        boost::shared_ptr<SlideTransitionState::Transaction> transaction = state->beginGesture(navigation, 400, 300);
        ASSERT_TRUE(state->handleEvent(transaction, datum(UIData::Drag, static_cast<float>(400 + progress * 800)),
                                       Rect25D(0, 0, 800, 600, 0), *turn));
    }
    bool step(int64_t microseconds)
    {
        // The clock moves first, so the update sees the new time. The result is false when no
        // animation was running to be advanced.
        clock.advanceMicroseconds(microseconds);
        return state->update(clock.now());
    }

    ManualClock clock;
    boost::shared_ptr<FakeNavigation> navigation;
    std::unique_ptr<SlideTransitionState> state;
    boost::shared_ptr<SwipeTurnPlugin> turn;
};

TEST_F(Animation, TheCurveIsAQuadraticEaseInOutWithItsInverse)
{
    // The first half is 2t², so 0.25 gives 0.125; the second mirrors it as 1 - 2(1 - t)², so 0.75
    // gives 1 - 2 x 0.0625 = 0.875. The halves meet at 0.5.
    EXPECT_DOUBLE_EQ(0.0, SlideTransitionState::easeInOut(0));
    EXPECT_DOUBLE_EQ(0.125, SlideTransitionState::easeInOut(0.25));
    EXPECT_DOUBLE_EQ(0.5, SlideTransitionState::easeInOut(0.5));
    EXPECT_DOUBLE_EQ(0.875, SlideTransitionState::easeInOut(0.75));
    EXPECT_DOUBLE_EQ(1.0, SlideTransitionState::easeInOut(1));
    // 0.0625 is a power of two, so the sum has no rounding error and the loop does reach t = 1.
    for (double t = 0; t <= 1.0; t += 0.0625)
        EXPECT_NEAR(t, SlideTransitionState::easeInOutInverse(SlideTransitionState::easeInOut(t)), 1e-12) << t;
}

TEST_F(Animation, AnAnimationBeginsWhereTheSlideStands)
{
    for (double start : {0.0, 0.1, 0.3, 0.6, 0.95, -0.2, -0.5, -0.8}) {
        for (float velocity : {600.0f, -600.0f}) {
            // Without the reset, the animation left by the previous pass would swallow the swipe.
            state->reset();
            // A swipe ending at the start place sets the direction from its speed.
            boost::shared_ptr<SlideTransitionState::Transaction> transaction = state->beginGesture(navigation, 400, 300);
            ASSERT_TRUE(state->handleEvent(transaction,
                                           datum(UIData::Swipe, static_cast<float>(400 + start * 800), 300, velocity),
                                           Rect25D(0, 0, 800, 600, 0), *turn));
            ASSERT_TRUE(state->isAnimating());
            // No time has passed since the swipe, so this update must give back the start place.
            // That requires the animation to begin part of the way along the curve: from 0.3
            // toward 1, sqrt(0.3 / 2), about 0.387 of the duration, counts as already spent.
            ASSERT_TRUE(state->update(clock.now()));
            EXPECT_NEAR(start, state->getProgress(), 1e-5) << start << " at " << velocity;
            ASSERT_TRUE(step(1000));
            EXPECT_EQ(velocity > 0, state->getProgress() > start) << start << " at " << velocity;
        }
    }
}

TEST_F(Animation, UpdateWithoutAnAnimationChangesNothing)
{
    displace(0.3);
    EXPECT_FALSE(state->update(clock.now()));
    EXPECT_DOUBLE_EQ(0.3, state->getProgress());
    // Idle means that no animation is running, not that the page is at rest: the slide still
    // stands at 0.3.
    EXPECT_TRUE(state->isIdle());
}

TEST_F(Animation, ASettleTakesThreeHundredMillisecondsOrTwoHundredInAFastFlip)
{
    for (bool fast : {false, true}) {
        state.reset(new SlideTransitionState(clock.function()));
        // This touch only gives the next one something to be timed against; the gap of 499 or 500
        // ms then selects the duration.
        state->beginGesture(navigation, 400, 300);
        clock.advanceMilliseconds(fast ? 499 : 500);
        boost::shared_ptr<SlideTransitionState::Transaction> transaction = state->beginGesture(navigation, 400, 300);
        // A swipe from rest runs the whole curve.
        ASSERT_TRUE(state->handleEvent(transaction, datum(UIData::Swipe, 400, 300, 600), Rect25D(0, 0, 800, 600, 0),
                                       *turn));
        int64_t const duration = fast ? 200000 : 300000;
        EXPECT_EQ(duration, state->getDuration());
        ASSERT_TRUE(step(duration / 2));
        EXPECT_TRUE(state->isAnimating());
        EXPECT_NEAR(0.5, state->getProgress(), 1e-9);
        // This stops 10 microseconds before the end, and the following step of 20 passes it by 10.
        // The finish is therefore pinned to the duration, and the progress becomes exactly 1 and
        // not merely close to it.
        ASSERT_TRUE(step(duration / 2 - 10));
        EXPECT_TRUE(state->isAnimating());
        ASSERT_TRUE(step(20));
        EXPECT_TRUE(state->isFinished());
        EXPECT_EQ(1.0, state->getProgress());
    }
}

TEST_F(Animation, ASpringBackWhoseFrameLandsOnTheEndStaysAtRest)
{
    displace(0.3);
    state->release();
    ASSERT_EQ(-1, state->getDirection());
    // The curve has 1 - 0.3 = 0.7 of its way behind it.
    int64_t const covered = static_cast<int32_t>((1 - std::sqrt(0.5 * 0.3)) * 300000);
    // 1 - sqrt(0.15) is about 0.6127, so 183810 of the 300000 microseconds are already covered and
    // 116190 remain. The frame lands on the end itself, which must count as finished.
    ASSERT_TRUE(step(300000 - covered));
    EXPECT_TRUE(state->isFinished());
    EXPECT_EQ(0.0, state->getProgress());
    // Nothing carries it past rest afterwards.
    EXPECT_FALSE(step(16000));
    EXPECT_EQ(0.0, state->getProgress());
}

TEST_F(Animation, AtTheEndTheSlideSnapsToTheWholeValueOfItsDirection)
{
    struct Case {
        double start;
        double end;
    } const cases[] = {{0.6, 1.0}, {0.3, 0.0}, {-0.6, -1.0}, {-0.3, 0.0}};
    for (Case const& c : cases) {
        state->reset();
        displace(c.start);
        state->release();
        // 50 ms is too short to finish even at the fast duration of 200 ms: from 0.6 about 0.447
        // of the curve is left, 89 ms, and from 0.3 about 0.387, 77 ms. The step of 400 ms then
        // overshoots, and the end value must still be exact.
        ASSERT_TRUE(step(50000));
        EXPECT_TRUE(state->isAnimating());
        ASSERT_TRUE(step(400000)); // a late frame
        EXPECT_TRUE(state->isFinished());
        EXPECT_EQ(c.end, state->getProgress()) << c.start;
    }
}

TEST_F(Animation, ACancelGoesBackToRestAndKeepsOrDropsTheProgress)
{
    displace(0.4);
    state->cancel(true);
    EXPECT_TRUE(state->isCancelled());
    EXPECT_DOUBLE_EQ(0.4, state->getProgress());
    // Keeping the progress means sliding back from it: 0.4 toward 0 is direction -1.
    EXPECT_EQ(-1, state->getDirection());
    EXPECT_TRUE(state->isAnimating());
    // A release while cancelled chooses nothing new.
    state->release();
    EXPECT_EQ(-1, state->getDirection());

    state->reset();
    EXPECT_FALSE(state->isCancelled());
    displace(-0.4);
    state->cancel(false);
    // Dropping the progress puts the slide at 0 at once, with no direction to move in. The
    // animation still has to run out before the state is finished, hence a step one microsecond
    // longer than the slower duration.
    EXPECT_EQ(0.0, state->getProgress());
    EXPECT_EQ(0, state->getDirection());
    ASSERT_TRUE(step(300001));
    EXPECT_TRUE(state->isFinished());
    EXPECT_EQ(0.0, state->getProgress());
}

} // namespace
