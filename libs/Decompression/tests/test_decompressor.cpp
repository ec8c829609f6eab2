// Chunk decompression: round trips with the compressor, crafted chunks and capacities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ICompressor.h"
#include "IDecompressor.h"
#include "LogCapture.h"
#include "TestData.h"

using namespace datacompressionsdk;

namespace {

quorsdk::SharedPtr<IDecompressor> decompressor()
{
    quorsdk::SharedPtr<IDecompressor> d;
    EXPECT_EQ(createDecompressor(d), 0);
    return d;
}

// Chunks of `input` compressed at `chunkSize`.
std::vector<std::vector<std::uint8_t>> chunks(const std::vector<std::uint8_t> &input,
                                              std::uint32_t chunkSize)
{
    quorsdk::SharedPtr<ICompressor> c;
    EXPECT_EQ(createCompressor(c), 0);
    EXPECT_EQ(c->setInput(input.data(), static_cast<std::uint32_t>(input.size())), 0);
    // A chunkSize of 0 leaves the compressor's own default, which puts the inputs used here into a
    // single chunk.
    if (chunkSize) {
        EXPECT_EQ(c->setChunkSize(chunkSize), 0);
    }
    int type = 0;
    std::uint32_t size = 0;
    // The size reported here serves as the buffer capacity for every getChunk call below.
    EXPECT_EQ(c->compress(&type, &size), 0);
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t length = 0;
    // Chunk numbers start at 1. The loop stops at the first nonzero result, so a failed read looks
    // the same as the end; callers notice it by the number of chunks or the joined bytes.
    for (std::uint32_t n = 1; c->getChunk(n, buffer.data(), size, &length) == 0; ++n)
        out.emplace_back(buffer.begin(), buffer.begin() + length);
    return out;
}

// The one chunk that 1000 bytes of text make; at(0) throws if the compressor returned none.
std::vector<std::uint8_t> sampleChunk()
{
    return chunks(dcs_test::textBytes(1000), 0).at(0);
}

// Overwrites the stated unpacked size, stored in bytes 6 to 13 with the lowest byte first: 1001 is
// 0x3E9, so byte 6 becomes 0xE9, byte 7 becomes 0x03 and the rest 0. The chunk must hold at least
// 14 bytes.
void putSize(std::vector<std::uint8_t> &chunk, std::uint64_t size)
{
    for (int i = 0; i < 8; ++i) chunk[6 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

TEST(Decompressor, EachChunkDecompressesBackExactly)
{
    const auto input = dcs_test::textBytes(10000);
    for (std::uint32_t chunkSize : {4096u, 0u}) {
        const auto parts = chunks(input, chunkSize);
        // 10000 bytes at 4096 a chunk give 4096 + 4096 + 1808, hence three chunks.
        ASSERT_EQ(parts.size(), chunkSize ? 3u : 1u);
        auto d = decompressor();
        std::vector<std::uint8_t> joined;
        for (const auto &part : parts) {
            // 12288 bytes, enough for the whole 10000-byte input when it comes as one chunk.
            std::vector<std::uint8_t> out(4096 * 3);
            std::uint32_t length = 0;
            ASSERT_EQ(d->decompress(part.data(), static_cast<std::uint32_t>(part.size()), kCompressionLzma,
                                    out.data(), static_cast<std::uint32_t>(out.size()), &length),
                      0);
            joined.insert(joined.end(), out.begin(), out.begin() + length);
        }
        EXPECT_EQ(joined, input) << chunkSize;
        // The last chunk is decoded again into a full 4096-byte buffer, to show that length is the
        // real size of 1808 and not the capacity.
        if (chunkSize) {
            std::vector<std::uint8_t> out(4096);
            std::uint32_t length = 0;
            d->decompress(parts[2].data(), static_cast<std::uint32_t>(parts[2].size()), 1, out.data(),
                          4096, &length);
            EXPECT_EQ(length, 1808u);
        }
    }
}

TEST(Decompressor, DestinationCapacityIsRespected)
{
    const auto chunk = sampleChunk();
    auto d = decompressor();
    // The 16 bytes past the data are guards: a byte that is no longer 0xAA shows a write where
    // none is allowed.
    std::vector<std::uint8_t> out(1000 + 16, 0xAA);
    std::uint32_t length = 0;
    // One byte too few: the call is refused before any output, so even the 999 bytes that would
    // fit keep their fill.
    EXPECT_EQ(d->decompress(chunk.data(), static_cast<std::uint32_t>(chunk.size()), 1, out.data(), 999,
                            &length),
              kDecompressionFailed);
    EXPECT_EQ(length, 1000u);  // the size it needs
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAA; }));

    // The size query: no destination and no capacity. It still returns the failure code, and the
    // answer is in length.
    EXPECT_EQ(d->decompress(chunk.data(), static_cast<std::uint32_t>(chunk.size()), 1, nullptr, 0,
                            &length),
              kDecompressionFailed);
    EXPECT_EQ(length, 1000u);

    // A capacity of exactly the unpacked size is enough, and the first guard byte must survive.
    EXPECT_EQ(d->decompress(chunk.data(), static_cast<std::uint32_t>(chunk.size()), 1, out.data(), 1000,
                            &length),
              0);
    EXPECT_EQ(length, 1000u);
    EXPECT_EQ(out[1000], 0xAA);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 1000), dcs_test::textBytes(1000));
}

// One way to spoil a valid chunk. The change function edits a copy in place; a null message means
// that the refusal must log nothing.
struct Crafted {
    const char *name;
    void (*change)(std::vector<std::uint8_t> &);
    int type;
    int expected;
    const char *message;
};

const char kFailed[] = "DECOMPRESSION FAILED WITH LZMA COMPRESSION METHOD";

// Cuts to 10 and 13 bytes end inside the 14-byte header and give the type error, while 20 bytes
// keep the header and fail in decoding. The corrupt row fills from byte 14 on, so the header stays
// valid and just the data is bad. Types 0 and 2 leave the chunk intact, so the type alone causes
// the refusal.
const Crafted kCrafted[] = {
    {"10 bytes", [](std::vector<std::uint8_t> &c) { c.resize(10); }, 1, kInvalidCompressionType, kFailed},
    {"13 bytes", [](std::vector<std::uint8_t> &c) { c.resize(13); }, 1, kInvalidCompressionType, kFailed},
    {"header size 0", [](std::vector<std::uint8_t> &c) { putSize(c, 0); }, 1, kDecompressionFailed, kFailed},
    {"filter flag 1", [](std::vector<std::uint8_t> &c) { c[0] = 1; }, 1, kDecompressionFailed, kFailed},
    {"size 2^40", [](std::vector<std::uint8_t> &c) { putSize(c, 1ull << 40); }, 1, kDecompressionFailed,
     kFailed},
    {"size 2^64-1", [](std::vector<std::uint8_t> &c) { putSize(c, ~0ull); }, 1, kDecompressionFailed,
     kFailed},
    {"size 1001 of 1000", [](std::vector<std::uint8_t> &c) { putSize(c, 1001); }, 1, kDecompressionFailed,
     kFailed},
    {"truncated", [](std::vector<std::uint8_t> &c) { c.resize(20); }, 1, kDecompressionFailed, kFailed},
    {"corrupt data", [](std::vector<std::uint8_t> &c) { std::fill(c.begin() + 14, c.end(), 0xFF); }, 1,
     kDecompressionFailed, kFailed},
    {"type 0", [](std::vector<std::uint8_t> &) {}, 0, kInvalidCompressionType, nullptr},
    {"type 2", [](std::vector<std::uint8_t> &) {}, 2, kInvalidCompressionType, nullptr},
};

TEST(Decompressor, CraftedChunksAreRefused)
{
    const auto good = sampleChunk();
    for (const Crafted &t : kCrafted) {
        // Each row changes its own copy, so no damage carries over to the next.
        auto chunk = good;
        t.change(chunk);
        auto d = decompressor();
        // Made anew for each row, after the decompressor is created, so the messages checked below
        // come from this decompress call.
        quorsdk_test::LogCapture log;
        std::vector<std::uint8_t> out(1000);
        // Starts at a value that no row expects, which proves that a refused call resets it to 0.
        std::uint32_t length = 7;
        EXPECT_EQ(d->decompress(chunk.data(), static_cast<std::uint32_t>(chunk.size()), t.type, out.data(),
                                1000, &length),
                  t.expected)
            << t.name;
        // Only a chunk too large for the destination reports its size.
        EXPECT_EQ(length, t.name == std::string("size 1001 of 1000") ? 1001u : 0u) << t.name;
        if (t.message) {
            EXPECT_TRUE(log.has(t.message)) << t.name;
        } else {
            EXPECT_TRUE(log.taken().empty()) << t.name;
        }
    }
}

TEST(Decompressor, MissingArguments)
{
    const auto chunk = sampleChunk();
    const auto size = static_cast<std::uint32_t>(chunk.size());
    auto d = decompressor();
    quorsdk_test::LogCapture log;
    std::vector<std::uint8_t> out(1000);
    std::uint32_t length = 0;
    EXPECT_EQ(d->decompress(nullptr, size, 1, out.data(), 1000, &length), kInvalidArgument);
    EXPECT_EQ(d->decompress(chunk.data(), 0, 1, out.data(), 1000, &length), kInvalidArgument);
    EXPECT_TRUE(log.has("INPUT COMPRESSED BUFFER EMPTY"));
    // Unlike the size query, a null destination with a nonzero capacity is an argument error.
    EXPECT_EQ(d->decompress(chunk.data(), size, 1, nullptr, 1000, &length), kInvalidArgument);
    // Without a place for the size the call is refused, even though the destination could hold the
    // data.
    EXPECT_EQ(d->decompress(chunk.data(), size, 1, out.data(), 1000, nullptr), kInvalidArgument);
}

TEST(Decompressor, GlobalDictionaryNeedsBytes)
{
    auto d = decompressor();
    const std::uint8_t dictionary[4] = {1, 2, 3, 4};
    quorsdk_test::LogCapture log;
    // Either fault alone is enough: a null pointer with a size, or a valid pointer with size 0.
    EXPECT_EQ(d->setGlobalDictionary(nullptr, 4), kInvalidArgument);
    EXPECT_EQ(d->setGlobalDictionary(dictionary, 0), kInvalidArgument);
    EXPECT_TRUE(log.has("INPUT GLOBAL DICTIONARY EMPTY"));
    EXPECT_EQ(d->setGlobalDictionary(dictionary, 4), 0);
    // Decompression does not use it.
    const auto chunk = sampleChunk();
    // The chunk was made without a dictionary and must still decode after one has been set.
    std::vector<std::uint8_t> out(1000);
    std::uint32_t length = 0;
    EXPECT_EQ(d->decompress(chunk.data(), static_cast<std::uint32_t>(chunk.size()), 1, out.data(), 1000,
                            &length),
              0);
}

}  // namespace
