#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "LocalDBStorage.h"
#include "LocalFileStorage.h"
#include "NoteStorageTestSupport.h"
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

TEST_F(SaveAsTest, CopiesTheBookWithItsBranchAndResources)
{
    storage_test::TempDir::write(dir.file("source/res/img.png"), "png bytes");
    storage_test::TempDir::write(dir.file("outside.png"), "outside");
    ASSERT_EQ(source->putFragment(fragmentOf("a", "committed", {{"child", "img.png"}})), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("img.png", "res\\img.png", {{"element_type", "bcRawMedia"}}, kPayloadPath)),
              0);
    ASSERT_EQ(source->putFragment(fragmentOf("abs", dir.file("outside.png"), {}, kPayloadPath)), 0);
    ASSERT_EQ(source->putFragment(fragmentOf("sneaky", "res\\..\\..\\outside.png", {}, kPayloadPath)), 0);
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
