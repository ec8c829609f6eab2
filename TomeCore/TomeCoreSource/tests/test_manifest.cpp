/*
 * Runs ManifestHandler against real files in temporary folders: creating a project's JSON
 * manifest, loading one, changing it and resolving the folders it stores. A handler is initialized
 * first, then changed through its setters in memory, and only save writes the file. The tests read
 * the result back as text, and two regex helpers pick out or replace single values, relying on the
 * spacing the handler writes. Failures are checked by result code, together with the promise that
 * output arguments and existing files stay as they were.
 */
#include <ctime>
#include "StdRegex.h"
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "AppResult.h"
#include "ManifestHandler.h"
#include "TestTempDir.h"

using namespace tomecore;
using folimor_test::TempDir;
namespace fs = boost::filesystem;

namespace {

// Formats a time independently of the code under test. The month comes from a fixed English table
// because strftime would follow the locale. With TZ set to UTC, time 0 gives "1970-Jan-01
// 00:00:00", 20 characters, which fits the buffer.
std::string timeAt(std::time_t t)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm;
    localtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%s-%02d %02d:%02d:%02d", tm.tm_year + 1900, months[tm.tm_mon], tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Returns the first string value stored under the key, at any depth, with JSON escapes left
// undecoded. The pattern needs one space on each side of the colon, as in saved manifests. A
// missing key and a null value both give an empty string. The key goes into the regex unescaped,
// so it must hold no special characters.
std::string valueOf(const std::string &text, const std::string &key)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\"" + key + "\" : \"([^\"]*)\""))) return "";
    return m[1];
}

// Swaps only the captured text between the quotes, so every other byte stays the same. Without a
// match the text comes back unchanged.
std::string replaceValue(std::string text, const std::string &key, const std::string &value)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\"" + key + "\" : \"([^\"]*)\""))) return text;
    return text.replace(static_cast<size_t>(m.position(1)), static_cast<size_t>(m.length(1)), value);
}

}  // namespace

TEST(ManifestTime, LocalTimeToTheSecondWithEnglishMonth)
{
    // Fixes the zone for both getCurrentTimeString and timeAt. The setting is process-wide and is
    // not restored, so tests that run later see UTC too.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t before = std::time(nullptr);
    std::string text;
    ASSERT_EQ(0, getCurrentTimeString(text));
    const std::time_t after = std::time(nullptr);
    std::set<std::string> possible;
    // The clock may tick during the call, so each second from before to after is accepted: if the
    // two differ by 1, two strings are allowed.
    for (std::time_t t = before; t <= after; ++t) possible.insert(timeAt(t));
    EXPECT_TRUE(possible.count(text)) << text;
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d\d \d\d:\d\d:\d\d)")));
}

TEST(Manifest, NewProjectIsWrittenOnlyOnSaveWithExactBytes)
{
    TempDir dir("manifest");
    const std::string path = dir.file("book.tomeb");
    ManifestHandler handler(path, true);
    ASSERT_EQ(0, handler.initialize("resources", "resources\\.cache"));
    EXPECT_TRUE(handler.isLoaded());
    // Initializing a new manifest fills it in memory only; the file must not appear until save.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(0, handler.save());

    const std::string text = TempDir::read(path);
    // The creation time cannot be known in advance, so it is taken from the output and put into
    // the expected text. It is used for both time fields, which therefore must be equal in a new
    // manifest.
    const std::string created = valueOf(text, "created_on");
    ASSERT_FALSE(created.empty());
    // Pins the layout byte by byte: members in alphabetical order, three spaces per level and an
    // empty line at the end. The cache path holds one backslash, which JSON doubles and the C++
    // literal doubles again.
    const std::string expected = "{\n"
                                 "   \"content_hash\" : null,\n"
                                 "   \"metadata\" : {\n"
                                 "      \"book_path\" : \"resources\",\n"
                                 "      \"format\" : \"quor\",\n"
                                 "      \"platform\" : \"win\",\n"
                                 "      \"tool_name\" : \"Ovm\",\n"
                                 "      \"tool_version\" : \"1.1.0.0\"\n"
                                 "   },\n"
                                 "   \"tool_data\" : {\n"
                                 "      \"cache_path\" : \"resources\\\\.cache\",\n"
                                 "      \"created_on\" : \"" + created + "\",\n"
                                 "      \"last_modified_time\" : \"" + created + "\"\n"
                                 "   }\n"
                                 "}\n\n";
    EXPECT_EQ(expected, text);

    std::string book, cache;
    EXPECT_EQ(0, handler.getBookPath(book));
    EXPECT_EQ(0, handler.getCachePath(cache));
    EXPECT_EQ("resources", book);
    EXPECT_EQ("resources\\.cache", cache);
}

TEST(Manifest, SaveChangesOnlyTheLastModifiedTimeAndKeepsHandAddedMembers)
{
    TempDir dir("manifest");
    const std::string path = dir.file("Biology.tomeb");
    ASSERT_TRUE(TempDir::write(path, R"({"tool_data":{"last_modified_time":"2000-Jan-01 00:00:00",
        "created_on":"1999-Dec-31 23:59:59","cache_path":"resources\\.cache","mine":[1,2]},
        "metadata":{"book_path":"resources","format":"quor","platform":"win","tool_name":"Ovm",
        "tool_version":"1.1.0.0","note":"by hand"},"content_hash":null,"extra":{"a":true}})"));
    // Loads and saves the manifest without a change, to learn how the handler lays out this
    // content. That copy is the baseline for the comparison below.
    ManifestHandler plain(path, false);
    ASSERT_EQ(0, plain.initialize("", ""));
    const std::string reference = dir.file("reference.tomeb");
    // Sends the save to another file, so the hand-written original is still there for the second
    // handler to load.
    plain.setPath(reference);
    ASSERT_EQ(0, plain.save());
    const std::string unchanged = TempDir::read(reference);
    EXPECT_NE(std::string::npos, unchanged.find("\"note\" : \"by hand\""));
    EXPECT_NE(std::string::npos, unchanged.find("\"extra\" : {"));
    EXPECT_NE(std::string::npos, unchanged.find("\"mine\" : [ 1, 2 ]"));

    ManifestHandler handler(path, false);
    ASSERT_EQ(0, handler.initialize("", ""));
    ASSERT_EQ(0, handler.updateLastModifiedTime());
    ASSERT_EQ(0, handler.save());
    const std::string saved = TempDir::read(path);
    const std::string now = valueOf(saved, "last_modified_time");
    EXPECT_NE("2000-Jan-01 00:00:00", now);
    // Putting the new time into the baseline must reproduce the saved file exactly, which shows
    // that no other byte changed.
    EXPECT_EQ(replaceValue(unchanged, "last_modified_time", now), saved);
    EXPECT_EQ("1999-Dec-31 23:59:59", valueOf(saved, "created_on"));
}

TEST(Manifest, FileIsReplacedWholeNotRewrittenInPlace)
{
    TempDir dir("manifest");
    const std::string path = dir.file("book.tomeb");
    ManifestHandler handler(path, true);
    ASSERT_EQ(0, handler.initialize("resources", "resources\\.cache"));
    ASSERT_EQ(0, handler.save());
    const std::string before = TempDir::read(path);
    // A second name for the old file: an in-place rewrite would change it too.
    ASSERT_EQ(0, ::link(path.c_str(), dir.file("old").c_str()));
    ASSERT_EQ(0, handler.setBookPath("elsewhere"));
    ASSERT_EQ(0, handler.save());
    // The link still names the old file's data. It keeps the old bytes only if save put a new file
    // under the manifest's name.
    EXPECT_EQ(before, TempDir::read(dir.file("old")));
    EXPECT_NE(std::string::npos, TempDir::read(path).find("\"book_path\" : \"elsewhere\""));
    std::set<std::string> names;
    // Listing the whole folder also shows that save left no temporary file behind.
    for (const auto &e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"book.tomeb", "old"}), names);
}

TEST(Manifest, Errors)
{
    TempDir dir("manifest");
    const std::string notJson = dir.file("bad.tomeb");
    ASSERT_TRUE(TempDir::write(notJson, "{ \"metadata\" : "));
    const std::string noBookPath = dir.file("nobook.tomeb");
    // Valid JSON, but book_path is missing and tool_data is a string where an object is needed.
    // Loading accepts this; the errors come only when the values are used.
    ASSERT_TRUE(TempDir::write(noBookPath, R"({"metadata":{"format":"quor"},"tool_data":"text"})"));

    EXPECT_EQ(tomeutils::kAppNotRegularFile, ManifestHandler(dir.file("missing.tomeb"), false).initialize("", ""));
    EXPECT_EQ(tomeutils::kAppNotRegularFile, ManifestHandler(dir.path(), false).initialize("", ""));
    EXPECT_EQ(tomeutils::kAppBadFormat, ManifestHandler(notJson, false).initialize("", ""));
    // A new manifest needs a path, a book folder and a cache folder; leaving out any one gives 1.
    // Loading an existing file, as above, takes empty folders.
    EXPECT_EQ(1, ManifestHandler("", true).initialize("resources", "c"));
    EXPECT_EQ(1, ManifestHandler(dir.file("n.tomeb"), true).initialize("", "c"));
    EXPECT_EQ(1, ManifestHandler(dir.file("n.tomeb"), true).initialize("resources", ""));
    // Saving before initialize fails and must not create the file.
    EXPECT_EQ(1, ManifestHandler(dir.file("n.tomeb"), true).save());
    EXPECT_FALSE(fs::exists(dir.file("n.tomeb")));

    ManifestHandler handler(noBookPath, false);
    ASSERT_EQ(0, handler.initialize("", ""));
    std::string value = "untouched";
    EXPECT_EQ(tomeutils::kAppKeyNotFound, handler.getBookPath(value));
    // The lookup fails one level up: tool_data is text, so it cannot contain cache_path. That is a
    // wrong type, not a missing key.
    EXPECT_EQ(tomeutils::kAppWrongType, handler.getCachePath(value));
    EXPECT_EQ(tomeutils::kAppWrongType, handler.updateLastModifiedTime());
    EXPECT_EQ("untouched", value);

    // A folder that cannot hold the file: the old manifest stays as it was.
    ManifestHandler lost(dir.file("bad.tomeb/under.tomeb"), true);
    // The parent in this path is a regular file, yet initialize succeeds because it writes
    // nothing; the failure shows at save.
    ASSERT_EQ(0, lost.initialize("resources", "resources\\.cache"));
    EXPECT_NE(0, lost.save());
    EXPECT_EQ("{ \"metadata\" : ", TempDir::read(notJson));
}

TEST(Manifest, StoredFoldersMustLieStrictlyInsideTheProject)
{
    TempDir dir("manifest");
    TempDir outside("outside");
    const std::string project = dir.file("Biology");
    fs::create_directories(project + "/resources/.cache");
    // One link leads out of the project and must be refused even though its name looks local. The
    // other leads to resources itself, so using it as the cache would make cache and book the same
    // folder.
    fs::create_symlink(outside.path(), project + "/away");
    fs::create_symlink("resources", project + "/res");
    // Stored paths may use either slash. Each folder must lie below the project, not be the
    // project itself, and the cache may neither equal nor contain the book folder. For example,
    // book "resources\book" with cache "resources" is refused, while a cache inside the book
    // folder is fine.
    struct Case {
        std::string book;
        std::string cache;
        int expected;
    } cases[] = {
        {"resources", "resources\\.cache", 0},
        {"resources", "resources/.cache", 0},
        {"resources", ".\\resources\\.cache", 0},
        {"other\\books", "other\\cache", 0},
        {"resources", "..", 14},
        {"resources", ".", 14},
        {"resources", "", 14},
        {"resources", ".\\.", 14},
        {"resources", "/tmp", 14},
        {"resources", "\\tmp\\x", 14},
        {"resources", "resources\\..\\..\\x", 14},
        {"resources", "resources", 14},
        {"resources\\book", "resources", 14},
        {"resources", "res", 14},
        {"resources", "away\\.cache", 14},
        {"..", "resources\\.cache", 14},
        {".", "resources\\.cache", 14},
        {"", "resources\\.cache", 14},
        {"away", "resources\\.cache", 14},
    };
    // The explicit length of 10 keeps the NUL after the nine letters; built from the literal
    // alone, the string would end before it.
    const std::string withNul("resources\0", 10);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"resources", withNul, 14});
    for (const Case &c : all) {
        ManifestHandler handler(project + "/Biology.tomeb", true);
        // Starts from valid folders because initialize refuses empty ones. The setters take any
        // value, so the check under test happens in resolveFolders.
        ASSERT_EQ(0, handler.initialize("resources", "resources\\.cache"));
        ASSERT_EQ(0, handler.setBookPath(c.book));
        ASSERT_EQ(0, handler.setCachePath(c.cache));
        std::string book = "b", cache = "c";
        EXPECT_EQ(c.expected, handler.resolveFolders(project, book, cache)) << c.book << " | " << c.cache;
        if (c.expected == 0) {
            // Both sides are normalized because a stored path such as ".\resources\.cache" may
            // keep its dot step. The folders under "other" were never created, so resolving does
            // not need them to exist.
            EXPECT_EQ((fs::path(project) / storedToFileSystemPath(c.book)).lexically_normal(), fs::path(book).lexically_normal());
            EXPECT_EQ((fs::path(project) / storedToFileSystemPath(c.cache)).lexically_normal(), fs::path(cache).lexically_normal());
        } else {
            // On refusal neither output may be touched, even when only one of the two folders is
            // bad.
            EXPECT_EQ("b", book);
            EXPECT_EQ("c", cache);
        }
    }
}
