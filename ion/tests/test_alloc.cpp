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
