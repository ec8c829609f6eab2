// The process-wide metric queue: its bound, order and fields, and the scope guard that pushes
// exactly once. Each test case runs in its own process, so each starts with an empty queue.
#include <Vesk/Core/PerformanceLogger.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Vesk::Core::PerformanceLogger;
using Vesk::Core::PerformanceMetric;
using Vesk::Core::ScopedPerformanceMetric;

namespace {

PerformanceMetric::TimePoint at(long long ns)
{
    return PerformanceMetric::TimePoint(boost::chrono::nanoseconds(ns));
}

// Empties the queue and returns how many items it held. Nothing else may pop meanwhile, or the
// queue could run dry between the check and the pop.
int drainCount()
{
    int count = 0;
    while (!PerformanceLogger::isEmpty()) {
        PerformanceLogger::popMetric();
        ++count;
    }
    return count;
}

} // namespace

TEST(PerformanceLogger, KeepsAtMost401WaitingMetricsOldestFirstWithAllFields)
{
    EXPECT_TRUE(PerformanceLogger::isEmpty());
    // One push more than fits. The items read back are 0 to 400, so a full queue refuses the
    // newcomer, number 401, and does not push out the oldest.
    for (int i = 0; i < 402; ++i)
        PerformanceLogger::pushMetric(PerformanceMetric(i, i % 3, at(1000 + i), at(2000 + i)));
    for (int i = 0; i < 401; ++i) {
        ASSERT_FALSE(PerformanceLogger::isEmpty()) << i;
        boost::shared_ptr<PerformanceLogger::Queue::QueueItem> item = PerformanceLogger::popMetric();
        ASSERT_TRUE(item);
        PerformanceMetric const& m = item->get();
        EXPECT_EQ(i, m.getId());
        EXPECT_EQ(i % 3, m.getCount());
        EXPECT_EQ(at(1000 + i), m.getStartTime());
        EXPECT_EQ(at(2000 + i), m.getEndTime());
    }
    EXPECT_TRUE(PerformanceLogger::isEmpty());
}

TEST(PerformanceLogger, BoundHoldsUnderConcurrentPushes)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Four threads make 800 pushes, about twice the limit. The count ends at exactly 401
            // only if checking the bound and adding the item happen as one step.
            for (int i = 0; i < 200; ++i)
                PerformanceLogger::pushMetric(PerformanceMetric(1, 0));
        });
    for (std::thread& t : threads)
        t.join();
    // Counted after the joins, when no push can still be under way.
    EXPECT_EQ(401, drainCount());
}

TEST(PerformanceMetric, CopiesAreValuesAndOnlyTheArmedGuardPushes)
{
    PerformanceMetric metric(5, 1);
    // Until it is set, the end time is the default time point, the clock's epoch.
    EXPECT_EQ(PerformanceMetric::TimePoint(), metric.getEndTime());
    PerformanceMetric copy(metric);
    copy.setEndTime(at(7));
    EXPECT_EQ(PerformanceMetric::TimePoint(), metric.getEndTime());
    EXPECT_EQ(metric.getStartTime(), copy.getStartTime());
    {
        // A metric destroyed pushes nothing.
        PerformanceMetric dropped(9, 1);
    }
    EXPECT_TRUE(PerformanceLogger::isEmpty());

    PerformanceMetric::TimePoint const before = boost::chrono::steady_clock::now();
    {
        ScopedPerformanceMetric guard(17, 0);
        // Copying a guard must not double the push. At the end of the block unarmed is destroyed
        // first and guard second, and together they may leave one item.
        ScopedPerformanceMetric unarmed(guard);
        EXPECT_EQ(17, unarmed.getMetric().getId());
    }
    PerformanceMetric::TimePoint const after = boost::chrono::steady_clock::now();
    boost::shared_ptr<PerformanceLogger::Queue::QueueItem> item = PerformanceLogger::popMetric();
    EXPECT_EQ(17, item->get().getId());
    EXPECT_EQ(0, item->get().getCount());
    // The chain before, start, end, after holds because steady_clock never runs backwards;
    // equality is allowed since two readings can fall on the same tick.
    EXPECT_LE(before, item->get().getStartTime());
    EXPECT_LE(item->get().getStartTime(), item->get().getEndTime());
    EXPECT_LE(item->get().getEndTime(), after);
    item.reset();
    EXPECT_TRUE(PerformanceLogger::isEmpty());
}
