/*
 * Exercises a pool that lends prepared SQLite statements by query id, and the mapping from SQLite
 * codes to storage results. Each pool test gets its own in-memory database and a pool over a
 * three-query table. A statement goes out through checkOut into a StatementHandle and comes back
 * when the handle is released or destroyed, so the inner blocks decide when returns happen. The
 * idle counts, statement pointers and captured log lines then show what the pool did.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "IDBStorage.h"
#include "LogCapture.h"
#include "PreparedStatementPool.h"

using namespace quorsdk;

namespace {

// Query 2 yields 1, 2, 3 in order, so a statement's position shows in its next row. Query 3 cannot
// be prepared until a test creates its table.
const StatementTable kTable = {
    {1, "select 1"},
    {2, "select x from numbers order by x"},
    {3, "select * from no_such_table"},
};

class StatementPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open_v2(":memory:", &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(connection, "create table numbers(x int); insert into numbers values (1), (2), (3)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        pool.reset(new PreparedStatementPool(connection, &kTable, 3));
    }
    void TearDown() override
    {
        // The pool goes before the connection because sqlite3_close answers SQLITE_BUSY while a
        // prepared statement is still open.
        pool.reset();
        EXPECT_EQ(sqlite3_close(connection), SQLITE_OK);  // every statement was finalized
    }

    sqlite3 *connection = nullptr;
    std::unique_ptr<PreparedStatementPool> pool;
};

}  // namespace

TEST_F(StatementPoolTest, UnknownQueryIdIsReportedByNumber)
{
    quorsdk_test::LogCapture log;
    {
        // This handle dies before the log is read, so the single expected line also shows that a
        // failed checkout adds no second message on destruction.
        StatementHandle handle;
        EXPECT_EQ(pool->checkOut(99, handle), kDBNoSuchQuery);
        EXPECT_EQ(handle.get(), nullptr);
    }
    EXPECT_EQ(pool->idleCount(99), 0u);
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"ERROR::no such query : 99\r"}));

    // The book database's own table has no query 1.
    PreparedStatementPool bookPool(connection, &sqlStatementTable(), 3);
    quorsdk_test::LogCapture again;
    StatementHandle handle;
    EXPECT_EQ(bookPool.checkOut(1, handle), kDBNoSuchQuery);
    EXPECT_EQ(again.taken(), (std::vector<std::string>{"ERROR::no such query : 1\r"}));
}

TEST_F(StatementPoolTest, IdleStatementsPerQueryStopAtTheLimit)
{
    const struct {
        int concurrent;
        std::size_t idleAfter;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {6, 3}};
    for (const auto &c : cases) {
        // A fresh pool per case keeps idle statements of the previous case out of the count. With
        // 4 concurrent handles, none is idle inside the block; at its end four come back and three
        // stay.
        pool.reset(new PreparedStatementPool(connection, &kTable, 3));
        {
            std::vector<std::unique_ptr<StatementHandle>> handles;
            std::vector<sqlite3_stmt *> seen;
            for (int i = 0; i < c.concurrent; ++i) {
                handles.emplace_back(new StatementHandle);
                ASSERT_EQ(pool->checkOut(1, *handles.back()), 0);
                seen.push_back(handles.back()->get());
            }
            // Each concurrent user has a statement of its own.
            for (std::size_t i = 0; i < seen.size(); ++i)
                for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
            EXPECT_EQ(pool->idleCount(1), 0u);
        }
        EXPECT_EQ(pool->idleCount(1), c.idleAfter) << c.concurrent;
    }
}

// Four threads that hold a statement of one query at the same time get four statements;
// three stay idle afterwards.
TEST_F(StatementPoolTest, FourThreadsHoldingOneQueryLeaveThreeIdle)
{
    std::mutex lock;
    std::condition_variable allHolding;
    int holding = 0;
    std::set<sqlite3_stmt *> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            StatementHandle handle;
            int rc = pool->checkOut(1, handle);
            std::unique_lock<std::mutex> guard(lock);
            // A non-fatal check, so a failed checkout still reaches the increment below and the
            // other threads are not left waiting for a fourth holder.
            EXPECT_EQ(rc, 0);
            seen.insert(handle.get());
            ++holding;
            allHolding.notify_all();
            // Nobody returns a statement until all four have one. Without this wait an early
            // finisher's statement could be lent again and fewer than four pointers would be seen.
            allHolding.wait(guard, [&] { return holding == 4; });
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.count(nullptr), 0u);
    EXPECT_EQ(pool->idleCount(1), 3u);
}

TEST_F(StatementPoolTest, ThreadsNeverShareAStatement)
{
    std::mutex lock;
    std::set<sqlite3_stmt *> inUse;
    bool shared = false;
    int failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                StatementHandle handle;
                if (pool->checkOut(1, handle) != 0) {
                    std::lock_guard<std::mutex> guard(lock);
                    ++failures;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (!inUse.insert(handle.get()).second) shared = true;
                }
                sqlite3_step(handle.get());
                // Declared after the handle, the guard is destroyed first. The pointer therefore
                // leaves inUse before the statement goes back; the other order could report
                // sharing when the next borrower inserts it.
                std::lock_guard<std::mutex> guard(lock);
                inUse.erase(handle.get());
            }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_FALSE(shared);
    EXPECT_EQ(failures, 0);
    // The exact count depends on how far the threads overlapped: one if they never did, three at
    // most because of the limit.
    EXPECT_LE(pool->idleCount(1), 3u);
    EXPECT_GE(pool->idleCount(1), 1u);
}

TEST_F(StatementPoolTest, ReturnedStatementIsReusedFromTheStart)
{
    sqlite3_stmt *first = nullptr;
    {
        StatementHandle handle;
        ASSERT_EQ(pool->checkOut(2, handle), 0);
        first = handle.get();
        ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(first, 0), 1);
        // Leaves the statement on row 2, so without a reset the next borrower's first step would
        // give 3 instead of 1.
        ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);
    }
    StatementHandle handle;
    ASSERT_EQ(pool->checkOut(2, handle), 0);
    EXPECT_EQ(handle.get(), first);
    ASSERT_EQ(sqlite3_step(handle.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(handle.get(), 0), 1);
}

TEST_F(StatementPoolTest, FailedPreparationIsDroppedAndTriedAgain)
{
    quorsdk_test::LogCapture log;
    // Two rounds give two log lines, which shows that the second checkout prepares again.
    for (int round = 0; round < 2; ++round) {
        StatementHandle handle;
        EXPECT_EQ(pool->checkOut(3, handle), kDBFailure);
        EXPECT_EQ(handle.get(), nullptr);
    }
    EXPECT_EQ(pool->idleCount(3), 0u);
    std::vector<std::string> lines = log.taken();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ERROR::query : select * from no_such_table prepare statement failure, error code : 1\r");

    ASSERT_EQ(sqlite3_exec(connection, "create table no_such_table(y)", nullptr, nullptr, nullptr), SQLITE_OK);
    StatementHandle handle;
    EXPECT_EQ(pool->checkOut(3, handle), 0);
    EXPECT_NE(handle.get(), nullptr);
}

TEST_F(StatementPoolTest, HandleThatWasNeverFilledIsLogged)
{
    quorsdk_test::LogCapture log;
    { StatementHandle unused; }
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"ERROR::Trying to checkin uninitlialized object "}));
}

TEST_F(StatementPoolTest, ClosedPoolPreparesNothing)
{
    {
        // Leaves one idle statement of query 1 for close to drop, and proves that the query can be
        // prepared, so its later failure comes from closing.
        StatementHandle handle;
        ASSERT_EQ(pool->checkOut(1, handle), 0);
    }
    StatementHandle held;
    ASSERT_EQ(pool->checkOut(2, held), 0);
    pool->close();
    EXPECT_EQ(pool->idleCount(1), 0u);
    StatementHandle handle;
    EXPECT_EQ(pool->checkOut(1, handle), kDBFailure);
    EXPECT_EQ(handle.get(), nullptr);
    // A statement that comes back after close is finalized, not kept.
    held.release();
    // The count shows only that the statement was not kept; that it was finalized shows in
    // TearDown, where sqlite3_close must succeed.
    EXPECT_EQ(pool->idleCount(2), 0u);
}

TEST(SqliteErrorMap, CodesMapToStorageResults)
{
    // SQLITE_IOERR_WRITE is an extended code, 10 | (3 << 8) = 778, and must give the same 7 as its
    // primary code SQLITE_IOERR. SQLITE_LOCKED gives the general 3, not the 8 of SQLITE_BUSY.
    const struct {
        int sqlite;
        int storage;
    } cases[] = {
        {SQLITE_OK, 0},       {SQLITE_ROW, 1},   {SQLITE_DONE, 0},      {SQLITE_ERROR, 3},
        {SQLITE_BUSY, 8},     {SQLITE_NOMEM, 4}, {SQLITE_INTERRUPT, 9}, {SQLITE_IOERR, 7},
        {SQLITE_IOERR_WRITE, 7}, {SQLITE_CORRUPT, 7}, {SQLITE_FULL, 6},  {SQLITE_CANTOPEN, 7},
        {SQLITE_LOCKED, 3},   {SQLITE_NOTADB, 3}, {SQLITE_MISUSE, 3},  {SQLITE_CONSTRAINT, 3},
    };
    for (const auto &c : cases) EXPECT_EQ(mapSqliteError(c.sqlite), c.storage) << c.sqlite;
}
