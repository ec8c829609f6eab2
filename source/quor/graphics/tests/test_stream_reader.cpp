// The gfx stream over SDK input streams, and raw pixel kinds.
#include <gtest/gtest.h>

#include <vector>

#include "SimpleIStream.h"
#include "graphics/PixelKinds.h"
#include "graphics/QuorSDKStreamingReader.h"

namespace {

// Checks a reader laid over an SDK input stream, and the mapping from pixel kind numbers to
// configs. The helper wraps a byte vector in an SDK buffer stream. Reader and test share that one
// stream, so a seek made through the SDK pointer moves the reader as well. The cases run off the
// end, rewind, and repeat the calls on an empty and on a null stream.
quorsdk::SharedPtr<quorsdk::__ISimpleIStream> bufferStream(const std::vector<unsigned char> &bytes)
{
    return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

TEST(QuorSDKStreamingReaderTest, SkipsStopAtTheEnd)
{
    std::vector<unsigned char> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    auto sdk = bufferStream(bytes);
    quor::QuorSDKStreamingReader reader(sdk);
    EXPECT_TRUE(reader.hasLength());
    EXPECT_EQ(reader.getLength(), 1000u);
    EXPECT_FALSE(reader.isAtEnd());
    ASSERT_TRUE(sdk->seek(950));
    // From 950 there are 50 of the 1000 bytes left, so skip returns the distance moved, not the
    // 100 asked for.
    EXPECT_EQ(reader.skip(100), 50u);
    EXPECT_EQ(sdk->tell(), 1000);
    EXPECT_TRUE(reader.isAtEnd());
    EXPECT_EQ(reader.skip(100), 0u);
    EXPECT_TRUE(reader.rewind());
    unsigned char out[3] = {};
    EXPECT_EQ(reader.read(out, 3), 3u);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(reader.duplicate(), nullptr);
}

TEST(QuorSDKStreamingReaderTest, EmptyOrMissingStreamIsAtItsEnd)
{
    quor::QuorSDKStreamingReader empty(bufferStream({}));
    EXPECT_TRUE(empty.isAtEnd());
    unsigned char out[4];
    EXPECT_EQ(empty.read(out, 4), 0u);
    EXPECT_EQ(empty.skip(4), 0u);
    // A null stream answers like an empty one, and rewinding it still succeeds.
    quor::QuorSDKStreamingReader none{quorsdk::SharedPtr<quorsdk::__ISimpleIStream>()};
    EXPECT_TRUE(none.isAtEnd());
    EXPECT_EQ(none.read(out, 4), 0u);
    EXPECT_EQ(none.getLength(), 0u);
    EXPECT_TRUE(none.rewind());
}

TEST(PixelKindsTest, KindsToConfigs)
{
    EXPECT_EQ(quor::pixelConfigForKind(4), gfx::PixelConfig::RGB565);
    EXPECT_EQ(quor::pixelConfigForKind(5), gfx::PixelConfig::ARGB4444);
    for (int kind : {-1, 0, 1, 3, 6, 100}) EXPECT_EQ(quor::pixelConfigForKind(kind), gfx::PixelConfig::BGRA8888);
}

}  // namespace
