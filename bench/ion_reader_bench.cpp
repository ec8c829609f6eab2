// Binary reader throughput over the generated records as the writer writes them, beside
// memcpy of the same bytes: a walk that skips values and a walk that decodes every value.
#include <benchmark/benchmark.h>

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

BinaryRecords &corpus()
{
    static BinaryRecords c(50ll << 20);
    return c;
}

void report(benchmark::State &state, const BinaryRecords &c)
{
    state.SetBytesProcessed(state.iterations() * (int64_t)c.bytes.size());
    state.counters["values/s"] =
        benchmark::Counter((double)c.values() * (double)state.iterations(), benchmark::Counter::kIsRate);
}

// ---- benchmarks

void BM_MemcpySameBytes(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    Bytes copy(c.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), c.bytes.data(), c.bytes.size());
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
        ION_READER *r = nullptr;
        if (ion_reader_open_bytes(&r, c.bytes.data(), (SIZE)c.bytes.size(), nullptr)) {
            state.SkipWithError("open failed");
            return;
        }
        int64_t seen = 0;
        ION_TYPE t = tid_none;
        iERR err = 0;
        while (!(err = ion_reader_next(r, &t)) && t != tid_EOF) {
            seen++;
            err = ion_reader_step_in(r);
            while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) {
                seen++;
                if (t == tid_LIST) {
                    err = ion_reader_step_in(r);
                    while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) seen++;
                    if (!err) err = ion_reader_step_out(r);
                }
            }
            if (err || (err = ion_reader_step_out(r))) break;
        }
        ion_reader_close(r);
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
        int64_t seen = 0, check = 0;
        ION_TYPE t = tid_none;
        iERR err = 0;
        while (!(err = ion_reader_next(r, &t)) && t != tid_EOF) {
            seen++;
            err = ion_reader_step_in(r);
            while (!err && !(err = ion_reader_next(r, &t)) && t != tid_EOF) {
                seen++;
                SID field = 0;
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
                        err = ion_reader_read_string(r, &s);
                        check += s.length;
                    }
                    if (!err) err = ion_reader_step_out(r);
                    break;
                case tid_DECIMAL: {
                    decQuad d;
                    err = ion_reader_read_decimal(r, &d);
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

}  // namespace
