// Binary writer throughput over generated records, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_record_corpus.h"
#include "ion_timestamp.h"
#include "ion_writer.h"

namespace {

using namespace ionbench;

const int kRecordsPerSection = 4096;
const int64_t kTargetBytes = 50ll << 20;

struct Corpus {
    std::vector<std::string> vocabulary;
    std::vector<Record> records;
    std::vector<BYTE> output;   // the bytes the writer produced for the whole corpus
    int64_t values = 0;         // values per pass (scalars and containers)
};

// Writes every record; returns the bytes written or -1 on an error.
int64_t write_corpus(const Corpus &c, BYTE *buffer, SIZE capacity)
{
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    if (ion_writer_open_buffer(&w, buffer, capacity, &options)) return -1;
    RecordFields fields;
    int64_t total = 0;
    iERR err = 0;
    for (size_t i = 0; i < c.records.size() && !err; i++) {
        err |= write_record(w, fields, c.vocabulary, c.records[i]);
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
        c.vocabulary = make_vocabulary();
        int64_t estimate = 0;
        while (estimate < kTargetBytes) {
            Record r = make_record(s, c.vocabulary, &ctx);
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
