/*
 * Table-driven checks of splitPath and joinPath from PathUtils.h. Each case starts with buffers
 * full of '#', makes one call and compares the result, so a '#' still in first place shows that
 * the call wrote nothing. The tables expect forward slashes to come out as backslashes and a split
 * part or a joined path to hold at most 2047 characters plus the terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PathUtils.h"

using namespace quorsdk;

namespace {

// Buffers of exactly the documented size, so that a write past them is caught by the
// sanitizer build.
struct Buffers {
    // The fill is not zero, so a part left without a terminator cannot pass as an empty string.
    std::vector<char> folder = std::vector<char>(kPathBufferSize, '#');
    std::vector<char> name = std::vector<char>(kPathBufferSize, '#');
};

TEST(SplitPath, SplitsAtTheLaterSeparator)
{
    struct Case {
        const char *path;
        const char *folder;
        const char *name;
    };
    // In "a/b\\c" the backslash comes last and splits, while the earlier slash stays in the folder
    // as a backslash. "/root" gives an empty folder, the same parts as plain "root".
    const Case cases[] = {
        {"C:\\books\\a.ulx", "C:\\books", "a.ulx"},
        {"dir/sub/file.txt", "dir\\sub", "file.txt"},
        {"a/b\\c", "a\\b", "c"},
        {"a\\b/c", "a\\b", "c"},
        {"file", "", "file"},
        {"/root", "", "root"},
        {"dir/", "dir", ""},
        {"", "", ""},
        {"x/y/z/", "x\\y\\z", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Buffers b;
        // ASSERT ends the test here, because after a failed split the buffers may hold no
        // terminator for the string comparisons to stop at.
        ASSERT_TRUE(splitPath(c.path, b.folder.data(), b.name.data()));
        EXPECT_STREQ(b.folder.data(), c.folder);
        EXPECT_STREQ(b.name.data(), c.name);
    }
}

TEST(SplitPath, PartsThatDoNotFitLeaveTheBuffersUntouched)
{
    struct Case {
        std::size_t folderLength;  // 0: no separator
        std::size_t nameLength;
        bool fits;
    };
    // Each part has its own limit, so 3 and 2047 fit together. In {3, 2048} the folder alone would
    // fit, yet it must stay unwritten: both lengths have to be checked before either copy.
    const Case cases[] = {
        {2047, 1, true},
        {2048, 1, false},
        {5000, 1, false},
        {0, 2047, true},
        {0, 2048, false},
        {3, 2047, true},
        {3, 2048, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.folderLength) + "/" + std::to_string(c.nameLength));
        // The added slash counts towards neither length.
        std::string path = c.folderLength ? std::string(c.folderLength, 'f') + "/" : std::string();
        path += std::string(c.nameLength, 'n');
        Buffers b;
        EXPECT_EQ(splitPath(path.c_str(), b.folder.data(), b.name.data()), c.fits);
        if (c.fits) {
            EXPECT_EQ(std::strlen(b.folder.data()), c.folderLength);
            EXPECT_EQ(std::strlen(b.name.data()), c.nameLength);
        } else {
            EXPECT_EQ(b.folder[0], '#');
            EXPECT_EQ(b.name[0], '#');
        }
    }
}

TEST(SplitPath, NullArgumentsWriteNothing)
{
    Buffers b;
    EXPECT_FALSE(splitPath(nullptr, b.folder.data(), b.name.data()));
    EXPECT_EQ(b.folder[0], '#');
    EXPECT_EQ(b.name[0], '#');
    // The name buffer is valid here, but must not be filled when the folder buffer is null.
    EXPECT_FALSE(splitPath("a/b", nullptr, b.name.data()));
    EXPECT_EQ(b.name[0], '#');
}

TEST(JoinPath, JoinsWithOneBackslash)
{
    struct Case {
        const char *folder;
        const char *name;
        const char *joined;
    };
    // An empty folder becomes ".". A null name adds no separator, while an empty one leaves a
    // trailing backslash. In the last case three backslashes meet and two remain, so just one is
    // dropped.
    const Case cases[] = {
        {"C:\\books", "a.ulx", "C:\\books\\a.ulx"},
        {"C:\\books\\", "\\a.ulx", "C:\\books\\a.ulx"},
        {"C:\\books\\", "a.ulx", "C:\\books\\a.ulx"},
        {"C:\\books", "\\a.ulx", "C:\\books\\a.ulx"},
        {"", "res/img.png", ".\\res\\img.png"},
        {"a/b", "c/d", "a\\b\\c\\d"},
        {"dir", nullptr, "dir"},
        {"", nullptr, "."},
        {"dir", "", "dir\\"},
        {"dir\\", "\\\\x", "dir\\\\x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + (c.name ? c.name : "(null)"));
        std::vector<char> out(kPathBufferSize, '#');
        EXPECT_EQ(joinPath(out.data(), c.folder, c.name), out.data());
        EXPECT_STREQ(out.data(), c.joined);
    }
}

TEST(JoinPath, LengthLimits)
{
    struct Case {
        std::size_t folderLength;
        const char *name;
        bool fits;
        std::size_t joinedLength;
    };
    // The separator counts: 2045 + 1 + 1 = 2047 fits, 2045 + 1 + 2 = 2048 does not. A folder of
    // 2047 is refused even without a name.
    const Case cases[] = {
        {2046, nullptr, true, 2046},
        {2046, "", true, 2047},    // the separator fills the last character
        {2046, "x", false, 0},
        {2045, "x", true, 2047},
        {2045, "\\x", true, 2047},
        {2045, "xy", false, 0},
        {2047, nullptr, false, 0},
        {4000, "x", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.folderLength) + " + " + (c.name ? c.name : "(null)"));
        std::string folder(c.folderLength, 'f');
        std::vector<char> out(kPathBufferSize, '#');
        char *result = joinPath(out.data(), folder.c_str(), c.name);
        if (c.fits) {
            ASSERT_EQ(result, out.data());
            EXPECT_EQ(std::strlen(out.data()), c.joinedLength);
        } else {
            // Only the return value is checked, so callers can't rely on what the buffer holds
            // after a failure.
            EXPECT_EQ(result, nullptr);
        }
    }
}

TEST(JoinPath, NullFolderOrOutGivesNull)
{
    std::vector<char> out(kPathBufferSize, '#');
    EXPECT_EQ(joinPath(out.data(), nullptr, "x"), nullptr);
    EXPECT_EQ(joinPath(nullptr, "dir", "x"), nullptr);
    EXPECT_EQ(out[0], '#');
}

}  // namespace
