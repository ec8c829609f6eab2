// The PPM writer: header and pixel bytes, flipping, refused channel orders and formats,
// short buffers and unwritable paths.
#include <Vesk/Core/Exception.h>
#include <Vesk/Utils/ImageEncoder.h>

#include "TestTempDir.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Vesk::Types::Color;
using Vesk::Utils::ImageEncoder;

namespace {

// Pixel bytes copied into a buffer that frees them with delete[].
boost::shared_ptr<Vesk::Types::Buffer> pixels(std::vector<unsigned char> const& bytes)
{
    // One spare byte is allocated, but the size handed to the buffer stays that of the vector, so
    // the encoder's length check sees the real count.
    unsigned char* data = new unsigned char[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    return boost::make_shared<Vesk::Types::OwnBuffer>(data, static_cast<uint32_t>(bytes.size()),
                                                      [](unsigned char* p) { delete[] p; });
}

std::string readFile(std::string const& path)
{
    // Binary mode keeps the bytes untranslated. A file that can't be opened reads as an empty
    // string, which no expected image equals.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two RGBA pixels, (10, 20, 30) with alpha 255 and (40, 50, 60) with alpha 0, so the output shows
// that neither alpha value affects the colours.
std::vector<unsigned char> const kTwoByOne = {10, 20, 30, 255, 40, 50, 60, 0};

} // namespace

TEST(ImageEncoder, WritesBinaryPPMWithoutAlpha)
{
    folimor_test::TempDir dir;
    ImageEncoder encoder;
    encoder.setUncompressedImage(2, 1, pixels(kTwoByOne), Color::RGBA);
    encoder.writeToFile(ImageEncoder::ePPM, dir.file("a.ppm"), false);
    // 2 x 1 pixels give 6 bytes, 0x0a to 0x3c being 10 to 60 with the alphas left out. The
    // explicit length keeps the comparison to exactly those bytes.
    EXPECT_EQ(std::string("P6\n2 1\n255\n") + std::string("\x0a\x14\x1e\x28\x32\x3c", 6), readFile(dir.file("a.ppm")));
}

TEST(ImageEncoder, FlipPutsTheLastRowFirstAndCopiesShareTheImage)
{
    folimor_test::TempDir dir;
    ImageEncoder encoder;
    // 1 x 3: rows 1, 2, 3.
    encoder.setUncompressedImage(1, 3, pixels({1, 1, 1, 9, 2, 2, 2, 9, 3, 3, 3, 9}), Color::RGBA);
    ImageEncoder copy(encoder);
    copy.writeToFile(ImageEncoder::ePPM, dir.file("up.ppm"), true);
    // The original is written after its flipped copy, so this also shows that flipping reorders
    // only the output and leaves the shared pixels as they were.
    encoder.writeToFile(ImageEncoder::ePPM, dir.file("down.ppm"), false);
    EXPECT_EQ(std::string("P6\n1 3\n255\n\3\3\3\2\2\2\1\1\1"), readFile(dir.file("up.ppm")));
    EXPECT_EQ(std::string("P6\n1 3\n255\n\1\1\1\2\2\2\3\3\3"), readFile(dir.file("down.ppm")));
}

TEST(ImageEncoder, RefusedImagesCreateNoFile)
{
    folimor_test::TempDir dir;
    // The format is an int so that a value other than ePPM can be cast in. `printed` is the whole
    // expected output; the refused format prints nothing, unlike the other cases.
    struct Case {
        char const* name;
        unsigned width, height;
        std::vector<unsigned char> bytes;
        Color::ByteOrder order;
        int format;
        char const* printed;
    } const cases[] = {
        {"bgra", 2, 1, kTwoByOne, Color::BGRA, 0, "ERROR:  ImageEncoder only supports RGBA!\n"},
        {"format1", 2, 1, kTwoByOne, Color::RGBA, 1, ""},
        // Reading 2 x 2 pixels from 8 bytes would run past the buffer.
        {"short", 2, 2, kTwoByOne, Color::RGBA, 0, "ERROR:  ImageEncoder buffer of 8 bytes is smaller than a 2x2 image\n"},
        // width x height x 4 overflows 32 bits.
        {"huge", 65536, 16384, kTwoByOne, Color::RGBA, 0,
         "ERROR:  ImageEncoder buffer of 8 bytes is smaller than a 65536x16384 image\n"},
    };
    // The short case needs 2 x 2 x 4 = 16 bytes and has 8. The huge one needs 65536 x 16384 x 4 =
    // 2^32, which wraps to 0 in 32 bits and would make 8 bytes look like enough.
    for (Case const& c : cases) {
        ImageEncoder encoder;
        encoder.setUncompressedImage(c.width, c.height, pixels(c.bytes), c.order);
        // Capturing starts after the image is set, so the messages compared come from writeToFile
        // alone.
        testing::internal::CaptureStdout();
        encoder.writeToFile(static_cast<ImageEncoder::ImageFormat>(c.format), dir.file(c.name), false);
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout()) << c.name;
        EXPECT_FALSE(boost::filesystem::exists(dir.file(c.name))) << c.name;
    }
    // Nothing kept: nothing written.
    ImageEncoder empty;
    empty.writeToFile(ImageEncoder::ePPM, dir.file("empty"), false);
    EXPECT_FALSE(boost::filesystem::exists(dir.file("empty")));
}

TEST(ImageEncoder, UnwritablePathThrowsFileSystemError)
{
    folimor_test::TempDir dir;
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("plain"), std::string("x")));
    ImageEncoder encoder;
    encoder.setUncompressedImage(2, 1, pixels(kTwoByOne), Color::RGBA);
    // A path under a regular file cannot be opened, also for root.
    try {
        encoder.writeToFile(ImageEncoder::ePPM, dir.file("plain") + "/a.ppm", false);
        FAIL() << "no exception";
    } catch (Vesk::Core::FileSystemError const& e) {
        // The text is fixed and doesn't name the path, so callers must tell this failure by its
        // type.
        EXPECT_STREQ("Exception", e.what());
    }
}
