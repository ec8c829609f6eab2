/*
 * Exercises the process-wide symbol table state and the per-book tables built on it.
 * SymbolTable::initialize creates a master holding ids 1 to 609, and terminate drops it again, so
 * the fixtures wrap each test in that pair. A book table first imports the master and then a
 * book's own Ion symbol table from a stream; its local names follow the imported ones. Book ids
 * written against a smaller or larger vocabulary are translated by mapStoredId, which is tested on
 * its own with plain numbers. Inputs that cannot be read must leave a table unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "IonBytes.h"
#include "SDKResult.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "SymbolTable.h"
#include "UlxVocabulary.h"
#include "ion_symbol_table.h"

using namespace quorsdk;
using ionbytes::Bytes;

namespace {

// Master and string table pointers are good only inside one test, since TearDown ends the state
// they belong to. The holder is a member, so it outlives the tables that the test bodies delete.
class SdkSymbolTable : public ::testing::Test {
protected:
    void SetUp() override { SymbolTable::initialize(); }
    void TearDown() override { SymbolTable::terminate(); }

    static std::string nameOf(ISymbolTable &table, SymbolID id)
    {
        // The name is built from the reported length, not from a terminator. If a name came back
        // with the length still at -1, the cast would give a huge size and std::string would
        // throw, so an unset length cannot pass unnoticed.
        int32_t length = -1;
        const char *name = table.getSymbolName(id, &length);
        return name ? std::string(name, static_cast<std::size_t>(length)) : std::string("<null>");
    }

    // Callers may pass a temporary Bytes: it lives until the end of the full expression, and so
    // through an importSymbols call in that same expression.
    static SharedPtr<__ISimpleIStream> streamOf(const Bytes &bytes)
    {
        return SharedPtr<__ISimpleIStream>(
            new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
    }

    // A book table as a storage makes it: empty, then the master imported.
    VersionedSymbolTable *bookTable()
    {
        // The caller deletes the table, and must do so before the test ends because it was given a
        // pointer to the fixture's holder.
        auto *table = new VersionedSymbolTable(&m_holder);
        table->importSharedTable(SymbolTable::getMasterSymbolTable());
        return table;
    }

    IonOwnerHolder m_holder;
};

TEST_F(SdkSymbolTable, MasterHoldsTheVocabulary)
{
    MasterSymbolTable *master = SymbolTable::getMasterSymbolTable();
    ASSERT_NE(master, nullptr);
    struct Case { const char *name; int32_t length; SymbolID id; };
    // A length of -1 or 0 means the whole terminated string, while a positive length limits the
    // comparison: "languages" with 8 is read as "language" and gives 10. Unknown, empty and null
    // names give 0, the null one even with a length of 4.
    const Case cases[] = {
        {"language", -1, 10},
        {"section_position_id_map", 0, 609},
        {"$ion_symbol_table", -1, 3},
        {"QARN", -1, 224},
        {"ISBN-10", -1, 227},
        {"==", -1, 294},
        {"languages", 8, 10},
        {"unknown_name", -1, 0},
        {"", -1, 0},
        {nullptr, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(master->findSymbol(c.name, c.length), c.id);
    }
    EXPECT_EQ(nameOf(*master, 598), "ulx_id");
    int32_t length = 0;
    master->getSymbolName(598, &length);
    EXPECT_EQ(length, 6);
    for (SymbolID id = kUlxFirstVocabularyId; id <= kUlxLastVocabularyId; ++id) {
        ASSERT_EQ(master->findSymbol(ulxVocabularyName(id), -1), id);
        ASSERT_EQ(nameOf(*master, id), ulxVocabularyName(id));
    }
    // Ids outside 1 to 609 have no name, and a null length pointer is accepted.
    for (SymbolID id : {0, -5, 610, 100000}) EXPECT_EQ(master->getSymbolName(id, nullptr), nullptr) << id;
    EXPECT_EQ(nameOf(*master, 1), "$ion");
    // The master does not translate ids, not even one above its last.
    EXPECT_EQ(master->mapSymbolID(700), 700);
}

TEST_F(SdkSymbolTable, MasterIsTheLockedSharedTable)
{
    EXPECT_EQ(SymbolTable::getMasterMaxId(), 609);
    ION_SYMBOL_TABLE *table = SymbolTable::getIonTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, SymbolTable::getMasterSymbolTable()->getIonSymbolTable());
    ION_STRING name;
    ASSERT_EQ(ion_symbol_table_get_name(table, &name), IERR_OK);
    // An ION_STRING carries its length and need not end in a zero byte, so the text is built from
    // both fields.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name.value), name.length), "Quor_symbols");
    int32_t version = 0;
    ion_symbol_table_get_version(table, &version);
    EXPECT_EQ(version, 10);
    BOOL locked = FALSE;
    ion_symbol_table_is_locked(table, &locked);
    EXPECT_TRUE(locked);
    ASSERT_NE(SymbolTable::getStringTable(), nullptr);
}

TEST_F(SdkSymbolTable, NothingIsAddedToTheMaster)
{
    MasterSymbolTable *master = SymbolTable::getMasterSymbolTable();
    EXPECT_EQ(master->addSymbol("brand_new", -1), 0);
    EXPECT_EQ(master->findSymbol("brand_new", -1), 0);
    SID maxId = 0;
    // Asking the Ion table directly shows that the refused name used up no id, which the return
    // value of 0 alone would not prove.
    ion_symbol_table_get_max_sid(master->getIonSymbolTable(), &maxId);
    EXPECT_EQ(maxId, 609);
    EXPECT_EQ(master->addSymbol("language", -1), 10);  // a known name answers its id
    EXPECT_EQ(master->addSymbol(nullptr, 0), 0);
}

TEST_F(SdkSymbolTable, InheritanceFlags)
{
    struct Case { SymbolID id; bool inheritable; };
    // Besides vocabulary entries on either side of a change, the cases fix the edges: 0 and
    // negative ids are not inheritable, the system ids 1 and 9 are, and so is an id past the
    // vocabulary, such as 610.
    const Case cases[] = {
        {45, true}, {46, false}, {68, true}, {336, false}, {605, true}, {609, true}, {610, true},
        {100000, true}, {0, false}, {16, true}, {1, true}, {9, true}, {-1, false}, {604, false},
    };
    for (const Case &c : cases) EXPECT_EQ(SymbolTable::isInheritable(c.id), c.inheritable) << c.id;
}

// Uses no fixture because it must see the state before initialize. It therefore relies on the
// other tests having called terminate. The second round shows that the SDK can be started again
// after an end.
TEST(SdkSymbolTableLifecycle, StateExistsBetweenStartAndEnd)
{
    EXPECT_EQ(SymbolTable::getMasterMaxId(), -1);
    EXPECT_EQ(SymbolTable::getMasterSymbolTable(), nullptr);
    EXPECT_EQ(SymbolTable::getIonTable(), nullptr);
    EXPECT_EQ(SymbolTable::getStringTable(), nullptr);
    EXPECT_FALSE(SymbolTable::isInheritable(46));  // the vocabulary's flags serve before start-up
    for (int round = 0; round < 2; ++round) {
        SymbolTable::initialize();
        EXPECT_EQ(SymbolTable::getMasterMaxId(), 609);
        EXPECT_EQ(SymbolTable::getMasterSymbolTable()->findSymbol("ulx_id", -1), 598);
        ImmutableString s;
        SymbolTable::getStringTable()->internString(s, "global", -1);
        // Id 1 in both rounds means that each start begins with a fresh string table.
        EXPECT_EQ(s.id(), 1);
        // The interned string is let go before terminate, so no reference to it is held when the
        // string table's life ends.
        s = ImmutableString();
        SymbolTable::terminate();
        EXPECT_EQ(SymbolTable::getMasterSymbolTable(), nullptr);
        EXPECT_EQ(SymbolTable::getMasterMaxId(), -1);
    }
}

// The inputs of one mapStoredId call; the SDK's own last id is passed separately as 609. In the
// cases idShift is 609 minus importMaxId, so 600 gives 9 and 700 gives -91.
struct MapCase {
    const char *name;
    int32_t idShift;
    SymbolID importMaxId;
    SymbolID tableMaxId;
    SymbolID id;
    SymbolID expected;
};

// Ids up to importMaxId are shared and keep their value if the SDK knows them; the book's own ids
// move by idShift, so 601 + 9 and 701 - 91 both become 610. Shared ids the SDK doesn't know go
// above the book's highest stored id: 650 is 41 past 609, giving 720 + 41 = 761. That keeps them
// clear of the own ids, which end at 629. Zero, negative ids and a sum beyond the int32_t range
// give 0.
const MapCase kMapCases[] = {
    {"older book, shared id", 9, 600, 620, 600, 600},
    {"older book, own id", 9, 600, 620, 601, 610},
    {"older book, id 0", 9, 600, 620, 0, 0},
    {"older book, negative id", 9, 600, 620, -5, 0},
    {"newer book, known shared id", -91, 700, 720, 609, 609},
    {"newer book, unknown shared id", -91, 700, 720, 650, 761},
    {"newer book, last unknown shared id", -91, 700, 720, 700, 811},
    {"newer book, own id", -91, 700, 720, 701, 610},
    {"newer book, last own id", -91, 700, 720, 720, 629},
    {"same vocabulary", 0, 609, 650, 640, 640},
    {"same vocabulary, id 0", 0, 609, 650, 0, 0},
    {"no room above", 9, 600, 620, 2147483647, 0},
};

class SdkSymbolMapping : public ::testing::TestWithParam<MapCase> {};

TEST_P(SdkSymbolMapping, StoredIdsMapIntoTheSdkSpace)
{
    const MapCase &c = GetParam();
    EXPECT_EQ(VersionedSymbolTable::mapStoredId(c.id, c.idShift, c.importMaxId, c.tableMaxId, 609), c.expected);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// MapCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

std::string testName(const char *name)
{
    // GoogleTest accepts only letters, digits and underscores in parameter names, so "same
    // vocabulary, id 0" becomes "same_vocabulary__id_0". Case names must still differ after this
    // replacement. The cast is needed because isalnum is undefined for negative char values.
    std::string n = name;
    for (char &ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Sdk, SdkSymbolMapping, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase> &info) { return testName(info.param.name); });

TEST_F(SdkSymbolTable, BookTableStartsWithTheMastersSymbols)
{
    VersionedSymbolTable *table = bookTable();
    // Importing the master alone leaves the version at -1; it is set only once a book's stored
    // table has been read.
    EXPECT_EQ(table->sharedVersion(), -1);
    EXPECT_EQ(table->idShift(), 0);
    EXPECT_EQ(table->importMaxId(), 609);
    EXPECT_EQ(table->tableMaxId(), 609);
    EXPECT_EQ(table->findSymbol("language", -1), 10);
    EXPECT_EQ(table->findSymbol("section_position_id_map", -1), 609);
    EXPECT_EQ(table->findSymbol("$ion", -1), 1);
    EXPECT_EQ(nameOf(*table, 598), "ulx_id");
    EXPECT_EQ(table->mapSymbolID(650), 650);

    // Imported names are not local, so the dump stays empty until addSymbol has given out ids from
    // 610 on.
    testing::internal::CaptureStdout();
    table->dumpLocalSymbols();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(table->addSymbol("mine", -1), 610);
    EXPECT_EQ(table->addSymbol("mine", 4), 610);
    EXPECT_EQ(table->addSymbol("other", -1), 611);
    testing::internal::CaptureStdout();
    table->dumpLocalSymbols();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "610:    mine\n611:    other\n");
    delete table;
}

TEST_F(SdkSymbolTable, ImportsABooksLocalTable)
{
    VersionedSymbolTable *table = bookTable();
    // The import entry gives name, version and highest id. It reserves ids up to 609, so "e1"
    // becomes 610, "e2" 611, and the next added name 612.
    Bytes data = ionbytes::localTable({{"Quor_symbols", 10, 609}}, {"e1", "e2"});
    EXPECT_EQ(table->importSymbols(streamOf(data)), QUORSDK_OK);
    EXPECT_EQ(nameOf(*table, 610), "e1");
    EXPECT_EQ(nameOf(*table, 611), "e2");
    EXPECT_EQ(table->findSymbol("e2", -1), 611);
    EXPECT_EQ(table->findSymbol("language", -1), 10);
    EXPECT_EQ(nameOf(*table, 609), "section_position_id_map");
    EXPECT_EQ(table->sharedVersion(), 10);
    EXPECT_EQ(table->importMaxId(), 609);
    EXPECT_EQ(table->tableMaxId(), 611);
    EXPECT_EQ(table->idShift(), 0);
    EXPECT_EQ(table->mapSymbolID(611), 611);
    EXPECT_EQ(table->addSymbol("e3", -1), 612);
    delete table;
}

TEST_F(SdkSymbolTable, BookWithoutTheVocabularyMapsIdentically)
{
    VersionedSymbolTable *table = bookTable();
    // With no import, local names start right after Ion's nine system symbols, so "x" takes 10,
    // the id "language" had before. The table still reports version 10 and shift 0, which makes
    // mapSymbolID return ids unchanged, even those above tableMaxId.
    Bytes data = ionbytes::localTable({}, {"x", "y"});
    EXPECT_EQ(table->importSymbols(streamOf(data)), QUORSDK_OK);
    EXPECT_EQ(table->sharedVersion(), 10);
    EXPECT_EQ(table->idShift(), 0);
    EXPECT_EQ(table->importMaxId(), 609);
    EXPECT_EQ(table->tableMaxId(), 11);
    EXPECT_EQ(table->findSymbol("x", -1), 10);
    EXPECT_EQ(table->findSymbol("language", -1), 0);
    for (SymbolID id : {1, 10, 11, 609, 700}) EXPECT_EQ(table->mapSymbolID(id), id);
    delete table;
}

TEST_F(SdkSymbolTable, LargeTablesReadThroughSeveralFills)
{
    VersionedSymbolTable *table = bookTable();
    std::vector<std::string> symbols;
    for (int i = 0; i < 3000; ++i) symbols.push_back("book_symbol_" + std::to_string(i));
    Bytes data = ionbytes::localTable({{"Quor_symbols", 10, 609}}, symbols);
    // Guards the test's purpose: if the symbol list were shortened so that the data fitted in a
    // few reads, this would fail instead of quietly testing less.
    ASSERT_GT(data.size(), 3 * 2048u);
    // through a chunk of a larger stream that starts mid-way
    Bytes padded(100, 0xAB);
    // The filler on both sides would corrupt the parse if the chunk ignored its offset of 100 or
    // read past its length.
    padded.insert(padded.end(), data.begin(), data.end());
    padded.insert(padded.end(), 50, 0xCD);
    SharedPtr<__ISimpleIStream> source = streamOf(padded);
    SharedPtr<__ISimpleIStream> chunk(new __SimpleIStream_Chunk(source, 100, static_cast<int64_t>(data.size())));
    EXPECT_EQ(table->importSymbols(chunk), QUORSDK_OK);
    EXPECT_EQ(table->tableMaxId(), 609 + 3000);
    EXPECT_EQ(nameOf(*table, 610), "book_symbol_0");
    EXPECT_EQ(nameOf(*table, 3609), "book_symbol_2999");
    // The first local id is 610, so symbol 1500 gets 610 + 1500 = 2110.
    EXPECT_EQ(table->findSymbol("book_symbol_1500", -1), 2110);
    delete table;
}

TEST_F(SdkSymbolTable, EachImportReplacesTheTable)
{
    VersionedSymbolTable *table = bookTable();
    ASSERT_EQ(table->importSymbols(streamOf(ionbytes::localTable({{"Quor_symbols", 10, 609}}, {"a1", "a2", "a3"}))),
              QUORSDK_OK);
    // Id 612 is "a3", which the second import removes from the table; the pointer is kept to be
    // read after that.
    const char *kept = table->getSymbolName(612, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(table->importSymbols(streamOf(ionbytes::localTable({{"Quor_symbols", 10, 609}}, {"b1"}))), QUORSDK_OK);
    EXPECT_EQ(table->tableMaxId(), 610);
    EXPECT_EQ(nameOf(*table, 610), "b1");
    EXPECT_EQ(table->findSymbol("a1", -1), 0);
    EXPECT_EQ(std::string(kept, 2), "a3");  // names handed out stay valid with the holder
    delete table;
}

struct BadInput {
    const char *name;
    Bytes bytes;
};

Bytes truncated()
{
    // The beginning stays intact, so the import gets under way and fails only when the bytes run
    // out.
    Bytes data = ionbytes::localTable({{"Quor_symbols", 10, 609}}, {"e1", "e2"});
    data.resize(data.size() - 5);
    return data;
}

Bytes withGarbageAfterMarker()
{
    // A valid version marker gets the data accepted as binary Ion, so the failure has to come from
    // the bytes after it, which run from 0xEE down to 0xAF.
    Bytes data = ionbytes::ivm();
    for (int i = 0; i < 64; ++i) data.push_back(static_cast<unsigned char>(0xEE - i));
    return data;
}

Bytes unknownImport()
{
    // Well-formed Ion, refused because of its import: no table of that name has been given to the
    // importer.
    return ionbytes::localTable({{"Someone_elses_symbols", 3, 40}}, {"e1"});
}

Bytes textData()
{
    const std::string text = "{{{ not ion ]]] )";
    return Bytes(text.begin(), text.end());
}

// Each leaves the table as it was and answers 23: the symbol table cannot be read.
class SdkSymbolImportFailure : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override { SymbolTable::initialize(); }
    void TearDown() override { SymbolTable::terminate(); }
    IonOwnerHolder m_holder;
};

void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

TEST_P(SdkSymbolImportFailure, LeavesTheTableAsItWas)
{
    VersionedSymbolTable table(&m_holder);
    table.importSharedTable(SymbolTable::getMasterSymbolTable());
    const Bytes &bytes = GetParam().bytes;
    int result = table.importSymbols(SharedPtr<__ISimpleIStream>(
        new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true)));
    EXPECT_EQ(result, kResultSymbolImportRead);
    // These are the values that importSharedTable left behind. Looking up "e1" matters for the
    // truncated and unknown-import inputs, which contain that name: a partly applied import would
    // find it.
    EXPECT_EQ(table.sharedVersion(), -1);
    EXPECT_EQ(table.tableMaxId(), 609);
    EXPECT_EQ(table.idShift(), 0);
    EXPECT_EQ(table.findSymbol("language", -1), 10);
    EXPECT_EQ(table.findSymbol("e1", -1), 0);
}

// The inputs are built while tests are registered, before SetUp runs, so the helper functions must
// not depend on SymbolTable::initialize. The last input is the first two bytes of Ion's four-byte
// version marker.
INSTANTIATE_TEST_SUITE_P(Sdk, SdkSymbolImportFailure,
                         ::testing::Values(BadInput{"empty", Bytes()},
                                           BadInput{"truncated table", truncated()},
                                           BadInput{"garbage after the marker", withGarbageAfterMarker()},
                                           BadInput{"import of an unknown table", unknownImport()},
                                           BadInput{"text that is not Ion", textData()},
                                           BadInput{"marker cut short", Bytes{0xE0, 0x01}}),
                         [](const ::testing::TestParamInfo<BadInput> &info) { return testName(info.param.name); });

TEST_F(SdkSymbolTable, MissingStreamGivesSetupFailure)
{
    VersionedSymbolTable *table = bookTable();
    // A missing stream has its own code, distinct from the one for data that cannot be read, and
    // leaves the table untouched too.
    EXPECT_EQ(table->importSymbols(SharedPtr<__ISimpleIStream>()), kResultSymbolImportSetup);
    EXPECT_EQ(table->sharedVersion(), -1);
    delete table;
}

TEST_F(SdkSymbolTable, BookTablesImportOnSeveralThreads)
{
    const int kThreads = 6;
    std::vector<std::thread> threads;
    // Both vectors get their full size before the threads start. Each thread writes only its own
    // element, so no lock is needed, and the results are read after the joins.
    std::vector<int> results(kThreads, -1);
    std::vector<std::string> names(kThreads);
    for (int n = 0; n < kThreads; ++n) {
        // The loop counter is captured by value because it goes on changing while the threads
        // start. Each thread has its own holder and table; the master is what they share, and they
        // import it concurrently.
        threads.emplace_back([&, n] {
            IonOwnerHolder holder;
            VersionedSymbolTable table(&holder);
            table.importSharedTable(SymbolTable::getMasterSymbolTable());
            std::vector<std::string> symbols;
            for (int i = 0; i < 200; ++i) symbols.push_back("t" + std::to_string(n) + "_" + std::to_string(i));
            Bytes data = ionbytes::localTable({{"Quor_symbols", 10, 609}}, symbols);
            results[n] = table.importSymbols(streamOf(data));
            // 609 + 200 = 809 is the last imported id, so its name ends in "_199" and carries the
            // thread's number, which would expose a mix-up between tables.
            names[n] = nameOf(table, 809);
        });
    }
    for (auto &t : threads) t.join();
    for (int n = 0; n < kThreads; ++n) {
        EXPECT_EQ(results[n], QUORSDK_OK);
        EXPECT_EQ(names[n], "t" + std::to_string(n) + "_199");
    }
}

}  // namespace
