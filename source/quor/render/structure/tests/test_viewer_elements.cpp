// The component viewer's controls: the size curves, the shared fade, the bar's layout,
// drawing and hit tests, and the overview map, over fake canvases and graphics services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "graphics/RenderTarget.h"
#include "interaction/FadeState.h"
#include "interface/ReaderEvent.h"
#include "render/container/PanZoomHandler.h"
#include "render/structure/ViewerElements.h"
#include "render/structure/ViewerSizeCurves.h"
#include "services/testing/FakeServices.h"
#include "services/testing/FakeViewObjects.h"

using ::testing::_;
using ::testing::FloatEq;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// The curves are built for every case and dropped after it.
class Curves : public ::testing::Test {
protected:
    void SetUp() override { quor::buildViewerSizeCurves(); }
    void TearDown() override { quor::destroyViewerSizeCurves(); }
};

struct CurveCase {
    int32_t curve, width, height, value;
};

TEST_F(Curves, GiveTheStoredValuesOfTheCommonScreensAndAShareOfTheShorterSideElsewhere)
{
    const CurveCase cases[] = {
        {quor::kCurveBarHeight, 1200, 1920, 117},   {quor::kCurveButtonHeight, 1200, 1920, 78},
        {quor::kCurveMargin, 1200, 1920, 70},       {quor::kCurveMapSize, 1200, 1920, 200},
        {quor::kCurveBarHeight, 1920, 1200, 117},   {quor::kCurveButtonHeight, 1920, 1200, 78},
        {quor::kCurveMargin, 1920, 1200, 70},       {quor::kCurveMapSize, 1920, 1200, 200},
        {quor::kCurveMargin, 800, 1280, 47},        {quor::kCurveMapSize, 2560, 1600, 267},
        {quor::kCurveBarHeight, 1000, 1000, 98},    {quor::kCurveMargin, 1000, 1000, 59},
        {quor::kCurveButtonHeight, 600, 800, 39},   {quor::kCurveMapSize, 1200, 1900, 200},
        // Not a stored size: 0.1666 x 1201.
        {quor::kCurveMapSize, 1201, 1920, 200},     {quor::kCurveMapSize, 1300, 1920, 217},
        // No such curve, or a screen without area.
        {0, 1200, 1920, 0},                          {5, 1200, 1920, 0},
        {quor::kCurveMargin, 0, 1920, 0},            {quor::kCurveMargin, -1200, 1920, 0},
    };
    for (const CurveCase &c : cases)
        EXPECT_EQ(quor::viewerSizeCurveValue(c.curve, c.width, c.height), c.value)
            << "curve " << c.curve << " at " << c.width << "x" << c.height;
}

TEST(CurvesUnbuilt, GiveNothingUntilBuiltAndAfterDestroyed)
{
    EXPECT_FALSE(quor::viewerSizeCurvesBuilt());
    EXPECT_EQ(quor::viewerSizeCurveValue(quor::kCurveBarHeight, 1200, 1920), 0);
    quor::buildViewerSizeCurves();
    EXPECT_EQ(quor::viewerSizeCurveValue(quor::kCurveBarHeight, 1200, 1920), 117);
    quor::destroyViewerSizeCurves();
    EXPECT_EQ(quor::viewerSizeCurveValue(quor::kCurveBarHeight, 1200, 1920), 0);
}

// Fading.

TEST(ViewerFade, FadesOutTwoSecondsAfterAWake)
{
    quor::FadeState fade;
    fade.setHoldTime(0.3);
    fade.wake();
    EXPECT_EQ(fade.getHoldTime(), 2.0);
    EXPECT_FALSE(fade.step(1999999));
    EXPECT_EQ(fade.getAnimation(), nullptr);
    EXPECT_EQ(fade.getTarget(), 1.0f);
    EXPECT_FALSE(fade.step(1));
    ASSERT_NE(fade.getAnimation(), nullptr);
    EXPECT_EQ(fade.getTarget(), 0.0f);
    // The fade runs 250 ms, then its value rests.
    EXPECT_TRUE(fade.step(125000));
    EXPECT_FLOAT_EQ(fade.getValue(), 0.5f);
    EXPECT_TRUE(fade.step(125000));
    EXPECT_EQ(fade.getValue(), 0.0f);
    EXPECT_FALSE(fade.step(16000));
    EXPECT_EQ(fade.getAnimation(), nullptr);
    EXPECT_EQ(fade.getRestingValue(), 0.0f);
    // A wake on the hidden value fades it in; shown again, it holds for 2 s once more.
    fade.wake();
    EXPECT_EQ(fade.getTarget(), 1.0f);
    while (fade.step(16000)) {
    }
    EXPECT_EQ(fade.getRestingValue(), 1.0f);
    EXPECT_EQ(fade.getHoldTime(), 2.0);
}

TEST(ViewerFade, AFadeLastsAQuarterSecondPerUnitOfChange)
{
    const float starts[] = {1.0f, 0.5f, 0.25f};
    const int64_t durations[] = {250000, 125000, 62000};
    for (int i = 0; i < 3; ++i) {
        quor::FadeState fade;
        fade.setRestingValue(starts[i]);
        fade.animateTo(0.0f);
        auto *linear = dynamic_cast<quor::FixedDurationAnimation<float> *>(fade.getAnimation().get());
        ASSERT_NE(linear, nullptr);
        EXPECT_EQ(linear->getDuration(), durations[i]) << starts[i];
    }
}

TEST(ViewerFade, ShowAndHoldStaysVisibleUntilReleased)
{
    quor::FadeState fade;
    fade.setRestingValue(0.0f);
    fade.showAndHold();
    EXPECT_TRUE(fade.isHeld());
    EXPECT_EQ(fade.getTarget(), 1.0f);
    for (int i = 0; i < 1000; ++i) fade.step(16000);
    EXPECT_EQ(fade.getValue(), 1.0f);
    EXPECT_EQ(fade.getAnimation(), nullptr);
    fade.releaseAndHide();
    EXPECT_FALSE(fade.isHeld());
    EXPECT_EQ(fade.getTarget(), 0.0f);
    // A release while hidden changes nothing; a held value that is shown does not fade in again.
    quor::FadeState hidden;
    hidden.setRestingValue(0.0f);
    hidden.releaseAndHide();
    EXPECT_EQ(hidden.getAnimation(), nullptr);
    quor::FadeState shown;
    shown.showAndHold();
    EXPECT_EQ(shown.getAnimation(), nullptr);
    EXPECT_EQ(shown.getHoldTime(), 0.0);
}

TEST(ViewerFade, AStepBackCountsNoTime)
{
    quor::FadeState fade;
    fade.step(-5000000);
    EXPECT_EQ(fade.getHoldTime(), 2.0);
}

// The bar.

class ViewerBar : public Curves {
protected:
    void SetUp() override
    {
        Curves::SetUp();
        ON_CALL(fakes.graphics, createColorTheme(_)).WillByDefault(Return(std::make_shared<quor::IColorTheme>()));
    }
    // The bar drawn on a software canvas of the size.
    void layOut(quor::ComponentViewerBar &bar, int32_t width = 1200, int32_t height = 1920)
    {
        bar.draw(std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
            std::make_shared<quor::testing::FakeGC>(quor::kGraphicsSkia), width, height));
    }

    void layOutMap(quor::ContentMap &map)
    {
        map.draw(std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
            std::make_shared<quor::testing::FakeGC>(quor::kGraphicsSkia), 1200, 1920));
    }

    quor::testing::FakeServiceSet<NiceMock> fakes;
    quor::FadeState fade;
};

TEST_F(ViewerBar, IsLaidOutFromTheCurvesOfTheScreen)
{
    quor::ComponentViewerBar bar(&fade, true);
    layOut(bar);
    EXPECT_EQ(bar.frame.width, 1200);
    EXPECT_EQ(bar.frame.height, 117);
    EXPECT_FLOAT_EQ(bar.closeButton.frame.height, 78);
    EXPECT_FLOAT_EQ(bar.closeButton.frame.width, 78);
    EXPECT_FLOAT_EQ(bar.closeButton.frame.x, 1200 - 70 - 78);
    EXPECT_FLOAT_EQ(bar.closeButton.frame.y, 19.5f);
    EXPECT_FLOAT_EQ(bar.backButton.frame.x, 70);
    EXPECT_FLOAT_EQ(bar.backButton.frame.y, 19.5f);
    EXPECT_FLOAT_EQ(bar.backButton.frame.height, 78);
}

TEST_F(ViewerBar, ATapOnTheFadedBarOnlyShowsItAndOneOnTheVisibleBarHidesIt)
{
    quor::ComponentViewerBar bar(&fade, false);
    layOut(bar);
    fade.setRestingValue(0.0f);
    // Even on the close button: the hidden bar only comes back.
    EXPECT_EQ(bar.hitTest(quor::ClickEvent(1100, 50)), quor::ComponentViewerBar::kConsumed);
    EXPECT_TRUE(fade.isHeld());
    EXPECT_EQ(fade.getTarget(), 1.0f);
    while (fade.step(16000)) {
    }
    EXPECT_EQ(bar.hitTest(quor::ClickEvent(600, 50)), quor::ComponentViewerBar::kConsumed);
    EXPECT_FALSE(fade.isHeld());
    EXPECT_EQ(fade.getTarget(), 0.0f);
    // Half-way through the fade a tap outside the buttons is not the bar's.
    fade.step(125000);
    EXPECT_EQ(bar.hitTest(quor::ClickEvent(600, 50)), quor::ComponentViewerBar::kNotHandled);
}

TEST_F(ViewerBar, TheCloseButtonAnswersInABoxAFifthLargerThanItsIcon)
{
    quor::ComponentViewerBar bar(&fade, false);
    layOut(bar);
    const float x = 1052, y = 19.5f, w = 78, h = 78;
    struct Point {
        float x, y;
        int32_t hit;
    };
    const Point points[] = {
        {x + w / 2, y + h / 2, quor::ComponentViewerBar::kClose},
        {x - 0.1f * w + 0.01f, y + 1, quor::ComponentViewerBar::kClose},
        {x + 1.1f * w - 0.01f, y + 1.1f * h - 0.01f, quor::ComponentViewerBar::kClose},
        {x - 0.1f * w - 0.01f, y + h / 2, quor::ComponentViewerBar::kConsumed},
        {x + 1.1f * w + 0.01f, y + h / 2, quor::ComponentViewerBar::kConsumed},
        {x + w / 2, y - 0.1f * h - 0.01f, quor::ComponentViewerBar::kConsumed},
    };
    for (const Point &p : points) {
        quor::FadeState shown;
        quor::ComponentViewerBar probe(&shown, false);
        layOut(probe);
        EXPECT_EQ(probe.hitTest(quor::ClickEvent(p.x, p.y)), p.hit) << p.x << ", " << p.y;
    }
    EXPECT_FLOAT_EQ(bar.closeButton.hitRect.x, x - 0.1f * w);
    EXPECT_FLOAT_EQ(bar.closeButton.hitRect.width, 1.2f * w);
}

TEST_F(ViewerBar, TheBackButtonExistsOnlyInANestedViewer)
{
    quor::ComponentViewerBar nested(&fade, true);
    layOut(nested);
    EXPECT_EQ(nested.hitTest(quor::ClickEvent(100, 50)), quor::ComponentViewerBar::kBack);
    quor::FadeState other;
    quor::ComponentViewerBar top(&other, false);
    layOut(top);
    EXPECT_EQ(top.hitTest(quor::ClickEvent(100, 50)), quor::ComponentViewerBar::kConsumed);
    EXPECT_EQ(other.getTarget(), 0.0f);
}

TEST_F(ViewerBar, PressesAreConsumedAndOtherEventsAreNotTheBars)
{
    quor::ComponentViewerBar bar(&fade, true);
    layOut(bar);
    EXPECT_EQ(bar.hitTest(quor::UnconfirmedClick(1100, 50)), quor::ComponentViewerBar::kConsumed);
    EXPECT_EQ(bar.hitTest(quor::TouchEvent(1100, 50)), quor::ComponentViewerBar::kNotHandled);
    EXPECT_EQ(bar.hitTest(quor::ClickEvent(1100, 50, 2)), quor::ComponentViewerBar::kNotHandled);
    EXPECT_EQ(bar.hitTest(quor::DragEvent(1100, 50, 1, 1)), quor::ComponentViewerBar::kNotHandled);
    EXPECT_EQ(bar.hitTest(quor::HoldEvent(1100, 50)), quor::ComponentViewerBar::kNotHandled);
    EXPECT_EQ(fade.getTarget(), 1.0f);
    EXPECT_FALSE(fade.isHeld());
}

TEST_F(ViewerBar, OnAnOpenGLCanvasItIsDrawnThroughAnOffscreenBufferAtTheFadesOpacity)
{
    auto canvas = std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
        std::make_shared<quor::testing::FakeGC>(quor::kGraphicsOpenGL), 1200, 1920);
    auto buffer = std::make_shared<quor::OffscreenBuffer>();
    EXPECT_CALL(fakes.graphics, createOffscreenBuffer(1200, 117, true)).WillOnce(Return(buffer));
    EXPECT_CALL(fakes.graphics, bindOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _))
        .Times(2)
        .WillRepeatedly(Return(true));
    EXPECT_CALL(fakes.graphics, drawOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _, 0.0f, 0.0f,
                                                    FloatEq(1.0f)));
    EXPECT_CALL(fakes.graphics, drawOffscreenBuffer(std::shared_ptr<quor::OffscreenBuffer>(buffer), _, 0.0f, 0.0f,
                                                    FloatEq(0.5f)));
    quor::ComponentViewerBar bar(&fade, false);
    bar.draw(canvas);
    // The buffer is kept for the same size; the next draw is at the fade's opacity.
    fade.animateTo(0.0f);
    fade.step(125000);
    bar.draw(canvas);
    EXPECT_EQ(canvas->begins, canvas->ends);
}

TEST_F(ViewerBar, DrawsStraightWhenNoBufferCanBeMade)
{
    auto canvas = std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
        std::make_shared<quor::testing::FakeGC>(quor::kGraphicsOpenGL), 1200, 1920);
    EXPECT_CALL(fakes.graphics, createOffscreenBuffer(_, _, _)).WillRepeatedly(Return(nullptr));
    EXPECT_CALL(fakes.graphics, drawOffscreenBuffer(_, _, _, _, _)).Times(0);
    quor::ComponentViewerBar bar(&fade, true);
    bar.draw(canvas);
    EXPECT_EQ(canvas->begins, canvas->ends);
}

// The overview map.

TEST_F(ViewerBar, TheOverviewMapDrawsNothingAndTakesNoTapWhileNotVisible)
{
    auto handler = std::make_shared<quor::PanZoomHandler>();
    handler->setViewSize(2400, 1200, false);
    handler->setMaxZoom(8);
    handler->zoomTo(4);
    quor::ContentMap map(&fade);
    map.setContent(handler, 2400, 1200, 0, 0);
    auto canvas = std::make_shared<NiceMock<quor::testing::FakeCanvas>>(
        std::make_shared<quor::testing::FakeGC>(quor::kGraphicsOpenGL), 1200, 1920);
    EXPECT_CALL(fakes.graphics, createOffscreenBuffer(_, _, _)).WillRepeatedly(Return(nullptr));
    EXPECT_CALL(fakes.graphics, drawStandardIcon(_, _, _, _)).Times(0);
    EXPECT_CALL(fakes.interaction, startPanZoom(_, _, _, _, _)).Times(0);
    map.draw(canvas);
    // 200 on its long side, 70 from the right and bottom edges.
    EXPECT_EQ(map.frame.width, 200);
    EXPECT_EQ(map.frame.height, 100);
    EXPECT_EQ(map.frame.x, 1200 - 70 - 200);
    EXPECT_EQ(map.frame.y, 1920 - 70 - 100);
    EXPECT_FALSE(map.hitTest(quor::ClickEvent(map.frame.x + 10, map.frame.y + 10)));
    EXPECT_FALSE(map.hitTest(quor::UnconfirmedClick(map.frame.x + 10, map.frame.y + 10)));
}

TEST_F(ViewerBar, AVisibleMapZoomsByItsButtons)
{
    auto handler = std::make_shared<quor::PanZoomHandler>();
    handler->setViewSize(1200, 2400, false);
    handler->setMaxZoom(8);
    handler->zoomTo(3);
    ON_CALL(fakes.graphics, getStandardIconSize(_, _, _))
        .WillByDefault(::testing::DoAll(::testing::SetArgReferee<1>(50.0f), ::testing::SetArgReferee<2>(50.0f),
                                        Return(true)));
    quor::ContentMap map(&fade);
    map.visible = true;
    map.setContent(handler, 1200, 2400, 0, 0);
    EXPECT_CALL(fakes.graphics, createOffscreenBuffer(_, _, _)).WillRepeatedly(Return(nullptr));
    layOutMap(map);
    EXPECT_EQ(map.frame.width, 100);
    EXPECT_EQ(map.frame.height, 200);
    EXPECT_CALL(fakes.interaction, startPanZoom(_, 0.0, 0.0, ::testing::DoubleNear(handler->getZoom() + 0.4, 1e-9), 0));
    const quor::Rectangle in = map.zoomInButton.frame;
    EXPECT_TRUE(map.hitTest(quor::UnconfirmedClick(in.x + 1, in.y + 1)));
    EXPECT_TRUE(map.hitTest(quor::ClickEvent(in.x + 1, in.y + 1)));
    EXPECT_FALSE(map.hitTest(quor::ClickEvent(map.frame.x + 50, map.frame.y + 50)));
}

}  // namespace
