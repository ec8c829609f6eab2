/*
 * Opens or creates the storage of one book. The flags and the name are checked first, then the
 * book's folder is found or made, and last the kind decides between a file storage and a SQLite
 * database in that folder. Storage results other than 0 pass through mapStorageError, so callers
 * see one family of result codes.
 */
#include <boost/filesystem/operations.hpp>

#include "IDBStorage.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StoragePaths.h"

namespace fs = boost::filesystem;

namespace quorsdk {

namespace {

enum {
    kFlagRequired = 1,
    kFlagCreate = 2,
    kFlagCopyTarget = 4,
};

// A book name stays below the folder: no root and no "..".
bool isBookName(const std::string &name)
{
    // An empty name stands for the folder itself; createStorage refuses it for a file storage.
    if (name.empty()) return true;
    return storagepaths::isSafeRelativePath(name);
}

}  // namespace

int StorageFactory::createStorage(SharedPtr<IDBStorage> &out, const std::string &folder, const char *name, int kind,
                                  const DBStorageConfig *config, int flags)
{
    if (!(flags & kFlagRequired)) return kResultNotSupported;
    if (!name || !isBookName(name)) return kResultMissingArgument;
    // A file storage deletes its whole book by its name: it needs a folder of its own.
    if (kind == kLocalFileStorage && !*name) return kResultMissingArgument;
    fs::path book = storagepaths::systemPath(folder) / storagepaths::systemPath(name);
    std::string bookText = book.string();

    boost::system::error_code ec;
    fs::file_status status = fs::status(book, ec);
    // A missing path can also set ec, so the status type decides: missing is an answer, while
    // another error means that the folder could not be checked.
    bool missing = status.type() == fs::file_not_found;
    if (!(flags & kFlagCreate)) {
        if (ec && !missing)
            sdkLog(0, __FILE__, __LINE__, "%s:Book directory doesn't exist [%s] for storage\r", kLogError,
                   bookText.c_str());
        if (ec || missing) return kResultFileNotOpened;
    } else {
        if (ec && !missing) {
            sdkLog(0, __FILE__, __LINE__, "%s:Unable to check folder: [%s] for storage\r", kLogError, bookText.c_str());
            return kResultFileSystem;
        }
        if (missing) {
            // Makes the last level alone. For the name "a/b" the folder "a" must already exist, or
            // this fails.
            bool made = fs::create_directory(book, ec);
            if (ec) {
                sdkLog(0, __FILE__, __LINE__, "%s:Unable to create folder: [%s] for storage\r", kLogError,
                       bookText.c_str());
                return kResultFileSystem;
            }
            // False without an error means that the folder appeared after the status check; the
            // call then fails instead of using a folder it did not make.
            if (!made) return kResultFileSystem;
        }
    }

    if (kind == kLocalFileStorage) {
        int rc = createLocalFileStorage(out, bookText, name);
        return rc ? mapStorageError(rc) : 0;
    }
    if (kind == kLocalSqlLiteDB) {
        std::string database = (book / "book.ovlb").string();
        // Without kFlagCreate the database must already be there, so a folder without one gives
        // kResultFileNotOpened. An error during the check counts as missing too, because exists()
        // then returns false.
        if (!(flags & kFlagCreate)) {
            boost::system::error_code fileError;
            if (!fs::exists(fs::path(database), fileError)) {
                sdkLog(0, __FILE__, __LINE__, "%s:DB file doesn't exists: [%s] for storage\r", kLogError,
                       database.c_str());
                return kResultFileNotOpened;
            }
        }
        sdkLog(0, __FILE__, __LINE__, "%s:DATABASE file for book: %s: is: %s\n\r", kLogInfo, name, database.c_str());
        // A copy target goes to closedLocalDBStorage instead of openLocalDBStorage; a null config
        // means the default settings for both.
        int rc = (flags & kFlagCopyTarget)
                     ? closedLocalDBStorage(out, database, name, config ? *config : DBStorageConfig())
                     : openLocalDBStorage(out, database, name, config ? *config : DBStorageConfig());
        return rc ? mapStorageError(rc) : 0;
    }
    return kResultNotSupported;
}

}  // namespace quorsdk
