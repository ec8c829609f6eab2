/*
 * Keeps a book as one file per fragment below a folder, the fragment id being the file's relative
 * path, with the list of ids in an index file beside them. A fragment file is one kind byte
 * followed by the payload bytes. The id set is shared by the methods: loadIndex fills it, puts and
 * deletes change it in memory, and saveIndex writes it out, so a change reaches the index on disk
 * once saveIndex has run. Both fragments and index are written through a temporary file that takes
 * the target's name on commit.
 */
#include "LocalFileStorage.h"

#include <cstdint>
#include <new>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "FileSystemUtils.h"
#include "FragmentFromBytes.h"
#include "IonWriter.h"
#include "LocalFileStorageUtils.h"
#include "SDKLog.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"
#include "StoragePaths.h"
#include "StorageWriterOptions.h"
#include "ion_symbol_table.h"

namespace fs = boost::filesystem;

namespace quorsdk {

namespace {

const char *const kIndexFile = "notes";

// A new file in the target's folder that replaces the target only once all of it is written.
class ReplacingFile {
public:
    explicit ReplacingFile(const fs::path &target)
        : m_target(target), m_temporary(storagepaths::temporaryBeside(target))
    {
        FILE *file = FileSystemUtils::openFile(m_temporary.string().c_str(), "wb");
        if (file) m_stream = SharedPtr<__SimpleOStream_File>(new __SimpleOStream_File(file, true));
        if (file && !m_stream) std::fclose(file);
    }
    ~ReplacingFile()
    {
        // Without a commit the temporary is given up: the stream is closed first, then replaceWith
        // is told that nothing was written, so the target keeps its old content.
        if (m_committed) return;
        if (m_stream) m_stream->close();
        storagepaths::replaceWith(m_temporary, m_target, false);
    }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool isOpen() const { return static_cast<bool>(m_stream); }
    SharedPtr<__SimpleOStream_File> stream() const { return m_stream; }
    // A short write counts as a failure: 7 bytes written of 10 gives false. Call it only when
    // isOpen is true, as the stream is used without a check.
    bool write(const void *data, int length) { return m_stream->write(data, length) == length; }

    // Closes the file and puts it in the target's place, its bytes on the disk before it takes
    // the name, so a crash cannot leave the name without them; false when anything failed.
    bool commit()
    {
        bool written = m_stream->close();
        m_stream.reset();
        // Set before the sync and the replacement, whatever they return, so the destructor does
        // not handle the same temporary a second time.
        m_committed = true;
        written = written && FileSystemUtils::syncToDisk(m_temporary.string().c_str(), false) == 0;
        return storagepaths::replaceWith(m_temporary, m_target, written);
    }

private:
    fs::path m_target;
    fs::path m_temporary;
    SharedPtr<__SimpleOStream_File> m_stream;
    bool m_committed = false;
};

bool folderExists(const std::string &folder)
{
    boost::system::error_code ec;
    return fs::is_directory(storagepaths::systemPath(folder), ec);
}

}  // namespace

int createLocalFileStorage(SharedPtr<IDBStorage> &out, const std::string &folder, const std::string &name)
{
    // The name deletes the whole book: an empty one would match an empty id.
    if (name.empty()) return kDBFailure;
    LocalFileStorage *storage = new LocalFileStorage(folder, name);
    if (!storage) return kDBNoMemory;
    try {
        out = SharedPtr<IDBStorage>(storage);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    // A book without a readable index still opens, with only a warning; a new book has no index
    // until saveIndex runs.
    if (storage->loadIndex() != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to load fragment id's for the book %s\r", kLogWarn, name.c_str());
    return 0;
}

LocalFileStorage::LocalFileStorage(const std::string &folder, const std::string &name)
    : m_folder(folder), m_name(name), m_symbolTable(nullptr), m_stringTable(nullptr)
{
}

LocalFileStorage::~LocalFileStorage() {}

const char *LocalFileStorage::getName()
{
    return m_name.c_str();
}

fs::path LocalFileStorage::fragmentPath(const char *id)
{
    // An empty path means the id is refused, so callers must test for it before they touch the
    // disk.
    if (!id || !storagepaths::isSafeRelativePath(id)) return fs::path();
    return storagepaths::systemPath(m_folder) / storagepaths::systemPath(id);
}

int LocalFileStorage::loadIndex()
{
    // A set that already holds ids is left alone, so ids added since the last save are not mixed
    // with those on disk. An empty set is read again.
    if (!m_ids.empty()) return 0;
    fs::path index = storagepaths::systemPath(m_folder) / kIndexFile;
    FILE *file = FileSystemUtils::openFile(index.string().c_str(), "rb");
    if (!file) return kDBIOError;
    int err;
    try {
        err = LocalFileStorageUtils::readStringList(file, m_ids);
    } catch (const std::bad_alloc &) {
        err = kDBNoMemory;
    }
    std::fclose(file);
    // Running out of memory is reported as an I/O error too; the finer code in err is not passed
    // on.
    return err ? kDBIOError : 0;
}

int LocalFileStorage::getFragment(const char *id, SharedPtr<IFragment> &out)
{
    fs::path path = fragmentPath(id);
    if (path.empty()) return kDBFailure;
    FILE *file = FileSystemUtils::openFile(path.string().c_str(), "rb");
    if (!file) return kDBFailure;
    MultiAccessFile *shared = new MultiAccessFile(file);
    if (!shared) {
        std::fclose(file);
        return kDBNoMemory;
    }
    SharedPtr<MultiAccessFile> holder;
    try {
        holder = SharedPtr<MultiAccessFile>(shared);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }

    int64_t size = holder->getSize();
    // The size counts the kind byte, so a file of 5 bytes has a payload of 4, and a file of 1 byte
    // is a valid fragment with an empty payload. A file of 0 bytes has no kind and is refused, as
    // is a payload whose length does not fit an int.
    if (size <= 0 || size - 1 > INT32_MAX) return kDBFailure;
    unsigned char kind = 0;
    int count = 0;
    if (holder->readAt(0, &kind, 1, &count) != 0 || count != 1) return kDBFailure;
    int length = static_cast<int>(size - 1);
    // At least one byte is asked for, so an empty payload also gets a buffer and a null result can
    // only mean that memory ran out.
    unsigned char *buffer = static_cast<unsigned char *>(sdkAlloc(length > 0 ? length : 1, __FILE__, __LINE__));
    if (!buffer) return kDBNoMemory;
    if (length > 0 && (holder->readAt(1, buffer, length, &count) != 0 || count != length)) {
        sdkFree(buffer);
        return kDBFailure;
    }

    // The buffer is freed here only when the read above fails; after this call the method no
    // longer touches it.
    return makeNoteFragment(out, id, buffer, length, kind);
}

int LocalFileStorage::putFragment(const SharedPtr<IFragment> &fragment)
{
    if (!fragment) return kDBFailure;
    SharedPtr<IPayload> payload;
    fragment->getPayload(payload);
    const char *id = fragment->getId();
    // The book folder itself must exist already; only folders between it and the fragment file are
    // made below.
    if (!payload || !folderExists(m_folder)) return kDBFailure;
    fs::path path = fragmentPath(id);
    if (path.empty()) return kDBFailure;

    fs::path parent = path.parent_path();
    boost::system::error_code ec;
    if (!fs::is_directory(parent, ec)) {
        // The folders about to be made, innermost first.
        std::vector<fs::path> made;
        // Walks up until a folder exists. For the id "a/b/c" in a book with no subfolders, this
        // collects "a/b" and then "a", and stops at the book folder.
        for (fs::path folder = parent; !folder.empty() && !fs::is_directory(folder, ec); folder = folder.parent_path())
            made.push_back(folder);
        fs::create_directories(parent, ec);
        if (ec) {
            sdkLog(0, __FILE__, __LINE__, "%s:Unable to create directories: [%s]!\r", kLogWarn,
                   parent.string().c_str());
            return kDBFailure;
        }
        // Each new folder's name is on the disk with the entries of the folder holding it.
        for (const fs::path &folder : made)
            if (!storagepaths::syncFolderOf(folder)) return kDBIOError;
    }

    ReplacingFile file(path);
    if (!file.isOpen()) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to open file: [%s]!\r", kLogWarn, path.string().c_str());
        return kDBFailure;
    }
    // Only the low 8 bits of the type are stored, so a type of 257 would be read back as 1.
    unsigned char kind = static_cast<unsigned char>(payload->getType() & 0xFF);
    bool written = file.write(&kind, 1);
    if (written && payload->getSize() > 0) written = file.write(payload->getData(), payload->getSize());
    if (!written || !file.commit()) return kDBIOError;

    try {
        // The id is listed only after the commit, so a failed write adds nothing to the index.
        // When the insert itself fails, the file stays on disk although an error is returned.
        m_ids.insert(id);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    return 0;
}

int LocalFileStorage::deleteFragment(const char *id)
{
    if (!id) return kDBFailure;
    // The storage's own name stands for the whole book, so a fragment with that id cannot be
    // deleted alone.
    if (m_name == id) return deleteBook();
    fs::path path = fragmentPath(id);
    if (path.empty()) return kDBFailure;
    boost::system::error_code ec;
    fs::remove(path, ec);
    // A file that is already gone counts as deleted and its id is still dropped. Any other error
    // returns before the erase, so the id stays listed.
    if (ec && ec != boost::system::errc::no_such_file_or_directory) return kDBIOError;
    m_ids.erase(id);
    return 0;
}

bool LocalFileStorage::ownsFolder() const
{
    // The book folder is the one named after the storage (the factory makes it as the
    // folder joined with the name).
    if (m_name.empty() || !storagepaths::isSafeRelativePath(m_name)) return false;
    fs::path folder = storagepaths::systemPath(m_folder);
    fs::path name = storagepaths::systemPath(m_name);
    std::vector<fs::path> parts(name.begin(), name.end());
    // Compares from the last part backwards. With the name "a/b", the folder "/x/a/b" matches on
    // "b" and then "a", while "/x/b" fails at the second step because "x" is not "a".
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (folder.filename() != *part) return false;
        folder = folder.parent_path();
    }
    return true;
}

int LocalFileStorage::deleteBook()
{
    if (ownsFolder()) {
        LocalFileStorageUtils::removeIfExists(m_folder);
        m_ids.clear();
        return 0;
    }
    // A folder the storage was only given holds other things too: only the book's own
    // files go.
    int rc = 0;
    // One failure does not stop the loop. An id whose file could not be removed stays in the set
    // for a later try, while an id with a refused path has no file to remove and is simply
    // dropped. Since erase returns the next position, only the failure branch advances the
    // iterator.
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        fs::path path = fragmentPath(it->c_str());
        boost::system::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
        if (ec && ec != boost::system::errc::no_such_file_or_directory) {
            rc = kDBIOError;
            ++it;
        } else {
            it = m_ids.erase(it);
        }
    }
    boost::system::error_code ec;
    fs::remove(storagepaths::systemPath(m_folder) / kIndexFile, ec);
    if (ec && ec != boost::system::errc::no_such_file_or_directory) rc = kDBIOError;
    return rc;
}

int LocalFileStorage::getAllFragmentIds(std::vector<std::string> &out)
{
    try {
        // Ids are appended to what out already holds, and the entry "max_id" is held back from
        // callers.
        for (const std::string &id : m_ids)
            if (id != "max_id") out.push_back(id);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    return 0;
}

fs::path LocalFileStorage::getLocation()
{
    return storagepaths::systemPath(m_folder);
}

int LocalFileStorage::saveIndex()
{
    if (!folderExists(m_folder)) return kDBIOError;
    ION_SYMBOL_TABLE *symbols = m_symbolTable;
    // Without a symbol table of its own, the storage writes with the Ion system table.
    if (!symbols && ion_symbol_table_get_system_table(&symbols, 1) != IERR_OK) return kIonWriterFailed;

    ReplacingFile file(storagepaths::systemPath(m_folder) / kIndexFile);
    if (!file.isOpen()) return kDBIOError;
    ION_WRITER_OPTIONS options = storageWriterOptions();
    // The index is written as Ion text, one list with a string for each id.
    options.output_as_binary = 0;
    SharedPtr<IIonWriter> writer;
    int rc = createIonWriter(writer, symbols, m_stringTable, file.stream(), options);
    if (rc) return rc;
    rc = writer->startContainer(0, tid_LIST);
    for (auto it = m_ids.begin(); !rc && it != m_ids.end(); ++it)
        rc = writer->writeString(0, it->c_str(), static_cast<int32_t>(it->size()));
    if (!rc) rc = writer->finishContainer();
    // The writer is closed even after an error, but the first error is the one returned.
    int closed = writer->close();
    if (!rc) rc = closed;
    writer.reset();
    // Leaving without a commit makes the ReplacingFile destructor drop the temporary, so the
    // earlier index survives a failed save.
    if (rc) return rc;
    return file.commit() ? 0 : kDBIOError;
}

}  // namespace quorsdk
