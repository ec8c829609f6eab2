// Binary writer throughput over generated records, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_timestamp.h"
#include "ion_writer.h"

namespace {

const int kRecordsPerSection = 4096;
const int64_t kTargetBytes = 50ll << 20;

struct Record {
    int64_t id;
    std::string name;
    int kind;        // index into the symbol vocabulary
    int tags[2];
    decQuad price;
    ION_TIMESTAMP when;
    double score;
    bool flag;
    std::vector<BYTE> data;
};

struct Corpus {
    std::vector<std::string> vocabulary;
    std::vector<Record> records;
    std::vector<BYTE> output;   // the bytes the writer produced for the whole corpus
    int64_t values = 0;         // values per pass (scalars and containers)
};

uint64_t next_random(uint64_t &s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

ION_STRING S(const std::string &s) { return {(int32_t)s.size(), (BYTE *)s.data()}; }

const char *kFields[] = {"id", "name", "kind", "tags", "price", "when", "score", "flag", "data"};

// Writes every record; returns the bytes written or -1 on an error.
int64_t write_corpus(const Corpus &c, BYTE *buffer, SIZE capacity)
{
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    if (ion_writer_open_buffer(&w, buffer, capacity, &options)) return -1;
    ION_STRING fields[9];
    for (int i = 0; i < 9; i++) fields[i] = {(int32_t)std::strlen(kFields[i]), (BYTE *)kFields[i]};
    int64_t total = 0;
    iERR err = 0;
    for (size_t i = 0; i < c.records.size() && !err; i++) {
        const Record &r = c.records[i];
        ION_STRING name = S(r.name), kind = S(c.vocabulary[r.kind]);
        err |= ion_writer_start_container(w, tid_STRUCT);
        err |= ion_writer_write_field_name(w, &fields[0]);
        err |= ion_writer_write_int64(w, r.id);
        err |= ion_writer_write_field_name(w, &fields[1]);
        err |= ion_writer_write_string(w, &name);
        err |= ion_writer_write_field_name(w, &fields[2]);
        err |= ion_writer_write_symbol(w, &kind);
        err |= ion_writer_write_field_name(w, &fields[3]);
        err |= ion_writer_start_container(w, tid_LIST);
        for (int t : r.tags) {
            ION_STRING tag = S(c.vocabulary[t]);
            err |= ion_writer_write_symbol(w, &tag);
        }
        err |= ion_writer_finish_container(w);
        err |= ion_writer_write_field_name(w, &fields[4]);
        err |= ion_writer_write_decimal(w, &r.price);
        err |= ion_writer_write_field_name(w, &fields[5]);
        err |= ion_writer_write_timestamp(w, (ION_TIMESTAMP *)&r.when);
        err |= ion_writer_write_field_name(w, &fields[6]);
        err |= ion_writer_write_double(w, r.score);
        err |= ion_writer_write_field_name(w, &fields[7]);
        err |= ion_writer_write_bool(w, r.flag);
        err |= ion_writer_write_field_name(w, &fields[8]);
        err |= ion_writer_write_blob(w, (BYTE *)r.data.data(), (SIZE)r.data.size());
        err |= ion_writer_finish_container(w);
        if ((i + 1) % kRecordsPerSection == 0 || i + 1 == c.records.size()) {
            POSITION n = 0;
            err |= ion_writer_finish(w, &n);
            total += n;
        }
    }
    err |= ion_writer_close(w);
    return err ? -1 : total;
}

Corpus &corpus()
{
    static Corpus c = [] {
        Corpus c;
        decContext ctx;
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 200; i++) c.vocabulary.push_back("sym_" + std::to_string(i * 7919 % 1000));
        int64_t estimate = 0;
        while (estimate < kTargetBytes) {
            Record r;
            r.id = (int64_t)(next_random(s) >> (next_random(s) % 60));
            r.name = "record name " + std::to_string(next_random(s) % 100000000) + " of the corpus";
            r.kind = (int)(next_random(s) % c.vocabulary.size());
            r.tags[0] = (int)(next_random(s) % c.vocabulary.size());
            r.tags[1] = (int)(next_random(s) % c.vocabulary.size());
            std::string price = std::to_string(next_random(s) % 1000000) + "." + std::to_string(next_random(s) % 100);
            decQuadFromString(&r.price, price.c_str(), &ctx);
            ion_timestamp_init_second(&r.when, 1990 + (int)(next_random(s) % 40), 1 + (int)(next_random(s) % 12),
                                      1 + (int)(next_random(s) % 28), (int)(next_random(s) % 24),
                                      (int)(next_random(s) % 60), (int)(next_random(s) % 60));
            ion_timestamp_set_local_offset(&r.when, (int)(next_random(s) % 1440) - 720);
            r.score = (double)(next_random(s) % 1000000) / 7.0;
            r.flag = next_random(s) & 1;
            r.data.resize(64 + next_random(s) % 192);
            for (BYTE &b : r.data) b = (BYTE)next_random(s);
            estimate += 50 + (int64_t)r.name.size() + (int64_t)r.data.size();
            c.records.push_back(std::move(r));
        }
        c.values = (int64_t)c.records.size() * 13;  // struct, 9 fields, list and its 2 symbols
        c.output.resize((size_t)(estimate * 2));
        int64_t n = write_corpus(c, c.output.data(), (SIZE)c.output.size());
        c.output.resize(n > 0 ? (size_t)n : 0);
        return c;
    }();
    return c;
}

void BM_BinaryWrite(benchmark::State &state)
{
    Corpus &c = corpus();
    if (c.output.empty()) {
        state.SkipWithError("writing the corpus failed");
        return;
    }
    std::vector<BYTE> buffer(c.output.size() + 4096);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = write_corpus(c, buffer.data(), (SIZE)buffer.size());
        if (bytes != (int64_t)c.output.size()) {
            state.SkipWithError("output differs in size");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["values/s"] = benchmark::Counter((double)c.values * (double)state.iterations(),
                                                    benchmark::Counter::kIsRate);
    state.counters["MB"] = (double)bytes / 1e6;
    state.counters["records"] = (double)c.records.size();
}
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MemcpySameBytes(benchmark::State &state)
{
    Corpus &c = corpus();
    std::vector<BYTE> buffer(c.output.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), c.output.data(), c.output.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)c.output.size());
    state.counters["MB"] = (double)c.output.size() / 1e6;
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
