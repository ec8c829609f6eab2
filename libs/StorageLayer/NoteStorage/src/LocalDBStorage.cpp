/*
 * Keeps a book's fragments, their properties and its capabilities in one SQLite file, running
 * prepared statements checked out of a statement pool. An opener connects and sets the database up
 * before use; a storage can also start closed and be connected later through its stored path.
 * Writes of fragments run in a savepoint of their own, or join the open transaction of a batch,
 * which keeps its two write statements checked out between calls. While a branch exists, writes
 * and deletions go to the branch's statements instead, except that path payloads still go to the
 * main ones. SQLite results are mapped to the storage's own codes, where zero is success and a
 * fetched row has its own non-zero code.
 */
#include "LocalDBStorage.h"

#include <cstring>
#include <new>
#include <string_view>

#include <sqlite3.h>
#include <sys/stat.h>

#include "FileSystemUtils.h"
#include "FragmentFromBytes.h"
#include "SDKLog.h"
#include "SqlStatements.h"

namespace fs = boost::filesystem;

namespace quorsdk {

namespace {

// Gives an empty blob a non-null address, because SQLite binds NULL when the data pointer is null,
// whatever the size.
const unsigned char kNoBytes[1] = {0};

// The hashes are compared only with others made in the same process, so they must not be stored:
// std::hash promises no stable value between runs.
std::size_t idHash(std::string_view id)
{
    return std::hash<std::string_view>()(id);
}

// Without a connection there is no stored error text, so the generic text for the result code is
// used; with one, rc is ignored and the connection's latest error is reported.
const char *messageOf(sqlite3 *connection, int rc)
{
    return connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
}

// Opens (creating when missing) the database file: kDBOk with the connection, else the
// mapped failure with nothing open.
int openConnection(const std::string &file, sqlite3 *&out)
{
    out = nullptr;
    sqlite3 *connection = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:Can't open/create database: %s\n\r", kLogError, messageOf(connection, rc));
        // SQLite usually hands back a connection even when opening fails, and it has to be closed.
        // The message is read before this, and closing a null connection does nothing.
        sqlite3_close_v2(connection);
        return mapSqliteError(rc);
    }
    // The file may come from anyone: its schema (triggers, views) may not call functions or
    // virtual tables with side effects, and SQL cannot corrupt the file on purpose.
    if ((rc = sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr)) != SQLITE_OK ||
        (rc = sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr)) != SQLITE_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:Can't configure database: %s\n\r", kLogError, messageOf(connection, rc));
        sqlite3_close_v2(connection);
        return mapSqliteError(rc);
    }
    out = connection;
    return kDBOk;
}

}  // namespace

// When the file can't be opened, out is left as it was. Once the storage exists, out is set before
// initialize() runs, so a failure there leaves out holding a storage that has closed its
// connection again; the return code has to be checked, not just the pointer.
int openLocalDBStorage(SharedPtr<IDBStorage> &out, const std::string &path, const std::string &name,
                       const DBStorageConfig &config)
{
    std::string file = FileSystemUtils::nativePath(path.c_str());
    sqlite3 *connection = nullptr;
    int rc = openConnection(file, connection);
    if (rc != kDBOk) return rc;
    LocalDBStorage *storage = new LocalDBStorage(connection, file, name, config);
    if (!storage) {
        sqlite3_close_v2(connection);
        return kDBNoMemory;
    }
    try {
        out = SharedPtr<IDBStorage>(storage);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    return storage->initialize();
}

// Builds the storage without touching the file: calls that need a connection return kDBFailure
// until reopen() opens the stored path.
int closedLocalDBStorage(SharedPtr<IDBStorage> &out, const std::string &path, const std::string &name,
                         const DBStorageConfig &config)
{
    LocalDBStorage *storage = new LocalDBStorage(nullptr, FileSystemUtils::nativePath(path.c_str()), name, config);
    if (!storage) return kDBNoMemory;
    try {
        out = SharedPtr<IDBStorage>(storage);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    return kDBOk;
}

LocalDBStorage::LocalDBStorage(sqlite3 *connection, const std::string &path, const std::string &name,
                               const DBStorageConfig &config)
    : m_relations{{kRelationChild, kFragmentChild}, {kRelationElementType, kFragmentElementType}},
      m_name(name),
      m_path(path),
      m_connection(connection),
      m_config(config),
      m_pool(connection, &sqlStatementTable(), 3)
{
    if (m_connection) noteOpenedFile();
}

// Records the device and inode numbers of the file at m_path, which identify it independently of
// its name. They are taken anew on each successful open, since another file may have come to stand
// at the path while the storage was closed. When stat fails the file counts as unknown and matches
// nothing.
void LocalDBStorage::noteOpenedFile()
{
    struct stat info;
    m_fileKnown = ::stat(m_path.c_str(), &info) == 0;
    m_fileDevice = m_fileKnown ? static_cast<unsigned long long>(info.st_dev) : 0;
    m_fileInode = m_fileKnown ? static_cast<unsigned long long>(info.st_ino) : 0;
}

// Compares identity, not spelling: a link or another path to the same file matches, while a new
// file put in place of the opened one does not, although its path is equal.
bool LocalDBStorage::isOpenedFile(const std::string &path) const
{
    struct stat info;
    return m_fileKnown && ::stat(path.c_str(), &info) == 0 &&
           static_cast<unsigned long long>(info.st_dev) == m_fileDevice &&
           static_cast<unsigned long long>(info.st_ino) == m_fileInode;
}

LocalDBStorage::~LocalDBStorage()
{
    close();
}

// ---- connection

int LocalDBStorage::initialize()
{
    if (!m_connection) return kDBFailure;
    int mode = 2;
    int rc = m_config.getSynchronousMode(mode);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error synchronousMode :- %d\r", kLogError, mode);
        close();
        return rc;
    }
    const char *pragma = nullptr;
    switch (mode) {
    case 0: pragma = "PRAGMA synchronous = OFF"; break;
    case 1: pragma = "PRAGMA synchronous = NORMAL"; break;
    case 2: pragma = "PRAGMA synchronous = FULL"; break;
    default:
        sdkLog(0, __FILE__, __LINE__, "%s:Error synchronousMode query:- %s\r", kLogError, "");
        close();
        return kDBNotSupported;
    }
    if ((rc = execute(pragma)) != 0) {
        close();
        return rc;
    }
    // Another connection reading or writing the book makes statements wait a while instead
    // of failing at once.
    int timeout = 0;
    // A timeout of zero or less is passed as 0, which turns waiting off: a locked database is then
    // reported at once.
    m_config.getBusyTimeout(timeout);
    if ((rc = mapSqliteError(sqlite3_busy_timeout(m_connection, timeout > 0 ? timeout : 0))) != 0) {
        close();
        return rc;
    }
    struct {
        const char *name;
        const char *sql;
    } const tables[] = {
        {"gSqlCreateCapabilitiesTableQuery", gSqlCreateCapabilitiesTableQuery},
        {"gSqlCreateFragmentTableQuery", gSqlCreateFragmentTableQuery},
        {"gSqlCreateFragmentPropertiesTableQuery", gSqlCreateFragmentPropertiesTableQuery},
    };
    // One transaction for all tables: a new book costs one synced commit, not one per table.
    if ((rc = execute("BEGIN")) != 0) {
        close();
        return rc;
    }
    for (const auto &table : tables) {
        sdkLog(0, __FILE__, __LINE__, "%s:%s :- %s\r", kLogInfo, table.name, table.sql);
        if ((rc = execute(table.sql)) != 0) {
            execute("ROLLBACK");
            close();
            return rc;
        }
    }
    if ((rc = execute("COMMIT")) != 0) {
        // A COMMIT that fails, for example because the file is busy, can leave the transaction
        // open. Autocommit being off shows that; if SQLite has already rolled back, another
        // ROLLBACK would itself be an error.
        if (!sqlite3_get_autocommit(m_connection)) execute("ROLLBACK");
        close();
        return rc;
    }
    return 0;
}

// The order matters: the transaction ends while its statements can still run, the pool then lets
// go of its statements, and the connection goes last. m_connection becomes null even when SQLite
// reports an error, so a second call, such as the destructor's, returns 0 without doing anything.
int LocalDBStorage::close()
{
    if (!m_connection) return 0;
    m_filesAfterCommit.clear();
    endOwnTransaction();
    m_pool.close();
    int rc = sqlite3_close_v2(m_connection);
    m_connection = nullptr;
    if (rc != SQLITE_OK)
        sdkLog(0, __FILE__, __LINE__, "%s:sqlite3_close_v2 not able to close database connection - result code : %d\n\r",
               kLogWarn, rc);
    return mapSqliteError(rc);
}

// Does nothing on an open storage. The pool must be given the new connection before any statement
// is checked out, as its former one is gone. If initialize() fails it closes the storage again, so
// a later call can start over.
int LocalDBStorage::reopen()
{
    if (m_connection) return 0;
    sqlite3 *connection = nullptr;
    int rc = openConnection(m_path, connection);
    if (rc != kDBOk) return rc;
    m_connection = connection;
    m_pool.attach(connection);
    noteOpenedFile();
    return initialize();
}

// ---- statements

int LocalDBStorage::execute(const char *sql)
{
    if (!m_connection) return kDBFailure;
    char *message = nullptr;
    int rc = sqlite3_exec(m_connection, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && rc != SQLITE_ROW)
        sdkLog(0, __FILE__, __LINE__, "%s:statement %s execution failed - SQL error: %s\n\r", kLogError, sql,
               message ? message : messageOf(m_connection, rc));
    sqlite3_free(message);
    return mapSqliteError(rc);
}

// Leaves the statement where it stands, so that the columns of a fetched row can be read. The
// caller resets it or gives its handle back.
int LocalDBStorage::step(sqlite3_stmt *statement)
{
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        sdkLog(0, __FILE__, __LINE__, "%s:step stmt SQL error: %s\n\r", kLogError, messageOf(m_connection, rc));
    return mapSqliteError(rc);
}

// Runs a statement once and resets it, which makes a fetched row unreadable; it suits statements
// that return no rows, as callers take any non-zero result, kDBRow too, for a failure. The result
// and message are taken before the reset. Bindings survive it, which writeFragmentProperties()
// relies on.
int LocalDBStorage::runStatement(sqlite3_stmt *statement)
{
    sdkLog(0, __FILE__, __LINE__, "%s:starting executing statement for db file %s\r", kLogInfo, m_path.c_str());
    int rc = mapSqliteError(sqlite3_step(statement));
    if (rc != kDBOk && rc != kDBRow)
        sdkLog(0, __FILE__, __LINE__,
               "%s:could not execute statement, please check if some transactions are still active :- %s\n\r",
               kLogError, messageOf(m_connection, rc));
    sqlite3_reset(statement);
    sdkLog(0, __FILE__, __LINE__, "%s:finished executing statement for db file %s\r", kLogInfo, m_path.c_str());
    return rc;
}

int LocalDBStorage::runQuery(int queryId)
{
    StatementHandle handle;
    int rc = m_pool.checkOut(queryId, handle);
    if (rc != 0) return rc;
    return runStatement(handle.get());
}

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy: the text must stay alive and
// unchanged until the statement has run or the parameter is bound again. The length -1 reads up to
// the first zero byte, and a null text binds NULL.
int LocalDBStorage::bindText(sqlite3_stmt *statement, int index, const char *text)
{
    int rc = sqlite3_bind_text(statement, index, text, -1, SQLITE_STATIC);
    if (rc != SQLITE_OK)
        sdkLog(0, __FILE__, __LINE__, "%s:text bind stmt SQL error: %s\n\r", kLogError, messageOf(m_connection, rc));
    return mapSqliteError(rc);
}

int LocalDBStorage::bindInt(sqlite3_stmt *statement, int index, int value)
{
    int rc = sqlite3_bind_int(statement, index, value);
    if (rc != SQLITE_OK)
        sdkLog(0, __FILE__, __LINE__, "%s:int bind stmt SQL error: %s\n\r", kLogError, messageOf(m_connection, rc));
    return mapSqliteError(rc);
}

// A zero-length blob is bound as an empty blob, not as NULL.
int LocalDBStorage::bindBlob(sqlite3_stmt *statement, int index, const void *data, int size)
{
    int rc = sqlite3_bind_blob(statement, index, data && size > 0 ? data : kNoBytes, size > 0 ? size : 0,
                               SQLITE_STATIC);
    if (rc != SQLITE_OK)
        sdkLog(0, __FILE__, __LINE__, "%s:blob bind stmt SQL error: %s\n\r", kLogError, messageOf(m_connection, rc));
    return mapSqliteError(rc);
}

// Appends to out without clearing it, so ids read before an error stay in it. The end of the rows
// maps to 0, which is how the loop reports success. The length is asked for after the text, since
// fetching the text may convert the value and change its size; a NULL id becomes an empty string.
int LocalDBStorage::collectIds(sqlite3_stmt *statement, std::vector<std::string> &out)
{
    for (;;) {
        int rc = step(statement);
        if (rc != kDBRow) return rc;
        const unsigned char *text = sqlite3_column_text(statement, 0);
        int length = sqlite3_column_bytes(statement, 0);
        try {
            out.emplace_back(text ? reinterpret_cast<const char *>(text) : "", text ? length : 0);
        } catch (const std::bad_alloc &) {
            return kDBNoMemory;
        }
    }
}

// ---- writes in one savepoint

int LocalDBStorage::beginWrite(bool &outermost)
{
    outermost = sqlite3_get_autocommit(m_connection) != 0;
    return runQuery(kQuerySavepoint);
}

// Releasing an outermost savepoint commits, so the release can fail like any commit and then leads
// to the undo as well. The code returned is that of the first failure; how the undo went is not
// reported.
int LocalDBStorage::endWrite(bool outermost, int result)
{
    if (result == 0) {
        result = runQuery(kQueryReleaseSavepoint);
        if (result == 0) return 0;
    }
    undoWrite(outermost);
    return result;
}

void LocalDBStorage::undoWrite(bool outermost)
{
    // SQLite may already have rolled the whole transaction back.
    if (!m_connection || sqlite3_get_autocommit(m_connection)) return;
    // An outermost write owns the whole transaction and rolls it back. A nested one may only undo
    // its own part: rolling back to a savepoint leaves it on SQLite's stack, so it is released
    // too, and the surrounding transaction goes on.
    if (outermost) {
        runQuery(kQueryRollback);
    } else {
        runQuery(kQueryRollbackToSavepoint);
        runQuery(kQueryReleaseSavepoint);
    }
}

// The flags alone are not enough: SQLite can roll a transaction back by itself on some errors, and
// autocommit is then on again although the flags still say batch. Writes would otherwise go
// without a savepoint and expect a commit that never comes.
bool LocalDBStorage::inBatch() const
{
    return m_batch && m_ownTransaction && m_connection && !sqlite3_get_autocommit(m_connection);
}

// Lets putFragment() skip a delete for an id that has no stored properties. The answer errs
// towards true: outside the storage's own transaction it is true at once, and two ids with the
// same hash only cost a needless delete. A false answer also records the id, so writing the same
// id twice in a transaction gives false, then true. m_propertiesKnown is negative before the list
// is read, 1 when it can be used and 0 when it can't.
int LocalDBStorage::mayHoldProperties(const char *id, bool &out)
{
    out = true;
    if (!m_ownTransaction || !m_connection || sqlite3_get_autocommit(m_connection)) return 0;
    if (m_propertiesKnown < 0) {
        // Read inside the transaction: no other connection can write until it ends. A book
        // with many ids holding properties is not listed; its ids are all cleared.
        std::vector<std::string> ids;
        StatementHandle handle;
        int rc = m_pool.checkOut(kQueryIdsWithProperties, handle);
        if (rc == 0) rc = bindInt(handle.get(), 1, static_cast<int>(kListedPropertyIds));
        if (rc == 0) rc = collectIds(handle.get(), ids);
        if (rc != 0) return rc;
        // A list that reaches the limit may have been cut short, so it can't prove that an id is
        // absent; only a shorter one is used.
        m_propertiesKnown = ids.size() < kListedPropertyIds ? 1 : 0;
        try {
            if (m_propertiesKnown)
                for (const std::string &listed : ids) m_propertyIds.insert(idHash(listed));
        } catch (const std::bad_alloc &) {
            // A partly filled set would wrongly report ids as having no properties, so it is
            // emptied and marked unusable.
            m_propertiesKnown = 0;
            m_propertyIds.clear();
            return kDBNoMemory;
        }
    }
    if (m_propertiesKnown == 0) return 0;
    try {
        out = !m_propertyIds.insert(idHash(id));
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    return 0;
}

// Returns true when the hash was new. Zero marks an empty slot, so a hash of 0 is stored as 1.
// Collisions move on to the next slot, wrapping at the end, and the search stops because at least
// half of the slots stay empty.
bool LocalDBStorage::HashSet::insert(std::size_t hash)
{
    if (hash == 0) hash = 1;
    // Grows from the first insert on: with no slots, 2 > 0 makes 64. The 32nd entry still fits, as
    // 64 > 64 is false; the 33rd gives 66 > 64 and doubles the table to 128. This comes before the
    // search, so a duplicate can trigger it too.
    if ((m_count + 1) * 2 > m_slots.size()) grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == hash) return false;
        if (m_slots[i] == 0) {
            m_slots[i] = hash;
            ++m_count;
            return true;
        }
    }
}

// Swapping with an empty vector gives the memory back, which vector::clear() would not do.
void LocalDBStorage::HashSet::clear()
{
    std::vector<std::size_t>().swap(m_slots);
    m_count = 0;
}

// The size stays a power of two, so that size - 1 works as a mask in place of a modulo. Every hash
// is placed afresh, because its slot depends on the size. The old table is replaced only at the
// end, so a failed allocation leaves the set intact.
void LocalDBStorage::HashSet::grow()
{
    std::vector<std::size_t> slots(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t hash : m_slots) {
        if (hash == 0) continue;
        std::size_t i = hash & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = hash;
    }
    m_slots.swap(slots);
}

// ---- fragments

const char *LocalDBStorage::getName()
{
    return m_name.c_str();
}

// The storage's own name used as an id stands for the whole book in writes and deletions. An empty
// name matches no id, not even an empty one.
bool LocalDBStorage::isWholeBookId(const char *id) const
{
    return !m_name.empty() && m_name == id;
}

int LocalDBStorage::getFragment(const char *id, SharedPtr<IFragment> &out)
{
    if (!m_connection || !id) return kDBFailure;
    StatementHandle handle;
    int rc = m_pool.checkOut(kQuerySelectFragment, handle);
    if (rc != 0) return rc;
    sqlite3_stmt *statement = handle.get();
    if ((rc = bindText(statement, 1, id)) != 0) return rc;
    rc = step(statement);
    // The statement ended without a row, so there is no such fragment; that success code must not
    // reach the caller, who would expect out to be set.
    if (rc == kDBOk) return kDBFailure;
    if (rc != kDBRow) return rc;

    const unsigned char *kind = sqlite3_column_text(statement, 0);
    int kindLength = sqlite3_column_bytes(statement, 0);
    int type = kind && kindLength == 4 && std::memcmp(kind, "path", 4) == 0 ? kPayloadPath : kPayloadObject;
    const void *bytes = sqlite3_column_blob(statement, 1);
    int size = sqlite3_column_bytes(statement, 1);
    // At least one byte is requested, so that an empty payload still gets a buffer and null can
    // only mean that memory ran out.
    void *buffer = sdkAlloc(size > 0 ? static_cast<std::size_t>(size) : 1, __FILE__, __LINE__);
    if (!buffer) return kDBNoMemory;
    if (size > 0 && bytes) std::memcpy(buffer, bytes, static_cast<std::size_t>(size));
    // The column pointers are valid only until the statement is stepped, reset or finalized, so
    // the bytes are copied before the statement is given back.
    handle.release();

    return makeNoteFragment(out, id, buffer, size, type);
}

// In a batch, the main fragment and property writes reuse one statement each, which stays checked
// out between calls, and handle stays empty. Otherwise handle owns the statement, so the caller
// must keep it as long as it uses out. A kept handle is stored only after its checkout succeeded,
// so a failure is tried again at the next write.
int LocalDBStorage::writeStatement(int queryId, StatementHandle &handle, sqlite3_stmt *&out)
{
    out = nullptr;
    std::unique_ptr<StatementHandle> *kept = nullptr;
    if (inBatch() && queryId == kQueryPutFragment) kept = &m_batchFragmentStatement;
    if (inBatch() && queryId == kQueryPutProperty) kept = &m_batchPropertyStatement;
    if (!kept) {
        int rc = m_pool.checkOut(queryId, handle);
        out = handle.get();
        return rc;
    }
    if (!*kept) {
        std::unique_ptr<StatementHandle> fresh(new (std::nothrow) StatementHandle());
        if (!fresh) return kDBNoMemory;
        int rc = m_pool.checkOut(queryId, *fresh);
        if (rc != 0) return rc;
        *kept = std::move(fresh);
    }
    out = (*kept)->get();
    return 0;
}

int LocalDBStorage::writeFragmentRow(int queryId, const char *id, IPayload &payload)
{
    StatementHandle handle;
    sqlite3_stmt *statement = nullptr;
    int rc = writeStatement(queryId, handle, statement);
    if (rc != 0) return rc;
    if ((rc = bindText(statement, 1, id)) != 0) return rc;
    if ((rc = bindText(statement, 2, payload.getType() == kPayloadPath ? "path" : "blob")) != 0) return rc;
    if ((rc = bindBlob(statement, 3, payload.getData(), payload.getSize())) != 0) return rc;
    return runStatement(statement);
}

int LocalDBStorage::writeFragmentProperties(int queryId, const char *id, const FragmentPropertyVector &properties)
{
    StatementHandle handle;
    sqlite3_stmt *statement = nullptr;
    int rc = writeStatement(queryId, handle, statement);
    if (rc != 0) return rc;
    // A reset keeps the bindings: the id is bound once, and a key only when it differs from
    // the row's before (a fragment's children share theirs).
    if ((rc = bindText(statement, 1, id)) != 0) return rc;
    const std::string *boundKey = nullptr;
    for (const SharedPtr<IFragmentProperty> &property : properties) {
        if (!property) continue;
        const std::string &key = property->getKey();
        // With keys a, a, b the key is bound for the first and third row only. Null entries are
        // skipped and leave the bindings as they are.
        if (!boundKey || *boundKey != key) {
            if ((rc = bindText(statement, 2, key.c_str())) != 0) return rc;
            boundKey = &key;
        }
        if ((rc = bindText(statement, 3, property->getValue().c_str())) != 0) return rc;
        if ((rc = runStatement(statement)) != 0) return rc;
    }
    return 0;
}

// Binds the id to the statement's only parameter and runs it.
int LocalDBStorage::deleteFragmentRows(int queryId, const char *id)
{
    StatementHandle handle;
    int rc = m_pool.checkOut(queryId, handle);
    if (rc != 0) return rc;
    if ((rc = bindText(handle.get(), 1, id)) != 0) return rc;
    return runStatement(handle.get());
}

// Writes the row first, then replaces the properties: the old ones are cleared before the new ones
// go in. A fragment with no properties, or an empty list, leaves the stored ones untouched.
// Outside a batch this is all or nothing through the savepoint; in a batch the statements already
// run stay in the open transaction when a later one fails.
int LocalDBStorage::putFragment(const SharedPtr<IFragment> &fragment)
{
    if (!m_connection || !fragment) return kDBFailure;
    SharedPtr<IPayload> payload;
    fragment->getPayload(payload);
    const char *id = fragment->getId();
    if (!payload || !id) return kDBFailure;

    bool branch = false;
    int rc = hasBranch(branch);
    if (rc != 0) return rc;
    // A path payload is written to the main tables even while a branch exists, so it counts as not
    // being in the branch.
    bool inBranch = branch && payload->getType() != kPayloadPath;
    SharedPtr<FragmentPropertyVector> properties = fragment->getProperties();

    // The book's own id written with properties empties the whole property table first (in
    // a branch: the branch's, and the main one at the commit). Otherwise an id that cannot
    // have stored properties has none to clear.
    const bool wholeBook = isWholeBookId(id);
    bool stored = true;
    if (!inBranch && !wholeBook && properties && !properties->empty() && (rc = mayHoldProperties(id, stored)) != 0)
        return rc;

    const bool batched = inBatch();
    bool outermost = false;
    if (!batched && (rc = beginWrite(outermost)) != 0) return rc;
    rc = writeFragmentRow(inBranch ? kQueryBranchPutFragment : kQueryPutFragment, id, *payload);
    // A path fragment written now outlives an earlier deletion in the branch.
    if (rc == 0 && branch && !inBranch) rc = deleteFragmentRows(kQueryBranchForgetDeletion, id);
    if (rc == 0 && properties && !properties->empty()) {
        if (wholeBook)
            rc = runQuery(inBranch ? kQueryBranchDeleteAllProperties : kQueryDeleteAllProperties);
        else if (stored)
            rc = deleteFragmentProperties(inBranch ? kQueryBranchDeleteProperties : kQueryDeleteProperties, id);
        if (rc == 0)
            rc = writeFragmentProperties(inBranch ? kQueryBranchPutProperty : kQueryPutProperty, id, *properties);
    }
    if (rc == 0 && batched && payload->getType() == kPayloadPath) {
        try {
            m_batchPaths.push_back(fragment);
        } catch (const std::bad_alloc &) {
            // This is reached only in a batch, where beginWrite() was not called, so there is no
            // savepoint to end.
            return kDBNoMemory;
        }
    }
    return batched ? rc : endWrite(outermost, rc);
}

int LocalDBStorage::deleteFragment(const char *id)
{
    return deleteFragment(id, nullptr);
}

// Does not touch the file itself. With a branch, its path is stored with the deletion and deferred
// becomes true; otherwise deferred stays false and the file is left to the caller. It is false
// after a failure too.
int LocalDBStorage::deleteFragmentAndFile(const char *id, const std::string &file, bool &deferred)
{
    deferred = false;
    bool branch = false;
    int rc = m_connection ? hasBranch(branch) : kDBFailure;
    if (rc != 0) return rc;
    rc = deleteFragment(id, branch ? &file : nullptr);
    if (rc == 0) deferred = branch;
    return rc;
}

// A null file means that no path is recorded with the deletion. The list of batch paths is walked
// from the end, so that erasing an entry does not shift those still to be visited. As in
// putFragment(), a call outside a batch gets its own savepoint, so rows and properties go together
// or not at all.
int LocalDBStorage::deleteFragment(const char *id, const std::string *file)
{
    if (!m_connection || !id) return kDBFailure;
    bool branch = false;
    int rc = hasBranch(branch);
    if (rc != 0) return rc;

    const bool batched = inBatch();
    bool outermost = false;
    if (!batched && (rc = beginWrite(outermost)) != 0) return rc;
    // A path deleted in the batch is not written again after a rollback.
    for (std::size_t i = m_batchPaths.size(); i-- > 0;)
        if (isWholeBookId(id) || std::strcmp(m_batchPaths[i]->getId(), id) == 0)
            m_batchPaths.erase(m_batchPaths.begin() + static_cast<std::ptrdiff_t>(i));
    if (isWholeBookId(id)) {
        if (branch) {
            rc = runQuery(kQueryBranchDeleteAllPending);
            if (rc == 0) rc = runQuery(kQueryBranchDeleteAllFragments);
            if (rc == 0) rc = runQuery(kQueryBranchDeleteAllProperties);
        } else {
            rc = runQuery(kQueryDeleteAllFragments);
            if (rc == 0) rc = runQuery(kQueryDeleteAllProperties);
        }
    } else if (branch) {
        // The branch's own properties of the fragment go with it: a later write does not
        // bring them back.
        if (file) {
            StatementHandle handle;
            rc = m_pool.checkOut(kQueryBranchDeleteWithFile, handle);
            if (rc == 0) rc = bindText(handle.get(), 1, id);
            if (rc == 0) rc = bindText(handle.get(), 2, file->c_str());
            if (rc == 0) rc = runStatement(handle.get());
        } else {
            rc = deleteFragmentRows(kQueryBranchDeleteFragment, id);
        }
        if (rc == 0) rc = deleteFragmentProperties(kQueryBranchDeleteProperties, id);
    } else {
        rc = deleteFragmentRows(kQueryDeleteFragment, id);
        if (rc == 0) rc = deleteFragmentProperties(kQueryDeleteProperties, id);
    }
    return batched ? rc : endWrite(outermost, rc);
}

int LocalDBStorage::getAllFragmentIds(std::vector<std::string> &out)
{
    if (!m_connection) return kDBFailure;
    StatementHandle handle;
    int rc = m_pool.checkOut(kQuerySelectAllIds, handle);
    if (rc != 0) return rc;
    return collectIds(handle.get(), out);
}

int LocalDBStorage::getFragmentIdsByProperty(const SharedPtr<IFragmentProperty> &property,
                                             std::vector<std::string> &out)
{
    if (!m_connection || !property) return kDBFailure;
    StatementHandle handle;
    int rc = m_pool.checkOut(kQuerySelectIdsByProperty, handle);
    if (rc != 0) return rc;
    if ((rc = bindText(handle.get(), 1, property->getKey().c_str())) != 0) return rc;
    if ((rc = bindText(handle.get(), 2, property->getValue().c_str())) != 0) return rc;
    return collectIds(handle.get(), out);
}

int LocalDBStorage::getFragmentIdsByPayloadType(const char *payloadType, std::vector<std::string> &out)
{
    if (!m_connection || !payloadType) return kDBFailure;
    StatementHandle handle;
    int rc = m_pool.checkOut(kQuerySelectIdsByPayloadType, handle);
    if (rc != 0) return rc;
    if ((rc = bindText(handle.get(), 1, payloadType)) != 0) return rc;
    return collectIds(handle.get(), out);
}

// Refused while a branch exists. The relation number is turned into a property key through
// m_relations, for example kRelationChild into kFragmentChild, and that key is bound next to the
// id; a number not in the map is a failure, not an empty result.
int LocalDBStorage::getDependencies(const char *id, int relation, std::vector<std::string> &out)
{
    if (!m_connection || !id) return kDBFailure;
    bool branch = false;
    int rc = hasBranch(branch);
    if (rc != 0) return rc;
    if (branch) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to execute getDependencies due to branch status :%d\r", kLogError,
               1);
        return kDBFailure;
    }
    StatementHandle handle;
    if ((rc = m_pool.checkOut(kQueryDependencies, handle)) != 0) return rc;
    if ((rc = bindText(handle.get(), 1, id)) != 0) return rc;
    auto found = m_relations.find(relation);
    if (found == m_relations.end()) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unkown Relation Parameter ERROR :%d\r", kLogError, relation);
        return kDBFailure;
    }
    if ((rc = bindText(handle.get(), 2, found->second.c_str())) != 0) return rc;
    return collectIds(handle.get(), out);
}

fs::path LocalDBStorage::getLocation()
{
    return fs::path(m_path).parent_path();
}

int LocalDBStorage::getConfig(DBStorageConfig &out)
{
    out = m_config;
    return 0;
}

// ---- capabilities

int LocalDBStorage::setCapabilities(const std::vector<StorageCapability> &capabilities)
{
    if (!m_connection) return kDBFailure;
    if (capabilities.empty()) return 0;
    StatementHandle handle;
    int rc = m_pool.checkOut(kQueryPutCapability, handle);
    if (rc != 0) return rc;
    sqlite3_stmt *statement = handle.get();
    for (const StorageCapability &capability : capabilities) {
        if ((rc = bindText(statement, 1, capability.name.c_str())) != 0) return rc;
        if ((rc = bindInt(statement, 2, capability.version)) != 0) return rc;
        rc = step(statement);
        // SQLite refuses new bindings on a statement that has been stepped but not reset, so the
        // next round depends on this, and it has to happen before the error return as well.
        sqlite3_reset(statement);
        if (rc != 0) return rc;
    }
    return 0;
}

// Appends name and version pairs to out without clearing it, so those read before an error remain.
// The end of the rows is the successful way out of the loop, and a NULL name is returned as an
// empty one.
int LocalDBStorage::getCapabilities(std::vector<StorageCapability> &out)
{
    if (!m_connection) return kDBFailure;
    StatementHandle handle;
    int rc = m_pool.checkOut(kQuerySelectCapabilities, handle);
    if (rc != 0) return rc;
    sqlite3_stmt *statement = handle.get();
    for (;;) {
        rc = step(statement);
        if (rc != kDBRow) return rc;
        const unsigned char *name = sqlite3_column_text(statement, 0);
        int length = sqlite3_column_bytes(statement, 0);
        try {
            out.emplace_back(std::string(name ? reinterpret_cast<const char *>(name) : "", name ? length : 0),
                             sqlite3_column_int(statement, 1));
        } catch (const std::bad_alloc &) {
            return kDBNoMemory;
        }
    }
}

}  // namespace quorsdk
