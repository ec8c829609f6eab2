/*
 * Times stretches of code and passes the results through one process-wide queue. A scoped metric
 * takes its start time when built and its end time when destroyed, then pushes itself to the
 * single logger; readers collect the items with popMetric().
 */
#include <Vesk/Core/PerformanceLogger.h>

#include <boost/thread/locks.hpp>

namespace Vesk {
namespace Core {

namespace {
// More than this many waiting metrics and new ones are dropped.
int const kMaxWaitingMetrics = 400;
}

PerformanceMetric::PerformanceMetric(int id, int count)
    : m_id(id), m_count(count), m_start(boost::chrono::steady_clock::now()), m_end()
{
}

PerformanceMetric::PerformanceMetric(int id, int count, TimePoint start, TimePoint end)
    : m_id(id), m_count(count), m_start(start), m_end(end)
{
}

PerformanceMetric::~PerformanceMetric() {}

ScopedPerformanceMetric::ScopedPerformanceMetric(int id, int count) : m_metric(id, count), m_armed(true) {}

// The copy is disarmed, so one timed scope puts one metric in the queue however often the object
// is copied.
ScopedPerformanceMetric::ScopedPerformanceMetric(ScopedPerformanceMetric const& other)
    : m_metric(other.m_metric), m_armed(false)
{
}

ScopedPerformanceMetric::~ScopedPerformanceMetric()
{
    if (!m_armed)
        return;
    m_metric.setEndTime(boost::chrono::steady_clock::now());
    try {
        PerformanceLogger::pushMetric(m_metric);
    } catch (...) {
        // Timing never fails the timed scope.
    }
}

PerformanceLogger::PerformanceLogger() {}

PerformanceLogger::~PerformanceLogger() {}

PerformanceLogger& PerformanceLogger::getInstance()
{
    // Never destroyed: a reader may still hold queue items while the process exits.
    static PerformanceLogger* const instance = new PerformanceLogger();
    return *instance;
}

void PerformanceLogger::push(PerformanceMetric const& metric)
{
    // The lock keeps the count check and the push together when several threads push. With 400
    // waiting the metric still goes in and makes 401; at 401 the next one is dropped silently.
    boost::lock_guard<boost::mutex> lock(m_pushMutex);
    if (m_queue.pendingCount() > kMaxWaitingMetrics)
        return;
    m_queue.push(metric);
}

boost::shared_ptr<PerformanceLogger::Queue::QueueItem> PerformanceLogger::pop() { return m_queue.pop(); }

void PerformanceLogger::pushMetric(PerformanceMetric metric) { getInstance().push(metric); }

boost::shared_ptr<PerformanceLogger::Queue::QueueItem> PerformanceLogger::popMetric() { return getInstance().pop(); }

bool PerformanceLogger::isEmpty() { return getInstance().m_queue.empty(); }

} // namespace Core
} // namespace Vesk
