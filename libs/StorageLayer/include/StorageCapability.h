// The storage capabilities this program supports (named, versioned features of a fragment
// database's layout) and the translation of fragment-storage results into SDK results.
// Both tables are built before first use and only read afterwards.
#ifndef QUORSDK_STORAGECAPABILITY_H
#define QUORSDK_STORAGECAPABILITY_H

#include <string>
#include <vector>

#include "SDKExport.h"

namespace quorsdk {

// SDK results that fragment-storage failures turn into.
enum {
    kResultNotImplemented = 15,
    kResultIncompatible = 18,
    kResultNotSupported = 19,
    kResultStorageFailure = 25,
    kResultDiskFull = 27,
    kResultFileSystem = 28,
    kResultNoBranch = 29,
    kResultBusy = 30,
    kResultOutOfMemory = 31,
    kResultInterrupted = 32,
};

struct QUORSDK_API StorageCapability {
    StorageCapability() : version(0) {}
    StorageCapability(const std::string &n, int v) : name(n), version(v) {}

    std::string name;
    int version;
};

class QUORSDK_API StorageCapabilityManager {
public:
    // Adds the capability; a name already present is logged and keeps its row.
    static void registerCapability(const StorageCapability &capability);
    // A row of that name whose version is at least the given one.
    static bool isSupported(const StorageCapability &capability);
    // Appends a copy of every row; 0.
    static int getCapabilities(std::vector<StorageCapability> &out);
};

// The SDK result of a fragment-storage result; unknown codes give 25.
QUORSDK_API int mapStorageError(int storageResult);

}  // namespace quorsdk

#endif
