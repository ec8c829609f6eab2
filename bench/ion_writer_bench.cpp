// Binary writer throughput over generated records, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ion_record_corpus.h"

namespace {

using namespace ionbench;

// The first call generates records up to an estimate of 52,428,800 bytes and writes them once.
// That output gives the size each timed write must match and the source for the memcpy.
BinaryRecords &corpus()
{
    static BinaryRecords c(50ll << 20);
    return c;
}

void BM_BinaryWrite(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    // A failed first write leaves bytes empty.
    if (c.bytes.empty()) {
        state.SkipWithError("writing the corpus failed");
        return;
    }
    std::vector<BYTE> buffer(c.bytes.size() + 4096);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Runs the same call as the constructor, with a finish every 4096 records, so the size
        // must come out equal; an error gives -1 and fails the test below.
        bytes = c.write(buffer.data(), (SIZE)buffer.size());
        if (bytes != (int64_t)c.bytes.size()) {
            state.SkipWithError("output differs in size");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["values/s"] = benchmark::Counter((double)c.values() * (double)state.iterations(),
                                                    benchmark::Counter::kIsRate);
    state.counters["MB"] = (double)bytes / 1e6;
    state.counters["records"] = (double)c.records.size();
}
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MemcpySameBytes(benchmark::State &state)
{
    BinaryRecords &c = corpus();
    // The vector zeroes its memory here, so the loop does not pay for first touching the
    // destination pages.
    std::vector<BYTE> buffer(c.bytes.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), c.bytes.data(), c.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)c.bytes.size());
    state.counters["MB"] = (double)c.bytes.size() / 1e6;
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
