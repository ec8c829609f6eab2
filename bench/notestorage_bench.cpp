// The book database beside raw SQLite running the same statements on the same schema:
// autocommit puts (4 KiB, 3 properties), 10,000 puts in one transaction, random reads, and
// committing a branch of 1,000 and 10,000 pending fragments. Raw SQLite also runs the put
// without its savepoint (five commits instead of one). The file storage saves 500 fragments,
// a file each, and its index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "Fragment.h"
#include "IDBStorage.h"
#include "LocalDBStorage.h"
#include "NoteFragmentProperty.h"
#include "TestTempDir.h"

namespace {

using namespace quorsdk;

// The size of every payload, for the storage and for raw SQLite alike.
const int kPayloadSize = 4096;
const int kBookSize = 10000;

using folimor_test::TempDir;

// Both sides build their ids here, so the keys in both databases have the same form and length.
std::string idOf(int i)
{
    return "section_" + std::to_string(i);
}

const std::string &payloadBytes()
{
    // Generated once, on the first call, from a fixed seed. The reference stays valid for the rest
    // of the run, which lets RawBook bind the bytes without a copy.
    static const std::string bytes = [] {
        std::mt19937 rng(7);
        std::string s(kPayloadSize, '\0');
        for (char &c : s) c = static_cast<char>(rng());
        return s;
    }();
    return bytes;
}

// Builds a fragment with the same content as the rows of RawBook::put: section_5 gets an
// element_type and the children section_6 and section_7. The benchmarks that call it in a timed
// loop also measure this construction.
SharedPtr<IFragment> fragmentOf(int i)
{
    // Each fragment gets a buffer of its own from the SDK allocator, since the payload is created
    // around this memory.
    void *buffer = sdkAlloc(kPayloadSize, __FILE__, __LINE__);
    std::memcpy(buffer, payloadBytes().data(), kPayloadSize);
    SharedPtr<IPayload> payload;
    createNotePayload(payload, buffer, kPayloadSize, kPayloadObject);
    NoteFragment *fragment = new NoteFragment(idOf(i), payload);
    fragment->addProperty(SharedPtr<IFragmentProperty>(new NoteFragmentProperty("element_type", "section")));
    fragment->addProperty(SharedPtr<IFragmentProperty>(new NoteFragmentProperty("child", idOf(i + 1))));
    fragment->addProperty(SharedPtr<IFragmentProperty>(new NoteFragmentProperty("child", idOf(i + 2))));
    return SharedPtr<IFragment>(fragment);
}

SharedPtr<IDBStorage> openStorage(const std::string &path)
{
    SharedPtr<IDBStorage> db;
    // 0 means success; any other result gives an empty pointer.
    if (openLocalDBStorage(db, path, "book", DBStorageConfig()) != 0) return SharedPtr<IDBStorage>();
    return db;
}

// The same statements the storage runs, prepared once on a connection of its own.
class RawBook {
public:
    explicit RawBook(const std::string &path)
    {
        // Creates the file if it does not exist; a book written earlier by fillBook is opened as
        // it is.
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Makes each commit wait until the data is synced to disk. The setting belongs to the
        // connection and is not stored in the file.
        exec("PRAGMA synchronous = FULL");
        exec("create table if not exists capabilities(key varchar(20), version smallint, primary key (key, version))");
        exec("create table if not exists fragments(id varchar(100), payload_type varchar(10), payload_value blob, "
             "primary key (id))");
        // The key spans all three columns, so one fragment can have several child rows as long as
        // their values differ.
        exec("create table if not exists fragment_properties(id varchar(100), key varchar(100), value varchar(100), "
             "primary key (id, key, value))");
        // The tables must be created before this group: SQLite cannot prepare the select on
        // fragments while that table is missing.
        m_hasBranch = prepare("select name from sqlite_master where type='table' and name='tmp_fragments'");
        m_savepoint = prepare("savepoint fragment_write");
        m_release = prepare("release savepoint fragment_write");
        m_select = prepare("select f.payload_type, f.payload_value from fragments f where f.id = ?");
    }
    ~RawBook()
    {
        // Statements are finalized before the connection closes, because sqlite3_close_v2 keeps a
        // connection alive while any are left.
        for (sqlite3_stmt *s : m_statements) sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }

    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    // A row comes back only while tmp_fragments exists; otherwise the step ends with SQLITE_DONE.
    bool hasBranch() { return run(m_hasBranch) == SQLITE_ROW; }

    // A put: branch test, savepoint, fragment row, property rows, release. Without the
    // savepoint every statement is a commit of its own.
    void put(int i, bool branch, bool savepoint = true)
    {
        // Prepared on first use and not in the constructor, because the tmp_ tables exist only
        // between createBranch and commitBranch.
        sqlite3_stmt *row = branch ? statement(m_branchPut,
                                               "insert or replace into tmp_fragments(id, payload_type, payload_value, "
                                               "deleted) values(?, ?, ?, 0)")
                                   : statement(m_put, "insert or replace into fragments(id, payload_type, "
                                                      "payload_value) values(?, ?, ?)");
        // Removes the old properties first. Replacing alone would leave rows whose value is no
        // longer among the new ones, since the value is part of the key.
        sqlite3_stmt *clear = branch ? statement(m_branchClear, "delete from tmp_fragment_properties where id = ?")
                                     : statement(m_clear, "delete from fragment_properties where id = ?");
        sqlite3_stmt *property =
            branch ? statement(m_branchProperty,
                               "insert or replace into tmp_fragment_properties(id, key, value) values(?, ?, ?)")
                   : statement(m_property, "insert or replace into fragment_properties(id, key, value) values(?, ?, ?)");
        // The result is unused, as the branch argument has already chosen the tables; the query
        // runs for its cost.
        hasBranch();
        // Outside a transaction the savepoint opens one and its release commits it. Inside "begin
        // transaction" it only nests, and the commit comes later. Without it, the row, the delete
        // and the three properties commit separately, which makes five.
        if (savepoint) run(m_savepoint);
        std::string id = idOf(i);
        // SQLITE_STATIC means SQLite keeps the pointer and copies nothing, so id must live until
        // the statements have run. Later calls bind the parameters again before stepping.
        sqlite3_bind_text(row, 1, id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(row, 2, "blob", -1, SQLITE_STATIC);
        sqlite3_bind_blob(row, 3, payloadBytes().data(), kPayloadSize, SQLITE_STATIC);
        run(row);
        sqlite3_bind_text(clear, 1, id.c_str(), -1, SQLITE_STATIC);
        run(clear);
        // Held in a local array because the strings are bound without a copy and must outlast each
        // run(property).
        const std::string values[3][2] = {{"element_type", "section"}, {"child", idOf(i + 1)}, {"child", idOf(i + 2)}};
        for (const auto &p : values) {
            sqlite3_bind_text(property, 1, id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(property, 2, p[0].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(property, 3, p[1].c_str(), -1, SQLITE_STATIC);
            // run() also resets the statement; SQLite refuses new bindings on one that has been
            // stepped and not reset.
            run(property);
        }
        if (savepoint) run(m_release);
    }

    std::size_t get(int i)
    {
        std::string id = idOf(i);
        sqlite3_bind_text(m_select, 1, id.c_str(), -1, SQLITE_STATIC);
        // Stays 0 when the id is not found.
        std::size_t size = 0;
        if (sqlite3_step(m_select) == SQLITE_ROW) {
            // Columns count from 0, so 1 is payload_value. SQLite's pointer is valid only until
            // the statement is stepped or reset, hence the copy before the reset.
            const void *bytes = sqlite3_column_blob(m_select, 1);
            int n = sqlite3_column_bytes(m_select, 1);
            std::vector<char> copy(static_cast<const char *>(bytes), static_cast<const char *>(bytes) + n);
            size = copy.size();
        }
        // Ends the read, so the statement holds no lock and can take the next id.
        sqlite3_reset(m_select);
        return size;
    }

    void commitBranch()
    {
        // The order matters: fragments are copied or deleted while the tmp_ tables still exist,
        // old properties go before the new ones arrive, and the drops come last. The savepoint
        // makes it one commit. A deleted fragment also loses the child properties that point to
        // it, but put() writes deleted = 0, so in these benchmarks the delete steps for such
        // fragments find nothing.
        static const char *const merge[] = {
            "savepoint fragment_write",
            "insert or replace into fragments(id, payload_type, payload_value) select id, payload_type, payload_value "
            "from tmp_fragments where deleted = 0",
            "delete from fragments where id in (select id from tmp_fragments where deleted = 1)",
            "delete from fragment_properties where id in (select id from tmp_fragment_properties)",
            "insert or replace into fragment_properties(id, key, value) select id, key, value from "
            "tmp_fragment_properties where id in (select id from tmp_fragments where deleted = 0)",
            "with deleted_fragments(id) as (select id from tmp_fragments where deleted = 1) delete from "
            "fragment_properties where (id in (select id from deleted_fragments)) or (key = 'child' and value in "
            "(select id from deleted_fragments))",
            "drop table if exists tmp_fragments",
            "drop table if exists tmp_fragment_properties",
            "release savepoint fragment_write",
        };
        // Each statement is prepared just before it runs and finalized right after, so preparation
        // is part of the measured commit. SQLite cannot drop a table while a read is active on the
        // connection; run() and get() reset their statements, so none is.
        for (const char *sql : merge) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
            sqlite3_step(s);
            sqlite3_finalize(s);
        }
    }

    void createBranch()
    {
        // Has no "if not exists": the previous branch must have been merged by commitBranch, which
        // drops both tables.
        exec("create table tmp_fragments(id varchar(100), payload_type varchar(10), payload_value blob, deleted "
             "smallint, primary key (id))");
        exec("create table tmp_fragment_properties(id varchar(100), key varchar(100), value varchar(100), primary key "
             "(id, key, value))");
        // Statements prepared against the other schema are prepared again.
        for (sqlite3_stmt **s : {&m_branchPut, &m_branchClear, &m_branchProperty})
            if (*s) {
                sqlite3_finalize(*s);
                // Taken off the list so that the destructor does not finalize it a second time.
                // The emptied slot makes statement() prepare it again on the next put.
                m_statements.erase(std::find(m_statements.begin(), m_statements.end(), *s));
                *s = nullptr;
            }
    }

private:
    // Every statement made here is also listed in m_statements, which the destructor uses to
    // finalize them.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        m_statements.push_back(s);
        return s;
    }
    // The slot is passed by reference, so the first call stores the statement in the member and
    // later calls reuse it.
    sqlite3_stmt *statement(sqlite3_stmt *&slot, const char *sql)
    {
        if (!slot) slot = prepare(sql);
        return slot;
    }
    // One step is enough: the writes finish in it, and hasBranch needs no more than the first row.
    // The step's result is saved before the reset.
    int run(sqlite3_stmt *s)
    {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc;
    }

    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
    sqlite3_stmt *m_hasBranch = nullptr, *m_savepoint = nullptr, *m_release = nullptr, *m_select = nullptr;
    sqlite3_stmt *m_put = nullptr, *m_clear = nullptr, *m_property = nullptr;
    sqlite3_stmt *m_branchPut = nullptr, *m_branchClear = nullptr, *m_branchProperty = nullptr;
};

// ---- autocommit puts (each one its own synchronous commit)

void BM_PutAutocommit_Storage(benchmark::State &state)
{
    // Declared first and so destroyed last, after the storage that uses the file in it has been
    // released.
    TempDir folder;
    SharedPtr<IDBStorage> db = openStorage(folder.file("book.ovlb"));
    int i = 0;
    for (auto _ : state) {
        // The ids repeat after 1,000 puts, so the book stops growing and later puts replace
        // existing rows.
        SharedPtr<IFragment> fragment = fragmentOf(i++ % 1000);
        if (db->putFragment(fragment) != 0) state.SkipWithError("put failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PutAutocommit_RawSqlite(benchmark::State &state)
{
    TempDir folder;
    RawBook raw(folder.file("book.ovlb"));
    int i = 0;
    // Uses the same cycle of ids as the storage benchmark, with the default savepoint, so each put
    // is one commit.
    for (auto _ : state) raw.put(i++ % 1000, false);
    state.SetItemsProcessed(state.iterations());
}

void BM_PutAutocommit_RawSqliteStatementCommits(benchmark::State &state)
{
    TempDir folder;
    RawBook raw(folder.file("book.ovlb"));
    int i = 0;
    // The last argument turns the savepoint off.
    for (auto _ : state) raw.put(i++ % 1000, false, false);
    state.SetItemsProcessed(state.iterations());
}

// ---- 10,000 puts in one transaction

void BM_PutInTransaction_Storage(benchmark::State &state)
{
    TempDir folder;
    SharedPtr<IDBStorage> db = openStorage(folder.file("book.ovlb"));
    for (auto _ : state) {
        db->beginTransaction();
        // The first iteration inserts the 10,000 fragments; the following ones replace them under
        // the same ids.
        for (int i = 0; i < kBookSize; ++i)
            if (db->putFragment(fragmentOf(i)) != 0) state.SkipWithError("put failed");
        if (db->commitTransaction() != 0) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * kBookSize);
}

void BM_PutInTransaction_RawSqlite(benchmark::State &state)
{
    TempDir folder;
    RawBook raw(folder.file("book.ovlb"));
    for (auto _ : state) {
        // The savepoints of the puts nest inside this transaction, so only the final commit waits
        // for the disk.
        raw.exec("begin transaction");
        for (int i = 0; i < kBookSize; ++i) raw.put(i, false);
        raw.exec("commit transaction");
    }
    state.SetItemsProcessed(state.iterations() * kBookSize);
}

// ---- random reads of a 10,000-fragment book

void fillBook(const std::string &path)
{
    // The connection closes when this returns, before the benchmark opens the file. Storage and
    // raw SQLite both start from a book written by this code.
    RawBook raw(path);
    raw.exec("begin transaction");
    for (int i = 0; i < kBookSize; ++i) raw.put(i, false);
    raw.exec("commit transaction");
}

void BM_GetRandom_Storage(benchmark::State &state)
{
    TempDir folder;
    fillBook(folder.file("book.ovlb"));
    SharedPtr<IDBStorage> db = openStorage(folder.file("book.ovlb"));
    // The same seed as in the raw benchmark, so both read the same sequence of ids.
    std::mt19937 rng(1);
    std::vector<std::string> ids;
    // The ids are prepared ahead, so the loop measures the lookup without building strings.
    for (int i = 0; i < kBookSize; ++i) ids.push_back(idOf(i));
    for (auto _ : state) {
        SharedPtr<IFragment> fragment;
        if (db->getFragment(ids[rng() % kBookSize].c_str(), fragment) != 0) state.SkipWithError("get failed");
        benchmark::DoNotOptimize(fragment);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetRandom_RawSqlite(benchmark::State &state)
{
    TempDir folder;
    fillBook(folder.file("book.ovlb"));
    RawBook raw(folder.file("book.ovlb"));
    std::mt19937 rng(1);
    for (auto _ : state) benchmark::DoNotOptimize(raw.get(static_cast<int>(rng() % kBookSize)));
    state.SetItemsProcessed(state.iterations());
}

// ---- committing a branch of N pending fragments over a committed book

void BM_CommitBranch_Storage(benchmark::State &state)
{
    const int pending = static_cast<int>(state.range(0));
    TempDir folder;
    fillBook(folder.file("book.ovlb"));
    SharedPtr<IDBStorage> db = openStorage(folder.file("book.ovlb"));
    for (auto _ : state) {
        // Filling the branch is left out of the timing; only the merge into the book is measured.
        state.PauseTiming();
        db->createBranch();
        db->beginTransaction();
        // 7 and 20,000 share no factor, so up to 20,000 pending fragments get distinct ids. With
        // 1,000 the highest is 6,993 and all replace fragments of the book; with 10,000 the ids
        // reach 19,999, so some are new.
        for (int i = 0; i < pending; ++i) db->putFragment(fragmentOf(i * 7 % (2 * kBookSize)));
        db->commitTransaction();
        state.ResumeTiming();
        if (db->commitBranch() != 0) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * pending);
}

void BM_CommitBranch_RawSqlite(benchmark::State &state)
{
    const int pending = static_cast<int>(state.range(0));
    TempDir folder;
    fillBook(folder.file("book.ovlb"));
    RawBook raw(folder.file("book.ovlb"));
    for (auto _ : state) {
        state.PauseTiming();
        // Creates the tables anew in each iteration, since commitBranch dropped them, and resets
        // the branch statements.
        raw.createBranch();
        raw.exec("begin transaction");
        // The third argument sends the rows to the tmp_ tables, with the same ids as in the
        // storage benchmark.
        for (int i = 0; i < pending; ++i) raw.put(i * 7 % (2 * kBookSize), true);
        raw.exec("commit transaction");
        state.ResumeTiming();
        raw.commitBranch();
    }
    state.SetItemsProcessed(state.iterations() * pending);
}

// ---- 500 fragments saved as files of their own, then the index

const int kFileBookSize = 500;

void BM_Put500_LocalFileStorage(benchmark::State &state)
{
    TempDir folder;
    SharedPtr<IDBStorage> files;
    if (createLocalFileStorage(files, folder.path(), "book") != 0) {
        state.SkipWithError("no storage");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kFileBookSize; ++i)
            if (files->putFragment(fragmentOf(i)) != 0) state.SkipWithError("put failed");
        // Saved once per iteration, after the 500 fragments. Its time is included, although the
        // item count covers only the fragments.
        if (files->saveIndex() != 0) state.SkipWithError("index failed");
    }
    state.SetItemsProcessed(state.iterations() * kFileBookSize);
}

}  // namespace

// Wall time throughout: synchronous commits wait for the disk, not the CPU.
BENCHMARK(BM_PutAutocommit_Storage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PutAutocommit_RawSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PutAutocommit_RawSqliteStatementCommits)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Three fixed iterations, since each one writes the whole book.
BENCHMARK(BM_PutInTransaction_Storage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PutInTransaction_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GetRandom_Storage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetRandom_RawSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Each Arg is a separate run, and its value reaches the benchmark as state.range(0), the number of
// pending fragments.
BENCHMARK(BM_CommitBranch_Storage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CommitBranch_RawSqlite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Put500_LocalFileStorage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
