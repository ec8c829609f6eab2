/*
 * Turns the different input forms into one list of source paths and entry names, then hands that
 * list to a shared writer. Arguments are checked and the whole list is built before the archive
 * path is touched, so a rejected path leaves an existing archive as it was. The writer settles the
 * mode, opens the archive and streams the entries in list order through one shared block, stopping
 * at the first that fails. Once opened, the archive is closed on success and on failure alike, and
 * the hash store fills up entry by entry along the way.
 */
#include "ZipArchive.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <zip.h>

#include "AppResult.h"
#include "ContentHash.h"
#include "Logger.h"
#include "PathUtil.h"

namespace tomeutils {

namespace {

// Bytes per read; a block's length must fit the unsigned count that zipWriteInFileInZip takes.
const size_t kBlockSize = 65536;
// The zip format reserves this value in its 32-bit size fields as the mark for zip64, so a file of
// exactly this size already needs zip64.
const uint64_t kZip64From = 0xffffffffULL;

struct Entry {
    std::string source;
    std::string name;
};

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f) std::fclose(f);
    }
};

// Must pass before entryName runs, which reads the last character of the base folder and so needs
// it non-empty.
int checkArguments(const std::string &aBaseFolder, const std::string &aArchivePath, int aCompression, int aMode)
{
    if (aBaseFolder.empty() || aArchivePath.empty()) return kAppInvalidArgument;
    if (aCompression != 0 && aCompression != 1) return kAppInvalidArgument;
    if (aMode < 0 || aMode > 2) return kAppInvalidArgument;
    return kAppSuccess;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The path relative to the base folder without leading separators; false when the
// path is not below the base folder.
bool entryName(const std::string &aBase, const std::string &aPath, std::string &aName)
{
    if (aPath.size() <= aBase.size() || aPath.compare(0, aBase.size(), aBase) != 0) return false;
    // The prefix has to end at a folder boundary: with base "/a/b", "/a/b/c" passes, while "/a/bc"
    // is refused because the character after the prefix is "c". A base that already ends in a
    // separator needs no further one.
    if (!isSeparator(aBase.back()) && !isSeparator(aPath[aBase.size()])) return false;
    size_t start = aBase.size();
    while (start < aPath.size() && isSeparator(aPath[start])) ++start;
    aName = aPath.substr(start);
    // A path made of the base folder and separators alone leaves no name and is refused.
    return !aName.empty();
}

// Streams one file into an entry of the open archive. The hash covers the bytes as read, before
// compression, so it is the same for both compression settings. On an early return the entry is
// left open, and the zipClose in writeArchive ends it.
int writeEntry(zipFile aZip, const Entry &aEntry, const boost::shared_ptr<IProperties> &aHashes, int aCompression,
               char *aBlock)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(aEntry.source.c_str(), "rb"));
    if (!file) return kAppArchiveFailed;
    // The size is needed before the entry is opened, because the zip64 choice is made there, ahead
    // of any data.
    if (fseeko(file.get(), 0, SEEK_END) != 0) return kAppArchiveFailed;
    const off_t end = ftello(file.get());
    if (end < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) return kAppArchiveFailed;
    const uint64_t size = static_cast<uint64_t>(end);

    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.tmz_date.tm_mday = 1;  // 1980-01-01 00:00, the earliest date a zip entry can hold
    const int method = aCompression == 1 ? Z_DEFLATED : 0;
    const int level = aCompression == 1 ? Z_DEFAULT_COMPRESSION : 0;
    if (zipOpenNewFileInZip64(aZip, aEntry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level,
                              size >= kZip64From ? 1 : 0) != ZIP_OK)
        return kAppArchiveFailed;

    ContentHash hash;
    if (aHashes && !hash.start()) return kAppArchiveFailed;
    uint64_t read = 0;
    bool failed = false, writeFailed = false;
    size_t n = 0;
    // Runs until a read delivers nothing: 100000 bytes take reads of 65536, 34464 and 0. An empty
    // file ends after one read and still gets an entry and a hash.
    do {
        n = std::fread(aBlock, 1, kBlockSize, file.get());
        failed = false;
        // A short block is normal at the end of the file, so only one without the end-of-file flag
        // is a read error. Bytes that came with it are still written; the ferror check after the
        // loop then fails the entry.
        if (n < kBlockSize && !std::feof(file.get())) {
            logError("Error in reading file while archiving");
            failed = true;
        }
        if (n > 0) {
            if (aHashes && !hash.add(aBlock, n)) {
                logError("Error occured while adding bytes for hash generation");
                return kAppArchiveFailed;
            }
            failed = zipWriteInFileInZip(aZip, aBlock, static_cast<unsigned>(n)) < 0;
            if (failed) {
                logError("Error in writing file in the archive");
                writeFailed = true;
            }
        }
        read += n;
    } while (!failed && n > 0);
    // Comparing with the size measured at the start also fails a file that grew or shrank while it
    // was being read.
    if (writeFailed || read != size || std::ferror(file.get())) return kAppArchiveFailed;

    if (aHashes) {
        std::string hex;
        if (!hash.finish(hex)) {
            logError("Error occured while hash generation");
            return kAppHashFailed;
        }
        // Stored before the entry is closed, so a failing close leaves this hash in the store. An
        // entry name used twice sets the same key twice.
        if (aHashes->setString(aEntry.name, hex) != kAppSuccess) return kAppHashFailed;
    }
    if (zipCloseFileInZip(aZip) != ZIP_OK) return kAppArchiveFailed;
    // Ownership is released first, so that the deleter does not close the file a second time.
    if (std::fclose(file.release()) != 0) return kAppArchiveFailed;
    return kAppSuccess;
}

// Settles the mode before opening, since zipOpen64 in create mode would overwrite an existing
// file. In mode 0 the old archive is removed before any source file is opened, so an unreadable
// source is noticed only after the old one is gone.
int writeArchive(const std::string &aArchivePath, const boost::shared_ptr<IProperties> &aHashes, int aCompression,
                 int aMode, const std::vector<Entry> &aEntries)
{
    if (aMode == 0 && pathutil::isRegularFile(aArchivePath)) {
        const int rc = pathutil::removeAll(aArchivePath);
        if (rc != kAppSuccess) return rc;
    } else if (aMode == 1 && pathutil::isRegularFile(aArchivePath)) {
        return kAppFileExists;
    } else if (aMode == 2 && !pathutil::isRegularFile(aArchivePath)) {
        return kAppNotRegularFile;
    }
    zipFile zip = zipOpen64(aArchivePath.c_str(), aMode == 2 ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!zip) return kAppArchiveFailed;

    int result = kAppSuccess;
    // With no entries the block is not allocated, and the archive is still opened and closed.
    if (!aEntries.empty()) {
        std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
        if (!block) {
            logError("System ran out of memory while archiving");
            result = kAppArchiveFailed;
        }
        for (size_t i = 0; result == kAppSuccess && i < aEntries.size(); ++i)
            result = writeEntry(zip, aEntries[i], aHashes, aCompression, block.get());
    }
    // Closing writes the central directory, without which the entries cannot be found, so it
    // happens after a failed entry too. The entry's error takes precedence over a failed close.
    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    if (result != kAppSuccess) return result;
    return closed ? kAppSuccess : kAppArchiveFailed;
}

}  // namespace

int createZipArchive(const std::string &aBaseFolder, const std::string &aArchivePath,
                     const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode,
                     const std::vector<std::string> &aFiles)
{
    int rc = checkArguments(aBaseFolder, aArchivePath, aCompression, aMode);
    if (rc != kAppSuccess) return rc;
    std::vector<Entry> entries;
    for (const std::string &path : aFiles) {
        Entry e;
        if (pathutil::toNativeString(path, e.source) != kAppSuccess) return kAppArchiveFailed;
        // One path outside the base folder rejects the whole call, before writeArchive can remove
        // or open anything.
        if (!entryName(aBaseFolder, e.source, e.name)) return kAppInvalidArgument;
        entries.push_back(std::move(e));
    }
    return writeArchive(aArchivePath, aHashes, aCompression, aMode, entries);
}

// Shared by the map and the list overload; it only needs a range of pairs, source path first and
// entry name second. The base folder is checked for being non-empty but plays no part in the
// names.
template <typename Pairs>
int writeNamedEntries(const std::string &aBaseFolder, const std::string &aArchivePath,
                      const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode, const Pairs &aEntries)
{
    int rc = checkArguments(aBaseFolder, aArchivePath, aCompression, aMode);
    if (rc != kAppSuccess) return rc;
    std::vector<Entry> entries;
    for (const auto &item : aEntries) {
        Entry e;
        e.source = item.first;
        if (pathutil::toNativeString(item.second, e.name) != kAppSuccess) return kAppArchiveFailed;
        entries.push_back(std::move(e));
    }
    return writeArchive(aArchivePath, aHashes, aCompression, aMode, entries);
}

int createZipArchive(const std::string &aBaseFolder, const std::string &aArchivePath,
                     const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode,
                     const std::map<std::string, std::string> &aEntries)
{
    return writeNamedEntries(aBaseFolder, aArchivePath, aHashes, aCompression, aMode, aEntries);
}

// Unlike the map, the list may name one source several times, under different entry names.
int createZipArchive(const std::string &aBaseFolder, const std::string &aArchivePath,
                     const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode,
                     const std::vector<std::pair<std::string, std::string>> &aEntries)
{
    return writeNamedEntries(aBaseFolder, aArchivePath, aHashes, aCompression, aMode, aEntries);
}

}  // namespace tomeutils
