/*
 * Checks a queue of waiting component items: the mode it takes from the settings, when it reports
 * itself done, and what an item built from an anchor alone holds. Items go into pending, are read
 * with front and dropped with popFront. isDone turns false while items wait or after
 * markIncomplete, and both clear and reset end the marked state.
 */
#include <gtest/gtest.h>

#include <memory>

#include "interface/Settings.h"
#include "render/structure/AdaptiveComponentQueue.h"

namespace quor {
namespace {

quorsdk::Position anchorAt(uint32_t element)
{
    quorsdk::Position p;
    p.elementId = element;
    return p;
}

TEST(AdaptiveComponentQueue, ModeFollowsTheAdaptiveSettingOnEveryReset)
{
    struct Case {
        int setting;  // -1 unset
        int32_t mode;
    };
    const Case cases[] = {{-1, 241}, {0, 241}, {1, 1}};
    for (const Case &c : cases) {
        auto settings = std::make_shared<Settings>();
        if (c.setting >= 0) settings->setAdaptiveLayout(c.setting == 1);
        AdaptiveComponentQueue queue(settings);
        EXPECT_EQ(queue.getMode(), c.mode) << c.setting;
        // Turns the setting round on the Settings object the queue was built with, so the reset
        // has to read it again and not reuse the first mode.
        settings->setAdaptiveLayout(c.mode != 1);
        queue.reset();
        EXPECT_EQ(queue.getMode(), c.mode == 1 ? 241 : 1) << c.setting;
    }
    EXPECT_EQ(AdaptiveComponentQueue(nullptr).getMode(), 241);
}

TEST(AdaptiveComponentQueue, WaitingItemsKeepItUndoneUntilPlacedOrCleared)
{
    AdaptiveComponentQueue queue(nullptr);
    EXPECT_TRUE(queue.isDone());
    AdaptiveComponentItem none;
    EXPECT_FALSE(queue.front(none));
    // On an empty queue front answers false and popFront has nothing to drop; both have to return
    // quietly.
    queue.popFront();

    queue.pending().emplace_back(anchorAt(4));
    queue.pending().emplace_back(anchorAt(5));
    EXPECT_FALSE(queue.isDone());
    AdaptiveComponentItem first;
    ASSERT_TRUE(queue.front(first));
    EXPECT_EQ(first.getAnchor().elementId, 4u);
    EXPECT_EQ(first.getContainer(), nullptr);
    EXPECT_EQ(first.getSpacing(), 0.0f);
    queue.popFront();
    ASSERT_TRUE(queue.front(first));
    EXPECT_EQ(first.getAnchor().elementId, 5u);
    queue.popFront();
    EXPECT_TRUE(queue.isDone());

    queue.markIncomplete();
    EXPECT_FALSE(queue.isDone());
    queue.placed().emplace_back(anchorAt(1));
    queue.pending().emplace_back(anchorAt(2));
    queue.clear();
    EXPECT_TRUE(queue.isDone());
    EXPECT_TRUE(queue.placed().empty());

    queue.markIncomplete();
    queue.reset();
    EXPECT_TRUE(queue.isDone());
    EXPECT_EQ(queue.getCounter(), 0);
}

TEST(AdaptiveComponentQueue, AnEmptyAnchorIsElementZeroByOffset)
{
    AdaptiveComponentItem item{quorsdk::Position()};
    EXPECT_EQ(item.getAnchor().elementId, 0u);
    EXPECT_EQ(item.getAnchor().value.kind, quorsdk::PositionValue::kOffset);
}

}  // namespace
}  // namespace quor
