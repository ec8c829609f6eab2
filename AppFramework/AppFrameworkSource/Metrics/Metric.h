// Usage metrics: the description of a metric, one reported entry, the handle of a running
// duration measurement and the sink that entries go to.
#ifndef TOMECORE_METRICS_METRIC_H
#define TOMECORE_METRICS_METRIC_H

#include <string>

#include <boost/shared_ptr.hpp>

namespace tomecore {
namespace metrics {

// Built from (type, name, unit); entries and handles refer to it, so it must outlive them.
class Metric {
public:
    Metric(std::string aType, std::string aName, std::string aUnit)
        : fType(std::move(aType)), fUnit(std::move(aUnit)), fName(std::move(aName))
    {
    }
    std::string getType() const { return fType; }
    std::string getUnit() const { return fUnit; }
    std::string getName() const { return fName; }

private:
    std::string fType;
    std::string fUnit;
    std::string fName;
};

class MetricEntry {
public:
    MetricEntry(const Metric &aMetric, std::string aValue) : fMetric(aMetric), fValue(std::move(aValue)) {}
    const Metric &getMetric() const { return fMetric; }
    std::string getValue() const { return fValue; }
    // "[type]name:valueunit", or "[type]name incremented" without a value.
    std::string toString() const;

private:
    const Metric &fMetric;
    std::string fValue;
};

class ProfilerScope {
public:
    explicit ProfilerScope(const Metric &aMetric) : fMetric(aMetric) {}
    const Metric &getMetric() const { return fMetric; }

private:
    const Metric &fMetric;
};

// Must accept addEntry from several threads at once; never reports failures back.
class IChannel {
public:
    virtual ~IChannel() {}
    virtual void addEntry(boost::shared_ptr<MetricEntry> aEntry) = 0;
};

}  // namespace metrics
}  // namespace tomecore

#endif
