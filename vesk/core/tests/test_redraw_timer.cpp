// The redraw timer against the steady clock: counted and endless runs, frames since the last
// advance, restarts and refused periods.
#include <Vesk/Core/Exception.h>
#include <Vesk/Utils/RedrawTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

using Vesk::Utils::RedrawTimer;
namespace bc = boost::chrono;

namespace {

// Takes the flag and clears it in one step, so that a tick set between a look and a clear is
// not lost.
bool takeFlag(bool& flag) { return __atomic_exchange_n(&flag, false, __ATOMIC_ACQ_REL); }

// Waits up to the timeout for the flag, clears it and answers whether it came. The default
// only ends a hang: a loaded machine may be slow to run the timer thread.
bool takeTick(bool& flag, std::chrono::milliseconds timeout = std::chrono::milliseconds(30000))
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (!takeFlag(flag)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(RedrawTimer, CountedRunTicksThatManyTimesAndStaysRunningUntilStopped)
{
    bool flag = false;
    RedrawTimer timer(&flag);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(0u, timer.advanceFrames());
    auto const started = std::chrono::steady_clock::now();
    // A period long against a descheduled test thread: two ticks between two looks of the
    // test would set the one flag once.
    int const periodUs = 60000;
    timer.start(bc::milliseconds(0), bc::microseconds(periodUs), 3);
    EXPECT_TRUE(timer.running());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(takeTick(flag)) << "tick " << i;
    // Three distinct ticks: the third comes two periods after the first.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::microseconds(2 * periodUs));
    EXPECT_FALSE(takeTick(flag, std::chrono::milliseconds(100))) << "a fourth tick";
    EXPECT_EQ(0u, timer.advanceFrames());
    EXPECT_TRUE(timer.running());
    timer.stop();
    EXPECT_FALSE(timer.running());
}

TEST(RedrawTimer, EndlessTimerAnswersWholePeriodsSinceTheLastAdvance)
{
    bool flag = false;
    RedrawTimer timer(&flag);
    int const periodMs = 40;
    auto const started = std::chrono::steady_clock::now();
    timer.start(bc::milliseconds(0), bc::microseconds(periodMs * 1000), 0);
    std::this_thread::sleep_until(started + std::chrono::microseconds(periodMs * 3500));
    unsigned const frames = timer.advanceFrames();
    auto const asked = std::chrono::steady_clock::now();
    unsigned const wholePeriods =
        static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(asked - started).count() / periodMs);
    // 3 unless the test thread was held up past the fourth period.
    EXPECT_GE(frames, 3u);
    EXPECT_LE(frames, wholePeriods);
    EXPECT_EQ(0u, timer.advanceFrames());
    EXPECT_TRUE(takeTick(flag));
    timer.stop();
    EXPECT_EQ(0u, timer.advanceFrames());
}

TEST(RedrawTimer, DelayPostponesTheFirstTickAndStartRestarts)
{
    bool flag = false;
    RedrawTimer timer(&flag);
    timer.start(bc::milliseconds(10000), bc::microseconds(1000), 0);
    EXPECT_FALSE(takeTick(flag, std::chrono::milliseconds(100)));
    EXPECT_EQ(0u, timer.advanceFrames()) << "before the first tick";
    timer.start(bc::milliseconds(0), bc::microseconds(1000), 1);
    EXPECT_TRUE(takeTick(flag));
    EXPECT_TRUE(timer.running());
    // The destructor stops a running endless timer without waiting for its delay.
    timer.start(bc::milliseconds(10000), bc::microseconds(1000), 0);
}

TEST(RedrawTimer, PeriodOfZeroOrLessIsRefusedAndStartsNothing)
{
    bool flag = false;
    RedrawTimer timer(&flag);
    for (long long period : {0LL, -16666LL})
        EXPECT_THROW(timer.start(bc::milliseconds(0), bc::microseconds(period), 0), Vesk::Core::InvalidArgument);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(0u, timer.advanceFrames());
    // A refused restart leaves a running timer as it was.
    timer.start(bc::milliseconds(0), bc::microseconds(20000), 0);
    EXPECT_THROW(timer.start(bc::milliseconds(0), bc::microseconds(0), 0), Vesk::Core::InvalidArgument);
    EXPECT_TRUE(timer.running());
    EXPECT_TRUE(takeTick(flag));
}

TEST(RedrawTimer, FarDelaysAndPeriodsNeitherOverflowNorBlockStop)
{
    bool flag = false;
    RedrawTimer timer(&flag);
    timer.start(bc::milliseconds(std::numeric_limits<int64_t>::max()), bc::microseconds(1), 0);
    EXPECT_FALSE(takeTick(flag, std::chrono::milliseconds(50)));
    EXPECT_EQ(0u, timer.advanceFrames());
    timer.start(bc::milliseconds(0), bc::microseconds(std::numeric_limits<int64_t>::max()), 0);
    EXPECT_TRUE(takeTick(flag));
    EXPECT_FALSE(takeTick(flag, std::chrono::milliseconds(50)));
    EXPECT_EQ(0u, timer.advanceFrames());
    auto const stopping = std::chrono::steady_clock::now();
    timer.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
}
