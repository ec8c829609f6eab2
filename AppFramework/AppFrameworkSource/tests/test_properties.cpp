// Property store: typed lookups and their codes, nested stores and lists as views, the
// exact saved text, loading, and saving that never leaves a half-written file.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppResult.h"
#include "FileSystemUtils.h"
#include "IProperties.h"
#include "PathUtil.h"
#include "TestTempDir.h"

using folimor_test::TempDir;
using tomeutils::IProperties;
using namespace tomeutils;
// Checks the property store through its public interface and through the exact bytes it leaves on
// disk. Small stores are built in memory, saved into a temporary folder, and read back either as
// raw text or through a second store. The later tests watch how a save reaches the disk: file
// inodes and folder-sync counts show whether a file was really written, and the number of files in
// the folder shows whether a temporary one was left. Saves come in three forms: direct, in the
// background followed by a wait, and prepared followed by a commit or discard.
typedef boost::shared_ptr<IProperties> Store;

namespace {

// The code is checked with EXPECT because gtest's ASSERT macros return without a value and so do
// not compile in a function that returns one.
Store store()
{
    Store s;
    EXPECT_EQ(kAppSuccess, createProperties(s));
    return s;
}

// The keys go in as name, ok, count, child, list, which is not alphabetical, so the saved text
// also shows that the order of insertion does not matter.
Store fixture()
{
    Store s = store(), child = store(), x1 = store(), x2 = store();
    child->setString("a", "b");
    x1->setInt("x", 1);
    x2->setInt("x", -2);
    s->setString("name", "Book \"one\"");
    s->setBool("ok", true);
    s->setInt("count", 3);
    s->setProperties("child", child);
    s->setPropertiesList("list", {x1, x2});
    return s;
}

// Compared byte for byte: keys sorted, three spaces per level, quotes escaped, and an empty line
// after the closing brace. Any change to the writer's style breaks the tests that use it.
const char *const kFixtureText =
    "{\n"
    "   \"child\" : {\n"
    "      \"a\" : \"b\"\n"
    "   },\n"
    "   \"count\" : 3,\n"
    "   \"list\" : [\n"
    "      {\n"
    "         \"x\" : 1\n"
    "      },\n"
    "      {\n"
    "         \"x\" : -2\n"
    "      }\n"
    "   ],\n"
    "   \"name\" : \"Book \\\"one\\\"\",\n"
    "   \"ok\" : true\n"
    "}\n"
    "\n";

}  // namespace

TEST(AppProperties, LookupsGiveTheirCodesAndLeaveOutputsAloneOnFailure)
{
    Store s = store();
    s->setString("digits", "123");
    s->setInt("number", 7);
    s->setBool("flag", false);
    // The outputs start with values no lookup here would store, so a failing lookup that wrote to
    // them would show.
    int i = 99;
    std::string text = "unchanged";
    bool b = true;
    EXPECT_EQ(kAppWrongType, s->getInt("digits", i));
    EXPECT_EQ(99, i);
    EXPECT_EQ(kAppWrongType, s->getString("number", text));
    EXPECT_EQ("unchanged", text);
    EXPECT_EQ(kAppWrongType, s->getBool("number", b));
    EXPECT_EQ(kAppKeyNotFound, s->getInt("missing", i));
    EXPECT_EQ(kAppKeyNotFound, s->getString("missing", text));
    EXPECT_EQ(kAppSuccess, s->getInt("number", i));
    EXPECT_EQ(7, i);
    // b starts out true, so reading the stored false proves that a successful lookup does write
    // its output.
    EXPECT_EQ(kAppSuccess, s->getBool("flag", b));
    EXPECT_FALSE(b);
    Store nested;
    EXPECT_EQ(kAppWrongType, s->getProperties("number", nested));
    std::vector<Store> list;
    EXPECT_EQ(kAppWrongType, s->getPropertiesList("number", list));
    EXPECT_EQ(kAppInvalidArgument, s->setProperties("x", Store()));

    TempDir dir("properties");
    ASSERT_EQ(kAppSuccess, s->saveToFile(dir.file("p.json")));
    // Looking up a missing key in a store that already has content must not add that key to what
    // is saved.
    EXPECT_EQ(std::string::npos, TempDir::read(dir.file("p.json")).find("missing"));
}

TEST(AppProperties, SavedTextIsStyledJsonWithATrailingLine)
{
    TempDir dir("properties");
    ASSERT_EQ(kAppSuccess, fixture()->saveToFile(dir.file("p.json")));
    EXPECT_EQ(kFixtureText, TempDir::read(dir.file("p.json")));

    // A fresh store is used, so the values below can only come from the file.
    Store loaded = store();
    ASSERT_EQ(kAppSuccess, loaded->loadFromFile(dir.file("p.json")));
    std::string name;
    int count = 0;
    bool ok = false;
    EXPECT_EQ(kAppSuccess, loaded->getString("name", name));
    EXPECT_EQ("Book \"one\"", name);
    EXPECT_EQ(kAppSuccess, loaded->getInt("count", count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(kAppSuccess, loaded->getBool("ok", ok));
    EXPECT_TRUE(ok);
    std::vector<Store> list;
    ASSERT_EQ(kAppSuccess, loaded->getPropertiesList("list", list));
    // Must be an ASSERT, since list[1] is read below and would be out of range in a shorter list.
    ASSERT_EQ(2u, list.size());
    int x = 0;
    EXPECT_EQ(kAppSuccess, list[1]->getInt("x", x));
    EXPECT_EQ(-2, x);
}

TEST(AppProperties, UnwrittenStoreSavesNothingAndAMissedLookupLeavesAnEmptyObject)
{
    TempDir dir("properties");
    Store s = store();
    // A store nothing was set in or looked up from has no text to save; it is refused before any
    // file appears.
    EXPECT_EQ(kAppInvalidArgument, s->saveToFile(dir.file("p.json")));
    EXPECT_FALSE(pathutil::exists(dir.file("p.json")));
    std::string v;
    // The failed lookup has a side effect: it turns the unwritten store into an empty object, so
    // the same save that was refused above now succeeds and writes {}.
    EXPECT_EQ(kAppKeyNotFound, s->getString("nothing", v));
    ASSERT_EQ(kAppSuccess, s->saveToFile(dir.file("p.json")));
    EXPECT_EQ("{}\n\n", TempDir::read(dir.file("p.json")));
}

TEST(AppProperties, EmptyListIsMissingAndRemovedByTheLookup)
{
    TempDir dir("properties");
    Store s = store();
    s->setPropertiesList("list", {});
    std::vector<Store> list;
    // The lookup itself drops the key. Without that, the file below would hold an empty list under
    // "list" instead of {}.
    EXPECT_EQ(kAppKeyNotFound, s->getPropertiesList("list", list));
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(kAppSuccess, s->saveToFile(dir.file("p.json")));
    EXPECT_EQ("{}\n\n", TempDir::read(dir.file("p.json")));
}

TEST(AppProperties, NestedStoresAreViewsAndStoredStoresAreCopies)
{
    Store s = fixture(), source = store();
    source->setString("v", "before");
    s->setProperties("copy", source);
    // Changed after it was stored: the tree must still say "before", because setProperties copied
    // the content.
    source->setString("v", "after");
    Store copy, child;
    ASSERT_EQ(kAppSuccess, s->getProperties("copy", copy));
    std::string v;
    ASSERT_EQ(kAppSuccess, copy->getString("v", v));
    EXPECT_EQ("before", v);

    ASSERT_EQ(kAppSuccess, s->getProperties("child", child));
    // Written through the view and read back below through the same view, after the store it came
    // from has been released.
    child->setString("a", "changed");
    s.reset();  // the view keeps the tree alive
    ASSERT_EQ(kAppSuccess, child->getString("a", v));
    EXPECT_EQ("changed", v);
}

TEST(AppProperties, LoadFailuresKeepTheStore)
{
    TempDir dir("properties");
    // Three kinds of bad content: text that ends in the middle of a value, valid JSON whose top
    // level is not an object, and 100000 nested arrays.
    ASSERT_TRUE(TempDir::write(dir.file("broken.json"), "{ \"a\" : "));
    ASSERT_TRUE(TempDir::write(dir.file("array.json"), "[1, 2]"));
    ASSERT_TRUE(TempDir::write(dir.file("deep.json"), std::string(100000, '[')));
    Store s = store();
    s->setString("kept", "yes");
    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {dir.file("missing.json"), kAppNotRegularFile},
        {dir.path(), kAppNotRegularFile},
        {dir.file("broken.json"), kAppBadFormat},
        {dir.file("array.json"), kAppBadFormat},
        {dir.file("deep.json"), kAppNotReadable},  // the parser gives up past its depth limit
    };
    // One store goes through all the cases, so a load that cleared or half-filled it would show in
    // the lookup of "kept" after that case.
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, s->loadFromFile(c.path)) << c.path;
        std::string v;
        EXPECT_EQ(kAppSuccess, s->getString("kept", v)) << c.path;
    }
}

TEST(AppProperties, AFailedSaveKeepsTheOldFileWhole)
{
    TempDir dir("properties");
    const std::string path = dir.file("p.json");
    ASSERT_EQ(kAppSuccess, fixture()->saveToFile(path));
    // p.json is a regular file, so nothing can be created beneath it, and the save fails without
    // touching the file itself.
    EXPECT_EQ(kAppFailure, fixture()->saveToFile(path + "/under/a/file"));

    // A child whose files may not grow past 64 bytes: the write fails part-way.
    fflush(nullptr);
    // The limit is set in a child because it holds for a whole process; set here, it would also
    // cut short the files of later tests.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // store can report.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 64 bytes, far below the 4096 characters saved next, so the
        // write cannot complete.
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        Store big = store();
        big->setString("text", std::string(4096, 'x'));
        // _exit skips the exit handlers and stream buffers copied from the parent. The result
        // travels as the exit status, which keeps only the low 8 bits, so the code has to fit in 0
        // to 255.
        _exit(big->saveToFile(path));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kAppNotWritable, WEXITSTATUS(status));
    EXPECT_EQ(kFixtureText, TempDir::read(path));
    std::vector<std::string> files;
    pathutil::listFilesRecursive(files, dir.path(), {});
    EXPECT_EQ(1u, files.size()) << "no temporary file left behind";
}

namespace {

// The file's inode: a save replaces the file by a new one.
ino_t inodeOf(const std::string &aPath)
{
    struct stat status;
    return ::stat(aPath.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

// Saving the text the store last wrote to an unchanged file writes nothing; a changed store,
// another path, or a file changed or removed by someone else is written again.
TEST(AppProperties, UnchangedTextIsNotWrittenAgain)
{
    TempDir dir("properties");
    const std::string path = dir.file("p.json"), other = dir.file("q.json");
    Store s = fixture();
    // The counter runs on across saves and tests, so only differences from this starting value
    // mean anything.
    const long folderSyncs = quorsdk::FileSystemUtils::folderSyncs();
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    // A written file's new name is synced with its folder; an unwritten one syncs nothing.
    EXPECT_EQ(1, quorsdk::FileSystemUtils::folderSyncs() - folderSyncs);
    const ino_t first = inodeOf(path);
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    EXPECT_EQ(first, inodeOf(path));
    // Still 1: the second save neither replaced the file nor synced the folder.
    EXPECT_EQ(1, quorsdk::FileSystemUtils::folderSyncs() - folderSyncs);

    ASSERT_EQ(kAppSuccess, s->saveToFile(other));
    EXPECT_EQ(kFixtureText, TempDir::read(other));
    // The text is the same as in the first save, but the store last wrote q.json, so it cannot
    // assume p.json is current and writes it again.
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    EXPECT_NE(first, inodeOf(path)) << "another path was written in between";

    // Changed behind the store's back: comparing only with the text it last wrote would wrongly
    // skip the next save.
    TempDir::write(path, "{}\n");
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    EXPECT_EQ(kFixtureText, TempDir::read(path));
    ASSERT_EQ(0, ::unlink(path.c_str()));
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    EXPECT_EQ(kFixtureText, TempDir::read(path));

    const ino_t before = inodeOf(path);
    s->setString("added", "1");
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number.
    EXPECT_NE(before, inodeOf(path));
    EXPECT_NE(std::string::npos, TempDir::read(path).find("added"));
}

// A background save writes the text of the store when it was called, as saveToFile would,
// its new name synced with its folder; the next save and the store's end wait for it, and
// its result comes from waitForSave.
TEST(AppProperties, ABackgroundSaveWritesTheTextOfItsCallAndIsWaitedFor)
{
    TempDir dir("properties");
    const std::string path = dir.file("p.json"), other = dir.file("q.json");
    Store s = fixture();
    const long folderSyncs = quorsdk::FileSystemUtils::folderSyncs();
    ASSERT_EQ(kAppSuccess, s->saveToFileInBackground(path));
    // The text was fixed by the call above, so "later" must not appear in the file.
    s->setString("later", "1");  // while the write may still run
    EXPECT_EQ(kAppSuccess, s->waitForSave());
    EXPECT_EQ(kFixtureText, TempDir::read(path));
    EXPECT_EQ(1, quorsdk::FileSystemUtils::folderSyncs() - folderSyncs);
    EXPECT_EQ(kAppSuccess, s->waitForSave());  // nothing left to wait for

    // Saves right after one another, of either kind: the last text wins.
    ASSERT_EQ(kAppSuccess, s->saveToFileInBackground(path));
    s->setString("last", "1");
    // The direct save has to wait for the background one; otherwise the older text could land last
    // and lose "last".
    ASSERT_EQ(kAppSuccess, s->saveToFile(path));
    EXPECT_NE(std::string::npos, TempDir::read(path).find("last"));
    const ino_t written = inodeOf(path);
    ASSERT_EQ(kAppSuccess, s->saveToFileInBackground(path));
    EXPECT_EQ(kAppSuccess, s->waitForSave());
    EXPECT_EQ(written, inodeOf(path)) << "the same text is not written again";

    {
        Store gone = fixture();
        ASSERT_EQ(kAppSuccess, gone->saveToFileInBackground(other));
    }
    // Read with no wait in between: the end of the scope destroyed the store, which must have
    // finished the write by then.
    EXPECT_EQ(kFixtureText, TempDir::read(other));

    // The call itself succeeds because the write fails later, in the background. waitForSave hands
    // that failure over once and then reports success again.
    ASSERT_EQ(kAppSuccess, s->saveToFileInBackground(path + "/under/a/file"));
    EXPECT_EQ(kAppFailure, s->waitForSave());
    EXPECT_EQ(kAppSuccess, s->waitForSave());
    // These are refused at the call, with no background write: a store without content, and an
    // empty path.
    EXPECT_EQ(kAppInvalidArgument, store()->saveToFileInBackground(path));
    EXPECT_EQ(kAppInvalidArgument, s->saveToFileInBackground(""));
}

// A prepared file is on the disk beside the file it replaces, which stays as it was, and takes
// its name (the folder synced) only when committed; a store changed in between is written
// again whole; discarded, or at the store's end, it goes and nothing is replaced.
TEST(AppProperties, APreparedFileTakesItsNameOnlyWhenCommitted)
{
    TempDir dir("properties");
    const std::string path = dir.file("p.json"), other = dir.file("q.json");
    // Counts the files on disk, so 2 means the old file plus a prepared one and 1 means nothing is
    // left over.
    auto files = [&] {
        std::vector<std::string> found;
        pathutil::listFilesRecursive(found, dir.path(), {});
        return found.size();
    };
    TempDir::write(path, "{}\n");
    Store s = fixture();
    const long folderSyncs = quorsdk::FileSystemUtils::folderSyncs();
    ASSERT_EQ(kAppSuccess, s->prepareFile(path));
    // Waiting ends the write of the prepared file but does not commit it: p.json still holds its
    // old text.
    EXPECT_EQ(kAppSuccess, s->waitForSave());
    EXPECT_EQ("{}\n", TempDir::read(path));
    EXPECT_EQ(2u, files());
    EXPECT_EQ(0, quorsdk::FileSystemUtils::folderSyncs() - folderSyncs);
    ASSERT_EQ(kAppSuccess, s->commitFile());
    EXPECT_EQ(kFixtureText, TempDir::read(path));
    EXPECT_EQ(1u, files());
    EXPECT_EQ(1, quorsdk::FileSystemUtils::folderSyncs() - folderSyncs);
    // The commit above used up the prepared file, so a second one has nothing to act on.
    EXPECT_EQ(kAppInvalidArgument, s->commitFile());

    ASSERT_EQ(kAppSuccess, s->prepareFile(path));
    // The prepared text is now out of date; the commit must write the store as it is at that
    // moment, not as it was when prepared.
    s->setString("added", "1");
    ASSERT_EQ(kAppSuccess, s->commitFile());
    EXPECT_NE(std::string::npos, TempDir::read(path).find("added"));
    EXPECT_EQ(1u, files());

    const std::string kept = TempDir::read(path);
    s->setString("dropped", "1");
    ASSERT_EQ(kAppSuccess, s->prepareFile(path));
    s->discardFile();
    EXPECT_EQ(kept, TempDir::read(path));
    EXPECT_EQ(1u, files());
    {
        Store gone = fixture();
        ASSERT_EQ(kAppSuccess, gone->prepareFile(other));
    }
    EXPECT_FALSE(boost::filesystem::exists(other));
    EXPECT_EQ(1u, files());

    // As with a background save, the failure comes out only later, here from commitFile.
    ASSERT_EQ(kAppSuccess, s->prepareFile(path + "/under/a/file"));
    EXPECT_EQ(kAppFailure, s->commitFile());
    EXPECT_EQ(kAppInvalidArgument, store()->prepareFile(path));
}
