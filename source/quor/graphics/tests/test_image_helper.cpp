// The image helper: when a picture gets a resampled copy for the canvas, grey detection,
// the Lanczos resampling split over workers and its table cache.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <GLWorks/GLContext.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GLTestDisplay.h"
#include "graphics/GLResources.h"
#include "graphics/ImageHelper.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/RenderTarget.h"
#include "interface/Log.h"

namespace {

using quor::ImageHelper;
using quor::ResampledCopy;

// BGRA pixels of one colour.
std::vector<uint8_t> solid(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r)
{
    // Widening to size_t before multiplying keeps the byte count from overflowing 32 bits.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
        pixels[i + 3] = 255;
    }
    return pixels;
}

// A scanned page: channels within 4 of each other.
std::vector<uint8_t> greyish(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
            // The value lies between 4 and 243, so adding 4 below still fits a byte.
            const int v = (x * 7 + y * 3) % 240 + 4;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v + (x % 2 ? 4 : 0));
            p[2] = uint8_t(v + (y % 2 ? 4 : 0));
            p[3] = 255;
        }
    return pixels;
}

// Gives each test its own offscreen GL context and puts the log level back afterwards, since the
// tests here change it.
class GLImageHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(64, 64, nullptr);
        ASSERT_TRUE(m_context->initialize());
        quor::flushGLResources();
        m_level = quor::getLogLevel();
    }
    void TearDown() override
    {
        quor::setLogLevel(m_level);
        // GoogleTest runs TearDown even if SetUp stopped early, so the context may not exist yet.
        if (m_context) {
            // The error flag belongs to the context and has to be read before finalize.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            quor::forgetGLThreads();
            m_context->finalize();
        }
    }

    // What making a copy prints at the level.
    static std::string printed(ResampledCopy &copy, const std::vector<uint8_t> &pixels, int32_t width,
                               int32_t height, int32_t canvasWidth, int32_t canvasHeight, int level)
    {
        quor::setLogLevel(level);
        ::testing::internal::CaptureStdout();
        ImageHelper::createFromRawPixels(copy, pixels.data(), width, height, canvasWidth, canvasHeight, 0, false);
        return ::testing::internal::GetCapturedStdout();
    }

    // The copy's texture read back as RGBA at (x, y).
    static std::vector<uint8_t> texel(uint32_t name, int32_t x, int32_t y)
    {
        // OpenGL ES 2 cannot read a texture directly, so it is attached to a temporary
        // framebuffer. If that framebuffer is incomplete, the result stays four zero bytes.
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> out(4);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return out;
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
    // Starts at the default so that TearDown restores a sensible level even if SetUp ended before
    // saving the real one.
    int m_level = quor::kLogLevelDefault;
};

TEST_F(GLImageHelperTest, ASquarePictureAtItsOwnSizeIsLeftAlone)
{
    const std::vector<uint8_t> pixels = greyish(40, 40);
    ResampledCopy copy;
    // Each refusal gives its reason at level 6 and leaves the name 0. At level 5 the same call
    // prints nothing.
    EXPECT_EQ(printed(copy, pixels, 40, 40, 40, 40, 6),
              "QUOR-VERBOSE: ImageHelper::createFromRawPixels - Not applying filter (scale is 1.0)\n");
    EXPECT_EQ(copy.name, 0u);
    EXPECT_EQ(printed(copy, pixels, 40, 40, 40, 40, 5), "");
    EXPECT_EQ(copy.name, 0u);

    EXPECT_EQ(printed(copy, pixels, 40, 20, 10, 20, 6),
              "QUOR-VERBOSE: ImageHelper::createFromRawPixels - Not applying filter (image is landscape)\n");
    EXPECT_EQ(copy.name, 0u);
    EXPECT_EQ(printed(copy, pixels, 20, 40, 0, 20, 6),
              "QUOR-VERBOSE: ImageHelper::createFromRawPixels - Not applying filter (canvas has no dimensions)\n");
    EXPECT_EQ(copy.name, 0u);
}

TEST_F(GLImageHelperTest, ALandscapeCanvasHalvesTheAvailableWidth)
{
    // 1800 x 1000 holds two pages of 900: a square page is scaled to 0.9.
    const std::vector<uint8_t> pixels = greyish(100, 100);
    ResampledCopy copy;
    // The canvas is wider than high, so 180 / 2 = 90 is available across. The scale is the smaller
    // of 90 / 100 and 100 / 100.
    ImageHelper::createFromRawPixels(copy, pixels.data(), 100, 100, 180, 100, 0, false);
    EXPECT_NE(copy.name, 0u);
    EXPECT_EQ(copy.width, 90);
    EXPECT_EQ(copy.height, 90);
    // 2000 x 1000: the available width is 1000, the height binds as well.
    const std::vector<uint8_t> tall = greyish(100, 200);
    // The smaller of 1000 / 100 and 1000 / 200 is 5, so the copy is larger than the picture. It
    // also replaces the earlier result in the same object.
    ImageHelper::createFromRawPixels(copy, tall.data(), 100, 200, 2000, 1000, 0, false);
    EXPECT_EQ(copy.width, 500);
    EXPECT_EQ(copy.height, 1000);
}

TEST_F(GLImageHelperTest, ColourPicturesGetACopyOnlyBelowSixTenths)
{
    const std::vector<uint8_t> pixels = solid(100, 200, 10, 200, 30);
    ResampledCopy copy;
    // 70 / 100 and 140 / 200 both give 0.7, which is too close to full size for a colour copy. The
    // next call, at 0.5, makes one.
    ImageHelper::createFromRawPixels(copy, pixels.data(), 100, 200, 70, 140, 0, false);
    EXPECT_EQ(copy.name, 0u);
    ImageHelper::createFromRawPixels(copy, pixels.data(), 100, 200, 50, 100, 0, false);
    ASSERT_NE(copy.name, 0u);
    EXPECT_EQ(copy.bytesPerPixel, 4);
    EXPECT_EQ(copy.width, 50);
    EXPECT_EQ(copy.height, 100);
    EXPECT_FALSE(copy.buffers[0]);  // no source kept for colour
    EXPECT_TRUE(copy.buffers[1]);
    // Uploaded as BGRA: red reads back as red.
    EXPECT_EQ(texel(copy.name, 20, 50), (std::vector<uint8_t>{30, 200, 10, 255}));

    quor::registerGLThread();
    // The name is saved first, so that the texture can still be asked about after the release.
    const uint32_t name = copy.name;
    copy.release();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(GLImageHelperTest, GreyPicturesKeepTheirSourceAndOneColouredPixelMakesColour)
{
    std::vector<uint8_t> pixels = greyish(100, 200);
    ResampledCopy copy;
    ImageHelper::createFromRawPixels(copy, pixels.data(), 100, 200, 70, 140, 0, false);
    ASSERT_NE(copy.name, 0u);
    EXPECT_EQ(copy.bytesPerPixel, 1);
    EXPECT_EQ(copy.width, 70);
    EXPECT_EQ(copy.sourceWidth, 100);
    ASSERT_TRUE(copy.buffers[0]);
    // Byte 101 is the pixel at x 1, y 1 of the packed grey source. Its blue is 14 while green and
    // red are 18, so the grey value comes from blue and is not an average.
    EXPECT_EQ(copy.buffers[0][101], pixels[101 * 4]);

    // One pixel in the lower half off by 5: colour, and at 0.7 no copy.
    uint8_t *p = &pixels[(size_t(150) * 100 + 7) * 4];
    p[1] = uint8_t(p[0] + 5);
    p[2] = p[1];
    EXPECT_FALSE(ImageHelper::toGreyscale(pixels.data(), 100, 0, 200));
    ImageHelper::createFromRawPixels(copy, pixels.data(), 100, 200, 70, 140, 0, false);
    // The grey copy made before is gone too: a refused picture leaves no old texture name behind.
    EXPECT_EQ(copy.name, 0u);

    // Grey pixels handed over as such are kept as they are.
    std::vector<uint8_t> grey(100 * 200, 77);
    // The last argument says that the pixels are already one byte each, so the kept source must
    // equal the input byte for byte.
    ImageHelper::createFromRawPixels(copy, grey.data(), 100, 200, 70, 140, 0, true);
    ASSERT_NE(copy.name, 0u);
    EXPECT_EQ(copy.bytesPerPixel, 1);
    EXPECT_EQ(std::memcmp(copy.buffers[0].get(), grey.data(), grey.size()), 0);
}

TEST(ImageHelper, GreyTestEdges)
{
    const std::vector<uint8_t> pixels = greyish(9, 7);
    std::unique_ptr<uint8_t[]> one = ImageHelper::toGreyscale(pixels.data(), 9, 0, 7, 1);
    // A stride of 0 means packed rows, here 9 * 4 = 36 bytes, so both calls read the same picture.
    // The 7 rows do not divide evenly between two workers.
    std::unique_ptr<uint8_t[]> two = ImageHelper::toGreyscale(pixels.data(), 9, 36, 7, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(std::memcmp(one.get(), two.get(), 9 * 7), 0);
    EXPECT_FALSE(ImageHelper::toGreyscale(nullptr, 9, 0, 7));
    EXPECT_FALSE(ImageHelper::toGreyscale(pixels.data(), 9, 20, 7));  // rows shorter than the width
    EXPECT_FALSE(ImageHelper::toGreyscale(pixels.data(), 0, 0, 7));
}

TEST(ImageHelper, WorkersGiveEqualBytesAndTablesAreReused)
{
    // The fixed seed gives the same noise in each run.
    std::mt19937 random(7);
    const int32_t sw = 301, sh = 417, dw = 122, dh = 170;
    std::vector<uint8_t> source(size_t(sw) * sh * 4);
    for (uint8_t &b : source) b = uint8_t(random());
    for (int32_t channels : {4, 1}) {
        // The outputs start with different fill values, so rows left unwritten by a worker would
        // show up as a difference.
        std::vector<uint8_t> one(size_t(dw) * dh * channels), two(one.size(), 1), three(one.size(), 2);
        // The source stride stays at sw * 4 for one channel as well, where it is wider than a row
        // needs. Neither the 170 target rows nor the scale divides evenly, which puts the joins
        // between workers to the test.
        ASSERT_TRUE(ImageHelper::resample(channels, source.data(), sw, sh, sw * 4, one.data(), dw, dh, dw * channels, 1));
        ASSERT_TRUE(ImageHelper::resample(channels, source.data(), sw, sh, sw * 4, two.data(), dw, dh, dw * channels, 2));
        ASSERT_TRUE(ImageHelper::resample(channels, source.data(), sw, sh, sw * 4, three.data(), dw, dh, dw * channels, 3));
        EXPECT_EQ(one, two) << channels;
        EXPECT_EQ(one, three) << channels;
    }

    // Emptying the pool drops the cached tables, so the next call has to build its own. The
    // counter itself is not reset, hence the differences from the value read before.
    ImageHelper::freeBufferPool();
    const int64_t before = ImageHelper::contributionTablesBuilt();
    std::vector<uint8_t> out(50 * 50 * 4);
    // This reads the upper left 100 x 100 pixels of the larger source, whose stride is kept.
    ASSERT_TRUE(ImageHelper::resample4(source.data(), 100, 100, sw * 4, out.data(), 50, 50, 200));
    EXPECT_EQ(ImageHelper::contributionTablesBuilt() - before, 1);  // both directions 100 -> 50
    ASSERT_TRUE(ImageHelper::resample4(source.data(), 100, 100, sw * 4, out.data(), 50, 50, 200));
    EXPECT_EQ(ImageHelper::contributionTablesBuilt() - before, 1);
    ImageHelper::freeBufferPool();
    ASSERT_TRUE(ImageHelper::resample4(source.data(), 100, 100, sw * 4, out.data(), 50, 50, 200));
    EXPECT_EQ(ImageHelper::contributionTablesBuilt() - before, 2);
}

// Truncated 10-bit weights darken a flat colour by a step or two over both passes.
TEST(ImageHelper, ResamplingKeepsAFlatColourAndRefusesBadArguments)
{
    const std::vector<uint8_t> flat = solid(64, 96, 12, 130, 250);
    std::vector<uint8_t> out(size_t(40) * 61 * 4);
    ASSERT_TRUE(ImageHelper::resample(4, flat.data(), 64, 96, 256, out.data(), 40, 61, 160));
    for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_NEAR(out[i], 12, 3);
        ASSERT_NEAR(out[i + 1], 130, 3);
        ASSERT_NEAR(out[i + 2], 250, 3);
    }
    std::vector<uint8_t> up(size_t(150) * 200 * 4);
    ASSERT_TRUE(ImageHelper::resample(4, flat.data(), 64, 96, 256, up.data(), 150, 200, 600));
    // Enlarging is checked at one inner pixel, x 70 and y 100, in its red byte and with a tighter
    // tolerance.
    EXPECT_NEAR(up[(100 * 150 + 70) * 4 + 2], 250, 1);

    // Each call breaks one rule: the channel count must be 1 or 4, the source must not be null,
    // sizes must be positive, and a stride must cover its row. A source row needs 64 * 4 = 256
    // bytes and a target row 40 * 4 = 160, so 100 is too short for either.
    EXPECT_FALSE(ImageHelper::resample(3, flat.data(), 64, 96, 256, out.data(), 40, 61, 160));
    EXPECT_FALSE(ImageHelper::resample(4, nullptr, 64, 96, 256, out.data(), 40, 61, 160));
    EXPECT_FALSE(ImageHelper::resample(4, flat.data(), 64, 96, 100, out.data(), 40, 61, 160));
    EXPECT_FALSE(ImageHelper::resample(4, flat.data(), 64, 96, 256, out.data(), 0, 61, 160));
    EXPECT_FALSE(ImageHelper::resample(4, flat.data(), 64, 96, 256, out.data(), 40, 61, 100));
    EXPECT_FALSE(ImageHelper::resample(1, flat.data(), -5, 96, 256, out.data(), 40, 61, 160));
}

TEST(GraphicsGlobals, FloorWithTolerance)
{
    EXPECT_EQ(quor::floorWithTolerance(2.3f), 2.0f);
    // A value 0.00005 below a whole number counts as having reached it, while 0.001 below does
    // not. This absorbs rounding errors in sizes, also just under zero.
    EXPECT_EQ(quor::floorWithTolerance(2.99995f), 3.0f);
    EXPECT_EQ(quor::floorWithTolerance(2.9990f), 2.0f);
    EXPECT_EQ(quor::floorWithTolerance(-0.00004f), 0.0f);
    EXPECT_EQ(quor::floorWithTolerance(-1.5f), -2.0f);
}

}  // namespace
