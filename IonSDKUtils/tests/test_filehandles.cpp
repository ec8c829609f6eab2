/*
 * Checks the file handle manager on real files in a temporary folder: a failed open leaves no
 * cache entry, a second request returns the same object, unknown ids fail, and eviction does not
 * close a file that is still held. Paths become ids through a fresh string table in each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "FileHandleManager.h"
#include "TestTempDir.h"

using namespace fileutil;

namespace {

// Releases the creator's reference at the end of the test. Declared before the manager, it is
// destroyed after it, so the table outlives its user.
struct Table {
    stringutil::IStringTable *t = stringutil::createStringTable();
    ~Table() { t->release(); }
};

}  // namespace

TEST(FileHandleManager, MissingFileIsNotCachedAndOpensOnceCreated)
{
    // Declared first so that it is removed last, after the file pointers and the manager are gone.
    folimor_test::TempDir dir("ionsdkutils");
    Table table;
    std::unique_ptr<FileHandleManager> manager(createFileHandleManager(4, table.t));
    ASSERT_TRUE(manager);
    ionutil::StringID id{table.t->getId(dir.file("later").c_str(), 0, true)};

    memoryutil::SharedPtr<MultiAccessFile> file;
    EXPECT_EQ(manager->getFile(id, file), 1);
    EXPECT_FALSE(file);
    EXPECT_EQ(manager->getCache()->count(), 0);

    FILE *f = std::fopen(dir.file("later").c_str(), "wb");
    std::fputs("data", f);
    std::fclose(f);
    EXPECT_EQ(manager->getFile(id, file), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSize(), 4);
    memoryutil::SharedPtr<MultiAccessFile> again;
    EXPECT_EQ(manager->getFile(id, again), 0);
    // The same object shows that the second call was answered from the cache and did not open the
    // path again.
    EXPECT_EQ(again.get(), file.get());
}

TEST(FileHandleManager, UnknownIdsFail)
{
    Table table;
    std::unique_ptr<FileHandleManager> manager(createFileHandleManager(4, table.t));
    memoryutil::SharedPtr<MultiAccessFile> file;
    // 0 is the empty string's id, 5 was never given out by this empty table, and -1 is out of
    // range.
    for (int id : {0, 5, -1}) EXPECT_EQ(manager->getFile(ionutil::StringID{id}, file), 1) << id;
    EXPECT_FALSE(file);
}

TEST(FileHandleManager, AnEvictedFileStaysOpenForItsHoldersAndIsReopenedLater)
{
    folimor_test::TempDir dir("ionsdkutils");
    Table table;
    std::unique_ptr<FileHandleManager> manager(createFileHandleManager(1, table.t));
    ionutil::StringID ids[2];
    for (int i = 0; i < 2; ++i) {
        std::string path = dir.file("f" + std::to_string(i));
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fputs(i ? "bb" : "a", f);
        std::fclose(f);
        ids[i].id = table.t->getId(path.c_str(), 0, true);
    }
    memoryutil::SharedPtr<MultiAccessFile> first;
    memoryutil::SharedPtr<MultiAccessFile> second;
    ASSERT_EQ(manager->getFile(ids[0], first), 0);
    ASSERT_EQ(manager->getFile(ids[1], second), 0);  // evicts the first
    // The cache has let go of the first file, but this pointer still reads its one byte.
    EXPECT_EQ(first->getSize(), 1);
    memoryutil::SharedPtr<MultiAccessFile> reopened;
    ASSERT_EQ(manager->getFile(ids[0], reopened), 0);
    // first is still held, so its address cannot be reused and a different pointer proves a new
    // open.
    EXPECT_NE(reopened.get(), first.get());
}
