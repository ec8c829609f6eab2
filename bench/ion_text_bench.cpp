// Ion text throughput over generated records, with jsoncpp on the same records as JSON as
// the baseline. JSON has no decimal, timestamp, symbol or blob: they become strings there
// (the blob as base64, as in Ion text).
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_reader.h"
#include "ion_record_corpus.h"
#include "ion_timestamp.h"
#include "ion_writer.h"

namespace {

using namespace ionbench;

// The target is compared with the summed estimates, not with written output, so the real text only
// comes near 33,554,432 bytes.
const int64_t kTargetBytes = 32ll << 20;   // about this much compact Ion text

// The constructor fills these in order: the Ion text and the tree from the records, then the JSON
// text from the tree. An empty ion_text stands for a failed write, and the Ion benchmarks test for
// it before their loops.
struct Corpus : Records {
    std::string ion_text;     // the compact Ion text of all records
    Json::Value json;         // the same records as a JSON array
    std::string json_text;    // and as compact JSON text

    Corpus();
};

// Writes every record as compact Ion text; returns the bytes written or -1 on an error.
int64_t write_ion_text(const Corpus &c, BYTE *buffer, SIZE capacity)
{
    // Zeroed options leave output_as_binary at 0, which selects text, and the default per_section
    // of 0 means a single finish after the last record.
    return write_records(c, ION_WRITER_OPTIONS{}, buffer, capacity);
}

std::string base64(const std::vector<BYTE> &bytes)
{
    // Standard base64 with padding: 6 bits pick each character, and the output length is a
    // multiple of 4.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 64 bytes give (64 + 2) / 3 * 4 = 88 characters, 84 from 21 full
    // groups and 4 from the byte left over.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number, read from the top: 0x4D 0x61 0x6E gives the indexes
        // 19, 22, 5 and 46, so "TWFu".
        uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
    }
    // One or two bytes remain. The absent ones count as zero bits and '=' fills the group: 0x4D
    // alone gives the indexes 19 and 16, so "TQ==", while two bytes give three characters and one
    // '='.
    if (i < bytes.size()) {
        uint32_t v = (uint32_t)bytes[i] << 16 | (i + 1 < bytes.size() ? (uint32_t)bytes[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The JSON form of one record (decimal and timestamp in their Ion spelling, as strings).
Json::Value json_record(const Corpus &c, const Record &r)
{
    // Only the timestamp conversion takes this context; decQuadToString needs none.
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    char price[DECQUAD_String];
    decQuadToString(&r.price, price);
    char when[ION_TIMESTAMP_STRING_LENGTH];
    SIZE n = 0;
    ion_timestamp_to_string(&r.when, when, sizeof when, &n, &ctx);
    // jsoncpp keeps object members sorted by name, so the JSON text does not follow the order of
    // the assignments below, nor that of the Ion fields.
    Json::Value v(Json::objectValue);
    v["id"] = Json::Value((Json::Int64)r.id);
    v["name"] = r.name;
    v["kind"] = c.vocabulary[r.kind];
    Json::Value tags(Json::arrayValue);
    tags.append(c.vocabulary[r.tags[0]]);
    tags.append(c.vocabulary[r.tags[1]]);
    v["tags"] = tags;
    v["price"] = price;
    // The length comes from n, not from a search for a terminator.
    v["when"] = std::string(when, (size_t)n);
    v["score"] = r.score;
    v["flag"] = r.flag;
    v["data"] = base64(r.data);
    return v;
}

// Besides the constructor, the build-and-write benchmark calls this inside its timed loop, so work
// added here shows up in that result.
Json::Value json_document(const Corpus &c)
{
    Json::Value doc(Json::arrayValue);
    for (const Record &r : c.records) doc.append(json_record(c, r));
    return doc;
}

std::unique_ptr<Json::StreamWriter> compact_json_writer()
{
    // An empty indentation makes jsoncpp leave out line breaks and padding. The caller owns the
    // writer, which does not need the builder after this returns.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

std::string write_json(const Json::Value &doc, Json::StreamWriter &writer)
{
    // A new stream for each call: its growth and the copy made by str() are part of the measured
    // writing time.
    std::ostringstream out;
    writer.write(doc, &out);
    return out.str();
}

// The size estimate is 180 bytes for the fixed part, plus the name, plus the blob as base64. A
// name of 34 characters and 90 bytes of data count as 180 + 34 + 120 = 334.
Corpus::Corpus()
    : Records(kTargetBytes, [](const Record &r) { return 180 + (int64_t)r.name.size() + (int64_t)r.data.size() * 4 / 3; })
{
    // Twice the estimate leaves room for records that come out longer than estimated.
    std::vector<BYTE> buffer((size_t)(estimate * 2));
    int64_t n = write_ion_text(*this, buffer.data(), (SIZE)buffer.size());
    if (n > 0) ion_text.assign((const char *)buffer.data(), (size_t)n);
    // The tree must be complete before the next line serializes it. The temporary writer there
    // lives until the end of that statement, so the reference passed on stays valid.
    json = json_document(*this);
    json_text = write_json(json, *compact_json_writer());
}

// Built on the first call and then shared. Benchmarks call this ahead of their loops, which keeps
// the generation out of the timings.
Corpus &corpus()
{
    static Corpus c;
    return c;
}

// Call this after the loop, when state.iterations() is final; bytes is the amount handled by one
// iteration.
void set_counters(benchmark::State &state, const Corpus &c, int64_t bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    // kIsRate divides by the elapsed time: 1,000 records over 10 iterations are 120,000 values
    // before that division.
    state.counters["values/s"] =
        benchmark::Counter((double)c.values() * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB"] = (double)bytes / 1e6;
    state.counters["records"] = (double)c.records.size();
}

void BM_IonTextWriteCompact(benchmark::State &state)
{
    Corpus &c = corpus();
    if (c.ion_text.empty()) {
        state.SkipWithError("writing the corpus failed");
        return;
    }
    std::vector<BYTE> buffer(c.ion_text.size() + 4096);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = write_ion_text(c, buffer.data(), (SIZE)buffer.size());
        // An error arrives here as -1 and fails the same test. Only the size is compared, not the
        // content.
        if (bytes != (int64_t)c.ion_text.size()) {
            state.SkipWithError("output differs in size");
            return;
        }
        // Makes the compiler treat the buffer as read, so the writes into it cannot be dropped.
        benchmark::ClobberMemory();
    }
    set_counters(state, c, bytes);
}
BENCHMARK(BM_IonTextWriteCompact)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// jsoncpp writing the document tree it holds: its writer alone.
void BM_JsoncppWriteCompact(benchmark::State &state)
{
    Corpus &c = corpus();
    // Created once, so the loop does not pay for setting up the writer.
    auto writer = compact_json_writer();
    int64_t bytes = 0;
    for (auto _ : state) {
        std::string text = write_json(c.json, *writer);
        bytes = (int64_t)text.size();
        benchmark::DoNotOptimize(text.data());
    }
    set_counters(state, c, bytes);
}
BENCHMARK(BM_JsoncppWriteCompact)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// jsoncpp from the records, as the Ion writer works: building the tree, then writing it.
void BM_JsoncppBuildAndWriteCompact(benchmark::State &state)
{
    Corpus &c = corpus();
    auto writer = compact_json_writer();
    int64_t bytes = 0;
    for (auto _ : state) {
        // The temporary tree is destroyed at the end of this statement, so freeing it is timed
        // along with building it.
        std::string text = write_json(json_document(c), *writer);
        bytes = (int64_t)text.size();
        benchmark::DoNotOptimize(text.data());
    }
    set_counters(state, c, bytes);
}
BENCHMARK(BM_JsoncppBuildAndWriteCompact)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ---- parsing

// Reads every value of the text, decoding each scalar and each field name; the number of
// values read, or -1 on an error. *p_check sums bits of the values so none is skipped.
int64_t read_ion_text(const std::string &text, uint64_t *p_check)
{
    ION_READER *r = nullptr;
    if (ion_reader_open_bytes(&r, (BYTE *)text.data(), (SIZE)text.size(), nullptr)) return -1;
    int64_t values = 0;
    uint64_t check = 0;
    // The number of containers entered and not yet left: 0 at a record, 1 at its fields, 2 at the
    // symbols of its tags.
    int depth = 0;
    iERR err = 0;
    // Large enough for one read per blob, since a record holds at most 64 + 191 = 255 bytes of
    // data.
    BYTE lob[1024];
    while (!err) {
        ION_TYPE t = tid_none;
        if ((err = ion_reader_next(r, &t)) != 0) break;
        // The reader reports the end of a container and the end of the text alike; depth tells
        // them apart. Inside a container the walk steps out and goes on with what follows it.
        if (t == tid_EOF) {
            if (depth == 0) break;
            err = ion_reader_step_out(r);
            depth--;
            continue;
        }
        // Containers count as values too, so a record yields 1 struct, 9 fields and 2 symbols, the
        // 12 that Records::values() expects.
        values++;
        if (depth > 0) {
            ION_STRING name = ION_STRING_INIT;
            err = ion_reader_get_field_name(r, &name);
            check += (uint64_t)name.length;
        }
        switch (t) {
        case tid_STRUCT:
        case tid_LIST:
        case tid_SEXP:
            err = ion_reader_step_in(r);
            depth++;
            break;
        case tid_INT: {
            int64_t v = 0;
            err = ion_reader_read_int64(r, &v);
            check += (uint64_t)v;
            break;
        }
        case tid_FLOAT: {
            double v = 0;
            err = ion_reader_read_double(r, &v);
            // Scores run from 0 to 142,857, well inside the range of the conversion.
            check += (uint64_t)v;
            break;
        }
        case tid_DECIMAL: {
            decQuad v;
            err = ion_reader_read_decimal(r, &v);
            check += (uint64_t)decQuadDigits(&v);
            break;
        }
        case tid_TIMESTAMP: {
            ION_TIMESTAMP v;
            err = ion_reader_read_timestamp(r, &v);
            check += v.year;
            break;
        }
        case tid_BOOL: {
            BOOL v = FALSE;
            err = ion_reader_read_bool(r, &v);
            check += (uint64_t)v;
            break;
        }
        case tid_SYMBOL:
        case tid_STRING: {
            ION_STRING v = ION_STRING_INIT;
            // Symbols are read as their text, through the same call as strings.
            err = ion_reader_read_string(r, &v);
            check += (uint64_t)v.length;
            break;
        }
        case tid_BLOB:
        case tid_CLOB: {
            SIZE n = 0;
            err = ion_reader_read_lob_bytes(r, lob, (SIZE)sizeof lob, &n);
            check += n ? lob[0] : 0;
            break;
        }
        default:
            break;
        }
    }
    ion_reader_close(r);
    *p_check = check;
    return err ? -1 : values;
}

// Walks the top-level records only: each record is skipped whole.
int64_t skip_ion_text(const std::string &text)
{
    ION_READER *r = nullptr;
    if (ion_reader_open_bytes(&r, (BYTE *)text.data(), (SIZE)text.size(), nullptr)) return -1;
    int64_t records = 0;
    iERR err = 0;
    for (;;) {
        ION_TYPE t = tid_none;
        // There is no step in, so next passes over the contents of each record, and tid_EOF can
        // only mean the end of the text.
        if ((err = ion_reader_next(r, &t)) != 0 || t == tid_EOF) break;
        records++;
    }
    ion_reader_close(r);
    return err ? -1 : records;
}

void BM_IonTextRead(benchmark::State &state)
{
    Corpus &c = corpus();
    if (c.ion_text.empty()) {
        state.SkipWithError("writing the corpus failed");
        return;
    }
    const int64_t want = c.values();
    for (auto _ : state) {
        uint64_t check = 0;
        int64_t values = read_ion_text(c.ion_text, &check);
        if (values != want) {
            state.SkipWithError("reading the corpus failed");
            return;
        }
        benchmark::DoNotOptimize(check);
    }
    set_counters(state, c, (int64_t)c.ion_text.size());
}
BENCHMARK(BM_IonTextRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_IonTextSkipRecords(benchmark::State &state)
{
    Corpus &c = corpus();
    if (c.ion_text.empty()) {
        state.SkipWithError("writing the corpus failed");
        return;
    }
    for (auto _ : state) {
        if (skip_ion_text(c.ion_text) != (int64_t)c.records.size()) {
            state.SkipWithError("reading the corpus failed");
            return;
        }
    }
    // The rates cover the whole text and the values inside the skipped records, which keeps them
    // comparable with BM_IonTextRead.
    set_counters(state, c, (int64_t)c.ion_text.size());
}
BENCHMARK(BM_IonTextSkipRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// jsoncpp parsing the same records as compact JSON into its document tree.
void BM_JsoncppParse(benchmark::State &state)
{
    Corpus &c = corpus();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char *begin = c.json_text.data();
    const char *end = begin + c.json_text.size();
    for (auto _ : state) {
        // Declared inside the loop so that each parse starts from an empty tree; destroying the
        // tree is timed as well.
        Json::Value doc;
        std::string errors;
        if (!reader->parse(begin, end, &doc, &errors) || doc.size() != c.records.size()) {
            state.SkipWithError("parsing the JSON failed");
            return;
        }
        benchmark::DoNotOptimize(doc);
    }
    set_counters(state, c, (int64_t)c.json_text.size());
}
BENCHMARK(BM_JsoncppParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
