// Fragment storages: where the fragments of one book (id, payload, string properties) are
// kept. The interface with its result codes and settings, and the factory that creates a
// fragment storage for a book folder.
#ifndef QUORSDK_IDBSTORAGE_H
#define QUORSDK_IDBSTORAGE_H

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "Fragment.h"
#include "IFragmentProperty.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StorageCapability.h"

namespace quorsdk {

// Results of every fragment-storage operation.
enum {
    kDBOk = 0,
    kDBRow = 1,             // a row is ready (internal; never the result of a finished operation)
    kDBFailure = 3,         // not found, unreadable, bad argument, closed storage, SQLite error
    kDBNoMemory = 4,
    kDBFull = 6,
    kDBIOError = 7,         // input/output error, corrupt or unopenable file, failed copy or write
    kDBBusy = 8,
    kDBInterrupted = 9,
    kDBNotSupported = 10,   // not supported by this storage, unknown synchronous mode
    kDBBranchExists = 11,
    kDBNoBranch = 12,
    kDBNotDatabase = 13,    // the target of saveAs is not a database storage
    kDBNoSuchQuery = 14,
};

// Storage types, as IDBStorage::type answers.
enum {
    kLocalFileStorage = 0,
    kLocalSqlLiteDB = 1,
    kUnknownStorage = 2,
};

// Relations of getDependencies.
enum {
    kRelationChild = 0,
    kRelationElementType = 1,
};

// Settings of a database storage: SQLite's synchronous level (0 off, 1 normal, 2 full).
class QUORSDK_API DBStorageConfig {
public:
    DBStorageConfig() : m_synchronousMode(2), m_busyTimeoutMs(5000) {}
    virtual ~DBStorageConfig() {}

    int getSynchronousMode(int &mode) const
    {
        mode = m_synchronousMode;
        return 0;
    }
    int setSynchronousMode(int mode)
    {
        m_synchronousMode = mode;
        return 0;
    }
    // How long a statement waits for another connection's lock before it answers busy (8),
    // in milliseconds; 0 or less answers busy at once.
    int getBusyTimeout(int &milliseconds) const
    {
        milliseconds = m_busyTimeoutMs;
        return 0;
    }
    int setBusyTimeout(int milliseconds)
    {
        m_busyTimeoutMs = milliseconds;
        return 0;
    }

private:
    int m_synchronousMode;
    int m_busyTimeoutMs;
};

class QUORSDK_API ICoreStorage {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~ICoreStorage() {}
};

// Every operation answers one of the result codes above. Lists are appended to the caller's
// vector, never cleared first.
class QUORSDK_API IDBStorage : public ICoreStorage {
public:
    virtual const char *getName() = 0;
    virtual int getFragment(const char *id, SharedPtr<IFragment> &out) = 0;
    virtual int putFragment(const SharedPtr<IFragment> &fragment) = 0;
    virtual int deleteFragment(const char *id) = 0;
    // Every id except "max_id".
    virtual int getAllFragmentIds(std::vector<std::string> &out) { (void)out; return kDBNotSupported; }
    virtual int getFragmentIdsByProperty(const SharedPtr<IFragmentProperty> &property, std::vector<std::string> &out)
    {
        (void)property;
        (void)out;
        return kDBNotSupported;
    }
    // The id and every id reachable from it through properties of the relation's key.
    virtual int getDependencies(const char *id, int relation, std::vector<std::string> &out)
    {
        (void)id;
        (void)relation;
        (void)out;
        return kDBNotSupported;
    }
    virtual boost::filesystem::path getLocation() { return boost::filesystem::path(); }
    virtual int vacuum() { return kDBNotSupported; }
    virtual int createBranch() { return kDBNotSupported; }
    virtual int hasBranch(bool &out) { (void)out; return kDBNotSupported; }
    virtual int commitBranch() { return kDBNotSupported; }
    virtual int dropBranch() { return kDBNotSupported; }
    virtual int beginTransaction() { return kDBNotSupported; }
    // A transaction whose caller rolls it back as a whole when any write inside it fails:
    // the writes need not be undone one by one.
    virtual int beginBatchTransaction() { return beginTransaction(); }
    virtual int commitTransaction() { return kDBNotSupported; }
    virtual int rollbackTransaction() { return kDBNotSupported; }
    virtual int hasPendingChanges(bool &out) { (void)out; return kDBNotSupported; }
    virtual int getConfig(DBStorageConfig &out) { (void)out; return kDBNotSupported; }
    // Copies this book into the target's folder; the caller's pointer is replaced.
    virtual int saveAs(SharedPtr<IDBStorage> &target) { (void)target; return kDBNotSupported; }
    virtual int type() { return kUnknownStorage; }
    virtual int setCapabilities(const std::vector<StorageCapability> &capabilities)
    {
        (void)capabilities;
        return kDBNotSupported;
    }
    virtual int getCapabilities(std::vector<StorageCapability> &out) { (void)out; return kDBNotSupported; }
    virtual int saveIndex() { return kDBNotSupported; }
};

class QUORSDK_API StorageFactory {
public:
    // Flags: bit 0 must be set; bit 1 creates the book folder (folder joined with name) when
    // it is missing; bit 2 (kind 1 only) leaves the database unopened and its file unmade,
    // for a storage that only receives a saveAs. Kind 0: file storage, kind 1: the book
    // database "book.ovlb". Answers an
    // SDK code: 19 (no bit 0, unknown kind), 12 (folder or database missing when not
    // creating), 28 (folder status or creation failed), 1 (a name that leaves the folder, or
    // an empty name for a file storage),
    // else the storage's result through mapStorageError. A null config means the defaults.
    static int createStorage(SharedPtr<IDBStorage> &out, const std::string &folder, const char *name, int kind,
                             const DBStorageConfig *config, int flags);
};

// A file storage over the folder (its index "notes" read when present): 0; 3 for an empty
// name.
QUORSDK_API int createLocalFileStorage(SharedPtr<IDBStorage> &out, const std::string &folder,
                                       const std::string &name);
// Opens (creating when missing) the database file and makes its tables. A storage code; when
// the file opened, out holds the storage even if it could not be set up (it is then closed).
QUORSDK_API int openLocalDBStorage(SharedPtr<IDBStorage> &out, const std::string &path, const std::string &name,
                                   const DBStorageConfig &config);
// A closed database storage over the path, without touching the file: the target of a
// saveAs, which makes the file. Every other operation answers 3.
QUORSDK_API int closedLocalDBStorage(SharedPtr<IDBStorage> &out, const std::string &path, const std::string &name,
                                     const DBStorageConfig &config);

}  // namespace quorsdk

#endif
