// The metrics store: table M_E of "Mets.dat" over one SQLite connection in serialized
// mode, so every operation may come from any thread. Names are stored scrambled. The
// store keeps itself to at most 125000 entries by dropping whole runs, oldest first.
#ifndef TOMECORE_METRICS_SQLITEMETRICSDB_H
#define TOMECORE_METRICS_SQLITEMETRICSDB_H

#include <cstdint>
#include <string>

#include "IPersistentDataBase.h"

struct sqlite3;

namespace tomecore {
namespace metrics {

class SQLiteMetricsDB : public IPersistentDataBase {
public:
    // The opened store in folder/"Mets.dat", or null when it cannot be opened. An empty
    // folder gives SQLite's private temporary database.
    static boost::shared_ptr<SQLiteMetricsDB> open(const std::string &aFolder);

    ~SQLiteMetricsDB() override;
    int insertEntry(boost::shared_ptr<MetricEntry> aEntry, const std::string &aSessionId) override;
    int fetchBatch(std::string &aSessionId, std::string &aMinuteStamp, std::vector<MetricRow> &aRows) override;
    int deleteEntries(const std::vector<MetricRow> &aRows, const std::string &aSessionId) override;
    int countEntries() override;

    static std::string scramble(const std::string &aName);
    static std::string unscramble(const std::string &aStored);

    static const int kMaxEntries = 125000;

private:
    SQLiteMetricsDB() = default;
    void cleanUp();

    sqlite3 *fDb = nullptr;
    int64_t fLastCleanUp = 0;
};

}  // namespace metrics
}  // namespace tomecore

#endif
