/*
 * Exercises a collection that asks a provider for the decorations between two positions as it is
 * constructed, and hands the array back on release or destruction. The provider double allocates a
 * new array per request, deletes it on return and logs both, so the tests can compare what was
 * asked, what the collection shows and what came back. A provider has to be declared outside the
 * collection's scope, because the collection's destructor still calls it and the log is read
 * afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/annotations/DecorationCollection.h"

namespace quor {
namespace {

// Answers a fixed count over a fresh array and records what comes back.
class RecordingProvider : public IContentDecorationDataProvider {
public:
    int32_t answer = 0;
    bool giveArray = true;
    int32_t arraySize = 0;
    quorsdk::Position askedStart, askedEnd;
    int asks = 0;
    std::vector<std::pair<ContentDecorationEntry *, int32_t>> freed;
    ContentDecorationEntry *made = nullptr;

    int32_t getDecorations(const quorsdk::Position &start, const quorsdk::Position &end,
                           ContentDecorationEntry **out) override
    {
        ++asks;
        askedStart = start;
        askedEnd = end;
        // Allocates at least one element, so an answer of 0 or -4 with arraySize 0 still gives a
        // non-null array that must be handed back.
        made = giveArray ? new ContentDecorationEntry[static_cast<size_t>(arraySize > 0 ? arraySize : 1)] : nullptr;
        for (int32_t i = 0; made && i < arraySize; ++i) made[i].type = static_cast<uint32_t>(i + 1);
        *out = made;
        return answer;
    }
    void setListener(IContentDecorationListener *) override {}
    void freeDecorations(ContentDecorationEntry *entries, int32_t count) override
    {
        // The logged pointer serves as an identity to compare with made. The array is deleted
        // next, so it must not be read through the log.
        freed.emplace_back(entries, count);
        delete[] entries;
    }
};

quorsdk::Position at(uint32_t element)
{
    quorsdk::Position p;
    p.elementId = element;
    return p;
}

TEST(DecorationCollection, HoldsTheAnswerOverTheRangeAndHandsItBackOnce)
{
    RecordingProvider provider;
    provider.answer = provider.arraySize = 3;
    {
        DecorationCollection collection(&provider, at(7), at(9));
        EXPECT_EQ(provider.askedStart.elementId, 7u);
        EXPECT_EQ(provider.askedEnd.elementId, 9u);
        ASSERT_EQ(collection.size(), 3);
        std::vector<uint32_t> types;
        for (const ContentDecorationEntry &entry : collection) types.push_back(entry.type);
        EXPECT_EQ(types, (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_TRUE(provider.freed.empty());
    }
    ASSERT_EQ(provider.freed.size(), 1u);
    EXPECT_EQ(provider.freed[0].second, 3);
}

TEST(DecorationCollection, ReleaseHandsBackEarlyAndTheEndDoesNotRepeatIt)
{
    RecordingProvider provider;
    provider.answer = provider.arraySize = 2;
    {
        DecorationCollection collection(&provider, at(1), at(2));
        ContentDecorationEntry *array = provider.made;
        collection.release();
        EXPECT_TRUE(collection.empty());
        ASSERT_EQ(provider.freed.size(), 1u);
        EXPECT_EQ(provider.freed[0].first, array);
        // This second release and the destructor after it must both find nothing left to hand
        // back.
        collection.release();
    }
    EXPECT_EQ(provider.freed.size(), 1u);
}

struct OddAnswer {
    int32_t answer;
    bool array;
    int32_t expectedSize;
    // Follows the array and not the count: 1 where the provider gave an array, 0 where it gave
    // null.
    size_t expectedFrees;
};

TEST(DecorationCollection, OddAnswersGiveAnEmptyCollectionAndNoLeak)
{
    const OddAnswer cases[] = {
        {0, true, 0, 1},   // no entries, an array all the same
        {-4, true, 0, 1},  // a negative count
        {5, false, 0, 0},  // a count without an array
        {0, false, 0, 0},
    };
    for (const OddAnswer &c : cases) {
        RecordingProvider provider;
        provider.answer = c.answer;
        provider.giveArray = c.array;
        {
            DecorationCollection collection(&provider, at(1), at(1));
            EXPECT_EQ(collection.size(), c.expectedSize) << c.answer;
            EXPECT_EQ(collection.begin(), collection.end());
        }
        ASSERT_EQ(provider.freed.size(), c.expectedFrees) << c.answer;
        if (c.expectedFrees) {
            // The count handed back is the collection's own size, so an answer of -4 comes back as
            // 0.
            EXPECT_EQ(provider.freed[0].second, 0);
        }
    }
}

TEST(DecorationCollection, NoProviderIsEmpty)
{
    DecorationCollection collection(nullptr, at(1), at(2));
    EXPECT_TRUE(collection.empty());
}

}  // namespace
}  // namespace quor
