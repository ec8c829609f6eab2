// Converting a generated PDF of 500 and of 5,000 pages into a new book end to end (engine, one section per
// page, the book saved to its database), in pages per second; beside the engine alone
// opening and measuring the file, MuPDF called directly opening and measuring the same
// file, and the floor of the whole conversion: MuPDF's open and measure followed by SQLite
// writing the rows of the converted book into a new database in one transaction, in the
// same run; and the ratio of the conversion to that floor as a user sees it (wall time,
// medians of alternating rounds, the process free to use every core it is given).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "ConversionEngineFactory.h"
#include "IDBStorage.h"
#include "PdfWriter.h"
#include "QuorOPFrameCreationTask.h"
#include "SilqInterfaces.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFPage.h"

namespace {

// A private folder made for this run and removed with everything in it at exit.
struct RunFolder {
    std::filesystem::path path;
    RunFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "folimor-conv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

RunFolder &runFolder()
{
    static RunFolder folder;
    return folder;
}

// A file of aPages small pages (a few filled rectangles each, sizes varying), made once.
const std::string &benchFile(int aPages)
{
    static std::map<int, std::string> files;
    std::string &path = files[aPages];
    if (path.empty()) {
        pdftest::DocSpec spec;
        for (int i = 0; i < aPages; ++i) {
            pdftest::PageSpec page;
            page.mediaBox = {0, 0, 595.0f + (i % 7), 842.0f - (i % 5)};
            page.content = "0.2 0.3 0.6 rg 50 740 400 30 re f 0 0 0 rg 60 " + std::to_string(100 + i % 500) +
                           " 200 10 re f";
            spec.pages.push_back(page);
        }
        std::string file = (runFolder().path / ("bench-" + std::to_string(aPages) + ".pdf")).string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string bytes = pdftest::makePdf(spec);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FSPDFWrapper::initializeLibrary();
        path = file;
    }
    return path;
}

// Converts the file into a new book named aName in the run folder and saves it; false when
// any step failed (the save included). aSeconds, when given, gets the wall time from making
// the book to the end of its save (what a user waits for).
bool convertInto(const std::string &aFile, const std::string &aName, benchmark::State *aTimed,
                 double *aSeconds = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    if (aTimed) aTimed->PauseTiming();
    quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    if (silq::ISilqObjectFactory::createStorage(runFolder().path.c_str(), aName.c_str(),
                                                silq::ISilqObjectFactory::kStorageDatabase, storage) != 0 ||
        silq::openDigitalBook(storage, book) != 0)
        return false;
    if (aTimed) aTimed->ResumeTiming();

    boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
    quorconversion::ConversionEngineFactory::createEngine(aFile, quorconversion::kEnginePdf, engine);
    uint32_t count = 0;
    engine->getPageCount(count);
    // A saving task, as the program converts into a new book: the pages are stored while
    // they are made.
    tamsor::QuorOPFrameCreationTask task(engine, book, 0, count - 1, 0, true);
    // Its save failing fails the run (an authoring error).
    if (!task.run().ok()) return false;
    if (aSeconds) *aSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (aTimed) aTimed->PauseTiming();
    book.reset();
    storage.reset();
    if (aTimed) aTimed->ResumeTiming();
    return true;
}

void BM_ConvertPdfToNewBook(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const std::string &file = benchFile(pages);
    int run = 0;
    bool saved = true;
    for (auto _ : state) {
        if (!(saved = convertInto(file, "book" + std::to_string(pages) + "-" + std::to_string(run++), &state))) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["saved"] = saved ? 1 : 0;
    state.counters["pdf_bytes"] = double(std::filesystem::file_size(file));
    quorsdk::BookFactory::terminate();
}
BENCHMARK(BM_ConvertPdfToNewBook)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenMeasure_Engine(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const std::string &file = benchFile(pages);
    for (auto _ : state) {
        boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
        quorconversion::ConversionEngineFactory::createEngine(file, quorconversion::kEnginePdf, engine);
        uint32_t count = 0;
        engine->getPageCount(count);
        float sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            float w = 0, h = 0;
            engine->getPageSize(i, w, h);
            sum += w + h;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenMeasure_Engine)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// MuPDF called directly opens the file and measures every page.
void openAndMeasureWithMuPDF(const std::string &aFile)
{
    FSKitTestReference *ref = FSKitTest_ReferenceOpen(aFile.c_str());
    const int32_t count = FSKitTest_ReferencePageCount(ref);
    float sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        float w = 0, h = 0;
        FSKitTest_ReferencePageSize(ref, i, &w, &h);
        sum += w + h;
    }
    benchmark::DoNotOptimize(sum);
    FSKitTest_ReferenceClose(ref);
}

void BM_OpenMeasure_MuPDF(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const std::string &file = benchFile(pages);
    for (auto _ : state) openAndMeasureWithMuPDF(file);
    state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenMeasure_MuPDF)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tables and rows of a database, values kept as SQLite values.
struct Rows {
    std::vector<std::string> schema;  // CREATE statements
    struct Table {
        std::string insert;
        std::vector<std::vector<sqlite3_value *>> rows;
    };
    std::vector<Table> tables;
    ~Rows()
    {
        for (Table &table : tables)
            for (auto &row : table.rows)
                for (sqlite3_value *value : row) sqlite3_value_free(value);
    }
};

std::unique_ptr<Rows> readRows(const std::string &aFile)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    auto out = std::make_unique<Rows>();
    sqlite3_stmt *tables = nullptr;
    sqlite3_prepare_v2(db, "select name, sql from sqlite_master where type = 'table' and sql is not null", -1,
                       &tables, nullptr);
    while (tables && sqlite3_step(tables) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(tables, 0));
        out->schema.push_back(reinterpret_cast<const char *>(sqlite3_column_text(tables, 1)));
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, ("select * from \"" + name + "\"").c_str(), -1, &select, nullptr);
        const int columns = select ? sqlite3_column_count(select) : 0;
        Rows::Table table;
        table.insert = "insert into \"" + name + "\" values (";
        for (int c = 0; c < columns; ++c) table.insert += c ? ", ?" : "?";
        table.insert += ")";
        while (select && sqlite3_step(select) == SQLITE_ROW) {
            std::vector<sqlite3_value *> row;
            for (int c = 0; c < columns; ++c) row.push_back(sqlite3_value_dup(sqlite3_column_value(select, c)));
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(select);
        out->tables.push_back(std::move(table));
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);
    return out;
}

// Writes the rows into a new database at aFile in one transaction, synced as the book
// database is (synchronous FULL).
bool writeRows(const Rows &aRows, const std::string &aFile)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string &create : aRows.schema)
        ok = ok && sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const Rows::Table &table : aRows.tables) {
        sqlite3_stmt *insert = nullptr;
        ok = ok && sqlite3_prepare_v2(db, table.insert.c_str(), -1, &insert, nullptr) == SQLITE_OK;
        for (const auto &row : table.rows) {
            if (!ok) break;
            for (std::size_t c = 0; c < row.size(); ++c) sqlite3_bind_value(insert, int(c) + 1, row[c]);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The conversion's floor: MuPDF opening and measuring the file, then SQLite writing the rows
// the conversion stored (read from a converted book beforehand) into a new database.
void BM_Floor_MuPDFAndSQLite(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const std::string &file = benchFile(pages);
    std::unique_ptr<Rows> rows;
    static int sources = 0;
    const std::string source = "floor-source" + std::to_string(sources++);
    if (convertInto(file, source, nullptr)) rows = readRows((runFolder().path / source / "book.ovlb").string());
    if (!rows || rows->tables.empty()) {
        state.SkipWithError("no converted book to copy rows from");
        return;
    }
    std::size_t count = 0, copies = 0;
    for (const Rows::Table &table : rows->tables) count += table.rows.size();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = (runFolder().path / (source + "-copy" + std::to_string(copies++) + ".db")).string();
        state.ResumeTiming();
        openAndMeasureWithMuPDF(file);
        if (!writeRows(*rows, target)) {
            state.SkipWithError("writing the rows failed");
            break;
        }
    }
    state.counters["rows"] = double(count);
    state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Floor_MuPDFAndSQLite)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    const std::size_t n = aValues.size();
    return n == 0 ? 0 : n % 2 ? aValues[n / 2] : (aValues[n / 2 - 1] + aValues[n / 2]) / 2;
}

// The conversion against its floor as a user sees them: wall time, each measured in turn in
// the same run on whatever cores the process may use (the conversion's save thread
// included; the bench does not pin itself), the medians of the rounds compared. The
// conversion is timed from making the new book to the end of its save; the floor from
// MuPDF's open to SQLite's commit of the same rows into a new database.
void BM_ConversionOverFloor(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const int rounds = int(state.range(1));
    const std::string &file = benchFile(pages);
    static int runs = 0;
    const std::string prefix = "paired" + std::to_string(runs++) + "-";
    std::unique_ptr<Rows> rows;
    if (convertInto(file, prefix + "source", nullptr))
        rows = readRows((runFolder().path / (prefix + "source") / "book.ovlb").string());
    if (!rows || rows->tables.empty()) {
        state.SkipWithError("no converted book to copy rows from");
        return;
    }
    std::vector<double> conversions, floors;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const std::string name = prefix + std::to_string(round);
            // The order alternates: neither always runs on a cache the other warmed.
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (round % 2 == 0)) {
                    double seconds = 0;
                    if (!convertInto(file, name, nullptr, &seconds)) {
                        state.SkipWithError("conversion failed");
                        return;
                    }
                    conversions.push_back(seconds);
                } else {
                    const auto start = std::chrono::steady_clock::now();
                    openAndMeasureWithMuPDF(file);
                    if (!writeRows(*rows, (runFolder().path / (name + "-floor.db")).string())) {
                        state.SkipWithError("writing the rows failed");
                        return;
                    }
                    floors.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                }
            }
        }
    }
    const double conversion = median(conversions), floor = median(floors);
    state.counters["conversion_ms"] = conversion * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = floor > 0 ? conversion / floor : 0;
    state.counters["rounds"] = double(conversions.size());
    quorsdk::BookFactory::terminate();
}
BENCHMARK(BM_ConversionOverFloor)->Args({500, 7})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
