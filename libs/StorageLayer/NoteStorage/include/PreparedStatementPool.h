// Prepared SQL statements of one database connection, kept for reuse: an operation checks a
// statement out by query id, binds and steps it, and the handle checks it back in (reset)
// when the operation leaves. The pool also keeps two threads off one statement.
#ifndef QUORSDK_PREPAREDSTATEMENTPOOL_H
#define QUORSDK_PREPAREDSTATEMENTPOOL_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorsdk {

// Query id to SQL text.
typedef std::unordered_map<int, const char *> StatementTable;

// The book database's statements, built before first use and never changed.
QUORSDK_API const StatementTable &sqlStatementTable();
// An SQLite result code as a storage result code.
QUORSDK_API int mapSqliteError(int sqliteCode);

struct PooledStatement {
    QUORSDK_DECLARE_ALLOCATION
    sqlite3_stmt *statement;
    int queryId;
};

class PreparedStatementPool;

// Held by one operation; giving it up checks the statement back in.
class QUORSDK_API StatementHandle {
public:
    StatementHandle() : m_pool(nullptr), m_pooled(nullptr), m_filled(false) {}
    // Checks the statement in; a handle that was never filled is logged.
    ~StatementHandle();
    StatementHandle(const StatementHandle &) = delete;
    StatementHandle &operator=(const StatementHandle &) = delete;

    sqlite3_stmt *get() const { return m_pooled ? m_pooled->statement : nullptr; }
    // Checks the statement in now.
    void release();

private:
    friend class PreparedStatementPool;
    PreparedStatementPool *m_pool;
    PooledStatement *m_pooled;
    bool m_filled;
};

class QUORSDK_API PreparedStatementPool {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The connection is not owned; the table must outlive the pool.
    PreparedStatementPool(sqlite3 *connection, const StatementTable *table, uint16_t idleLimit);
    ~PreparedStatementPool();
    PreparedStatementPool(const PreparedStatementPool &) = delete;
    PreparedStatementPool &operator=(const PreparedStatementPool &) = delete;

    // An idle statement of the id, or a newly prepared one: 0; 14 for an id the table lacks,
    // 3 once the pool is closed, else the mapped preparation error. The handle is filled
    // in every case.
    int checkOut(int queryId, StatementHandle &handle);
    // Resets the statement and keeps it while fewer than the limit of its id are idle; a
    // statement that never prepared, or one coming back after close, is dropped. 0.
    int checkIn(StatementHandle &handle);
    // Finalizes every idle statement and forgets the connection: later check-outs answer 3.
    void close();
    // Works on this connection from now on (after close).
    void attach(sqlite3 *connection);

    std::size_t idleCount(int queryId);

private:
    int prepareQuery(int queryId, PooledStatement *pooled);
    int prepare(const char *sql, PooledStatement *pooled);
    void discard(PooledStatement *pooled);
    // Finalizes every idle statement; the caller holds the lock.
    void discardIdle();

    // The idle statements of each query, the last checked in first out: checking out and in
    // moves no memory once a query's list has its room.
    std::unordered_map<int, std::vector<PooledStatement *>> m_idle;
    uint16_t m_idleLimit;
    sqlite3 *m_connection;
    const StatementTable *m_table;
    Mutex m_mutex;
};

}  // namespace quorsdk

#endif
