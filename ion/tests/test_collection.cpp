/*
 * Checks a doubly linked collection of fixed-size records whose nodes come from an owner. The
 * fixture opens one collection of Rec, fills it through push and reads it back through values, and
 * the tests compare the order of the values with the count and the end pointers. Further tests
 * cover reuse of removed nodes, copying with and without a callback, and refused arguments.
 * Nothing is freed singly: freeing the owner ends the collections too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ion_alloc.h"
#include "ion_collection_impl.h"

namespace {

// The padding makes a record 16 bytes, which differs from the 64 used in the size mismatch test.
struct Rec {
    int32_t value;
    int32_t pad[3];
};

class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = ion_allocation_alloc_owner(16);
        ASSERT_EQ(ion_collection_open(owner, &c, sizeof(Rec)), 0);
    }
    void TearDown() override { ion_free_owner(owner); }

    void push(int v, bool tail = true)
    {
        auto *r = (Rec *)(tail ? ion_collection_append(&c) : ion_collection_push_head(&c));
        ASSERT_NE(r, nullptr);
        r->value = v;
    }
    // Walks the node links and does not consult _count, so the two can be checked against each
    // other.
    static std::vector<int> values(ION_COLLECTION *coll)
    {
        std::vector<int> out;
        ION_COLLECTION_FOR_EACH(coll, n) out.push_back(((Rec *)ION_COLLECTION_NODE_DATA(n))->value);
        return out;
    }

    void *owner = nullptr;
    ION_COLLECTION c;
};

}  // namespace

TEST_F(CollectionTest, AppendAndPushHeadKeepOrder)
{
    push(2);
    push(3);
    push(1, false);
    EXPECT_EQ(values(&c), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c._count, 3);
    EXPECT_EQ(((Rec *)ion_collection_head(&c))->value, 1);
    EXPECT_EQ(((Rec *)ion_collection_tail(&c))->value, 3);
    // Record data, not just the node in front of it, has to start on a 16-byte boundary.
    EXPECT_EQ((uintptr_t)ion_collection_head(&c) % 16, 0u);
}

TEST_F(CollectionTest, RemoveAndPopNeverGoNegative)
{
    for (int i = 1; i <= 4; i++) push(i);
    // Removal takes the address of the record data, so the node is converted first.
    Rec *second = (Rec *)ION_COLLECTION_NODE_DATA(c._head->_next);
    ion_collection_remove(&c, second);
    EXPECT_EQ(values(&c), (std::vector<int>{1, 3, 4}));
    ion_collection_pop_head(&c);
    ion_collection_pop_tail(&c);
    EXPECT_EQ(values(&c), (std::vector<int>{3}));
    ion_collection_pop_tail(&c);
    EXPECT_EQ(c._count, 0);
    EXPECT_EQ(c._head, nullptr);
    EXPECT_EQ(c._tail, nullptr);
    // Popping an empty collection does nothing; the count stays at 0 and does not become -1.
    ion_collection_pop_head(&c);
    ion_collection_pop_tail(&c);
    EXPECT_EQ(c._count, 0);
    EXPECT_EQ(ion_collection_head(&c), nullptr);
    EXPECT_EQ(ion_collection_tail(&c), nullptr);
}

TEST_F(CollectionTest, RemovedAndResetNodesAreReused)
{
    push(1);
    void *rec = ion_collection_head(&c);
    ion_collection_remove(&c, rec);
    // The removed node is handed out again, so the new record has the same address as the old one.
    EXPECT_EQ(ion_collection_append(&c), rec);

    push(2);
    push(3);
    std::vector<void *> before;
    ION_COLLECTION_FOR_EACH(&c, n) before.push_back(n);
    ion_collection_reset(&c);
    EXPECT_EQ(c._count, 0);
    EXPECT_EQ(c._head, nullptr);
    for (int i = 0; i < 3; i++) {
        ION_COLLECTION_NODE *n = ion_collection_push_tail_node(&c);
        // Reset keeps the nodes for reuse. The order in which they come back is left open, so only
        // membership is checked.
        EXPECT_NE(std::find(before.begin(), before.end(), (void *)n), before.end());
    }
}

TEST_F(CollectionTest, CopyAcrossRecordSizesFailsAndLeavesDestination)
{
    ION_COLLECTION other;
    ASSERT_EQ(ion_collection_open(owner, &other, 64), 0);
    *(int32_t *)ion_collection_append(&other) = 77;
    push(1);
    push(2);
    // The records are 16 and 64 bytes. The sizes must be compared before the destination is
    // emptied, or its 77 would be lost.
    EXPECT_EQ(ion_collection_copy(&other, &c, nullptr, nullptr), 5);
    EXPECT_EQ(other._count, 1);
    EXPECT_EQ(*(int32_t *)ion_collection_head(&other), 77);
}

TEST_F(CollectionTest, CopyPlainAndWithFunction)
{
    for (int i = 1; i <= 5; i++) push(i);
    ION_COLLECTION dst;
    ASSERT_EQ(ion_collection_open(owner, &dst, sizeof(Rec)), 0);
    *(Rec *)ion_collection_append(&dst) = Rec{99, {}};
    ASSERT_EQ(ion_collection_copy(&dst, &c, nullptr, nullptr), 0);
    // The 99 is gone: a copy replaces the old contents and does not append to them.
    EXPECT_EQ(values(&dst), values(&c));
    EXPECT_EQ(dst._count, c._count);

    // Captures nothing so that it converts to a plain function pointer; the call counter travels
    // through ctx instead.
    auto doubler = [](void *ctx, void *d, void *s, int32_t size) -> iERR {
        (*(int *)ctx)++;
        EXPECT_EQ(size, (int32_t)sizeof(Rec));
        ((Rec *)d)->value = ((Rec *)s)->value * 2;
        return 0;
    };
    int calls = 0;
    ASSERT_EQ(ion_collection_copy(&dst, &c, doubler, &calls), 0);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(values(&dst), (std::vector<int>{2, 4, 6, 8, 10}));

    auto failing = [](void *, void *, void *, int32_t) -> iERR { return 8; };
    // An error from the callback ends the copy and is returned unchanged.
    EXPECT_EQ(ion_collection_copy(&dst, &c, failing, nullptr), 8);
}

TEST(Collection, OpenChecksArguments)
{
    void *owner = ion_allocation_alloc_owner(16);
    ION_COLLECTION c;
    // The record size must be positive, and a null owner or collection gives the same error code.
    EXPECT_EQ(ion_collection_open(owner, &c, 0), 2);
    EXPECT_EQ(ion_collection_open(owner, &c, -4), 2);
    EXPECT_EQ(ion_collection_open(nullptr, &c, 4), 2);
    EXPECT_EQ(ion_collection_open(owner, nullptr, 4), 2);
    EXPECT_EQ(ion_collection_append(nullptr), nullptr);
    EXPECT_EQ(ion_collection_copy(nullptr, &c, nullptr, nullptr), 2);
    ion_free_owner(owner);
}
