// Chunked compression and decompression throughput at chunk sizes 4 KiB, 64 KiB and the
// whole input, beside one direct LzmaEncode/LzmaDecode with the same properties.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include "ChunkCodec.h"
#include "ICompressor.h"
#include "IDecompressor.h"

namespace {

using namespace datacompressionsdk;

// Small enough that the 4 KiB run (an encoder with a 16 MiB dictionary per chunk) stays short.
const std::uint32_t kInputSize = 256u << 10;

// Text-like input: words, numbers and markup, roughly 4:1 under LZMA.
const std::vector<std::uint8_t> &input()
{
    // Built once, on the first call; later calls return the same bytes, so the benchmarks compress
    // identical input and its making stays out of their timed loops.
    static const std::vector<std::uint8_t> data = [] {
        static const char *const words[] = {"chapter", "the", "storyline", "section", "of",
                                            "book", "a", "page", "reader", "text", "symbol",
                                            "content", "fragment", "resource", "style", "font"};
        std::mt19937 rng(2024);
        std::string s;
        while (s.size() < kInputSize) {
            s += words[rng() % 16];
            s += (rng() % 7 == 0) ? "\n" : " ";
            if (rng() % 5 == 0) s += std::to_string(rng() % 100000) + " ";
        }
        // The loop stops at or just past kInputSize, so the cut here makes the length exact and
        // may split the last word or number.
        return std::vector<std::uint8_t>(s.begin(), s.begin() + kInputSize);
    }();
    return data;
}

// The first parameter is the allocator object the LZMA library passes to its callbacks; malloc and
// free need no state from it.
void *benchAlloc(void *, size_t size) { return std::malloc(size); }
void benchFree(void *, void *address) { std::free(address); }
ISzAlloc g_alloc = {benchAlloc, benchFree};

void report(benchmark::State &state, std::uint32_t compressed)
{
    // Throughput counts uncompressed bytes in both directions, so compression and decompression
    // rates can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kInputSize);
    // Input over output: 65,536 compressed bytes out of 262,144 give a ratio of 4.
    state.counters["ratio"] = static_cast<double>(kInputSize) / compressed;
}

// One compressor serves all iterations, so its creation is not timed, while handing over the input
// and setting the chunk size are.
void BM_ChunkedCompress(benchmark::State &state)
{
    const auto &data = input();
    quorsdk::SharedPtr<ICompressor> c;
    createCompressor(c);
    std::uint32_t size = 0;
    for (auto _ : state) {
        c->setInput(data.data(), kInputSize);
        // Argument 0 leaves the chunk size unset, which is the whole-input case. At 4096 the input
        // makes 64 chunks, at 65536 it makes 4.
        if (state.range(0)) c->setChunkSize(static_cast<std::uint32_t>(state.range(0)));
        int type = 0;
        if (c->compress(&type, &size) != 0) state.SkipWithError("compress failed");
    }
    report(state, size);
}
BENCHMARK(BM_ChunkedCompress)->Arg(4096)->Arg(65536)->Arg(0)->Unit(benchmark::kMillisecond);

// Compresses once before the timed loop and copies the chunks out, so that only decompression is
// measured; the result is compared with the input afterwards.
void BM_ChunkedDecompress(benchmark::State &state)
{
    const auto &data = input();
    quorsdk::SharedPtr<ICompressor> c;
    createCompressor(c);
    c->setInput(data.data(), kInputSize);
    if (state.range(0)) c->setChunkSize(static_cast<std::uint32_t>(state.range(0)));
    int type = 0;
    std::uint32_t size = 0;
    if (c->compress(&type, &size) != 0) {
        state.SkipWithError("compress failed");
        return;
    }
    std::vector<std::vector<std::uint8_t>> chunks;
    // The total compressed size serves as the capacity for fetching each single chunk.
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t length = 0;
    // Chunk numbers start at 1, and the first nonzero result ends the loop. If that came before
    // the last chunk, the comparison after the timed loop would show it.
    for (std::uint32_t n = 1; c->getChunk(n, buffer.data(), size, &length) == 0; ++n)
        chunks.emplace_back(buffer.begin(), buffer.begin() + length);

    quorsdk::SharedPtr<IDecompressor> d;
    createDecompressor(d);
    std::vector<std::uint8_t> out(kInputSize);
    for (auto _ : state) {
        std::uint32_t at = 0;
        for (const auto &chunk : chunks) {
            // Each chunk is unpacked right behind the one before, with the remaining room as its
            // limit: with 64 KiB chunks the third goes to offset 131,072 and has 131,072 bytes
            // left.
            if (d->decompress(chunk.data(), static_cast<std::uint32_t>(chunk.size()), kCompressionLzma,
                              out.data() + at, kInputSize - at, &length) != 0) {
                state.SkipWithError("decompress failed");
                break;
            }
            at += length;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Kept outside the loop so the comparison is not timed; it sees the output of the last
    // iteration.
    if (out != data) state.SkipWithError("round trip differs");
    report(state, size);
}
BENCHMARK(BM_ChunkedDecompress)->Arg(4096)->Arg(65536)->Arg(0)->Unit(benchmark::kMillisecond);

// With sizeHint the encoder is sized to the input, as the chunk coder sizes it to each chunk.
CLzmaEncProps directProps(bool sizeHint = false)
{
    CLzmaEncProps props;
    // Must come first: it sets every field to its default and would overwrite the values assigned
    // below.
    LzmaEncProps_Init(&props);
    props.level = kChunkLevel;
    props.dictSize = kChunkDictionarySize;
    // The encoder lowers a dictionary larger than this size, so it allocates and prepares less
    // memory for the 256 KiB input. Without the hint the full dictionary size stands.
    if (sizeHint) props.reduceSize = kInputSize;
    return props;
}

// Argument: 0 plain properties, 1 with the input size as the encoder's size hint.
void BM_DirectLzmaEncode(benchmark::State &state)
{
    const auto &data = input();
    const CLzmaEncProps props = directProps(state.range(0) != 0);
    // Room for the input's own size is enough because this text shrinks; LzmaEncode returns an
    // error when the output does not fit.
    std::vector<std::uint8_t> out(kInputSize);
    unsigned char encodedProps[LZMA_PROPS_SIZE];
    SizeT size = 0;
    for (auto _ : state) {
        // LzmaEncode takes the capacity in size and leaves the written length there, so it is
        // reset each time; otherwise the next iteration would have only the previous result's
        // length as room. propsSize works the same way.
        size = out.size();
        SizeT propsSize = LZMA_PROPS_SIZE;
        if (LzmaEncode(out.data(), &size, data.data(), kInputSize, &props, encodedProps, &propsSize, 0,
                       nullptr, &g_alloc, &g_alloc) != SZ_OK)
            state.SkipWithError("LzmaEncode failed");
    }
    report(state, static_cast<std::uint32_t>(size));
}
BENCHMARK(BM_DirectLzmaEncode)->ArgName("sizeHint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DirectLzmaDecode(benchmark::State &state)
{
    const auto &data = input();
    // Encoded without the size hint, so the stream matches argument 0 of BM_DirectLzmaEncode.
    const CLzmaEncProps props = directProps();
    std::vector<std::uint8_t> packed(kInputSize);
    unsigned char encodedProps[LZMA_PROPS_SIZE];
    SizeT packedSize = packed.size();
    SizeT propsSize = LZMA_PROPS_SIZE;
    if (LzmaEncode(packed.data(), &packedSize, data.data(), kInputSize, &props, encodedProps, &propsSize,
                   0, nullptr, &g_alloc, &g_alloc) != SZ_OK) {
        state.SkipWithError("LzmaEncode failed");
        return;
    }
    std::vector<std::uint8_t> out(kInputSize);
    for (auto _ : state) {
        // Both sizes are read as limits and overwritten with the amounts produced and consumed, so
        // each iteration sets them anew.
        SizeT outSize = kInputSize;
        SizeT inSize = packedSize;
        ELzmaStatus status;
        // The stream was written without an end mark (the 0 passed to LzmaEncode), so the decoder
        // relies on outSize to know where the data ends. It also needs encodedProps, which
        // LzmaEncode returns apart from the packed bytes.
        if (LzmaDecode(out.data(), &outSize, packed.data(), &inSize, encodedProps, LZMA_PROPS_SIZE,
                       LZMA_FINISH_END, &status, &g_alloc) != SZ_OK)
            state.SkipWithError("LzmaDecode failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != data) state.SkipWithError("round trip differs");
    report(state, static_cast<std::uint32_t>(packedSize));
}
BENCHMARK(BM_DirectLzmaDecode)->Unit(benchmark::kMillisecond);

}  // namespace
