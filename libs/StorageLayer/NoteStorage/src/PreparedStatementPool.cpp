/*
 * Keeps prepared SQLite statements for reuse, keyed by query id. A caller checks a statement out
 * into a StatementHandle. The handle gives it back when it is destroyed or reused, and the
 * statement then waits in the idle list of its id or is finalized when that list is full. The SQL
 * texts come from one table built once per process. The pool's mutex guards the idle lists and the
 * connection pointer; a checked-out statement is in no list, so no second handle can get it.
 */
#include "PreparedStatementPool.h"

#include <new>

#include <sqlite3.h>

#include "IDBStorage.h"
#include "SDKLog.h"
#include "SqlStatements.h"

namespace quorsdk {

// The version is part of the key, so "insert or replace" replaces a row only when key and version
// both match; one key can stand with several versions.
const char *const gSqlCreateCapabilitiesTableQuery =
    "create table if not exists capabilities(key varchar(20), version smallint, primary key (key, version))";
const char *const gSqlCreateFragmentTableQuery =
    "create table if not exists fragments(id varchar(100), payload_type varchar(10), payload_value blob, primary "
    "key (id))";
// All three columns form the key: an id may have several values under one key, such as two "child"
// rows, while an exact repeat is a conflict that "insert or ignore" skips.
const char *const gSqlCreateFragmentPropertiesTableQuery =
    "create table if not exists fragment_properties(id varchar(100), key varchar(100), value varchar(100), primary "
    "key (id, key, value))";
// The mark "deleted" is 0 for a written fragment, 1 for a deleted one and 2 for one written after
// its deletion. Without "if not exists", creating the table a second time fails. Despite its name
// it is an ordinary table of the database file and outlives the connection.
const char *const gSqlCreateTempFragmentTableQuery =
    "create table tmp_fragments(id varchar(100), payload_type varchar(10), payload_value blob, deleted smallint, "
    "primary key (id))";
// An id without rows here had no properties written in the branch; the merge then leaves its
// committed properties alone unless its mark in tmp_fragments is 1 or 2.
const char *const gSqlCreateTempFragmentPropertiesTableQuery =
    "create table tmp_fragment_properties(id varchar(100), key varchar(100), value varchar(100), primary key (id, "
    "key, value))";

namespace {

// Say fragment a has the committed property child=p. A branch deletion stores mark 1, and a bare
// write after it finds that mark and stores 2. At the merge kQueryMergeClearProperties removes
// child=p because of the 2, and kQueryMergeWrites copies the new payload because the mark is not
// 1. With mark 0 the same bare write would leave child=p in place.
StatementTable makeStatementTable()
{
    // The branch write needs the id twice and therefore numbers its parameters. The recursive
    // query takes the start id first and the link key second; its "union" drops ids already found,
    // so links from a to b and from b to a give a and b and then end.
    return StatementTable{
        {kQuerySelectCapabilities, "select key, version from capabilities"},
        {kQuerySelectFragment, "select f.payload_type, f.payload_value from fragments f where f.id = ?"},
        {kQuerySelectIdsByPayloadType, "select id from fragments f where f.payload_type = ?"},
        {kQuerySelectIdsByProperty, "select id from fragment_properties where key = ? and value = ?"},
        {kQueryPutCapability, "insert or replace into capabilities(key, version) values(?, ?)"},
        {kQueryPutFragment, "insert or replace into fragments(id, payload_type, payload_value) values(?, ?, ?)"},
        {kQueryPutProperty, "insert or ignore into fragment_properties(id, key, value) values(?, ?, ?)"},
        {kQueryDeleteAllFragments, "delete from fragments"},
        {kQueryDeleteAllProperties, "delete from fragment_properties"},
        {kQueryDeleteFragment, "delete from fragments where id = ?"},
        {kQueryDeleteProperties, "delete from fragment_properties where id = ?"},
        {kQueryIdsWithProperties, "select distinct id from fragment_properties limit ?"},
        {kQuerySelectAllIds, "select id from fragments where id != 'max_id'"},
        {kQueryDependencies,
         "with recursive dependencies(n) as ( values(?) union select fp.value from fragment_properties fp, "
         "dependencies d where fp.id = d.n and fp.key=? ) select distinct n from dependencies"},
        {kQueryMergeDeletions, "delete from fragments where id in (select id from tmp_fragments where deleted = 1)"},
        // Only "child" links name other fragments; other values that equal an id are not links.
        {kQueryMergeDeletedProperties,
         "with deleted_fragments(id) as (select id from tmp_fragments where deleted = 1) delete from "
         "fragment_properties where (id in (select id from deleted_fragments)) or (key = 'child' and value in "
         "(select id from deleted_fragments))"},
        {kQueryBranchDeleteFragment, "insert or replace into tmp_fragments(id, deleted) values(?, 1)"},
        // A write after a deletion in the same branch is marked 2: the committed properties
        // go at commit, as they would have gone with the deletion.
        {kQueryBranchPutFragment,
         "insert or replace into tmp_fragments(id, payload_type, payload_value, deleted) values(?1, ?2, ?3, case "
         "when exists(select 1 from tmp_fragments where id = ?1 and deleted != 0) then 2 else 0 end)"},
        {kQueryBranchPutProperty, "insert or replace into tmp_fragment_properties(id, key, value) values(?, ?, ?)"},
        {kQueryBranchDeleteProperties, "delete from tmp_fragment_properties where id = ?"},
        {kQueryMergeWrites,
         "insert or replace into fragments(id, payload_type, payload_value) select id, payload_type, payload_value "
         "from tmp_fragments where deleted != 1"},
        {kQueryMergeClearProperties,
         "delete from fragment_properties where id in (select id from tmp_fragment_properties) or id in (select id "
         "from tmp_fragments where deleted = 2)"},
        // The book's own id written with properties in the branch emptied the property table.
        {kQueryMergeClearAllProperties,
         "delete from fragment_properties where exists(select 1 from tmp_fragment_properties where id = ?)"},
        {kQueryMergeProperties,
         "insert or replace into fragment_properties(id, key, value) select id, key, value from "
         "tmp_fragment_properties where id in (select id from tmp_fragments where deleted != 1)"},
        {kQueryVacuum, "vacuum"},
        {kQueryDropBranchFragments, "drop table if exists tmp_fragments"},
        {kQueryDropBranchProperties, "drop table if exists tmp_fragment_properties"},
        {kQueryBegin, "begin transaction"},
        {kQueryRollback, "rollback transaction"},
        {kQueryCommit, "commit transaction"},
        {kQueryHasPendingChanges, "select exists(select 1 from tmp_fragments limit 1)"},
        {kQueryHasBranch, "select name from sqlite_master where type='table' and name='tmp_fragments'"},
        {kQuerySavepoint, "savepoint fragment_write"},
        {kQueryReleaseSavepoint, "release savepoint fragment_write"},
        {kQueryRollbackToSavepoint, "rollback transaction to savepoint fragment_write"},
        {kQueryBranchDeleteAllPending,
         "update tmp_fragments set payload_type = null, payload_value = null, deleted = 1"},
        {kQueryBranchDeleteAllFragments, "insert or replace into tmp_fragments(id, deleted) select id, 1 from fragments"},
        {kQueryBranchDeleteAllProperties, "delete from tmp_fragment_properties"},
        // A deletion that also removes a file keeps the file's path with it until the commit.
        {kQueryBranchDeleteWithFile,
         "insert or replace into tmp_fragments(id, payload_type, payload_value, deleted) values(?, 'path', ?, 1)"},
        {kQueryBranchRemovedFiles,
         "select payload_value from tmp_fragments where deleted = 1 and payload_type = 'path'"},
        {kQueryBranchForgetDeletion, "delete from tmp_fragments where id = ? and deleted = 1"},
    };
}

struct SqliteErrorRow {
    int sqlite;
    int storage;
};

// SQLITE_DONE counts as success while SQLITE_ROW has a result of its own, so whoever steps a
// statement can tell a row from the end. A code without a row here becomes kDBFailure.
constexpr SqliteErrorRow kSqliteErrors[] = {
    {SQLITE_OK, kDBOk},        {SQLITE_ROW, kDBRow},          {SQLITE_DONE, kDBOk},
    {SQLITE_ERROR, kDBFailure}, {SQLITE_BUSY, kDBBusy},       {SQLITE_NOMEM, kDBNoMemory},
    {SQLITE_INTERRUPT, kDBInterrupted}, {SQLITE_IOERR, kDBIOError}, {SQLITE_CORRUPT, kDBIOError},
    {SQLITE_FULL, kDBFull},    {SQLITE_CANTOPEN, kDBIOError},
};

// Built during start-up at the latest.
const bool g_statementTableReady = (sqlStatementTable(), true);

}  // namespace

// The local static is built on the first call, even one from another file's static initializer,
// and C++ lets one thread build it while others wait.
const StatementTable &sqlStatementTable()
{
    static const StatementTable table = makeStatementTable();
    return table;
}

int mapSqliteError(int sqliteCode)
{
    // Extended result codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266,
    // and 266 & 0xFF is 10, which is SQLITE_IOERR.
    int primary = sqliteCode & 0xFF;
    for (const SqliteErrorRow &row : kSqliteErrors)
        if (row.sqlite == primary) return row.storage;
    return kDBFailure;
}

// ---- handle

StatementHandle::~StatementHandle()
{
    // checkOut sets m_filled and checkIn leaves it set, so a handle released early gets past this
    // test and release() then does nothing.
    if (!m_filled) {
        sdkLog(0, __FILE__, __LINE__, "%s:%s", kLogError, "Trying to checkin uninitlialized object ");
        return;
    }
    release();
}

void StatementHandle::release()
{
    // checkIn clears m_pool, so a second release has no effect.
    if (m_pool) m_pool->checkIn(*this);
}

// ---- pool

PreparedStatementPool::PreparedStatementPool(sqlite3 *connection, const StatementTable *table, uint16_t idleLimit)
    : m_idleLimit(idleLimit), m_connection(connection), m_table(table)
{
}

PreparedStatementPool::~PreparedStatementPool()
{
    // Idle statements must be finalized before their connection is closed: sqlite3_close answers
    // SQLITE_BUSY while one is left.
    close();
}

void PreparedStatementPool::discard(PooledStatement *pooled)
{
    if (!pooled) return;
    if (pooled->statement) sqlite3_finalize(pooled->statement);
    delete pooled;
}

// Called with m_mutex held. The lists are emptied after the loop because their pointers are no
// longer valid by then.
void PreparedStatementPool::discardIdle()
{
    for (auto &entry : m_idle)
        for (PooledStatement *pooled : entry.second) discard(pooled);
    m_idle.clear();
}

// Reuses an idle statement of this id or prepares a new one. After a failed prepare the handle
// still holds an entry, but one without a statement, so the result must be checked before the
// statement is used.
int PreparedStatementPool::checkOut(int queryId, StatementHandle &handle)
{
    // Done before the lock is taken, because checkIn locks the same mutex. A statement of the same
    // id given back here can be the very one taken below.
    if (handle.m_pool) handle.release();
    ScopedMutexLock lock(&m_mutex);
    auto found = m_idle.find(queryId);
    if (found != m_idle.end() && !found->second.empty()) {
        handle.m_pool = this;
        handle.m_pooled = found->second.back();
        handle.m_filled = true;
        found->second.pop_back();
        return kDBOk;
    }
    PooledStatement *pooled = new PooledStatement{nullptr, queryId};
    if (!pooled) return kDBNoMemory;
    // The handle is filled before the prepare so that a failure leaks nothing: checkIn later finds
    // an entry without a statement and deletes it.
    handle.m_pool = this;
    handle.m_pooled = pooled;
    handle.m_filled = true;
    if (!m_connection) return kDBFailure;
    return prepareQuery(queryId, pooled);
}

// A pool without a table and an id without a text both end in kDBNoSuchQuery.
int PreparedStatementPool::prepareQuery(int queryId, PooledStatement *pooled)
{
    if (m_table) {
        auto found = m_table->find(queryId);
        if (found != m_table->end()) return prepare(found->second, pooled);
    }
    sdkLog(0, __FILE__, __LINE__, "%s:no such query : %d\r", kLogError, queryId);
    return kDBNoSuchQuery;
}

int PreparedStatementPool::prepare(const char *sql, PooledStatement *pooled)
{
    if (!sql) return kDBFailure;
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(m_connection, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sdkLog(0, __FILE__, __LINE__, "%s:query : %s prepare statement failure, error code : %d\r", kLogError, sql,
               rc);
        if (statement) sqlite3_finalize(statement);
        return mapSqliteError(rc);
    }
    // Set on success alone; a null statement is how checkIn recognizes an entry not worth keeping.
    pooled->statement = statement;
    return kDBOk;
}

int PreparedStatementPool::checkIn(StatementHandle &handle)
{
    PooledStatement *pooled = handle.m_pooled;
    // The handle is detached first, so it is empty on every path below.
    handle.m_pool = nullptr;
    handle.m_pooled = nullptr;
    if (!pooled) return kDBOk;
    ScopedMutexLock lock(&m_mutex);
    // With the connection gone, as after close(), a statement coming back late is finalized
    // instead of kept.
    if (!pooled->statement || !m_connection) {
        discard(pooled);
        return kDBOk;
    }
    // The reset ends the statement's run, so that it holds no read lock while idle. Bound values
    // survive a reset: the next user has to bind every parameter again.
    sqlite3_reset(pooled->statement);
    bool keep = false;
    // The map entry and the list may need memory. This code runs from the handle's destructor,
    // where an escaping exception would end the program; on bad_alloc the statement is dropped
    // instead.
    try {
        std::vector<PooledStatement *> &idle = m_idle[pooled->queryId];
        // With a limit of 2, a third statement of the same id is finalized; a limit of 0 keeps
        // none.
        if (idle.size() < m_idleLimit) {
            if (idle.capacity() < m_idleLimit) idle.reserve(m_idleLimit);
            idle.push_back(pooled);
            keep = true;
        }
    } catch (const std::bad_alloc &) {
    }
    if (!keep) discard(pooled);
    return kDBOk;
}

void PreparedStatementPool::close()
{
    // Statements still checked out are not touched here; checkIn finalizes them when they return.
    attach(nullptr);
}

void PreparedStatementPool::attach(sqlite3 *connection)
{
    ScopedMutexLock lock(&m_mutex);
    // The idle statements belong to the old connection and would be useless with the new one.
    discardIdle();
    m_connection = connection;
}

// Counts waiting statements; those checked out are not included.
std::size_t PreparedStatementPool::idleCount(int queryId)
{
    ScopedMutexLock lock(&m_mutex);
    auto found = m_idle.find(queryId);
    return found == m_idle.end() ? 0 : found->second.size();
}

}  // namespace quorsdk
