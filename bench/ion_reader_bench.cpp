// Binary reader throughput over the generated records as the writer writes them, beside
// memcpy of the same bytes: a walk that skips values and a walk that decodes every value,
// and msgpack-c decoding the same records (decimals and timestamps as their Ion text).
#include <benchmark/benchmark.h>

#include <msgpack.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_reader.h"
#include "ion_record_corpus.h"
#include "ion_timestamp.h"

namespace {

using namespace ionbench;

using Bytes = std::vector<BYTE>;

// Built on the first call and kept until exit. The benchmarks call it ahead of their timed loops,
// so generating the records costs them no measured time.
BinaryRecords &corpus()
{
    static BinaryRecords c(50ll << 20);
    return c;
}

// A negative `bytes` selects the size of the Ion encoding; a caller that walks another encoding
// passes that buffer's size. Record and value counts come from `c` in both cases, so the rates per
// second stay comparable between encodings. kIsRate divides the totals by the elapsed time.
void report(benchmark::State &state, const BinaryRecords &c, int64_t bytes = -1)
{
    state.SetBytesProcessed(state.iterations() * (bytes < 0 ? (int64_t)c.bytes.size() : bytes));
    state.counters["values/s"] =
        benchmark::Counter((double)c.values() * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["records/s"] =
        benchmark::Counter((double)c.records.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void pack_text(msgpack_packer *pk, const char *text, size_t n)
{
    // The header carries the length and the body call adds raw bytes, so both must be given the
    // same `n`. No terminator is written.
    msgpack_pack_str(pk, n);
    msgpack_pack_str_body(pk, text, n);
}

// The same records packed with msgpack-c, one map of the nine fields by name each: the kind
// and tags as strings, the price and time as their Ion text, the data as bin.
struct PackedRecords {
    std::vector<char> bytes;

    // Packs all records back to back with no outer array, so a reader takes them one map at a time
    // until the buffer ends.
    explicit PackedRecords(const BinaryRecords &c)
    {
        static const char *kFields[] = {"id", "name", "kind", "tags", "price", "when", "score", "flag", "data"};
        decContext ctx;
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
        msgpack_sbuffer buf;
        msgpack_sbuffer_init(&buf);
        msgpack_packer pk;
        msgpack_packer_init(&pk, &buf, msgpack_sbuffer_write);
        for (const Record &r : c.records) {
            auto key = [&](int i) { pack_text(&pk, kFields[i], std::strlen(kFields[i])); };
            // The header promises nine pairs, so exactly nine key and value writes must follow. A
            // field added here needs this count and kFields changed together, or the next record's
            // bytes are taken as part of this map.
            msgpack_pack_map(&pk, 9);
            key(0);
            msgpack_pack_int64(&pk, r.id);
            key(1);
            pack_text(&pk, r.name.data(), r.name.size());
            key(2);
            pack_text(&pk, c.vocabulary[r.kind].data(), c.vocabulary[r.kind].size());
            key(3);
            // The header is fixed at 2, so `r.tags` has to yield exactly two entries.
            msgpack_pack_array(&pk, 2);
            for (int t : r.tags) pack_text(&pk, c.vocabulary[t].data(), c.vocabulary[t].size());
            char text[DECQUAD_String];
            decQuadToString(&r.price, text);
            key(4);
            pack_text(&pk, text, std::strlen(text));
            char when[ION_TIMESTAMP_STRING_LENGTH];
            SIZE n = 0;
            // The length comes back in `n` and is used for packing in place of strlen. The cast
            // drops the const of the loop's record reference to match the parameter type.
            ion_timestamp_to_string((ION_TIMESTAMP *)&r.when, when, sizeof when, &n, &ctx);
            key(5);
            pack_text(&pk, when, (size_t)n);
            key(6);
            msgpack_pack_double(&pk, r.score);
            key(7);
            if (r.flag) msgpack_pack_true(&pk);
            else msgpack_pack_false(&pk);
            key(8);
            msgpack_pack_bin(&pk, r.data.size());
            msgpack_pack_bin_body(&pk, r.data.data(), r.data.size());
        }
        // Copied out first, because destroying the sbuffer frees buf.data.
        bytes.assign(buf.data, buf.data + buf.size);
        msgpack_sbuffer_destroy(&buf);
    }
};

// The first call also builds the corpus if nothing has yet. As with corpus(), it has to be called
// before a timed loop to keep the packing out of the measurement.
PackedRecords &packed()
{
    static PackedRecords p(corpus());
    return p;
}

// ---- benchmarks

void BM_MemcpySameBytes(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    // Allocated and zero-filled once, outside the loop, so the iterations measure the copy alone.
    Bytes copy(c.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), c.bytes.data(), c.bytes.size());
        // Makes the compiler treat memory as observed here, so writes are not put off or merged
        // across iterations.
        benchmark::ClobberMemory();
    }
    report(state, c);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Steps into every record and moves over its fields and tags without reading them.
void BM_BinarySkipWalk(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    for (auto _ : state) {
        // A fresh reader for each pass: opening and closing it are part of the measured time.
        ION_READER *r = nullptr;
        if (ion_reader_open_bytes(&r, c.bytes.data(), (SIZE)c.bytes.size(), nullptr)) {
            state.SkipWithError("open failed");
            return;
        }
        int64_t seen = 0;
        ION_TYPE t = tid_none;
        iERR err = 0;
        // `err` is assigned inside the condition, so the loop ends either on a failure, with `err`
        // nonzero, or at tid_EOF, with `err` zero. Inside a container tid_EOF marks the end of
        // that container, which is why the same test serves at each depth.
        while (!(err = ion_reader_next(r, &t)) && t != tid_EOF) {
            seen++;
            err = ion_reader_step_in(r);
            while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) {
                seen++;
                if (t == tid_LIST) {
                    // The inner loop leaves `t` at tid_EOF. That does not end the field loop,
                    // since its condition calls ion_reader_next and overwrites `t` before testing
                    // it.
                    err = ion_reader_step_in(r);
                    while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) seen++;
                    if (!err) err = ion_reader_step_out(r);
                }
            }
            // Stepping out returns to the top level, where the next call finds the following
            // record. The break keeps `err` set for the check after the loop.
            if (err || (err = ion_reader_step_out(r))) break;
        }
        // Closed before the result is tested, so a failed walk releases its reader too.
        ion_reader_close(r);
        // The count guards against a walk that ends early without an error and would otherwise
        // look fast.
        if (err || seen != c.values()) {
            state.SkipWithError("walk failed");
            return;
        }
    }
    report(state, c);
}
BENCHMARK(BM_BinarySkipWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Reads every value into its C form: symbols and strings as text.
void BM_BinaryFullDecode(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    BYTE blob[256];   // the records' data are shorter
    for (auto _ : state) {
        ION_READER *r = nullptr;
        if (ion_reader_open_bytes(&r, c.bytes.data(), (SIZE)c.bytes.size(), nullptr)) {
            state.SkipWithError("open failed");
            return;
        }
        // `check` takes something from each decoded value, so the decoding has a result that is
        // used.
        int64_t seen = 0, check = 0;
        ION_TYPE t = tid_none;
        iERR err = 0;
        while (!(err = ion_reader_next(r, &t)) && t != tid_EOF) {
            seen++;
            err = ion_reader_step_in(r);
            while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) {
                seen++;
                SID field = 0;
                // Reads the field name as its symbol ID, not as text.
                err = ion_reader_get_field_sid(r, &field);
                check += field;
                switch (t) {
                case tid_INT: {
                    int64_t v = 0;
                    err = ion_reader_read_int64(r, &v);
                    check += v;
                    break;
                }
                case tid_STRING:
                // Symbols share the string path, so turning a symbol ID into its text is part of
                // the cost measured here.
                case tid_SYMBOL: {
                    ION_STRING s = ION_STRING_INIT;
                    err = ion_reader_read_string(r, &s);
                    check += s.length;
                    break;
                }
                case tid_LIST:
                    err = ion_reader_step_in(r);
                    while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) {
                        seen++;
                        ION_STRING s = ION_STRING_INIT;
                        // Elements are read as text without looking at `t`, which relies on lists
                        // holding only strings or symbols.
                        err = ion_reader_read_string(r, &s);
                        check += s.length;
                    }
                    if (!err) err = ion_reader_step_out(r);
                    break;
                case tid_DECIMAL: {
                    decQuad d;
                    err = ion_reader_read_decimal(r, &d);
                    // Adds 1 for a zero and 0 otherwise, which makes the sum depend on the decoded
                    // decimal without converting it.
                    check += decQuadIsZero(&d);
                    break;
                }
                case tid_TIMESTAMP: {
                    ION_TIMESTAMP ts;
                    err = ion_reader_read_timestamp(r, &ts);
                    check += ts.year;
                    break;
                }
                case tid_FLOAT: {
                    double d = 0;
                    err = ion_reader_read_double(r, &d);
                    // The cast drops the fraction: 2.75 adds 2.
                    check += (int64_t)d;
                    break;
                }
                case tid_BOOL: {
                    BOOL b = FALSE;
                    err = ion_reader_read_bool(r, &b);
                    check += b;
                    break;
                }
                case tid_BLOB: {
                    SIZE got = 0;
                    err = ion_reader_read_lob_bytes(r, blob, sizeof blob, &got);
                    check += got;
                    break;
                }
                // Other types are still counted in `seen` but not decoded.
                default:
                    break;
                }
            }
            if (err || (err = ion_reader_step_out(r))) break;
        }
        ion_reader_close(r);
        benchmark::DoNotOptimize(check);
        if (err || seen != c.values()) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    report(state, c);
}
BENCHMARK(BM_BinaryFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// msgpack-c unpacking every record into its object tree and visiting each value, as the
// full decode above does: the records/s of the two compare the readers.
void BM_MsgpackFullDecode(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    // Taken before the loop so that packing is not timed.
    PackedRecords &p = packed();
    for (auto _ : state) {
        msgpack_unpacked result;
        msgpack_unpacked_init(&result);
        size_t off = 0;
        int64_t seen = 0, check = 0;
        msgpack_unpack_return ret;
        // Each call frees the previous record's object tree and advances `off` past the record it
        // read, so pointers into `result` hold for one pass of the loop. At the end of the buffer
        // it returns MSGPACK_UNPACK_CONTINUE, which is the normal way out.
        while ((ret = msgpack_unpack_next(&result, p.bytes.data(), p.bytes.size(), &off)) == MSGPACK_UNPACK_SUCCESS) {
            const msgpack_object &o = result.data;
            // Leaves with `ret` still MSGPACK_UNPACK_SUCCESS, which the check after the loop
            // reports as a failure.
            if (o.type != MSGPACK_OBJECT_MAP) break;
            seen++;
            for (uint32_t i = 0; i < o.via.map.size; i++) {
                const msgpack_object_kv &kv = o.via.map.ptr[i];
                // Keys are not counted, only values. A record adds 1 for the map, 9 for its fields
                // and 2 for the tags, 12 in all, and the total must equal c.values() just as in
                // the Ion walks.
                seen++;
                check += kv.key.via.str.size;
                const msgpack_object &v = kv.val;
                switch (v.type) {
                // The packer stores integers by sign and size, so an id of 5 packed with
                // msgpack_pack_int64 comes back as a positive integer and -5 as a negative one.
                // Both cases are needed for the one field.
                case MSGPACK_OBJECT_POSITIVE_INTEGER: check += (int64_t)v.via.u64; break;
                case MSGPACK_OBJECT_NEGATIVE_INTEGER: check += v.via.i64; break;
                case MSGPACK_OBJECT_STR: check += v.via.str.size; break;
                case MSGPACK_OBJECT_ARRAY:
                    for (uint32_t k = 0; k < v.via.array.size; k++) {
                        seen++;
                        // Reads the string member without a type test, as PackedRecords packs
                        // nothing but strings into arrays.
                        check += v.via.array.ptr[k].via.str.size;
                    }
                    break;
                case MSGPACK_OBJECT_FLOAT64: check += (int64_t)v.via.f64; break;
                case MSGPACK_OBJECT_BOOLEAN: check += v.via.boolean; break;
                case MSGPACK_OBJECT_BIN: check += v.via.bin.size; break;
                default: break;
                }
            }
        }
        msgpack_unpacked_destroy(&result);
        benchmark::DoNotOptimize(check);
        // Three conditions together show a full pass: the unpacker ran out of input instead of
        // hitting a parse error, `off` reached the end of the buffer, and the value count matches.
        if (ret != MSGPACK_UNPACK_CONTINUE || off != p.bytes.size() || seen != c.values()) {
            state.SkipWithError("msgpack decode failed");
            return;
        }
    }
    // Passes the packed size, since the bytes walked here are the msgpack buffer and not the Ion
    // one.
    report(state, c, (int64_t)p.bytes.size());
}
BENCHMARK(BM_MsgpackFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
