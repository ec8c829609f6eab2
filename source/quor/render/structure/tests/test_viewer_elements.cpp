// The component viewer's controls: the table of their dimensions, the shared fade, the bar's layout,
// drawing and hit tests, and the overview map, over fake canvases and graphics services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/UIDimensions.h"
#include "graphics/RenderTarget.h"
#include "interaction/FadeState.h"
#include "interface/ReaderEvent.h"
#include "render/container/PanZoomHandler.h"
#include "render/structure/ViewerElements.h"
#include "services/testing/FakeServices.h"
#include "services/testing/FakeViewObjects.h"

using ::testing::_;
using ::testing::FloatEq;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// The table is filled for every case and destroyed after it.
class Curves : public ::testing::Test {
protected:
    void SetUp() override { quor::initUIDimensions(); }
    void TearDown() override { quor::destroyUIDimensions(); }
};

// The cases fill this by position, so the order of the fields matters. value is the dimension
// after rounding to a whole number.
struct CurveCase {
    int32_t category, width, height, value;
};

// Tuned sizes and shares can differ, and the rows show which one applies: the margin at 2560x1600
// is the tuned 95, while its share of 0.0585 would give 93.6, rounded to 94. At 1000x1000 the
// share gives 58.5, which rounds up to 59. The map at 1300 wide is 0.1666 x 1300 = 216.58, so 217.
TEST_F(Curves, GiveTheTunedValuesOfTheCommonScreensAndAShareOfTheShorterSideElsewhere)
{
    const CurveCase cases[] = {
        {quor::kUIViewerBarHeight, 1200, 1920, 117},   {quor::kUIViewerButtonHeight, 1200, 1920, 78},
        {quor::kUIViewerMargin, 1200, 1920, 70},       {quor::kUIViewerMapSize, 1200, 1920, 200},
        {quor::kUIViewerBarHeight, 1920, 1200, 117},   {quor::kUIViewerButtonHeight, 1920, 1200, 78},
        {quor::kUIViewerMargin, 1920, 1200, 70},       {quor::kUIViewerMapSize, 1920, 1200, 200},
        {quor::kUIViewerMargin, 800, 1280, 47},        {quor::kUIViewerMapSize, 2560, 1600, 267},
        {quor::kUIViewerMapSize, 800, 1280, 133},      {quor::kUIViewerMapSize, 1280, 800, 133},
        {quor::kUIViewerButtonHeight, 1024, 768, 50},  {quor::kUIViewerMargin, 2560, 1600, 95},
        {quor::kUIViewerBarHeight, 1000, 1000, 98},    {quor::kUIViewerMargin, 1000, 1000, 59},
        {quor::kUIViewerButtonHeight, 600, 800, 39},   {quor::kUIViewerMapSize, 1200, 1900, 200},
        // Not a tuned size: 0.1666 x 1201.
        {quor::kUIViewerMapSize, 1201, 1920, 200},     {quor::kUIViewerMapSize, 1300, 1920, 217},
        // No such category, or a screen without area.
        {0, 1200, 1920, 0},                             {7, 1200, 1920, 0},
        {quor::kUIViewerMargin, 0, 1920, 0},            {quor::kUIViewerMargin, -1200, 1920, 0},
    };
    for (const CurveCase &c : cases)
        EXPECT_EQ(quor::roundedUIDimension(c.category, c.width, c.height), c.value)
            << "category " << c.category << " at " << c.width << "x" << c.height;
}

// Entries hand out unrounded values: 0.065 x 768 is 49.92 here, where the rounded lookup gives 50.
// Sides are unsigned in scaleByShorterSide: read as signed, 0xFFFFFFFF would be -1 and win as the
// shorter side, but the shorter side is 10 and half of it is 5.
TEST_F(Curves, EntriesHoldTheExactValuesBothWaysAndTheScaleOfTheShorterSide)
{
    std::shared_ptr<const quor::UIDimension> map = quor::getUIDimension(quor::kUIViewerMapSize);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->category, quor::kUIViewerMapSize);
    EXPECT_EQ(map->exact.size(), 6u);
    EXPECT_FLOAT_EQ(map->valueFor(800, 1280), 133);
    EXPECT_FLOAT_EQ(map->valueFor(1280, 800), 133);
    std::shared_ptr<const quor::UIDimension> button = quor::getUIDimension(quor::kUIViewerButtonHeight);
    EXPECT_FLOAT_EQ(button->valueFor(1024, 768), 49.92f);
    EXPECT_FLOAT_EQ(button->scale(768, 1024), 0.065f * 768);
    // The tuned value and the scale differ at some tuned sizes.
    std::shared_ptr<const quor::UIDimension> margin = quor::getUIDimension(quor::kUIViewerMargin);
    EXPECT_FLOAT_EQ(margin->valueFor(2560, 1600), 95);
    EXPECT_FLOAT_EQ(margin->scale(2560, 1600), 93.6f);
    // The shorter side of unsigned sides.
    EXPECT_FLOAT_EQ(quor::scaleByShorterSide(0.5f, 0xFFFFFFFFu, 10), 5);
    EXPECT_FLOAT_EQ(quor::scaleByShorterSide(0.5f, 0, 10), 0);

    // An unknown category is added, 0 for every screen, and stays.
    std::shared_ptr<const quor::UIDimension> added = quor::getUIDimension(7);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->category, 7);
    EXPECT_TRUE(added->exact.empty());
    for (int32_t side : {1, 768, 1280, 100000}) EXPECT_FLOAT_EQ(added->valueFor(side, side), 0) << side;
    // The second lookup returns the stored entry, not a new one with equal content.
    EXPECT_EQ(quor::getUIDimension(7), added);
    // Entries stay valid for their holders after the table is destroyed.
    quor::destroyUIDimensions();
    EXPECT_FLOAT_EQ(map->valueFor(800, 1280), 133);
    // The table is empty again, so the lookup makes a fresh entry. added still holds the old one,
    // which rules out a reused address. The entry made here is removed by TearDown.
    EXPECT_NE(quor::getUIDimension(7), added);
}

// Uses no fixture, because it needs a table that has not been filled. That relies on other tests
// leaving the table destroyed.
TEST(CurvesUnbuilt, GiveNothingUntilBuiltAndAfterDestroyed)
{
    EXPECT_FALSE(quor::uiDimensionsInitialized());
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920), 0);
    // A lookup in the unfilled table still returns an entry, but adding it must not make the table
    // count as initialized.
    ASSERT_TRUE(quor::getUIDimension(quor::kUIViewerBarHeight));
    EXPECT_FALSE(quor::uiDimensionsInitialized());
    quor::initUIDimensions();
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920), 117);
    // A second init without a destroy between must keep the values, and the second destroy further
    // down must be harmless.
    quor::initUIDimensions();
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920), 117);
    quor::destroyUIDimensions();
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920), 0);
    quor::destroyUIDimensions();
    EXPECT_FALSE(quor::uiDimensionsInitialized());
}

// One thread fills and destroys the table while three others read it and add entries. Failures are
// counted in an atomic and checked once on the main thread after all threads have ended.
TEST(CurvesUnbuilt, ThreadsReadAndAddWhileTheTableIsMadeAndDestroyed)
{
    std::atomic<bool> stop{false};
    std::thread keeper([&stop] {
        while (!stop) {
            quor::initUIDimensions();
            quor::destroyUIDimensions();
        }
    });
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                const int32_t value = quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920);
                // A reader may find the table empty or filled, so 0 and 117 are both right.
                // Another value would mean it saw an entry half made.
                if (value != 0 && value != 117) ++wrong;
                // The categories run from 10 to 14, none of them known, so each lookup may add an
                // entry. Adding t makes the threads work on different categories at the same i.
                if (quor::roundedUIDimension(10 + (i + t) % 5, 1200, 1920) != 0) ++wrong;
            }
        });
    // The readers are joined before the keeper is stopped, so the table keeps changing for as long
    // as they read.
    for (std::thread &reader : readers) reader.join();
    stop = true;
    keeper.join();
    // A reader can add an entry after the keeper's last destroy, so the table is emptied once more
    // for the tests that follow.
    quor::destroyUIDimensions();
    EXPECT_EQ(wrong.load(), 0);
}

// The bar.

class ViewerBar : public Curves {
protected:
    // This override replaces the one in Curves, so the base must be called to fill the table;
    // otherwise the bar's dimensions would come out as 0.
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

// The buttons are squares of 78, centred in the height of the bar: (117 - 78) / 2 = 19.5. The
// close button ends one margin before the right edge, at x 1052, and the back button starts one
// margin from the left.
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
    // step returns true while the fade is running, so the loop ends with the bar fully visible,
    // which the next tap needs.
    while (fade.step(16000)) {
    }
    EXPECT_EQ(bar.hitTest(quor::ClickEvent(600, 50)), quor::ComponentViewerBar::kConsumed);
    EXPECT_FALSE(fade.isHeld());
    EXPECT_EQ(fade.getTarget(), 0.0f);
    // Half-way through the fade a tap outside the buttons is not the bar's.
    fade.step(125000);
    EXPECT_EQ(bar.hitTest(quor::ClickEvent(600, 50)), quor::ComponentViewerBar::kNotHandled);
}

// The box reaches a tenth of the icon's size beyond each side. With an icon of 78 at 1052 that is
// 7.8, so the box runs from 1044.2 to 1137.8 across and from 11.7 to 105.3 down. The points lie
// 0.01 to either side of these edges, and a tap just outside is still consumed by the bar.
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
        // Each point gets its own fade and bar, because a consumed tap starts hiding the bar and
        // would change the answer to the next one.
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
    // The point is inside the back button, which spans 70 to 148. In a viewer that is not nested
    // the same tap counts as one on the empty bar and hides it.
    EXPECT_EQ(nested.hitTest(quor::ClickEvent(100, 50)), quor::ComponentViewerBar::kBack);
    quor::FadeState other;
    quor::ComponentViewerBar top(&other, false);
    layOut(top);
    EXPECT_EQ(top.hitTest(quor::ClickEvent(100, 50)), quor::ComponentViewerBar::kConsumed);
    EXPECT_EQ(other.getTarget(), 0.0f);
}

// An unconfirmed press is consumed even over the close button, but it neither closes nor fades.
// The fade's target and hold are checked at the end because none of the five events may touch
// them.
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
    // The buffer has the size of the bar, not of the screen. WillOnce makes a second creation fail
    // the test, while binding is expected for both draws.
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
    // Half of the fade from 1 to 0 has passed after this step, which gives the 0.5 expected by the
    // second draw.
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
    // Without a buffer the bar goes directly to the canvas, and its begin and end calls must still
    // balance.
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
    // Content of 2400x1200 is twice as wide as high, so the map is 200 wide and 100 high. The
    // frame is worked out even though the invisible map draws no icon.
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
    // The point is 10 inside the frame, so only the missing visibility can be the reason for the
    // refusal.
    EXPECT_FALSE(map.hitTest(quor::ClickEvent(map.frame.x + 10, map.frame.y + 10)));
    EXPECT_FALSE(map.hitTest(quor::UnconfirmedClick(map.frame.x + 10, map.frame.y + 10)));
}

TEST_F(ViewerBar, AVisibleMapZoomsByItsButtons)
{
    auto handler = std::make_shared<quor::PanZoomHandler>();
    handler->setViewSize(1200, 2400, false);
    handler->setMaxZoom(8);
    handler->zoomTo(3);
    // Arguments 1 and 2 are the output parameters for the icon's size. They give the buttons an
    // extent of 50 to be laid out with.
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
    // Expected exactly once for the two taps below: the press and the confirmed click are both
    // taken, but only one of them may zoom. The target is the current zoom plus 0.4, compared with
    // a tolerance because it is a double.
    EXPECT_CALL(fakes.interaction, startPanZoom(_, 0.0, 0.0, ::testing::DoubleNear(handler->getZoom() + 0.4, 1e-9), 0));
    // Read after the draw, which is what places the button.
    const quor::Rectangle in = map.zoomInButton.frame;
    EXPECT_TRUE(map.hitTest(quor::UnconfirmedClick(in.x + 1, in.y + 1)));
    EXPECT_TRUE(map.hitTest(quor::ClickEvent(in.x + 1, in.y + 1)));
    EXPECT_FALSE(map.hitTest(quor::ClickEvent(map.frame.x + 50, map.frame.y + 50)));
}

}  // namespace
