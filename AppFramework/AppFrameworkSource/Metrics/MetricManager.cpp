/*
 * Turns counts, values and timed spans into entries that all pass through record, which logs them
 * and forwards them to the channel when enabled. An empty value marks a plain count. Running
 * timers live in a map from handle to start time, guarded by the mutex; stopping one removes it
 * and sends the elapsed time through addMetric like any other value.
 */
#include "MetricManager.h"

#include <chrono>
#include <locale>
#include <sstream>

#include <boost/make_shared.hpp>

#include "Logger.h"

namespace tomecore {
namespace metrics {

namespace {

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MetricManager::Clock gClock = &steadyNanoseconds;

}  // namespace

std::string MetricEntry::toString() const
{
    if (fValue.empty()) return "[" + fMetric.getType() + "]" + fMetric.getName() + " incremented";
    return "[" + fMetric.getType() + "]" + fMetric.getName() + ":" + fValue + fMetric.getUnit();
}

MetricManager::MetricManager(boost::shared_ptr<IChannel> aChannel, bool aEnabled)
    : fChannel(std::move(aChannel)), fEnabled(aEnabled)
{
}

MetricManager::~MetricManager()
{
    fChannel.reset();
}

void MetricManager::setClockForTesting(Clock aClock)
{
    gClock = aClock ? aClock : &steadyNanoseconds;
}

void MetricManager::record(const boost::shared_ptr<MetricEntry> &aEntry)
{
    logDebug("%s", aEntry->toString().c_str());
    if (fEnabled && fChannel) fChannel->addEntry(aEntry);
}

void MetricManager::addMetric(const Metric &aMetric)
{
    record(boost::make_shared<MetricEntry>(aMetric, std::string()));
}

void MetricManager::addMetric(const Metric &aMetric, const std::string &aValue)
{
    record(boost::make_shared<MetricEntry>(aMetric, aValue));
}

void MetricManager::addMetric(const Metric &aMetric, int64_t aValue)
{
    std::ostringstream text;
    // The classic locale keeps digits ungrouped, whatever the global locale is.
    text.imbue(std::locale::classic());
    text << aValue;
    addMetric(aMetric, text.str());
}

boost::shared_ptr<ProfilerScope> MetricManager::startTimer(const Metric &aMetric)
{
    boost::shared_ptr<ProfilerScope> scope(new ProfilerScope(aMetric));
    const int64_t now = gClock();
    std::lock_guard<std::mutex> lock(fMutex);
    fTimers[scope] = now;
    return scope;
}

void MetricManager::stopTimer(boost::shared_ptr<ProfilerScope> aScope)
{
    // Read before locking, so that waiting for the mutex does not lengthen the measurement.
    const int64_t now = gClock();
    int64_t start = 0;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        auto it = fTimers.find(aScope);
        if (it == fTimers.end()) return;
        start = it->second;
        // Lookup and erase share one lock, so of two racing stops only one records.
        fTimers.erase(it);
    }
    // Runs after the lock is released; the division truncates, so 2,999,999 ns is recorded as 2.
    addMetric(aScope->getMetric(), static_cast<int64_t>((now - start) / 1000000));
}

void MetricManager::cancelTimer(boost::shared_ptr<ProfilerScope> aScope)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fTimers.erase(aScope);
}

}  // namespace metrics
}  // namespace tomecore
