// The annotation bar's decoration provider (queries, pending changes, commits) and its click
// logger.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "render/annotations/AnnotationUI.h"
#include "render/annotations/tests/AnnotationFixtures.h"
#include "services/DecorationTypes.h"
#include "services/testing/FakeViewObjects.h"

namespace {

using annotation_test::at;
using annotation_test::kUnplaced;
using annotation_test::point;
using quor::ContentDecorationEntry;
using quor::ContentDecorationProvider;
using ::testing::_;
using ::testing::Return;

// Keeps what each commit told, and what the stored set held then.
class ChangeRecorder : public quor::IContentDecorationListener {
public:
    // The provider is optional: without one the recorder keeps only the two lists, and seen stays
    // empty.
    explicit ChangeRecorder(ContentDecorationProvider *provider = nullptr) : provider(provider) {}
    void decorationsChanged(const ContentDecorationEntry *first, int32_t firstCount,
                            const ContentDecorationEntry *second, int32_t secondCount) override
    {
        // Both arrays are copied into vectors, so a test can look at them long after the call that
        // delivered them.
        added.emplace_back(first, first + firstCount);
        removed.emplace_back(second, second + secondCount);
        // The provider answers queries during the call.
        if (provider) {
            ContentDecorationEntry *found = nullptr;
            // The end stays one below kUnplaced on purpose. With kUnplaced itself the query would
            // not be a range any more but a question about the start's element, and the count
            // would no longer be that of the stored set.
            seen.push_back(provider->getDecorations(at(0), at(kUnplaced - 1), &found));
            provider->freeDecorations(found, seen.back());
        }
    }
    void decorationsReset() override {}
    ContentDecorationProvider *provider;
    std::vector<std::vector<ContentDecorationEntry>> added, removed;
    std::vector<int32_t> seen;
};

// Runs one query and gives back the types in the order of the answer. It also checks the rule that
// a count of 0 comes with a null array, and hands the array back, so callers have nothing to free.
std::vector<uint32_t> typesOf(ContentDecorationProvider &provider, const quorsdk::Position &start,
                              const quorsdk::Position &end, uint32_t filter = 0)
{
    // Starts as a non-null pointer that is never followed, so the null check below passes only if
    // the provider itself wrote null.
    ContentDecorationEntry *found = reinterpret_cast<ContentDecorationEntry *>(&provider);
    int32_t count = provider.getDecorations(start, end, filter, &found);
    std::vector<uint32_t> types;
    for (int32_t i = 0; i < count; ++i) types.push_back(found[i].type);
    if (count == 0) {
        EXPECT_EQ(found, nullptr);
    }
    // Reached for empty answers too, so freeDecorations has to accept a null array with a count of
    // 0.
    provider.freeDecorations(found, count);
    return types;
}

class ProviderTest : public annotation_test::DocumentTest {
protected:
    void SetUp() override
    {
        // The base goes first because the provider's constructor already needs the document with
        // its book and position ids.
        DocumentTest::SetUp();
        provider.reset(new ContentDecorationProvider(&document));
    }
    // Only queues the decoration, without a payload. A test has to call commitChanges before a
    // query can find it.
    void add(uint32_t type, const quorsdk::Position &start, const quorsdk::Position &end)
    {
        provider->addDecoration(nullptr, start, end, type);
    }
    std::unique_ptr<ContentDecorationProvider> provider;
};

// Breaks one precondition at a time, in the order the constructor checks them: a null document is
// an invalid argument, while a missing book or failing position ids raise a QuorException with a
// code.
TEST_F(ProviderTest, ConstructionFailsWithoutDocumentBookOrPositionIds)
{
    try {
        ContentDecorationProvider none(nullptr);
        ADD_FAILURE();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "render\\annotations\\AnnotationUI:29");
    }
    ON_CALL(document, getBook()).WillByDefault(Return(nullptr));
    try {
        ContentDecorationProvider bookless(&document);
        ADD_FAILURE();
    } catch (const QuorException &e) {
        EXPECT_EQ(e.getCode(), 1005);
        EXPECT_STREQ(e.what(), "render\\annotations\\AnnotationUI:32");
    }
    // The book is put back so that construction gets past the check for it and reaches the
    // position ids.
    ON_CALL(document, getBook()).WillByDefault(Return(book.get()));
    // The book's own failure code has to come out of the exception unchanged, unlike the fixed
    // 1005 for a missing book.
    book->positionCode = 13;
    try {
        ContentDecorationProvider unplaced(&document);
        ADD_FAILURE();
    } catch (const QuorException &e) {
        EXPECT_EQ(e.getCode(), 13);
        EXPECT_STREQ(e.what(), "render\\annotations\\AnnotationUI:35");
    }
}

TEST_F(ProviderTest, QueriesOverlapTheOrdinalRangeWithBothEndsIncludedAndFilterByType)
{
    add(3, at(1, 0), at(1, 10));    // ends where the query starts
    add(1, at(1, 20), at(1, 20));   // inside
    add(3, at(2, 0), at(2, 5));     // starts where the query ends
    add(3, at(2, 6), at(2, 9));     // after
    add(0x1000000, at(0, 0), at(5, 0));  // around
    add(3, at(kUnplaced), at(kUnplaced));  // never placed, skipped
    provider->commitChanges();
    // A filter of 0 lets all types through, any other value must match. The expected order is that
    // of adding, not of position: the decoration from (0, 0) to (5, 0) starts first but was added
    // last, so it comes last.
    struct Case {
        uint32_t filter;
        std::vector<uint32_t> want;
    } cases[] = {{0, {3, 1, 3, 0x1000000}}, {3, {3, 3}}, {1, {1}}, {6, {}}};
    for (const Case &c : cases) EXPECT_EQ(typesOf(*provider, at(1, 10), at(2, 0), c.filter), c.want) << c.filter;
    // A decoration ending exactly at the query start is part of the answer.
    EXPECT_EQ(typesOf(*provider, at(1, 10), at(1, 15), 3), std::vector<uint32_t>{3});
    // Lies past the end of the surrounding decoration at (5, 0), so nothing overlaps, and the
    // unplaced one must not slip in either.
    EXPECT_EQ(typesOf(*provider, at(6), at(7)), std::vector<uint32_t>{});
}

TEST_F(ProviderTest, AnUnplacedQueryEndGivesTheFramedBoxesAndPointEndedDecorationsOfTheStartsElement)
{
    add(0x2000000, at(4, 0), at(4, 9));           // framed box: kept
    add(0x2000001, at(4, 1), at(4, 2));           // a word carrying the framed-box bit: kept
    add(6, at(4, 0), point(4, 10, 20));           // point end: kept
    add(3, at(4, 0), at(4, 9));                   // plain highlight: not kept
    add(0x2000000, at(5, 0), at(5, 9));           // another element: not kept
    provider->commitChanges();
    // In this mode only the element counts, not the offset: the query starts at offset 3, yet the
    // word from offset 1 to 2 is in the answer.
    EXPECT_EQ(typesOf(*provider, at(4, 3), at(kUnplaced)), (std::vector<uint32_t>{0x2000000, 0x2000001, 6}));
    // The rule is not symmetric: an unplaced start gives nothing, even though the end lies in the
    // same element.
    EXPECT_EQ(typesOf(*provider, at(kUnplaced), at(4, 3)), std::vector<uint32_t>{});
    // The type filter still applies on top of the element rule.
    EXPECT_EQ(typesOf(*provider, at(4, 3), at(kUnplaced), 6), std::vector<uint32_t>{6});
}

TEST_F(ProviderTest, AnEmptyAnswerIsANullArrayAndZero)
{
    EXPECT_EQ(typesOf(*provider, at(1), at(2)), std::vector<uint32_t>{});
    add(3, at(1), at(2));
    // Pending additions are not stored yet.
    EXPECT_EQ(typesOf(*provider, at(1), at(2)), std::vector<uint32_t>{});
    ContentDecorationEntry *found = nullptr;
    // Null is accepted for the output. The count would be 0 here anyway, so the point is that
    // nothing is written through the pointer.
    EXPECT_EQ(provider->getDecorations(at(1), at(2), nullptr), 0);
    EXPECT_EQ(provider->getDecorations(at(1), at(2), &found), 0);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ProviderTest, RecordsDifferingOnlyInPayloadAreEqualAndRemovalTakesTheFirst)
{
    char one[] = "one", two[] = "two";
    provider->addDecoration(one, at(1), at(2), 3);
    provider->addDecoration(two, at(1), at(2), 3);
    provider->commitChanges();
    // The payload is left alone, so a match with the stored record can rest only on start, end and
    // type.
    ContentDecorationEntry probe;
    probe.start = at(1);
    probe.end = at(2);
    probe.type = 3;
    EXPECT_TRUE(quor::equalIgnoringPayload(probe, provider->getStored()[0]));
    ContentDecorationEntry other = probe;
    other.type = 1;
    EXPECT_FALSE(quor::equalIgnoringPayload(probe, other));
    other = probe;
    other.end = at(2, 1);
    EXPECT_FALSE(quor::equalIgnoringPayload(probe, other));

    // Removal is queued like addition: one is pending while both records are still stored, and the
    // commit then drops just one of the two equal records.
    provider->removeDecoration(probe);
    EXPECT_EQ(provider->pendingRemovals(), 1u);
    EXPECT_EQ(provider->getStored().size(), 2u);
    provider->commitChanges();
    std::vector<ContentDecorationEntry> stored = provider->getStored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].payload, two);
}

TEST_F(ProviderTest, CommitsRemoveThenAddAndTellTheListenerEvenOfEmptyLists)
{
    ChangeRecorder listener(provider.get());
    provider->setListener(&listener);
    // Nothing is pending here, and the listener is still called once, with two empty lists.
    provider->commitChanges();
    ASSERT_EQ(listener.added.size(), 1u);
    EXPECT_TRUE(listener.added[0].empty());
    EXPECT_TRUE(listener.removed[0].empty());

    add(3, at(1), at(2));
    add(1, at(3), at(3));
    provider->commitChanges();
    ASSERT_EQ(listener.added.size(), 2u);
    EXPECT_EQ(listener.added[1].size(), 2u);
    // The query made inside the callback counts both additions, so the new set is in place, and
    // can be queried, before the listener hears of it.
    EXPECT_EQ(listener.seen.back(), 2);
    EXPECT_EQ(provider->pendingAdditions(), 0u);

    // A removal whose record went meanwhile is still reported.
    ContentDecorationEntry first = provider->getStored()[0];
    provider->removeDecoration(first);
    // Queuing checks against the stored set, which does not change before the commit, so the same
    // record can be queued twice.
    provider->removeDecoration(first);
    ContentDecorationEntry absent = first;
    absent.type = 5;
    provider->removeDecoration(absent);  // not stored: not queued
    // Shows the order of the steps. Stored types are 3, 1; the removals take the 3 and then find
    // nothing, and the addition leaves 1, 3. Were additions made first, both removals would find a
    // 3 and only the 1 would remain.
    add(3, at(1), at(2));                // the same record again
    provider->commitChanges();
    ASSERT_EQ(listener.removed.size(), 3u);
    EXPECT_EQ(listener.removed[2].size(), 2u);
    EXPECT_EQ(listener.added[2].size(), 1u);
    std::vector<ContentDecorationEntry> stored = provider->getStored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].type, 1u);
    EXPECT_EQ(stored[1].type, 3u);
    EXPECT_EQ(provider->pendingRemovals(), 0u);

    // A null listener detaches the recorder, so the next commit leaves its count at 3.
    provider->setListener(nullptr);
    provider->commitChanges();
    EXPECT_EQ(listener.added.size(), 3u);
}

// Decoration maps are built on other threads than the one that commits.
TEST_F(ProviderTest, QueriesOnAnotherThreadSeeWholeCommits)
{
    const int kCommits = 500;
    std::atomic<bool> done{false};
    // The reader only counts odd answers; the check is made on the main thread once the reader has
    // ended.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            ContentDecorationEntry *found = nullptr;
            int32_t count = provider->getDecorations(at(0), at(kUnplaced - 1), &found);
            // Every commit adds two.
            if (count % 2 != 0) ++torn;
            provider->freeDecorations(found, count);
        }
    });
    // Each round queues two decorations and commits once. An odd count would mean that a query saw
    // half of a commit.
    for (int i = 0; i < kCommits; ++i) {
        add(3, at(1, static_cast<uint32_t>(i)), at(1, static_cast<uint32_t>(i)));
        add(1, at(2, static_cast<uint32_t>(i)), at(2, static_cast<uint32_t>(i)));
        provider->commitChanges();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(provider->getStored().size(), static_cast<size_t>(2 * kCommits));
}

// The logger.

class LoggerTest : public ProviderTest {
protected:
    // Two custom types are registered. 0x8000000 is left out, and a test below uses it as the
    // unknown one.
    void SetUp() override
    {
        ProviderTest::SetUp();
        registry = std::make_shared<quor::DecorationTypeRegistry>();
        registry->add(0x1000000, quor::DecorationTypeRegistry::Style());
        registry->add(0x4000000, quor::DecorationTypeRegistry::Style());
        logger.reset(new quor::ContentDecorationClickLogger(provider.get()));
        logger->attach(&handler, registry);
    }
    static quor::DecorationItem item(uint32_t type, const quorsdk::Position &start, const quorsdk::Position &end)
    {
        quor::DecorationItem d;
        d.start = start;
        d.end = end;
        d.type = type;
        return d;
    }
    ::testing::NiceMock<quor::testing::FakeSelectionHandler> handler;
    std::shared_ptr<quor::DecorationTypeRegistry> registry;
    // Declared last, so it is destroyed before the registry and the handler it was attached to.
    std::unique_ptr<quor::ContentDecorationClickLogger> logger;
};

TEST_F(LoggerTest, ABuiltInTypeIsLoggedWithoutASelectionChange)
{
    EXPECT_CALL(handler, setSelection(_, _)).Times(0);
    EXPECT_TRUE(logger->onDecorationEvent(item(3, at(1), at(2)), quor::ClickEvent(5, 5)));
    EXPECT_TRUE(logger->onDecorationEvent(item(1, at(1), at(2)), quor::HoldEvent(5, 5)));
    // The log keeps the kind of each event in order of arrival.
    EXPECT_EQ(logger->getLog(), (std::vector<int32_t>{quor::kEventClick, quor::kEventHold}));
    EXPECT_EQ(provider->pendingRemovals(), 0u);
}

TEST_F(LoggerTest, ACustomHighlightTapSelectsItsRangeAndQueuesItsRemoval)
{
    provider->addDecoration(nullptr, at(1, 2), at(1, 8), 0x1000000);
    provider->addDecoration(nullptr, at(2, 0), at(2, 4), 0x4000000);
    provider->commitChanges();
    EXPECT_CALL(handler, setSelection(at(1, 2), at(1, 8))).WillOnce(Return(1001));
    // The item repeats the range and type of the first stored decoration, which is how its removal
    // finds the record.
    EXPECT_TRUE(logger->onDecorationEvent(item(0x1000000, at(1, 2), at(1, 8)), quor::ClickEvent(5, 5)));
    EXPECT_EQ(provider->pendingRemovals(), 1u);
    // The tap itself leaves the stored set alone; the highlight goes only with the next commit.
    EXPECT_EQ(provider->getStored().size(), 2u);
    provider->commitChanges();
    std::vector<ContentDecorationEntry> stored = provider->getStored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].type, 0x4000000u);
    EXPECT_EQ(logger->getLog(), std::vector<int32_t>{quor::kEventClick});
}

TEST_F(LoggerTest, TypeZeroIsNeverConsumed)
{
    EXPECT_CALL(handler, setSelection(_, _)).Times(0);
    // Unknown to the registry, it resolves to 0 as well.
    for (uint32_t type : {0u, 0x8000000u}) {
        bool consumed = logger->onDecorationEvent(item(type, at(1), at(2)), quor::ClickEvent(5, 5));
        // The item's own type decides, not what the registry resolves it to, so the unknown
        // 0x8000000 is consumed and 0 is not.
        EXPECT_EQ(consumed, type != 0) << type;
    }
    // Two clicks were sent but one is logged: an event that is not consumed leaves no trace.
    EXPECT_EQ(logger->getLog(), std::vector<int32_t>{quor::kEventClick});
}

TEST_F(LoggerTest, WithoutHandlerOrRegistryNothingIsSelectedButTheEventIsStillLogged)
{
    EXPECT_CALL(handler, setSelection(_, _)).Times(0);
    // Dropping the fixture's pointer is enough to leave the logger without a registry, so attach
    // must not keep it alive.
    registry.reset();
    EXPECT_TRUE(logger->onDecorationEvent(item(0x1000000, at(1), at(2)), quor::ClickEvent(5, 5)));
    // Never attached, so it has neither handler nor registry. It keeps a log of its own, without
    // the click sent to the other logger.
    quor::ContentDecorationClickLogger unbound(provider.get());
    EXPECT_TRUE(unbound.onDecorationEvent(item(0x1000000, at(1), at(2)), quor::TouchEvent(5, 5)));
    EXPECT_EQ(unbound.getLog(), std::vector<int32_t>{quor::kEventTouch});
    EXPECT_EQ(provider->pendingRemovals(), 0u);
}

}  // namespace
