#include "SdkHooks.h"

#include <mutex>

#include "SDKMemory.h"
#include "SymbolTable.h"
#include "ion_alloc.h"

namespace {

std::mutex &sdkMutex()
{
    static std::mutex m;
    return m;
}

bool gSdkStarted = false;

}  // namespace

int initializeSdk()
{
    std::lock_guard<std::mutex> lock(sdkMutex());
    if (gSdkStarted) return 0;
    quorsdk::initAllocationTracking();
    ion_allocation_set_page_size(8192, 0);
    quorsdk::SymbolTable::initialize();
    gSdkStarted = true;
    return 0;
}

int terminateSdk()
{
    std::lock_guard<std::mutex> lock(sdkMutex());
    if (!gSdkStarted) return 0;
    quorsdk::SymbolTable::terminate();
    quorsdk::releaseAllocationTracking();
    gSdkStarted = false;
    return 0;
}
