/*
 * Checks the read-only storage that opens a text-form book by path, finds its entities by id and
 * type, and serves resource files from the book's folder. Each test opens a storage through
 * createQuorTextStorage, on a book written to a temporary folder where it needs one, and compares
 * result codes and bytes. A lookup that finds nothing answers 13, writes answer 19 and container
 * operations 15. Resource locations are first judged as text; reading then also checks the file
 * that the path leads to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "QuorTextStorage.h"
#include "StorageTempDir.h"
#include "UlxSymbols.h"

using namespace quorsdk;
using namespace storage_test;

namespace {

class TextStorageTest : public testing::Test {
protected:
    void SetUp() override { SymbolTable::initialize(); }
    // The storages are locals of the test bodies, so they are gone before the symbol table is.
    void TearDown() override { SymbolTable::terminate(); }

    // Expects success, which holds for missing and foreign files too; a test that expects opening
    // to fail calls createQuorTextStorage itself.
    SharedPtr<IBookStorage> open(const std::string &path)
    {
        SharedPtr<IBookStorage> storage;
        EXPECT_EQ(createQuorTextStorage(storage, path.c_str()), 0);
        return storage;
    }
    static std::string bytesOf(const SharedPtr<IObjectStream> &object)
    {
        SharedPtr<__ISimpleIStream> stream;
        // A missing object or stream reads as an empty string, so the comparison fails instead of
        // the test crashing.
        if (!object || object->getStream(stream) != 0 || !stream) return std::string();
        std::string out;
        char buffer[64];
        for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }
    // Unlike the overload for objects, this one needs a stream that is not null.
    static std::string bytesOf(const SharedPtr<__ISimpleIStream> &stream)
    {
        std::string out;
        char buffer[64];
        for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }
    static SymbolID idOf(const SharedPtr<IBookStorage> &storage, const char *name)
    {
        return storage->getSymbolTable()->findSymbol(name, -1);
    }
    // Resolved locations use backslashes throughout, so the expected folder has to be converted
    // before comparing.
    static std::string backslashed(std::string text)
    {
        for (char &c : text)
            if (c == '/') c = '\\';
        return text;
    }

    // Destroyed with the fixture, after TearDown, so the files outlast every storage opened on
    // them.
    TempDir m_dir;
};

TEST_F(TextStorageTest, LookupsOverTheIndex)
{
    const std::string path = m_dir.file("book.ion");
    // Each line break precedes the next annotation, so it belongs to the record before it and
    // appears in the expected bytes below.
    TempDir::write(path,
                   "ZunaroDigitalBook\n"
                   "section::{section_name:s1, n:1}\n"
                   "storyline::{story_name:t1}\n"
                   "section::{section_name:s1, n:2}\n");
    SharedPtr<IBookStorage> storage = open(path);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->getStorageType(), 1);
    SymbolID s1 = idOf(storage, "s1");
    SymbolID t1 = idOf(storage, "t1");
    ASSERT_GT(s1, 609);

    // A duplicate id: the first object from getObject, both from getObjects.
    SharedPtr<IObjectStream> object;
    ASSERT_EQ(storage->getObject(object, s1), 0);
    EXPECT_EQ(bytesOf(object), "{section_name:s1, n:1}\n");
    EXPECT_EQ(object->getType(), kSym_section);
    EXPECT_EQ(object->getId(), s1);

    ObjectStreamVector both;
    ASSERT_EQ(storage->getObjects(both, kSym_section, s1), 0);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(bytesOf(both[1]), "{section_name:s1, n:2}\n");
    // The id exists, but under another type: both have to match. The vector keeps its two entries
    // on a miss.
    EXPECT_EQ(storage->getObjects(both, kSym_storyline, s1), 13);
    EXPECT_EQ(both.size(), 2u);

    ObjectStreamVector sections;
    ASSERT_EQ(storage->getObjectsByType(sections, kSym_section), 0);
    EXPECT_EQ(sections.size(), 2u);
    EXPECT_EQ(storage->getObjectsByType(sections, kSym_style), 13);
    EXPECT_EQ(sections.size(), 2u);

    SharedPtr<IObjectStream> story;
    ASSERT_EQ(storage->getObjectOfType(story, kSym_storyline, t1), 0);
    EXPECT_EQ(bytesOf(story), "{story_name:t1}\n");

    // A miss leaves the out argument alone.
    SharedPtr<IObjectStream> kept = object;
    EXPECT_EQ(storage->getObject(kept, 999999), 13);
    EXPECT_EQ(kept.get(), object.get());

    // Each object stream reads on its own, after the storage is gone too.
    storage = SharedPtr<IBookStorage>();
    // both[0] has not been read until now, so its bytes must come from the file after the storage
    // was released.
    EXPECT_EQ(bytesOf(both[0]), "{section_name:s1, n:1}\n");
}

// A text-form book opens with every entity, however many annotations its values carry; a
// book that cannot be indexed to its end does not open.
TEST_F(TextStorageTest, BooksOpenWholeOrNotAtAll)
{
    std::string many;
    // Gives a0::a1:: up to a299::, all different, so each one is also a new symbol.
    for (int i = 0; i < 300; ++i) many += "a" + std::to_string(i) + "::";
    // Six annotations are one more than the max_annotation_count of 5 in the default reader
    // options. In the last case a valid style follows the scalar one, yet the book is still
    // refused: the storage is not opened with a partial index.
    const struct {
        const char *name;
        std::string text;
        int result;
    } cases[] = {
        {"plain", "ZunaroDigitalBook section::{section_name:s1} style::{style_name:st}", 0},
        {"six annotations", "ZunaroDigitalBook section::a::b::c::d::e::{section_name:s1} style::{style_name:st}", 0},
        {"three hundred annotations before the last entity",
         "ZunaroDigitalBook section::{section_name:s1} " + many + "{} style::{style_name:st}", 0},
        {"broken after the first entity", "ZunaroDigitalBook section::{section_name:s1} style::{style_name:", 4},
        {"scalar entity", "ZunaroDigitalBook section::{section_name:s1} style::\"x\" style::{style_name:st}", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.file("book.ion");
        // The same file is rewritten for each case; the storage of the previous round is already
        // gone.
        TempDir::write(path, c.text);
        SharedPtr<IBookStorage> storage;
        ASSERT_EQ(createQuorTextStorage(storage, path.c_str()), c.result);
        if (c.result != 0) {
            EXPECT_FALSE(storage);
            continue;
        }
        SharedPtr<IObjectStream> object;
        ASSERT_EQ(storage->getObject(object, idOf(storage, "s1")), 0);
        // st belongs to the last entity, so finding it shows that the scan got past all
        // annotations before it.
        ASSERT_EQ(storage->getObject(object, idOf(storage, "st")), 0);
        EXPECT_EQ(bytesOf(object), "{style_name:st}");
    }
}

TEST_F(TextStorageTest, FilesOutsideTheTextFormGiveAnEmptyIndex)
{
    const std::string foreign = m_dir.file("foreign.ion");
    TempDir::write(foreign, "OtherBook section::{section_name:s1}");
    // A different first symbol, a missing file and a folder are no errors when opening: the
    // storage exists and each lookup misses. A book that starts correctly and then breaks is
    // refused instead.
    for (const std::string &path : {foreign, m_dir.file("missing.ion"), m_dir.path()}) {
        SCOPED_TRACE(path);
        SharedPtr<IBookStorage> storage = open(path);
        ASSERT_TRUE(storage);
        ObjectStreamVector found;
        EXPECT_EQ(storage->getObjectsByType(found, kSym_section), 13);
        SharedPtr<IObjectStream> object;
        EXPECT_EQ(storage->getObject(object, idOf(storage, "s1")), 13);
        EXPECT_TRUE(found.empty());
    }
}

TEST_F(TextStorageTest, WritesAndContainerOperationsAreRefused)
{
    const std::string path = m_dir.file("book.ion");
    TempDir::write(path, "ZunaroDigitalBook section::{section_name:s1}");
    SharedPtr<IBookStorage> storage = open(path);
    // Real objects are passed, so the refusals below do not come from missing arguments.
    SharedPtr<ObjectRecord> record(new ObjectRecord(538, 538));
    SharedPtr<ByteVector> data(new ByteVector(3, 'x'));
    SharedPtr<__ISimpleIStream> content(new __SimpleIStream_Buffer("abc", 3, true));
    char bytes[4] = {};

    EXPECT_EQ(storage->insertResource(content, "r.png"), 19);
    EXPECT_EQ(storage->putObjectData(record, data), 19);
    EXPECT_EQ(storage->putObjectBytes(record, bytes, 4, 0), 19);
    // s1 is in the book, so 19 here means that the deletion is refused, not that the id was not
    // found.
    EXPECT_EQ(storage->deleteObject(idOf(storage, "s1")), 19);

    std::vector<ImmutableString> dependencies;
    SharedPtr<IObjectStream> object;
    EXPECT_EQ(storage->attachContainer(path.c_str()), 15);
    EXPECT_EQ(storage->isContainerAttached("c1"), 15);
    EXPECT_EQ(storage->getEntityDependencies(dependencies, idOf(storage, "s1"), 2), 15);
    EXPECT_EQ(storage->getObjectByName(object, "s1"), 15);
}

TEST_F(TextStorageTest, ResourcesResolveInsideTheBookFolder)
{
    boost::filesystem::create_directories(m_dir.file("img"));
    TempDir::write(m_dir.file("img/a.png"), "PNGDATA");
    const std::string path = m_dir.file("book.ion");
    TempDir::write(path, "ZunaroDigitalBook");
    SharedPtr<IBookStorage> storage = open(path);

    ImmutableString location(std::string("img/a.png"));
    ImmutableString resolved;
    ASSERT_EQ(storage->resolveResourceLocation(resolved, location), 0);
    // The book's folder and the location are joined as text, with each slash turned into a
    // backslash.
    EXPECT_EQ(std::string(resolved.c_str()), backslashed(m_dir.path()) + "\\img\\a.png");
    EXPECT_EQ(resolved.table(), storage->getStringTable());

    // A step back that stays inside the folder is fine, and so is a link to a file inside it.
    boost::system::error_code error;
    boost::filesystem::create_symlink(m_dir.file("img/a.png"), m_dir.file("alias.png"), error);
    ASSERT_FALSE(error);
    // The second location goes down to level 1, back to 0 and down again, so it never rises above
    // the folder.
    for (const char *inside : {"img/a.png", "img/../img/a.png", "alias.png"}) {
        SCOPED_TRACE(inside);
        ImmutableString other{std::string(inside)};
        unsigned char *buffer = nullptr;
        int size = 0;
        ASSERT_EQ(storage->readResource(buffer, size, other), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), size), "PNGDATA");
        // readResource allocates the buffer and the caller releases it with sdkFree. The length
        // comes from size, not from an end mark.
        sdkFree(buffer);
        SharedPtr<__ISimpleIStream> stream;
        ASSERT_EQ(storage->getResourceStream(stream, other), 0);
        EXPECT_EQ(bytesOf(stream), "PNGDATA");
    }
}

TEST_F(TextStorageTest, LocationsOutsideTheBookFolderAreRefused)
{
    // book/ holds the book; secret.txt lies beside the folder, linked from inside it.
    boost::filesystem::create_directories(m_dir.file("book/img"));
    TempDir::write(m_dir.file("secret.txt"), "SECRET");
    boost::system::error_code error;
    boost::filesystem::create_symlink(m_dir.file("secret.txt"), m_dir.file("book/link.txt"), error);
    ASSERT_FALSE(error);
    const std::string path = m_dir.file("book/book.ion");
    TempDir::write(path, "ZunaroDigitalBook");
    SharedPtr<IBookStorage> storage = open(path);

    struct Case {
        std::string location;
        int resolve, read, stream;
    };
    // Absolute paths, drive letters and steps above the folder fail in all three calls:
    // img/../../secret.txt goes to level 1, then 0, then above the folder. Locations that end at
    // the folder itself, such as img/.., fail too. The last three are fine as text, so resolving
    // gives 0, but they lead to a file outside, to nothing or to a folder, which the read answers
    // with 12 and the stream with 13.
    const Case cases[] = {
        {m_dir.file("secret.txt"), 13, 13, 13},
        {backslashed(m_dir.file("secret.txt")), 13, 13, 13},
        {"C:/secret.txt", 13, 13, 13},
        {"c:secret.txt", 13, 13, 13},
        {"../secret.txt", 13, 13, 13},
        {"..\\secret.txt", 13, 13, 13},
        {"img/../../secret.txt", 13, 13, 13},
        {"./../secret.txt", 13, 13, 13},
        {"", 13, 13, 13},
        {".", 13, 13, 13},
        {"img/..", 13, 13, 13},
        {"link.txt", 0, 12, 13},
        {"img/missing.png", 0, 12, 13},
        {"img", 0, 12, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        ImmutableString location(c.location);
        ImmutableString resolved;
        EXPECT_EQ(storage->resolveResourceLocation(resolved, location), c.resolve);
        if (c.resolve != 0) {
            EXPECT_TRUE(resolved.empty());
        }
        unsigned char *buffer = nullptr;
        // A start value that no read would give, so the check below shows that a failure leaves
        // size untouched.
        int size = -1;
        EXPECT_EQ(storage->readResource(buffer, size, location), c.read);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, -1);
        SharedPtr<__ISimpleIStream> stream;
        EXPECT_EQ(storage->getResourceStream(stream, location), c.stream);
        EXPECT_FALSE(stream);
    }
}

TEST_F(TextStorageTest, BookPathWithoutFolder)
{
    // A bare file name: the folder is the working folder, "." when joined.
    SharedPtr<IBookStorage> storage = open("no-such-book.ion");
    ImmutableString resolved;
    ASSERT_EQ(storage->resolveResourceLocation(resolved, ImmutableString(std::string("img/a.png"))), 0);
    EXPECT_EQ(std::string(resolved.c_str()), ".\\img\\a.png");
}

TEST_F(TextStorageTest, OverlongPathsAreRefused)
{
    const std::string path = m_dir.file("book.ion");
    TempDir::write(path, "ZunaroDigitalBook");
    SharedPtr<IBookStorage> storage = open(path);
    ImmutableString resolved;
    // Here the location alone is too long.
    EXPECT_EQ(storage->resolveResourceLocation(resolved, ImmutableString(std::string(3000, 'n'))), 13);

    // Now the folder is too long and the location short, so the limit counts for the joined path.
    // Opening still succeeds, with an empty index.
    SharedPtr<IBookStorage> deep = open(std::string(3000, 'd') + "/book.ion");
    EXPECT_EQ(deep->resolveResourceLocation(resolved, ImmutableString(std::string("a.png"))), 13);
}

}  // namespace
