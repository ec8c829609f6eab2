// Binary reader throughput over a generated corpus of records, beside memcpy of
// the same bytes: a walk that skips values and a walk that decodes every value.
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

using ionbench::next_random;

using Bytes = std::vector<BYTE>;

const int64_t kTargetBytes = 50ll << 20;
const int kRecordsPerSection = 4096;
const int kVocabulary = 32;
const char *kFields[] = {"id", "label", "kind", "tags", "price", "when", "score", "flag", "data"};
const int kFieldCount = 9;
const int kFirstField = 10;                       // local ids of the field names
const int kFirstWord = kFirstField + kFieldCount;   // then the vocabulary

// ---- hand encoding

void put_var_uint(Bytes &out, uint64_t v)
{
    BYTE tmp[10];
    int n = 0;
    do {
        tmp[n++] = (BYTE)(v & 0x7F);
        v >>= 7;
    } while (v);
    tmp[0] |= 0x80;
    while (n) out.push_back(tmp[--n]);
}

void put_header(Bytes &out, int type, size_t len)
{
    if (len < 14 && !(type == 13 && len == 1)) {
        out.push_back((BYTE)(type << 4 | len));
    } else {
        out.push_back((BYTE)(type << 4 | 14));
        put_var_uint(out, len);
    }
}

void put_value(Bytes &out, int type, const Bytes &content)
{
    put_header(out, type, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

Bytes uint_bytes(uint64_t v)
{
    Bytes b;
    while (v) {
        b.insert(b.begin(), (BYTE)(v & 0xFF));
        v >>= 8;
    }
    return b;
}

void put_int(Bytes &out, int64_t v)
{
    uint64_t mag = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    put_value(out, v < 0 ? 3 : 2, uint_bytes(mag));
}

void put_symbol(Bytes &out, uint32_t sid) { put_value(out, 7, uint_bytes(sid)); }

void put_string(Bytes &out, const std::string &s) { put_value(out, 8, Bytes(s.begin(), s.end())); }

// coefficient × 10^-2
void put_decimal(Bytes &out, uint32_t coefficient)
{
    Bytes body = {0xC2};   // VarInt -2
    Bytes mag = uint_bytes(coefficient);
    if (!mag.empty() && (mag[0] & 0x80)) mag.insert(mag.begin(), 0);
    body.insert(body.end(), mag.begin(), mag.end());
    put_value(out, 5, body);
}

void put_timestamp(Bytes &out, int offset, int year, int month, int day, int hour, int minute, int second)
{
    Bytes body;
    body.push_back((BYTE)((offset < 0 ? 0x40 : 0) | 0x80 | (offset < 0 ? -offset : offset)));
    body.push_back((BYTE)(year >> 7));
    body.push_back((BYTE)(0x80 | (year & 0x7F)));
    for (int f : {month, day, hour, minute, second}) body.push_back((BYTE)(0x80 | f));
    body.push_back(0xC3);   // fraction: 3 digits
    body.push_back(0x01);
    body.push_back(0xF4);   // .500
    put_value(out, 6, body);
}

void put_double(Bytes &out, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    out.push_back(0x48);
    for (int i = 7; i >= 0; i--) out.push_back((BYTE)(bits >> (8 * i)));
}

void put_local_table(Bytes &out, const std::vector<std::string> &words)
{
    Bytes list;
    for (const char *f : kFields) put_string(list, f);
    for (const std::string &w : words) put_string(list, w);
    Bytes fields;
    fields.push_back(0x87);   // symbols
    put_value(fields, 11, list);
    Bytes table;
    put_value(table, 13, fields);
    Bytes wrapper = {0x81, 0x83};   // $ion_symbol_table
    wrapper.insert(wrapper.end(), table.begin(), table.end());
    put_value(out, 14, wrapper);
}

struct Corpus {
    Bytes data;
    int64_t records = 0;
    int64_t values = 0;   // per pass, containers included
};

Corpus &corpus()
{
    static Corpus c = [] {
        Corpus k;
        std::vector<std::string> words;
        for (int i = 0; i < kVocabulary; i++) words.push_back("word" + std::to_string(i));
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        k.data.reserve((size_t)kTargetBytes + (1 << 20));
        Bytes fields;
        while ((int64_t)k.data.size() < kTargetBytes) {
            if (k.records % kRecordsPerSection == 0) {
                static const BYTE ivm[] = {0xE0, 0x01, 0x00, 0xEA};
                k.data.insert(k.data.end(), ivm, ivm + 4);
                put_local_table(k.data, words);
            }
            uint64_t r = next_random(seed);
            fields.clear();
            fields.push_back((BYTE)(0x80 | kFirstField));
            put_int(fields, (int64_t)(r & 0xFFFFFFFFFFull) - (1ll << 39));
            fields.push_back((BYTE)(0x80 | (kFirstField + 1)));
            std::string name(8 + r % 33, 'a');
            for (size_t i = 0; i < name.size(); i++) name[i] = (char)('a' + (r >> (i % 50)) % 26);
            put_string(fields, name);
            fields.push_back((BYTE)(0x80 | (kFirstField + 2)));
            put_symbol(fields, (uint32_t)(kFirstWord + r % kVocabulary));
            fields.push_back((BYTE)(0x80 | (kFirstField + 3)));
            Bytes tags;
            put_symbol(tags, (uint32_t)(kFirstWord + (r >> 8) % kVocabulary));
            put_symbol(tags, (uint32_t)(kFirstWord + (r >> 16) % kVocabulary));
            put_value(fields, 11, tags);
            fields.push_back((BYTE)(0x80 | (kFirstField + 4)));
            put_decimal(fields, (uint32_t)(r >> 20));
            fields.push_back((BYTE)(0x80 | (kFirstField + 5)));
            put_timestamp(fields, (int)(r % 61), 1990 + (int)(r % 40), 1 + (int)(r % 12), 1 + (int)(r % 28),
                          (int)(r % 24), (int)(r % 60), (int)((r >> 6) % 60));
            fields.push_back((BYTE)(0x80 | (kFirstField + 6)));
            put_double(fields, (double)(r % 1000000) / 7.0);
            fields.push_back((BYTE)(0x80 | (kFirstField + 7)));
            fields.push_back((r & 1) ? 0x11 : 0x10);
            fields.push_back((BYTE)(0x80 | (kFirstField + 8)));
            Bytes blob(16 + (r >> 32) % 113);
            for (size_t i = 0; i < blob.size(); i++) blob[i] = (BYTE)(r >> (i % 56));
            put_value(fields, 10, blob);
            put_value(k.data, 13, fields);
            k.records++;
        }
        k.values = k.records * (1 + kFieldCount + 2);
        return k;
    }();
    return c;
}

void report(benchmark::State &state, const Corpus &c)
{
    state.SetBytesProcessed(state.iterations() * (int64_t)c.data.size());
    state.counters["values/s"] =
        benchmark::Counter((double)c.values * (double)state.iterations(), benchmark::Counter::kIsRate);
}

// ---- benchmarks

void BM_MemcpySameBytes(benchmark::State &state)
{
    Corpus &c = corpus();
    Bytes copy(c.data.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), c.data.data(), c.data.size());
        benchmark::ClobberMemory();
    }
    report(state, c);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Steps into every record and moves over its fields and tags without reading them.
void BM_BinarySkipWalk(benchmark::State &state)
{
    Corpus &c = corpus();
    for (auto _ : state) {
        ION_READER *r = nullptr;
        if (ion_reader_open_bytes(&r, c.data.data(), (SIZE)c.data.size(), nullptr)) {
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
        if (err || seen != c.values) {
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
    Corpus &c = corpus();
    BYTE blob[256];
    for (auto _ : state) {
        ION_READER *r = nullptr;
        if (ion_reader_open_bytes(&r, c.data.data(), (SIZE)c.data.size(), nullptr)) {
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
        if (err || seen != c.values) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    report(state, c);
}
BENCHMARK(BM_BinaryFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
