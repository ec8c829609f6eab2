// Installing fakes over the default services, and putting the previous set back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/container/PanZoomHandler.h"
#include "services/Services.h"
#include "services/testing/FakeServices.h"

namespace {

// Exercises the set of service pointers that code reaches through quor::services(): the defaults,
// the scoped replacement of some of them, and pan and zoom through both the default and the fake
// interaction service. The two pan-zoom tests make the same kinds of call on a handler. The
// default service applies a zoom immediately, while the fake runs a timed animation that moves
// only when it is stepped with a time, and keeps a log of the calls.
TEST(Services, DefaultsAreInstalledAndComplete)
{
    const quor::Services &s = quor::services();
    EXPECT_EQ(s.sdk, quor::defaultServices().sdk);
    for (const void *p : {(const void *)s.sdk, (const void *)s.containers, (const void *)s.content,
                          (const void *)s.fonts, (const void *)s.graphics, (const void *)s.resources,
                          (const void *)s.interaction})
        EXPECT_NE(p, nullptr);
    EXPECT_FALSE(s.content->openResourceBundle(nullptr));
    EXPECT_FALSE(s.graphics->isGLThread());
}

// A field left null in the new set falls through to the set already installed. That is why the
// inner scope, which names only graphics, still sees the outer fonts.
TEST(Services, ScopedInstallersNestAndRestore)
{
    // Declared outside the block because the sets hold plain pointers to the fakes, which must
    // outlive both installers.
    quor::testing::FakeFontServices fonts;
    quor::testing::FakeGraphicsServices graphics;
    {
        quor::Services outer;
        outer.fonts = &fonts;
        quor::ScopedServices first(outer);
        EXPECT_EQ(quor::services().fonts, &fonts);
        EXPECT_EQ(quor::services().graphics, quor::defaultServices().graphics);
        {
            quor::Services inner;
            inner.graphics = &graphics;
            quor::ScopedServices second(inner);
            EXPECT_EQ(quor::services().fonts, &fonts);
            EXPECT_EQ(quor::services().graphics, &graphics);
        }
        EXPECT_EQ(quor::services().graphics, quor::defaultServices().graphics);
    }
    EXPECT_EQ(quor::services().fonts, quor::defaultServices().fonts);
}

// The duration of 300 has no effect here: position and zoom are at their targets before any step,
// and stepping reports nothing running.
TEST(Services, DefaultPanZoomAppliesAZoomAtOnceAndRunsNothing)
{
    quor::InteractionServices &seam = *quor::defaultServices().interaction;
    quor::PanZoomHandler handler;
    // Sized, so that the zoom leaves room for the offset.
    handler.setViewSize(100, 100, false);
    seam.startPanZoom(handler, 30, 40, 2.0, 300);
    EXPECT_EQ(handler.getZoom(), 2.0);
    EXPECT_EQ(handler.getCurrent().x, 30);
    EXPECT_EQ(handler.getCurrent().y, 40);
    quor::PanZoomSnap snap;
    // Far from the current 40, so a slide or snap that took effect would show in the target below.
    snap.y = 500;
    seam.slidePanZoom(handler, 100, snap);
    seam.snapPanZoom(handler, snap);
    EXPECT_FALSE(seam.stepPanZoom(handler, 1000000));
    EXPECT_EQ(handler.getTarget().y, 40);
    quor::HitRequest tap;
    tap.kind = 3;
    EXPECT_FALSE(seam.handlePanZoomEvent(handler, tap, 10, 10).found());
}

TEST(Services, FakePanZoomRunsEaseInOutFromTheFirstStep)
{
    quor::testing::FakeServiceSet<> fakes;
    quor::InteractionServices &seam = *quor::services().interaction;
    quor::PanZoomHandler handler;
    // Lets the zoom to 3.0 through, and gives the request for 50.0 at the end its limit.
    handler.setMaxZoom(5.0);
    seam.startPanZoom(handler, 100, 0, 3.0, 300);
    // Nothing moves before the first step, which starts the clock wherever it is.
    EXPECT_EQ(handler.getZoom(), 1.0);
    const int64_t origin = 5000000;
    struct Case {
        int64_t elapsedUs;
        double zoom;
        double x;
    } cases[] = {{0, 1.0, 0}, {75000, 1.25, 12.5}, {150000, 2.0, 50}, {225000, 2.75, 87.5}, {300000, 3.0, 100}};
    // The curve is quadratic: at 75 ms of 300 the fraction is 2 * 0.25 * 0.25 = 0.125, so zoom is
    // 1 + 2 * 0.125 = 1.25 and x is 12.5. The step that reaches the end still returns true; only
    // the one after it returns false.
    for (const Case &c : cases) {
        EXPECT_TRUE(seam.stepPanZoom(handler, origin + c.elapsedUs)) << c.elapsedUs;
        EXPECT_DOUBLE_EQ(handler.getZoom(), c.zoom) << c.elapsedUs;
        EXPECT_DOUBLE_EQ(handler.getState().x, c.x) << c.elapsedUs;
    }
    EXPECT_FALSE(fakes.interaction.panZoom.isRunning(handler));
    EXPECT_FALSE(seam.stepPanZoom(handler, origin + 400000));

    // A slide goes to the snap point at the current zoom; a snap moves the target at once
    // and ends a running slide; a zoom outside the range is limited to it.
    quor::PanZoomSnap snap;
    snap.y = 40;
    seam.slidePanZoom(handler, -250, snap);
    EXPECT_TRUE(seam.stepPanZoom(handler, 0));
    EXPECT_TRUE(seam.stepPanZoom(handler, 300000));
    // The zoom is still 3.0 from the first animation, so the snap point 40 lands at 120.
    EXPECT_DOUBLE_EQ(handler.getState().y, 120);
    seam.slidePanZoom(handler, 0, snap);
    snap.y = 7;
    seam.snapPanZoom(handler, snap);
    EXPECT_FALSE(seam.stepPanZoom(handler, 10));
    EXPECT_EQ(handler.getTarget().y, 7);
    // With a duration of 0 the zoom is applied without a step.
    seam.startPanZoom(handler, 0, 0, 50.0, 0);
    EXPECT_EQ(handler.getZoom(), 5.0);
    const std::vector<quor::testing::PanZoomAnimations::Call> calls = fakes.interaction.panZoom.calls();
    // In order: start, slide, slide, snap, start. Index 1 is the slide with velocity -250.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].kind, quor::testing::PanZoomAnimations::kSlide);
    EXPECT_EQ(calls[1].velocity, -250);
    EXPECT_EQ(calls[1].durationMs, 300);
}

}  // namespace
