// Allocation entry points of the document SDK and the tracked allocator with its
// process-wide statistics.
#ifndef QUORSDK_SDKMEMORY_H
#define QUORSDK_SDKMEMORY_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "SDKExport.h"

namespace quorsdk {

// The C heap with nothing added; tag and number are accepted and ignored.
QUORSDK_API void *sdkAlloc(std::size_t size, const char *tag, int number);
QUORSDK_API void *sdkCalloc(std::size_t count, std::size_t size);
QUORSDK_API void *sdkRealloc(void *pointer, std::size_t size);
QUORSDK_API void sdkFree(void *pointer);

// Class-level operator new and delete routed to sdkAlloc and sdkFree. A failed
// allocation makes the new-expression yield null (no exception, no construction).
#define QUORSDK_DECLARE_ALLOCATION                                                     \
    static void *operator new(std::size_t size) noexcept                               \
    {                                                                                  \
        return ::quorsdk::sdkAlloc(size, __FILE__, __LINE__);                          \
    }                                                                                  \
    static void operator delete(void *pointer) noexcept { ::quorsdk::sdkFree(pointer); } \
    static void *operator new(std::size_t, void *where) noexcept { return where; }     \
    static void operator delete(void *, void *) noexcept {}

// Standard allocator over sdkAlloc/sdkFree for the SDK's containers.
template <class T>
struct Allocator {
    typedef T value_type;
    Allocator() noexcept {}
    template <class U>
    Allocator(const Allocator<U> &) noexcept {}
    T *allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void *p = sdkAlloc(n * sizeof(T), "quorsdk::Allocator", static_cast<int>(n));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) noexcept { sdkFree(p); }
    template <class U>
    bool operator==(const Allocator<U> &) const noexcept { return true; }
    template <class U>
    bool operator!=(const Allocator<U> &) const noexcept { return false; }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

// Process-wide statistics of the tracked allocator.
struct AllocationStatistics {
    uint64_t totalBytes;       // all tracked allocations plus the signed difference of resizes
    uint32_t allocationCount;
    uint64_t freedBytes;
    uint32_t freeCount;
    uint64_t liveBytes;
    uint32_t liveBlocks;
    uint64_t peakBytes;        // highest live bytes reached by an allocation
    uint32_t blocksAtPeak;
};

// Blocks of the tracked allocator carry a header holding the requested size (32 bits);
// the header is 16 bytes so that the caller's bytes keep the heap's alignment.
constexpr std::size_t kTrackedHeaderSize = 16;
// The largest size whose block (with header) fits in 32 bits.
constexpr std::size_t kTrackedMaxSize = 0xFFFFFFFFu - kTrackedHeaderSize;

// Null when the size is above kTrackedMaxSize or the heap fails; counters change only
// for a block actually obtained.
QUORSDK_API void *trackedAlloc(std::size_t size, const char *tag, int number);
// Null pointer: an allocation. On failure null is returned, the old block stays valid
// and nothing is counted.
QUORSDK_API void *trackedRealloc(void *pointer, std::size_t size, const char *tag, int number);
QUORSDK_API void trackedFree(void *pointer);
QUORSDK_API AllocationStatistics *getAllocationStatistics(AllocationStatistics *out);

// Create and destroy the process-wide GlobalMemoryPool (SDK start and end).
QUORSDK_API void initAllocationTracking();
QUORSDK_API void releaseAllocationTracking();

}  // namespace quorsdk

#endif
