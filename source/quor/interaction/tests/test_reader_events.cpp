// The reader event family: type codes, queries and the values each event carries.
#include <gtest/gtest.h>

#include "interface/ReaderEvent.h"

namespace {

// UnconfirmedClick is built from a position alone, so the count of 1 has to come from the type
// itself. The checks go through a ClickEvent reference, and the last one casts down from
// ReaderEvent to prove the inheritance at run time.
TEST(ReaderEvents, AnUnconfirmedClickIsASingleClick)
{
    const quor::UnconfirmedClick tap(3, 4);
    const quor::ClickEvent &click = tap;
    EXPECT_EQ(click.getType(), quor::kEventUnconfirmedClick);
    EXPECT_EQ(click.getClickCount(), 1);
    EXPECT_TRUE(click.isClick());
    EXPECT_TRUE(click.isLocation());
    EXPECT_EQ(click.getX(), 3.0f);
    EXPECT_EQ(click.getY(), 4.0f);
    EXPECT_NE(dynamic_cast<const quor::ClickEvent *>(static_cast<const quor::ReaderEvent *>(&tap)), nullptr);
}

TEST(ReaderEvents, GesturesCarryTheirVelocitiesAndScales)
{
    // -700.5 and 20.25 are exact in binary, so exact float comparison is sound here.
    const quor::SwipeEvent swipe(1, 2, -700.5f, 20.25f);
    EXPECT_TRUE(swipe.isSwipe());
    EXPECT_EQ(swipe.getVelocityX(), -700.5f);
    EXPECT_EQ(swipe.getVelocityY(), 20.25f);

    // A scale a float would round to 1 survives.
    const quor::PinchEvent pinch(5, 6, 1.0000001);
    EXPECT_EQ(pinch.getScale(), 1.0000001);
    EXPECT_NE(pinch.getScale(), 1.0);
    EXPECT_FALSE(pinch.isPinchSwipe());

    // The kinds nest one way: a pinch swipe also answers as a pinch, while the plain pinch above
    // denies being a pinch swipe.
    const quor::PinchSwipeEvent fling(5, 6, 1.25, -0.375);
    EXPECT_EQ(fling.getType(), quor::kEventPinchSwipe);
    EXPECT_TRUE(fling.isPinch());
    EXPECT_TRUE(fling.isPinchSwipe());
    EXPECT_EQ(fling.getScale(), 1.25);
    EXPECT_EQ(fling.getScaleVelocity(), -0.375);
}

TEST(ReaderEvents, TypeCodesAndQueries)
{
    // The rows borrow pointers to the locals below, which outlive the table.
    struct Case {
        const quor::ReaderEvent *event;
        int32_t type;
        bool click, location;
    };
    const quor::ReaderEvent base;
    const quor::LocationEvent located(1, 1);
    const quor::ClickEvent single(1, 1, 1), twice(1, 1, 2), thrice(1, 1, 3);
    const quor::DragEvent drag(1, 1, 2, 3);
    const quor::HoldReleaseEvent release(0, 0);
    const quor::VortaHoverReleaseEvent hover;
    // A count of 2 gives code 4, while counts 1 and 3 both give 3. The hover release takes no
    // coordinates yet still counts as a location event.
    const Case cases[] = {
        {&base, 0, false, false},      {&located, 0, false, true}, {&single, 3, true, true},
        {&twice, 4, true, true},       {&thrice, 3, true, true},   {&drag, 7, false, true},
        {&release, 6, false, true},    {&hover, 17, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.event->getType(), c.type);
        // The type code is streamed so that a failure shows which row it came from.
        EXPECT_EQ(c.event->isClick(), c.click) << c.type;
        EXPECT_EQ(c.event->isLocation(), c.location) << c.type;
    }
    EXPECT_TRUE(hover.isHoverRelease());
    EXPECT_EQ(drag.getDistanceX(), 2.0f);
    EXPECT_EQ(drag.getDistanceY(), 3.0f);
}

}  // namespace
