/*
 * Checks the services an open book hands out and the classes beneath them: event notification,
 * position maps loaded on demand, entity parsing with pooled readers, and reading orders. Notifier
 * and reading orders are built directly, while the other tests open a small text book through
 * BookFactory and ask it for the service. The book tests therefore need BookFactory started, the
 * reading orders only the symbol table, and each fixture stops what it started. Two small helpers,
 * an observer and a parser handler, record what they are given so that the tests can compare it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BookDouble.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "BookNotifier.h"
#include "BookPositionInfo.h"
#include "DigitalBook.h"
#include "AbstractParserHandler.h"
#include "IBookStorage.h"
#include "IonReaderPool.h"
#include "IonWriter.h"
#include "ReadingOrderWrapper.h"
#include "StreamParser.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace book_test;

namespace {

// Records the calls in order and answers 0. The vector has no lock, so notifications have to come
// on one thread.
class Observer : public IBookObserver {
public:
    int32_t onBookEvent(int32_t value, int32_t eventType) override
    {
        calls.push_back({value, eventType});
        return 0;
    }
    std::vector<std::pair<int32_t, int32_t>> calls;
};

Vector<int32_t> types(std::initializer_list<int32_t> list)
{
    return Vector<int32_t>(list.begin(), list.end());
}

TEST(BookNotifierTest, ObserversHearTheirEventsOnce)
{
    BookNotifier notifier;
    SharedPtr<Observer> both(new Observer()), five(new Observer()), all(new Observer()), none(new Observer());
    Vector<int32_t> list = types({0, 1, 0});
    EXPECT_EQ(notifier.addObserver(both, list), 0);
    // Type 1 works as a subscription to every event: the observer with only 1 in its list hears
    // both event 0 and event 7 below, while the one with an empty list hears nothing.
    Vector<int32_t> fiveList = types({5}), allList = types({1}), noneList;
    EXPECT_EQ(notifier.addObserver(five, fiveList), 0);
    EXPECT_EQ(notifier.addObserver(all, allList), 0);
    EXPECT_EQ(notifier.addObserver(none, noneList), 0);

    // The same object through another shared pointer copy: refused, its first list stays.
    SharedPtr<IBookObserver> copy = both;
    Vector<int32_t> other = types({7});
    // Identity goes by the object, not by the pointer that carries it: a known observer gives 3,
    // an empty pointer 1.
    EXPECT_EQ(notifier.addObserver(copy, other), 3);
    EXPECT_EQ(notifier.addObserver(SharedPtr<IBookObserver>(), other), 1);

    EXPECT_EQ(notifier.notify(42, 0), 0);
    EXPECT_EQ(notifier.notify(9, 7), 0);
    // Once per event although its list holds 0 twice and 1.
    ASSERT_EQ(both->calls.size(), 2u);
    EXPECT_EQ(both->calls[0], std::make_pair(42, 0));
    EXPECT_EQ(both->calls[1], std::make_pair(9, 7));
    EXPECT_TRUE(five->calls.empty());
    EXPECT_EQ(all->calls.size(), 2u);
    EXPECT_TRUE(none->calls.empty());

    // A removed observer is neither called nor held.
    EXPECT_EQ(notifier.removeObserver(both), 0);
    EXPECT_EQ(notifier.removeObserver(both), 13);
    // The copy goes first, so that a count of 1 proves the notifier has let go of its own
    // reference.
    copy.reset();
    EXPECT_EQ(both.use_count(), 1);
    notifier.notify(1, 0);
    EXPECT_EQ(both->calls.size(), 2u);
    // Four were added and one removed; the two refused calls added nothing.
    EXPECT_EQ(notifier.observerCount(), 3u);
}

class ServicesTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override { BookFactory::terminate(); }
    folimor_test::TempDir m_dir{"folimor-book"};
};

TEST_F(ServicesTest, AttachTellsTheObserversOfEventZero)
{
    std::string path = textBook(m_dir, "document_data::{name:dd}\n");
    SharedPtr<IDigitalBook> book;
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
    SharedPtr<IBookNotifier> notifier;
    ASSERT_EQ(book->getBookNotifier(notifier), 0);
    SharedPtr<Observer> zero(new Observer()), five(new Observer());
    Vector<int32_t> zeroList = types({0}), fiveList = types({5});
    notifier->addObserver(zero, zeroList);
    notifier->addObserver(five, fiveList);

    int rc = book->attachContainer(path.c_str());
    EXPECT_EQ(rc, 15);  // the text storage attaches nothing
    ASSERT_EQ(zero->calls.size(), 1u);
    // Observers are told even when attaching fails: the event carries the return code, 15, as its
    // value.
    EXPECT_EQ(zero->calls[0], std::make_pair(rc, 0));
    EXPECT_TRUE(five->calls.empty());
    EXPECT_EQ(book->isContainerAttached(nullptr), 1);
    EXPECT_NE(book->isContainerAttached("other"), 0);
    std::vector<ImmutableString> containers;
    EXPECT_NE(book->queryEntityMap(containers, 700, 2), 0);
}

TEST_F(ServicesTest, PositionMapsLoadOnceOnFirstUse)
{
    std::string path = textBook(m_dir, "position_map::{name:pm}\n");
    SharedPtr<IDigitalBook> book;
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
    SharedPtr<IBookPositionInfo> info;
    ASSERT_EQ(book->getBookPositionInfo(info), 0);
    auto *positions = static_cast<BookPositionInfo *>(info.get());
    // Asking for the position info loads nothing; the first ensureLoaded does.
    EXPECT_FALSE(positions->positionMap.isLoaded());
    EXPECT_EQ(positions->positionMap.loadCount(), 0);

    // Four threads race for the first use of both maps. A check without a lock could let two of
    // them load, and the count would then exceed 1.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([positions] {
            positions->positionMap.ensureLoaded();
            positions->locationMap.ensureLoaded();
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(positions->positionMap.loadCount(), 1);
    // The book has no location map: loaded (as nothing) once, never retried.
    EXPECT_EQ(positions->locationMap.loadCount(), 1);
    positions->locationMap.ensureLoaded();
    EXPECT_EQ(positions->locationMap.loadCount(), 1);
    // A direct load reports its result, which ensureLoaded does not: 0 for the map the book has,
    // non-zero for the one it lacks.
    EXPECT_EQ(positions->positionMap.load(), 0);
    EXPECT_NE(positions->locationMap.load(), 0);
    // Each map loads on its own, so the one nobody asked for is still untouched.
    EXPECT_EQ(positions->positionIdMap.loadCount(), 0);

    SharedPtr<IBookNavigationInfo> navigation;
    ASSERT_EQ(book->getBookNavigationInfo(navigation), 0);
    EXPECT_TRUE(navigation->isInitialized());
}

// Keeps the struct's fields by id.
class Fields : public AbstractParserHandler {
public:
    explicit Fields(IDigitalBook *book) : AbstractParserHandler(book) {}
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        // A later value for the same id replaces the earlier one; the 0 returned lets the parser
        // go on.
        values[field] = value;
        return 0;
    }
    std::map<SymbolID, PropertyValue> values;
};

TEST_F(ServicesTest, EntitiesOfTheBookAreParsedWithItsTablesAndPool)
{
    // Each field needs another conversion: the nested {first:2} arrives as the plain number 2, the
    // string marked ulx_id becomes a symbol of the book, and the expression in parentheses becomes
    // a condition.
    std::string path = textBook(m_dir, "document_data::{name:dd, keep_together:{first:2}, x:ulx_id::\"c0\", "
                                       "condition:(> 2 1), max_id:12}\n");
    SharedPtr<IDigitalBook> book;
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
    SharedPtr<IBookStorage> storage;
    ASSERT_EQ(book->getBookStorage(storage), 0);
    IonReaderPool *pool = static_cast<DigitalBook *>(book.get())->getIonReaderPool();
    ASSERT_NE(pool, nullptr);
    // Opening the book may already have put readers in the pool, so the check at the end counts
    // from here.
    std::size_t pooled = pool->pooledCount();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ObjectStreamVector entities;
        ASSERT_EQ(storage->getObjectsByType(entities, kSym_document_data), 0);
        ASSERT_EQ(entities.size(), 1u);
        SharedPtr<__ISimpleIStream> stream;
        ASSERT_EQ(entities[0]->getStream(stream), 0);
        // The parser lives inside the loop body, so its reader is back in the pool before the next
        // round starts.
        StreamParser parser(book.get(), stream);
        EXPECT_EQ(parser.getReaderPool(), pool);
        // Moves onto the entity; parseContainer then goes through its fields.
        ASSERT_EQ(parser.next(), 0);
        Fields fields(book.get());
        ASSERT_EQ(parser.parseContainer(&fields), 0);
        EXPECT_EQ(fields.values[kSym_keep_together].getInt(), 2);
        EXPECT_TRUE(fields.values[kSym_condition].isCondition());
        SymbolID x = book->getSymbolTable()->findSymbol("x", -1);
        EXPECT_TRUE(fields.values[x].isSymbol());
        EXPECT_EQ(fields.values[x].getPayload(), book->getSymbolTable()->findSymbol("c0", -1));
        EXPECT_EQ(fields.values[kSym_max_id].getInt(), 12);
    }
    // Both parsers gave their reader back; the second reused the first one's.
    EXPECT_EQ(pool->pooledCount(), pooled + 1);
}

class ReadingOrderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The symbol table must exist before the double registers its symbols, and TearDown goes
        // the other way round, letting go of the double first.
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
        a = m_book->symbol("A");
        b = m_book->symbol("B");
        x = m_book->symbol("X");
    }
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    std::unique_ptr<ReadingOrderWrapper> order(std::initializer_list<int32_t> ids, SymbolID name = kSym_default,
                                               const char *title = nullptr)
    {
        ImmutableString text;
        if (title) m_book->strings()->internString(text, title, -1);
        return std::unique_ptr<ReadingOrderWrapper>(
            new ReadingOrderWrapper(name, text, SectionIdVector(ids.begin(), ids.end()), m_book.get()));
    }
    // The order written as Ion text.
    std::string written(ReadingOrderWrapper &order)
    {
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        // Zeroed options give compact text instead of binary Ion, which lets the tests compare
        // plain strings.
        ION_WRITER_OPTIONS options{};
        EXPECT_EQ(createIonWriter(writer, m_book->symbols()->getIonSymbolTable(), m_book->strings(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        EXPECT_EQ(order.writeIon(writer), 0);
        // The bytes are read only after the close, when the writer has put out all it held back.
        EXPECT_EQ(writer->close(), 0);
        return std::string(bytes->begin(), bytes->end());
    }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    SymbolID a = 0, b = 0, x = 0;
};

TEST_F(ReadingOrderTest, NavigationOverDuplicates)
{
    auto o = order({a, b, a});
    EXPECT_EQ(o->getSectionCount(), 3);
    EXPECT_EQ(o->getFirstSection(), a);
    // With [A,B,A], the next section is taken from A's place at index 0, but the previous one must
    // come from index 2, since index 0 has nothing before it. Both answers are B.
    EXPECT_EQ(o->getNextSection(a), b);
    EXPECT_EQ(o->getPreviousSection(a), b);
    EXPECT_EQ(o->indexOfSection(a), 0);
    // An unknown section or an index outside the list gives 0, which is no section; indexOfSection
    // gives -1, because 0 is a valid index.
    EXPECT_EQ(o->getNextSection(x), 0);
    EXPECT_EQ(o->indexOfSection(x), -1);
    EXPECT_EQ(o->getSectionAt(-1), 0);
    EXPECT_EQ(o->getSectionAt(3), 0);
    EXPECT_EQ(o->getSectionAt(1), b);

    // Only the first occurrence goes: [A,B,A] becomes [B,A].
    EXPECT_EQ(o->removeSection(a), 0);
    EXPECT_EQ(*o->getSections(), SectionIdVector({b, a}));
    EXPECT_EQ(o->getNextSection(a), 0);      // the last entry
    EXPECT_EQ(o->getPreviousSection(b), 0);  // the first entry
    EXPECT_EQ(o->removeSection(x), 13);

    // -1 appends, giving [B,A,X]; 0 puts in front, giving [X,B,A,X]; 4 equals the count and is
    // still allowed, giving [X,B,A,X,A].
    EXPECT_EQ(o->insertSection(x, -1), 0);
    EXPECT_EQ(o->insertSection(x, 0), 0);
    EXPECT_EQ(o->insertSection(a, 4), 0);
    EXPECT_EQ(*o->getSections(), SectionIdVector({x, b, a, x, a}));

    auto empty = order({});
    EXPECT_EQ(empty->getFirstSection(), 0);
    EXPECT_EQ(empty->getSectionCount(), 0);
}

TEST_F(ReadingOrderTest, WrittenAsOneStruct)
{
    auto named = order({a, b, a}, kSym_default, "Main");
    EXPECT_EQ(written(*named), "{title:\"Main\",reading_order_name:default,sections:[A,B,A]}");
    ImmutableString title;
    named->getTitle(title);
    EXPECT_STREQ(title.c_str(), "Main");

    // A name of 0 and an empty title leave their fields out, while the list of sections is written
    // even when empty.
    auto bare = order({}, 0);
    EXPECT_EQ(written(*bare), "{sections:[]}");
}

}  // namespace
