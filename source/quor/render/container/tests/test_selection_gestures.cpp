// The selection gesture handler made by the composition root: corner zones at 72 dpi, the
// dwell count of tick, and which events it consumes and what it asks of the selection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "interface/Composition.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"
#include "render/container/SelectionGestureHandler.h"
#include "services/testing/FakeViewObjects.h"

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

class SelectionGestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.setDpi(72);
        settings.setWidth(600);
        settings.setHeight(800);
        gestures = quor::rootInteractionServices().createSelectionGestureHandler(0.5, selection, 1000);
        ASSERT_NE(dynamic_cast<quor::__SelectionGestureHandler *>(gestures.get()), nullptr);
    }
    void selecting(bool on)
    {
        ON_CALL(*selection, isSelecting()).WillByDefault(Return(on));
        ON_CALL(*selection, isActive()).WillByDefault(Return(on));
    }
    // A drag from a point by a distance.
    bool drag(float x, float y, float dx, float dy) { return gestures->handleEvent(quor::DragEvent(x, y, dx, dy), settings); }

    quor::Settings settings;
    std::shared_ptr<NiceMock<quor::testing::FakeSelectionHandler>> selection =
        std::make_shared<NiceMock<quor::testing::FakeSelectionHandler>>();
    std::shared_ptr<quor::SelectionGestureHandler> gestures;
};

TEST_F(SelectionGestureTest, DragsEndInCornerZonesOfHalfAnInch)
{
    selecting(true);
    struct Case {
        float endX, endY;
        int32_t turn;
    } cases[] = {
        {20, 20, 2},    // 800 < 1296: the origin corner
        {580, 780, 1},  // 20 from the far corner on both axes
        {570, 770, 0},  // 30 from it: 1800, no zone
        {300, 400, 0},
    };
    for (const Case &c : cases) {
        EXPECT_CALL(*selection, extendSelection(c.endX, c.endY));
        EXPECT_TRUE(drag(c.endX - 10, c.endY - 5, 10, 5));
        EXPECT_EQ(gestures->tick(1001), c.turn) << c.endX << ", " << c.endY;
    }
    auto &handler = dynamic_cast<quor::__SelectionGestureHandler &>(*gestures);
    EXPECT_EQ(handler.getEdgeZone(20, 20, settings), 2);
    quor::Settings noDpi;  // 72 without a dpi
    EXPECT_EQ(handler.getEdgeZone(25, 25, noDpi), 2);
    settings.setDpi(144);
    EXPECT_EQ(handler.getEdgeZone(50, 50, settings), 2);
    // A distance that is not a number, or too large to square, leaves no zone or every zone.
    quor::__SelectionGestureHandler unknown(selection, std::numeric_limits<float>::quiet_NaN(), 1000);
    EXPECT_EQ(unknown.getEdgeZone(0, 0, settings), 0);
    quor::__SelectionGestureHandler huge(selection, std::numeric_limits<float>::max(), 1000);
    EXPECT_EQ(huge.getEdgeZone(300, 400, settings), 2);
}

TEST_F(SelectionGestureTest, TickTurnsOnceEachTimeTheDwellTimeIsExceeded)
{
    selecting(true);
    drag(570, 770, 10, 10);
    EXPECT_EQ(gestures->tick(600), 0);
    EXPECT_EQ(gestures->tick(400), 0);  // 1000 is not more than the dwell time
    EXPECT_EQ(gestures->tick(1), 1);
    EXPECT_EQ(gestures->tick(600), 0);  // the count restarted
    EXPECT_EQ(gestures->tick(401), 1);
    // Time running backwards, or a count at its limit, turns nothing by itself.
    EXPECT_EQ(gestures->tick(-5000), 0);
    EXPECT_EQ(gestures->tick(std::numeric_limits<int32_t>::max()), 1);
    EXPECT_EQ(gestures->tick(std::numeric_limits<int32_t>::max()), 1);
    // Moving to another zone restarts the count; staying keeps it.
    EXPECT_EQ(gestures->tick(900), 0);
    drag(575, 775, 1, 1);
    EXPECT_EQ(gestures->tick(200), 1);
    EXPECT_EQ(gestures->tick(900), 0);
    drag(5, 5, 1, 1);
    EXPECT_EQ(gestures->tick(200), 0);
    EXPECT_EQ(gestures->tick(900), 2);
}

TEST_F(SelectionGestureTest, LeavingSelectionModeClearsTheZoneAtTheNextTick)
{
    selecting(true);
    drag(570, 770, 10, 10);
    selecting(false);
    EXPECT_EQ(gestures->tick(5000), 0);
    selecting(true);
    EXPECT_EQ(gestures->tick(5000), 0);
}

TEST_F(SelectionGestureTest, HoversAreNeverConsumedAndUnconfirmedClicksAreWhileActive)
{
    for (bool active : {false, true}) {
        selecting(active);
        EXPECT_CALL(*selection, clearSelection()).Times(0);
        EXPECT_FALSE(gestures->handleEvent(quor::VortaHoverReleaseEvent(16, 17), settings));
        EXPECT_EQ(gestures->handleEvent(quor::UnconfirmedClick(16, 17), settings), active);
        ::testing::Mock::VerifyAndClearExpectations(selection.get());
    }
}

TEST_F(SelectionGestureTest, HoldStartsASelectionAfterClearingTheOldOne)
{
    EXPECT_CALL(*selection, clearSelection()).WillOnce(Return(1001));
    EXPECT_CALL(*selection, startSelection(30, 40)).WillOnce(Return(1001));
    EXPECT_TRUE(gestures->handleEvent(quor::HoldEvent(30, 40), settings));
    // A page without selection refuses it; a failed clear starts nothing.
    EXPECT_CALL(*selection, clearSelection()).WillOnce(Return(1001)).WillOnce(Return(1002));
    EXPECT_CALL(*selection, startSelection(_, _)).WillOnce(Return(1002));
    EXPECT_FALSE(gestures->handleEvent(quor::HoldEvent(30, 40), settings));
    EXPECT_FALSE(gestures->handleEvent(quor::HoldEvent(30, 40), settings));
}

TEST_F(SelectionGestureTest, TouchOnAHandleGrabsItAndTheNextDragMovesIt)
{
    EXPECT_CALL(*selection, grabHandle(50, 60)).WillOnce(Return(true));
    EXPECT_TRUE(gestures->handleEvent(quor::TouchEvent(50, 60), settings));
    auto &handler = dynamic_cast<quor::__SelectionGestureHandler &>(*gestures);
    EXPECT_TRUE(handler.isHandleGrabbed());
    {
        ::testing::InSequence order;
        EXPECT_CALL(*selection, moveHandle(50, 60));
        EXPECT_CALL(*selection, extendSelection(70, 90));
    }
    EXPECT_TRUE(drag(50, 60, 20, 30));
    EXPECT_FALSE(handler.isHandleGrabbed());
    // While selecting, another event finishes the selection.
    selecting(true);
    EXPECT_CALL(*selection, finishSelection());
    EXPECT_TRUE(gestures->handleEvent(quor::ClickEvent(1, 1), settings));
    // Neither selecting nor grabbed: a click clears an active selection, else passes.
    ON_CALL(*selection, isSelecting()).WillByDefault(Return(false));
    EXPECT_CALL(*selection, clearSelection()).WillOnce(Return(1001));
    EXPECT_TRUE(gestures->handleEvent(quor::ClickEvent(1, 1), settings));
    selecting(false);
    EXPECT_FALSE(gestures->handleEvent(quor::ClickEvent(1, 1), settings));
}

TEST_F(SelectionGestureTest, DefaultFaceHandlesNothing)
{
    auto face = quor::defaultServices().interaction->createSelectionGestureHandler(0.5, selection, 1000);
    EXPECT_FALSE(face->handleEvent(quor::TouchEvent(1, 1), settings));
    EXPECT_EQ(face->tick(5000), 0);
    // A handler made without a selection handler consumes nothing.
    quor::__SelectionGestureHandler empty(nullptr, 0.5f, 1000);
    EXPECT_FALSE(empty.handleEvent(quor::TouchEvent(1, 1), settings));
    EXPECT_EQ(empty.tick(5000), 0);
}

}  // namespace
