/*
 * Checks the helpers that read a set of strings from an Ion list, copy a file into a folder and do
 * small file operations. Ion input is built in memory by a writer lambda, moved into a temporary
 * FILE and passed to the reader from its first byte. The tests on real paths each work in a
 * TempDir of their own. Results are integer codes with 0 for success, and the table of copy cases
 * also compares the exact log lines.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "IonTestData.h"
#include "LocalFileStorageUtils.h"
#include "LogCapture.h"
#include "StorageTempDir.h"

using namespace quorsdk;
using namespace storage_test;
namespace lfs = quorsdk::LocalFileStorageUtils;

namespace {

// The caller owns the FILE and must close it; a tmpfile vanishes on close.
FILE *ionFile(const std::vector<BYTE> &bytes)
{
    FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Writing leaves the position at the end, where a reader would find no data.
    std::rewind(f);
    return f;
}

}  // namespace

TEST(ReadStringList, KeepsEachStringOnceAndIgnoresOtherValues)
{
    // The list is ["b", "a", "b", 3, null.string]. The second "b" falls together with the first in
    // the set, and the int and the null string are passed over without turning the result into an
    // error.
    FILE *f = ionFile(binaryIon([](ION_WRITER *w) {
        ION_STRING b = ionText("b"), a = ionText("a");
        ion_writer_start_container(w, tid_LIST);
        ion_writer_write_string(w, &b);
        ion_writer_write_string(w, &a);
        ion_writer_write_string(w, &b);
        ion_writer_write_int(w, 3);
        ion_writer_write_typed_null(w, tid_STRING);
        ion_writer_finish_container(w);
    }));
    std::set<std::string> out;
    EXPECT_EQ(lfs::readStringList(f, out), 0);
    EXPECT_EQ(out, (std::set<std::string>{"a", "b"}));
    std::fclose(f);
}

TEST(ReadStringList, FailuresGiveTheIonErrorAndKeepWhatWasRead)
{
    // One set serves all three calls, so the last comparison also shows that the null file and the
    // scalar added nothing.
    std::set<std::string> out;
    EXPECT_NE(lfs::readStringList(nullptr, out), 0);

    FILE *scalar = ionFile(binaryInt(4));  // nothing to step into
    EXPECT_NE(lfs::readStringList(scalar, out), 0);
    std::fclose(scalar);

    std::vector<BYTE> list = binaryIon([](ION_WRITER *w) {
        ION_STRING x = ionText("x"), longer = ionText("a longer text that is cut");
        ion_writer_start_container(w, tid_LIST);
        ion_writer_write_string(w, &x);
        ion_writer_write_string(w, &longer);
        ion_writer_finish_container(w);
    });
    // The second string has 25 characters, so the five lost bytes are all its own: its header
    // promises 25 bytes and 20 are left. "x" lies whole before the cut and must be kept.
    list.resize(list.size() - 5);
    FILE *cut = ionFile(list);
    EXPECT_NE(lfs::readStringList(cut, out), 0);
    EXPECT_EQ(out, std::set<std::string>{"x"});
    std::fclose(cut);
}

TEST(CopyFileIntoFolder, CopiesIntoANewFolderAndReplacesAnOldCopy)
{
    TempDir dir;
    TempDir::write(dir.file("src.bin"), "first");
    std::string folder = dir.file("made");
    EXPECT_EQ(lfs::copyFileIntoFolder(dir.file("src.bin"), folder), 0);
    EXPECT_EQ(TempDir::read(dir.file("made/src.bin")), "first");
    // New content under the same name tells a replaced copy from an old one left in place.
    TempDir::write(dir.file("src.bin"), "second");
    EXPECT_EQ(lfs::copyFileIntoFolder(dir.file("src.bin"), folder), 0);
    EXPECT_EQ(TempDir::read(dir.file("made/src.bin")), "second");
}

TEST(CopyFileIntoFolder, ResultsAndMessages)
{
    TempDir dir;
    TempDir::write(dir.file("src.bin"), "data");
    TempDir::write(dir.file("plain"), "x");
    boost::filesystem::create_symlink("loop", dir.file("loop"));  // a link to itself
    struct Case {
        const char *what;
        std::string source;
        std::string folder;
        int result;
        // Empty means that the call must log nothing, not that the log goes unchecked.
        std::string message;
    };
    // A missing folder is created one level deep only: "out" could be made, but "no/such" fails
    // because "no" is absent. Failing to create the folder gives 47 silently, while failing to
    // check it gives 47 with a message.
    const Case cases[] = {
        {"missing source", dir.file("absent"), dir.file("out"), 39,
         "ERROR::Source file " + dir.file("absent") + " does not exist\r"},
        {"a folder as source", dir.path(), dir.file("out"), 39,
         "ERROR::Source file " + dir.path() + " does not exist\r"},
        {"already in the folder", dir.file("src.bin"), dir.path(), 0, ""},
        {"folder that cannot be checked", dir.file("src.bin"), dir.file("loop"), 47,
         "ERROR::Unable to check destination directory " + dir.file("loop") + "\r"},
        {"folder under a file", dir.file("src.bin"), dir.file("plain/sub"), 47, ""},
        {"parent folder missing", dir.file("src.bin"), dir.file("no/such"), 47, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quorsdk_test::LogCapture log;
        EXPECT_EQ(lfs::copyFileIntoFolder(c.source, c.folder), c.result);
        std::vector<std::string> expected;
        if (!c.message.empty()) expected.push_back(c.message);
        EXPECT_EQ(log.taken(), expected);
    }
    // Copying the file onto itself must not empty it.
    EXPECT_EQ(TempDir::read(dir.file("src.bin")), "data");
    // Two cases named this folder with a bad source, so the source is checked before the folder is
    // made.
    EXPECT_FALSE(lfs::fileExists(dir.file("out")));
}

TEST(LocalFileStorageUtils, SmallFileOperations)
{
    TempDir dir;
    TempDir::write(dir.file("a"), "abc");
    boost::system::error_code ec;
    EXPECT_TRUE(lfs::fileExists(dir.file("a")));
    EXPECT_FALSE(lfs::fileExists(dir.file("b")));
    EXPECT_TRUE(lfs::isRegularFile(dir.file("a"), ec));
    EXPECT_FALSE(lfs::isRegularFile(dir.path(), ec));

    lfs::copyFile(dir.file("a"), dir.file("b"), boost::filesystem::copy_options::none, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(TempDir::read(dir.file("b")), "abc");
    lfs::copyFile(dir.file("a"), dir.file("b"), boost::filesystem::copy_options::none, ec);
    EXPECT_TRUE(ec);  // the target exists

    lfs::removeFile(dir.file("b"));
    EXPECT_FALSE(lfs::fileExists(dir.file("b")));
    // Removing a missing file must pass quietly; an exception here would fail the test.
    lfs::removeFile(dir.file("b"));

    boost::filesystem::create_directories(dir.file("tree/inner"));
    TempDir::write(dir.file("tree/inner/f"), "x");
    // The folder still holds inner/f, so the removal has to take the whole tree.
    lfs::removeIfExists(dir.file("tree"));
    EXPECT_FALSE(lfs::fileExists(dir.file("tree")));
    lfs::removeIfExists(dir.file("tree"));

    EXPECT_TRUE(lfs::pathsEqual("a\\b\\c", "a/b/c"));
    EXPECT_FALSE(lfs::pathsEqual("a/b", "a/c"));
}
