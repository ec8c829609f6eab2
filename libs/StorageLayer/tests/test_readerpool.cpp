/*
 * Checks the pool that keeps released Ion readers and hands them out again on new data. Each test
 * wraps Ion bytes in a ByteSource, passes its fill callback to acquire, reads, and releases the
 * reader while the source still exists. Comparing reader pointers and pooledCount shows whether a
 * reader was reused, kept or closed. The later tests change the kind of data, the symbol table and
 * the number of threads under the same cycle. Calls answer 0 for success.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IonReaderPool.h"
#include "IonTestData.h"
#include "ion_alloc.h"

using namespace quorsdk;
using namespace storage_test;

namespace {

// A local Ion table of the version with the given number of own symbols.
struct Table {
    ION_SYMBOL_TABLE *table = nullptr;
    Table(int32_t version, int symbols)
    {
        EXPECT_EQ(ion_symbol_table_open_local(&table, nullptr), 0);
        EXPECT_EQ(ion_symbol_table_set_version(table, version), 0);
        // Ion's nine system symbols come first, so s0 gets id 10, s1 gets 11, and a table of three
        // own symbols ends at 12.
        for (int i = 0; i < symbols; ++i) {
            std::string name = "s" + std::to_string(i);
            ION_STRING s = ionText(name.c_str());
            SID sid = 0;
            EXPECT_EQ(ion_symbol_table_add_symbol(table, &s, &sid), 0);
        }
    }
    ~Table() { ion_symbol_table_close(table); }
};

}  // namespace

TEST(IonReaderPool, DefaultOptionsInFieldOrder)
{
    ION_READER_OPTIONS o = defaultIonReaderOptions();
    // Both arrays follow the same order, and a failure prints the index: 3, for example, is
    // max_container_depth with 15.
    const int32_t expected[] = {0, 0, 10, 15, 5, 256, 16384, 32768, 0, 0, 0};
    const int32_t actual[] = {o.return_system_values,    o.return_shared_symbol_tables,
                              o.new_line_char,           o.max_container_depth,
                              o.max_annotation_count,    o.max_annotation_buffered,
                              o.symbol_threshold,        o.user_value_threshold,
                              o.chunk_threshold,         o.allocation_page_size,
                              o.skip_character_validation};
    for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
    EXPECT_EQ(o.pcatalog, nullptr);
}

TEST(IonReaderPool, AReleasedReaderIsHandedOutAgainOnNewData)
{
    IonReaderPool pool(5, nullptr, defaultIonReaderOptions());
    ByteSource first(binaryInt(11));
    ION_READER *a = nullptr;
    ASSERT_EQ(pool.acquire(&a, &first, &ByteSource::fill), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(firstInt(a), 11);
    EXPECT_EQ(pool.release(a), 0);
    EXPECT_EQ(pool.pooledCount(), 1u);

    ByteSource second(binaryInt(22));
    ION_READER *b = nullptr;
    ASSERT_EQ(pool.acquire(&b, &second, &ByteSource::fill), 0);
    // The same pointer proves reuse; reading 22 below proves that nothing of the first data is
    // left in the reader.
    EXPECT_EQ(b, a);
    EXPECT_EQ(pool.pooledCount(), 0u);
    EXPECT_EQ(firstInt(b), 22);
    EXPECT_EQ(pool.release(b), 0);
}

TEST(IonReaderPool, ReleaseBeyondTheLimitClosesTheReader)
{
    IonReaderPool pool(5, nullptr, defaultIonReaderOptions());
    // All six readers are out at once, so each needs its own source. The vector has its full size
    // from the start, which keeps the addresses given to acquire valid.
    std::vector<ByteSource> sources(6, ByteSource(binaryInt(1)));
    std::vector<ION_READER *> readers(6, nullptr);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(pool.acquire(&readers[i], &sources[i], &ByteSource::fill), 0);
    // Released in order 0 to 5: the first five fill the pool and readers[5] finds no room.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pool.release(readers[i]), 0);
    EXPECT_EQ(pool.pooledCount(), 5u);  // the sixth was closed (a leak check would see it otherwise)
    // The last one kept comes out first.
    ByteSource again(binaryInt(3));
    ION_READER *r = nullptr;
    ASSERT_EQ(pool.acquire(&r, &again, &ByteSource::fill), 0);
    // The pool works as a stack, so readers[4], the last one it accepted, is on top.
    EXPECT_EQ(r, readers[4]);
    pool.release(r);
    pool.clear();
    EXPECT_EQ(pool.pooledCount(), 0u);
}

TEST(IonReaderPool, FailuresAnswerOne)
{
    IonReaderPool pool(5, nullptr, defaultIonReaderOptions());
    ION_READER *r = nullptr;
    EXPECT_EQ(pool.release(nullptr), 1);
    EXPECT_EQ(pool.setSymbolTable(nullptr), 1);
    ByteSource data(binaryInt(1));
    // Each of the two acquire calls lacks one argument, first the place for the reader, then the
    // fill callback, so each 1 has a single cause.
    EXPECT_EQ(pool.acquire(nullptr, &data, &ByteSource::fill), 1);
    EXPECT_EQ(pool.acquire(&r, &data, nullptr), 1);
}

TEST(IonReaderPool, DataOfTheOtherKindIsReadFromItsStart)
{
    // Text after binary and binary after text, the text longer than one window of the source.
    const std::string text = " 12345678 ";
    const std::vector<BYTE> textBytes(text.begin(), text.end());
    struct Case {
        std::vector<BYTE> first, second;
        int firstValue, value;
    } cases[] = {{binaryInt(1), textBytes, 1, 12345678}, {textBytes, binaryInt(77), 12345678, 77}};
    for (const Case &c : cases) {
        IonReaderPool pool(5, nullptr, defaultIonReaderOptions());
        // The third source repeats the first kind, so the pool has to switch kinds twice in one
        // case.
        ByteSource first(c.first), second(c.second), third(c.first);
        ION_READER *r = nullptr;
        ASSERT_EQ(pool.acquire(&r, &first, &ByteSource::fill), 0);
        // Released unread: this step only leaves a reader of the first kind in the pool.
        pool.release(r);
        ASSERT_EQ(pool.acquire(&r, &second, &ByteSource::fill), 0);
        EXPECT_EQ(firstInt(r), c.value);
        ION_TYPE type = tid_none;
        // The end must follow directly, which shows that no byte of the data was delivered twice
        // while its kind was found out.
        EXPECT_EQ(ion_reader_next(r, &type), 0);
        EXPECT_EQ(type, tid_EOF);
        pool.release(r);
        // The reader of the new kind is pooled and serves the first kind again.
        EXPECT_EQ(pool.pooledCount(), 1u);
        ASSERT_EQ(pool.acquire(&r, &third, &ByteSource::fill), 0);
        EXPECT_EQ(firstInt(r), c.firstValue);
        pool.release(r);
    }
}

TEST(IonReaderPool, SymbolTableChangesCloseThePooledReadersOnlyWhenNeeded)
{
    Table current(1, 3);
    struct Case {
        const char *what;
        int32_t version;
        int symbols;
        bool replaces;
    };
    // Within a version, only a larger max id replaces the table: the current one ends at 12, so 13
    // replaces it while 12 and 10 do not. Version 2 replaces it even with a max id of 10.
    // Replacing empties the pool, as the old readers were made for the old table.
    const Case cases[] = {
        {"same version, same max id", 1, 3, false},
        {"same version, smaller max id", 1, 1, false},
        {"same version, larger max id", 1, 4, true},
        {"other version, smaller max id", 2, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IonReaderPool pool(5, current.table, defaultIonReaderOptions());
        ByteSource data(binaryInt(1));
        ION_READER *r = nullptr;
        ASSERT_EQ(pool.acquire(&r, &data, &ByteSource::fill), 0);
        pool.release(r);
        Table next(c.version, c.symbols);
        EXPECT_EQ(pool.setSymbolTable(next.table), 0);
        EXPECT_EQ(pool.getSymbolTable(), c.replaces ? next.table : current.table);
        EXPECT_EQ(pool.pooledCount(), c.replaces ? 0u : 1u);
        EXPECT_EQ(pool.setSymbolTable(pool.getSymbolTable()), 0);  // the current table: nothing changes
        EXPECT_EQ(pool.pooledCount(), c.replaces ? 0u : 1u);
        // Locals go in reverse order, so next is closed before pool; the pooled readers are given
        // up while both tables exist.
        pool.clear();
    }
}

// Text readers share a locked table (the pool's or one handed in) instead of copying it, and
// a pooled reader lets go of it, so the table may go while the reader waits in the pool.
TEST(IonReaderPool, TextReadersBorrowLockedTablesAndLetGoOfThemInThePool)
{
    Table poolTable(1, 3);
    ASSERT_EQ(ion_symbol_table_lock(poolTable.table), 0);
    IonReaderPool pool(5, poolTable.table, defaultIonReaderOptions());
    const std::string text = " $11 ";
    // Reads the single symbol $11 through the pool, with the handed-in table or, for null, the
    // pool's own. A failed step gives an empty string, which no caller expects. The text is copied
    // before the release because s only points to it.
    auto readSymbol = [&](ION_SYMBOL_TABLE *aBorrowed) {
        ByteSource data(std::vector<BYTE>(text.begin(), text.end()));
        ION_READER *r = nullptr;
        std::string read;
        if ((aBorrowed ? pool.acquire(&r, &data, &ByteSource::fill, aBorrowed)
                       : pool.acquire(&r, &data, &ByteSource::fill)) != 0)
            return read;
        ION_TYPE type = tid_none;
        ION_STRING s = ION_STRING_INIT;
        if (ion_reader_next(r, &type) == 0 && type == tid_SYMBOL && ion_reader_read_string(r, &s) == 0)
            read.assign(reinterpret_cast<const char *>(s.value), static_cast<std::size_t>(s.length));
        pool.release(r);
        return read;
    };
    EXPECT_EQ("s1", readSymbol(nullptr));
    // Counted after a first use, so the blocks of the pooled reader itself are already included;
    // fifty more rounds must not add one.
    const int64_t blocks = ion_allocation_live_blocks();
    for (int i = 0; i < 50; ++i) ASSERT_EQ("s1", readSymbol(nullptr));
    EXPECT_EQ(blocks, ion_allocation_live_blocks());  // no copy per use

    {
        Table own(1, 4);
        ION_STRING extra = ionText("other");
        // Symbols go in before the lock, since a locked table accepts no more.
        ASSERT_EQ(ion_symbol_table_add_symbol(own.table, &extra, nullptr), 0);
        ASSERT_EQ(ion_symbol_table_lock(own.table), 0);
        // The id 11 means s1 in both tables, so the text is the same whichever one the reader
        // uses.
        EXPECT_EQ("s1", readSymbol(own.table));
    }
    // The handed-in table is gone; the pooled reader reads on with the pool's.
    EXPECT_EQ(1u, pool.pooledCount());
    EXPECT_EQ("s1", readSymbol(nullptr));
}

TEST(IonReaderPool, SharedBySeveralThreads)
{
    IonReaderPool pool(5, nullptr, defaultIonReaderOptions());
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed; the counts are read after the
    // join.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&pool, &failures, t] {
            for (int i = 0; i < 200; ++i) {
                // Every value is unique, as i stays below 200: thread 3 in round 7 reads 3007. A
                // reader shared by two threads would show up as a wrong number.
                ByteSource data(binaryInt(t * 1000 + i));
                ION_READER *r = nullptr;
                if (pool.acquire(&r, &data, &ByteSource::fill) != 0 || firstInt(r) != t * 1000 + i) ++failures[t];
                if (r) pool.release(r);
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    // Up to eight readers can be out together, yet the limit of five still holds for those kept.
    EXPECT_LE(pool.pooledCount(), 5u);
}
