#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ion_alloc.h"
#include "ion_alloc_internal.h"

// Every test starts and ends with an empty pool and the page size unset, as in a new
// process; each frees all its owners before it ends.
class Alloc : public testing::Test {
protected:
    void SetUp() override { ion_allocation_release_pool(); }
    void TearDown() override { ion_allocation_release_pool(); }
};
class AllocPageSize : public Alloc {};
class AllocPool : public Alloc {};
class AllocWithOwner : public Alloc {};
class AllocCopyString : public Alloc {};

TEST_F(AllocPageSize, SmallSizeIsRaisedAndOnlyFirstCallCounts)
{
    EXPECT_EQ(ion_allocation_pool_state().page_size, -1);
    ion_allocation_set_page_size(10, 0);
    EXPECT_EQ(ion_allocation_pool_state().page_size, 20);
    EXPECT_EQ(ion_allocation_pool_state().page_limit, 0);
    ion_allocation_set_page_size(8192, 5);
    EXPECT_EQ(ion_allocation_pool_state().page_size, 20);
    EXPECT_EQ(ion_allocation_pool_state().page_limit, 0);

    // every block is then an oversize block, and allocation still works
    void *owner = ion_allocation_alloc_owner(8);
    ASSERT_NE(owner, nullptr);
    void *p = ion_allocation_alloc_with_owner(owner, 100);
    ASSERT_NE(p, nullptr);
    ion_free_owner(owner);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
}

TEST_F(AllocPageSize, OwnerBeforeSettingTakesDefaults)
{
    void *owner = ion_allocation_alloc_owner(32);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(ion_allocation_pool_state().page_size, 32768);
    EXPECT_EQ(ion_allocation_pool_state().page_limit, 16);
    ion_allocation_set_page_size(8192, 0);
    EXPECT_EQ(ion_allocation_pool_state().page_size, 32768);
    ion_free_owner(owner);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 1);
}

TEST_F(AllocPool, LimitZeroNeverPools)
{
    ion_allocation_set_page_size(8192, 0);
    void *owner = ion_allocation_alloc_owner(64);
    for (int i = 0; i < 10; i++) ASSERT_NE(ion_allocation_alloc_with_owner(owner, 4000), nullptr);
    ion_free_owner(owner);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
}

TEST_F(AllocPool, DefaultsKeepAtMostSixteenPages)
{
    std::vector<void *> owners;
    for (int i = 0; i < 20; i++) owners.push_back(ion_allocation_alloc_owner(100));
    for (void *o : owners) ion_free_owner(o);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 16);
    void *again = ion_allocation_alloc_owner(100);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 15);
    ion_free_owner(again);
    ion_allocation_release_pool();
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    EXPECT_EQ(ion_allocation_pool_state().page_size, -1);
}

TEST_F(AllocPool, OversizeBlockIsFreedNotPooled)
{
    ion_allocation_set_page_size(8192, -1);
    void *owner = ion_allocation_alloc_owner(16);
    void *big = ion_allocation_alloc_with_owner(owner, 100000);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 100000);
    ion_free_owner(owner);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 1);
}

TEST_F(AllocPool, PageOfAnEarlierSizeIsFreedNotPooled)
{
    ion_allocation_set_page_size(1024, -1);
    void *old = ion_allocation_alloc_owner(16);
    ion_allocation_release_pool();
    ion_allocation_set_page_size(8192, -1);
    ion_free_owner(old);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    void *owner = ion_allocation_alloc_owner(16);
    void *p = ion_allocation_alloc_with_owner(owner, 6000);  // fits one page of the new size
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xCD, 6000);
    ion_free_owner(owner);
}

TEST_F(AllocPool, ReusedPageIsZeroed)
{
    ion_allocation_set_page_size(4096, -1);
    void *owner = ion_allocation_alloc_owner(16);
    void *p = ion_allocation_alloc_with_owner(owner, 2000);
    std::memset(p, 0xFF, 2000);
    ion_free_owner(owner);
    owner = ion_allocation_alloc_owner(16);
    auto *q = (unsigned char *)ion_allocation_alloc_with_owner(owner, 2000);
    for (int i = 0; i < 2000; i++) ASSERT_EQ(q[i], 0) << i;
    ion_free_owner(owner);
}

TEST_F(AllocWithOwner, SizesAreZeroedAlignedMultiples)
{
    ion_allocation_set_page_size(8192, 0);
    void *owner = ion_allocation_alloc_owner(1);
    ASSERT_EQ((uintptr_t)owner % 16, 0u);
    const int sizes[] = {0, 1, 3, 4, 5, 15, 16, 17, 100, 5000, 9000};
    for (int n : sizes) {
        auto *a = (unsigned char *)ion_allocation_alloc_with_owner(owner, n);
        auto *b = (unsigned char *)ion_allocation_alloc_with_owner(owner, 1);
        ASSERT_NE(a, nullptr) << n;
        ASSERT_NE(b, nullptr) << n;
        EXPECT_EQ((uintptr_t)a % 16, 0u) << n;
        EXPECT_EQ((uintptr_t)b % 16, 0u) << n;
        for (int i = 0; i < n; i++) ASSERT_EQ(a[i], 0) << n;
        if (b > a && b - a < 8192) {
            EXPECT_EQ((b - a) % 4, 0) << n;
        }
        if (n > 0) std::memset(a, 0x5A, (size_t)n);
    }
    ion_free_owner(owner);
}

TEST_F(AllocWithOwner, BadRequestsGiveNull)
{
    void *owner = ion_allocation_alloc_owner(16);
    EXPECT_EQ(ion_allocation_alloc_with_owner(owner, -1), nullptr);
    EXPECT_EQ(ion_allocation_alloc_with_owner(owner, INT32_MAX), nullptr);
    EXPECT_EQ(ion_allocation_alloc_with_owner(nullptr, 16), nullptr);
    EXPECT_EQ(ion_allocation_alloc_owner(-5), nullptr);
    EXPECT_EQ(ion_allocation_alloc_owner(INT32_MAX), nullptr);
    ion_free_owner(owner);
    ion_free_owner(nullptr);
}

TEST_F(AllocWithOwner, OversizeBlockKeepsChainHeadServing)
{
    ion_allocation_set_page_size(1024, 0);
    void *owner = ion_allocation_alloc_owner(16);
    ION_ALLOCATION_CHAIN *first = ION_ALLOC_USER_TO_BLOCK(owner);
    ASSERT_NE(ion_allocation_alloc_with_owner(owner, 900), nullptr);  // fills the first block
    BYTE *mid = (BYTE *)ion_allocation_alloc_with_owner(owner, 500);  // new standard page
    ION_ALLOCATION_CHAIN *head = first->chain;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(mid, (BYTE *)ION_ALLOC_BLOCK_TO_USER(head));
    ASSERT_NE(ion_allocation_alloc_with_owner(owner, 2000), nullptr);  // oversize
    EXPECT_EQ(first->chain, head);
    ASSERT_NE(head->next, nullptr);
    EXPECT_GT(head->next->size, 1024);
    BYTE *small = (BYTE *)ion_allocation_alloc_with_owner(owner, 400);
    EXPECT_GE(small, (BYTE *)head);
    EXPECT_LT(small, (BYTE *)head + head->size);
    ion_free_owner(owner);
}

TEST_F(AllocCopyString, ReusesLargeEnoughBufferElseAllocates)
{
    void *owner = ion_allocation_alloc_owner(16);
    char src_bytes[] = "hello";
    char dst_bytes[] = "0123456789";
    ION_STRING src = {5, (BYTE *)src_bytes};
    ION_STRING dst = {10, (BYTE *)dst_bytes};
    ASSERT_EQ(ion_allocation_copy_string(owner, &dst, &src), 0);
    EXPECT_EQ(dst.value, (BYTE *)dst_bytes);
    EXPECT_EQ(dst.length, 5);
    EXPECT_EQ(std::memcmp(dst_bytes, "hello", 5), 0);

    ION_STRING small = {2, (BYTE *)dst_bytes};
    ASSERT_EQ(ion_allocation_copy_string(owner, &small, &src), 0);
    EXPECT_NE(small.value, (BYTE *)dst_bytes);
    EXPECT_EQ(small.length, 5);
    EXPECT_EQ(std::memcmp(small.value, "hello", 5), 0);

    EXPECT_EQ(ion_allocation_copy_string(nullptr, &dst, &src), 2);
    EXPECT_EQ(ion_allocation_copy_string(owner, nullptr, &src), 2);
    EXPECT_EQ(ion_allocation_copy_string(owner, &dst, nullptr), 2);
    ion_free_owner(owner);
}

// ---------------------------------------------------------------- pages kept by threads

#include <atomic>
#include <future>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_ALLOC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TEST_ALLOC_ASAN)
#define TEST_ALLOC_ASAN 1
#endif
#ifdef TEST_ALLOC_ASAN
#include <sanitizer/asan_interface.h>
#endif

class AllocThreads : public Alloc {};

// An owner freed and made again on one thread gets the same page back.
TEST_F(AllocThreads, AThreadTakesBackThePageItGaveBack)
{
    ion_allocation_set_page_size(4096, 16);
    void *owner = ion_allocation_alloc_owner(16);
    ion_free_owner(owner);
    void *again = ion_allocation_alloc_owner(16);
    EXPECT_EQ(again, owner);
    ion_free_owner(again);
}

// With a pool that keeps nothing (the SDK's), a thread keeping its pages gets back the pages
// it freed, outside the pool's count; a nested end keeps them, the outermost lets them go.
TEST_F(AllocThreads, AThreadKeepingItsPagesReusesThemWithoutAPool)
{
    ion_allocation_set_page_size(4096, 0);
    ion_allocation_keep_thread_pages(TRUE);
    void *owner = ion_allocation_alloc_owner(16);
    auto *second = (unsigned char *)ion_allocation_alloc_with_owner(owner, 4048);  // a second page
    ion_free_owner(owner);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    ion_allocation_keep_thread_pages(TRUE);
    ion_allocation_keep_thread_pages(FALSE);  // still kept: the outer keeping goes on
    void *again = ion_allocation_alloc_owner(16);
    auto *secondAgain = (unsigned char *)ion_allocation_alloc_with_owner(again, 4048);
    // the pages come back last freed first: the owner's first page was freed last
    EXPECT_EQ(again, owner);
    EXPECT_EQ(secondAgain, second);
    const int64_t live = ion_allocation_live_blocks();
    ion_free_owner(again);
    EXPECT_EQ(ion_allocation_live_blocks(), live - 2);
    ion_allocation_keep_thread_pages(FALSE);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    // no keeping asked: an extra end changes nothing, and freed pages are not kept
    ion_allocation_keep_thread_pages(FALSE);
    void *later = ion_allocation_alloc_owner(16);
    ion_free_owner(later);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
}

// Pages kept by a thread when the pool is released and set to another size are not handed
// out again as pages of the new size.
TEST_F(AllocThreads, KeptPagesOfAnEarlierSizeAreNotHandedOut)
{
    ion_allocation_set_page_size(4096, 0);
    ion_allocation_keep_thread_pages(TRUE);
    ion_free_owner(ion_allocation_alloc_owner(16));
    ion_allocation_release_pool();
    ion_allocation_set_page_size(8192, 0);
    auto *owner = (unsigned char *)ion_allocation_alloc_owner(16);
    // the whole new page is usable
    auto *p = (unsigned char *)ion_allocation_alloc_with_owner(owner, 8000);
    ASSERT_NE(p, nullptr);
    p[7999] = 1;
    ion_free_owner(owner);
    ion_allocation_keep_thread_pages(FALSE);
}

#ifdef TEST_ALLOC_ASAN
// A pooled page's bytes may not be touched until it is handed out again.
TEST_F(AllocThreads, PooledPagesAreOutOfBounds)
{
    ion_allocation_set_page_size(4096, 16);
    auto *owner = (unsigned char *)ion_allocation_alloc_owner(16);
    auto *p = (unsigned char *)ion_allocation_alloc_with_owner(owner, 100);
    ion_free_owner(owner);
    EXPECT_TRUE(__asan_address_is_poisoned(owner));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 99));
    auto *again = (unsigned char *)ion_allocation_alloc_owner(16);
    ASSERT_EQ(again, owner);
    EXPECT_FALSE(__asan_address_is_poisoned(again + 4000));
    ion_free_owner(again);
}
#endif

// Threads keep pages of their own, but the process never pools more than the limit; pages of
// a thread that ended stay pooled for the others.
TEST_F(AllocThreads, TheLimitHoldsOverAllThreads)
{
    ion_allocation_set_page_size(4096, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int round = 0; round < 200; ++round) {
                std::vector<void *> owners;
                for (int i = 0; i < 1 + (round + t) % 12; ++i) {
                    auto *owner = (unsigned char *)ion_allocation_alloc_owner(16);
                    ASSERT_NE(owner, nullptr);
                    auto *p = (unsigned char *)ion_allocation_alloc_with_owner(owner, 3000);
                    ASSERT_NE(p, nullptr);
                    for (int k = 0; k < 3000; ++k) ASSERT_EQ(p[k], 0);
                    std::memset(p, t + 1, 3000);
                    owners.push_back(owner);
                }
                for (void *owner : owners) ion_free_owner(owner);
                ASSERT_LE(ion_allocation_pool_state().page_count, 16);
            }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(ion_allocation_live_blocks(), 0);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 16);
    std::vector<void *> owners;
    for (int i = 0; i < 16; ++i) owners.push_back(ion_allocation_alloc_owner(16));
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    for (void *owner : owners) ion_free_owner(owner);
}

// A thread holding pages when the pool is released and set to another page size hands out
// pages of the new size only; its old pages are freed, never pooled or reused.
TEST_F(AllocThreads, PagesOfAnEarlierSizeHeldByAThreadAreFreed)
{
    ion_allocation_set_page_size(1024, -1);
    std::promise<void> pooled, resized;
    std::future<void> resizedNow = resized.get_future();
    std::thread holder([&] {
        void *old = ion_allocation_alloc_owner(16);
        ion_free_owner(old);  // kept by this thread
        pooled.set_value();
        resizedNow.wait();
        void *owner = ion_allocation_alloc_owner(16);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(ION_ALLOC_USER_TO_BLOCK(owner)->size, 8192);
        void *p = ion_allocation_alloc_with_owner(owner, 6000);  // one page of the new size
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ION_ALLOC_USER_TO_BLOCK(owner)->chain, nullptr);
        std::memset(p, 0xCD, 6000);
        ion_free_owner(owner);
    });
    pooled.get_future().wait();
    EXPECT_EQ(ion_allocation_pool_state().page_count, 1);
    ion_allocation_release_pool();
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    ion_allocation_set_page_size(8192, -1);
    resized.set_value();
    holder.join();
    // the new page went back to the pool when the thread ended; the old one is gone
    EXPECT_EQ(ion_allocation_pool_state().page_count, 1);
    void *owner = ion_allocation_alloc_owner(16);
    EXPECT_EQ(ION_ALLOC_USER_TO_BLOCK(owner)->size, 8192);
    ion_free_owner(owner);
}

namespace {
// An owner a thread frees while it ends, after the allocator's own list of the thread ended.
struct OwnerFreedAtExit {
    void *owner = nullptr;
    ~OwnerFreedAtExit() { ion_free_owner(owner); }
};
thread_local OwnerFreedAtExit t_owner;
}  // namespace

TEST_F(AllocThreads, APageFreedAsAThreadEndsGoesToTheSharedPool)
{
    ion_allocation_set_page_size(4096, 16);
    std::thread([] {
        OwnerFreedAtExit &held = t_owner;  // made before the allocator's list of this thread
        held.owner = ion_allocation_alloc_owner(16);
    }).join();
    EXPECT_EQ(ion_allocation_live_blocks(), 0);
    EXPECT_EQ(ion_allocation_pool_state().page_count, 1);
    void *owner = ion_allocation_alloc_owner(16);  // this thread takes it from the shared list
    EXPECT_EQ(ion_allocation_pool_state().page_count, 0);
    ion_free_owner(owner);
}
