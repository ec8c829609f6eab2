// The box renderer over a real GL ES context, read back with glReadPixels: orientation of an
// uploaded image, premultiplied blending, drawing a texture made elsewhere, and refusals.
#include <Vesk/Core/Exception.h>
#include <Vesk/Feature/Image.h>
#include <Vesk/Utils/GLESBoxRenderer.h>

#include <GLWorks/GLTexture.h>

#include "GLTestContext.h"

#include <boost/make_shared.hpp>

#include <array>
#include <type_traits>
#include <vector>

using Vesk::Core::GLESException;
using Vesk::Utils::GLESBoxRenderer;

// Two copies would hold the same GL names, and the first one released would take them away from
// the other.
static_assert(!std::is_copy_constructible<GLESBoxRenderer>::value, "the renderer owns its GL names");
static_assert(!std::is_copy_assignable<GLESBoxRenderer>::value, "the renderer owns its GL names");

namespace {

using Rgba = std::array<int, 4>;

// Pixels held in memory, rows packed, top row first.
class Pixels : public Vesk::Feature::ImageContainer {
public:
    // The pixel size is only reported, not checked against the number of bytes, so the caller must
    // keep the two in step.
    Pixels(unsigned int width, unsigned int height, std::vector<unsigned char> bytes, unsigned int bytesPerPixel = 4)
        : m_width(width), m_height(height), m_bytes(bytes), m_bytesPerPixel(bytesPerPixel)
    {
    }
    // The interface wants a writable pointer from a const function, hence the cast. The pointer is
    // good only as long as this object lives.
    unsigned char* getPixels() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    unsigned int getWidth() const override { return m_width; }
    unsigned int getHeight() const override { return m_height; }
    unsigned int getBytesPerPixel() const override { return m_bytesPerPixel; }
    unsigned int getPixelFormat() const override { return 0; }

private:
    unsigned int m_width;
    unsigned int m_height;
    std::vector<unsigned char> m_bytes;
    unsigned int m_bytesPerPixel;
};

class VeskBoxRendererTest : public CoreGLTest {
protected:
    void SetUp() override
    {
        CoreGLTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so GL must not be
        // touched before this check.
        if (HasFatalFailure())
            return;
        // This blue of 0.25 reads back as 64, since 0.25 x 255 = 63.75 is rounded.
        clear(0, 0, 0.25f, 1);
        // Room for two images, in slots 0 and 1.
        m_renderer.initGC(2);
    }
    void TearDown() override
    {
        // The renderer must release its GL names while the context still exists, so this comes
        // before the base TearDown.
        if (m_context && m_context->isInitialized())
            m_renderer.finalizeGC();
        CoreGLTest::TearDown();
    }
    static void clear(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The pixel at (x, y) counted from the top left.
    static Rgba pixel(int x, int y)
    {
        unsigned char rgba[4] = {};
        // GL counts rows from the bottom, so the top row, y = 0, is read at 255.
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // Loading and drawing must both leave program, buffer, texture and blending unset, so that
    // they do not disturb other GL code on the same context.
    static void expectNoBindings()
    {
        EXPECT_EQ(0, integer(GL_CURRENT_PROGRAM));
        EXPECT_EQ(0, integer(GL_ARRAY_BUFFER_BINDING));
        EXPECT_EQ(0, integer(GL_TEXTURE_BINDING_2D));
        EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND));
    }

    GLESBoxRenderer m_renderer;
};

// Red, green on the top row; blue, white below.
std::vector<unsigned char> const kQuarters = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

} // namespace

TEST_F(VeskBoxRendererTest, AnImageFillsTheViewportTopRowOnTop)
{
    Pixels image(2, 2, kQuarters);
    m_renderer.loadImageToGPU(&image, 0);
    expectNoBindings();
    m_renderer.draw(0ull);
    expectNoBindings();
    // Filtering is linear: the corners show the texels unmixed.
    int const last = kSize - 1;
    EXPECT_EQ((Rgba{255, 0, 0, 255}), pixel(0, 0));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), pixel(last, 0));
    EXPECT_EQ((Rgba{0, 0, 255, 255}), pixel(0, last));
    EXPECT_EQ((Rgba{255, 255, 255, 255}), pixel(last, last));
}

TEST_F(VeskBoxRendererTest, BlendingIsPremultiplied)
{
    // Red with alpha 0 adds its red and keeps what was there.
    Pixels image(1, 1, {255, 0, 0, 0});
    m_renderer.loadImageToGPU(&image, 1);
    m_renderer.draw(1ull);
    // Premultiplied blending computes source + (1 - alpha) x destination. With alpha 0 that is 255
    // + 0 for red and 0 + 64 for blue. Blending that multiplied the source by its alpha would lose
    // the red.
    EXPECT_EQ((Rgba{255, 0, 64, 255}), pixel(kSize / 2, kSize / 2));
}

TEST_F(VeskBoxRendererTest, ATextureMadeElsewhereIsDrawn)
{
    // Slot 0 holds red, so drawing it by mistake in place of the green texture would show.
    Pixels own(1, 1, {255, 0, 0, 255});
    m_renderer.loadImageToGPU(&own, 0);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minification filter needs mipmaps, and a texture with level 0 alone would then
    // be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    unsigned char const green[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glBindTexture(GL_TEXTURE_2D, 0);
    auto texture = boost::make_shared<GLWorks::GLTexture>(name, 1, 1, GL_RGBA);
    m_renderer.draw(texture);
    expectNoBindings();
    EXPECT_EQ((Rgba{0, 255, 0, 255}), pixel(kSize / 2, kSize / 2));
    // The renderer must not keep a reference to a texture it was only asked to draw.
    EXPECT_TRUE(texture.unique());
}

TEST_F(VeskBoxRendererTest, OutOfRangeSlotsAndOtherPixelSizesAreRefused)
{
    Pixels image(2, 2, kQuarters);
    Pixels rgb(2, 2, std::vector<unsigned char>(12, 255), 3);
    // Slot 2 is the first one past the two set up by initGC(2).
    EXPECT_THROW(m_renderer.loadImageToGPU(&image, 2), GLESException);
    EXPECT_THROW(m_renderer.loadImageToGPU(&rgb, 0), GLESException);
    EXPECT_THROW(m_renderer.loadImageToGPU(nullptr, 0), GLESException);
    EXPECT_THROW(m_renderer.draw(2ull), GLESException);
    EXPECT_THROW(m_renderer.draw(0x100000000ull + 5), GLESException);
    EXPECT_THROW(m_renderer.draw(boost::shared_ptr<GLWorks::GLTexture>()), GLESException);
    expectNoBindings();
    // Nothing was drawn.
    EXPECT_EQ((Rgba{0, 0, 64, 255}), pixel(kSize / 2, kSize / 2));
}

// A plain TEST, without the fixture's context: the refusal has to come before any GL call is made.
TEST(VeskBoxRenderer, AnUninitialisedRendererDrawsNothing)
{
    GLESBoxRenderer renderer;
    EXPECT_THROW(renderer.draw(0ull), GLESException);
}
