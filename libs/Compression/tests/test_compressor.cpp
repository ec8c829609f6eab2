// The chunked compressor: chunk layout, chunk access, types and argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ChunkCodec.h"
#include "Compressor.h"
#include "LogCapture.h"
#include "TestData.h"

using namespace datacompressionsdk;

namespace {

// The input compressed in 4 KiB chunks, its compressed size in *size.
void compressInChunks(Compressor &c, const std::vector<std::uint8_t> &input, std::uint32_t *size)
{
    // The order matters: setInput resets the chunk size to 0, so setting 4096 before it would be
    // lost.
    c.setInput(input.data(), static_cast<std::uint32_t>(input.size()));
    c.setChunkSize(4096);
    int type = 0;
    // A failing ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_EQ(c.compress(&type, size), 0);
}

std::vector<std::uint8_t> chunk(ICompressor &c, std::uint32_t n)
{
    std::uint32_t length = 0;
    // A call with no room fails on purpose but still reports the length, which then sizes the
    // buffer for the real copy.
    EXPECT_EQ(c.getChunk(n, nullptr, 0, &length), kChunkOutOfRange);
    std::vector<std::uint8_t> out(length);
    EXPECT_EQ(c.getChunk(n, out.data(), length, &length), 0);
    EXPECT_EQ(length, out.size());
    return out;
}

std::vector<std::uint8_t> decode(const std::vector<std::uint8_t> &c)
{
    std::uint64_t stated = 0;
    // The chunk header tells how large the output must be before anything is decoded.
    chunkUnpackedSize(c.data(), c.size(), &stated);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stated));
    EXPECT_EQ(decodeChunk(out.data(), out.size(), c.data(), c.size(), &stated), kChunkOk);
    return out;
}

TEST(Compressor, FactoryHandsOutACompressor)
{
    quorsdk::SharedPtr<ICompressor> c;
    ASSERT_EQ(createCompressor(c), 0);
    EXPECT_NE(c.get(), nullptr);
}

TEST(Compressor, TenThousandBytesInChunksOf4096)
{
    const auto input = dcs_test::textBytes(10000);
    Compressor c;
    ASSERT_EQ(c.setInput(input.data(), 10000), 0);
    ASSERT_EQ(c.setChunkSize(4096), 0);
    int type = -1;
    std::uint32_t size = 0;
    ASSERT_EQ(c.compress(&type, &size), 0);
    EXPECT_EQ(type, kCompressionLzma);
    EXPECT_LT(size, 10000u);
    EXPECT_EQ(size, c.compressedSize());

    const auto &offsets = c.chunkOffsets();
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], 0u);

    // The third chunk gets the rest: 10000 - 2 * 4096 = 1808.
    const std::size_t plain[] = {4096, 4096, 1808};
    std::size_t consumed = 0;
    std::uint32_t end = 0;
    // `end` adds up the sizes of the chunks read so far and must match the next start offset, so
    // neither gaps nor overlaps go unnoticed. Each chunk is decoded alone and compared with its
    // own part of the input.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const auto bytes = chunk(c, n);
        EXPECT_EQ(offsets[n - 1], end) << n;  // laid end to end
        end += static_cast<std::uint32_t>(bytes.size());
        const auto back = decode(bytes);
        ASSERT_EQ(back.size(), plain[n - 1]) << n;
        EXPECT_TRUE(std::equal(back.begin(), back.end(), input.begin() + consumed)) << n;
        consumed += back.size();
    }
    EXPECT_EQ(end, size);  // the third chunk runs to the end
}

TEST(Compressor, ChunkSizeZeroOrLargerThanInputGivesOneChunk)
{
    const auto input = dcs_test::textBytes(5000);
    // No size set, a size equal to the input, and one far above it.
    for (std::uint32_t chunkSize : {0u, 5000u, 1u << 20}) {
        Compressor c;
        ASSERT_EQ(c.setInput(input.data(), 5000), 0);
        // setChunkSize refuses 0, so that case relies on the default left by setInput.
        if (chunkSize) {
            ASSERT_EQ(c.setChunkSize(chunkSize), 0);
        }
        int type = 0;
        std::uint32_t size = 0;
        ASSERT_EQ(c.compress(&type, &size), 0);
        ASSERT_EQ(c.chunkOffsets().size(), 1u) << chunkSize;
        EXPECT_EQ(decode(chunk(c, 1)), input);
    }
}

TEST(Compressor, ChunkNumbersOutOfRange)
{
    const auto input = dcs_test::textBytes(10000);
    Compressor c;
    std::uint32_t size = 0;
    ASSERT_NO_FATAL_FAILURE(compressInChunks(c, input, &size));
    quorsdk_test::LogCapture log;
    std::vector<std::uint8_t> out(size);
    // 10000 bytes make three chunks, so 4 is the first number past the end; 0 is out because
    // numbering starts at 1.
    for (std::uint32_t n : {0u, 4u, 0xFFFFFFFFu}) {
        // A non-zero start value shows that the length is cleared even when the call fails.
        std::uint32_t length = 99;
        EXPECT_EQ(c.getChunk(n, out.data(), size, &length), kChunkOutOfRange) << n;
        EXPECT_EQ(length, 0u);
    }
    EXPECT_TRUE(log.has("CHUNK ID SHOULD BE GREATER THAN 0 AND LESS THAN INPUT BUFFER SIZE / CHUNK SIZE"));
}

TEST(Compressor, ChunkCopyStopsAtTheDestinationCapacity)
{
    const auto input = dcs_test::textBytes(10000);
    Compressor c;
    std::uint32_t size = 0;
    ASSERT_NO_FATAL_FAILURE(compressInChunks(c, input, &size));
    // The first chunk starts at 0, so the second offset is also the length of the first.
    const std::uint32_t need = c.chunkOffsets()[1];
    // The fill value and 8 spare bytes reveal a copy that starts despite too little room or runs
    // past the end.
    std::vector<std::uint8_t> out(need + 8, 0xAA);
    std::uint32_t length = 0;
    EXPECT_EQ(c.getChunk(1, out.data(), need - 1, &length), kChunkOutOfRange);
    EXPECT_EQ(length, need);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAA; }));
    EXPECT_EQ(c.getChunk(1, out.data(), need, &length), 0);
    EXPECT_EQ(length, need);
    EXPECT_EQ(out[need], 0xAA);
    // A null destination is tolerated only with capacity 0.
    EXPECT_EQ(c.getChunk(1, nullptr, 10, &length), kInvalidArgument);
    EXPECT_EQ(c.getChunk(1, out.data(), need, nullptr), kInvalidArgument);
}

TEST(Compressor, RandomDataWithTheDefaultTypeFindsNoGain)
{
    // Random bytes do not shrink and each chunk adds a header, so the encoded chunks outgrow the
    // 10000 bytes of output room.
    const auto input = dcs_test::randomBytes(10000);
    Compressor c;
    c.setInput(input.data(), 10000);
    c.setChunkSize(4096);
    quorsdk_test::LogCapture log;
    int type = -1;
    std::uint32_t size = 0;
    EXPECT_EQ(c.compress(&type, &size), kCompressionFailed);
    EXPECT_EQ(type, kCompressionNone);
    EXPECT_TRUE(log.has("NO SUITABLE COMPRESSION METHOD FOUND"));
    // The chunks encoded before the failure must not show: offsets reach the object only on
    // success.
    EXPECT_TRUE(c.chunkOffsets().empty());
    std::vector<std::uint8_t> out(20000);
    std::uint32_t length = 0;
    EXPECT_EQ(c.getChunk(1, out.data(), 20000, &length), kNoCompressedData);
    EXPECT_TRUE(log.has("COMPRESSED DATA NOT FOUND"));
}

TEST(Compressor, RandomDataWithLzmaFailsForLackOfRoom)
{
    const auto input = dcs_test::randomBytes(10000);
    Compressor c;
    c.setInput(input.data(), 10000);
    // With LZMA asked for by name, the same lack of room is reported under a different message
    // than with the default type.
    ASSERT_EQ(c.setCompressionType(kCompressionLzma), 0);
    quorsdk_test::LogCapture log;
    int type = -1;
    std::uint32_t size = 0;
    EXPECT_EQ(c.compress(&type, &size), kCompressionFailed);
    EXPECT_TRUE(log.has("COMPRESSION FAILED WITH LZMA COMPRESSION METHOD"));
    std::uint32_t length = 0;
    EXPECT_EQ(c.getChunk(1, nullptr, 0, &length), kNoCompressedData);
}

TEST(Compressor, FailedCompressDropsTheEarlierResult)
{
    const auto text = dcs_test::textBytes(10000);
    Compressor c;
    c.setInput(text.data(), 10000);
    int type = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(c.compress(&type, &size), 0);
    // setCompressionType accepts the value, and compress refuses it after the old result has been
    // released.
    ASSERT_EQ(c.setCompressionType(kCompressionAuto), 0);
    EXPECT_EQ(c.compress(&type, &size), kInvalidCompressionType);
    std::uint32_t length = 0;
    EXPECT_EQ(c.getChunk(1, nullptr, 0, &length), kNoCompressedData);
}

TEST(Compressor, SetChunkSizeZeroKeepsTheOldSize)
{
    Compressor c;
    ASSERT_EQ(c.setChunkSize(4096), 0);
    quorsdk_test::LogCapture log;
    // The refusal comes before the assignment, so the stored 4096 survives.
    EXPECT_EQ(c.setChunkSize(0), kInvalidArgument);
    EXPECT_EQ(c.chunkSize(), 4096u);
    EXPECT_TRUE(log.has("CHUNK SIZE SHOULD BE GREATER THAN 0"));
}

TEST(Compressor, SetInputStartsOver)
{
    const auto input = dcs_test::textBytes(10000);
    Compressor c;
    c.setInput(input.data(), 10000);
    c.setChunkSize(4096);
    c.setCompressionType(kCompressionAuto);
    int type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(c.compress(&type, &size), kInvalidCompressionType);
    // The same buffer again, yet chunk size and type both return to their defaults.
    ASSERT_EQ(c.setInput(input.data(), 10000), 0);
    EXPECT_EQ(c.chunkSize(), 0u);
    ASSERT_EQ(c.compress(&type, &size), 0);  // the type is the default again
    EXPECT_EQ(c.chunkOffsets().size(), 1u);
    // Now a result exists, and setInput alone must drop it without waiting for the next compress.
    ASSERT_EQ(c.setInput(input.data(), 10000), 0);
    std::uint32_t length = 0;
    EXPECT_EQ(c.getChunk(1, nullptr, 0, &length), kNoCompressedData);
}

// One call on a new Compressor with its expected return code. A null `message` means that no log
// text is checked.
struct ArgumentCase {
    const char *name;
    int (*call)(Compressor &);
    int expected;
    const char *message;
};

// Lives as long as the program, because setInput keeps the pointer after the lambda calling it has
// passed it on.
const std::uint8_t kByte = 1;

const ArgumentCase kArguments[] = {
    {"null input", [](Compressor &c) { return c.setInput(nullptr, 10); }, kInvalidArgument,
     "INPUT BUFFER NULL OR INPUT SIZE 0"},
    {"input size 0", [](Compressor &c) { return c.setInput(&kByte, 0); }, kInvalidArgument,
     "INPUT BUFFER NULL OR INPUT SIZE 0"},
    {"type none", [](Compressor &c) { return c.setCompressionType(kCompressionNone); },
     kInvalidArgument, "COMPRESSION TYPE CANNOT BE SET AS NONE"},
    {"compress without input",
     [](Compressor &c) {
         // Left unset on purpose, since compress uses these only as outputs.
         int t;
         std::uint32_t s;
         return c.compress(&t, &s);
     },
     kNoInput, "INPUT BUFFER IS NULL OR NOT SET"},
    {"type 5",
     [](Compressor &c) {
         int t;
         std::uint32_t s;
         c.setInput(&kByte, 1);
         // The setter takes the unknown number without complaint, so the refusal has to come from
         // compress.
         c.setCompressionType(5);
         return c.compress(&t, &s);
     },
     kInvalidCompressionType, "INVALID COMPRESSION METHOD SPECIFIED"},
    {"one byte does not fit a chunk",
     [](Compressor &c) {
         int t;
         std::uint32_t s;
         // The output room equals the input size of 1, far below the 14-byte header, so
         // encodeChunk stops at once with kChunkNoRoom.
         c.setInput(&kByte, 1);
         return c.compress(&t, &s);
     },
     kCompressionFailed, "NO SUITABLE COMPRESSION METHOD FOUND"},
    {"global dictionary",
     [](Compressor &c) {
         std::uint8_t out[8];
         std::uint32_t n;
         return c.getGlobalDictionary(out, sizeof out, &n);
     },
     kNotFound, "GLOBAL DICTIONARY NOT FOUND"},
    {"compress null outs", [](Compressor &c) { return c.compress(nullptr, nullptr); },
     kInvalidArgument, nullptr},
};

TEST(Compressor, ArgumentsAndStates)
{
    for (const ArgumentCase &t : kArguments) {
        // A new object for each row, so input or type set by one lambda does not reach the next.
        Compressor c;
        quorsdk_test::LogCapture log;
        EXPECT_EQ(t.call(c), t.expected) << t.name;
        if (t.message) {
            EXPECT_TRUE(log.has(t.message)) << t.name;
        }
    }
}

}  // namespace
