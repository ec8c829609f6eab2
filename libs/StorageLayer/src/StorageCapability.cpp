/*
 * Keeps a process-wide table of named storage capabilities with their versions, and translates
 * storage result codes into SDK ones. Registration takes the table's lock exclusively, while
 * queries share it. The error translation is a separate constant table and needs no lock.
 */
#include "StorageCapability.h"

#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>

#include <boost/thread/shared_mutex.hpp>

#include "SDKLog.h"

namespace quorsdk {

namespace {

struct CapabilityTable {
    CapabilityTable() { add(StorageCapability("db.schema", 1)); }

    void add(const StorageCapability &capability)
    {
        // The first registration of a name wins. A repeat is logged and dropped, even if it
        // carries a higher version.
        if (!rows.emplace(capability.name, capability).second)
            sdkLog(0, __FILE__, __LINE__, "%s:ERROR: Encountered storage capability %s multiple times\r", kLogError,
                   capability.name.c_str());
    }

    // Taken only by registrations after start-up; reads share it.
    boost::shared_mutex lock;
    std::map<std::string, StorageCapability> rows;
};

// Built on first use at the latest (thread-safe), and during start-up through the flag below.
CapabilityTable &capabilityTable()
{
    static CapabilityTable table;
    return table;
}
const bool g_capabilitiesReady = (capabilityTable(), true);

struct ErrorRow {
    int storage;
    int sdk;
};

// Searched from the top by mapStorageError. Two storage codes, 0 and 1, both become SDK success.
constexpr ErrorRow kErrorMap[] = {
    {0, 0},
    {1, 0},
    {3, kResultStorageFailure},
    {4, kResultOutOfMemory},
    {6, kResultDiskFull},
    {7, kResultFileSystem},
    {8, kResultBusy},
    {9, kResultInterrupted},
    {10, kResultNotImplemented},
    {12, kResultNoBranch},
    {14, 13},
};

}  // namespace

void StorageCapabilityManager::registerCapability(const StorageCapability &capability)
{
    CapabilityTable &table = capabilityTable();
    std::lock_guard<boost::shared_mutex> guard(table.lock);
    table.add(capability);
}

bool StorageCapabilityManager::isSupported(const StorageCapability &capability)
{
    CapabilityTable &table = capabilityTable();
    std::shared_lock<boost::shared_mutex> guard(table.lock);
    auto found = table.rows.find(capability.name);
    // A registered version covers the older ones: with "db.schema" at 1, asking for 1 succeeds and
    // asking for 2 fails.
    return found != table.rows.end() && found->second.version >= capability.version;
}

int StorageCapabilityManager::getCapabilities(std::vector<StorageCapability> &out)
{
    CapabilityTable &table = capabilityTable();
    std::shared_lock<boost::shared_mutex> guard(table.lock);
    try {
        // Appends in name order, the order of the map. If memory runs out, the rows already copied
        // stay in out.
        for (const auto &row : table.rows) out.push_back(row.second);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

int mapStorageError(int storageResult)
{
    for (const ErrorRow &row : kErrorMap)
        if (row.storage == storageResult) return row.sdk;
    // Codes without a row, such as 5, become the general storage failure.
    return kResultStorageFailure;
}

}  // namespace quorsdk
