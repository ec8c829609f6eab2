// Bitmap sizes and allocation limits; memory streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "gfx/Bitmap.h"
#include "gfx/Stream.h"

namespace {

// Row bytes default to width times pixel size, and addresses outside the bitmap are null.
TEST(BitmapTest, ConfigsAndRowBytes)
{
    struct Case {
        gfx::PixelConfig config;
        int bytes;
    } cases[] = {{gfx::PixelConfig::A8, 1},
                 {gfx::PixelConfig::RGB565, 2},
                 {gfx::PixelConfig::ARGB4444, 2},
                 {gfx::PixelConfig::BGRA8888, 4}};
    for (const Case &c : cases) {
        gfx::Bitmap bitmap;
        ASSERT_TRUE(bitmap.setConfig(c.config, 10, 3));
        EXPECT_EQ(bitmap.rowBytes(), size_t(10 * c.bytes));
        ASSERT_TRUE(bitmap.tryAllocPixels());
        EXPECT_EQ(bitmap.pixelRef()->size(), bitmap.byteSize());
        // The last byte of the last row is inside the memory.
        auto *last = static_cast<uint8_t *>(bitmap.getAddr(9, 2));
        ASSERT_NE(last, nullptr);
        // For BGRA8888 this is byte 2 * 40 + 9 * 4 + 3 = 119 of 120.
        last[c.bytes - 1] = 0xFF;
        EXPECT_EQ(bitmap.getAddr(10, 2), nullptr);
        EXPECT_EQ(bitmap.getAddr(0, -1), nullptr);
    }
    gfx::Bitmap padded;
    // A 40-byte row in a stride of 48 leaves 8 bytes of padding, which byteSize counts: 48 * 2 =
    // 96.
    ASSERT_TRUE(padded.setConfig(gfx::PixelConfig::BGRA8888, 10, 2, 48));
    EXPECT_EQ(padded.byteSize(), 96u);
    // One byte less than the 10 * 4 a row needs. After the refused calls the bitmap is empty and
    // does not keep its earlier config.
    EXPECT_FALSE(padded.setConfig(gfx::PixelConfig::BGRA8888, 10, 2, 39));
    EXPECT_FALSE(padded.setConfig(gfx::PixelConfig::BGRA8888, -1, 2));
    EXPECT_TRUE(padded.isEmpty());
}

TEST(BitmapTest, HugeSizesFailWithoutThrowing)
{
    gfx::Bitmap bitmap;
    // Describing 40000 x 40000 pixels succeeds, as the size still fits in size_t. It is the
    // allocation of 6.4 billion bytes that must be refused, by returning false.
    ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 40000, 40000));
    EXPECT_FALSE(bitmap.tryAllocPixels());
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_TRUE(bitmap.drawsNothing());
    // Just past the pixel limit, in one row.
    ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::A8, (1 << 28) + 1, 1));
    EXPECT_FALSE(bitmap.tryAllocPixels());
    // Row bytes whose product with the height does not fit.
    EXPECT_FALSE(bitmap.setConfig(gfx::PixelConfig::A8, 1, 3, std::numeric_limits<size_t>::max() / 2));
}

TEST(BitmapTest, PixelsAreSharedOrExternal)
{
    gfx::Bitmap bitmap;
    ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 2, 2));
    ASSERT_TRUE(bitmap.tryAllocPixels());
    gfx::Bitmap copy = bitmap;
    // The weak pointer watches the pixels without keeping them alive, so it shows that they
    // outlast the first bitmap's reset and go with the second.
    std::weak_ptr<gfx::PixelRef> ref = bitmap.pixelRef();
    EXPECT_EQ(copy.getPixels(), bitmap.getPixels());
    bitmap.reset();
    EXPECT_FALSE(ref.expired());
    copy.reset();
    EXPECT_TRUE(ref.expired());

    // Memory set from outside has no PixelRef and stays the caller's. Pixel (1, 1) of a bitmap two
    // wide is element 1 * 2 + 1 = 3, which holds 4.
    uint32_t outside[4] = {1, 2, 3, 4};
    ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 2, 2));
    bitmap.setPixels(outside);
    EXPECT_EQ(bitmap.pixelRef(), nullptr);
    EXPECT_EQ(*static_cast<uint32_t *>(bitmap.getAddr(1, 1)), 4u);
}

TEST(MemoryStreamTest, ReadSkipRewindDuplicate)
{
    unsigned char bytes[1000];
    for (int i = 0; i < 1000; ++i) bytes[i] = static_cast<unsigned char>(i);
    gfx::MemoryStream stream(bytes, sizeof bytes);
    EXPECT_TRUE(stream.hasLength());
    EXPECT_EQ(stream.getLength(), 1000u);
    EXPECT_EQ(stream.skip(950), 950u);
    // Only 50 of the 1000 bytes are left, so the skip is cut short, and the next one gives 0.
    EXPECT_EQ(stream.skip(100), 50u);
    EXPECT_TRUE(stream.isAtEnd());
    EXPECT_EQ(stream.skip(100), 0u);
    ASSERT_TRUE(stream.rewind());
    unsigned char out[4] = {};
    EXPECT_EQ(stream.read(out, 4), 4u);
    EXPECT_EQ(out[3], 3);
    // The duplicate starts at byte 0 though the original stands at 4, and reading it does not move
    // the original.
    auto copy = stream.duplicate();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->read(out, 2), 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(stream.read(out, 1), 1u);
    EXPECT_EQ(out[0], 4);

    gfx::MemoryStream empty;
    EXPECT_TRUE(empty.isAtEnd());
    EXPECT_EQ(empty.read(out, 4), 0u);
}

}  // namespace
