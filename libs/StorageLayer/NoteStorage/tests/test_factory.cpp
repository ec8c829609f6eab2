/*
 * Checks what StorageFactory::createStorage returns and leaves on disk for different flags, kinds,
 * modes and starting folders. The table rows run through one parameterised test that prepares a
 * temporary folder, calls the factory, then compares the result code, the folder, the database
 * file and the captured log. The separate tests after it cover the state behind a refused mode,
 * the default configuration, refused book names and a file SQLite cannot open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <boost/filesystem.hpp>

#include "IDBStorage.h"
#include "LocalDBStorage.h"
#include "LogCapture.h"
#include "NoteStorageTestSupport.h"
#include "StorageTempDir.h"

using namespace quorsdk;
using namespace notestorage_test;
namespace fs = boost::filesystem;

namespace {

enum Setup { kNothing, kFolder, kFolderAndDatabase, kParentMissing, kParentIsFile };

// One row of the table. Flags 1 opens what is there and gives 12 when the folder or database is
// absent; flags 3 makes the book folder if its parent exists. A null log means the log is not
// checked, not that it must be empty.
struct FactoryCase {
    const char *label;
    Setup setup;
    int flags;
    int kind;
    int mode;
    int expected;
    bool folderAfter;
    bool databaseAfter;
    const char *log;  // a line that must be logged ({book} is the book folder), or null
};

// Failed rows can still change the disk: an unknown kind leaves the new folder behind, and mode 5
// leaves both the folder and the database file.
const FactoryCase kCases[] = {
    {"NoRequiredFlag", kNothing, 0, 1, 2, 19, false, false, nullptr},
    {"OpenMissingFolder", kNothing, 1, 1, 2, 12, false, false, nullptr},
    {"OpenMissingFolderFileKind", kNothing, 1, 0, 2, 12, false, false, nullptr},
    {"OpenFolderWithoutDatabase", kFolder, 1, 1, 2, 12, true, false, "ERROR::DB file doesn't exists: [{book}/book.ovlb] for storage\r"},
    {"OpenExistingDatabase", kFolderAndDatabase, 1, 1, 2, 0, true, true, "INFO::DATABASE file for book: book: is: {book}/book.ovlb\n\r"},
    {"CreateDatabase", kNothing, 3, 1, 2, 0, true, true, "INFO::DATABASE file for book: book: is: {book}/book.ovlb\n\r"},
    {"CreateFileStorage", kNothing, 3, 0, 2, 0, true, false, "WARN::Unable to load fragment id's for the book book\r"},
    {"ParentMissing", kParentMissing, 3, 1, 2, 28, false, false, "ERROR::Unable to create folder: [{book}] for storage\r"},
    {"ParentIsAFile", kParentIsFile, 3, 1, 2, 28, false, false, "ERROR::Unable to create folder: [{book}] for storage\r"},
    {"UnknownKindAfterMakingFolder", kNothing, 3, 2, 2, 19, true, false, nullptr},
    {"UnknownSynchronousMode", kNothing, 3, 1, 5, 15, true, true, "ERROR::Error synchronousMode query:- \r"},
    {"OffSynchronousMode", kNothing, 3, 1, 0, 0, true, true, nullptr},
    {"NormalSynchronousMode", kNothing, 3, 1, 1, 0, true, true, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FactoryCase.
void PrintTo(const FactoryCase &c, std::ostream *os)
{
    *os << c.label;
}

class FactoryTest : public testing::TestWithParam<FactoryCase> {};

bool logged(const std::vector<std::string> &lines, std::string text, const std::string &book)
{
    // The search restarts at the beginning after each replacement, so book must not itself contain
    // the placeholder or the loop would not end.
    for (std::size_t at; (at = text.find("{book}")) != std::string::npos;) text.replace(at, 6, book);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace

TEST_P(FactoryTest, CreatesOrOpensAsTheFlagsSay)
{
    const FactoryCase &c = GetParam();
    storage_test::TempDir dir;
    std::string parent = dir.path();
    if (c.setup == kParentMissing) parent = dir.file("missing");
    if (c.setup == kParentIsFile) {
        parent = dir.file("plain");
        storage_test::TempDir::write(parent, "x");
    }
    fs::path book = fs::path(parent) / "book";
    if (c.setup == kFolder || c.setup == kFolderAndDatabase) fs::create_directory(book);
    if (c.setup == kFolderAndDatabase) {
        // This handle is released at the end of the block, before the factory opens the same file.
        SharedPtr<IDBStorage> made;
        ASSERT_EQ(openLocalDBStorage(made, (book / "book.ovlb").string(), "book", DBStorageConfig()), 0);
    }

    // Capture starts after the setup, so lines logged while preparing the database cannot satisfy
    // the row.
    quorsdk_test::LogCapture log;
    DBStorageConfig config;
    config.setSynchronousMode(c.mode);
    SharedPtr<IDBStorage> storage;
    EXPECT_EQ(StorageFactory::createStorage(storage, parent, "book", c.kind, &config, c.flags), c.expected);

    // With an error_code these queries answer false for an unreachable path instead of throwing,
    // which the missing-parent and plain-file rows need.
    boost::system::error_code ec;
    EXPECT_EQ(fs::is_directory(book, ec), c.folderAfter);
    EXPECT_EQ(fs::exists(book / "book.ovlb", ec), c.databaseAfter);
    if (c.log) {
        std::vector<std::string> lines = log.taken();
        EXPECT_TRUE(logged(lines, c.log, book.string())) << c.log << "\n" << testing::PrintToString(lines);
    }
    if (c.expected == 0) {
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->type(), c.kind);
        EXPECT_STREQ(storage->getName(), "book");
        EXPECT_EQ(storage->getLocation(), book);
    }
}

// The label becomes part of the test name, so each one must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FactoryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FactoryCase> &info) { return info.param.label; });

TEST(Factory, UnknownSynchronousModeLeavesAClosedDatabase)
{
    storage_test::TempDir dir;
    DBStorageConfig config;
    config.setSynchronousMode(5);
    SharedPtr<IDBStorage> storage;
    EXPECT_EQ(openLocalDBStorage(storage, dir.file("book.ovlb"), "book", config), kDBNotSupported);
    ASSERT_TRUE(storage);
    SharedPtr<IFragment> fragment;
    EXPECT_EQ(storage->getFragment("a", fragment), kDBFailure);
    EXPECT_EQ(storage->putFragment(fragmentOf("a", "x")), kDBFailure);
    // Starts as true so that the check below proves hasBranch clears it even when it fails.
    bool flag = true;
    EXPECT_EQ(storage->hasBranch(flag), kDBFailure);
    EXPECT_FALSE(flag);
}

TEST(Factory, DefaultConfigIsFullSync)
{
    DBStorageConfig config;
    int mode = -1;
    EXPECT_EQ(config.getSynchronousMode(mode), 0);
    EXPECT_EQ(mode, 2);

    storage_test::TempDir dir;
    SharedPtr<IDBStorage> storage;
    ASSERT_EQ(StorageFactory::createStorage(storage, dir.path(), "book", 1, nullptr, 3), 0);
    DBStorageConfig copy;
    // Set to 0 first, so the 2 read back must have come from getConfig; the null config above
    // therefore meant mode 2.
    copy.setSynchronousMode(0);
    EXPECT_EQ(storage->getConfig(copy), 0);
    copy.getSynchronousMode(mode);
    EXPECT_EQ(mode, 2);
}

TEST(Factory, BookNamesMayNotLeaveTheFolder)
{
    storage_test::TempDir dir;
    // The parent is one level down, so "../escape" would land inside the temporary folder, where
    // the last check looks for it.
    fs::create_directory(dir.file("inner"));
    const char *names[] = {"../escape", "/abs", "a/../b", nullptr};
    for (const char *name : names) {
        SharedPtr<IDBStorage> storage;
        EXPECT_EQ(StorageFactory::createStorage(storage, dir.file("inner"), name, 1, nullptr, 3), 1)
            << (name ? name : "(null)");
        EXPECT_FALSE(storage);
    }
    EXPECT_FALSE(fs::exists(dir.file("escape")));
}

TEST(Factory, FileThatIsNotADatabaseIsAGeneralFailure)
{
    storage_test::TempDir dir;
    fs::create_directory(dir.file("book"));
    storage_test::TempDir::write(dir.file("book/book.ovlb"), std::string(4096, 'z'));
    SharedPtr<IDBStorage> storage;
    // Not a database: SQLite's "not a database" is a general failure (25 for SDK callers).
    EXPECT_EQ(StorageFactory::createStorage(storage, dir.path(), "book", 1, nullptr, 1), 25);
}
