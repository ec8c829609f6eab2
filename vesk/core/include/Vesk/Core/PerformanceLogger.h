#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Utils/ThreadSafeQueue.h>

#include <boost/chrono/system_clocks.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

namespace Vesk {
namespace Core {

// A timed measurement: what was measured (id), a count, and the start and end times. A plain
// value: copies copy the four fields and nothing is pushed by a metric itself (see
// ScopedPerformanceMetric).
class VESK_CORE_API PerformanceMetric {
public:
    typedef boost::chrono::steady_clock::time_point TimePoint;

    // Starts now; the end is the clock's zero until set.
    PerformanceMetric(int id, int count);
    PerformanceMetric(int id, int count, TimePoint start, TimePoint end);
    PerformanceMetric(PerformanceMetric const& other) = default;
    PerformanceMetric& operator=(PerformanceMetric const& other) = default;
    virtual ~PerformanceMetric();

    int getId() const { return m_id; }
    int getCount() const { return m_count; }
    TimePoint getStartTime() const { return m_start; }
    TimePoint getEndTime() const { return m_end; }
    void setEndTime(TimePoint end) { m_end = end; }

private:
    int m_id;
    int m_count;
    TimePoint m_start;
    TimePoint m_end;
};

// Times a scope: starts a metric on construction and, when the scope ends, stamps its end and
// hands it to PerformanceLogger::pushMetric. Only the guard that made the metric pushes it: a
// copy carries the metric but is not armed.
class VESK_CORE_API ScopedPerformanceMetric {
public:
    ScopedPerformanceMetric(int id, int count);
    ScopedPerformanceMetric(ScopedPerformanceMetric const& other);
    ScopedPerformanceMetric& operator=(ScopedPerformanceMetric const&) = delete;
    ~ScopedPerformanceMetric();

    PerformanceMetric const& getMetric() const { return m_metric; }

private:
    PerformanceMetric m_metric;
    bool m_armed;
};

// The process-wide queue of performance metrics, made on first use and kept until the process
// ends. Safe from any thread. At most 401 metrics wait: a push while more than 400 wait is
// dropped.
class VESK_CORE_API PerformanceLogger {
public:
    typedef Utils::ThreadSafeQueue<PerformanceMetric> Queue;

    static void pushMetric(PerformanceMetric metric);
    // The oldest metric; waits for one when none is queued.
    static boost::shared_ptr<Queue::QueueItem> popMetric();
    static bool isEmpty();

    PerformanceLogger(PerformanceLogger const&) = delete;
    PerformanceLogger& operator=(PerformanceLogger const&) = delete;

private:
    PerformanceLogger();
    ~PerformanceLogger();

    static PerformanceLogger& getInstance();
    void push(PerformanceMetric const& metric);
    boost::shared_ptr<Queue::QueueItem> pop();

    Queue m_queue;
    // Makes the bound check and the push one step.
    boost::mutex m_pushMutex;
};

} // namespace Core
} // namespace Vesk
