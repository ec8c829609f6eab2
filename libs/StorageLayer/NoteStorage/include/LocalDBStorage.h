// The book database: the fragment storage over one SQLite file ("book.ovlb" in a book
// folder). Fragments live in `fragments`, their properties in `fragment_properties`, the
// capabilities the content needs in `capabilities`. While a branch is open (the tables
// `tmp_fragments` and `tmp_fragment_properties` exist) writes of non-path fragments are
// recorded there until committed or dropped. Each write of a fragment is one savepoint, so a
// fragment never lands without its properties. Once closed, every operation answers 3.
// No lock of its own besides the statement pool's: callers serialise edits.
#ifndef QUORSDK_LOCALDBSTORAGE_H
#define QUORSDK_LOCALDBSTORAGE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IDBStorage.h"
#include "PreparedStatementPool.h"

namespace quorsdk {

class QUORSDK_API LocalDBStorage : public IDBStorage {
public:
    // The page cache allowed to an own transaction, in KiB.
    static constexpr int kTransactionCacheKiB = 65536;
    // At most this many ids with properties are listed at the first write of an own
    // transaction (see mayHoldProperties).
    static constexpr std::size_t kListedPropertyIds = 1024;

    // Takes over the open connection.
    LocalDBStorage(sqlite3 *connection, const std::string &path, const std::string &name,
                   const DBStorageConfig &config);
    ~LocalDBStorage() override;
    LocalDBStorage(const LocalDBStorage &) = delete;
    LocalDBStorage &operator=(const LocalDBStorage &) = delete;

    const char *getName() override;
    // Reads the committed row: 3 when there is none.
    int getFragment(const char *id, SharedPtr<IFragment> &out) override;
    // Inside a branch a non-path fragment is recorded in the branch; a path fragment goes to
    // the main tables at once and cancels the branch's deletion of it. Properties, when the
    // fragment has any, replace the stored ones; without any the stored ones stay (none after
    // a deletion, in a branch as without one).
    int putFragment(const SharedPtr<IFragment> &fragment) override;
    // The storage's name deletes every fragment (inside a branch: marks them deleted).
    int deleteFragment(const char *id) override;
    int getAllFragmentIds(std::vector<std::string> &out) override;
    int getFragmentIdsByProperty(const SharedPtr<IFragmentProperty> &property, std::vector<std::string> &out) override;
    // 3 while a branch is open or for an unknown relation.
    int getDependencies(const char *id, int relation, std::vector<std::string> &out) override;
    // The folder of the database file.
    boost::filesystem::path getLocation() override;
    int vacuum() override;
    // 11 when a branch exists.
    int createBranch() override;
    int hasBranch(bool &out) override;
    // Merges the branch and removes it in one transaction (a savepoint inside an open one);
    // on failure nothing changes and the branch stays. 12 without a branch. The files whose
    // removal the branch recorded go once the merge is committed.
    int commitBranch() override;
    int dropBranch() override;
    // 10 while a transaction is open (nothing is run). Until it ends the page cache may hold
    // the whole write (up to kTransactionCacheKiB) instead of spilling pages to the file,
    // and the savepoints' sub-journals stay in memory.
    int beginTransaction() override;
    // An own transaction in which a fragment's write takes no savepoint of its own. A path
    // fragment written inside it outlives a rollback (or a failed commit) of the batch.
    int beginBatchTransaction() override;
    // A commit that fails rolls the transaction back and answers the failure.
    int commitTransaction() override;
    int rollbackTransaction() override;
    int hasPendingChanges(bool &out) override;
    int getConfig(DBStorageConfig &out) override;
    // Copies this book's database and resource files into the target's folder and reopens
    // the target there (the caller's pointer is replaced); this object is closed afterwards
    // and its file has no branch. 13 for a target that is not a book database, 0 without
    // doing anything when both are in the same folder, 10 while either has a transaction
    // open (nothing is done), 7 when a copy fails (both storages are then open again as
    // they were).
    int saveAs(SharedPtr<IDBStorage> &target) override;
    int type() override { return kLocalSqlLiteDB; }
    int setCapabilities(const std::vector<StorageCapability> &capabilities) override;
    int getCapabilities(std::vector<StorageCapability> &out) override;

    // Sets the synchronous level and the busy timeout and makes the main tables; closes the
    // connection on failure.
    int initialize();
    // Closes the connection (0 when already closed).
    int close();
    bool isOpen() const { return m_connection != nullptr; }
    int getFragmentIdsByPayloadType(const char *payloadType, std::vector<std::string> &out);
    // Deletes the fragment together with a file of the book (a path relative to the
    // database's folder). Without a branch deferred is false and the caller removes the file
    // now; inside a branch the file is recorded with the deletion and removed once the
    // branch's commit is committed (a dropped branch keeps it).
    int deleteFragmentAndFile(const char *id, const std::string &file, bool &deferred);
    // The connection itself, for diagnostics and tests; null once closed.
    sqlite3 *connection() const { return m_connection; }

private:
    int execute(const char *sql);
    int step(sqlite3_stmt *statement);
    int runStatement(sqlite3_stmt *statement);
    int runQuery(int queryId);
    int bindText(sqlite3_stmt *statement, int index, const char *text);
    int bindInt(sqlite3_stmt *statement, int index, int value);
    int bindBlob(sqlite3_stmt *statement, int index, const void *data, int size);
    // Appends column 0 of every row.
    int collectIds(sqlite3_stmt *statement, std::vector<std::string> &out);

    int beginWrite(bool &outermost);
    int endWrite(bool outermost, int result);
    void undoWrite(bool outermost);
    // Inside a batch transaction a fragment's write runs without a savepoint of its own.
    bool inBatch() const;
    // Ends an own transaction's state and gives the page cache and the temporary data
    // their settings back.
    void endOwnTransaction();
    // Writes again, each in a transaction of its own, the path fragments a rolled-back batch
    // held.
    void restorePaths(std::vector<SharedPtr<IFragment>> &paths);
    // The integer value of a pragma (0 when it cannot be read).
    int pragmaValue(const char *name);

    // The statement of a fragment write: inside a batch the fragment and property inserts
    // stay checked out from one fragment to the next (given back when the transaction
    // ends); any other is checked out into handle.
    int writeStatement(int queryId, StatementHandle &handle, sqlite3_stmt *&out);
    int writeFragmentRow(int queryId, const char *id, IPayload &payload);
    int writeFragmentProperties(int queryId, const char *id, const FragmentPropertyVector &properties);
    // Both run the id's delete statement of the query id.
    int deleteFragmentRows(int queryId, const char *id);
    int deleteFragment(const char *id, const std::string *file);
    // Removes the files named by the paths (relative to the database's folder).
    void removeFiles(const std::vector<std::string> &files);
    int deleteFragmentProperties(int queryId, const char *id) { return deleteFragmentRows(queryId, id); }
    // Whether the main table may hold properties of the id: false only inside an own
    // transaction that began with few ids holding properties, none of them this one, and
    // gave it none since.
    int mayHoldProperties(const char *id, bool &out);
    bool isWholeBookId(const char *id) const;
    int reopen();
    // Notes which file the connection opened, found again by it when its folder was renamed.
    void noteOpenedFile();
    // Whether path names the file the connection opened.
    bool isOpenedFile(const std::string &path) const;

    std::map<int, std::string> m_relations;
    std::string m_name;
    std::string m_path;
    sqlite3 *m_connection;
    // The device and inode of the opened file; m_fileKnown false when it could not be read.
    bool m_fileKnown = false;
    unsigned long long m_fileDevice = 0;
    unsigned long long m_fileInode = 0;
    DBStorageConfig m_config;
    PreparedStatementPool m_pool;
    // Files of a branch committed inside an open transaction: removed when it commits.
    std::vector<std::string> m_filesAfterCommit;
    // A transaction begun by beginTransaction is open; whether the branch tables exist, once
    // asked inside it (-1: not yet). Others cannot change the schema while it holds its
    // read lock: the answer holds until it ends unless this storage changes the branch.
    bool m_ownTransaction = false;
    int m_branchKnown = -1;
    // Begun by beginBatchTransaction: the caller undoes failed writes with the transaction.
    bool m_batch = false;
    // Path fragments written inside the batch: their files are in place, so their rows are
    // written again should the batch be rolled back.
    std::vector<SharedPtr<IFragment>> m_batchPaths;
    // Inside an own transaction: whether every id with properties in the main table is
    // known (-1: not asked yet, 0: too many to list), and the hashes of those ids, with the
    // ids given properties since (an id sharing a hash is only cleared without need).
    int m_propertiesKnown = -1;
    // Hashes in one table of slots (open addressing): no allocation per id.
    class HashSet {
    public:
        // Adds the hash: false when it was there already.
        bool insert(std::size_t hash);
        void clear();

    private:
        // Room for twice as many (at least 64); what is held stays when that fails.
        void grow();
        std::vector<std::size_t> m_slots;  // 0: free (a hash of 0 is held as 1)
        std::size_t m_count = 0;
    };
    HashSet m_propertyIds;
    // The page cache's size (SQLite's cache_size) and where temporary data went
    // (temp_store) before the own transaction changed them.
    int m_cacheSize = 0;
    int m_tempStore = 0;
    // The batch's fragment and property inserts, kept checked out while it runs.
    std::unique_ptr<StatementHandle> m_batchFragmentStatement;
    std::unique_ptr<StatementHandle> m_batchPropertyStatement;
};

}  // namespace quorsdk

#endif
