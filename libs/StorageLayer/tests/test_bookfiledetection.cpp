/*
 * Checks how the kind of a book file is told from its first bytes, and which storage is then
 * opened for it. A table of byte strings goes through detection, which knows both formats, and
 * through sniffing, which asks about text alone; each is called with a path and with an open FILE.
 * The remaining tests cover paths that can't be opened and openStorageForFile, which picks the
 * text storage for text books and otherwise leaves the path and the answer to the binary storage.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BinaryStorage.h"
#include "BookFileDetection.h"
#include "ContainerBuilder.h"
#include "QuorTextStorage.h"
#include "StorageTempDir.h"
#include "UlxSymbols.h"

using namespace quorsdk;
using namespace storage_test;

namespace {

// Put into the format before a call, so a refused file can be seen to leave the caller's value
// alone.
const int kUnchanged = 77;

// Both results use 0 for a match and 1 for none. They differ for containers, which detection
// accepts and sniffing refuses because they are not text.
struct DetectionCase {
    const char *what;
    std::string bytes;
    int detected;  // result of detectBookFileFormat
    int format;    // its format, kUnchanged when left alone
    int sniffed;   // result of sniffTextBook
};

// The container magic must stand at the very start, while the word may follow tabs, line ends and
// spaces. After the word must come a blank, an opening brace or the end of the file, so a longer
// symbol or an annotation with "::" does not count.
const DetectionCase kDetectionCases[] = {
    {"container magic", "CONT\x01\x00rest", 0, kBookFileBinaryContainer, 1},
    {"container magic alone", "CONT", 0, kBookFileBinaryContainer, 1},
    {"blank lines, word, space", "\n\nZunaroDigitalBook ", 0, kBookFileIonText, 0},
    {"every blank", "\t\r\n ZunaroDigitalBook\tsection::{}", 0, kBookFileIonText, 0},
    {"word, opening brace", "ZunaroDigitalBook{section_name:s1}", 0, kBookFileIonText, 0},
    {"word, end of file", "ZunaroDigitalBook", 0, kBookFileIonText, 0},
    {"blank before the magic", " CONT", 1, kUnchanged, 1},
    {"empty", "", 1, kUnchanged, 1},
    {"three magic bytes", "CON", 1, kUnchanged, 1},
    {"wrong magic byte", "COMT", 1, kUnchanged, 1},
    {"lower-case magic", "cont", 1, kUnchanged, 1},
    {"longer symbol", "ZunaroDigitalBooks ", 1, kUnchanged, 1},
    {"annotation", "ZunaroDigitalBook::section", 1, kUnchanged, 1},
    {"word twice", "ZunaroDigitalBookZunaroDigitalBook ", 1, kUnchanged, 1},
    {"cut word", "ZunaroDigital", 1, kUnchanged, 1},
    {"lower-case word", "zunaroDigitalBook ", 1, kUnchanged, 1},
    {"form feed is no blank", "\fZunaroDigitalBook ", 1, kUnchanged, 1},
    {"string", "\"ZunaroDigitalBook\" ", 1, kUnchanged, 1},
    {"other byte first", "xZunaroDigitalBook ", 1, kUnchanged, 1},
};

class DetectionTest : public testing::Test {
protected:
    void SetUp() override { SymbolTable::initialize(); }
    void TearDown() override { SymbolTable::terminate(); }

    std::string write(const std::string &name, const std::string &bytes)
    {
        std::string path = m_dir.file(name);
        TempDir::write(path, bytes);
        return path;
    }

    TempDir m_dir;
};

TEST_F(DetectionTest, FileForms)
{
    int n = 0;
    for (const DetectionCase &c : kDetectionCases) {
        SCOPED_TRACE(c.what);
        std::string path = write("book" + std::to_string(n++), c.bytes);

        int format = kUnchanged;
        EXPECT_EQ(detectBookFileFormat(format, path.c_str()), c.detected);
        EXPECT_EQ(format, c.format);

        bool isText = true;
        // Unlike the format, this output is written on a refusal too: it goes in as true and must
        // come back false.
        EXPECT_EQ(sniffTextBookFile(isText, path.c_str()), c.sniffed);
        EXPECT_EQ(isText, c.sniffed == 0);

        // The file forms: detection reads from where the file stands, sniffing rewinds.
        FILE *file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // From the end of the file detection finds no bytes and gives 1 even for a valid book.
        // Sniffing from the same place still gets the full answer.
        std::fseek(file, 0, SEEK_END);
        format = kUnchanged;
        EXPECT_EQ(detectBookFileFormat(format, file), 1);
        EXPECT_EQ(format, kUnchanged);
        isText = true;
        EXPECT_EQ(sniffTextBook(isText, file), c.sniffed);
        EXPECT_EQ(isText, c.sniffed == 0);
        // Detection depends on the position, and sniffing has just read from the file, so it has
        // to be set back first.
        std::rewind(file);
        format = kUnchanged;
        EXPECT_EQ(detectBookFileFormat(format, file), c.detected);
        EXPECT_EQ(format, c.format);
        std::fclose(file);
    }
}

TEST_F(DetectionTest, PathsThatCannotBeOpened)
{
    int format = kUnchanged;
    bool isText = true;
    std::string missing = m_dir.file("missing");
    EXPECT_EQ(detectBookFileFormat(format, missing.c_str()), 12);
    EXPECT_EQ(sniffTextBookFile(isText, missing.c_str()), 12);
    // The cast picks the overload, as a bare nullptr would fit both pointer types. A null path
    // counts as one that can't be opened (12), a null FILE as a bad argument (1).
    EXPECT_EQ(detectBookFileFormat(format, static_cast<const char *>(nullptr)), 12);
    EXPECT_EQ(format, kUnchanged);
    EXPECT_EQ(detectBookFileFormat(format, static_cast<FILE *>(nullptr)), 1);
    EXPECT_EQ(sniffTextBook(isText, nullptr), 1);
    EXPECT_FALSE(isText);
}

TEST_F(DetectionTest, TextBooksOpenTheTextStorage)
{
    for (const char *book : {"\n\nZunaroDigitalBook section::{section_name:s1}",
                             "ZunaroDigitalBook{name:x} section::{section_name:s1}"}) {
        SCOPED_TRACE(book);
        std::string path = write("book.ion", book);
        SharedPtr<IBookStorage> storage;
        ASSERT_EQ(openStorageForFile(storage, path.c_str(), nullptr), 0);
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->getStorageType(), kQuorTextStorage);
        SharedPtr<IObjectStream> object;
        // The name s1 comes from the book's own text, so its id has to be asked of this storage's
        // table first.
        EXPECT_EQ(storage->getObject(object, storage->getSymbolTable()->findSymbol("s1", -1)), 0);
    }
}

TEST_F(DetectionTest, OtherFilesGoToTheBinaryStorage)
{
    container_test::ContainerBuilder builder;
    builder.containerId = "C1";
    // A container with an id and no entities is enough for a successful attach.
    container_test::Bytes bytes = builder.build();
    struct Case {
        const char *what;
        std::string bytes;
        bool exists;
    } cases[] = {
        {"container", std::string(bytes.begin(), bytes.end()), true},
        {"empty file", "", true},
        {"blank before the magic", " CONT", true},
        {"word as an annotation", "ZunaroDigitalBook::x", true},
        {"missing file", "", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = m_dir.file("file" + std::to_string(n++));
        if (c.exists) TempDir::write(path, c.bytes);

        // Whatever the binary storage makes of the path is the answer, unchanged.
        SharedPtr<IBookStorage> direct;
        // Opening the path directly supplies the expected code, so the comparison follows whatever
        // the binary storage answers.
        int expected = BinaryStorage::create(direct, path.c_str(), nullptr);
        SharedPtr<IBookStorage> storage;
        EXPECT_EQ(openStorageForFile(storage, path.c_str(), nullptr), expected);
        // The storage is set even when the code reports a failure.
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->getStorageType(), kBinaryStorage);
        // Pins the reference code itself; comparing the two calls alone would also pass if both
        // were wrong in the same way.
        if (std::string(c.what) == "container") {
            EXPECT_EQ(expected, 0);
        } else if (std::string(c.what) == "empty file") {
            EXPECT_EQ(expected, 1);
        } else {
            EXPECT_NE(expected, 0);
        }
    }
}

}  // namespace
