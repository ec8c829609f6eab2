/*
 * Plain heap wrappers, and a tracked allocator that stores each block's size in a header before
 * the caller's bytes. That size lets a resize or free adjust the statistics without being told it.
 * The counters share one mutex, held only while they are updated or copied, not during heap calls.
 */
#include "SDKMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Mutex.h"

namespace quorsdk {

void *sdkAlloc(std::size_t size, const char *, int)
{
    return std::malloc(size);
}

void *sdkCalloc(std::size_t count, std::size_t size)
{
    return std::calloc(count, size);
}

void *sdkRealloc(void *pointer, std::size_t size)
{
    return std::realloc(pointer, size);
}

void sdkFree(void *pointer)
{
    std::free(pointer);
}

namespace {

AllocationStatistics g_statistics = {};

// The statistics mutex lives from static initialisation to program exit and is never
// destroyed, so allocations made by other static destructors stay safe.
Mutex &statisticsMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex *mutex = new (storage) Mutex();
    return *mutex;
}
// Forces the mutex into existence during static initialisation, even if nothing has been allocated
// by then.
const bool g_statisticsMutexReady = (statisticsMutex(), true);

unsigned char *headerOf(void *pointer)
{
    return static_cast<unsigned char *>(pointer) - kTrackedHeaderSize;
}

uint32_t sizeOf(void *pointer)
{
    uint32_t size;
    std::memcpy(&size, headerOf(pointer), sizeof size);
    return size;
}

void *finishBlock(void *block, std::size_t size)
{
    // The narrowing loses nothing, since callers have already refused sizes above kTrackedMaxSize.
    uint32_t stored = static_cast<uint32_t>(size);
    std::memcpy(block, &stored, sizeof stored);
    return static_cast<unsigned char *>(block) + kTrackedHeaderSize;
}

}  // namespace

void *trackedAlloc(std::size_t size, const char *, int)
{
    if (size > kTrackedMaxSize) return nullptr;
    void *block = std::malloc(size + kTrackedHeaderSize);
    if (!block) return nullptr;
    {
        ScopedMutexLock lock(&statisticsMutex());
        g_statistics.liveBytes += size;
        g_statistics.liveBlocks += 1;
        g_statistics.totalBytes += size;
        g_statistics.allocationCount += 1;
        // The block count is taken at the same moment as the new peak, so the two values belong
        // together.
        if (g_statistics.liveBytes > g_statistics.peakBytes) {
            g_statistics.peakBytes = g_statistics.liveBytes;
            g_statistics.blocksAtPeak = g_statistics.liveBlocks;
        }
    }
    return finishBlock(block, size);
}

void *trackedRealloc(void *pointer, std::size_t size, const char *tag, int number)
{
    if (!pointer) return trackedAlloc(size, tag, number);
    if (size > kTrackedMaxSize) return nullptr;
    // The old size must be read before realloc, which may move or release the block. Going from
    // 100 to 40 gives -60; added as an unsigned 64-bit value it wraps round and lowers the
    // counters by 60.
    int64_t difference = static_cast<int64_t>(size) - static_cast<int64_t>(sizeOf(pointer));
    void *block = std::realloc(headerOf(pointer), size + kTrackedHeaderSize);
    if (!block) return nullptr;
    {
        ScopedMutexLock lock(&statisticsMutex());
        g_statistics.liveBytes += static_cast<uint64_t>(difference);
        g_statistics.totalBytes += static_cast<uint64_t>(difference);
    }
    return finishBlock(block, size);
}

void trackedFree(void *pointer)
{
    if (!pointer) return;
    // The size lives inside the block, so it is read before the block is freed.
    uint32_t size = sizeOf(pointer);
    {
        ScopedMutexLock lock(&statisticsMutex());
        g_statistics.liveBytes -= size;
        g_statistics.liveBlocks -= 1;
        g_statistics.freedBytes += size;
        g_statistics.freeCount += 1;
    }
    std::free(headerOf(pointer));
}

AllocationStatistics *getAllocationStatistics(AllocationStatistics *out)
{
    if (!out) return out;
    ScopedMutexLock lock(&statisticsMutex());
    *out = g_statistics;
    return out;
}

}  // namespace quorsdk
