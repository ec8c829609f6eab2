/*
 * Exercises image decoding, bitmap contexts, memory figures and thread naming through the public
 * Vesk::Feature interface. Helpers encode small images in memory with libpng and libjpeg, or
 * rewrite the size fields of a header so that a tiny file claims a huge picture. The tests hand
 * those bytes to Image::createImage as a buffer, a file or a stream, then compare the BGRA pixels
 * or expect null. The tests about limits also measure peak memory, since a refusal must come
 * before the pixels are allocated. The remaining tests check pixel sharing between a context and
 * its images, the arithmetic behind the memory report, and the cut applied to long thread names.
 */
#include <Vesk/Feature/Image.h>
#include <Vesk/Feature/ImageProvider.h>
#include <Vesk/Feature/MemoryInfo.h>
#include <Vesk/Feature/NativeGraphicsContext.h>
#include <Vesk/Feature/ThreadInfo.h>
#include <Vesk/Types/ResourceStream.h>

#include "CraftedImages.h"
#include "HeapPeak.h"
#include "MemoryFigures.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include "gfx/Canvas.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <pthread.h>
#include <zlib.h>

using namespace Vesk::Feature;

namespace {

// A 2x1 RGBA PNG: an opaque red pixel and a half-transparent white one.
std::vector<unsigned char> makePng()
{
    // The second pixel has alpha 128 so that premultiplying shows: white becomes 255 * 128 / 255 =
    // 128 in each colour channel.
    unsigned char const rgba[] = {255, 0, 0, 255, 255, 255, 255, 128};
    png_image image;
    // libpng's simplified API expects a zeroed structure, with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    // The row stride of 0 means tightly packed rows. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr));
    // The second call stores the number of bytes really written in size, so the vector is trimmed
    // to it.
    out.resize(size);
    return out;
}

// A grey PNG of the given size, all black.
std::vector<unsigned char> makeGreyPng(unsigned width, unsigned height)
{
    // Widening before the multiplication keeps the product from wrapping in 32 bits. One byte per
    // pixel matches PNG_FORMAT_GRAY below.
    std::vector<unsigned char> const grey(static_cast<size_t>(width) * height, 0);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr));
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, grey.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// A grey JPEG of one value (8x8 unless given).
std::vector<unsigned char> makeJpeg(unsigned char grey, unsigned width = 8, unsigned height = 8)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it. The standard manager ends the process on a fatal error, so no return codes are
    // checked here.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may replace it as it grows, so buffer and size are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults are chosen from in_color_space, so that field is set first; quality is adjusted
    // afterwards because this call would overwrite it.
    jpeg_set_defaults(&info);
    // Quality 100 makes every quantisation step 1, so a flat grey comes back unchanged and the
    // tests can compare exact values such as 200.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(width, grey);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. The same row is
    // sent each time because the picture has a single value.
    while (info.next_scanline < height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the free below: jpeg_destroy_compress does not release the
    // buffer of jpeg_mem_dest, which belongs to the caller.
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// Overwrites count bytes starting at the given offset, filling from the last to the first while
// shifting value down. With count 2, 20000 (0x4E20) is stored as 0x4E, 0x20. Higher bits that do
// not fit are dropped, and the caller must make sure the range lies inside the vector.
void putBigEndian(std::vector<unsigned char>& bytes, size_t at, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value & 0xFF);
}

// The PNG with another size in its header (and the header's checksum made to match).
std::vector<unsigned char> claimingPngSize(std::vector<unsigned char> png, uint32_t width, uint32_t height)
{
    // The PNG signature takes 8 bytes, then IHDR has its length at 8, its type at 12 and its data
    // from 16: width first, height at 20.
    putBigEndian(png, 16, width, 4);
    putBigEndian(png, 20, height, 4);
    // The checksum covers the type and the 13 data bytes, 17 in all from offset 12, and is stored
    // right after them at 29. It must be computed after both sizes are written, or libpng would
    // reject the file for its checksum and the size limit would go untested.
    putBigEndian(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)), 4);
    return png;
}

// The JPEG with another size in its frame header.
std::vector<unsigned char> claimingJpegSize(std::vector<unsigned char> jpeg, uint16_t width, uint16_t height)
{
    // Starts after the two-byte start-of-image marker and hops from segment to segment until a
    // frame header (0xC0 to 0xC2). A segment's length counts its own two bytes but not the marker,
    // hence the extra 2: an APP0 of length 16 at offset 2 leads to 20.
    size_t at = 2;
    while (at + 8 < jpeg.size() && jpeg[at] == 0xFF && (jpeg[at + 1] < 0xC0 || jpeg[at + 1] > 0xC2))
        at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    EXPECT_LT(at + 8, jpeg.size());
    // After the marker come two length bytes and one precision byte, so height is at +5 and width
    // at +7. JPEG stores height first, the reverse of PNG.
    putBigEndian(jpeg, at + 5, height, 2);
    putBigEndian(jpeg, at + 7, width, 2);
    return jpeg;
}

// The process's peak resident memory so far, in KiB (VmHWM), -1 when unknown.
long peakResidentKiB()
{
    // The kernel's high-water mark does not fall when memory is freed, so callers compare two
    // readings. std::stol skips the blanks after the label and stops at the unit.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A resource stream over bytes that hands them out a few at a time.
class BytesStream : public Vesk::Types::ResourceStream {
public:
    // Serves as the stream source for a JPEG. Its short reads make a decoder loop until it has
    // enough, and the starting offset of 5 hides the signature from one that does not seek back
    // first.
    explicit BytesStream(std::vector<unsigned char> bytes) : m_bytes(bytes) {}
    int64_t read(void* buffer, int64_t count) override
    {
        // The smallest of the request, 3 and what is left, so at the end it returns 0, which
        // stands for end of data.
        int64_t const n = std::min<int64_t>({count, 3, static_cast<int64_t>(m_bytes.size()) - m_at});
        std::memcpy(buffer, m_bytes.data() + m_at, static_cast<size_t>(n));
        m_at += n;
        return n;
    }
    bool isOpen() override { return true; }
    bool seek(int64_t position) override
    {
        // A position equal to the size is accepted; the next read then returns 0. A refused seek
        // leaves the offset as it was.
        if (position < 0 || position > static_cast<int64_t>(m_bytes.size()))
            return false;
        m_at = position;
        return true;
    }
    int64_t tell() override { return m_at; }
    int64_t getSize() override { return static_cast<int64_t>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
    int64_t m_at = 5; // not at the start: the decoder rewinds
};

} // namespace

TEST(VeskImage, PngDecodesToPremultipliedBgra)
{
    std::vector<unsigned char> png = makePng();
    std::unique_ptr<Image> image(Image::createImage(png.data(), static_cast<unsigned>(png.size()),
                                                    ImageFormat::eImageFormatAuto));
    ASSERT_TRUE(image);
    EXPECT_EQ(2u, image->getWidth());
    EXPECT_EQ(1u, image->getHeight());
    EXPECT_EQ(4u, image->getBytesPerPixel());
    EXPECT_EQ(5u, image->getPixelFormat());
    unsigned char const* p = image->getPixels();
    // Blue comes first in memory: opaque red is 0, 0, 255, 255, and white at alpha 128 is 128 in
    // all four bytes.
    unsigned char const expected[] = {0, 0, 255, 255, 128, 128, 128, 128};
    EXPECT_EQ(0, std::memcmp(expected, p, sizeof expected));
}

TEST(VeskImage, JpegFromFileAndStream)
{
    folimor_test::TempDir dir("vesk-image");
    std::vector<unsigned char> jpeg = makeJpeg(200);
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("grey.jpg"), jpeg));
    std::unique_ptr<Image> fromFile(Image::createImage(dir.file("grey.jpg").c_str(), ImageFormat::eImageFormatJPEG));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(8u, fromFile->getWidth());
    // Grey must be copied to the colour channels; bytes 0 and 2 are blue and red. JPEG has no
    // alpha, so byte 3 is filled in as 255.
    EXPECT_EQ(200, fromFile->getPixels()[0]);
    EXPECT_EQ(200, fromFile->getPixels()[2]);
    EXPECT_EQ(255, fromFile->getPixels()[3]);

    BytesStream stream(jpeg);
    std::unique_ptr<Image> fromStream(Image::createImage(&stream, ImageFormat::eImageFormatAuto));
    ASSERT_TRUE(fromStream);
    // The two images come from separate decodes, so equality here cannot rest on shared pixels.
    EXPECT_TRUE(*fromStream == *fromFile);

    // Same 8x8 size as the first picture but another grey, so the inequality below shows that
    // operator== looks at the pixels and not just the dimensions.
    std::vector<unsigned char> darker = makeJpeg(10);
    std::unique_ptr<Image> other(Image::createImage(darker.data(), static_cast<unsigned>(darker.size()),
                                                    ImageFormat::eImageFormatAuto));
    ASSERT_TRUE(other);
    EXPECT_FALSE(*other == *fromFile);
}

TEST(VeskImage, BrokenInputGivesNull)
{
    folimor_test::TempDir dir("vesk-image");
    std::vector<unsigned char> png = makePng();
    std::vector<unsigned char> jpeg = makeJpeg(7);
    // The name says PNG and so does the format passed later, but the contents must decide.
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("text.png"), std::string("not an image at all")));

    struct Case {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    // The cuts fall at different stages: nothing to recognise, a signature with nothing after it,
    // and headers or data that break off. At 40 bytes the JPEG ends inside its quantisation table,
    // before the frame header that holds the size.
    std::vector<Case> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"png signature only", std::vector<unsigned char>(png.begin(), png.begin() + 8)},
        {"truncated png", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2)},
        {"jpeg signature only", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 3)},
        {"truncated jpeg header", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 40)},
    };
    for (Case const& c : cases) {
        std::unique_ptr<Image> image(Image::createImage(c.bytes.data(), static_cast<unsigned>(c.bytes.size()),
                                                        ImageFormat::eImageFormatAuto));
        EXPECT_FALSE(image) << c.name;
    }
    EXPECT_EQ(nullptr, Image::createImage(dir.file("text.png").c_str(), ImageFormat::eImageFormatPNG));
    EXPECT_EQ(nullptr, Image::createImage(dir.file("missing.png").c_str(), ImageFormat::eImageFormatPNG));
    // The casts pick the overload, since a bare nullptr would fit several. Each pointer form has
    // to turn null into a null result.
    EXPECT_EQ(nullptr, Image::createImage(static_cast<char const*>(nullptr), ImageFormat::eImageFormatPNG));
    EXPECT_EQ(nullptr, Image::createImage(static_cast<Vesk::Types::ResourceStream*>(nullptr),
                                          ImageFormat::eImageFormatPNG));
    EXPECT_EQ(nullptr, Image::createImage(static_cast<NativeGraphicsContext*>(nullptr)));
}

TEST(VeskImage, SidesAndPixelBytesAreBounded)
{
    // Up to 16384 pixels a side decode; one more is refused, whether the image is real or
    // only its header says so.
    struct Case {
        char const* name;
        std::vector<unsigned char> bytes;
        unsigned width; // 0: refused
    };
    std::vector<unsigned char> const png = makeGreyPng(1, 1);
    std::vector<unsigned char> const jpeg = makeJpeg(9);
    // The real 16385-pixel images need only about 64 KiB when one pixel thick, so the side limit
    // alone refuses them. For 0x7FFFFFFF squared, the byte count cut to 32 bits would be just 4,
    // which is why the size must be checked in wider arithmetic. 65500 is the largest side libjpeg
    // itself accepts, so that refusal has to come from the image code.
    std::vector<Case> const cases = {
        {"png 16384 wide", makeGreyPng(16384, 1), 16384},
        {"png 16385 wide", makeGreyPng(16385, 1), 0},
        {"png 16385 high", makeGreyPng(1, 16385), 0},
        {"jpeg 16384 wide", makeJpeg(9, 16384, 8), 16384},
        {"jpeg 16385 wide", makeJpeg(9, 16385, 8), 0},
        {"jpeg 16385 high", makeJpeg(9, 8, 16385), 0},
        {"png header over 4 GiB of pixels", claimingPngSize(png, 0x7FFFFFFF, 0x7FFFFFFF), 0},
        {"jpeg header over a side", claimingJpegSize(jpeg, 65500, 8), 0},
    };
    for (Case const& c : cases) {
        std::unique_ptr<Image> image(Image::createImage(c.bytes.data(), static_cast<unsigned>(c.bytes.size()),
                                                        ImageFormat::eImageFormatAuto));
        // One check serves both outcomes: an image must exist exactly when a width is expected.
        // EXPECT carries on after a failure, so the image is tested again before use.
        EXPECT_EQ(c.width != 0, image != nullptr) << c.name;
        if (image && c.width != 0) {
            EXPECT_EQ(c.width, image->getWidth()) << c.name;
        }
    }
}

TEST(VeskImageDeathTest, HeadersClaimingTooManyPixelsFailBeforeAnythingIsAllocated)
{
    // A few hundred bytes that claim 20000x20000 (over a side) or 8192x8193 (256 MiB of
    // pixels and a row more): refused at once, without memory for the pixels. Measured in a
    // child process, whose peak starts at what it holds.
    std::vector<unsigned char> const png = makeGreyPng(8, 8);
    std::vector<unsigned char> const jpeg = makeJpeg(9);
    // 8192x8193 keeps both sides under 16384, so only the bound on pixel bytes can refuse it: 8192
    // * 8193 * 4 is 268468224, which is 32768 more than 256 MiB.
    std::vector<std::vector<unsigned char>> const crafted = {
        claimingPngSize(png, 20000, 20000),
        claimingPngSize(png, 8192, 8193),
        claimingJpegSize(jpeg, 20000, 20000),
        claimingJpegSize(jpeg, 8192, 8193),
    };
    // The child reports through its exit code and its stderr text, both of which are matched.
    // before > 0 rejects the -1 of an unreadable peak. The 64 MiB allowance absorbs ordinary
    // noise, yet is far below the 256 MiB that the smallest claim would fill. std::_Exit skips the
    // cleanup inherited from the parent.
    EXPECT_EXIT(
        {
            long const before = peakResidentKiB();
            int decoded = 0;
            for (std::vector<unsigned char> const& bytes : crafted) {
                std::unique_ptr<Image> image(Image::createImage(bytes.data(), static_cast<unsigned>(bytes.size()),
                                                                ImageFormat::eImageFormatAuto));
                decoded += image ? 1 : 0;
            }
            long const grown = peakResidentKiB() - before;
            std::fprintf(stderr, "decoded %d, peak grew by %ld KiB\n", decoded, grown);
            std::_Exit(decoded == 0 && before > 0 && grown < 64 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "decoded 0");
}

TEST(VeskImage, EveryFormatOfTheRenderersDecodersDecodes)
{
    // A GIF whose first pixel is white (index 1 of black and white), a BMP of 2x2 blue-green
    // pixels stored from the top.
    std::string const gif = folimor_test::gifClaiming(3, 2);
    // A negative height in a BMP means that the rows are stored from the top.
    std::string bmp = folimor_test::bmpClaiming(2, -2);
    // Keeps only the 14-byte file header and 40-byte info header, so that the pixel rows follow
    // directly.
    bmp.resize(54);
    // Each row holds two 3-byte pixels, blue first, and two bytes of padding to reach a multiple
    // of 4. The explicit length 8 is needed because the data contains zero bytes, where a plain C
    // string would end.
    bmp += std::string("\x20\x40\x00\x20\x40\x00\x00\x00", 8) + std::string("\x20\x40\x00\x20\x40\x00\x00\x00", 8);
    struct Case {
        char const* name;
        std::string bytes;
        unsigned width;
        unsigned height;
        unsigned char first[4];
    } const cases[] = {
        {"gif", gif, 3, 2, {255, 255, 255, 255}},
        {"bmp", bmp, 2, 2, {0x20, 0x40, 0x00, 255}},
    };
    for (Case const& c : cases) {
        std::unique_ptr<Image> image(Image::createImage(reinterpret_cast<unsigned char const*>(c.bytes.data()),
                                                        static_cast<unsigned>(c.bytes.size()),
                                                        ImageFormat::eImageFormatAuto));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(c.width, image->getWidth()) << c.name;
        EXPECT_EQ(c.height, image->getHeight()) << c.name;
        EXPECT_EQ(0, std::memcmp(c.first, image->getPixels(), 4)) << c.name;
    }
}

TEST(VeskImage, SmallFilesClaimingHugeImagesAreRefusedWithLittleMemory)
{
    // Under 200 bytes each, claiming 16384x16384 or 12296x19018: the heap never holds 16 MB
    // more while they are refused.
    std::vector<std::string> crafted;
    // The first pair is exactly at the side limit, so its 1 GiB of pixels is what rules it out; in
    // the second, 19018 is over a side.
    uint32_t const sizes[][2] = {{16384, 16384}, {12296, 19018}};
    for (uint32_t const* size : sizes) {
        crafted.push_back(folimor_test::pngClaiming(size[0], size[1]));
        crafted.push_back(folimor_test::gifClaiming(size[0], size[1]));
        crafted.push_back(folimor_test::bmpClaiming(size[0], static_cast<int32_t>(size[1])));
    }
    for (std::string const& bytes : crafted) {
        ASSERT_LT(bytes.size(), 200u);
        // Created afresh for each file and before the decode, so one file's peak does not count
        // against the next.
        folimor_test::HeapPeak heap;
        std::unique_ptr<Image> image(Image::createImage(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                        static_cast<unsigned>(bytes.size()),
                                                        ImageFormat::eImageFormatAuto));
        // The first three bytes are enough to tell in a failure message which format was at fault.
        EXPECT_FALSE(image) << bytes.substr(0, 3);
        EXPECT_LT(heap.most(), 16 << 20) << bytes.substr(0, 3);
    }
}

TEST(VeskImage, ALargePngDecodesIntoItsPixelsAlone)
{
    // Encoded before the measurement starts, so neither the 16 MiB of grey source nor the PNG
    // itself counts towards the peak.
    std::vector<unsigned char> const png = makeGreyPng(4096, 4096);
    double const pixelBytes = 4096.0 * 4096 * 4;
    int64_t most = 0;
    {
        folimor_test::HeapPeak heap;
        std::unique_ptr<Image> image(Image::createImage(png.data(), static_cast<unsigned>(png.size()),
                                                        ImageFormat::eImageFormatAuto));
        most = heap.most();
        ASSERT_TRUE(image);
        EXPECT_EQ(4096u, image->getWidth());
        // The very last byte is the alpha of the bottom right pixel; 255 shows that the decode
        // reached the end of the buffer.
        EXPECT_EQ(255, image->getPixels()[4096 * 4096 * 4 - 1]);
    }
    // The lower bound proves that the counter saw the 67108864 pixel bytes at all. The upper one
    // leaves about 13 MB for the decoder's working memory, less than a second full-size copy, even
    // one of a single byte per pixel.
    EXPECT_GE(static_cast<double>(most), pixelBytes);
    EXPECT_LE(static_cast<double>(most), 1.2 * pixelBytes);
}

TEST(VeskImage, ProviderReadsFilesWithEitherSlash)
{
    folimor_test::TempDir dir("vesk-image");
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("a.png"), makePng()));
    ImageProviderImpl provider;
    // The backslash path must reach the same file that was written with the system's separator.
    ImageContainer* image = provider.getImage(dir.path() + "\\a.png", 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(2u, image->getWidth());
    // Containers from getImage go back to the provider instead of being deleted. Releasing null is
    // allowed, so callers need not check a failed getImage first.
    provider.releaseImage(image);
    provider.releaseImage(nullptr);
    EXPECT_EQ(nullptr, provider.getImage(dir.file("none.png"), 0));
}

TEST(VeskBitmapContext, ImagesShareItsPixelsAndMayOutliveIt)
{
    static_assert(!std::is_copy_constructible<NativeGraphicsContext>::value, "bitmap owners are not copyable");
    static_assert(!std::is_copy_assignable<NativeGraphicsContext>::value, "bitmap owners are not copyable");

    std::unique_ptr<NativeGraphicsContext> context(NativeGraphicsContext::createBitmapGraphicsContext(3, 2));
    ASSERT_TRUE(context);
    EXPECT_EQ(3u, context->getWidth());
    EXPECT_EQ(2u, context->getHeight());
    gfx::Canvas* canvas = context->getPlatformGCRef();
    ASSERT_NE(nullptr, canvas);
    gfx::Paint red;
    red.setColor(0xFFFF0000u);
    // The rectangle is left, top, right, bottom with the far edges excluded, so it covers the
    // single pixel x = 2, y = 1.
    canvas->drawRect(gfx::Rect{2, 1, 3, 2}, red);
    // Row 1 of a 3-pixel-wide bitmap, column 2, at 4 bytes each: offset 20. The colour is given as
    // ARGB, but memory holds blue, green, red, alpha.
    unsigned char const* drawn = context->getPixels() + (1 * 3 + 2) * 4;
    EXPECT_EQ(std::vector<int>(drawn, drawn + 4), (std::vector<int>{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(0, context->getPixels()[3]); // the rest stays untouched
    std::unique_ptr<Image> a(Image::createImage(context.get()));
    std::unique_ptr<Image> b(Image::createImage(context.get()));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(5u, a->getPixelFormat());
    EXPECT_EQ(4u, a->getBytesPerPixel());
    // Equal addresses show that the image refers to the context's pixels and holds no copy.
    EXPECT_EQ(context->getPixels(), a->getPixels());
    EXPECT_TRUE(*a == *b);
    // Written through the context after the images were made, and seen through b: drawing later
    // changes existing images too, so they are not snapshots.
    context->getPixels()[5] = 77;
    EXPECT_EQ(77, b->getPixels()[5]);
    EXPECT_TRUE(*a == *b);

    // Ownership of the pixels is shared, so destroying the context must not free them while a and
    // b remain.
    context.reset();
    EXPECT_EQ(77, a->getPixels()[5]); // the pixels live as long as an image holds them
}

TEST(VeskMemoryInfo, FiguresFromTheSystem)
{
    int64_t const total = MemoryInfo::getTotalMemorySize();
    int64_t const free = MemoryInfo::getFreeMemorySize();
    EXPECT_GT(total, 0);
    EXPECT_GT(free, 0);
    // Holds only if both figures use the same unit and describe the same memory.
    EXPECT_LE(free, total);
    EXPECT_GT(MemoryInfo::getProcessMemoryUsage(), 0);
    double const usage = MemoryInfo::getMemoryUsagePercentage();
    // The value is a fraction between 0 and 1, not a number out of 100.
    EXPECT_GT(usage, 0.0);
    EXPECT_LT(usage, 1.0);
    // Position 0 means that the text begins with this prefix; the figures after it vary from run
    // to run.
    EXPECT_EQ(0u, MemoryInfo::getMemoryStatsOverview()->find("WARNING. This method is a stub!! Total Memory: "));
}

TEST(VeskMemoryInfo, Arithmetic)
{
    int64_t const gib = int64_t(1) << 30;
    EXPECT_EQ(6 * gib, MemoryFigures::used(8 * gib, 2 * gib));
    // A zero total or free figure counts as unknown, and used() answers -1 in place of a
    // difference.
    EXPECT_EQ(-1, MemoryFigures::used(8 * gib, 0));
    EXPECT_EQ(-1, MemoryFigures::used(0, 2 * gib));
    EXPECT_DOUBLE_EQ(0.75, MemoryFigures::usage(8 * gib, 6 * gib));
    EXPECT_DOUBLE_EQ(-1.0, MemoryFigures::usage(0, 6 * gib));
    // Only a zero total is caught by usage(). A used figure of -1 is divided like any other,
    // giving a tiny negative number and not -1.0.
    EXPECT_DOUBLE_EQ(-1.0 / (8 * gib), MemoryFigures::usage(8 * gib, -1));
    // Takes total, free and process bytes and works out the rest: 8 GiB is 8192 MB, minus 2048
    // leaves 6144 used, and 6144 / 8192 is 0.75. The wording is compared exactly, including the
    // percent sign before the fraction.
    EXPECT_EQ("WARNING. This method is a stub!! Total Memory: 8192.00 MB, Used Memory: 6144.00 MB, Free Memory: "
              "2048.00 MB, Process Usage: 100.00 MB Memory Usage Percentage: %0.75",
              MemoryFigures::overview(8 * gib, 2 * gib, 100 << 20));
}

TEST(VeskThreadInfo, NamesTheCallingThreadCutToFifteenBytes)
{
    char name[32] = {};
    // A separate thread keeps the test runner's own name unchanged. The name is read back inside
    // the thread, and join() makes the buffer ready to read here.
    std::thread t([&name] {
        ThreadInfo::setCurrentThreadName("Vesk Render Thread");
        pthread_getname_np(pthread_self(), name, sizeof name);
    });
    t.join();
    // Linux allows 16 bytes including the terminator, so the 18 characters lose their last three.
    // pthread_setname_np rejects a longer name instead of shortening it, so a caller of that
    // function has to cut first.
    EXPECT_STREQ("Vesk Render Thr", name);
    ThreadInfo::setCurrentThreadName(nullptr); // ignored
}
