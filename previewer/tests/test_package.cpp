// Unpacking an .ovb package's resources into the previewer's private folder, and what it
// refuses.
#include "PackageReader.h"

#include "IDigitalBook.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// Writes small zip archives to the temporary folder with minizip, damages the raw bytes of some,
// and checks what unpackPackageResources and openBookFile make of them. A test describes its
// archive as a list of Entry values, writePackage turns the list into a file, and read loads bytes
// back, either an unpacked resource or the archive itself before patching. The patches rely on the
// fixed layout of zip records, which are found by their signatures. An empty string from the
// unpacker means refusal, so tests that expect success check for a non-empty folder before reading
// from it.
struct Entry {
    std::string name;
    std::string data;
    bool link = false;
};

// A zip of the entries; stored sizes can be made to lie afterwards.
std::string writePackage(const std::string &aName, const std::vector<Entry> &aEntries)
{
    const std::string path = (fs::temp_directory_path() / (aName + "-" + std::to_string(getpid()) + ".ovb")).string();
    zipFile zip = zipOpen64(path.c_str(), 0);
    EXPECT_TRUE(zip);
    for (const Entry &e : aEntries) {
        zip_fileinfo info;
        // A zeroed dosDate makes minizip take the entry's date from tmz_date.
        std::memset(&info, 0, sizeof info);
        info.tmz_date.tm_year = 2020;
        // The upper 16 bits of the external attributes carry the Unix mode. With S_IFLNK there the
        // entry is a symbolic link and its data is the link's target.
        info.external_fa = static_cast<uLong>(e.link ? (S_IFLNK | 0777) : (S_IFREG | 0644)) << 16;
        EXPECT_EQ(ZIP_OK, zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                                Z_DEFAULT_COMPRESSION, 0));
        EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory; until then the file is not a readable archive.
    zipClose(zip, nullptr);
    return path;
}

// A file that cannot be opened reads as an empty string, so a missing resource shows up as a
// mismatch with the expected text.
std::string read(const fs::path &aPath)
{
    std::ifstream file(aPath.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Package, OnlyResourcesAreUnpackedIntoThePrivateFolder)
{
    const std::string folder = previewerPrivateFolder();
    ASSERT_FALSE(folder.empty());
    struct stat info;
    ASSERT_EQ(0, stat(folder.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777u);

    const std::string package = writePackage(
        "good", {{"resources/a.txt", "alpha"}, {"resources\\sub\\b.txt", "beta"}, {"other/c.txt", "gamma"}, {"top.txt", "t"}});
    const std::string out = unpackPackageResources(package);
    ASSERT_FALSE(out.empty());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // the output lies under the private folder.
    EXPECT_EQ(0u, out.rfind(folder, 0));
    EXPECT_EQ("alpha", read(fs::path(out) / "resources/a.txt"));
    EXPECT_EQ("beta", read(fs::path(out) / "resources/sub/b.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "other"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "top.txt"));
    // No book database among them: the package does not open.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    EXPECT_FALSE(openBookFile(package, book));
    EXPECT_FALSE(book);
    fs::remove(package);
}

TEST(Package, HostileEntriesRefuseTheWholePackage)
{
    // The first package starts with a harmless entry, so its refusal shows that one bad name
    // rejects the good ones too.
    const std::vector<std::vector<Entry>> packages{
        {{"resources/ok.txt", "x"}, {"resources/../../escape.txt", "x"}},
        {{"resources\\..\\escape.txt", "x"}},
        {{"/resources/abs.txt", "x"}},
        {{"C:\\resources\\abs.txt", "x"}},
        {{"resources/link", "/etc/passwd", true}},
    };
    int index = 0;
    for (const auto &entries : packages) {
        const std::string package = writePackage("hostile" + std::to_string(index++), entries);
        // The offending entry is the last of its list, so back() names it in a failure message.
        EXPECT_EQ("", unpackPackageResources(package)) << entries.back().name;
        fs::remove(package);
    }
    EXPECT_FALSE(fs::exists(fs::path(previewerPrivateFolder()).parent_path() / "escape.txt"));
    EXPECT_EQ("", unpackPackageResources("/nonexistent/book.ovb"));
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    EXPECT_FALSE(openBookFile("/nonexistent/book.ovb", book));
    EXPECT_FALSE(openBookFile("", book));
}

// Patches every central-directory size of the package (the reader must not trust them,
// and must not trust the real bytes less).
void claimSize(const std::string &aPackage, uint32_t aSize)
{
    std::string bytes = read(aPackage);
    // The uncompressed size is at offset 24 of a central-directory record, lowest byte first:
    // 0xfffffff0 is stored as f0 ff ff ff. Stepping on by 4 passes the signature just found, so
    // the search ends.
    for (std::size_t at = 0; (at = bytes.find(std::string("PK\x01\x02", 4), at)) != std::string::npos; at += 4)
        for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>((aSize >> (8 * i)) & 0xff);
    // The temporary stream is closed at the end of this statement, so the patched file is complete
    // when the function returns.
    std::ofstream(aPackage, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(Package, MoreThanTheLimitInAllIsRefused)
{
    const std::string package = writePackage("big", {{"resources/a.bin", std::string(1000, 'a')}});
    // The entry really holds 1000 bytes. The claim stays below 0xffffffff, which in a zip would
    // point to a Zip64 field instead of giving a size.
    claimSize(package, 0xfffffff0u);
    EXPECT_EQ("", unpackPackageResources(package));
    fs::remove(package);
    // The claim must exceed the limit, or the refusal above would not be about size.
    EXPECT_GT(0xfffffff0ull, kMaxUnpackedBytes);
}

// The folders of the private folder, by name.
std::vector<std::string> privateFolders()
{
    std::vector<std::string> names;
    boost::system::error_code ec;
    // An error ends the walk, so an unreadable folder gives an empty or shortened list.
    for (fs::directory_iterator it(previewerPrivateFolder(), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting lets two snapshots be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the offset of the record with the zero-based aIndex, or npos when there are fewer. Each
// hit moves the position 4 past its signature, which the final subtraction undoes.
std::size_t centralEntry(const std::string &aBytes, int aIndex)
{
    std::size_t at = 0;
    for (int i = 0; i <= aIndex; ++i, at += 4)
        if ((at = aBytes.find(std::string("PK\x01\x02", 4), at)) == std::string::npos) return at;
    return at - 4;
}

TEST(Package, AnEntryListThatBreaksOffIsRefusedWithNothingUnpacked)
{
    const std::vector<Entry> entries{{"resources/a.txt", "alpha"},
                                     {"resources/b.txt", "beta"},
                                     {"resources/c.txt", "gamma"},
                                     {"resources/d.txt", "delta"}};
    const std::string whole = writePackage("whole", entries);
    const std::string bytes = read(whole);
    const std::size_t third = centralEntry(bytes, 2);
    // The end record comes last in the file, hence the search from the back.
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(std::string::npos, third);
    ASSERT_NE(std::string::npos, end);

    // Cut after the second entry, the directory's size made to agree with what is left: the
    // archive still counts four entries.
    std::string cut = bytes.substr(0, third) + bytes.substr(end);
    const uint32_t size = static_cast<uint32_t>(third - centralEntry(bytes, 0));
    // In the cut copy the end record begins at third, and its directory size is at offset 12. The
    // directory's start offset stays valid because nothing before it moved.
    for (int i = 0; i < 4; ++i) cut[third + 12 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    // The third entry's header damaged in place.
    std::string damaged = bytes;
    // Only one signature byte changes, so every offset and length in the archive still agrees.
    damaged[third + 2] = 'X';

    const std::vector<std::string> before = privateFolders();
    for (const std::string &package : {cut, damaged}) {
        const std::string path = (fs::temp_directory_path() / ("broken-" + std::to_string(getpid()) + ".ovb")).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << package;
        EXPECT_EQ("", unpackPackageResources(path));
        quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
        EXPECT_FALSE(openBookFile(path, book));
        EXPECT_FALSE(book);
        // Equal snapshots show that a failed unpacking leaves no folder behind.
        EXPECT_EQ(before, privateFolders());
        fs::remove(path);
    }

    // The undamaged archive must still unpack, which ties the refusals above to the damage.
    const std::string out = unpackPackageResources(whole);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ("delta", read(fs::path(out) / "resources/d.txt"));
    fs::remove_all(out);
    fs::remove(whole);
}

}  // namespace
