/*
 * Drives the ion_index hash table through its C calls: insert, add, upsert, find, remove, reset
 * and array resizing. The fixture holds a memory owner and one index; each test calls open() first
 * when it needs a working index, and TearDown frees the owner. Integers cast to pointers serve as
 * keys and data, so the supplied hash and compare callbacks alone decide which keys are equal.
 * Result codes are compared as bare numbers, and bucket counters are read straight from the index
 * record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ion_alloc.h"
#include "ion_collection_impl.h"

namespace {

// Zero means equal, as with strcmp. Any other pair gives 1, so this tells equality only and
// supplies no order.
int compare_int(void *a, void *b, void *) { return (intptr_t)a == (intptr_t)b ? 0 : 1; }
int hash_int(void *key, void *) { return (int)(intptr_t)key; }
// Puts every key in one bucket, so only the compare callback can tell keys apart. The negative
// value also requires bucket selection to cope with a hash below zero.
int hash_constant(void *, void *) { return -7; }
int compare_cstr(void *a, void *b, void *) { return std::strcmp((char *)a, (char *)b); }
int hash_cstr(void *key, void *)
{
    uint32_t h = 2166136261u;
    // FNV-1a: xor first, then multiply, wrapping in 32 bits. The uint8_t cast stops characters
    // above 127 from being sign-extended.
    for (const char *p = (const char *)key; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    return (int)h;
}

void *K(intptr_t v) { return (void *)v; }

class IndexTest : public ::testing::Test {
protected:
    void SetUp() override { owner = ion_allocation_alloc_owner(16); }
    // No test closes an index or frees a resized array itself; both were given this owner.
    void TearDown() override { ion_free_owner(owner); }
    iERR open(ION_INDEX_HASH_FN hash = hash_int, ION_INDEX_COMPARE_FN cmp = compare_int,
              int32_t initial = 0)
    {
        ION_INDEX_OPTIONS opt{};
        opt._memory_owner = owner;
        opt._compare_fn = cmp;
        opt._hash_fn = hash;
        opt._initial_size = initial;
        return ion_index_open(&index, &opt);
    }
    void *owner = nullptr;
    ION_INDEX index;
};

}  // namespace

TEST_F(IndexTest, InsertTwiceKeepsFirstDataUpsertReplaces)
{
    ASSERT_EQ(open(), 0);
    ION_INDEX_NODE *first = nullptr, *again = nullptr;
    ASSERT_EQ(ion_index_insert(&index, K(5), K(100), &first), 0);
    // An existing key yields 41, keeps its first data and still hands back the node already
    // stored. Only upsert replaces data.
    EXPECT_EQ(ion_index_insert(&index, K(5), K(200), &again), 41);
    EXPECT_EQ(again, first);
    EXPECT_EQ(ion_index_add(&index, K(5), K(300)), 41);
    EXPECT_EQ(ion_index_find(&index, K(5)), K(100));
    EXPECT_EQ(index._key_count, 1);

    EXPECT_EQ(ion_index_upsert(&index, K(5), K(400)), 0);
    EXPECT_EQ(ion_index_find(&index, K(5)), K(400));
    EXPECT_EQ(ion_index_upsert(&index, K(6), K(600)), 0);
    EXPECT_EQ(ion_index_find(&index, K(6)), K(600));
    EXPECT_EQ(index._key_count, 2);
}

TEST_F(IndexTest, FirstInsertGrowsToThirtyTwoBuckets)
{
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(index._bucket_count, 0);
    EXPECT_EQ(index._buckets, nullptr);
    EXPECT_EQ(index._density, 104);
    EXPECT_EQ(ion_index_find(&index, K(1)), nullptr);
    ASSERT_EQ(ion_index_add(&index, K(1), K(1)), 0);
    EXPECT_EQ(index._bucket_count, 32);
    // Two keys per bucket: 32 buckets give a threshold of 64.
    EXPECT_EQ(index._grow_threshold, 64);
    EXPECT_EQ(index._used_buckets, 1);
}

TEST_F(IndexTest, ManyKeysSurviveGrowthAndRemoval)
{
    ASSERT_EQ(open(), 0);
    const int n = 2000;
    // The largest key is 2000 * 7919 = 15838000, which still fits in an int before the cast.
    for (int i = 1; i <= n; i++) ASSERT_EQ(ion_index_add(&index, K(i * 7919), K(i)), 0) << i;
    EXPECT_EQ(index._key_count, n);
    EXPECT_GE(index._grow_threshold, n);
    for (int i = 1; i <= n; i++) ASSERT_EQ(ion_index_find(&index, K(i * 7919)), K(i)) << i;
    for (int i = 1; i <= n; i += 2) {
        void *data = nullptr;
        ASSERT_EQ(ion_index_remove(&index, K(i * 7919), &data), 0);
        EXPECT_EQ(data, K(i));
    }
    EXPECT_EQ(index._key_count, n / 2);
    for (int i = 1; i <= n; i++)
        EXPECT_EQ(ion_index_contains(&index, K(i * 7919)), (i % 2 == 0) ? 1 : 0) << i;
    int used = 0;
    // Recounts the non-empty buckets after 1000 removals, which catches a chain that was emptied
    // without lowering _used_buckets.
    for (int b = 0; b < index._bucket_count; b++) used += index._buckets[b] != nullptr;
    EXPECT_EQ(used, index._used_buckets);
}

TEST_F(IndexTest, CollidingHashesAndStringKeys)
{
    ASSERT_EQ(open(hash_constant, compare_cstr), 0);
    std::vector<std::string> keys = {"symbols", "name", "version", "imports", "max_id"};
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_EQ(ion_index_add(&index, (void *)keys[i].c_str(), K(i + 1)), 0);
    // Same text at another address, so the lookup succeeds only through compare_cstr.
    std::string probe = "version";
    EXPECT_EQ(ion_index_find(&index, (void *)probe.c_str()), K(3));
    EXPECT_EQ(ion_index_add(&index, (void *)probe.c_str(), K(9)), 41);
    EXPECT_EQ(index._used_buckets, 1);

    ION_INDEX str_index;
    ION_INDEX_OPTIONS opt{};
    opt._memory_owner = owner;
    opt._compare_fn = compare_cstr;
    opt._hash_fn = hash_cstr;
    opt._initial_size = 100;
    ASSERT_EQ(ion_index_open(&str_index, &opt), 0);
    EXPECT_GE(str_index._grow_threshold, 100);
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_EQ(ion_index_add(&str_index, (void *)keys[i].c_str(), K(i + 1)), 0);
    EXPECT_EQ(ion_index_find(&str_index, (void *)"imports"), K(4));
}

TEST_F(IndexTest, RemoveAbsentAndReset)
{
    ASSERT_EQ(open(), 0);
    // Starts non-null so that the null below proves the call cleared it.
    void *data = K(1);
    EXPECT_EQ(ion_index_remove(&index, K(3), &data), 0);
    EXPECT_EQ(data, nullptr);
    // The first key, K(0), is a null pointer and counts as an ordinary key.
    for (int i = 0; i < 10; i++) ASSERT_EQ(ion_index_add(&index, K(i), K(i + 1)), 0);
    ASSERT_EQ(ion_index_reset(&index), 0);
    EXPECT_EQ(index._key_count, 0);
    EXPECT_EQ(index._used_buckets, 0);
    EXPECT_EQ(ion_index_find(&index, K(3)), nullptr);
    ASSERT_EQ(ion_index_add(&index, K(3), K(33)), 0);
    EXPECT_EQ(ion_index_find(&index, K(3)), K(33));
}

TEST_F(IndexTest, OpenRequiresFunctions)
{
    EXPECT_EQ(ion_index_open(&index, nullptr), 2);
    EXPECT_EQ(open(nullptr, compare_int), 2);
    EXPECT_EQ(open(hash_int, nullptr), 2);
    EXPECT_EQ(ion_index_open(nullptr, nullptr), 2);
    EXPECT_EQ(ion_index_add(nullptr, K(1), K(1)), 2);
    EXPECT_EQ(ion_index_find(nullptr, K(1)), nullptr);
}

TEST_F(IndexTest, ResizeArrayCopiesAndZeroes)
{
    void *arr = nullptr;
    ASSERT_EQ(ion_index_resize_array(&arr, 0, 4, sizeof(int32_t), FALSE, owner), 0);
    int32_t *a = (int32_t *)arr;
    for (int i = 0; i < 4; i++) a[i] = i + 10;
    // Starts as a copy of arr because the call overwrites the pointer it is given; arr keeps the
    // old address for the later checks.
    void *grown = arr;
    ASSERT_EQ(ion_index_resize_array(&grown, 4, 8, sizeof(int32_t), TRUE, owner), 0);
    int32_t *g = (int32_t *)grown;
    EXPECT_NE(g, a);
    EXPECT_EQ(a[0], 10);  // the old array stays valid
    for (int i = 0; i < 4; i++) EXPECT_EQ(g[i], i + 10);
    for (int i = 4; i < 8; i++) EXPECT_EQ(g[i], 0);
    void *fresh = arr;
    // With FALSE nothing is carried over: all eight elements are zero, including the first four.
    ASSERT_EQ(ion_index_resize_array(&fresh, 4, 8, sizeof(int32_t), FALSE, owner), 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(((int32_t *)fresh)[i], 0);
    EXPECT_EQ(ion_index_resize_array(nullptr, 0, 4, 4, FALSE, owner), 2);
    // INT32_MAX elements of 4 bytes come to 8589934588 bytes, beyond a 32-bit size.
    EXPECT_EQ(ion_index_resize_array(&fresh, 0, INT32_MAX, 4, FALSE, owner), 3);
}
