/*
 * Tests the storage that keeps each fragment in its own file, as one type byte followed by the
 * contents, at a path taken from the id. Most tests share a fixture that opens a storage on an
 * empty folder, then compare what the storage answers with the raw files, in both directions.
 * Others lower the file size limit, count disk syncs, capture the log or reopen the folder to
 * check the saved index. The final test builds its own folders to see how much a whole-book delete
 * removes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <boost/filesystem.hpp>

#include "FileSystemUtils.h"
#include "LocalFileStorage.h"
#include "LogCapture.h"
#include "NoteStorageTestSupport.h"
#include "SDKResult.h"
#include "StorageTempDir.h"

using namespace quorsdk;
using namespace notestorage_test;
namespace fs = boost::filesystem;

namespace {

// GoogleTest constructs a new fixture for each test, so no fragment or index carries over from one
// to the next.
class FileStorageTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.file("book");
        fs::create_directory(folder);
        ASSERT_EQ(createLocalFileStorage(storage, folder, "book"), 0);
    }

    // Folds a failure into the returned string, so one comparison covers both outcomes: result 3
    // comes back as "<3>". On failure type is left as the caller set it.
    std::string bytes(const char *id, int *type = nullptr)
    {
        SharedPtr<IFragment> fragment;
        int rc = storage->getFragment(id, fragment);
        return rc ? "<" + std::to_string(rc) + ">" : bytesOf(fragment, type);
    }
    std::vector<std::string> ids()
    {
        // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
        std::vector<std::string> out;
        EXPECT_EQ(storage->getAllFragmentIds(out), 0);
        return out;
    }

    // Members are destroyed in reverse order, so the storage goes before the temporary folder it
    // works in.
    storage_test::TempDir dir;
    std::string folder;
    SharedPtr<IDBStorage> storage;
};

}  // namespace

TEST_F(FileStorageTest, FragmentsRoundTripWithTheTypeByte)
{
    // One byte holds the type, so 0x1234 comes back as 0x34. Backslashes in an id become folder
    // separators on disk, yet the id is listed as it was given.
    const struct {
        const char *id;
        std::string bytes;
        int type;
        int typeBack;
        const char *file;
    } cases[] = {
        {"plain", "abc", 0, 0, "plain"},
        {"x/y", std::string("a\0b", 3), 1, 1, "x/y"},
        {"deep\\inner\\z", "z", 0, 0, "deep/inner/z"},
        {"wide", "w", 0x1234, 0x34, "wide"},
        {"empty", "", 5, 5, "empty"},
    };
    // Everything is written before anything is read, so a fragment that overwrote another would
    // show up.
    for (const auto &c : cases) ASSERT_EQ(storage->putFragment(fragmentOf(c.id, c.bytes, {{"child", "p"}}, c.type)), 0);
    for (const auto &c : cases) {
        int type = -1;
        EXPECT_EQ(bytes(c.id, &type), c.bytes) << c.id;
        EXPECT_EQ(type, c.typeBack) << c.id;
        std::string stored = storage_test::TempDir::read(folder + "/" + c.file);
        // The size is the contents plus the type byte and nothing more, so the child given to
        // fragmentOf leaves no trace in the file. The empty fragment still takes one byte.
        ASSERT_EQ(stored.size(), c.bytes.size() + 1) << c.id;
        EXPECT_EQ(static_cast<unsigned char>(stored[0]), c.typeBack);
    }
    EXPECT_TRUE(fs::is_directory(folder + "/x"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"deep\\inner\\z", "empty", "plain", "wide", "x/y"}));
    EXPECT_EQ(storage->type(), kLocalFileStorage);
    EXPECT_EQ(storage->getLocation(), fs::path(folder));
    EXPECT_STREQ(storage->getName(), "book");
}

// A file of zero length has no type byte and answers 3, just like a missing one. A single byte is
// a valid fragment with empty contents, here of type 7.
TEST_F(FileStorageTest, EmptyOrMissingFilesAreNotFragments)
{
    storage_test::TempDir::write(folder + "/zero", "");
    storage_test::TempDir::write(folder + "/one", std::string(1, '\x07'));
    EXPECT_EQ(bytes("zero"), "<3>");
    EXPECT_EQ(bytes("missing"), "<3>");
    int type = -1;
    EXPECT_EQ(bytes("one", &type), "");
    EXPECT_EQ(type, 7);
}

TEST_F(FileStorageTest, IdsStayInsideTheFolder)
{
    // The leading zero would pass for a type byte, so a read that escaped the folder would succeed
    // and be noticed. The length of 7 is given because the zero would otherwise end the string at
    // once.
    storage_test::TempDir::write(dir.file("secret"), std::string("\0secret", 7));
    // Ids such as "a//b", "a/" and "./a" would not leave the folder but are refused too, as is
    // climbing out with backslashes.
    const char *bad[] = {"../secret", "..", "x/../../secret", "/etc/passwd", "a//b", "a/", "", "./a", "a\\..\\..\\secret"};
    for (const char *id : bad) {
        SharedPtr<IFragment> fragment;
        EXPECT_EQ(storage->getFragment(id, fragment), kDBFailure) << id;
        EXPECT_EQ(storage->putFragment(fragmentOf(id, "overwritten")), kDBFailure) << id;
        EXPECT_EQ(storage->deleteFragment(id), kDBFailure) << id;
    }
    EXPECT_EQ(storage_test::TempDir::read(dir.file("secret")), std::string("\0secret", 7));
    EXPECT_TRUE(ids().empty());
}

// The id max_id is stored and read like any other but is left out of the listing.
TEST_F(FileStorageTest, MaxIdIsNotListed)
{
    ASSERT_EQ(storage->putFragment(fragmentOf("max_id", "9")), 0);
    ASSERT_EQ(storage->putFragment(fragmentOf("a", "1")), 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(bytes("max_id"), "9");
}

TEST_F(FileStorageTest, DeletingTheNameRemovesTheFolder)
{
    ASSERT_EQ(storage->putFragment(fragmentOf("a", "1")), 0);
    ASSERT_EQ(storage->putFragment(fragmentOf("b", "2")), 0);
    ASSERT_EQ(storage->deleteFragment("a"), 0);
    EXPECT_FALSE(fs::exists(folder + "/a"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"b"}));
    // Deleting an id that was never stored counts as success.
    EXPECT_EQ(storage->deleteFragment("never"), 0);

    // An id equal to the storage's name stands for the whole book. Afterwards the storage object
    // still answers, but a put fails instead of making the folder again.
    ASSERT_EQ(storage->deleteFragment("book"), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(dir.path()));
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(storage->putFragment(fragmentOf("c", "3")), kDBFailure);
}

TEST_F(FileStorageTest, ShortWriteGivesSevenAndKeepsTheEarlierFile)
{
    ASSERT_EQ(storage->putFragment(fragmentOf("a", "first")), 0);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; once it is ignored, a write past the limit
    // fails with an error the storage can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the saved value can be restored
    // without privileges. The 64 KiB fragments are far above 1024 bytes.
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int rc = storage->putFragment(fragmentOf("a", std::string(64 * 1024, 'x')));
    int fresh = storage->putFragment(fragmentOf("b", std::string(64 * 1024, 'x')));
    // Restored before any expectation runs, so neither the test output nor later tests are held to
    // the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(rc, kDBIOError);
    EXPECT_EQ(fresh, kDBIOError);
    // The failed replacement leaves the old contents whole, so the new bytes must not be written
    // over the existing file.
    EXPECT_EQ(bytes("a"), "first");
    EXPECT_EQ(bytes("b"), "<3>");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
    // No partial file is left behind.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a"}));
}

// Each file's bytes and then its name, and the names of the folders made for it, are on the
// disk once the call answers: a crash after it cannot leave a name without what it names.
TEST_F(FileStorageTest, EveryFileAndItsNameAreSyncedBeforeTheCallAnswers)
{
    // The folders column counts one sync for the folder that receives the file and one more for
    // the parent of each folder made. So "x/y" needs 2, "x/z" needs 1 because x exists by then,
    // and "p/q/r" needs 3. The rows depend on this order.
    const struct {
        const char *what;
        const char *id;  // null for the index
        long folders;
    } cases[] = {
        {"new fragment", "a", 1},    {"replaced fragment", "a", 1},    {"in a new folder", "x/y", 2},
        {"in that folder", "x/z", 1}, {"two folders deep", "p/q/r", 3}, {"index", nullptr, 1},
    };
    for (const auto &c : cases) {
        // The counters are not reset between rows, so each row compares the difference from its
        // own starting values.
        const long files = FileSystemUtils::fileSyncs(), folders = FileSystemUtils::folderSyncs();
        ASSERT_EQ(c.id ? storage->putFragment(fragmentOf(c.id, c.what)) : storage->saveIndex(), 0) << c.what;
        EXPECT_EQ(FileSystemUtils::fileSyncs() - files, 1) << c.what;
        EXPECT_EQ(FileSystemUtils::folderSyncs() - folders, c.folders) << c.what;
    }
    EXPECT_EQ(bytes("a"), "replaced fragment");
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    // The exact list also shows that no temporary file remains; "notes" is the index.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "notes", "p", "p/q", "p/q/r", "x", "x/y", "x/z"}));
}

TEST_F(FileStorageTest, SubFolderThatCannotBeMadeIsLogged)
{
    // A plain file already has the name that the sub folder would need. The hex escape ends before
    // the x, so the file holds type byte 1 and the contents "x".
    storage_test::TempDir::write(folder + "/file", "\x01x");
    quorsdk_test::LogCapture log;
    EXPECT_EQ(storage->putFragment(fragmentOf("file/inner", "1")), kDBFailure);
    ASSERT_FALSE(log.taken().empty());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the line is not compared.
    EXPECT_EQ(log.taken()[0].rfind("WARN::Unable to create directories: [", 0), 0u);
}

// No index has been saved in the folder yet. That is no error: opening succeeds with an empty list
// and logs one warning, which carries the name given here and not the folder's.
TEST_F(FileStorageTest, NewFolderWithoutIndexOpensEmpty)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IDBStorage> fresh;
    EXPECT_EQ(createLocalFileStorage(fresh, dir.file("book"), "mine"), 0);
    ASSERT_TRUE(fresh);
    std::vector<std::string> out;
    EXPECT_EQ(fresh->getAllFragmentIds(out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"WARN::Unable to load fragment id's for the book mine\r"}));
}

TEST_F(FileStorageTest, IndexIsSavedAndReadBack)
{
    // Stored out of order and with max_id among them, so the list read back shows both the sorting
    // and the omission.
    for (const char *id : {"b", "a", "x/y", "max_id"}) ASSERT_EQ(storage->putFragment(fragmentOf(id, "1")), 0);
    ASSERT_EQ(storage->saveIndex(), 0);
    std::string text = storage_test::TempDir::read(folder + "/notes");
    EXPECT_NE(text.find("\"x/y\""), std::string::npos) << text;

    quorsdk_test::LogCapture log;
    SharedPtr<IDBStorage> reopened;
    ASSERT_EQ(createLocalFileStorage(reopened, folder, "book"), 0);
    // An empty log means the index was loaded, since a missing one would have logged a warning.
    EXPECT_TRUE(log.taken().empty());
    std::vector<std::string> out;
    EXPECT_EQ(reopened->getAllFragmentIds(out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "x/y"}));
}

TEST_F(FileStorageTest, UnsupportedOperationsAnswerTen)
{
    std::vector<std::string> out;
    bool flag = false;
    DBStorageConfig config;
    std::vector<StorageCapability> capabilities;
    SharedPtr<IDBStorage> other = storage;
    // The null property, and below it an id that was never stored, get the same answer, so the
    // refusal does not depend on a usable argument.
    EXPECT_EQ(storage->getFragmentIdsByProperty(SharedPtr<IFragmentProperty>(), out), kDBNotSupported);
    EXPECT_EQ(storage->getDependencies("a", 0, out), kDBNotSupported);
    EXPECT_EQ(storage->vacuum(), kDBNotSupported);
    EXPECT_EQ(storage->createBranch(), kDBNotSupported);
    EXPECT_EQ(storage->hasBranch(flag), kDBNotSupported);
    EXPECT_EQ(storage->commitBranch(), kDBNotSupported);
    EXPECT_EQ(storage->dropBranch(), kDBNotSupported);
    EXPECT_EQ(storage->beginTransaction(), kDBNotSupported);
    EXPECT_EQ(storage->commitTransaction(), kDBNotSupported);
    EXPECT_EQ(storage->rollbackTransaction(), kDBNotSupported);
    EXPECT_EQ(storage->hasPendingChanges(flag), kDBNotSupported);
    EXPECT_EQ(storage->getConfig(config), kDBNotSupported);
    EXPECT_EQ(storage->saveAs(other), kDBNotSupported);
    EXPECT_EQ(storage->setCapabilities(capabilities), kDBNotSupported);
    EXPECT_EQ(storage->getCapabilities(capabilities), kDBNotSupported);
}

// The whole-book delete removes the folder only when it is the one named after the storage;
// in any other folder only the book's own files go. An empty name is refused.
TEST(FileStorageFolder, WholeBookDeleteKeepsFoldersNotNamedAfterTheBook)
{
    // The whole name must match the end of the folder path, with either kind of slash: "x/y"
    // matches "shelf/x/y" but not "y". A matching part higher up does not count, as in
    // "book/inner".
    const struct {
        const char *folder;
        const char *name;
        bool folderRemoved;
    } cases[] = {
        {"book", "book", true},         {"shelf/x/y", "x/y", true}, {"shelf/x/y", "x\\y", true},
        {"shared", "book", false},      {"book/inner", "book", false}, {"y", "x/y", false},
    };
    for (const auto &c : cases) {
        storage_test::TempDir dir;
        std::string folder = dir.file(c.folder);
        fs::create_directories(folder);
        // A file the storage did not write. It goes along with a folder named after the book, and
        // must survive in any other.
        storage_test::TempDir::write(folder + "/keep.txt", "not the book's");
        SharedPtr<IDBStorage> storage;
        ASSERT_EQ(createLocalFileStorage(storage, folder, c.name), 0) << c.folder;
        ASSERT_EQ(storage->putFragment(fragmentOf("a", "1")), 0) << c.folder;
        ASSERT_EQ(storage->putFragment(fragmentOf("sub/b", "2")), 0) << c.folder;
        ASSERT_EQ(storage->saveIndex(), 0) << c.folder;

        EXPECT_EQ(storage->deleteFragment(c.name), 0) << c.folder;
        std::vector<std::string> ids;
        EXPECT_EQ(storage->getAllFragmentIds(ids), 0);
        EXPECT_TRUE(ids.empty()) << c.folder;
        EXPECT_EQ(fs::exists(folder), !c.folderRemoved) << c.folder;
        if (!c.folderRemoved) {
            EXPECT_EQ(storage_test::TempDir::read(folder + "/keep.txt"), "not the book's") << c.folder;
            EXPECT_FALSE(fs::exists(folder + "/a")) << c.folder;
            EXPECT_FALSE(fs::exists(folder + "/sub/b")) << c.folder;
            EXPECT_FALSE(fs::exists(folder + "/notes")) << c.folder;
        }
        EXPECT_TRUE(fs::exists(dir.path()));
    }

    storage_test::TempDir dir;
    storage_test::TempDir::write(dir.file("keep.txt"), "x");
    SharedPtr<IDBStorage> storage;
    // The folder passed here is the temporary folder itself. Both entry points refuse the empty
    // name and leave the pointer null, but with different codes.
    EXPECT_EQ(createLocalFileStorage(storage, dir.path(), ""), kDBFailure);
    EXPECT_FALSE(storage);
    EXPECT_EQ(StorageFactory::createStorage(storage, dir.path(), "", kLocalFileStorage, nullptr, 3),
              kResultMissingArgument);
    EXPECT_FALSE(storage);
    EXPECT_EQ(storage_test::TempDir::read(dir.file("keep.txt")), "x");
}
