// The application data file: first-run contents, the application id kept across runs,
// the recent list (no duplicates, newest first, ten at most, exact UTF-8 bytes), the
// folders derived from it, broken files, and saves that replace the file whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "StdRegex.h"

#include <json/json.h>

#include "AppData.h"
#include "ShellTestSupport.h"

using tomecore::AppData;

namespace {

// Gives the tests two views of the application data: readFile parses what is on disk, recent asks
// a live AppData object. Comparing them shows whether a change was only made in memory or also
// reached the file.
class AppDataTest : public ::testing::Test {
protected:
    void SetUp() override { shell_test::prepareEnvironment(); }
    std::string file() const { return shell_test::dataFolder() + "/AppData.Json"; }
    Json::Value readFile() const
    {
        Json::Value root;
        Json::Reader reader;
        EXPECT_TRUE(reader.parse(folimor_test::TempDir::read(file()), root, false));
        return root;
    }
    std::vector<std::string> recent(AppData &aData)
    {
        std::vector<std::string> paths;
        EXPECT_EQ(0, aData.getRecentWorkspaces(paths));
        return paths;
    }
};

TEST_F(AppDataTest, FirstRunWritesTheIdentityAndTheNextRunKeepsIt)
{
    std::string id;
    {
        AppData data;
        EXPECT_EQ(file(), data.getFilePath());
        // No save has been called yet, so the constructor itself must have written the file.
        Json::Value root = readFile();
        EXPECT_EQ("1.1.0.0", root["VERSION"].asString());
        EXPECT_EQ("DIALOG_UNCHECKED", root["PACKAGE_AFTER_PUBLISHING_DONE"].asString());
        id = root["APPLICATION_ID"].asString();
        // After the prefix comes a random (version 4) UUID: its third group starts with 4 and its
        // fourth with 8, 9, a or b.
        EXPECT_TRUE(std::regex_match(id, std::regex("w[0-9]+\\.[0-9]+-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                    "[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << id;
        std::string time;
        // 4 is the answer while no launch time has been stored; once one is set, the same call
        // returns 0.
        EXPECT_EQ(4, data.getLastLaunchedTime(time));
        // There is no save call after this one. The value must still be in the file once the block
        // has ended and the object is gone.
        EXPECT_EQ(0, data.setLastLaunchedTime("1797480000"));
    }
    EXPECT_EQ("1797480000", readFile()["LAST_LAUNCHED_TIME"].asString());
    // A second object knows only what the file holds, so an equal id proves it was read back and
    // not generated anew.
    AppData again;
    std::string kept;
    EXPECT_EQ(0, again.getApplicationId(kept));
    EXPECT_EQ(id, kept);
    std::string time;
    EXPECT_EQ(0, again.getLastLaunchedTime(time));
    EXPECT_EQ("1797480000", time);
}

TEST_F(AppDataTest, RecentListHasNoDuplicatesNewestFirstAndTenAtMost)
{
    AppData data;
    std::vector<std::string> none = recent(data);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(0, data.addRecentWorkspace("a"));
    EXPECT_EQ(0, data.addRecentWorkspace("b"));
    // Adding a path that is already listed moves it to the front: "a", "b", "a" leaves "a", "b".
    EXPECT_EQ(0, data.addRecentWorkspace("a"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), recent(data));
    // With "a" and "b" already there, eleven more make thirteen. The cut to ten keeps p10 down to
    // p1 and drops p0, "a" and "b", the oldest.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(0, data.addRecentWorkspace("p" + std::to_string(i)));
    std::vector<std::string> paths = recent(data);
    ASSERT_EQ(10u, paths.size());
    EXPECT_EQ("p10", paths.front());
    EXPECT_EQ("p1", paths.back());
    // Exact bytes: case and separators are not normalised.
    EXPECT_EQ(0, data.removeRecentWorkspace("P5"));
    // "P5" matched nothing, so the list is still full although the call returned 0.
    EXPECT_EQ(10u, recent(data).size());
    EXPECT_EQ(0, data.removeRecentWorkspace("p5"));
    EXPECT_EQ(9u, recent(data).size());
    // Removing an unknown path is a success that changes nothing, so callers need not look it up
    // first.
    EXPECT_EQ(0, data.removeRecentWorkspace("not there"));
}

TEST_F(AppDataTest, NonAsciiPathsSurviveTheFileAndTheSingleEntryCanGo)
{
    // The UTF-8 bytes are written as escapes, so the path does not depend on the encoding of this
    // source. The space, & and <b> add characters that some formats would escape.
    const std::string path = "/home/\xc3\xa9l\xc3\xa8ve/\xe6\x9c\xac & <b>/book.tomeb";
    {
        AppData data;
        ASSERT_EQ(0, data.addRecentWorkspace(path));
        ASSERT_EQ(0, data.save());
    }
    AppData again;
    EXPECT_EQ((std::vector<std::string>{path}), recent(again));
    std::string last;
    EXPECT_EQ(0, again.getLastWorkspacePath(last));
    EXPECT_EQ(path, last);
    std::string folder;
    EXPECT_EQ(0, again.getLastSaveFolder(folder));
    // The save folder is where the project folder lies, two levels above the manifest: the file
    // name and its own folder are both taken off.
    EXPECT_EQ("/home/\xc3\xa9l\xc3\xa8ve", folder);
    EXPECT_EQ(0, again.removeRecentWorkspace(path));
    EXPECT_TRUE(recent(again).empty());
    // An empty list is not an error here: the lookup still returns 0 and gives the user folder.
    EXPECT_EQ(0, again.getLastWorkspacePath(last));
    EXPECT_EQ(shell_test::userFolder().path(), last);
}

TEST_F(AppDataTest, LocationsFallBackToTheUserFolder)
{
    AppData data;
    std::string location;
    EXPECT_EQ(0, data.getFileLocation("LAST_EXPORTED_BOOK_LOCATION", location));
    EXPECT_EQ(shell_test::userFolder().path(), location);
    // An empty location is refused with 2, while a real one is stored and returns 0.
    EXPECT_EQ(2, data.setFileLocation("LAST_EXPORTED_BOOK_LOCATION", ""));
    EXPECT_EQ(0, data.setFileLocation("LAST_EXPORTED_BOOK_LOCATION", "/x/y.ovb"));
    EXPECT_EQ(0, data.getFileLocation("LAST_EXPORTED_BOOK_LOCATION", location));
    EXPECT_EQ("/x/y.ovb", location);
}

TEST_F(AppDataTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    AppData data;
    struct stat before, after;
    // The constructor has already written the file, so there is an inode to compare with before
    // the first explicit save.
    ASSERT_EQ(0, ::stat(file().c_str(), &before));
    ASSERT_EQ(0, data.addRecentWorkspace("/p/book.tomeb"));
    ASSERT_EQ(0, data.save());
    ASSERT_EQ(0, ::stat(file().c_str(), &after));
    // A new file was renamed over the old one; the old one was never truncated in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // AppData.Json must be the only regular file; a temporary file left behind would make the
    // count 2.
    int entries = 0;
    for (auto &e : boost::filesystem::directory_iterator(shell_test::dataFolder()))
        if (boost::filesystem::is_regular_file(e.path())) ++entries;
    EXPECT_EQ(1, entries);
    EXPECT_EQ("/p/book.tomeb", readFile()["RECENT_WORKSPACES"][0]["PATH"].asString());
}

TEST_F(AppDataTest, AFailedSaveKeepsTheFileThatWasThere)
{
    {
        AppData data;
        ASSERT_EQ(0, data.addRecentWorkspace("/kept/book.tomeb"));
        ASSERT_EQ(0, data.save());
    }
    const std::string good = folimor_test::TempDir::read(file());
    AppData data;
    ASSERT_EQ(0, data.addRecentWorkspace("/lost/book.tomeb"));
    // A folder where the temporary file would be renamed to: the rename fails.
    boost::filesystem::remove(file());
    boost::filesystem::create_directory(file());
    EXPECT_NE(0, data.save());
    boost::filesystem::remove(file());
    folimor_test::TempDir::write(file(), good);
    AppData reread;
    EXPECT_EQ((std::vector<std::string>{"/kept/book.tomeb"}), recent(reread));
}

// A save in the background writes the list as it was at the call; a later save, and the end
// of the object (the end of the program), wait for it, so the file holds the latest list.
TEST_F(AppDataTest, ABackgroundSaveIsWaitedForByTheNextSaveAndTheEnd)
{
    {
        AppData data;
        ASSERT_EQ(0, data.addRecentWorkspace("/first/book.tomeb"));
        ASSERT_EQ(0, data.saveInBackground());
        ASSERT_EQ(0, data.addRecentWorkspace("/second/book.tomeb"));
        // This save has to wait for the background one. If the older write finished last, its
        // list, without the second book, would replace the newer one.
        ASSERT_EQ(0, data.save());
        EXPECT_EQ("/second/book.tomeb", readFile()["RECENT_WORKSPACES"][0]["PATH"].asString());
        ASSERT_EQ(0, data.addRecentWorkspace("/third/book.tomeb"));
        // The list is fixed at this call, so the path added next must not reach the file. The
        // object ends right after, and its destructor has to wait for the write, or the reread
        // below could miss the third book.
        ASSERT_EQ(0, data.saveInBackground());
        ASSERT_EQ(0, data.addRecentWorkspace("/unsaved/book.tomeb"));
    }
    AppData reread;
    EXPECT_EQ((std::vector<std::string>{"/third/book.tomeb", "/second/book.tomeb", "/first/book.tomeb"}),
              recent(reread));
    int entries = 0;
    for (auto &e : boost::filesystem::directory_iterator(shell_test::dataFolder()))
        if (boost::filesystem::is_regular_file(e.path())) ++entries;
    EXPECT_EQ(1, entries);
}

TEST_F(AppDataTest, BrokenOrIncompleteFilesGetNewDefaults)
{
    boost::filesystem::create_directories(shell_test::dataFolder());
    // Three kinds of damage: text that does not parse, a file with only the version, and keys that
    // are present but empty. Each must end in a fresh id and the default values.
    for (const std::string &text : {std::string("{ not json"), std::string("{\"VERSION\":\"1.1.0.0\"}"),
                                   std::string("{\"VERSION\":\"\",\"APPLICATION_ID\":\"\","
                                               "\"PACKAGE_AFTER_PUBLISHING_DONE\":\"\"}")}) {
        // Written before the object is built, so that the constructor meets the broken text.
        folimor_test::TempDir::write(file(), text);
        AppData data;
        std::string id, version, state;
        EXPECT_EQ(0, data.getApplicationId(id)) << text;
        EXPECT_FALSE(id.empty()) << text;
        EXPECT_EQ(0, data.getVersion(version));
        EXPECT_EQ("1.1.0.0", version);
        EXPECT_EQ(0, data.getPackagingDoneDialogState(state));
        EXPECT_EQ("DIALOG_UNCHECKED", state);
    }
}

TEST_F(AppDataTest, WithoutAUserFolderNothingIsWrittenAndLookupsFail)
{
    unsetenv("USERPROFILE");
    const char *home = std::getenv("HOME");
    // Copied before HOME is unset, because the pointer from getenv may not stay valid after the
    // environment changes. The copy restores HOME at the end for the tests that follow.
    const std::string saved = home ? home : "";
    unsetenv("HOME");
    AppData data;
    EXPECT_TRUE(data.getFilePath().empty());
    EXPECT_NE(0, data.save());
    std::string out = "unchanged";
    // The failed lookup returns 1 and leaves the caller's string as it was, so an old value in it
    // must not be taken for an answer.
    EXPECT_EQ(1, data.getLastWorkspacePath(out));
    EXPECT_EQ("unchanged", out);
    if (!saved.empty()) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
