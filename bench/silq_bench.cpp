// A 1000-page authored book: building it, 1000 random adds, moves and deletes each in its
// own undoable action, undoing all of them, redoing all of them, and saving. Beside it the
// same sequence on a std::vector of ids with the same undo log, and raw SQLite inserting
// the rows the save left in the book database, in one transaction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "Action.h"
#include "ActionProcessor.h"
#include "BookFactory.h"
#include "IDBStorage.h"
#include "SilqInterfaces.h"
#include "TestTempDir.h"

namespace {

using namespace silq;
using quorsdk::SharedPtr;

const int kPages = 1000;
const int kOperations = 1000;

enum Kind { kAdd, kMove, kDelete };

// For an add, a is the insert position and b stays 0; for a delete, a is the index removed. A move
// takes the item at a to the gap b, counted before the item is taken out, so b may equal the
// count.
struct Step {
    Kind kind;
    int32_t a;
    int32_t b;
};

// The same random steps for every run: indexes drawn against the count each step leaves.
const std::vector<Step> &steps()
{
    static const std::vector<Step> sequence = [] {
        // The seed is fixed and the C++ standard defines what mt19937 yields for it, so the
        // sequence does not depend on the machine.
        std::mt19937 rng(2024);
        std::vector<Step> out;
        int32_t count = kPages;
        for (int i = 0; i < kOperations; ++i) {
            Kind kind = static_cast<Kind>(rng() % 3);
            // A delete thus needs at least two items and leaves at least one, so the modulo by
            // count is never by zero and the book never runs empty.
            if (count < 2) kind = kAdd;
            Step step{kind, 0, 0};
            if (kind == kAdd) {
                // One more than the count, since a position past the last item is allowed: with
                // 1000 items the draw gives 0 to 1000.
                step.a = static_cast<int32_t>(rng() % (count + 1));
                ++count;
            } else if (kind == kMove) {
                step.a = static_cast<int32_t>(rng() % count);
                step.b = static_cast<int32_t>(rng() % (count + 1));
            } else {
                step.a = static_cast<int32_t>(rng() % count);
                --count;
            }
            out.push_back(step);
        }
        return out;
    }();
    return sequence;
}

// The edit has already been made by the time the processor runs this, with the action set on the
// book's context meanwhile, so execute has nothing left to do but return 0.
class EditAction : public tomecore::Action {
public:
    int execute() override { return 0; }
    bool isUndoable() override { return true; }
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each phase has its own clock and total, because the iteration's own time also takes in creating
// the folder, storage and book.
void BM_SilqBook(benchmark::State &state)
{
    double build = 0, edit = 0, undo = 0, redo = 0, save = 0;
    for (auto _ : state) {
        folimor_test::TempDir dir("silqbench");
        SharedPtr<quorsdk::IDBStorage> storage;
        SharedPtr<ISilqDigitalBook> book;
        if (ISilqObjectFactory::createStorage(dir.path().c_str(), "book", ISilqObjectFactory::kStorageDatabase,
                                              storage) != kError_Success ||
            openDigitalBook(storage, book) != kError_Success) {
            state.SkipWithError("no book");
            return;
        }
        SharedPtr<ISilqObjectFactory> factory;
        SharedPtr<ISilqReadingOrder> order;
        book->getObjectFactory(factory);
        book->getReadingOrder(order, 0);

        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPages; ++i) {
            SharedPtr<ISilqSection> section;
            factory->createSection(section, true);
            order->addSection(section, -1);
        }
        build += msSince(start);

        tomecore::ActionProcessor processor(kOperations + 1);
        SharedPtr<tomecore::IExecutionContext> context = book->getContext();
        // Kept to be put back after the edits, so that undo, redo and save do not run with the
        // last EditAction still current.
        SharedPtr<tomecore::Action> defaultAction = context->getAction();
        start = std::chrono::steady_clock::now();
        for (const Step &step : steps()) {
            // A new action per step makes each edit a separate entry to undo. It is set on the
            // context before the edit is made and goes to the processor afterwards.
            SharedPtr<tomecore::Action> action(new EditAction());
            context->setAction(action);
            if (step.kind == kAdd) {
                SharedPtr<ISilqSection> section;
                factory->createSection(section, true);
                order->addSection(section, step.a);
            } else if (step.kind == kMove) {
                order->moveSection(step.a, step.b);
            } else {
                order->deleteSection(order->getSectionAt(step.a));
            }
            processor.execute(action);
        }
        context->setAction(defaultAction);
        edit += msSince(start);

        start = std::chrono::steady_clock::now();
        // Runs until undo returns something other than 0, taking the history back one call at a
        // time; the redo loop below works the same way forwards.
        while (processor.undo() == 0) {
        }
        undo += msSince(start);
        start = std::chrono::steady_clock::now();
        while (processor.redo() == 0) {
        }
        redo += msSince(start);
        // The steps never leave fewer than one section, so a count of zero here points to a
        // history that did not replay.
        if (order->getSectionCount() <= 0) state.SkipWithError("empty order");

        start = std::chrono::steady_clock::now();
        if (book->save(0) != kError_Success) state.SkipWithError("save failed");
        save += msSince(start);
        // The operations point at the book: the history goes before the book does.
        processor.clear();
        book.reset();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = build / n;
    state.counters["edit_ms"] = edit / n;
    state.counters["undo_all_ms"] = undo / n;
    state.counters["redo_all_ms"] = redo / n;
    state.counters["save_ms"] = save / n;
    // Called once the loop has ended, when the handles local to each iteration are gone.
    quorsdk::BookFactory::terminate();
}
BENCHMARK(BM_SilqBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same steps on a vector of ids, each with its undo record.
void BM_VectorSequence(benchmark::State &state)
{
    double build = 0, edit = 0, undo = 0, redo = 0;
    for (auto _ : state) {
        std::vector<uint32_t> ids;
        uint32_t next = 1;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPages; ++i) ids.push_back(next++);
        build += msSince(start);

        // An add uses id and to, a delete id and from, a move from and to. Positions alone could
        // not undo a delete, which has to put back the id it removed.
        struct Done {
            Kind kind;
            uint32_t id;
            int32_t from;
            int32_t to;
        };
        std::vector<Done> log;
        auto apply = [&ids](Done &done) {
            if (done.kind == kAdd) {
                ids.insert(ids.begin() + std::min<std::size_t>(done.to, ids.size()), done.id);
            } else if (done.kind == kMove) {
                // The target counts positions before the erase, so moving forwards it drops by
                // one: 2 to 5 erases at 2 and inserts at 4, while 5 to 2 inserts at 2.
                uint32_t id = ids[done.from];
                ids.erase(ids.begin() + done.from);
                ids.insert(ids.begin() + (done.to > done.from ? done.to - 1 : done.to), id);
            } else {
                ids.erase(ids.begin() + done.from);
            }
        };
        start = std::chrono::steady_clock::now();
        for (const Step &step : steps()) {
            Done done{step.kind, 0, step.a, step.b};
            if (step.kind == kAdd) {
                done.id = next++;
                done.to = step.a;
            } else if (step.kind == kDelete) {
                done.id = ids[step.a];
            }
            if (step.kind == kMove && (step.a == step.b)) done.kind = kMove, done.to = done.from + 1;
            apply(done);
            log.push_back(done);
        }
        edit += msSince(start);
        start = std::chrono::steady_clock::now();
        // Newest first, since a record's positions hold only for the vector as that step left it.
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->kind == kAdd) {
                // Ids come from a counter and are not reused, so the search finds exactly the one
                // added.
                ids.erase(std::find(ids.begin(), ids.end(), it->id));
            } else if (it->kind == kMove) {
                // Where apply put the item: a move from 2 to 5 left it at 4, so it is erased there
                // and inserted back at 2.
                int32_t at = it->to > it->from ? it->to - 1 : it->to;
                uint32_t id = ids[at];
                ids.erase(ids.begin() + at);
                ids.insert(ids.begin() + it->from, id);
            } else {
                ids.insert(ids.begin() + it->from, it->id);
            }
        }
        undo += msSince(start);
        start = std::chrono::steady_clock::now();
        // The records keep their ids, so a redone add inserts the same id again and each later
        // record meets the vector it was made on.
        for (Done &done : log) apply(done);
        redo += msSince(start);
        benchmark::DoNotOptimize(ids.data());
    }
    double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = build / n;
    state.counters["edit_ms"] = edit / n;
    state.counters["undo_all_ms"] = undo / n;
    state.counters["redo_all_ms"] = redo / n;
}
BENCHMARK(BM_VectorSequence)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rows one saved run of the book benchmark leaves, inserted by raw SQLite into the same
// schema in one transaction.
struct Row {
    std::string id, type, payload;
};
struct Property {
    std::string id, key, value;
};

// Applies the same steps straight to the reading order, with no action or processor, then reads
// both tables back into memory through SQLite.
void savedRows(std::vector<Row> &rows, std::vector<Property> &properties)
{
    folimor_test::TempDir dir("silqrows");
    {
        // The inner block lets the book and storage handles go before the database is opened again
        // below, while dir keeps the folder.
        SharedPtr<quorsdk::IDBStorage> storage;
        SharedPtr<ISilqDigitalBook> book;
        ISilqObjectFactory::createStorage(dir.path().c_str(), "book", ISilqObjectFactory::kStorageDatabase, storage);
        openDigitalBook(storage, book);
        SharedPtr<ISilqObjectFactory> factory;
        SharedPtr<ISilqReadingOrder> order;
        book->getObjectFactory(factory);
        book->getReadingOrder(order, 0);
        for (int i = 0; i < kPages; ++i) {
            SharedPtr<ISilqSection> section;
            factory->createSection(section, true);
            order->addSection(section, -1);
        }
        for (const Step &step : steps()) {
            if (step.kind == kAdd) {
                SharedPtr<ISilqSection> section;
                factory->createSection(section, true);
                order->addSection(section, step.a);
            } else if (step.kind == kMove) {
                order->moveSection(step.a, step.b);
            } else {
                order->deleteSection(order->getSectionAt(step.a));
            }
        }
        book->save(0);
    }
    sqlite3 *db = nullptr;
    // Opened read-only without the create flag, so a missing file is an error and not a new empty
    // database.
    sqlite3_open_v2((dir.path() + "/book/book.ovlb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "select id, payload_type, payload_value from fragments", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [stmt](int col) {
            // SQLite gives a null pointer for NULL and for an empty blob; the empty string stands
            // in for it, with a length of 0. Taking the length from SQLite keeps zero bytes inside
            // a payload.
            const void *p = sqlite3_column_blob(stmt, col);
            return std::string(static_cast<const char *>(p ? p : ""), sqlite3_column_bytes(stmt, col));
        };
        rows.push_back({text(0), text(1), text(2)});
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "select id, key, value from fragment_properties", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [stmt](int col) {
            // Unlike the blob reader above, this one ends at the first zero byte; NULL becomes an
            // empty string.
            const unsigned char *p = sqlite3_column_text(stmt, col);
            return std::string(reinterpret_cast<const char *>(p ? p : reinterpret_cast<const unsigned char *>("")));
        };
        properties.push_back({text(0), text(1), text(2)});
    }
    // sqlite3_close refuses a connection that still has open statements, so this one is finalized
    // first.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    quorsdk::BookFactory::terminate();
}

void BM_RawSQLiteSameRows(benchmark::State &state)
{
    std::vector<Row> rows;
    std::vector<Property> properties;
    savedRows(rows, properties);
    for (auto _ : state) {
        state.PauseTiming();
        folimor_test::TempDir dir("silqraw");
        sqlite3 *db = nullptr;
        sqlite3_open_v2(dir.file("raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite backs these text primary keys with an index, so the inserts pay for keeping the
        // index as well as the table.
        sqlite3_exec(db,
                     "create table fragments(id varchar(100), payload_type varchar(10), payload_value blob, "
                     "primary key (id));"
                     "create table fragment_properties(id varchar(100), key varchar(100), value varchar(100), "
                     "primary key (id, key, value));",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        // Without an explicit transaction each insert would commit by itself, and the commits
        // would weigh on the time.
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "insert or replace into fragments values (?, ?, ?)", -1, &insert, nullptr);
        for (const Row &row : rows) {
            // SQLITE_STATIC makes SQLite read the strings in place, uncopied; rows stays unchanged
            // until the statement is finalized, so the pointers hold.
            sqlite3_bind_text(insert, 1, row.id.data(), static_cast<int>(row.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, row.type.data(), static_cast<int>(row.type.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, row.payload.data(), static_cast<int>(row.payload.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before its parameters can be bound again; the next
            // row overwrites all three.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(db, "insert or replace into fragment_properties values (?, ?, ?)", -1, &insert, nullptr);
        for (const Property &p : properties) {
            sqlite3_bind_text(insert, 1, p.id.data(), static_cast<int>(p.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, p.key.data(), static_cast<int>(p.key.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, p.value.data(), static_cast<int>(p.value.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["fragments"] = static_cast<double>(rows.size());
    state.counters["properties"] = static_cast<double>(properties.size());
}
BENCHMARK(BM_RawSQLiteSameRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
