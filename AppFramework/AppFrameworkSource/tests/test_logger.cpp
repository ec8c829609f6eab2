// File logger: line format, threshold, cut messages, rotation and its numbering,
// restarts, and whole lines from many threads.
#include <gtest/gtest.h>

#include <fstream>
#include "StdRegex.h"
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "Logger.h"
#include "PathUtil.h"
#include "TestTempDir.h"

using folimor_test::TempDir;

namespace {

// Writes real log files into a temporary folder and reads them back after closeLogger. The logger
// is one global object, so each test opens it with open or initLogger and closes it before
// comparing. Rotation is provoked by volume: fillUntilRotation writes until the current file is
// found empty, and backup gives the names of the numbered files that should then exist. This
// pattern must match a whole line; its third group is the tag and its fourth the message.
const std::regex kLine(R"(\[(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d \d\d:\d\d:\d\d UTC \d{4}\]\[(FATAL|ERROR|ASSERT|WARN|INFO|TIMER|DEBUG)\] (.*))");

// A file that cannot be opened gives an empty list, so callers notice it by the count.
std::vector<std::string> lines(const std::string &path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Two digits with a leading zero: number 3 gives Ovs_03.Log.
std::string backup(const TempDir &dir, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Ovs_%02d.Log", n);
    return dir.file(name);
}

void open(const TempDir &dir, int threshold = 4) { initLogger(threshold, dir.path().c_str(), "Ovs", "Log"); }

// Writes lines of 4095 characters until the file has rotated once more.
void fillUntilRotation(const TempDir &dir)
{
    const std::string big(4095, 'x');
    const std::string current = dir.file("Ovs.Log");
    // About 254 lines of 4095 characters plus 38 for prefix and newline pass 1 MiB, so 400 are
    // enough for one rotation from any starting size.
    for (int i = 0; i < 400; ++i) {
        logInfo("%s", big.c_str());
        struct stat st;
        // A line has just been written, so a size of zero means that the file was moved away and a
        // new one begun.
        if (::stat(current.c_str(), &st) == 0 && st.st_size == 0) return;
    }
    FAIL() << "no rotation";
}

}  // namespace

TEST(AppLogger, LinesCarryTimeStampAndTagAndThresholdDropsHigherLevels)
{
    TempDir dir("logger");
    logInfo("%s", "before init is dropped");
    open(dir, 4);
    EXPECT_EQ(4, getLogLevel());
    logFatal("f %d", 0);
    logError("e %d", 1);
    logAssert("a %d", 2);
    logWarn("w %d", 3);
    logInfo("i %d", 4);
    logTimer("t %d", 5);
    logDebug("d %d", 6);
    // The percent signs arrive as an argument, so they must be logged as they are and not be read
    // as a format a second time.
    logInfo("%s", "outside %s %n text");
    closeLogger();
    logInfo("%s", "after close is dropped");

    const auto got = lines(dir.file("Ovs.Log"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"FATAL", "f 0"}, {"ERROR", "e 1"}, {"ASSERT", "a 2"}, {"WARN", "w 3"}, {"INFO", "i 4"},
        {"INFO", "outside %s %n text"}};
    // Stops here on a mismatch, because the loop indexes both lists with the same counter.
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[i], m, kLine)) << got[i];
        EXPECT_EQ(expected[i].first, m[3].str());
        EXPECT_EQ(expected[i].second, m[4].str());
    }
}

TEST(AppLogger, MessagesAreCutAt4095Characters)
{
    TempDir dir("logger");
    open(dir);
    // One length below the limit, one at it and two above: 4094 and 4095 stay whole, while 4096
    // and 5000 both come out as 4095.
    for (size_t len : {4094u, 4095u, 4096u, 5000u}) logInfo("%s", std::string(len, 'm').c_str());
    closeLogger();
    const auto got = lines(dir.file("Ovs.Log"));
    ASSERT_EQ(4u, got.size());
    const size_t expected[] = {4094, 4095, 4095, 4095};
    for (size_t i = 0; i < 4; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[i], m, kLine));
        EXPECT_EQ(expected[i], m[4].length());
    }
}

TEST(AppLogger, RotatesPastOneMebibyteAndKeepsTenBackups)
{
    TempDir dir("logger");
    // A leftover in slot 01, which the first rotation into slot 00 has to delete to keep the next
    // slot free.
    ASSERT_TRUE(TempDir::write(backup(dir, 1), "stale"));
    open(dir);
    fillUntilRotation(dir);
    // The first rotation: the old file is backup 00 and has passed 1 MiB by at most one line.
    struct stat st;
    ASSERT_EQ(0, ::stat(backup(dir, 0).c_str(), &st));
    EXPECT_GT(st.st_size, 1048576);
    // A full line takes 4133 bytes (4095 of text, 37 of prefix and a newline), so 4200 leaves room
    // for one line but not for two.
    EXPECT_LT(st.st_size, 1048576 + 4200);
    EXPECT_FALSE(pathutil::exists(backup(dir, 1))) << "the next slot is kept free";

    for (int i = 0; i < 11; ++i) fillUntilRotation(dir);
    closeLogger();
    // Twelve rotations: 00..10 written, then 00 again; 01 is the free slot.
    int present = 0;
    // Eleven possible numbers with one always kept free leave ten files.
    for (int n = 0; n <= 10; ++n) present += pathutil::exists(backup(dir, n)) ? 1 : 0;
    EXPECT_EQ(10, present);
    EXPECT_FALSE(pathutil::exists(backup(dir, 1)));
}

TEST(AppLogger, RestartResumesAtTheFirstFreeNumberAndAppends)
{
    TempDir dir("logger");
    // Number 3 is the gap, so the next rotation must go there and not to 5. The Ovs_xy file fits
    // the name pattern except for its digits and must not disturb the numbering.
    for (int n : {0, 1, 2, 4}) ASSERT_TRUE(TempDir::write(backup(dir, n), "old"));
    ASSERT_TRUE(TempDir::write(dir.file("Ovs_xy.Log"), "not a backup"));
    // The file starts with 1,048,001 bytes, 575 short of 1 MiB. The line "appended" adds 46 and
    // each line of 200 characters adds 238, so the third of those crosses the limit.
    ASSERT_TRUE(TempDir::write(dir.file("Ovs.Log"), std::string(1048000, 'p') + "\n"));
    open(dir);
    logInfo("%s", "appended");
    // The estimate starts from the file's size: a few lines push it over 1 MiB.
    const std::string line(200, 'z');
    for (int i = 0; i < 3; ++i) logInfo("%s", line.c_str());
    closeLogger();
    const std::string rotated = TempDir::read(backup(dir, 3));
    // Position 0 shows that the old content is still at the start, so opening appended to the file
    // and did not truncate it.
    EXPECT_EQ(0u, rotated.find(std::string(1048000, 'p')));
    EXPECT_NE(std::string::npos, rotated.find("appended"));
    // The slot after the one just written is kept free.
    EXPECT_FALSE(pathutil::exists(backup(dir, 4)));
    EXPECT_EQ("old", TempDir::read(backup(dir, 2)));
}

TEST(AppLogger, AFailedRenameKeepsTheLog)
{
    TempDir dir("logger");
    // Folders in the way of every backup make each rename fail.
    for (int n = 0; n <= 10; ++n) {
        ASSERT_EQ(0, ::mkdir(backup(dir, n).c_str(), 0700));
        // A file inside makes the folder non-empty, so a plain remove cannot clear the slot
        // either.
        ASSERT_TRUE(TempDir::write(backup(dir, n) + "/keep", "k"));
    }
    open(dir);
    logInfo("%s", "first line");
    const std::string big(4095, 'x');
    for (int i = 0; i < 300; ++i) logInfo("%s", big.c_str());
    logInfo("%s", "after the failed rotation");
    closeLogger();
    const auto got = lines(dir.file("Ovs.Log"));
    // One first line, 300 long ones and one last line. The long ones come to about 1.2 million
    // bytes, so a rotation was tried, and its failure lost nothing.
    ASSERT_EQ(302u, got.size());
    EXPECT_NE(std::string::npos, got.front().find("first line"));
    EXPECT_NE(std::string::npos, got.back().find("after the failed rotation"));
}

// The 80,000 lines come to about 4.5 million bytes, so the file rotates some four times while the
// threads write. That stays below the eleven backup slots, so no backup is overwritten and every
// line can be found again.
TEST(AppLogger, ManyThreadsWriteWholeLines)
{
    TempDir dir("logger");
    open(dir);
    const int threads = 8, perThread = 10000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) logInfo("thread %d line %d", t, i);
        });
    for (auto &th : pool) th.join();
    closeLogger();

    std::set<std::pair<int, int>> seen;
    std::vector<std::string> files = {dir.file("Ovs.Log")};
    for (int n = 0; n <= 10; ++n)
        if (pathutil::exists(backup(dir, n))) files.push_back(backup(dir, n));
    const std::regex body(R"(thread (\d) line (\d+))");
    size_t total = 0;
    for (const auto &f : files)
        for (const auto &l : lines(f)) {
            ++total;
            std::smatch m, b;
            ASSERT_TRUE(std::regex_match(l, m, kLine)) << l;
            const std::string text = m[4].str();
            ASSERT_TRUE(std::regex_match(text, b, body)) << l;
            // The total finds lost or extra lines, and the set finds a line written twice in place
            // of another.
            seen.insert({std::stoi(b[1].str()), std::stoi(b[2].str())});
        }
    EXPECT_EQ(80000u, total);
    EXPECT_EQ(80000u, seen.size());
}

TEST(AppLogger, AFolderTooLongForItsPathsWritesNothingAndCrashesNothing)
{
    TempDir dir("logger");
    // Each part is short enough for a file name, but together they pass 600 characters.
    const std::string longFolder = dir.path() + "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                                   std::string(200, 'c');
    initLogger(4, longFolder.c_str(), "Ovs", "Log");
    logError("%s", "lost");
    // Enough text to pass 1 MiB, so the rotation code is also reached if the lost lines are
    // counted.
    for (int i = 0; i < 300; ++i) logInfo("%s", std::string(4095, 'x').c_str());
    closeLogger();
    std::vector<std::string> files;
    // Searches from the top folder, so a file made under a shortened path would be found too.
    pathutil::listFilesRecursive(files, dir.path(), {});
    EXPECT_TRUE(files.empty());
}
