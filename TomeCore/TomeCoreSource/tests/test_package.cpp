/*
 * Exports small project folders to zip packages on real temporary files and checks what ends up in
 * the package and in the project's manifest. The export tests build a fresh Project, call
 * exportPackage and, where a package is expected, mostly read it back through readZip. A
 * successful export also records the files' digests in the manifest on disk, so several tests
 * compare package and manifest together, and a refused export must leave both as they were.
 * exportPackage is expected to return 0 on success, 2 for unusable arguments or targets and 28
 * when the size limit is reached. The last test needs no project and checks the size rule alone on
 * sparse files.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <unzip.h>

#include "FileSystemUtils.h"
#include "ManifestHandler.h"
#include "PackageExport.h"
#include "TestTempDir.h"

using namespace tomecore;
using folimor_test::TempDir;
namespace fs = boost::filesystem;

namespace {

struct ZipEntry {
    std::string name;
    int method;
    std::string bytes;
};

// Walks the archive in stored order, which the tests rely on to find the manifest at the end. An
// archive that cannot be opened gives an empty list, and an entry that cannot be opened ends the
// walk with the entries read so far, so callers notice through the count or the names.
std::vector<ZipEntry> readZip(const std::string &path)
{
    std::vector<ZipEntry> out;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return out;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        ZipEntry e{name, static_cast<int>(info.compression_method), ""};
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        char buffer[4096];
        // A result of 0 marks the end of the entry and a negative one an error; both end the loop.
        // The explicit length in append keeps zero bytes in the contents.
        for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) e.bytes.append(buffer, n);
        unzCloseCurrentFile(zip);
        out.push_back(e);
    }
    unzClose(zip);
    return out;
}

// A saved project: manifest Biology.tomeb, files with known MD5 digests, a cache with a
// sub-folder, an empty folder.
struct Project {
    // Members initialise in declaration order: folder is built from dir and cache from folder, so
    // these three must stay in this order.
    TempDir dir{"package"};
    std::string folder = dir.file("Biology");
    std::string cache = folder + "/resources/.cache";
    boost::shared_ptr<ManifestHandler> manifest;

    Project()
    {
        // Creating the nested cache path also creates the project folder and resources, which the
        // writes below need.
        fs::create_directories(cache + "/sub");
        fs::create_directories(folder + "/resources/images");
        fs::create_directories(folder + "/empty");
        TempDir::write(folder + "/resources/book.ovlb", "abc");
        TempDir::write(folder + "/resources/images/p.png", "The quick brown fox jumps over the lazy dog");
        TempDir::write(folder + "/notes.txt", "");
        TempDir::write(cache + "/1.png", "thumb");
        TempDir::write(cache + "/sub/2.png", "thumb");
        manifest.reset(new ManifestHandler(folder + "/Biology.tomeb", true));
        // The manifest takes paths relative to the project with backslashes, so the second one
        // names the same folder as cache.
        manifest->initialize("resources", "resources\\.cache");
        manifest->save();
    }
};

// Expected content entries, keyed by their name in the package. The cached thumbnails, the empty
// folder and the manifest itself have no place here. The map's sorted order is also the order in
// which the manifest text is expected to list them.
const std::map<std::string, std::string> kDigests = {
    {"resources\\book.ovlb", "900150983cd24fb0d6963f7d28e17f72"},
    {"resources\\images\\p.png", "9e107d9d372bb6826bd81d3542a419d6"},
    {"notes.txt", "d41d8cd98f00b204e9800998ecf8427e"},
};

}  // namespace

TEST(Package, EntriesDigestsAndTheStoredManifestLast)
{
    Project p;
    // Lying inside the exported folder, the package would be picked up as content by the second
    // export below unless it is skipped.
    const std::string package = p.folder + "/Biology.ovb";  // inside the project
    // The counters are shared by the whole process, so only the difference across the export means
    // anything.
    const long fileSyncs = quorsdk::FileSystemUtils::fileSyncs();
    const long folderSyncs = quorsdk::FileSystemUtils::folderSyncs();
    ASSERT_EQ(0, exportPackage(p.folder, p.cache, p.manifest, package));
    // The package's bytes before it is renamed into place.
    EXPECT_EQ(1, quorsdk::FileSystemUtils::fileSyncs() - fileSyncs);
    // The manifest's copy and the manifest written, then the package renamed into place.
    EXPECT_EQ(3, quorsdk::FileSystemUtils::folderSyncs() - folderSyncs);

    const std::vector<ZipEntry> entries = readZip(package);
    // One entry more than the digests: the manifest, which the loop below leaves out by stopping
    // at i + 1 < size.
    ASSERT_EQ(kDigests.size() + 1, entries.size());
    std::map<std::string, std::string> files;
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        EXPECT_EQ(Z_DEFLATED, entries[i].method) << entries[i].name;
        files[entries[i].name] = entries[i].bytes;
    }
    EXPECT_EQ((std::map<std::string, std::string>{{"resources\\book.ovlb", "abc"},
                                                  {"resources\\images\\p.png", "The quick brown fox jumps over the lazy dog"},
                                                  {"notes.txt", ""}}),
              files);
    // Written in the order of the listing: depth first, as the folders list themselves.
    std::vector<std::pair<std::string, std::string>> listed;
    // The listing is given the manifest and package paths so that it can leave both out; the
    // second of each pair is the name used in the zip.
    ASSERT_EQ(0, listPackageEntries(listed, p.folder, p.cache, p.folder + "/Biology.tomeb", package));
    ASSERT_EQ(kDigests.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].second, entries[i].name);
    const ZipEntry &last = entries.back();
    // The entry has a fixed name, whatever the manifest file is called on disk, and method 0 means
    // it is stored without compression.
    EXPECT_EQ("book.tomeb", last.name);
    EXPECT_EQ(0, last.method);
    const std::string manifestText = TempDir::read(p.folder + "/Biology.tomeb");
    EXPECT_EQ(manifestText, last.bytes);
    std::string expectedHash = "   \"content_hash\" : {\n";
    for (auto it = kDigests.begin(); it != kDigests.end(); ++it) {
        std::string key = it->first;
        // Doubles each backslash as JSON text requires. In resources\book.ovlb the backslash is at
        // 9; after the insert the pair fills 9 and 10, and the search goes on at 11. A step of 1
        // would find the same original backslash again and never end.
        for (size_t at = 0; (at = key.find('\\', at)) != std::string::npos; at += 2) key.insert(at, "\\");
        // The last entry takes no comma, so the whole block can be matched as one piece of text,
        // including its order and indentation.
        expectedHash += "      \"" + key + "\" : \"" + it->second + "\"" + (std::next(it) == kDigests.end() ? "\n" : ",\n");
    }
    expectedHash += "   },\n";
    EXPECT_NE(std::string::npos, manifestText.find(expectedHash)) << manifestText;

    // Unchanged project: the same bytes again, the earlier package left out.
    const std::string first = TempDir::read(package);
    // The second export hashes and lists everything again, so equal bytes also show that nothing
    // in the package depends on the time of the export.
    ASSERT_EQ(0, exportPackage(p.folder, p.cache, p.manifest, package));
    EXPECT_EQ(first, TempDir::read(package));
    EXPECT_EQ(manifestText, TempDir::read(p.folder + "/Biology.tomeb"));
}

// Only regular files reached without following a link are packed. Each link here has a target that
// exists, so it is left out for being a link and not for being broken.
TEST(Package, LinksAndSpecialFiles)
{
    Project p;
    TempDir outside("outside");
    TempDir::write(outside.file("secret.txt"), "secret");
    fs::create_symlink(outside.file("secret.txt"), p.folder + "/secret-link");
    fs::create_symlink(outside.path(), p.folder + "/outside-folder");
    // Followed, this link would pack the files of resources a second time under loop.
    fs::create_symlink(p.folder + "/resources", p.folder + "/loop");
    fs::create_symlink(p.cache + "/1.png", p.folder + "/thumb-link");
    // Opening a pipe for reading blocks until a writer appears, so an export that tried to read it
    // would hang here.
    ASSERT_EQ(0, ::mkfifo((p.folder + "/pipe").c_str(), 0600));

    const std::string package = p.dir.file("Biology.ovb");
    ASSERT_EQ(0, exportPackage(p.folder, p.cache, p.manifest, package));
    std::vector<std::string> names;
    for (const ZipEntry &e : readZip(package)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"book.tomeb", "notes.txt", "resources\\book.ovlb", "resources\\images\\p.png"}),
              names);
}

TEST(Package, NamesThatLeaveTheFolderWhenSplitAtBackslashesAreLeftOut)
{
    Project p;
    // Paths below the project; "/" separates real folders.
    const std::vector<std::string> unsafe = {
        "..\\..\\..\\evil.txt", "C:\\Windows\\evil.dll", "\\abs.txt", "d:evil.txt", "x\\\\y.txt", "x\\.\\y.txt",
        "trailing\\", "a\\../evil.txt",
    };
    for (const std::string &name : unsafe) {
        // A backslash is an ordinary character in a POSIX file name, so most of these are single
        // files directly in the project. In the last one, the real folder is called "a\.." and
        // only joining its name to the file's with a backslash yields a parent step.
        const fs::path path = fs::path(p.folder) / name;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(TempDir::write(path.string(), "x")) << name;
    }
    // Backslashes that only separate ordinary parts, and colons past a first letter, stay.
    ASSERT_TRUE(TempDir::write(p.folder + "/sub\\kept.txt", "k"));
    ASSERT_TRUE(TempDir::write(p.folder + "/ab:c.txt", "k"));
    ASSERT_TRUE(TempDir::write(p.folder + "/..hidden", "k"));

    const std::string package = p.dir.file("Biology.ovb");
    ASSERT_EQ(0, exportPackage(p.folder, p.cache, p.manifest, package));
    std::vector<std::string> names;
    for (const ZipEntry &e : readZip(package)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    // The expected names are in byte order to match the sort. A colon is refused as the second
    // character after a letter, as in d:evil.txt, while ab:c.txt has it third and stays.
    EXPECT_EQ((std::vector<std::string>{"..hidden", "ab:c.txt", "book.tomeb", "notes.txt", "resources\\book.ovlb",
                                        "resources\\images\\p.png", "sub\\kept.txt"}),
              names);
    const std::string manifestText = TempDir::read(p.folder + "/Biology.tomeb");
    EXPECT_EQ(std::string::npos, manifestText.find("evil")) << manifestText;
}

TEST(Package, OverTheLimitKeepsThePreviousPackageAndManifest)
{
    Project p;
    const std::string package = p.dir.file("Biology.ovb");
    ASSERT_EQ(0, exportPackage(p.folder, p.cache, p.manifest, package));
    const std::string previousPackage = TempDir::read(package);
    // Read after the first export, so it already holds the digests that the refused exports must
    // not replace.
    const std::string previousManifest = TempDir::read(p.folder + "/Biology.tomeb");

    // The project grows; a copy elsewhere shows the size the package would have.
    TempDir::write(p.folder + "/resources/images/q.png", std::string(5000, 'q'));
    const std::string elsewhere = p.dir.file("elsewhere.ovb");
    Project twin;  // same files, so that the first project's manifest is not touched
    TempDir::write(twin.folder + "/resources/images/q.png", std::string(5000, 'q'));
    ASSERT_EQ(0, exportPackage(twin.folder, twin.cache, twin.manifest, elsewhere));
    // The twin has the same files and manifest settings, so its package has exactly the size the
    // first project's would reach.
    const uint64_t full = fs::file_size(elsewhere);

    // Refused while the entries alone are too large, and when only the manifest makes it
    // too large.
    for (uint64_t limit : {uint64_t(100), full}) {
        EXPECT_EQ(28, exportPackage(p.folder, p.cache, p.manifest, package, limit)) << limit;
        EXPECT_EQ(previousPackage, TempDir::read(package)) << limit;
        EXPECT_EQ(previousManifest, TempDir::read(p.folder + "/Biology.tomeb")) << limit;
        // Nothing left beside the package, and the handler still holds the old digests.
        std::vector<std::string> left;
        // Directory order is unspecified, hence the sort. A temporary file left by the refused
        // export would show up in this list.
        for (fs::directory_iterator it(p.dir.path()), end; it != end; ++it) left.push_back(it->path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ((std::vector<std::string>{"Biology", "Biology.ovb", "elsewhere.ovb"}), left) << limit;
        // Saving writes out what the handler holds in memory. Had the refused export left the
        // digest of q.png there, the file would now differ from the previous manifest.
        ASSERT_EQ(0, p.manifest->save());
        EXPECT_EQ(previousManifest, TempDir::read(p.folder + "/Biology.tomeb")) << limit;
    }
    // Refused with nothing there before: no package at all.
    const std::string fresh = p.dir.file("fresh.ovb");
    EXPECT_EQ(28, exportPackage(p.folder, p.cache, p.manifest, fresh, full));
    EXPECT_FALSE(fs::exists(fresh));

    // One byte more is enough.
    ASSERT_EQ(0, exportPackage(p.folder, p.cache, p.manifest, package, full + 1));
    EXPECT_EQ(full, fs::file_size(package));
    // The accepted export adds q.png's digest, so the manifest finally changes, and the copy in
    // the package must match the one on disk.
    EXPECT_NE(previousManifest, TempDir::read(p.folder + "/Biology.tomeb"));
    EXPECT_EQ(readZip(package).back().bytes, TempDir::read(p.folder + "/Biology.tomeb"));
}

TEST(Package, RefusedTargetsWriteNothing)
{
    Project p;
    const std::string before = TempDir::read(p.folder + "/Biology.tomeb");
    // The missing parent folder is not created on the way to the refusal.
    EXPECT_EQ(2, exportPackage(p.folder, p.cache, p.manifest, p.dir.file("missing/Biology.ovb")));
    EXPECT_FALSE(fs::exists(p.dir.file("missing")));
    // Here the parent exists but is a regular file. checkTargetFolder gives 1 for this same path
    // below, whereas exportPackage reports 2.
    EXPECT_EQ(2, exportPackage(p.folder, p.cache, p.manifest, p.folder + "/notes.txt/x.ovb"));
    EXPECT_EQ(2, exportPackage(p.folder, p.cache, p.manifest, ""));
    EXPECT_EQ(2, exportPackage("", p.cache, p.manifest, p.dir.file("a.ovb")));
    EXPECT_EQ(2, exportPackage(p.folder, p.cache, boost::shared_ptr<ManifestHandler>(), p.dir.file("a.ovb")));
    auto unloaded = boost::make_shared<ManifestHandler>(p.folder + "/Biology.tomeb", false);
    EXPECT_EQ(2, exportPackage(p.folder, p.cache, unloaded, p.dir.file("a.ovb")));
    // A mistyped package name over the book keeps the book.
    EXPECT_EQ(2, exportPackage(p.folder, p.cache, p.manifest, p.folder + "/resources/book.ovlb"));
    EXPECT_EQ("abc", TempDir::read(p.folder + "/resources/book.ovlb"));
    EXPECT_FALSE(fs::exists(p.dir.file("a.ovb")));
    // None of the refusals may touch the manifest, which still has the text saved by Project's
    // constructor.
    EXPECT_EQ(before, TempDir::read(p.folder + "/Biology.tomeb"));

    EXPECT_EQ(2, checkTargetFolder(""));
    EXPECT_EQ(1, checkTargetFolder(p.folder + "/notes.txt/x.ovb"));
    EXPECT_EQ(0, checkTargetFolder(p.folder + "/x.ovb"));
}

// The largest accepted size is 681574399 bytes. The last case, cut to 32 bits, would become
// exactly that value and pass, so it shows that the upper bits count.
TEST(Package, SizeLimitCountsSixtyFourBits)
{
    TempDir dir("package");
    const std::string file = dir.file("big.ovb");
    struct Case {
        uint64_t size;
        int expected;
    } cases[] = {
        {0, 0},
        {681574399ULL, 0},
        {681574400ULL, 28},
        {(1ULL << 32) + 1, 28},  // 1 in 32 bits
        {(1ULL << 33) + 681574399ULL, 28},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TempDir::write(file, ""));
        // Sets the length without writing data, so the cases beyond 8 GiB take almost no disk
        // space where the file system supports holes.
        ASSERT_EQ(0, ::truncate(file.c_str(), static_cast<off_t>(c.size)));  // sparse
        EXPECT_EQ(c.expected, checkPackageSize(file)) << c.size;
    }
    // A size that cannot be read, for a missing file or a folder, gives the same result as one
    // over the limit.
    EXPECT_EQ(28, checkPackageSize(dir.file("missing.ovb")));
    EXPECT_EQ(28, checkPackageSize(dir.path()));
}
