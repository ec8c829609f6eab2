// The chunk format: header layout, round trips and refusal of crafted chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <lzma/LzmaEnc.h>

#include "ChunkCodec.h"
#include "TestData.h"

using namespace datacompressionsdk;

namespace {

// The 1024 spare bytes leave room for the header and for random input, which grows when encoded.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t> &input)
{
    std::vector<std::uint8_t> chunk(input.size() + 1024);
    std::size_t size = chunk.size();
    // An EXPECT, because the fatal ASSERT macros only work in functions returning void.
    EXPECT_EQ(encodeChunk(chunk.data(), &size, input.data(), input.size()), kChunkOk);
    chunk.resize(size);
    return chunk;
}

// Overwrites the stated plain size in bytes 6 to 13 of the header and leaves the LZMA data as it
// was, so the two disagree.
void putSize(std::vector<std::uint8_t> &chunk, std::uint64_t size)
{
    for (int i = 0; i < 8; ++i) chunk[6 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

TEST(ChunkCodec, HeaderHoldsFilterPropertiesAndSize)
{
    const auto input = dcs_test::textBytes(1000);
    const auto chunk = encode(input);
    ASSERT_GT(chunk.size(), kChunkHeaderSize);
    EXPECT_EQ(chunk[0], 0);
    // The properties are packed as (pb * 5 + lp) * 9 + lc, here 93.
    EXPECT_EQ(chunk[1], (2 * 5 + 0) * 9 + 3);  // pb 2, lp 0, lc 3
    // The top byte is widened to unsigned first; as a promoted int, a value of 128 or more would
    // be shifted into the sign bit.
    const std::uint32_t dict = chunk[2] | chunk[3] << 8 | chunk[4] << 16 | std::uint32_t(chunk[5]) << 24;
    EXPECT_EQ(dict, 1u << 24);
    std::uint64_t stated = 0;
    ASSERT_EQ(chunkUnpackedSize(chunk.data(), chunk.size(), &stated), kChunkOk);
    EXPECT_EQ(stated, 1000u);
    // 1000 is 0x03E8, so 0xE8 comes first, then 0x03, and the remaining six bytes are zero.
    EXPECT_EQ(chunk[6], 1000 & 0xFF);
    EXPECT_EQ(chunk[7], 1000 >> 8);
    for (int i = 8; i < 14; ++i) EXPECT_EQ(chunk[i], 0) << i;
}

TEST(ChunkCodec, RoundTripsExactly)
{
    for (std::size_t size : {1u, 13u, 4096u, 70000u}) {
        // The size doubles as the seed, so each round trip has its own text and is not a prefix of
        // the others.
        const auto input = dcs_test::textBytes(size, static_cast<unsigned>(size));
        const auto chunk = encode(input);
        std::vector<std::uint8_t> out(size);
        std::uint64_t unpacked = 0;
        ASSERT_EQ(decodeChunk(out.data(), out.size(), chunk.data(), chunk.size(), &unpacked), kChunkOk)
            << size;
        EXPECT_EQ(unpacked, size);
        EXPECT_EQ(out, input);
    }
}

void *plainAlloc(void *, size_t size) { return std::malloc(size); }
void plainFree(void *, void *address) { std::free(address); }

TEST(ChunkCodec, SameBytesAsTheFullDictionaryEncoder)
{
    // The encoder is sized to the chunk; header and data stay those of a plain LzmaEncode at
    // level 9 with the 16 MiB dictionary.
    ISzAlloc alloc = {plainAlloc, plainFree};
    // The random input covers data that LZMA cannot shrink, beside texts from one byte up to
    // 70000.
    for (const auto &input : {dcs_test::textBytes(1), dcs_test::textBytes(4096), dcs_test::textBytes(70000, 3),
                              dcs_test::randomBytes(3000)}) {
        SCOPED_TRACE(input.size());
        const auto chunk = encode(input);
        // reduceSize keeps its initial value here, which is the one setting that differs from
        // encodeChunk.
        CLzmaEncProps props;
        LzmaEncProps_Init(&props);
        props.level = 9;
        props.dictSize = 1u << 24;
        std::vector<std::uint8_t> plain(input.size() + 1024);
        SizeT size = plain.size();
        unsigned char header[5];
        SizeT headerSize = sizeof header;
        ASSERT_EQ(LzmaEncode(plain.data(), &size, input.data(), input.size(), &props, header, &headerSize, 0,
                             nullptr, &alloc, &alloc),
                  SZ_OK);
        plain.resize(size);
        // Skips the filter byte and compares the five property bytes, including the dictionary
        // size that encodeChunk writes back after encoding.
        EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin() + 1, chunk.begin() + 6),
                  std::vector<std::uint8_t>(header, header + 5));
        EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin() + kChunkHeaderSize, chunk.end()), plain);
    }
}

TEST(ChunkCodec, EncoderStopsAtTheRoomItIsGiven)
{
    const auto input = dcs_test::randomBytes(2000);
    std::vector<std::uint8_t> out(input.size());
    // 0 and 13 are below the 14-byte header and fail before the encoder runs. The full 2000 leaves
    // 1986 for the data, less than 2000 random bytes need.
    for (std::size_t room : {std::size_t(0), std::size_t(13), input.size()}) {
        std::size_t size = room;
        EXPECT_EQ(encodeChunk(out.data(), &size, input.data(), input.size()), kChunkNoRoom) << room;
    }
}

// One damaged chunk: `change` edits a copy of a good chunk, `capacity` is the output room offered,
// and `expected` is the status decodeChunk must give.
struct Crafted {
    const char *name;
    void (*change)(std::vector<std::uint8_t> &);
    std::size_t capacity;
    ChunkStatus expected;
};

// Follows the order of checks in decodeChunk: length, filter, zero size, capacity, then the data.
// A row passes the checks before the one it aims at. Cutting to 14 bytes, for instance, satisfies
// the length check but leaves the decoder no data. Property byte 225 is the first invalid value,
// since 9 * 5 * 5 combinations use 0 to 224.
const Crafted kCrafted[] = {
    {"shorter than header", [](std::vector<std::uint8_t> &c) { c.resize(13); }, 1000, kChunkShort},
    {"header only", [](std::vector<std::uint8_t> &c) { c.resize(14); }, 1000, kChunkCorrupt},
    {"filter flag 1", [](std::vector<std::uint8_t> &c) { c[0] = 1; }, 1000, kChunkBadFilter},
    {"filter flag 0xFF", [](std::vector<std::uint8_t> &c) { c[0] = 0xFF; }, 1000, kChunkBadFilter},
    {"size 0", [](std::vector<std::uint8_t> &c) { putSize(c, 0); }, 1000, kChunkEmpty},
    {"size above capacity", [](std::vector<std::uint8_t> &c) { putSize(c, 1001); }, 1000, kChunkNoRoom},
    {"size 2^63", [](std::vector<std::uint8_t> &c) { putSize(c, 1ull << 63); }, 1000, kChunkNoRoom},
    {"size smaller than data", [](std::vector<std::uint8_t> &c) { putSize(c, 500); }, 1000, kChunkCorrupt},
    {"truncated data", [](std::vector<std::uint8_t> &c) { c.resize(c.size() / 2); }, 1000, kChunkCorrupt},
    {"bad properties", [](std::vector<std::uint8_t> &c) { c[1] = 225; }, 1000, kChunkCorrupt},
};

TEST(ChunkCodec, CraftedChunksAreRefused)
{
    const auto input = dcs_test::textBytes(1000);
    const auto good = encode(input);
    for (const Crafted &t : kCrafted) {
        // A fresh copy for each row, so the damage does not add up.
        auto chunk = good;
        t.change(chunk);
        std::vector<std::uint8_t> out(t.capacity);
        std::uint64_t unpacked = 0;
        EXPECT_EQ(decodeChunk(out.data(), out.size(), chunk.data(), chunk.size(), &unpacked), t.expected)
            << t.name;
    }
}

TEST(ChunkCodec, StatedSizeAboveTheDataIsRefused)
{
    const auto input = dcs_test::textBytes(1000);
    auto chunk = encode(input);
    // 3000 fits the capacity of 4000, so the header checks pass and only the decoder can notice
    // that the stream ends after 1000 bytes.
    putSize(chunk, 3000);
    std::vector<std::uint8_t> out(4000);
    std::uint64_t unpacked = 0;
    EXPECT_EQ(decodeChunk(out.data(), out.size(), chunk.data(), chunk.size(), &unpacked), kChunkCorrupt);
}

TEST(ChunkCodec, MutatedChunksNeverWriteBeyondTheCapacity)
{
    const auto input = dcs_test::textBytes(3000);
    const auto good = encode(input);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(42);
    for (int round = 0; round < 400; ++round) {
        auto chunk = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // The position starts at 1 to keep the filter byte at 0; otherwise many rounds would stop
        // at that check. The XOR value is 1 to 255, so each step really changes its byte.
        for (int i = 0; i < flips; ++i)
            chunk[1 + rng() % (chunk.size() - 1)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        // An exactly sized heap block: a write past it shows under the sanitizers.
        std::vector<std::uint8_t> out(1 + rng() % 3500);
        std::uint64_t unpacked = 0;
        // The status itself is not pinned: the format has no checksum, so altered data may still
        // decode. The room of 1 to 3500 bytes falls on both sides of the true 3000.
        const ChunkStatus s = decodeChunk(out.data(), out.size(), chunk.data(), chunk.size(), &unpacked);
        if (s == kChunkOk) {
            EXPECT_LE(unpacked, out.size());
        }
    }
}

}  // namespace
