// Decoding PNG, JPEG, GIF and BMP against ImageMagick's own reading, refusing crafted sizes
// and truncated data, and writing PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CraftedImages.h"
#include "HeapPeak.h"
#include "TestTempDir.h"
#include "gfx/Canvas.h"
#include "gfx/ImageCodec.h"

namespace {

// Only the exit status counts, which is 0 when the shell finds a convert command.
bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Collects what the command writes to standard output. The bytes are appended by count, so zeros
// in raw pixel data survive. If the pipe cannot be opened the result is empty.
std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool decodeBytes(const std::string &bytes, gfx::Bitmap &out)
{
    gfx::MemoryStream stream(bytes.data(), bytes.size());
    return gfx::decodeStream(stream, out);
}

class CodecTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test's body from running, so tests on this fixture may use
    // convert freely.
    void SetUp() override
    {
        if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // Makes the file with convert's arguments, decodes it and compares it with convert's own
    // RGBA reading, premultiplied, within the tolerance.
    void expectDecodesLikeConvert(const std::string &arguments, const std::string &name, int tolerance,
                                  const std::string &format = "")
    {
        // The format prefix, such as "BMP3:", picks the variant that convert writes whatever the
        // file's extension.
        std::string path = dir.file(name);
        ASSERT_EQ(std::system(("convert " + arguments + " " + format + path).c_str()), 0) << arguments;
        std::string size = run("identify -format '%w %h' " + path);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2);
        std::string rgba = run("convert " + path + " -depth 8 rgba:-");
        // Four bytes for each pixel must be there, or the indexing below would run past the end.
        ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
        gfx::Bitmap bitmap;
        ASSERT_TRUE(decodeBytes(readFile(path), bitmap)) << name;
        ASSERT_EQ(bitmap.width(), w);
        ASSERT_EQ(bitmap.height(), h);
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto *want = reinterpret_cast<const unsigned char *>(rgba.data()) + (size_t(y) * w + x) * 4;
                const auto *got = static_cast<const unsigned char *>(bitmap.getAddr(x, y));
                int a = want[3];
                // Convert gives straight RGBA, while the bitmap holds premultiplied BGRA, so red
                // and blue change places and each colour is scaled by alpha with rounding: 128 at
                // alpha 128 becomes (16384 + 127) / 255 = 64.
                int expected[4] = {(want[2] * a + 127) / 255, (want[1] * a + 127) / 255, (want[0] * a + 127) / 255, a};
                // Only the largest difference is kept, so a bad file fails once and not at every
                // pixel.
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(expected[c] - got[c]));
            }
        }
        EXPECT_LE(worst, tolerance) << name;
    }

    // A new fixture object is made for each test, so tests do not share this directory.
    folimor_test::TempDir dir{"gfx-codecs"};
};

TEST_F(CodecTest, DecodesLikeImageMagick)
{
    // Covers the three kinds of alpha in one image: a clear background, a half-transparent
    // rectangle and an opaque point.
    const std::string shapes = "-fill 'rgba(255,128,0,0.5)' -draw 'rectangle 2,2 8,5' -fill blue -draw 'point 0,0'";
    expectDecodesLikeConvert("-size 13x7 xc:none " + shapes, "rgba.png", 1);
    expectDecodesLikeConvert("-size 13x7 gradient:white-black", "palette.png", 1, "PNG8:");
    // Decoders may round JPEG's arithmetic differently, hence the tolerance of 2. GIF and BMP3
    // files must match exactly. The five-bit channels of the last BMP can be widened to eight bits
    // in more than one way, so it gets 4.
    expectDecodesLikeConvert("-size 40x30 gradient:red-blue -quality 95", "rgb.jpg", 2);
    expectDecodesLikeConvert("-size 40x30 gradient:white-black -colorspace Gray -quality 95", "grey.jpg", 2);
    expectDecodesLikeConvert("-size 40x30 gradient:yellow-navy -colorspace CMYK -quality 95", "cmyk.jpg", 2);
    expectDecodesLikeConvert("-size 10x10 xc:red -fill blue -draw 'rectangle 0,0 4,4'", "solid.gif", 0);
    expectDecodesLikeConvert("-size 10x10 xc:red -fill blue -draw 'rectangle 0,0 4,4' -transparent red", "clear.gif",
                             0);
    expectDecodesLikeConvert("-size 9x5 gradient:green-white", "plain.bmp", 0, "BMP3:");
    expectDecodesLikeConvert("-size 9x5 gradient:green-white -type palette", "palette.bmp", 0, "BMP3:");
    expectDecodesLikeConvert("-size 9x5 gradient:green-white -type palette -compress RLE", "rle.bmp", 0, "BMP3:");
    expectDecodesLikeConvert("-size 9x5 gradient:white-black -monochrome", "mono.bmp", 0, "BMP3:");
    expectDecodesLikeConvert("-size 9x5 xc:none " + shapes, "alpha.bmp", 1, "BMP:");
    expectDecodesLikeConvert("-size 9x5 gradient:red-blue -define bmp:subtype=RGB555", "rgb555.bmp", 4, "BMP:");
}

// A BMP whose rows end early, or whose runs stop before its end: what no data reaches is
// clear, never what the memory held before.
TEST(CodecLimits, BmpPixelsWithoutDataAreClear)
{
    using folimor_test::littleEndian;
    // Builds an 8-bit BMP of 300 x 200 with a palette of two colours. The pixels start at 62: 14
    // bytes of file header, 40 of image header and 2 * 4 of palette. The string lengths are given
    // explicitly because the data contains zero bytes.
    auto indexed = [](uint32_t compression, const std::string &data) {
        return std::string("BM") + littleEndian(62 + data.size(), 4) + littleEndian(0, 4) + littleEndian(62, 4) +
               littleEndian(40, 4) + littleEndian(300, 4) + littleEndian(200, 4) + littleEndian(1, 2) +
               littleEndian(8, 2) + littleEndian(compression, 4) + littleEndian(data.size(), 4) +
               littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(2, 4) + littleEndian(0, 4) +
               std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8) + data;
    };
    // A row of 300 one-byte pixels needs no padding, so the 300 bytes of the first case fill
    // exactly one row and leave 199 without data.
    struct Case {
        const char *name;
        std::string bytes;
        int paintedRows;  // from the bottom, each with its first pixel of colour 1
    } cases[] = {
        {"rows cut short", indexed(0, std::string(300, '\x01')), 1},
        {"runs ended at once", indexed(1, std::string("\x00\x01", 2)), 0},
        {"one run, then a jump past the top", indexed(1, std::string("\x05\x01\x00\x02\x00\xFF", 6)), 1},
    };
    for (const Case &c : cases) {
        gfx::Bitmap bitmap;
        ASSERT_TRUE(decodeBytes(c.bytes, bitmap)) << c.name;
        for (int y = 0; y < 200; ++y) {
            // BMP stores its bottom row first, so y counts rows up from the bottom and 199 - y
            // turns that into the bitmap's row.
            const uint8_t *p = static_cast<const uint8_t *>(bitmap.getAddr(0, 199 - y));
            const uint8_t *last = static_cast<const uint8_t *>(bitmap.getAddr(299, 199 - y));
            if (y < c.paintedRows) {
                // Blue of palette entry 1, whose bytes are 0x40, 0x50, 0x60.
                EXPECT_EQ(p[0], 0x40) << c.name << " " << y;
                EXPECT_EQ(p[3], 255) << c.name << " " << y;
            } else {
                EXPECT_EQ(p[3], 0) << c.name << " " << y;
                // The far end of the row is checked as well, so a row cleared only in part would
                // be noticed.
                EXPECT_EQ(last[3], 0) << c.name << " " << y;
            }
        }
    }
}

TEST_F(CodecTest, TruncatedJpegGivesNothing)
{
    std::string path = dir.file("whole.jpg");
    ASSERT_EQ(std::system(("convert -size 64x64 plasma:fractal -seed 7 -quality 90 " + path).c_str()), 0);
    std::string bytes = readFile(path);
    gfx::Bitmap bitmap;
    ASSERT_TRUE(decodeBytes(bytes, bitmap));
    // The first cut keeps the headers and loses image data, the second leaves 40 bytes of the
    // file, and the third barely its first marker.
    for (size_t cut : {bytes.size() / 2, size_t(40), size_t(3)}) {
        EXPECT_FALSE(decodeBytes(bytes.substr(0, cut), bitmap)) << cut;
        // The bitmap held the whole picture before the loop, so this also shows that a failed
        // decode clears what was there.
        EXPECT_TRUE(bitmap.drawsNothing());
    }
    std::string png = dir.file("whole.png");
    ASSERT_EQ(std::system(("convert -size 64x64 plasma:fractal -seed 7 " + png).c_str()), 0);
    bytes = readFile(png);
    // The closing IEND chunk takes 12 bytes, so removing 30 cuts into what comes before it too.
    EXPECT_FALSE(decodeBytes(bytes.substr(0, bytes.size() - 30), bitmap));
}

using folimor_test::bmpClaiming;
using folimor_test::gifClaiming;
using folimor_test::pngClaiming;
using folimor_test::pngHeader;

TEST(CodecLimits, HugeHeadersAreRefusedBeforeAllocating)
{
    gfx::Bitmap bitmap;
    // There is no image data behind this header.
    EXPECT_FALSE(decodeBytes(pngHeader(40000, 40000), bitmap));
    // Within the side cap but above the area cap.
    EXPECT_FALSE(decodeBytes(pngHeader(32000, 32000), bitmap));
    // A JPEG frame header of 40000 x 40000: SOI, SOF0 with 3 components, then nothing.
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\x9C\x40\x9C\x40\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01", 21);
    // The height and width bytes 0x9C40 are 40000. The string is given its length of 21 because it
    // contains a zero byte, at which it would otherwise end.
    EXPECT_FALSE(decodeBytes(jpeg, bitmap));
    EXPECT_FALSE(decodeBytes("GIF89a", bitmap));
    EXPECT_FALSE(decodeBytes("not an image", bitmap));
    EXPECT_FALSE(decodeBytes("", bitmap));
}

// Small files claiming more than the caps (16384 a side, 256 MiB of pixels) are refused on their
// header: the heap never holds 16 MB more while they are read.
TEST(CodecLimits, SmallFilesClaimingHugeImagesAreRefusedWithLittleMemory)
{
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // At four bytes a pixel, 16384 x 16384 is within the side cap but takes 1 GiB. 12296 x 19018
    // breaks both caps, and 16385 x 8 is one past the side cap with a tiny area. 8192 x 8193 is a
    // single row over 256 MiB.
    for (const auto &size : {std::make_pair(16384u, 16384u), std::make_pair(12296u, 19018u),
                             std::make_pair(16385u, 8u), std::make_pair(8192u, 8193u)}) {
        std::string claimed = std::to_string(size.first) + " x " + std::to_string(size.second);
        cases.push_back({"png " + claimed, pngClaiming(size.first, size.second)});
        cases.push_back({"gif " + claimed, gifClaiming(size.first, size.second)});
        // A BMP's height is signed: a negative one means that the rows run from the top, as in the
        // next test.
        cases.push_back({"bmp " + claimed, bmpClaiming(size.first, int32_t(size.second))});
    }
    for (const Case &c : cases) {
        ASSERT_LT(c.bytes.size(), 200u) << c.name;
        gfx::MemoryStream stream(c.bytes.data(), c.bytes.size());
        gfx::Bitmap bitmap;
        // Made after the stream has taken its copy of the file, so that the decoding is what gets
        // measured.
        folimor_test::HeapPeak heap;
        EXPECT_FALSE(gfx::decodeStream(stream, bitmap)) << c.name;
        EXPECT_LT(heap.most(), 16 << 20) << c.name;
        EXPECT_TRUE(bitmap.drawsNothing()) << c.name;
    }
}

// The same files within the caps decode, every format into the memory the bitmap keeps.
TEST(CodecLimits, FilesWithinTheCapsDecode)
{
    // The GIF is exactly at the side cap of 16384, which must still be accepted. The last BMP has
    // a negative height, so its rows run from the top.
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"png", pngClaiming(6, 4)},
        {"gif", gifClaiming(16384, 4)},
        {"bmp", bmpClaiming(2, 2)},
        {"bmp from the top", bmpClaiming(2, -2)},
    };
    for (const Case &c : cases) {
        gfx::Bitmap bitmap;
        ASSERT_TRUE(decodeBytes(c.bytes, bitmap)) << c.name;
        EXPECT_EQ(bitmap.config(), gfx::PixelConfig::BGRA8888) << c.name;
        // The rows are packed, with no padding between them.
        EXPECT_EQ(bitmap.rowBytes(), size_t(bitmap.width()) * 4) << c.name;
        ASSERT_TRUE(bitmap.pixelRef()) << c.name;
        EXPECT_GE(bitmap.pixelRef()->size(), bitmap.byteSize()) << c.name;
    }
}

// Bytes a few at a time, as a stream may hand them out.
class PieceStream : public gfx::Stream {
public:
    PieceStream(std::string bytes, size_t piece) : m_bytes(std::move(bytes)), m_piece(piece) {}
    size_t read(void *buffer, size_t size) override
    {
        // Hands out at most m_piece bytes however many are asked for, so a reader has to keep
        // calling until it gets 0. m_at never passes the size, which keeps the subtraction from
        // wrapping.
        size_t count = std::min({size, m_piece, m_bytes.size() - m_at});
        if (buffer) std::memcpy(buffer, m_bytes.data() + m_at, count);
        m_at += count;
        return count;
    }
    bool isAtEnd() const override { return m_at >= m_bytes.size(); }
    bool rewind() override
    {
        m_at = 0;
        return true;
    }

private:
    std::string m_bytes;
    size_t m_piece;
    size_t m_at = 0;
};

TEST(CodecLimits, StreamsReadInPiecesDecodeAlike)
{
    // The last two claim a width of 40000, past the side cap, so the test also covers refusals:
    // they must come out the same however the bytes arrive.
    for (const std::string &bytes :
         {pngClaiming(6, 4), gifClaiming(5, 3), bmpClaiming(2, 2), bmpClaiming(40000, 2), pngHeader(40000, 2)}) {
        gfx::Bitmap whole;
        bool decoded = decodeBytes(bytes, whole);
        // None of these sizes divides up a PNG's 8-byte signature in one read: it takes eight,
        // three and two.
        for (size_t piece : {1, 3, 7}) {
            PieceStream stream(bytes, piece);
            gfx::Bitmap pieces;
            ASSERT_EQ(gfx::decodeStream(stream, pieces), decoded) << bytes.substr(0, 3) << " " << piece;
            if (!decoded) continue;
            ASSERT_EQ(pieces.width(), whole.width());
            ASSERT_EQ(pieces.height(), whole.height());
            // Rows are compared one at a time, so the two bitmaps need not share a stride.
            for (int y = 0; y < whole.height(); ++y)
                EXPECT_EQ(std::memcmp(pieces.getAddr(0, y), whole.getAddr(0, y), size_t(whole.width()) * 4), 0);
        }
    }
}

// A real 4096 x 4096 image decodes holding little more than its bitmap, for PNG and the
// formats Qt reads.
TEST(CodecLimits, ALargeImageDecodesIntoItsBitmapAlone)
{
    folimor_test::TempDir dir("gfx-large");
    gfx::Bitmap drawn;
    drawn.setConfig(gfx::PixelConfig::BGRA8888, 4096, 4096);
    ASSERT_TRUE(drawn.tryAllocPixels());
    {
        gfx::Canvas canvas(drawn);
        canvas.drawColor(0xFF204060u);
        gfx::Paint paint;
        for (int i = 0; i < 64; ++i) {
            // Alpha stays at 0x80 while the colour changes with i, so the overlapping rectangles
            // blend into many different colours. The last one starts at x = 63 * 61 = 3843 and
            // runs past the right edge.
            paint.setColor(0x80000000u | (uint32_t(i) * 0x040813u & 0xFFFFFFu));
            canvas.drawRect(gfx::Rect{float(i * 61), float(i * 37), float(i * 61 + 700), float(i * 37 + 500)}, paint);
        }
    }
    std::string path = dir.file("large.png");
    ASSERT_TRUE(gfx::encodePngFile(drawn, path.c_str()));
    std::string png = readFile(path);
    // The drawn bitmap's 64 MiB are released before the measuring starts.
    drawn.reset();
    const double bitmapBytes = 4096.0 * 4096 * 4;

    gfx::MemoryStream stream(png.data(), png.size());
    gfx::Bitmap bitmap;
    int64_t most = 0;
    {
        folimor_test::HeapPeak heap;
        ASSERT_TRUE(gfx::decodeStream(stream, bitmap));
        most = heap.most();
    }
    EXPECT_EQ(bitmap.width(), 4096);
    EXPECT_EQ(bitmap.height(), 4096);
    // The upper limit leaves no room for a second full image beside the bitmap. The lower one
    // shows that the measurement did see the bitmap's own memory.
    EXPECT_LE(double(most), 1.2 * bitmapBytes);
    EXPECT_GE(double(most), bitmapBytes);
    EXPECT_EQ(static_cast<const uint8_t *>(bitmap.getAddr(4095, 4095))[3], 255);

    // A GIF of the same size: Qt's image, converted in place, is the bitmap's memory.
    if (!haveConvert()) return;
    std::string gif = dir.file("large.gif");
    ASSERT_EQ(std::system(("convert -size 4096x4096 xc:red -fill blue -draw 'rectangle 0,0 999,999' " + gif).c_str()),
              0);
    std::string gifBytes = readFile(gif);
    gfx::MemoryStream gifStream(gifBytes.data(), gifBytes.size());
    {
        folimor_test::HeapPeak heap;
        ASSERT_TRUE(gfx::decodeStream(gifStream, bitmap));
        most = heap.most();
    }
    EXPECT_EQ(bitmap.width(), 4096);
    // On top of the bitmap's share, this allows for buffers of up to twice the size of the file.
    EXPECT_LE(double(most), 1.2 * bitmapBytes + 2.0 * double(gifBytes.size()));
}

TEST(CodecFiles, PngWrittenReadsBackEqual)
{
    folimor_test::TempDir dir("gfx-png");
    gfx::Bitmap bitmap;
    bitmap.setConfig(gfx::PixelConfig::BGRA8888, 17, 9);
    ASSERT_TRUE(bitmap.tryAllocPixels());
    {
        gfx::Canvas canvas(bitmap);
        canvas.drawColor(0xFF204060u);
        gfx::Paint paint;
        paint.setColor(0x80FF8000u);
        // The colour is half transparent, but the background is opaque and so is the result.
        // Opaque pixels lose nothing when premultiplied colour is turned into PNG's straight
        // colour and back, which is why the rows can be compared byte for byte.
        canvas.drawRect(gfx::Rect{2, 2, 9, 6}, paint);
        canvas.clipRect(gfx::Rect{12, 0, 17, 9});
        canvas.drawColor(0x00000000u);
    }
    static_cast<uint8_t *>(bitmap.getAddr(16, 8))[3] = 0;  // one transparent pixel
    // A premultiplied pixel with alpha 0 has no colour either. Anything left in the colour bytes
    // would not come back from the file.
    std::memset(bitmap.getAddr(16, 8), 0, 4);
    std::string path = dir.file("out.png");
    ASSERT_TRUE(gfx::encodePngFile(bitmap, path.c_str()));
    gfx::Bitmap back;
    ASSERT_TRUE(decodeBytes(readFile(path), back));
    ASSERT_EQ(back.width(), 17);
    ASSERT_EQ(back.height(), 9);
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(std::memcmp(back.getAddr(0, y), bitmap.getAddr(0, y), 17 * 4), 0) << y;
    // The directory "missing" is never made, so the file cannot be opened. A bitmap without pixels
    // is refused as well.
    EXPECT_FALSE(gfx::encodePngFile(bitmap, dir.file("missing/out.png").c_str()));
    EXPECT_FALSE(gfx::encodePngFile(gfx::Bitmap(), path.c_str()));
}

}  // namespace
