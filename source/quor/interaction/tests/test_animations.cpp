// Animation curves, their clocks and ends, and the fading value.
#include <gtest/gtest.h>

#include <cmath>

#include "interaction/Animation.h"
#include "interaction/FadeState.h"

namespace {

using quor::PointF;

// Steps time-driven numbers and points with advance(), in microseconds, and compares getValue()
// with figures worked out by hand. The step that carries an animation to its end still returns
// true and the next returns false, which is what lets the loops here run until advance() fails.
// The fade tests sit one level up: animateTo() builds a fixed-duration animation and getValue()
// follows it, while the resting value stays put. The speed factor behind those durations is
// global, so a test that changes it must restore it.
TEST(Animation, FixedDurationEndsOnTheFrameItReachesItsDuration)
{
    quor::FixedDurationAnimation<double> zoom(200000, 1.0, 3.0);
    quor::FixedDurationAnimation<PointF> offset(200000, PointF{0, 0}, PointF{10, -20});
    quor::FixedDurationAnimation<float> fade(200000, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(zoom.isFinished()) << i;
        EXPECT_TRUE(zoom.advance(50000)) << i;
        EXPECT_TRUE(offset.advance(50000)) << i;
        EXPECT_TRUE(fade.advance(50000)) << i;
    }
    EXPECT_TRUE(zoom.isFinished());
    EXPECT_EQ(zoom.getValue(), 3.0);
    EXPECT_EQ(offset.getValue().x, 10.0f);
    EXPECT_EQ(offset.getValue().y, -20.0f);
    EXPECT_EQ(fade.getValue(), 1.0f);
    // A fifth step finds the clock at its end: it returns false and adds nothing, so the elapsed
    // time stays 200000, not 250000.
    EXPECT_FALSE(zoom.advance(50000));
    EXPECT_FALSE(offset.advance(50000));
    EXPECT_EQ(zoom.getElapsed(), 200000);
}

TEST(Animation, CurvesAtHalfTimeEndAndZeroDuration)
{
    struct Case {
        int64_t t, d;
        double start, delta, want;
    } cases[] = {
        {100000, 200000, 2.0, 6.0, 5.0},   // half way: start + delta / 2
        {200000, 200000, 2.0, 6.0, 8.0},   // the end
        {50000, 200000, 0.0, 8.0, 1.0},    // accelerating: (8 / 2) * 0.5 ^ 2
        {150000, 200000, 0.0, 8.0, 7.0},   // decelerating, symmetric
        {0, 0, 2.0, 6.0, 8.0},             // no duration: the end value
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(quor::easeInOutQuad(&c.t, &c.d, &c.start, &c.delta), c.want) << c.t << "/" << c.d;
        // The y axis mirrors x, so a point curve that mixed its axes or lost a sign would fail.
        const PointF s{float(c.start), float(-c.start)}, d{float(c.delta), float(-c.delta)};
        const PointF p = quor::easeInOutQuad(&c.t, &c.d, &s, &d);
        EXPECT_FLOAT_EQ(p.x, float(c.want));
        EXPECT_FLOAT_EQ(p.y, float(-c.want));
    }
    quor::FixedDurationAnimation<float> instant(0, 0.25f, 0.75f);
    EXPECT_EQ(instant.getValue(), 0.75f);
    EXPECT_TRUE(instant.advance(1));
    EXPECT_TRUE(instant.isFinished());
    quor::FixedDurationAnimation<float> linear(250000, 0.0f, 1.0f);
    // This class moves in a straight line: 100000 / 250000 gives 0.4, where easeInOutQuad would
    // give 0.32.
    linear.advance(100000);
    EXPECT_FLOAT_EQ(linear.getValue(), 0.4f);
}

TEST(Animation, ClockSaturatesInsteadOfWrapping)
{
    quor::FixedDurationAnimation<double> slow(INT64_MAX, 0.0, 1.0);
    slow.advance(INT64_MAX - 10);
    // Ten microseconds are left; adding INT64_MAX to the elapsed time would overflow, so the clock
    // has to stop at the duration.
    EXPECT_TRUE(slow.advance(INT64_MAX));
    EXPECT_TRUE(slow.isFinished());
    EXPECT_EQ(slow.getValue(), 1.0);
}

TEST(Animation, KinematicSlideStopsWhenTheVelocityIsSpent)
{
    // From 1.0 at speed 2 with deceleration 5, the slide lasts 2 / 5 = 0.4 s and covers 2^2 / (2 *
    // 5) = 0.4.
    quor::KinematicSlide<double> slide(1.0, 2.0, 5.0);
    EXPECT_EQ(slide.getDuration(), 400000);
    EXPECT_NEAR(slide.getEndValue(), 1.4, 1e-12);
    EXPECT_FALSE(slide.isFinished());
    EXPECT_TRUE(slide.advance(400000));
    EXPECT_TRUE(slide.isFinished());
    EXPECT_NEAR(slide.getValue(), 1.4, 1e-12);

    quor::KinematicSlide<double> back(2.0, -2.0, 5.0);
    EXPECT_NEAR(back.getEndValue(), 1.6, 1e-12);

    // By the same formula this would last 100 microseconds, but so slow a slide counts as finished
    // from the start.
    quor::KinematicSlide<double> still(1.0, 0.0005, 5.0);
    EXPECT_TRUE(still.isFinished());
    EXPECT_FALSE(still.advance(1000));

    // No deceleration: the slide would never stop; its duration saturates.
    quor::KinematicSlide<double> endless(1.0, 2.0, 0.0);
    EXPECT_EQ(endless.getDuration(), INT64_MAX);
}

TEST(Animation, TargetSlideEntersAtTheCallersSpeed)
{
    const PointF start{0, 0}, target{100, 0};
    // The curve's peak speed for 100 units in 1 s is 10 ln 2 * 100, about 693 units/s.
    quor::TargetPositionSlide<PointF> fast(start, target, PointF{0, 5000}, 1000000);
    // The velocity points along y while the path runs along x, so only its size counts: 5000 is
    // above the peak speed, and the slide is shortened.
    EXPECT_LT(fast.getDuration(), 1000000);
    EXPECT_NEAR(fast.getValue().x, 0.0f, 0.01f);
    EXPECT_EQ(fast.getEndValue().x, 100.0f);
    // The curve has no special case at its ends: it stops within 0.1% of the target.
    while (fast.advance(16000)) {
    }
    EXPECT_NEAR(fast.getValue().x, 100.0f, 0.1f);

    // The speed is hypot(30, 40) = 50, below the peak, so the full second is kept and the curve is
    // entered part way in. The value must still begin exactly at the start point.
    quor::TargetPositionSlide<PointF> slow(start, target, PointF{30, 40}, 1000000);
    EXPECT_EQ(slow.getDuration(), 1000000);
    EXPECT_GT(slow.getEntryTime(), 0);
    EXPECT_EQ(slow.getValue().x, 0.0f);
    EXPECT_EQ(slow.getValue().y, 0.0f);
    while (slow.advance(16000)) {
    }
    EXPECT_NEAR(slow.getValue().x, 100.0f, 0.1f);
    EXPECT_EQ(slow.getEndValue().x, 100.0f);
}

TEST(Animation, TargetSlideWithoutSpeedOrDistanceStartsAtTheCurvesStart)
{
    struct Case {
        PointF target, velocity;
    } cases[] = {{{100, 50}, {0, 0}}, {{0, 0}, {100, 0}}};
    // With no speed there is no later point to enter at, and with no distance a ratio of speed to
    // distance is not finite. Both cases start at entry time 0 and keep the full duration.
    for (const Case &c : cases) {
        quor::TargetPositionSlide<PointF> slide(PointF{0, 0}, c.target, c.velocity, 1000000);
        EXPECT_EQ(slide.getEntryTime(), 0);
        EXPECT_EQ(slide.getElapsed(), 0);
        EXPECT_EQ(slide.getDuration(), 1000000);
        EXPECT_TRUE(std::isfinite(slide.getValue().x));
        EXPECT_NEAR(slide.getValue().x, 0.0f, 0.1f);
        slide.advance(1000000);
        EXPECT_NEAR(slide.getValue().x, c.target.x, 0.1f);
        EXPECT_NEAR(slide.getValue().y, c.target.y, 0.1f);
    }
    quor::TargetPositionSlide<PointF> instant(PointF{0, 0}, PointF{5, 5}, PointF{1, 1}, 0);
    EXPECT_EQ(instant.getValue().x, 5.0f);
}

TEST(Animation, DecaySlideRestsWhereTheDistanceLeftIsBelowTheStop)
{
    quor::ExponentialDecaySlide<PointF> still(PointF{3, 4}, PointF{0, 0}, 7.2f, 0.25);
    // Without velocity there is no distance left to cover, so one step finishes the slide, and
    // that step still returns true.
    EXPECT_TRUE(still.advance(16000));
    EXPECT_TRUE(still.isFinished());
    EXPECT_EQ(still.getValue().x, 3.0f);
    EXPECT_EQ(still.getEndValue().y, 4.0f);

    quor::ExponentialDecaySlide<PointF> fling(PointF{0, 0}, PointF{-1000, 0}, 7.2f, 0.25);
    // The rest position is the start plus velocity times 0.25: -1000 * 0.25 = -250.
    EXPECT_EQ(fling.getEndValue().x, -250.0f);
    int frames = 0;
    while (fling.advance(16000)) ++frames;
    EXPECT_GT(frames, 10);
    // It stops short of the rest position, and the end does not jump there.
    EXPECT_GT(fling.getValue().x, -250.0f);
    EXPECT_LT(fling.getValue().x, -240.0f);
    EXPECT_EQ(fling.getEndValue().x, fling.getValue().x);
}

TEST(FadeState, AnimatesAtTheSpeedFactor)
{
    quor::FadeState fade;
    EXPECT_EQ(fade.getValue(), 1.0f);
    EXPECT_EQ(fade.getHoldTime(), 2.0);
    // The value is already 1, so no animation is made and the pointer stays null.
    fade.animateTo(1.0f);
    EXPECT_EQ(fade.getAnimation(), nullptr);

    fade.setRestingValue(0.0f);
    fade.animateTo(1.0f);
    auto *linear = dynamic_cast<quor::FixedDurationAnimation<float> *>(fade.getAnimation().get());
    ASSERT_NE(linear, nullptr);
    // A fade over the whole range takes 250 ms at the default factor, so half of that gives 0.5
    // below.
    EXPECT_EQ(linear->getDuration(), 250000);
    linear->advance(125000);
    EXPECT_FLOAT_EQ(fade.getValue(), 0.5f);
    EXPECT_EQ(fade.getRestingValue(), 0.0f);
}

TEST(FadeState, AFadeTooLongForItsMillisecondsSaturates)
{
    const int64_t factor = quor::fadeSpeedFactor();
    quor::setFadeSpeedFactor(INT64_MAX);
    quor::FadeState fade;
    fade.animateTo(0.0f);
    // The duration was fixed inside animateTo(), so the factor can go back at once, before a
    // failing ASSERT could leave the test early.
    quor::setFadeSpeedFactor(factor);
    auto *linear = dynamic_cast<quor::FixedDurationAnimation<float> *>(fade.getAnimation().get());
    ASSERT_NE(linear, nullptr);
    // The milliseconds are capped at INT32_MAX before the conversion to microseconds, so the
    // product fits in 64 bits.
    EXPECT_EQ(linear->getDuration(), int64_t(INT32_MAX) * 1000);
    EXPECT_EQ(fade.getValue(), 1.0f);
    EXPECT_EQ(quor::fadeSpeedFactor(), 250);
}

TEST(FadeState, EndsAtAsksWhereTheValueIsHeading)
{
    quor::FadeState fade;
    EXPECT_TRUE(fade.endsAt(1.0f));
    EXPECT_FALSE(fade.endsAt(0.0f));
    fade.animateTo(0.0f);
    // After 100000 of 250000 microseconds the value is about 0.6, yet endsAt() answers for the
    // target, 0.
    fade.getAnimation()->advance(100000);
    EXPECT_GT(fade.getValue(), 0.0f);
    EXPECT_LT(fade.getValue(), 1.0f);
    EXPECT_TRUE(fade.endsAt(0.0f));
    EXPECT_FALSE(fade.endsAt(1.0f));
}

TEST(FadeState, RestartHoldUnlessHeld)
{
    quor::FadeState fade;
    fade.setHoldTime(0.5);
    fade.restartHold();
    EXPECT_EQ(fade.getHoldTime(), 2.0);
    fade.setHoldTime(0.5);
    fade.setHeld(true);
    // While held, the restart leaves the remaining 0.5 alone instead of going back to 2.0.
    fade.restartHold();
    EXPECT_EQ(fade.getHoldTime(), 0.5);
}

}  // namespace
