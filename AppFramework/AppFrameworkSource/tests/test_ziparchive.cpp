// Zip archiver: entry names, content hashes against md5sum, modes and their codes,
// and archives read back with minizip's reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <unzip.h>

#include "AppResult.h"
#include "IProperties.h"
#include "PathUtil.h"
#include "TestTempDir.h"
#include "ZipArchive.h"

using folimor_test::TempDir;
using namespace tomeutils;
// These tests build zip archives in a temporary folder with createZipArchive and compare the
// results with known values. Each test makes its own Project, whose sorted file list is passed to
// the archiver and fixes the entry order that the index checks rely on. Archives are read back
// through readZip, so names, bytes and compression methods are judged by minizip and not by the
// archiver. Hashes land in a property store under the entry name and are compared with fixed
// digests or the md5sum tool.
typedef boost::shared_ptr<IProperties> Store;

namespace {

// One entry as read back; method is the number from the zip header, 0 for stored and 8
// (Z_DEFLATED) for deflated.
struct ZipEntry {
    std::string name;
    std::string data;
    int method;
};

// Every entry of the archive in order; fails the test when the archive cannot be read.
std::vector<ZipEntry> readZip(const std::string &path)
{
    std::vector<ZipEntry> out;
    unzFile z = unzOpen64(path.c_str());
    EXPECT_NE(nullptr, z) << path;
    // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
    // value, so this return keeps the null handle out of the calls below.
    if (!z) return out;
    // Moving past the last entry gives a code other than UNZ_OK, which ends the loop, as an error
    // would.
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        unz_file_info64 info;
        char name[512];
        EXPECT_EQ(UNZ_OK, unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0));
        ZipEntry e{name, "", static_cast<int>(info.compression_method)};
        EXPECT_EQ(UNZ_OK, unzOpenCurrentFile(z));
        char buf[4096];
        // Zero marks the end of the entry and a negative count an error; both end the loop. The
        // 200000 random bytes take 49 rounds of at most 4096.
        for (int n; (n = unzReadCurrentFile(z, buf, sizeof buf)) > 0;) e.data.append(buf, n);
        // minizip reports a CRC mismatch on closing, and only once the entry has been read to its
        // end.
        EXPECT_EQ(UNZ_OK, unzCloseCurrentFile(z)) << "CRC of " << name;
        out.push_back(e);
    }
    unzClose(z);
    return out;
}

// Takes the digest from the first 32 characters of the tool's output line. When the command cannot
// be started the result is 32 zero bytes, which equals no digest.
std::string md5sum(const std::string &path)
{
    std::string cmd = "md5sum '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    char out[64] = {0};
    if (p) {
        if (!fgets(out, sizeof out, p)) out[0] = 0;
        pclose(p);
    }
    return std::string(out, 32);
}

// The input tree: an empty file, a three-byte file and a large one two folders down. dir is
// declared before base because base is initialised from it.
struct Project {
    TempDir dir{"zip"};
    std::string base = dir.file("project");
    std::string random;
    Project()
    {
        pathutil::createDirectories(base + "/resources/images");
        // The fixed seed gives the same bytes in every run.
        std::mt19937 gen(7);
        for (int i = 0; i < 200000; ++i) random.push_back(static_cast<char>(gen()));
        TempDir::write(base + "/empty.txt", "");
        TempDir::write(base + "/abc.txt", "abc");
        TempDir::write(base + "/resources/images/big.bin", random);
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> list;
        pathutil::listFilesRecursive(list, base, {});
        // Sorting gives abc.txt, empty.txt, resources/images/big.bin; tests use these positions.
        std::sort(list.begin(), list.end());
        return list;
    }
};

}  // namespace

TEST(AppZipArchive, EntriesAreRelativeAndHashesMatchMd5sum)
{
    Project p;
    // The base is tried with and without a trailing slash; the entry names must come out the same.
    for (const std::string &base : {p.base, p.base + "/"}) {
        for (int compression : {0, 1}) {
            SCOPED_TRACE(base + " compression " + std::to_string(compression));
            Store hashes;
            createProperties(hashes);
            const std::string archive = p.dir.file("book.ovb");
            // All four rounds write to the same path in mode 0, so the count below stays 3 only if
            // each call replaces the previous archive.
            ASSERT_EQ(kAppSuccess, createZipArchive(base, archive, hashes, compression, 0, p.files()));
            const auto entries = readZip(archive);
            ASSERT_EQ(3u, entries.size());
            EXPECT_EQ("abc.txt", entries[0].name);
            EXPECT_EQ("empty.txt", entries[1].name);
            EXPECT_EQ("resources/images/big.bin", entries[2].name);
            EXPECT_EQ(p.random, entries[2].data);
            for (const auto &e : entries) EXPECT_EQ(compression ? Z_DEFLATED : 0, e.method) << e.name;

            std::string h;
            // The key is the entry name relative to the base, not the full path.
            ASSERT_EQ(kAppSuccess, hashes->getString("empty.txt", h));
            EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", h);
            ASSERT_EQ(kAppSuccess, hashes->getString("abc.txt", h));
            EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", h);
            ASSERT_EQ(kAppSuccess, hashes->getString("resources/images/big.bin", h));
            EXPECT_EQ(md5sum(p.base + "/resources/images/big.bin"), h);
        }
    }
}

TEST(AppZipArchive, ModesAndArgumentsGiveTheirCodes)
{
    Project p;
    const std::string archive = p.dir.file("book.ovb"), missing = p.dir.file("none.ovb");
    // The file must exist for the mode 1 case, and its text shows afterwards whether a refused
    // call touched it.
    ASSERT_TRUE(TempDir::write(archive, "not yet a zip"));
    const std::vector<std::string> files = p.files();
    struct Case {
        const char *what;
        int got;
        int expected;
    } cases[] = {
        {"mode 1 on an existing file", createZipArchive(p.base, archive, Store(), 0, 1, files), kAppFileExists},
        {"mode 2 on a missing file", createZipArchive(p.base, missing, Store(), 0, 2, files), kAppNotRegularFile},
        {"compression 2", createZipArchive(p.base, archive, Store(), 2, 0, files), kAppInvalidArgument},
        {"mode 3", createZipArchive(p.base, archive, Store(), 0, 3, files), kAppInvalidArgument},
        {"empty base", createZipArchive("", archive, Store(), 0, 0, files), kAppInvalidArgument},
        {"empty archive path", createZipArchive(p.base, "", Store(), 0, 0, files), kAppInvalidArgument},
        {"path outside the base", createZipArchive(p.base + "/resources", archive, Store(), 0, 0, files), kAppInvalidArgument},
        {"archive in a missing folder", createZipArchive(p.base, p.dir.file("no/such/dir.ovb"), Store(), 0, 0, files), kAppArchiveFailed},
    };
    // The calls already ran, in order, while the table was being initialised; this loop only
    // compares their codes.
    for (const Case &c : cases) EXPECT_EQ(c.expected, c.got) << c.what;
    EXPECT_EQ("not yet a zip", TempDir::read(archive));
    // Mode 2 must not create the archive it fails to find.
    EXPECT_FALSE(pathutil::exists(missing));
}

TEST(AppZipArchive, EmptyListReplacesAndAppendAddsAfterTheOldEntries)
{
    Project p;
    const std::string archive = p.dir.file("book.ovb");
    ASSERT_TRUE(TempDir::write(archive, "old"));
    ASSERT_EQ(kAppSuccess, createZipArchive(p.base, archive, Store(), 1, 0, std::vector<std::string>()));
    // Only the end-of-directory record (minizip's reader refuses archives without entries).
    EXPECT_EQ(std::string("PK\x05\x06", 4) + std::string(18, '\0'), TempDir::read(archive));

    ASSERT_EQ(kAppSuccess, createZipArchive(p.base, archive, Store(), 1, 0, p.files()));
    ASSERT_TRUE(TempDir::write(p.dir.file("manifest.json"), "{}\n"));
    // The map pairs a source path with its entry name, so a file lying beside the base folder can
    // be added under a different name.
    std::map<std::string, std::string> manifest = {{p.dir.file("manifest.json"), "book.tomeb"}};
    ASSERT_EQ(kAppSuccess, createZipArchive(p.base, archive, Store(), 0, 2, manifest));
    const auto entries = readZip(archive);
    // Three old entries plus the appended one, which comes last at index 3. It is stored while the
    // old ones remain deflated, as compression applies per call.
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("book.tomeb", entries[3].name);
    EXPECT_EQ("{}\n", entries[3].data);
    EXPECT_EQ(0, entries[3].method);
    EXPECT_EQ(Z_DEFLATED, entries[0].method);
}

TEST(AppZipArchive, AnUnreadableFileStopsTheCallAndKeepsTheEarlierEntries)
{
    Project p;
    std::vector<std::string> files = p.files();
    // The order becomes abc.txt, empty.txt, gone.txt, big.bin, so the failure comes after two good
    // entries and before a third.
    files.insert(files.begin() + 2, p.base + "/gone.txt");
    const std::string archive = p.dir.file("book.ovb");
    Store hashes;
    createProperties(hashes);
    EXPECT_EQ(kAppArchiveFailed, createZipArchive(p.base, archive, hashes, 1, 0, files));
    // The archive must still be readable after the failure, which requires its directory to have
    // been written.
    const auto entries = readZip(archive);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("empty.txt", entries[1].name);
    std::string h;
    // A file that could not be read leaves no hash behind.
    EXPECT_EQ(kAppKeyNotFound, hashes->getString("gone.txt", h));

    // A folder where a file is expected cannot be read either.
    EXPECT_EQ(kAppArchiveFailed, createZipArchive(p.base, archive, Store(), 0, 0,
                                                  std::vector<std::string>{p.base + "/resources"}));
}
