// The store behind the metrics channel: entries kept per program run until published.
#ifndef TOMECORE_METRICS_IPERSISTENTDATABASE_H
#define TOMECORE_METRICS_IPERSISTENTDATABASE_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Metric.h"

namespace tomecore {
namespace metrics {

struct MetricRow {
    int id = 0;
    std::string name;
    std::string value;
    std::string unit;
};

class IPersistentDataBase {
public:
    virtual ~IPersistentDataBase() {}
    // 0 on success.
    virtual int insertEntry(boost::shared_ptr<MetricEntry> aEntry, const std::string &aSessionId) = 0;
    // Up to 30 rows of the run that recorded the oldest entry, within 300 s of it, with
    // that run's id and the oldest entry's minute (yyyyMMddhhmm, UTC). 0 when the query
    // ran; rows may be empty.
    virtual int fetchBatch(std::string &aSessionId, std::string &aMinuteStamp, std::vector<MetricRow> &aRows) = 0;
    // 0 when every row was deleted, 29 when any delete failed.
    virtual int deleteEntries(const std::vector<MetricRow> &aRows, const std::string &aSessionId) = 0;
    // The number of stored entries, -1 on error.
    virtual int countEntries() = 0;
};

}  // namespace metrics
}  // namespace tomecore

#endif
