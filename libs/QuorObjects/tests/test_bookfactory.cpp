/*
 * Exercises BookFactory: how it tells a text book from other bytes, how it opens a book from a
 * text file or from a database, and how it starts and stops the tables behind both. The fixture
 * brackets each test with initialize and terminate and gives it a temporary folder for its files.
 * Outcomes are plain return codes, 0 for success, and are mostly checked together with the out
 * pointer, since some non-zero codes leave it empty while others still deliver a usable book.
 * Database tests go from bookDatabase through openWithStorage to a cast that reaches DigitalBook
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookFactory.h"
#include "BookFixtures.h"
#include "Condition.h"
#include "ContainerFileManager.h"
#include "DigitalBook.h"
#include "IBookStorage.h"
#include "LogCapture.h"
#include "ObjectManager.h"
#include "StorageCapability.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace book_test;

namespace {

// GoogleTest builds a new fixture for each test, so m_dir starts afresh, while the state behind
// BookFactory is static. TearDown still runs when an ASSERT ends a test body early, which keeps
// that state from reaching the next test.
class BookFactoryTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override { BookFactory::terminate(); }

    folimor_test::TempDir m_dir{"folimor-book"};
};

TEST_F(BookFactoryTest, BookFilesAreRecognisedByTheirFirstBytes)
{
    // The rows pin the rule: white space may come first, then the whole word, then one more white
    // space character; or the file starts with the four bytes CONT. So the bare word fails for
    // want of a character after it, and a first C that does not go on to CONT fails even with the
    // word behind it.
    const struct {
        const char *name;
        std::string bytes;
        bool isBook;
    } files[] = {
        {"spaces and line feed", "  ZunaroDigitalBook\n", true},
        {"tab and carriage return", "\t\r\nZunaroDigitalBook\r", true},
        {"container magic", "CONT", true},
        {"word at the end", "ZunaroDigitalBook", false},
        {"word and a letter", "ZunaroDigitalBookX ", false},
        {"word twice", "ZunaroDigitalBookZunaroDigitalBook ", false},
        {"short word", "ZunaroDigital ", false},
        {"C without ONT", "CZunaroDigitalBook\n", false},
        {"C and ON", "CON", false},
        {"other text", "OtherBook section::{}", false},
        {"empty", "", false},
    };
    // The rows share one file name, each overwriting the bytes before it, and the handle is closed
    // before openTextBook opens the same path itself.
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        std::string path = m_dir.file("f.bin");
        ASSERT_TRUE(folimor_test::TempDir::write(path, file.bytes));
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(BookFactory::isTextBook(f), file.isBook);
        std::fclose(f);
        if (!file.isBook) {
            SharedPtr<IDigitalBook> book;
            EXPECT_EQ(BookFactory::openTextBook(path.c_str(), book), 1);
            EXPECT_FALSE(book);
        }
    }
    SharedPtr<IDigitalBook> book;
    // Code 12 stands for a path that gives no file, null included; code 1 above stands for a file
    // that opens but has the wrong first bytes.
    EXPECT_EQ(BookFactory::openTextBook(m_dir.file("missing.ion").c_str(), book), 12);
    EXPECT_EQ(BookFactory::openTextBook(nullptr, book), 12);
    EXPECT_FALSE(book);
}

TEST_F(BookFactoryTest, ATextBookOpensWithItsServices)
{
    std::string path = textBook(m_dir, "document_data::{name:dd}\n");
    SharedPtr<IDigitalBook> book;
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
    ASSERT_TRUE(book);
    // The cast is unchecked and rests on the factory having built a DigitalBook.
    auto *digital = static_cast<DigitalBook *>(book.get());

    SharedPtr<IBookStorage> storage;
    ASSERT_EQ(book->getBookStorage(storage), 0);
    EXPECT_EQ(storage->getStorageType(), kQuorTextStorage);
    // These compare pointers: the book hands out its storage's own tables and reader pool, so an
    // id or string means the same on both sides.
    EXPECT_EQ(book->getSymbolTable(), storage->getSymbolTable());
    EXPECT_EQ(book->getStringTable(), storage->getStringTable());
    EXPECT_EQ(digital->getIonReaderPool(), storage->getIonReaderPool());
    EXPECT_NE(digital->getIonReaderPool(), nullptr);
    EXPECT_STREQ(digital->getSdkNamespace().c_str(), "ulx.sdk");
    EXPECT_EQ(digital->nextTemporaryId(), 1000001);

    // The book reports its folder with backslashes whatever the platform, so the expected value is
    // converted first: /tmp/b becomes \tmp\b, and res/a.png resolves to \tmp\b\res\a.png.
    std::string folder = m_dir.path();
    for (char &c : folder)
        if (c == '/') c = '\\';
    EXPECT_EQ(std::string(book->getBookFolder()), folder);
    EXPECT_STREQ(book->getBookFileName(), "book.ion");
    char resolved[kPathBufferSize];
    ASSERT_NE(book->resolvePath(resolved, "res/a.png"), nullptr);
    EXPECT_EQ(std::string(resolved), folder + "\\res\\a.png");

    SharedPtr<IObjectFactory> first, second;
    EXPECT_EQ(book->getObjectFactory(first), 0);
    EXPECT_EQ(book->getObjectFactory(second), 0);
    // Both calls must give the same factory object, not two equal ones.
    EXPECT_TRUE(first && first == second);
    SharedPtr<IBookContent> content;
    EXPECT_EQ(book->getBookContent(content), 0);
    EXPECT_TRUE(content);

    // Read-only: no object manager, no transactions; clean; valid with one document_data.
    SharedPtr<ObjectManager> manager;
    EXPECT_EQ(digital->getObjectManager(manager), 1);
    EXPECT_EQ(book->beginTransaction(), 19);
    EXPECT_EQ(book->rollback(), 19);
    EXPECT_FALSE(book->supportsTransactions());
    EXPECT_FALSE(digital->isInTransaction());
    EXPECT_TRUE(book->isClean());
    EXPECT_EQ(book->purgeObjects(0), 0);
    book->dumpObjects();
    EXPECT_EQ(book->validate(0), 33);
}

TEST_F(BookFactoryTest, ValidationCountsTheEntities)
{
    // No document_data and two of them get the same code, 34; the book with exactly one gets 33 in
    // the test above.
    std::string none = textBook(m_dir, "storyline::{story_name:s}\n", "none.ion");
    std::string two = textBook(m_dir, "document_data::{name:a}\ndocument_data::{name:b}\n", "two.ion");
    for (const std::string &path : {none, two}) {
        SharedPtr<IDigitalBook> book;
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
        EXPECT_EQ(book->validate(0), 34);
    }
}

TEST_F(BookFactoryTest, AContainerThatIsNotOneFailsToOpen)
{
    std::string path = m_dir.file("broken.ovb");
    // The length 13 is given because the sixth byte is 0 and would end a C string after five. The
    // first four bytes pass the check on the file's start, so the refusal has to come from reading
    // the container.
    folimor_test::TempDir::write(path, std::string("CONT\x01\x00garbage", 13));
    SharedPtr<IDigitalBook> book;
    EXPECT_NE(BookFactory::openTextBook(path.c_str(), book), 0);
    EXPECT_FALSE(book);
}

TEST_F(BookFactoryTest, StartAndStopAreIdempotent)
{
    // SetUp has initialised already, so this is the second start. One terminate is enough to undo
    // both, as the -1 below shows: starts are not counted.
    BookFactory::initialize();
    EXPECT_EQ(SymbolTable::getMasterMaxId(), 609);
    EXPECT_NE(Condition::findFunctor(kSym_or), nullptr);
    BookFactory::terminate();
    EXPECT_EQ(SymbolTable::getMasterMaxId(), -1);
    EXPECT_EQ(Condition::findFunctor(kSym_or), nullptr);
    BookFactory::terminate();
    EXPECT_EQ(initializeSDK(), 0);
    EXPECT_EQ(initializeSDK(), 0);
    EXPECT_NE(Condition::findFunctor(kSym_op_divide), nullptr);
    EXPECT_EQ(terminateSDK(), 0);
    EXPECT_EQ(terminateSDK(), 0);
    BookFactory::initialize();  // for the tear-down
}

TEST_F(BookFactoryTest, CapabilitiesOfTheDatabase)
{
    // Version 1 of db.schema is accepted, version 2 is not, and an unknown name is refused
    // whatever its version. Both refusals share code 18.
    const struct {
        const char *name;
        std::vector<StorageCapability> rows;
        int expected;
    } cases[] = {
        {"none", {}, 0},
        {"known", {StorageCapability("db.schema", 1)}, 0},
        {"too new", {StorageCapability("db.schema", 2)}, 18},
        {"unknown", {StorageCapability("db.unknown", 1)}, 18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per row keeps the capabilities of one case out of the next.
        folimor_test::TempDir dir("folimor-book");
        SharedPtr<IDBStorage> db = bookDatabase(dir);
        ASSERT_TRUE(db);
        ASSERT_EQ(db->setCapabilities(c.rows), 0);
        EXPECT_EQ(BookFactory::checkStorageCapabilities(db), c.expected);
        SharedPtr<IDigitalBook> book;
        // Opening runs the same check and passes its code on, and a refusal here leaves no book
        // behind.
        EXPECT_EQ(BookFactory::openWithStorage(book, db), c.expected);
        EXPECT_EQ(static_cast<bool>(book), c.expected == 0);
    }
}

TEST_F(BookFactoryTest, ABookDatabaseOpensEditable)
{
    SharedPtr<IDBStorage> db = bookDatabase(m_dir);
    SharedPtr<IDigitalBook> book;
    ASSERT_EQ(BookFactory::openWithStorage(book, db), 0);
    auto *digital = static_cast<DigitalBook *>(book.get());
    SharedPtr<IBookStorage> storage;
    ASSERT_EQ(book->getBookStorage(storage), 0);
    EXPECT_EQ(storage->getStorageType(), kOvrStorage);
    EXPECT_EQ(digital->getStorageName(), "book");
    EXPECT_STREQ(book->getBookFolder(), "");
    // 609 is the top of the master table, so a database without max_id starts with no symbols of
    // its own.
    EXPECT_EQ(digital->getHighestSymbolId(), 609);
    EXPECT_TRUE(digital->hasNoLocalSymbols());

    SharedPtr<ObjectManager> manager;
    EXPECT_EQ(digital->getObjectManager(manager), 0);
    EXPECT_TRUE(book->supportsTransactions());
    EXPECT_TRUE(book->isClean());
    EXPECT_EQ(book->beginTransaction(), 0);
    EXPECT_TRUE(digital->isInTransaction());
    // An open transaction alone makes the book unclean, although no object has changed.
    EXPECT_FALSE(book->isClean());
    EXPECT_EQ(book->beginTransaction(), 25);  // one is open already
    EXPECT_EQ(book->rollback(), 0);
    EXPECT_FALSE(digital->isInTransaction());
}

TEST_F(BookFactoryTest, OpeningWithStorageIsLogged)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IDigitalBook> book;
    // The line is logged before the storage is looked at, so it appears even though the empty
    // storage is refused with 1.
    EXPECT_EQ(BookFactory::openWithStorage(book, SharedPtr<IDBStorage>()), 1);
    EXPECT_FALSE(book);
    EXPECT_TRUE(log.has("INFO::Opening book using storage \r"));
}

TEST_F(BookFactoryTest, PendingChangesAreReportedWithTheBook)
{
    SharedPtr<IDBStorage> db = bookDatabase(m_dir);
    // The branch and its fragment exist before the book is opened. Opening then answers 26 but
    // still delivers a book, already inside a transaction, so a caller must not take every
    // non-zero code for a missing book.
    ASSERT_EQ(db->createBranch(), 0);
    putFragment(db, "c0", "x");
    SharedPtr<IDigitalBook> book;
    EXPECT_EQ(BookFactory::openWithStorage(book, db), 26);
    ASSERT_TRUE(book);
    EXPECT_TRUE(static_cast<DigitalBook *>(book.get())->isInTransaction());
    EXPECT_EQ(book->rollback(), 0);
}

TEST_F(BookFactoryTest, LocalSymbolsFromMaxId)
{
    // For a readable max_id above 609, the ids from 610 to max_id - 1 get generated names and
    // max_id itself stays free: 612 fills 610 and 611, and the next symbol becomes 612. Lower
    // values and non-integers count as no max_id. The "far too many" row asks for (2^24 + 610) -
    // 610 = 2^24 names and is refused. Binary rows state their length because their third byte is
    // 0.
    const struct {
        const char *name;
        std::string fragment;  // empty: no max_id
        int expected;
        // Compared only in rows that expect 0; rows with 22 leave the loop body before it is used.
        SymbolID highest;
        bool noLocal;
    } cases[] = {
        {"none", "", 0, 609, true},
        {"612", ionInt(612), 0, 612, false},
        {"610", ionInt(610), 0, 610, false},
        {"below", ionInt(12), 0, 609, true},
        {"negative", ionInt(-5), 0, 609, true},
        {"not an integer", std::string("\xE0\x01\x00\xEA\x71\x0A", 6), 0, 609, true},
        {"bad Ion", std::string("\xE0\x01\x00\xEA\x2F\xFF\xFF", 7), 22, 609, true},
        {"text", "0xZZ", 22, 609, true},
        {"text integer", "650", 0, 650, false},
        {"far too many", ionInt((int64_t(1) << 24) + 610), 22, 609, true},
        {"beyond 64 bits", std::string("\xE0\x01\x00\xEA\x2A\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 15), 22, 609,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        folimor_test::TempDir dir("folimor-book");
        SharedPtr<IDBStorage> db = bookDatabase(dir);
        if (!c.fragment.empty()) putFragment(db, "max_id", c.fragment);
        SharedPtr<IDigitalBook> book;
        EXPECT_EQ(BookFactory::openWithStorage(book, db), c.expected);
        // Even a max_id that cannot be read, code 22, leaves a book to work with.
        ASSERT_TRUE(book);
        auto *digital = static_cast<DigitalBook *>(book.get());
        if (c.expected != 0) continue;
        EXPECT_EQ(digital->getHighestSymbolId(), c.highest);
        EXPECT_EQ(digital->hasNoLocalSymbols(), c.noLocal);
        ISymbolTable *symbols = book->getSymbolTable();
        for (SymbolID id = 610; id < c.highest; ++id)
            EXPECT_EQ(symbols->findSymbol(("zuno_quorsdk_sym_" + std::to_string(id)).c_str(), -1), id);
        EXPECT_EQ(symbols->findSymbol(("zuno_quorsdk_sym_" + std::to_string(c.highest)).c_str(), -1), 0);
        // The next symbol of the book follows them.
        EXPECT_EQ(symbols->addSymbol("new_one", -1), c.highest > 609 ? c.highest : 610);
    }
}

TEST_F(BookFactoryTest, BookFileMagicThroughTheFileManager)
{
    SharedPtr<IContainerFileManager> manager(new ContainerFileManager());
    std::string container = m_dir.file("c.bin"), text = m_dir.file("t.bin"), tiny = m_dir.file("s.bin");
    folimor_test::TempDir::write(container, "CONTxyz");
    folimor_test::TempDir::write(text, "ZunaroDigitalBook ");
    folimor_test::TempDir::write(tiny, "CO");
    // Only CONT counts here, so a text book is refused although isTextBook accepts both kinds. The
    // two-byte file is shorter than the magic and answers false, as do a missing file and an empty
    // manager.
    EXPECT_TRUE(BookFactory::isBinaryContainer(container.c_str(), manager));
    EXPECT_FALSE(BookFactory::isBinaryContainer(text.c_str(), manager));
    EXPECT_FALSE(BookFactory::isBinaryContainer(tiny.c_str(), manager));
    EXPECT_FALSE(BookFactory::isBinaryContainer(m_dir.file("missing").c_str(), manager));
    EXPECT_FALSE(BookFactory::isBinaryContainer(container.c_str(), SharedPtr<IContainerFileManager>()));
}

}  // namespace
