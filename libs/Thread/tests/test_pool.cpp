/*
 * Exercises a pool of fixed-size elements: which pages exist after a run of allocations and frees,
 * which addresses it accepts, how elements are reallocated, and how several threads share it. A
 * table of short scripts drives the page bookkeeping, and separate tests cover the edge cases. The
 * use counts expected here include a pin: a pool's first page holds one extra use, so it survives
 * the loss of its last element, while other pages go once they are empty.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MemoryPool.h"

using namespace quorsdk;

namespace {

// The number is read through the returned pointer while the local struct is still alive.
uint64_t liveBytes()
{
    AllocationStatistics s;
    return getAllocationStatistics(&s)->liveBytes;
}

// Neighbours must compare strictly less; an index of zero or one page passes without a comparison.
bool indexSorted(const MemoryPoolBase &pool)
{
    for (uint32_t i = 1; i < pool.pageCount(); ++i) {
        if (!(pool.pageAt(i - 1) < pool.pageAt(i))) return false;
    }
    return true;
}

// Operations: "a" allocates the next element, "fN" frees the N-th allocated element.
struct PoolCase {
    const char *name;
    uint32_t perPage;
    std::vector<std::string> ops;
    uint32_t pages;        // indexed pages afterwards
    uint32_t currentUse;   // use count of the current page afterwards
};

// With three per page, three allocations give a use count of 4: three elements and the pin. A
// fourth opens an unpinned page whose count is 1. In the middle-page case elements 3 to 5 fill the
// second page, so freeing them leaves two pages, and the current one still counts just element 6.
const PoolCase kPoolCases[] = {
    {"ThreeStayOnThePinnedPage", 3, {"a", "a", "a"}, 1, 4},
    {"FourthAllocationAddsAPage", 3, {"a", "a", "a", "a"}, 2, 1},
    {"FreeingTheFourthRemovesItsPage", 3, {"a", "a", "a", "a", "f3"}, 1, 4},
    {"FreeingTheFirstThreeKeepsThePinnedPage", 3, {"a", "a", "a", "f0", "f1", "f2"}, 1, 1},
    {"FreedSlotsAreReusedBeforeANewPage", 3, {"a", "a", "a", "f1", "a"}, 1, 4},
    {"SevenMakeThreePages", 3, {"a", "a", "a", "a", "a", "a", "a"}, 3, 1},
    {"EmptyingAMiddlePageReleasesIt", 3,
     {"a", "a", "a", "a", "a", "a", "a", "f3", "f4", "f5"}, 2, 1},
    {"OnePerPage", 1, {"a", "a", "a", "f1"}, 2, 1},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// object's bytes.
void PrintTo(const PoolCase &c, std::ostream *os) { *os << c.name; }

class SdkPoolTable : public ::testing::TestWithParam<PoolCase> {};

TEST_P(SdkPoolTable, PagesFollowUse)
{
    const PoolCase &c = GetParam();
    // Taken before the pool exists, so the comparison after the inner scope covers what its
    // destructor gives back.
    uint64_t before = liveBytes();
    {
        MemoryPoolSingle pool(24, c.perPage);
        std::vector<void *> elements;
        std::set<void *> distinct;
        for (const std::string &op : c.ops) {
            if (op == "a") {
                void *e = pool.alloc(24);
                ASSERT_NE(e, nullptr);
                // A free element keeps the link to the next free one in its first bytes, so this
                // fill would break the free list if the slot were still on it.
                std::memset(e, 0xEE, 24);
                elements.push_back(e);
                distinct.insert(e);
            } else {
                // "f3" gives 3, an index into the allocations made so far; freed ones keep their
                // place.
                std::size_t i = std::stoul(op.substr(1));
                ASSERT_LT(i, elements.size());
                EXPECT_TRUE(pool.free(elements[i]));
                distinct.erase(elements[i]);
                // Null stops the loops below from looking up or freeing this element again.
                elements[i] = nullptr;
            }
        }
        EXPECT_EQ(pool.pageCount(), c.pages);
        EXPECT_TRUE(indexSorted(pool));
        ASSERT_NE(pool.currentPage(), nullptr);
        EXPECT_EQ(pool.currentPage()->useCount, c.currentUse);
        for (void *e : elements) {
            if (!e) continue;
            MemoryPage *page = pool.findPage(e);
            ASSERT_NE(page, nullptr);
            // Elements laid 24 bytes apart would fail here: the second would be off by 8.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 16, 0u);
        }
        for (void *e : elements) {
            if (e) {
                EXPECT_TRUE(pool.free(e));
            }
        }
        EXPECT_EQ(pool.pageCount(), 1u);
        EXPECT_EQ(pool.currentPage()->useCount, 1u);
    }
    EXPECT_EQ(liveBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Sdk, SdkPoolTable, ::testing::ValuesIn(kPoolCases),
                         [](const ::testing::TestParamInfo<PoolCase> &info) { return info.param.name; });

TEST(SdkPool, WrongSizeGivesNull)
{
    MemoryPoolSingle pool(16, 4);
    // One byte too few and one too many are refused alike: the size must match exactly.
    EXPECT_EQ(pool.alloc(15), nullptr);
    EXPECT_EQ(pool.alloc(17), nullptr);
    void *e = pool.alloc(16);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(pool.free(e));
}

TEST(SdkPool, ForeignAddressesAreRefused)
{
    MemoryPoolSingle pool(32, 3);
    auto *e = static_cast<unsigned char *>(pool.alloc(32));
    ASSERT_NE(e, nullptr);
    int onStack = 0;
    EXPECT_FALSE(pool.free(e - 1));       // just before the first element
    EXPECT_FALSE(pool.free(e + 1));       // inside an element
    EXPECT_FALSE(pool.free(&onStack));
    EXPECT_FALSE(pool.free(nullptr));
    EXPECT_EQ(pool.realloc(e + 1, 64), nullptr);
    EXPECT_EQ(pool.realloc(&onStack, 8), nullptr);
    // The refused calls left the element allocated, so its own address still works.
    EXPECT_TRUE(pool.free(e));
}

TEST(SdkPool, ZeroElementsPerPageGivesNull)
{
    uint64_t before = liveBytes();
    {
        MemoryPoolSingle pool(8, 0);
        EXPECT_EQ(pool.alloc(8), nullptr);
        EXPECT_EQ(pool.pageCount(), 0u);
        EXPECT_FALSE(pool.free(&pool));
    }
    EXPECT_EQ(liveBytes(), before);
    EXPECT_EQ(newMemoryPool_page(nullptr, 8, 0), nullptr);
}

TEST(SdkPool, ReallocWithinTheElementKeepsTheAddress)
{
    MemoryPoolSingle pool(40, 3);
    void *e = pool.alloc(40);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(pool.realloc(e, 40), e);
    EXPECT_EQ(pool.realloc(e, 1), e);
    EXPECT_TRUE(pool.free(e));
}

TEST(SdkPool, ReallocBeyondTheElementMovesToTheHeap)
{
    MemoryPoolSingle pool(40, 3);
    auto *e = static_cast<unsigned char *>(pool.alloc(40));
    ASSERT_NE(e, nullptr);
    // Bytes 1 to 40 hold no zero, so a block that was merely cleared could not pass for a copy.
    for (int i = 0; i < 40; ++i) e[i] = static_cast<unsigned char>(i + 1);
    auto *moved = static_cast<unsigned char *>(pool.realloc(e, 100));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, e);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(moved[i], i + 1);
    EXPECT_FALSE(pool.free(moved));
    // The page had two other free slots, so getting e back shows that the freed slot is handed out
    // first.
    EXPECT_EQ(pool.alloc(40), e);  // the element went back to its page
    EXPECT_TRUE(pool.free(e));
    sdkFree(moved);
}

TEST(SdkPool, FailedReallocKeepsTheElement)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address space cannot be capped under the sanitizers' shadow memory";
#else
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit cap = saved;
    // 2 GiB, less than the 3 GiB requested below, so that request must fail. Only the soft limit
    // is lowered, which lets the process raise it again afterwards.
    cap.rlim_cur = rlim_t(1) << 31;
    if (setrlimit(RLIMIT_AS, &cap) != 0) GTEST_SKIP() << "cannot cap the address space";
    MemoryPoolSingle pool(16, 2);
    auto *e = static_cast<unsigned char *>(pool.alloc(16));
    ASSERT_NE(e, nullptr);
    std::memset(e, 0x33, 16);
    EXPECT_EQ(pool.realloc(e, std::size_t(3) << 30), nullptr);
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(e[15], 0x33);
    EXPECT_EQ(pool.currentPage()->useCount, 2u);
    EXPECT_TRUE(pool.free(e));
#endif
}

TEST(SdkPool, IndexGrowsAndStaysSorted)
{
    MemoryPoolSingle pool(8, 1);
    EXPECT_EQ(pool.capacity(), 24u);
    std::vector<void *> elements;
    for (int i = 0; i < 60; ++i) {
        void *e = pool.alloc(8);
        ASSERT_NE(e, nullptr);
        elements.push_back(e);
    }
    EXPECT_EQ(pool.pageCount(), 60u);  // one element per page, the pinned page's included
    // Doubling from 24 gives 48 and then 96, the first of these sizes to hold 60 pages.
    EXPECT_EQ(pool.capacity(), 96u);
    EXPECT_TRUE(indexSorted(pool));
    for (void *e : elements) {
        MemoryPage *page = pool.findPage(e);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(memoryPageFirstElement(page), e);
    }
    for (std::size_t i = 0; i < elements.size(); i += 2) EXPECT_TRUE(pool.free(elements[i]));
    // Thirty elements are freed, but element 0 sits on the pinned page, so 29 of the 60 pages go.
    EXPECT_EQ(pool.pageCount(), 31u);
    EXPECT_TRUE(indexSorted(pool));
    for (std::size_t i = 1; i < elements.size(); i += 2) EXPECT_TRUE(pool.free(elements[i]));
    EXPECT_EQ(pool.pageCount(), 1u);
}

TEST(SdkPool, NewPageJoinsTheRingBeforeItsNeighbour)
{
    MemoryPage *a = newMemoryPool_page(nullptr, 12, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->next, a);
    EXPECT_EQ(a->prev, a);
    EXPECT_EQ(a->useCount, 0u);
    EXPECT_EQ(a->freeHead, memoryPageFirstElement(a));
    EXPECT_EQ(a->end, memoryPageFirstElement(a) + 4 * memoryPageStride(12));
    MemoryPage *b = newMemoryPool_page(a, 12, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(a->prev, b);
    EXPECT_EQ(a->next, b);
    // the free list runs through every element in address order
    int n = 0;
    // Follows the link stored at the start of each free element; null after the fourth ends the
    // walk.
    for (void *e = a->freeHead; e; std::memcpy(&e, e, sizeof e)) ++n;
    EXPECT_EQ(n, 4);
    trackedFree(a);
    trackedFree(b);
}

}  // namespace

namespace {

TEST(SdkPool, ThreadsShareOnePool)
{
    MemoryPoolSingle pool(32, 5);
    std::vector<std::thread> threads;
    std::vector<bool> ok(4, true);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                std::vector<unsigned char *> mine;
                for (int i = 0; i < 40; ++i) {
                    auto *e = static_cast<unsigned char *>(pool.alloc(32));
                    if (!e) { ok[t] = false; return; }
                    // Threads write their own number, 1 to 4, so an element handed to two of them
                    // at once can show up as a foreign byte in the check below.
                    std::memset(e, t + 1, 32);
                    mine.push_back(e);
                }
                for (unsigned char *e : mine) {
                    if (e[0] != t + 1 || e[31] != t + 1 || !pool.free(e)) ok[t] = false;
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    for (bool b : ok) EXPECT_TRUE(b);
    // Up to 160 elements were live at once, five to a page; after the join only the pinned page
    // may remain.
    EXPECT_EQ(pool.pageCount(), 1u);
    EXPECT_EQ(pool.currentPage()->useCount, 1u);
}

}  // namespace
