/*
 * Checks the tracked allocator's counters, limits and alignment, the plain heap functions and the
 * life of the global pool. The statistics are process-wide and are not reset between tests, so the
 * tests compare snapshots taken before and after a step instead of absolute values.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>

#include "MemoryPool.h"
#include "SDKMemory.h"

using namespace quorsdk;

namespace {

AllocationStatistics snapshot()
{
    AllocationStatistics s;
    EXPECT_EQ(getAllocationStatistics(&s), &s);
    return s;
}

void expectSame(const AllocationStatistics &a, const AllocationStatistics &b)
{
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FOLIMOR_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FOLIMOR_UNDER_SANITIZER 1
#endif
#endif

// Caps the address space so that a large heap request fails; restored on destruction.
struct AddressSpaceCap {
    // Stays false when the limit could not be read or set, or under a sanitizer; the test then
    // skips, and the destructor restores nothing.
    rlimit saved{};
    bool active = false;
    AddressSpaceCap()
    {
#ifndef FOLIMOR_UNDER_SANITIZER
        if (getrlimit(RLIMIT_AS, &saved) != 0) return;
        rlimit cap = saved;
        // Only the soft limit is lowered, so the process may raise it again afterwards.
        cap.rlim_cur = rlim_t(1) << 31;  // 2 GiB
        active = setrlimit(RLIMIT_AS, &cap) == 0;
#endif
    }
    ~AddressSpaceCap()
    {
        if (active) setrlimit(RLIMIT_AS, &saved);
    }
};

TEST(SdkMemory, StatisticsFollowAllocationsAndFrees)
{
    AllocationStatistics before = snapshot();
    void *a = trackedAlloc(100, "test", 1);
    void *b = trackedAlloc(50, "test", 2);
    ASSERT_TRUE(a && b);
    trackedFree(a);
    AllocationStatistics after = snapshot();

    // 100 + 50 bytes were allocated and 100 freed, which leaves one live block of 50, while the
    // total still counts all 150.
    EXPECT_EQ(after.liveBytes - before.liveBytes, 50u);
    EXPECT_EQ(after.liveBlocks - before.liveBlocks, 1u);
    EXPECT_EQ(after.totalBytes - before.totalBytes, 150u);
    EXPECT_EQ(after.allocationCount - before.allocationCount, 2u);
    EXPECT_EQ(after.freedBytes - before.freedBytes, 100u);
    EXPECT_EQ(after.freeCount - before.freeCount, 1u);
    // The peak moves only if this test went above the highest level so far, which depends on what
    // ran earlier in the process.
    uint64_t reached = before.liveBytes + 150;
    if (reached > before.peakBytes) {
        EXPECT_EQ(after.peakBytes, reached);
        EXPECT_EQ(after.blocksAtPeak, before.liveBlocks + 2);
    } else {
        EXPECT_EQ(after.peakBytes, before.peakBytes);
    }
    trackedFree(b);
    AllocationStatistics end = snapshot();
    EXPECT_EQ(end.liveBytes, before.liveBytes);
    EXPECT_EQ(end.liveBlocks, before.liveBlocks);
}

TEST(SdkMemory, ShrinkingResizeLowersLiveAndTotal)
{
    auto *p = static_cast<unsigned char *>(trackedAlloc(100, "test", 1));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    AllocationStatistics before = snapshot();
    auto *q = static_cast<unsigned char *>(trackedRealloc(p, 40, "test", 1));
    ASSERT_NE(q, nullptr);
    AllocationStatistics after = snapshot();
    // Shrinking from 100 to 40 takes 60 off both live and total bytes; a resize counts as neither
    // an allocation nor a free.
    EXPECT_EQ(before.liveBytes - after.liveBytes, 60u);
    EXPECT_EQ(before.totalBytes - after.totalBytes, 60u);
    EXPECT_EQ(after.allocationCount, before.allocationCount);
    EXPECT_EQ(after.freeCount, before.freeCount);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.peakBytes, before.peakBytes);
    // The bytes that fit the new size must survive the resize.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], i);

    q = static_cast<unsigned char *>(trackedRealloc(q, 200, "test", 1));
    ASSERT_NE(q, nullptr);
    // Growing from 40 to 200 adds 160 to the live bytes.
    EXPECT_EQ(snapshot().liveBytes - after.liveBytes, 160u);
    trackedFree(q);
}

TEST(SdkMemory, NullResizeIsAnAllocation)
{
    AllocationStatistics before = snapshot();
    void *p = trackedRealloc(nullptr, 64, "test", 1);
    ASSERT_NE(p, nullptr);
    AllocationStatistics after = snapshot();
    EXPECT_EQ(after.allocationCount - before.allocationCount, 1u);
    EXPECT_EQ(after.liveBytes - before.liveBytes, 64u);
    trackedFree(p);
    trackedFree(nullptr);
    // Two frees were called but only one is counted, because the null pointer is ignored.
    EXPECT_EQ(snapshot().freeCount - before.freeCount, 1u);
}

TEST(SdkMemory, OversizedRequestsGiveNullAndCountNothing)
{
    void *kept = trackedAlloc(8, "test", 1);
    ASSERT_NE(kept, nullptr);
    AllocationStatistics before = snapshot();
    // The limit is 0xFFFFFFFF - 16 = 0xFFFFFFEF, so each size lies above it. The last one would
    // become 0 if cut to 32 bits, so it shows that the full width is compared.
    for (std::size_t size : {std::size_t(0xFFFFFFFC), kTrackedMaxSize + 1, std::size_t(0xFFFFFFFF),
                             std::size_t(1) << 40}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(trackedAlloc(size, "test", 1), nullptr);
        EXPECT_EQ(trackedRealloc(nullptr, size, "test", 1), nullptr);
        EXPECT_EQ(trackedRealloc(kept, size, "test", 1), nullptr);
    }
    // The refused resizes must also leave the kept block and its 8 bytes in the statistics.
    expectSame(before, snapshot());
    trackedFree(kept);
}

TEST(SdkMemory, FailedHeapCallRaisesNoCounter)
{
    AddressSpaceCap cap;
    if (!cap.active) GTEST_SKIP() << "address space cannot be capped here";
    void *kept = trackedAlloc(16, "test", 1);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 0x5A, 16);
    AllocationStatistics before = snapshot();
    // 3 GiB is below kTrackedMaxSize, so the request passes the size check and it is the heap that
    // fails under the 2 GiB cap.
    EXPECT_EQ(trackedAlloc(std::size_t(3) << 30, "test", 1), nullptr);
    EXPECT_EQ(trackedRealloc(kept, std::size_t(3) << 30, "test", 1), nullptr);
    expectSame(before, snapshot());
    // A failed resize leaves the old block valid, contents included.
    EXPECT_EQ(static_cast<unsigned char *>(kept)[15], 0x5A);
    trackedFree(kept);
}

TEST(SdkMemory, TrackedBlocksAreAligned)
{
    for (std::size_t size : {1, 3, 8, 17, 100}) {
        void *p = trackedAlloc(size, "test", 1);
        ASSERT_NE(p, nullptr);
        // The 16-byte header shifts the heap's pointer by a whole alignment step, so the caller's
        // pointer stays a multiple of 16 even for odd sizes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        trackedFree(p);
    }
}

TEST(SdkMemory, HeapEntryPoints)
{
    auto *z = static_cast<unsigned char *>(sdkCalloc(10, 4));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(z[i], 0);
    z = static_cast<unsigned char *>(sdkRealloc(z, 80));
    ASSERT_NE(z, nullptr);
    sdkFree(z);
    sdkFree(nullptr);
    void *p = sdkAlloc(32, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    sdkFree(p);

    // Growing to 1000 elements makes the vector reallocate through Allocator several times.
    Vector<int> v;
    for (int i = 0; i < 1000; ++i) v.push_back(i);
    EXPECT_EQ(v[999], 999);
}

struct Counted {
    QUORSDK_DECLARE_ALLOCATION
    int value = 7;
};

TEST(SdkMemory, ClassAllocationGoesThroughTheSdk)
{
    Counted *c = new Counted;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 7);
    delete c;
}

TEST(SdkMemory, GlobalPoolExistsBetweenStartAndEnd)
{
    // Holds only if nothing in this process has started the tracking and left it running.
    EXPECT_EQ(getGlobalMemoryPool(), nullptr);
    AllocationStatistics before = snapshot();
    initAllocationTracking();
    GlobalMemoryPool *pool = getGlobalMemoryPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->index.capacity(), 120u);
    EXPECT_EQ(pool->index.pageCount(), 0u);
    for (unsigned char byte : pool->reserved) EXPECT_EQ(byte, 0);
    // Exactly the page table of 120 pointers is counted, so the pool object itself must not come
    // from the tracked allocator.
    EXPECT_EQ(snapshot().liveBytes - before.liveBytes, 120 * sizeof(MemoryPage *));
    initAllocationTracking();  // a second start keeps the same object
    EXPECT_EQ(getGlobalMemoryPool(), pool);
    releaseAllocationTracking();
    EXPECT_EQ(getGlobalMemoryPool(), nullptr);
    EXPECT_EQ(snapshot().liveBytes, before.liveBytes);
    // Without a pool this deletes null, so a repeated end is harmless.
    releaseAllocationTracking();
}

}  // namespace
