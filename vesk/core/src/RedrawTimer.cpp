#include <Vesk/Utils/RedrawTimer.h>

#include <Vesk/Core/Exception.h>

#include <boost/bind/bind.hpp>
#include <boost/chrono/system_clocks.hpp>

#include <algorithm>
#include <limits>

namespace Vesk {
namespace Utils {

namespace {

int64_t const kNever = std::numeric_limits<int64_t>::max();
int64_t const kLongestWait = int64_t(3600) * 1000000000;

int64_t nowNanoseconds()
{
    return boost::chrono::duration_cast<boost::chrono::nanoseconds>(
               boost::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// a + b for b >= 0, held at kNever instead of overflowing.
int64_t later(int64_t a, int64_t b)
{
    return a > kNever - b ? kNever : a + b;
}

// The count of a duration in nanoseconds, held within what 64 bits hold.
int64_t nanoseconds(int64_t count, int64_t perUnit)
{
    if (count > kNever / perUnit)
        return kNever;
    if (count < -(kNever / perUnit))
        return -(kNever / perUnit) * perUnit;
    return count * perUnit;
}

} // namespace

RedrawTimer::RedrawTimer(bool* flag)
    : m_flag(flag), m_nextTick(kNever), m_lastAdvance(kNever), m_periodMicroseconds(0), m_ticksLeft(0)
{
}

RedrawTimer::~RedrawTimer() { stop(); }

void RedrawTimer::start(boost::chrono::milliseconds delay, boost::chrono::microseconds period, int count)
{
    if (period.count() <= 0)
        throw Core::InvalidArgument("RedrawTimer needs a positive period");
    stop();
    m_periodMicroseconds = period.count();
    m_ticksLeft = count;
    int64_t const delayNs = nanoseconds(delay.count(), 1000000);
    int64_t const now = nowNanoseconds();
    int64_t const first = delayNs >= 0 ? later(now, delayNs) : now + delayNs;
    m_nextTick = first;
    m_lastAdvance = first;
    m_thread = boost::thread(boost::bind(&RedrawTimer::runLoop, this));
}

void RedrawTimer::stop()
{
    if (m_thread.joinable()) {
        m_thread.interrupt();
        m_thread.join();
    }
    m_thread = boost::thread();
    m_nextTick = kNever;
    m_lastAdvance = kNever;
}

bool RedrawTimer::running() const { return m_thread.joinable(); }

unsigned int RedrawTimer::advanceFrames()
{
    int64_t last = m_lastAdvance.load();
    if (last == kNever)
        return 0;
    int64_t const now = nowNanoseconds();
    if (now <= last)
        return 0;
    int64_t const frames = ((now - last) / 1000) / m_periodMicroseconds;
    // The timer thread may have ended the run meanwhile: never is kept then.
    if (frames != 0 && !m_lastAdvance.compare_exchange_strong(last, now))
        return 0;
    return static_cast<unsigned int>(frames);
}

void RedrawTimer::runLoop()
{
    typedef boost::chrono::steady_clock Clock;
    try {
        while (!boost::this_thread::interruption_requested()) {
            // An interruptible wait, an hour at most at a time (a far tick stays far); ends
            // the loop by throwing when interrupted.
            int64_t const until = std::min(m_nextTick.load(), later(nowNanoseconds(), kLongestWait));
            boost::this_thread::sleep_until(Clock::time_point(boost::chrono::nanoseconds(until)));
            if (nowNanoseconds() < m_nextTick.load())
                continue;
            if (m_flag)
                __atomic_store_n(m_flag, true, __ATOMIC_RELEASE);
            // Ticks keep their phase even when one is late.
            m_nextTick = later(m_nextTick.load(), nanoseconds(m_periodMicroseconds, 1000));
            if (m_ticksLeft > 0 && m_ticksLeft-- == 1) {
                m_nextTick = kNever;
                m_lastAdvance = kNever;
                return;
            }
        }
    } catch (boost::thread_interrupted const&) {
    }
}

} // namespace Utils
} // namespace Vesk
