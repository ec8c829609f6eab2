/*
 * Serves a book held as one Ion text file, read-only, through the book storage interface. The
 * constructor opens the file and has a parser build an index of entity records; lookups then walk
 * that index and hand out streams over the matching byte ranges of the shared file. Resources are
 * separate files below the book's folder. Their locations pass a check on the text first, and
 * reading them adds a second check on the path with links resolved. The factory refuses a book
 * whose index broke off partway.
 */
#include "QuorTextStorage.h"

#include <cctype>
#include <cstring>
#include <limits>

#include <boost/filesystem.hpp>

#include "FileSystemUtils.h"
#include "PathUtils.h"
#include "SDKResult.h"
#include "StorageCapability.h"

namespace quorsdk {

namespace {

// Both kinds count on every platform, so a backslash cannot hide a ".." part from the check below.
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A location names a file below the book's folder: not absolute (a leading separator or a
// drive), and no ".." that climbs above where it started.
bool isContainedLocation(const char *text)
{
    if (!text || !*text || isSeparator(text[0])) return false;
    if (std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') return false;
    // Counts how far below the start the path stands after each part. "img/../a.png" goes 1, 0, 1
    // and passes; "../a.png" drops to -1 and is refused at once, even if later parts would climb
    // back down.
    long depth = 0;
    const char *p = text;
    while (*p) {
        const char *start = p;
        while (*p && !isSeparator(*p)) ++p;
        std::size_t length = static_cast<std::size_t>(p - start);
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (--depth < 0) return false;
        } else if (length > 0 && !(length == 1 && start[0] == '.')) {
            // Empty parts and "." do not count, so "a//./b" has depth 2.
            ++depth;
        }
        if (*p) ++p;
    }
    // Zero means the path names the starting folder itself, as "a/.." does, and not something
    // below it.
    return depth > 0;
}

}  // namespace

// Cannot report failure directly. A missing file leaves an empty index, and a path that cannot be
// split leaves m_pathSplit false, which makes every resource lookup fail.
QuorTextStorage::QuorTextStorage(const char *path) : m_pathSplit(false), m_indexFailed(false)
{
    FILE *file = path ? FileSystemUtils::openFile(path, "rb") : nullptr;
    MultiAccessFile *shared = new MultiAccessFile(file);
    if (!shared) {
        if (file) std::fclose(file);
        return;
    }
    m_file = SharedPtr<MultiAccessFile>(shared);

    char folder[kPathBufferSize];
    char name[kPathBufferSize];
    if (path && splitPath(path, folder, name)) {
        m_folder = folder;
        m_fileName = name;
        m_pathSplit = true;
    }

    // A file that is missing or not in the text form leaves the index empty (or partial).
    SharedPtr<__ISimpleIStream> stream(new __SimpleIStream_SharedFile(m_file));
    if (!stream) return;
    SimpleIonParser parser(this);
    // Failure counts only once the book's opening symbol has been seen. A file of some other kind
    // just has no entities, while a recognised book that stops parsing is an error for
    // createQuorTextStorage to report.
    m_indexFailed = !parser.buildIndex(stream, m_index) && parser.sawBook();
}

QuorTextStorage::~QuorTextStorage() {}

// Appends to out in file order and keeps what is already there. If a stream cannot be made, those
// added before it remain. With matchId false the id is ignored.
int QuorTextStorage::collect(ObjectStreamVector &out, SymbolID type, bool matchId, SymbolID id)
{
    bool found = false;
    for (const TextEntityRecord &record : m_index) {
        if (static_cast<SymbolID>(record.type) != type) continue;
        if (matchId && static_cast<SymbolID>(record.id) != id) continue;
        SharedPtr<IObjectStream> stream(new QuorTextObjectStream(record, m_file));
        if (!stream) return kResultOutOfMemory;
        out.push_back(stream);
        found = true;
    }
    return found ? QUORSDK_OK : kResultNotFound;
}

int QuorTextStorage::getObjectsByType(ObjectStreamVector &out, SymbolID type)
{
    return collect(out, type, false, 0);
}

// Looks at the id alone: when entities of different types share one, the first in the file is
// returned.
int QuorTextStorage::getObject(SharedPtr<IObjectStream> &out, SymbolID id)
{
    for (const TextEntityRecord &record : m_index) {
        if (static_cast<SymbolID>(record.id) != id) continue;
        SharedPtr<IObjectStream> stream(new QuorTextObjectStream(record, m_file));
        if (!stream) return kResultOutOfMemory;
        out = stream;
        return QUORSDK_OK;
    }
    return kResultNotFound;
}

int QuorTextStorage::getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id)
{
    return collect(out, type, true, id);
}

int QuorTextStorage::attachContainer(const char *)
{
    return kResultNotImplemented;
}

int QuorTextStorage::isContainerAttached(const char *)
{
    return kResultNotImplemented;
}

int QuorTextStorage::getEntityDependencies(std::vector<ImmutableString> &, SymbolID, int)
{
    return kResultNotImplemented;
}

// This and the next three calls would change the book, which this storage does not do.
int QuorTextStorage::insertResource(const SharedPtr<__ISimpleIStream> &, const char *)
{
    return kResultNotSupported;
}

int QuorTextStorage::putObjectData(const SharedPtr<ObjectRecord> &, const SharedPtr<ByteVector> &)
{
    return kResultNotSupported;
}

int QuorTextStorage::putObjectBytes(const SharedPtr<ObjectRecord> &, void *, int, int)
{
    return kResultNotSupported;
}

int QuorTextStorage::deleteObject(SymbolID)
{
    return kResultNotSupported;
}

// Works on the text alone and does not touch the disk. An empty result means the location was
// refused or the joined path did not fit the buffer.
std::string QuorTextStorage::resolvedPath(const ImmutableString &location)
{
    // The book's text is input: its locations may only name files below its folder.
    const char *text = location.c_str();
    if (!m_pathSplit || !isContainedLocation(text)) return std::string();
    char joined[kPathBufferSize];
    if (!joinPath(joined, m_folder.c_str(), text)) return std::string();
    return joined;
}

// Needs both folder and file to exist, because canonical fails otherwise. It catches a link below
// the folder that leads outside it, which the text check cannot see.
bool QuorTextStorage::insideFolder(const std::string &path, std::string &canonical)
{
    namespace fs = boost::filesystem;
    boost::system::error_code error;
    std::string folderText = m_folder.empty() ? std::string(".") : m_folder;
    fs::path folder = fs::canonical(FileSystemUtils::nativePath(folderText.c_str()), error);
    if (error) return false;
    fs::path file = fs::canonical(FileSystemUtils::nativePath(path.c_str()), error);
    if (error) return false;
    auto f = folder.begin();
    auto p = file.begin();
    // Compares whole path parts, not characters: "/books/ab/x" does not lie in "/books/a",
    // although the text begins the same. The end test comes first so that a shorter file path is
    // not read past its end.
    for (; f != folder.end(); ++f, ++p)
        if (p == file.end() || *p != *f) return false;
    // Only regular files are resources (a folder opens, but reads nothing).
    if (p == file.end() || !fs::is_regular_file(file, error) || error) return false;
    canonical = file.string();
    return true;
}

// Gives back the joined path without looking for the file, so success does not mean that it
// exists.
int QuorTextStorage::resolveResourceLocation(ImmutableString &out, const ImmutableString &location)
{
    std::string path = resolvedPath(location);
    if (path.empty()) return kResultNotFound;
    IStringTable *strings = getStringTable();
    if (!strings) return kResultMissingArgument;
    strings->internString(out, path.c_str(), -1);
    return QUORSDK_OK;
}

// On success the caller owns the buffer, which comes from sdkAlloc. On failure neither buffer nor
// size is written.
int QuorTextStorage::readResource(unsigned char *&buffer, int &size, const ImmutableString &location)
{
    std::string path = resolvedPath(location);
    if (path.empty()) return kResultNotFound;
    // The checked path, links resolved, is the one opened.
    std::string checked;
    if (!insideFolder(path, checked)) return kResultFileNotOpened;
    FILE *file = FileSystemUtils::openFile(checked.c_str(), "rb");
    if (!file) return kResultFileNotOpened;
    FileWrapper wrapper(file);
    // Stays -1 if the seek fails, so one test below covers a failed seek, a failed tell and a
    // length that does not fit the int size.
    int64_t length = -1;
    if (wrapper.seek(0, SEEK_END)) length = wrapper.tell();
    if (length < 0 || length > std::numeric_limits<int>::max() || !wrapper.seek(0, SEEK_SET)) {
        std::fclose(file);
        return kResultMissingArgument;
    }
    // An empty file still gets one byte, so success comes with a real buffer and size 0.
    auto *bytes = static_cast<unsigned char *>(sdkAlloc(length > 0 ? static_cast<std::size_t>(length) : 1,
                                                        __FILE__, __LINE__));
    if (!bytes) {
        std::fclose(file);
        return kResultMissingArgument;
    }
    int total = 0;
    // A read may return less than asked for, so it repeats until the length is reached. If the
    // data ends early, size reports the bytes actually read.
    while (total < length) {
        int count = wrapper.read(bytes + total, static_cast<int>(length) - total);
        if (count <= 0) break;
        total += count;
    }
    std::fclose(file);
    buffer = bytes;
    size = total;
    return QUORSDK_OK;
}

int QuorTextStorage::getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location)
{
    std::string path = resolvedPath(location);
    std::string checked;
    if (path.empty() || !insideFolder(path, checked)) return kResultNotFound;
    // Opened and closed at once, just to find out that it can be opened before a stream is built
    // on its path.
    FILE *file = FileSystemUtils::openFile(checked.c_str(), "rb");
    if (!file) return kResultNotFound;
    std::fclose(file);
    SharedPtr<__ISimpleIStream> stream(new __SimpleIStream_LazyFileLoad(checked.c_str()));
    if (!stream || !stream->isValid()) return kResultNotFound;
    out = stream;
    return QUORSDK_OK;
}

int createQuorTextStorage(SharedPtr<IBookStorage> &out, const char *path)
{
    QuorTextStorage *storage = new QuorTextStorage(path);
    if (!storage) return kResultMissingArgument;
    // Takes ownership before the index check, so the early return below also destroys the storage.
    // The caller's out changes only on success.
    SharedPtr<IBookStorage> made(storage);
    // A partial index would answer "not found" for every entity after the break.
    if (storage->indexFailed()) return kResultTextIndexFailed;
    out = made;
    return QUORSDK_OK;
}

}  // namespace quorsdk
