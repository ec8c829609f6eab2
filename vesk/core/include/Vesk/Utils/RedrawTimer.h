#pragma once

#include <Vesk/Core/Export.h>

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>

namespace Vesk {
namespace Utils {

// Sets a caller's flag at a fixed period from a thread of its own, after an initial delay, a
// given number of times or without end, and tells the caller how many whole periods passed
// since it last asked. The flag is not owned and must outlive the timer; the owner reads and
// clears it. start, stop, advanceFrames and the destructor belong to the owner's thread.
class VESK_CORE_API RedrawTimer {
public:
    explicit RedrawTimer(bool* flag);
    // Stops the timer as stop does.
    ~RedrawTimer();

    RedrawTimer(RedrawTimer const&) = delete;
    RedrawTimer& operator=(RedrawTimer const&) = delete;

    // (Re)starts the timer: the first tick after the delay, then one every period; count
    // ticks, or endless for a count of 0 or less. Throws Vesk::Core::InvalidArgument for a
    // period of 0 or less and leaves the timer as it was.
    void start(boost::chrono::milliseconds delay, boost::chrono::microseconds period, int count);
    // Interrupts and joins the thread.
    void stop();
    // True from start until stop, also after the last counted tick.
    bool running() const;
    // Whole periods since the last advance (the first tick at first); the fraction left over
    // is dropped. 0 when stopped or after the last counted tick.
    unsigned int advanceFrames();

private:
    void runLoop();

    boost::thread m_thread;
    bool* m_flag;
    // Steady-clock nanoseconds; kNever when stopped.
    std::atomic<int64_t> m_nextTick;
    std::atomic<int64_t> m_lastAdvance;
    int64_t m_periodMicroseconds;
    int m_ticksLeft;
};

} // namespace Utils
} // namespace Vesk
