// Path helpers: result codes of each call, what they leave on disk, and folder walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include "StdRegex.h"

#include <sys/stat.h>
#include <unistd.h>

#include "AppResult.h"
#include "PathUtil.h"
#include "ScopedEnv.h"
#include "TestTempDir.h"

using folimor_test::TempDir;
using namespace tomeutils;

namespace {

// Sorts a copy, so the caller's list keeps its order and a braced list can be passed straight in.
// Folder walks are compared through it because their order is not part of what is checked.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// All calls run while the table is being filled, from the first row to the last, on the same
// folder. The loop at the end only compares codes, so a wrong code does not stop the later rows
// from running or from being reported.
TEST(AppPathUtil, ResultCodesOfTheCases)
{
    TempDir dir("pathutil");
    const std::string file = dir.file("a.pdf"), other = dir.file("b.pdf");
    ASSERT_TRUE(TempDir::write(file, "x"));
    ASSERT_TRUE(TempDir::write(other, "y"));
    const std::string missing = dir.file("missing.txt");
    // The parent of this path is a regular file, so it cannot be created whatever rights the
    // process has. The rows built on it fail even for root, which a permission bit would not
    // ensure.
    const std::string underFile = file + "/child";
    // Shared by several rows as an output slot; only the codes are compared here, not what ends up
    // in it.
    std::string out;
    bool same = false;

    struct Case {
        const char *what;
        int got;
        int expected;
    } cases[] = {
        {"joinPath empty folder", pathutil::joinPath("", "x", out), kAppInvalidArgument},
        {"getParentPath empty", pathutil::getParentPath(out, ""), kAppInvalidArgument},
        {"getParentPath of a bare name", pathutil::getParentPath(out, "name.txt"), kAppEmptyResult},
        {"getFileName empty", pathutil::getFileName(out, ""), kAppInvalidArgument},
        {"getExtension empty", pathutil::getExtension(out, ""), kAppInvalidArgument},
        {"toNativeString empty", pathutil::toNativeString("", out), kAppInvalidArgument},
        {"equivalent empty", pathutil::equivalent("", file, same), kAppInvalidArgument},
        {"verifyPath existing", pathutil::verifyPath(file), kAppSuccess},
        {"verifyPath missing", pathutil::verifyPath(missing), kAppNotFound},
        {"copyFile onto an existing file", pathutil::copyFile(file, other), kAppFailure},
        {"copyFile missing source", pathutil::copyFile(missing, dir.file("c")), kAppNotFound},
        {"copyFile of a folder copies nothing", pathutil::copyFile(dir.path(), dir.file("d")), kAppSuccess},
        {"copyFileUnsynced onto an existing file", pathutil::copyFileUnsynced(file, other), kAppFailure},
        {"copyFileUnsynced missing source", pathutil::copyFileUnsynced(missing, dir.file("c")), kAppNotFound},
        {"copyFileUnsynced of a folder copies nothing", pathutil::copyFileUnsynced(dir.path(), dir.file("d")), kAppSuccess},
        {"canReadFile missing", pathutil::canReadFile(missing), kAppNotReadable},
        {"canReadFile existing", pathutil::canReadFile(file), kAppSuccess},
        {"checkWritable under a file", pathutil::checkWritable(underFile), kAppNotWritable},
        {"createDirectory empty name", pathutil::createDirectory(dir.path(), "", false), kAppInvalidArgument},
        {"createDirectory under a file", pathutil::createDirectory(file, "x", false), kAppParentNotFolder},
        {"createDirectories under a file", pathutil::createDirectories(underFile), kAppFailure},
        {"removeAll empty", pathutil::removeAll(""), kAppInvalidArgument},
        {"removeAll missing", pathutil::removeAll(missing), kAppSuccess},
        {"clearFolder of a file", pathutil::clearFolder(file), kAppFailure},
        {"renamePath missing", pathutil::renamePath(missing, dir.file("e")), kAppNotFound},
        {"copyFolderTo onto existing", pathutil::copyFolderTo(dir.path(), dir.path(), false, {}), kAppTargetExists},
        {"listFilesRecursive missing", [&] { std::vector<std::string> l; return pathutil::listFilesRecursive(l, missing, {}); }(), kAppNotFound},
        {"createUniqueFile empty folder", [&] { std::string n = "a"; return pathutil::createUniqueFile(n, out, ""); }(), kAppInvalidArgument},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, c.got) << c.what;
}

// A copy through a 64 KiB buffer would need two passes for this source, 65536 and then 34464
// bytes, so one that stops after its first block is caught.
TEST(AppPathUtil, BothCopiesTakeTheWholeFile)
{
    TempDir dir("pathutil-copy");
    const std::string source = dir.file("m.tomeb");
    const std::string bytes(100000, 'q');
    ASSERT_TRUE(TempDir::write(source, bytes));
    for (bool synced : {true, false}) {
        // The two variants need separate targets, since copying onto an existing file returns
        // kAppFailure.
        const std::string target = dir.file(synced ? "synced" : "unsynced");
        ASSERT_EQ(kAppSuccess, synced ? pathutil::copyFile(source, target) : pathutil::copyFileUnsynced(source, target));
        EXPECT_EQ(bytes, TempDir::read(target)) << synced;
    }
}

TEST(AppPathUtil, NamesAndExtensions)
{
    // One output variable serves every call. When the name without an extension is tested it still
    // holds ".pdf", so the empty result proves that the helper clears old content. A missing
    // extension is a success, unlike the missing parent of a bare name, which gives
    // kAppEmptyResult.
    std::string out = "unchanged";
    EXPECT_EQ(kAppSuccess, pathutil::getExtension(out, "/x/book.pdf"));
    EXPECT_EQ(".pdf", out);
    EXPECT_EQ(kAppSuccess, pathutil::getExtension(out, "/x/book"));
    EXPECT_EQ("", out);
    EXPECT_EQ(kAppSuccess, pathutil::getFileName(out, "/x/book.pdf"));
    EXPECT_EQ("book.pdf", out);
    EXPECT_EQ(kAppSuccess, pathutil::getParentPath(out, "/x/book.pdf"));
    EXPECT_EQ("/x", out);
    // The output is the last argument here, but the first one in the getters above.
    EXPECT_EQ(kAppSuccess, pathutil::joinPath("/x", "y", out));
    EXPECT_EQ("/x/y", out);

    // Each string has exactly one rejected character, so a failure names the character that
    // slipped through.
    for (const char *bad : {"a<b", "a>b", "a:b", "a\"b", "a/b", "a\\b", "a|b"})
        EXPECT_TRUE(pathutil::containsInvalidFileNameChars(bad)) << bad;
    // Question mark, asterisk, space and dot are accepted by this check.
    for (const char *good : {"a?b", "a*b", "plain name.txt"})
        EXPECT_FALSE(pathutil::containsInvalidFileNameChars(good)) << good;

    std::string uuid;
    ASSERT_EQ(kAppSuccess, pathutil::generateUniqueName(uuid));
    // regex_match must cover the whole string: 32 lower-case hex digits and 4 hyphens, 36
    // characters in all. The fixed 4 and the [89ab] are the version and variant digits of a random
    // (version 4) UUID.
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << uuid;
}

// Three kinds of path behave differently: a folder is left without new files, an existing file
// keeps its bytes, and an absent file is created and stays behind empty.
TEST(AppPathUtil, CheckWritableLeavesNothingBehindAndKeepsFiles)
{
    TempDir dir("pathutil");
    ASSERT_EQ(kAppSuccess, pathutil::checkWritable(dir.path()));
    std::vector<std::string> files;
    // A probe file left in the folder by the check would show up in this listing.
    ASSERT_EQ(kAppSuccess, pathutil::listFilesRecursive(files, dir.path(), {}));
    EXPECT_TRUE(files.empty());

    const std::string existing = dir.file("keep.txt");
    // Known content is needed here: a check that opened the file with truncation would still
    // return success, but would empty it.
    ASSERT_TRUE(TempDir::write(existing, "precious"));
    EXPECT_EQ(kAppSuccess, pathutil::checkWritable(existing));
    EXPECT_EQ("precious", TempDir::read(existing));

    const std::string fresh = dir.file("fresh.txt");
    // Success on an absent path has a side effect that callers must expect, since the file exists
    // afterwards.
    EXPECT_EQ(kAppSuccess, pathutil::checkWritable(fresh));
    EXPECT_TRUE(pathutil::isRegularFile(fresh));
    EXPECT_EQ("", TempDir::read(fresh));
}

TEST(AppPathUtil, CreateUniqueFileKeepsAFreeNameAndRenamesATakenOne)
{
    TempDir dir("pathutil");
    // The name is both input and output: it comes back unchanged if it was free, otherwise it
    // holds the replacement. The full path goes to the second argument.
    std::string name = "page.png", path;
    ASSERT_EQ(kAppSuccess, pathutil::createUniqueFile(name, path, dir.path()));
    EXPECT_EQ("page.png", name);
    EXPECT_EQ(dir.file("page.png"), path);
    // Marks the first file, so the last check can tell whether the second call overwrote it.
    ASSERT_TRUE(TempDir::write(path, "first"));

    std::string taken = "page.png", second;
    ASSERT_EQ(kAppSuccess, pathutil::createUniqueFile(taken, second, dir.path()));
    // Only the stem is replaced, by 36 characters of hex digits and hyphens; the extension
    // survives, so the file type can still be told from the name.
    EXPECT_TRUE(std::regex_match(taken, std::regex("[0-9a-f-]{36}\\.png"))) << taken;
    EXPECT_EQ(dir.file(taken), second);
    EXPECT_TRUE(pathutil::isRegularFile(second));
    EXPECT_EQ("first", TempDir::read(path));
}

TEST(AppPathUtil, FileSizeIsSixtyFourBitsAndFreeSpaceRule)
{
    TempDir dir("pathutil");
    const std::string big = dir.file("big.bin");
    // A sparse file past 4 GiB: its size must not wrap to a small number.
    {
        // truncate needs an existing file, so an empty one is made first and then extended without
        // writing its bytes.
        FILE *f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
        ASSERT_EQ(0, ::truncate(big.c_str(), 4509715660LL));
    }
    uint64_t size = 0;
    ASSERT_EQ(kAppSuccess, pathutil::getFileSize(big, size));
    // Cut to 32 bits, the size would read 4509715660 - 4294967296 = 214748364.
    EXPECT_EQ(4509715660ULL, size);
    EXPECT_EQ(kAppNotRegularFile, pathutil::getFileSize(dir.path(), size));
    EXPECT_EQ(kAppInvalidArgument, pathutil::getFileSize("", size));

    const uint64_t GiB = 1ULL << 30;
    // The first argument is the size, the second the free space. For 1 GiB, 3 GiB free is too
    // little and 4 GiB is enough, so the limit lies well above the size itself.
    EXPECT_TRUE(pathutil::freeSpaceSuffices(GiB, 5 * GiB));
    EXPECT_FALSE(pathutil::freeSpaceSuffices(GiB, 3 * GiB));
    EXPECT_TRUE(pathutil::freeSpaceSuffices(GiB, 4 * GiB));
    EXPECT_FALSE(pathutil::freeSpaceSuffices(4509715660ULL, 3 * GiB));
    // The size is 2^63 - 1. Multiplied by 4 in 64 bits it would wrap to 2^64 - 4, just below the
    // free space given, and the answer would flip to true. The rule has to hold without such a
    // wrap.
    EXPECT_FALSE(pathutil::freeSpaceSuffices(~0ULL / 2, ~0ULL));
    // If the file is missing the answer is no, not an error code.
    EXPECT_FALSE(pathutil::hasFreeSpaceFor(dir.file("missing")));
}

TEST(AppPathUtil, UserDataFolderLevelsAreCreatedInOrder)
{
    // setenv acts on the whole process, so both variables altered below get a ScopedEnv before the
    // first change.
    folimor_test::ScopedEnv profile("USERPROFILE"), home("HOME");
    TempDir dir("pathutil");
    setenv("USERPROFILE", dir.path().c_str(), 1);

    // "Tome" blocked by a file: the first level exists and is the output, the second fails.
    ASSERT_EQ(0, ::mkdir(dir.file(".ovello").c_str(), 0700));
    ASSERT_TRUE(TempDir::write(dir.file(".ovello") + "/Tome", "file"));
    std::string out;
    // The output is filled although the call fails: it names the deepest level that exists.
    // Callers must look at the code, not at whether the string is empty.
    EXPECT_EQ(kAppFailure, pathutil::getUserDataFolder(out, ".ovello", "Tome"));
    EXPECT_EQ(dir.file(".ovello"), out);

    // A second, empty profile folder, so that one call has to create all three levels. The
    // subfolder is passed first but comes last in the path.
    TempDir fresh("pathutil");
    setenv("USERPROFILE", fresh.path().c_str(), 1);
    std::string crash;
    ASSERT_EQ(kAppSuccess, pathutil::getUserDataSubFolder(crash, "CrashDump", ".ovello", "Tome"));
    EXPECT_EQ(fresh.file(".ovello/Tome/CrashDump"), crash);
    EXPECT_TRUE(pathutil::isDirectory(crash));

    // USERPROFILE wins over HOME; HOME is used when USERPROFILE is unset or empty.
    setenv("HOME", dir.path().c_str(), 1);
    ASSERT_EQ(kAppSuccess, pathutil::getUserProfileDir(out));
    EXPECT_EQ(fresh.path(), out);
    setenv("USERPROFILE", "", 1);
    ASSERT_EQ(kAppSuccess, pathutil::getUserProfileDir(out));
    EXPECT_EQ(dir.path(), out);
    unsetenv("USERPROFILE");
    setenv("HOME", "", 1);
    EXPECT_EQ(kAppEmptyResult, pathutil::getUserProfileDir(out));
    unsetenv("HOME");
    std::string none;
    // With no home folder at all there is not even a first level, so the output stays empty,
    // unlike in the blocked case above.
    EXPECT_EQ(kAppFailure, pathutil::getUserDataFolder(none, ".ovello", "Tome"));
    EXPECT_TRUE(none.empty());
}

TEST(AppPathUtil, WalksListCopyAndClearWithoutFollowingFolderLinks)
{
    // The second folder stands outside the tree and is reachable only through the link made below.
    // Its file shows whether a walk left the tree.
    TempDir dir("pathutil"), outside("pathutil-outside");
    const std::string src = dir.file("src");
    ASSERT_EQ(kAppSuccess, pathutil::createDirectories(src + "/sub/deeper"));
    ASSERT_EQ(kAppSuccess, pathutil::createDirectories(src + "/skip"));
    ASSERT_TRUE(TempDir::write(src + "/a.txt", "a"));
    ASSERT_TRUE(TempDir::write(src + "/sub/b.txt", "b"));
    ASSERT_TRUE(TempDir::write(src + "/sub/deeper/c.txt", "c"));
    ASSERT_TRUE(TempDir::write(src + "/skip/d.txt", "d"));
    ASSERT_TRUE(TempDir::write(outside.file("secret.txt"), "s"));
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (src + "/link").c_str()));

    std::vector<std::string> files;
    // Exclusions are full paths, and one entry drops the whole subtree: skip/d.txt is not
    // expected, nor is anything behind the link.
    ASSERT_EQ(kAppSuccess, pathutil::listFilesRecursive(files, src, {src + "/skip"}));
    EXPECT_EQ(sorted({src + "/a.txt", src + "/sub/b.txt", src + "/sub/deeper/c.txt"}), sorted(files));

    const std::string copy = dir.file("copy");
    // The target does not exist yet, so false is enough here. With false, an existing target gives
    // kAppTargetExists.
    ASSERT_EQ(kAppSuccess, pathutil::copyFolderTo(src, copy, false, {src + "/skip"}));
    EXPECT_EQ("c", TempDir::read(copy + "/sub/deeper/c.txt"));
    EXPECT_FALSE(pathutil::exists(copy + "/skip"));
    EXPECT_FALSE(pathutil::exists(copy + "/link"));
    // With true the copy goes into the existing folder. The exclusion list is now empty, so
    // skip/d.txt is added.
    ASSERT_EQ(kAppSuccess, pathutil::copyFolderTo(src, copy, true, {}));
    EXPECT_EQ("d", TempDir::read(copy + "/skip/d.txt"));

    ASSERT_EQ(kAppSuccess, pathutil::clearFolder(src));
    EXPECT_TRUE(pathutil::isDirectory(src));
    // Emptied first, so the check below does not depend on whether the helper appends or replaces.
    files.clear();
    ASSERT_EQ(kAppSuccess, pathutil::listFilesRecursive(files, src, {}));
    EXPECT_TRUE(files.empty());
    // Clearing must not delete through the link, so the file behind it is still there.
    EXPECT_EQ("s", TempDir::read(outside.file("secret.txt")));
}

TEST(AppPathUtil, ModuleAndTempFolders)
{
    std::string module;
    ASSERT_EQ(kAppSuccess, pathutil::getModulePath(module));
    EXPECT_TRUE(pathutil::isRegularFile(module));
    // Indexing is defined even for an empty std::string, where it yields a zero character, so an
    // empty path fails the check instead of reading out of bounds.
    EXPECT_EQ('/', module[0]);
    std::string temp;
    ASSERT_EQ(kAppSuccess, pathutil::getTempFolder(temp));
    EXPECT_TRUE(pathutil::isDirectory(temp));
}
