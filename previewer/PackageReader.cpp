/*
 * Opens a book file according to its suffix: most go straight to the book factory, while an ovb
 * package is first unpacked and then opened from the resulting folder. Unpacking walks the
 * archive's entry list once to prove it complete, and only then creates a new folder and walks the
 * list again to check names and write files. One bad entry ends the work and removes the partly
 * filled folder. Callers learn of a failure through an empty string or false, without a reason.
 */
#include "PackageReader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include <unzip.h>

#include <QDebug>
#include <QString>

#include "BookFactory.h"
#include "FileSystemHelper.h"
#include "IDBStorage.h"
#include "IDigitalBook.h"

namespace fs = boost::filesystem;

namespace {

// A relative name inside the package's resources, with forward slashes; empty when refused.
bool safeEntryName(const std::string &aName, std::string &aRelative)
{
    std::string name = aName;
    for (char &c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name[0] == '/' || (name.size() > 1 && name[1] == ':')) return false;
    std::size_t start = 0;
    // The <= also visits the empty piece after a trailing slash. Whole pieces are compared, so
    // "a..b" passes while "a/../b" is refused.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    aRelative = name;
    return true;
}

// Whether the package's whole entry list reads to its end, every entry the archive counts:
// a damaged list would otherwise look like a shorter one.
bool entryListIsWhole(unzFile aZip, uint64_t &aEntries)
{
    unz_global_info64 global;
    if (unzGetGlobalInfo64(aZip, &global) != UNZ_OK) return false;
    aEntries = global.number_entry;
    if (aEntries == 0) return true;
    uint64_t count = 0;
    int rc = unzGoToFirstFile(aZip);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(aZip)) ++count;
    // With 0xffff entries minizip reads on until the list breaks: its end cannot be told.
    return rc == UNZ_END_OF_LIST_OF_FILE && global.number_entry != 0xffff && count == global.number_entry;
}

class Unzip {
public:
    explicit Unzip(const std::string &aPath) : handle(unzOpen64(aPath.c_str())) {}
    ~Unzip()
    {
        if (handle) unzClose(handle);
    }
    unzFile handle;
};

}  // namespace

std::string unpackPackageResources(const std::string &aPackage)
{
    const std::string base = previewerPrivateFolder();
    if (base.empty()) return std::string();
    Unzip zip(aPackage);
    uint64_t entries = 0;
    if (!zip.handle || !entryListIsWhole(zip.handle, entries)) return std::string();
    std::string target = base + "/package-XXXXXX";
    // mkdtemp writes the real name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> buffer(target.begin(), target.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return std::string();
    target = buffer.data();
    // Uses the error_code form so that cleanup does not throw, and returns the empty string that
    // callers read as refusal.
    auto fail = [&target]() {
        boost::system::error_code ec;
        fs::remove_all(target, ec);
        return std::string();
    };

    uint64_t total = 0;
    std::vector<char> chunk(64 * 1024);
    // An archive without entries starts at the end of the list and yields an empty folder, not a
    // failure.
    int rc = entries == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip.handle);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(zip.handle)) {
        unz_file_info64 info;
        char name[4096];
        if (unzGetCurrentFileInfo64(zip.handle, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name)
            return fail();
        // minizip adds no terminator when the name fills the 4095 bytes it was offered.
        name[info.size_filename] = '\0';
        // A NUL inside the stored name.
        if (std::strlen(name) != info.size_filename) return fail();
        std::string relative;
        if (!safeEntryName(name, relative)) return fail();
        // Skipped entries have already passed the name checks, so a bad name outside resources/
        // still refuses the package.
        if (relative.compare(0, 10, "resources/") != 0) continue;
        // The upper 16 bits hold the Unix mode: 0xA1FF0000 gives 0xA1FF, whose type bits 0xA000
        // mean a symbolic link.
        if (((info.external_fa >> 16) & S_IFMT) == S_IFLNK) return fail();
        boost::system::error_code ec;
        const fs::path out = fs::path(target) / relative;
        if (relative.back() == '/') {
            fs::create_directories(out, ec);
            if (ec) return fail();
            continue;
        }
        if (total + info.uncompressed_size > kMaxUnpackedBytes) return fail();
        fs::create_directories(out.parent_path(), ec);
        if (ec || unzOpenCurrentFile(zip.handle) != UNZ_OK) return fail();
        std::ofstream file(out.string(), std::ios::binary | std::ios::trunc);
        bool ok = static_cast<bool>(file);
        for (int read; ok && (read = unzReadCurrentFile(zip.handle, chunk.data(), static_cast<unsigned>(chunk.size()))) != 0;) {
            // The stored size is not trusted: the bytes really written count.
            if (read < 0 || (total += static_cast<uint64_t>(read)) > kMaxUnpackedBytes) ok = false;
            else ok = static_cast<bool>(file.write(chunk.data(), read));
        }
        // Closing reports a checksum mismatch once the entry has been read to its end, so damaged
        // content is caught here.
        if (unzCloseCurrentFile(zip.handle) != UNZ_OK) ok = false;
        if (!ok) return fail();
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) return fail();
    return target;
}

bool openBookFile(const std::string &aPath, quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    if (aPath.empty()) return false;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    const std::string suffix = QString::fromStdString(FileSystemHelper::fileSuffix(aPath)).toLower().toStdString();
    if (suffix == "ovb") {
        const std::string folder = unpackPackageResources(aPath);
        if (folder.empty()) return false;
        quorsdk::BookFactory::initialize();
        quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
        if (!fs::is_regular_file(fs::path(folder) / "resources" / "book.ovlb") ||
            quorsdk::StorageFactory::createStorage(storage, folder, "resources", quorsdk::kLocalSqlLiteDB, nullptr, 1) != 0 ||
            !storage || quorsdk::BookFactory::openWithStorage(book, storage) != 0 || !book)
            return false;
    } else if (quorsdk::BookFactory::openTextBook(aPath.c_str(), book) != 0 || !book) {
        return false;
    }
    // Assigned only on success; after a failure the caller's pointer is as it was.
    aBook = book;
    return true;
}
