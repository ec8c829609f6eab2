// Type names and temporary files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "CompressionCommon.h"

using namespace datacompressionsdk;

namespace {

// An expected index of -1 means the lookup must leave the caller's value alone.
struct NameCase {
    const char *name;
    int result;
    int index;
};

TEST(CompressionTypeNames, NameToIndex)
{
    // Results are written as plain numbers, which also pins the values of the constants: 4 is what
    // kNotFound must be. The failing names show that the match is exact in case, length and
    // trailing blanks.
    const NameCase cases[] = {{"NONE", 0, 0}, {"LZMA", 0, 1}, {"C2", 0, 2}, {"AUTO", 0, 3},
                              {"lzma", 4, -1}, {"LZMA ", 4, -1}, {"", 4, -1}, {"LZ", 4, -1}};
    for (const NameCase &c : cases) {
        int index = -1;
        EXPECT_EQ(compressionTypeFromName(c.name, &index), c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    int index = 0;
    EXPECT_EQ(compressionTypeFromName(nullptr, &index), kInvalidArgument);
    EXPECT_EQ(compressionTypeFromName("LZMA", nullptr), kInvalidArgument);
}

TEST(CompressionTypeNames, IndexToName)
{
    const char *const expected[] = {"NONE", "LZMA", "C2", "AUTO"};
    for (int i = 0; i < 4; ++i) {
        const char *name = nullptr;
        ASSERT_EQ(compressionTypeName(i, &name), 0);
        EXPECT_STREQ(name, expected[i]);
    }
    // 4 is the first index past the table. The preset text shows that a failed lookup does not
    // write to the output.
    for (int i : {4, 100, -1}) {
        const char *name = "unchanged";
        EXPECT_EQ(compressionTypeName(i, &name), kNotFound) << i;
        EXPECT_STREQ(name, "unchanged");
    }
    EXPECT_EQ(compressionTypeName(1, nullptr), kInvalidArgument);
}

// Gives each test an empty folder of its own by pointing TMPDIR at it, so that leftover files can
// be counted. The variable belongs to the whole process, so these tests must not run in parallel
// threads.
class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("TMPDIR");
        // Kept apart from the text, because an unset variable has to be unset again and not set to
        // an empty string.
        m_hadTmpdir = old != nullptr;
        // Copied right away: the setenv below may invalidate the pointer that getenv returned.
        if (old) m_oldTmpdir = old;
        // Resolved while TMPDIR still has its old value, so the new folder lies inside the usual
        // temporary folder.
        m_dir = boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path("dcs-test-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(m_dir);
        setenv("TMPDIR", m_dir.string().c_str(), 1);
    }
    void TearDown() override
    {
        // The next test of the process finds the temporary folder it started with.
        if (m_hadTmpdir)
            setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        boost::filesystem::remove_all(m_dir);
    }
    std::size_t entries() const
    {
        std::size_t n = 0;
        for (boost::filesystem::directory_iterator it(m_dir), end; it != end; ++it) ++n;
        return n;
    }
    boost::filesystem::path m_dir;
    bool m_hadTmpdir = false;
    std::string m_oldTmpdir;
};

TEST_F(TemporaryFileTest, OpensAReadWriteFileThatLeavesNoName)
{
    FILE *a = createTemporaryFile();
    FILE *b = createTemporaryFile();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both files are still open here, so the empty folder shows that their names went at creation
    // and not at closing.
    EXPECT_EQ(entries(), 0u);

    // Made by mkstemp: a regular file private to its owner, its name already gone.
    for (FILE *f : {a, b}) {
        // Asked through the descriptor, as there is no path left to query.
        struct stat info;
        ASSERT_EQ(fstat(fileno(f), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_nlink, 0u);
    }

    const char text[] = "chunk data";
    ASSERT_EQ(std::fwrite(text, 1, sizeof text, a), sizeof text);
    ASSERT_EQ(std::fwrite("other", 1, 5, b), 5u);
    // Besides going back to the start, the seek is required by C between writing to and reading
    // from the same update stream.
    ASSERT_EQ(std::fseek(a, 0, SEEK_SET), 0);
    char back[sizeof text] = {};
    // Reading back the first text also shows that the two streams do not share a file: "other"
    // went to the second one.
    ASSERT_EQ(std::fread(back, 1, sizeof back, a), sizeof back);
    EXPECT_STREQ(back, text);
    std::fclose(a);
    std::fclose(b);
}

TEST_F(TemporaryFileTest, NullWithoutAUsableTemporaryFolder)
{
    // The first case names a folder that does not exist, the second a regular file where a folder
    // is expected. In both, the lookup of the temporary folder fails, so no file is created.
    setenv("TMPDIR", (m_dir / "missing").string().c_str(), 1);
    EXPECT_EQ(createTemporaryFile(), nullptr);
    const std::string file = (m_dir / "plain").string();
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("TMPDIR", file.c_str(), 1);
    EXPECT_EQ(createTemporaryFile(), nullptr);
}

}  // namespace
