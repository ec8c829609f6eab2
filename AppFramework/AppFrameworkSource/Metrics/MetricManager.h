// The application's entry point for usage metrics: counters, values and durations become
// entries that are logged at DEBUG and, when enabled, handed to the channel. Callable from
// any thread; nothing is reported back to callers.
#ifndef TOMECORE_METRICS_METRICMANAGER_H
#define TOMECORE_METRICS_METRICMANAGER_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "Metric.h"

namespace tomecore {
namespace metrics {

class MetricManager {
public:
    MetricManager(boost::shared_ptr<IChannel> aChannel, bool aEnabled);
    ~MetricManager();
    MetricManager(const MetricManager &) = delete;
    MetricManager &operator=(const MetricManager &) = delete;

    void addMetric(const Metric &aMetric);
    void addMetric(const Metric &aMetric, const std::string &aValue);
    void addMetric(const Metric &aMetric, int64_t aValue);

    // Every call gives a new handle; handles never stopped are dropped with the manager.
    boost::shared_ptr<ProfilerScope> startTimer(const Metric &aMetric);
    // Records the whole milliseconds since startTimer. A handle that is not running
    // records nothing.
    void stopTimer(boost::shared_ptr<ProfilerScope> aScope);
    void cancelTimer(boost::shared_ptr<ProfilerScope> aScope);

    // The monotonic clock in nanoseconds; tests may replace it.
    using Clock = int64_t (*)();
    static void setClockForTesting(Clock aClock);

private:
    void record(const boost::shared_ptr<MetricEntry> &aEntry);

    boost::shared_ptr<IChannel> fChannel;
    const bool fEnabled;
    std::mutex fMutex;
    std::map<boost::shared_ptr<ProfilerScope>, int64_t> fTimers;
};

}  // namespace metrics
}  // namespace tomecore

#endif
