#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <sqlite3.h>

#include "FileSystemUtils.h"
#include "LocalDBStorage.h"
#include "LocalFileStorage.h"
#include "NoteStorageTestSupport.h"
#include "StoragePaths.h"
#include "StorageTempDir.h"

using namespace quorsdk;
using namespace notestorage_test;
namespace fs = boost::filesystem;

namespace {

class SaveAsTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.file("source/res"));
        fs::create_directories(dir.file("target"));
        ASSERT_EQ(openLocalDBStorage(source, dir.file("source/book.ovlb"), "source", DBStorageConfig()), 0);
        DBStorageConfig config;
        config.setSynchronousMode(1);
        ASSERT_EQ(openLocalDBStorage(target, dir.file("target/book.ovlb"), "target", config), 0);
    }

    static std::string bytes(const SharedPtr<IDBStorage> &db, const char *id)
    {
        SharedPtr<IFragment> fragment;
        int rc = db->getFragment(id, fragment);
        return rc ? "<" + std::to_string(rc) + ">" : bytesOf(fragment);
    }
    static bool branch(const SharedPtr<IDBStorage> &db)
    {
        bool flag = false;
        EXPECT_EQ(db->hasBranch(flag), 0);
        return flag;
    }

    storage_test::TempDir dir;
    SharedPtr<IDBStorage> source;
    SharedPtr<IDBStorage> target;
};

}  // namespace

TEST_F(SaveAsTest, OnlyDatabasesAreTargets)
{
    SharedPtr<IDBStorage> files;
    ASSERT_EQ(createLocalFileStorage(files, dir.file("target"), "files"), 0);
    SharedPtr<IDBStorage> held = files;
    EXPECT_EQ(source->saveAs(files), kDBNotDatabase);
    EXPECT_EQ(files.get(), held.get());
    SharedPtr<IDBStorage> none;
    EXPECT_EQ(source->saveAs(none), kDBFailure);
    EXPECT_EQ(files->saveAs(target), kDBNotSupported);
    EXPECT_EQ(bytes(source, "x"), "<3>");  // still open
}

TEST_F(SaveAsTest, SameFolderDoesNothing)
{
    ASSERT_EQ(source->putFragment(fragmentOf("a", "1")), 0);
    const char *spellings[] = {"source/book.ovlb", "source/./book.ovlb", "link/book.ovlb"};
    fs::create_directory_symlink(dir.file("source"), dir.file("link"));
    for (const char *spelling : spellings) {
        SharedPtr<IDBStorage> same;
        ASSERT_EQ(openLocalDBStorage(same, dir.file(spelling), "same", DBStorageConfig()), 0);
        SharedPtr<IDBStorage> held = same;
        EXPECT_EQ(source->saveAs(same), 0) << spelling;
        EXPECT_EQ(same.get(), held.get());
        EXPECT_EQ(bytes(same, "a"), "1");
        EXPECT_EQ(bytes(source, "a"), "1");
    }
    SharedPtr<IDBStorage> self = source;
    EXPECT_EQ(source->saveAs(self), 0);
    EXPECT_EQ(bytes(source, "a"), "1");
}

// A book whose folder was renamed while its database stayed open: the storage opened on the
// new name is its own file, taken as it is, not copied onto itself.
TEST_F(SaveAsTest, AFolderRenamedWhileOpenIsTheSameFile)
{
    ASSERT_EQ(source->putFragment(fragmentOf("a", "1")), 0);
    fs::rename(dir.file("source"), dir.file("moved"));
    for (const char *closed : {"open", "closed"}) {
        SharedPtr<IDBStorage> same;
        if (std::string(closed) == "open")
            ASSERT_EQ(openLocalDBStorage(same, dir.file("moved/book.ovlb"), "same", DBStorageConfig()), 0);
        else
            ASSERT_EQ(closedLocalDBStorage(same, dir.file("moved/book.ovlb"), "same", DBStorageConfig()), 0);
        SharedPtr<IDBStorage> held = same;
        EXPECT_EQ(source->saveAs(same), 0) << closed;
        EXPECT_EQ(same.get(), held.get()) << closed;
        EXPECT_EQ(bytes(source, "a"), "1") << closed;
    }
    SharedPtr<IDBStorage> reopened;
    ASSERT_EQ(openLocalDBStorage(reopened, dir.file("moved/book.ovlb"), "reopened", DBStorageConfig()), 0);
    EXPECT_EQ(bytes(reopened, "a"), "1");
    EXPECT_FALSE(fs::exists(dir.file("source")));
}

TEST_F(SaveAsTest, CopiesTheBookWithItsBranchAndResources)
{
    storage_test::TempDir::write(dir.file("source/res/img.png"), "png bytes");
    storage_test::TempDir::write(dir.file("outside.png"), "outside");
    ASSERT_EQ(source->putFragment(fragmentOf("a", "committed", {{"child", "img.png"}})), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("img.png", "res\\img.png", {{"element_type", "bcRawMedia"}}, kPayloadPath)),
              0);
    ASSERT_EQ(source->putFragment(fragmentOf("abs", dir.file("outside.png"), {}, kPayloadPath)), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("sneaky", "res\\..\\..\\outside.png", {}, kPayloadPath)), 0);
    fs::create_symlink(dir.file("outside.png"), dir.file("source/res/link.png"));
    ASSERT_EQ(source->putFragment(fragmentOf("link.png", "res\\link.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(source->createBranch(), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("a", "edited")), 0);
    ASSERT_EQ(target->putFragment(fragmentOf("old", "target's own")), 0);

    SharedPtr<IDBStorage> before = target;
    ASSERT_EQ(source->saveAs(target), 0);
    ASSERT_TRUE(target);
    EXPECT_NE(target.get(), before.get());
    EXPECT_STREQ(target->getName(), "target");
    DBStorageConfig config;
    int mode = -1;
    target->getConfig(config);
    config.getSynchronousMode(mode);
    EXPECT_EQ(mode, 1);

    EXPECT_EQ(storage_test::TempDir::read(dir.file("target/res/img.png")), "png bytes");
    EXPECT_FALSE(fs::exists(dir.file("target/outside.png")));
    // A link out of the book is not copied.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("target/res/link.png"))));
    EXPECT_TRUE(branch(target));
    EXPECT_EQ(bytes(target, "a"), "committed");
    EXPECT_EQ(bytes(target, "old"), "<3>");
    ASSERT_EQ(target->commitBranch(), 0);
    EXPECT_EQ(bytes(target, "a"), "edited");

    // The source object is closed; its file lost the branch and keeps the committed state.
    EXPECT_EQ(bytes(source, "a"), "<3>");
    SharedPtr<IDBStorage> reopened;
    ASSERT_EQ(openLocalDBStorage(reopened, dir.file("source/book.ovlb"), "source", DBStorageConfig()), 0);
    EXPECT_FALSE(branch(reopened));
    EXPECT_EQ(bytes(reopened, "a"), "committed");
    EXPECT_EQ(storage_test::TempDir::read(dir.file("source/res/img.png")), "png bytes");
}

TEST_F(SaveAsTest, FailedCopyLeavesBothBooksOpenAndUnchanged)
{
    ASSERT_EQ(source->putFragment(fragmentOf("a", "1")), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("gone.png", "res\\gone.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(target->putFragment(fragmentOf("old", "kept")), 0);
    SharedPtr<IDBStorage> before = target;
    EXPECT_EQ(source->saveAs(target), kDBIOError);
    EXPECT_EQ(target.get(), before.get());
    EXPECT_EQ(bytes(target, "old"), "kept");
    EXPECT_EQ(bytes(target, "a"), "<3>");
    EXPECT_EQ(bytes(source, "a"), "1");
    EXPECT_EQ(source->putFragment(fragmentOf("b", "2")), 0);
}

// A copy target made by the factory has no database file until a book is saved as it; a
// failed save as leaves it without one.
TEST_F(SaveAsTest, CopyTargetGetsOnlyTheCopy)
{
    ASSERT_EQ(source->putFragment(fragmentOf("a", "1")), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("img.png", "res\\img.png", {}, kPayloadPath)), 0);
    SharedPtr<IDBStorage> copy;
    ASSERT_EQ(StorageFactory::createStorage(copy, dir.path(), "copy", kLocalSqlLiteDB, nullptr, 7), 0);
    const std::string file = dir.file("copy/book.ovlb");
    EXPECT_TRUE(fs::is_directory(dir.file("copy")));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(bytes(copy, "a"), "<3>");

    // The resource is missing: nothing is made.
    SharedPtr<IDBStorage> held = copy;
    EXPECT_EQ(source->saveAs(copy), kDBIOError);
    EXPECT_EQ(copy.get(), held.get());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(bytes(source, "a"), "1");

    storage_test::TempDir::write(dir.file("source/res/img.png"), "png bytes");
    ASSERT_EQ(source->saveAs(copy), 0);
    EXPECT_NE(copy.get(), held.get());
    EXPECT_EQ(bytes(copy, "a"), "1");
    EXPECT_EQ(storage_test::TempDir::read(dir.file("copy/res/img.png")), "png bytes");
}

// Save as puts every copied file on the disk before the database takes its name, and the
// folders' entries after: the copy survives a crash once saveAs answers.
TEST_F(SaveAsTest, CopiesAndTheirNamesAreSynced)
{
    storage_test::TempDir::write(dir.file("source/res/img.png"), "png bytes");
    storage_test::TempDir::write(dir.file("source/cover.png"), "cover");
    ASSERT_EQ(source->putFragment(fragmentOf("img.png", "res\\img.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("cover.png", "cover.png", {}, kPayloadPath)), 0);
    const long files = FileSystemUtils::fileSyncs(), folders = FileSystemUtils::folderSyncs();
    ASSERT_EQ(source->saveAs(target), 0);
    // The two resources and the database; the resource folder and the database's folder.
    EXPECT_EQ(FileSystemUtils::fileSyncs() - files, 3);
    EXPECT_EQ(FileSystemUtils::folderSyncs() - folders, 2);
    EXPECT_EQ(storage_test::TempDir::read(dir.file("target/cover.png")), "cover");
}

// A resource in a folder below another gets both folders made in the copy, and each folder's
// new entry is on the disk before the database takes its name.
TEST_F(SaveAsTest, NestedResourceFoldersAreSynced)
{
    fs::create_directories(dir.file("source/res/deep"));
    storage_test::TempDir::write(dir.file("source/res/deep/inner.png"), "inner");
    ASSERT_EQ(source->putFragment(fragmentOf("inner.png", "res\\deep\\inner.png", {}, kPayloadPath)), 0);
    const long files = FileSystemUtils::fileSyncs(), folders = FileSystemUtils::folderSyncs();
    ASSERT_EQ(source->saveAs(target), 0);
    // The resource and the database; res/deep, res and the database's folder.
    EXPECT_EQ(FileSystemUtils::fileSyncs() - files, 2);
    EXPECT_EQ(FileSystemUtils::folderSyncs() - folders, 3);
    EXPECT_EQ(storage_test::TempDir::read(dir.file("target/res/deep/inner.png")), "inner");
}

// Closing a connection would roll its open transaction back: save-as refuses while either
// book has one, and the transaction's edits stay.
TEST_F(SaveAsTest, OpenTransactionIsRefusedAndKept)
{
    const struct {
        const char *name;
        bool inSource;
    } cases[] = {{"source", true}, {"target", false}};
    for (const auto &c : cases) {
        SharedPtr<IDBStorage> &busy = c.inSource ? source : target;
        ASSERT_EQ(busy->beginTransaction(), 0) << c.name;
        ASSERT_EQ(busy->putFragment(fragmentOf(c.name, "edit")), 0) << c.name;
        SharedPtr<IDBStorage> held = target;
        EXPECT_EQ(source->saveAs(target), kDBNotSupported) << c.name;
        EXPECT_EQ(target.get(), held.get()) << c.name;
        ASSERT_EQ(busy->commitTransaction(), 0) << c.name;
        EXPECT_EQ(bytes(busy, c.name), "edit") << c.name;
    }
    ASSERT_EQ(source->saveAs(target), 0);
    EXPECT_EQ(bytes(target, "source"), "edit");
}

namespace {

// The default VFS with a count of the syncs of every file it opens, and the names of the
// databases it opens, while it lives.
class SyncCounter {
public:
    SyncCounter()
    {
        s_base = sqlite3_vfs_find(nullptr);
        fVfs = *s_base;
        fVfs.zName = "sync-counter";
        fVfs.szOsFile = s_base->szOsFile + static_cast<int>(sizeof(Header));
        fVfs.xOpen = &SyncCounter::open;
        s_syncs = 0;
        s_opened.clear();
        sqlite3_vfs_register(&fVfs, 1);
    }
    ~SyncCounter()
    {
        sqlite3_vfs_unregister(&fVfs);
        sqlite3_vfs_register(s_base, 1);
    }
    int syncs() const { return s_syncs; }
    // How often the database file was opened.
    long opens(const std::string &aFile) const { return std::count(s_opened.begin(), s_opened.end(), aFile); }

private:
    // Our methods first, the base file after them.
    struct Header {
        sqlite3_file file;
        sqlite3_io_methods methods;
    };
    static sqlite3_file *base(sqlite3_file *f) { return reinterpret_cast<sqlite3_file *>(reinterpret_cast<Header *>(f) + 1); }
    static int open(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        Header *h = reinterpret_cast<Header *>(f);
        h->file.pMethods = nullptr;
        const int rc = s_base->xOpen(s_base, name, base(f), flags, outFlags);
        if (rc != SQLITE_OK || !base(f)->pMethods) return rc;
        if ((flags & SQLITE_OPEN_MAIN_DB) && name) s_opened.push_back(name);
        h->methods = *base(f)->pMethods;
        h->methods.xClose = [](sqlite3_file *g) { return base(g)->pMethods->xClose(base(g)); };
        h->methods.xRead = [](sqlite3_file *g, void *b, int n, sqlite3_int64 o) {
            return base(g)->pMethods->xRead(base(g), b, n, o);
        };
        h->methods.xWrite = [](sqlite3_file *g, const void *b, int n, sqlite3_int64 o) {
            return base(g)->pMethods->xWrite(base(g), b, n, o);
        };
        h->methods.xTruncate = [](sqlite3_file *g, sqlite3_int64 n) { return base(g)->pMethods->xTruncate(base(g), n); };
        h->methods.xSync = [](sqlite3_file *g, int flags) {
            ++s_syncs;
            return base(g)->pMethods->xSync(base(g), flags);
        };
        h->methods.xFileSize = [](sqlite3_file *g, sqlite3_int64 *n) { return base(g)->pMethods->xFileSize(base(g), n); };
        h->methods.xLock = [](sqlite3_file *g, int l) { return base(g)->pMethods->xLock(base(g), l); };
        h->methods.xUnlock = [](sqlite3_file *g, int l) { return base(g)->pMethods->xUnlock(base(g), l); };
        h->methods.xCheckReservedLock = [](sqlite3_file *g, int *r) {
            return base(g)->pMethods->xCheckReservedLock(base(g), r);
        };
        h->methods.xFileControl = [](sqlite3_file *g, int op, void *a) {
            return base(g)->pMethods->xFileControl(base(g), op, a);
        };
        h->methods.xSectorSize = [](sqlite3_file *g) { return base(g)->pMethods->xSectorSize(base(g)); };
        h->methods.xDeviceCharacteristics = [](sqlite3_file *g) {
            return base(g)->pMethods->xDeviceCharacteristics(base(g));
        };
        // No shared memory or mapping: the books here use the rollback journal.
        h->methods.iVersion = 1;
        h->file.pMethods = &h->methods;
        return rc;
    }

    sqlite3_vfs fVfs;
    static sqlite3_vfs *s_base;
    static int s_syncs;
    static std::vector<std::string> s_opened;
};
sqlite3_vfs *SyncCounter::s_base = nullptr;
int SyncCounter::s_syncs = 0;
std::vector<std::string> SyncCounter::s_opened;

// The syncs of creating a book, filling it with aFragments fragments in one transaction and
// saving it as a new book.
int syncsOfSaveAs(storage_test::TempDir &aDir, int aFragments, int &aCreateSyncs)
{
    const std::string name = std::to_string(aFragments);
    fs::create_directories(aDir.file(name + "/source"));
    fs::create_directories(aDir.file(name + "/target"));
    SyncCounter counter;
    SharedPtr<IDBStorage> source, target;
    EXPECT_EQ(openLocalDBStorage(source, aDir.file(name + "/source/book.ovlb"), "source", DBStorageConfig()), 0);
    aCreateSyncs = counter.syncs();
    EXPECT_EQ(source->beginTransaction(), 0);
    for (int i = 0; i < aFragments; ++i)
        EXPECT_EQ(source->putFragment(fragmentOf("f" + std::to_string(i), std::string(2000, 'x'))), 0);
    EXPECT_EQ(source->commitTransaction(), 0);
    EXPECT_EQ(openLocalDBStorage(target, aDir.file(name + "/target/book.ovlb"), "target", DBStorageConfig()), 0);
    const int before = counter.syncs();
    EXPECT_EQ(source->saveAs(target), 0);
    const int syncs = counter.syncs() - before;
    SharedPtr<IFragment> last;
    EXPECT_EQ(target->getFragment(("f" + std::to_string(aFragments - 1)).c_str(), last), 0);
    return syncs;
}

}  // namespace

// Creating a book syncs once (one commit for its tables); saving it as another book syncs as
// often for 10 fragments as for 1,000.
TEST(SaveAsSyncs, CountDoesNotGrowWithTheBook)
{
    storage_test::TempDir dir;
    int createSmall = 0, createLarge = 0;
    const int small = syncsOfSaveAs(dir, 10, createSmall);
    const int large = syncsOfSaveAs(dir, 1000, createLarge);
    // One commit of the rollback journal: the journal, its folder and the database.
    EXPECT_LE(createSmall, 3);
    EXPECT_GT(createSmall, 0);
    EXPECT_EQ(createLarge, createSmall);
    EXPECT_EQ(large, small);
    EXPECT_LE(small, 3);
}

// After the copy, the book's own file is opened again only to drop the branch it held: a
// book without one is left closed as it was, in its committed state.
TEST_F(SaveAsTest, TheOwnFileIsOpenedAgainOnlyToDropABranch)
{
    for (const bool branched : {false, true}) {
        const std::string name = branched ? "branched" : "plain";
        fs::create_directories(dir.file(name + "/source"));
        fs::create_directories(dir.file(name + "/target"));
        const std::string own = dir.file(name + "/source/book.ovlb");
        SharedPtr<IDBStorage> book, copy;
        ASSERT_EQ(openLocalDBStorage(book, own, "source", DBStorageConfig()), 0);
        ASSERT_EQ(openLocalDBStorage(copy, dir.file(name + "/target/book.ovlb"), "target", DBStorageConfig()), 0);
        ASSERT_EQ(book->putFragment(fragmentOf("a", "committed")), 0);
        if (branched) {
            ASSERT_EQ(book->createBranch(), 0);
            ASSERT_EQ(book->putFragment(fragmentOf("a", "edited")), 0);
        }
        {
            SyncCounter counter;
            ASSERT_EQ(book->saveAs(copy), 0) << name;
            EXPECT_EQ(branched ? 1 : 0, counter.opens(own)) << name;
            EXPECT_EQ(1, counter.opens(dir.file(name + "/target/book.ovlb"))) << name;
        }
        EXPECT_EQ(bytes(copy, "a"), "committed") << name;
        EXPECT_EQ(branch(copy), branched) << name;
        SharedPtr<IDBStorage> reopened;
        ASSERT_EQ(openLocalDBStorage(reopened, own, "source", DBStorageConfig()), 0);
        EXPECT_FALSE(branch(reopened)) << name;
        EXPECT_EQ(bytes(reopened, "a"), "committed") << name;
    }
}
