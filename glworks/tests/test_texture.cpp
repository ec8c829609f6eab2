// The synchronous upload: texture parameters, packed rows, GL errors and a missing context.
#include "GLWorks/GLContext.h"
#include "GLWorks/GLTexture.h"
#include "GLWorks/GLTextureLoader.h"

#include "GLTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

using GLWorks::GLTexture;
using GLWorks::GLTextureLoader;

namespace {

// Each test gets its own offscreen context, current on the test's thread, so GL state and texture
// names do not carry over from one test to the next.
class GLTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(16, 16, nullptr);
        ASSERT_TRUE(m_context->initialize());
    }
    void TearDown() override
    {
        if (m_context)
            m_context->finalize();
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
};

// Asks about whichever texture is bound, so the caller relies on createTexture() leaving its new
// texture bound.
GLint textureParameter(GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Bytes that end exactly at an unreadable page: reading one byte past them faults.
class GuardedBuffer {
public:
    // Maps two pages and closes the second, then places the bytes against the border. With
    // 4096-byte pages, 18 bytes start at offset 4078 and end at 4095. The bytes must fit in one
    // page.
    explicit GuardedBuffer(const std::vector<unsigned char> &bytes)
    {
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *map = mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure data() stays null, which the test checks before use, and the destructor has
        // nothing to unmap.
        if (map == MAP_FAILED)
            return;
        m_base = static_cast<unsigned char *>(map);
        mprotect(m_base + m_page, m_page, PROT_NONE);
        m_data = m_base + m_page - bytes.size();
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~GuardedBuffer()
    {
        if (m_base)
            munmap(m_base, 2 * m_page);
    }
    const unsigned char *data() const { return m_data; }

private:
    size_t m_page = 0;
    unsigned char *m_base = nullptr;
    unsigned char *m_data = nullptr;
};

} // namespace

TEST_F(GLTextureTest, RgbaUploadIsLinearClampedAndHoldsThePixels)
{
    const std::vector<unsigned char> pixels = {
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,     // bottom row
        10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}; // top row
    boost::shared_ptr<GLTexture> texture = GLTextureLoader::createTexture(GL_RGBA, 3, 2, pixels.data());
    ASSERT_TRUE(texture);
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_EQ(texture->getWidth(), 3);
    EXPECT_EQ(texture->getHeight(), 2);
    EXPECT_EQ(texture->getPixelFormat(), static_cast<unsigned int>(GL_RGBA));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->getName()));
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(gltest::readTexture(texture->getName(), 3, 2), pixels);

    // The last holder deletes the name.
    const GLuint name = texture->getName();
    // The name was copied out first because the texture object is gone after this.
    texture.reset();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GLTextureTest, NullPixelsGiveNothingWithoutAGLCall)
{
    glBindTexture(GL_TEXTURE_2D, 0);
    // GL keeps an error until glGetError() fetches it, so finding it still there afterwards shows
    // that createTexture() returned before touching the error state.
    glEnable(0x1234); // leaves GL_INVALID_ENUM pending
    EXPECT_FALSE(GLTextureLoader::createTexture(GL_RGBA, 3, 2, nullptr));
    // Nothing was read, generated or bound.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_FALSE(glIsTexture(1));
}

TEST_F(GLTextureTest, PackedRgbRowsAreReadWithoutPaddingAndTheAlignmentIsRestored)
{
    // 3 x 2 RGB: 9-byte rows, 18 bytes in all. With a row alignment of 4 or 8 GL would read
    // 21 or 25 bytes.
    const std::vector<unsigned char> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    GuardedBuffer buffer(rgb);
    ASSERT_NE(buffer.data(), nullptr);
    // GL starts each row at a multiple of the alignment, so 9-byte rows would begin 12 or 16 bytes
    // apart. The last row needs no padding, hence 12 + 9 = 21 and 16 + 9 = 25, both past the
    // guarded end.
    for (GLint alignment : {4, 8}) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        boost::shared_ptr<GLTexture> texture = GLTextureLoader::createTexture(GL_RGB, 3, 2, buffer.data());
        ASSERT_TRUE(texture) << "alignment " << alignment;
        // The alignment is state of the whole context, so the caller's own value must be back
        // after the upload.
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), alignment);
        const std::vector<unsigned char> rgba = gltest::readTexture(texture->getName(), 3, 2);
        ASSERT_EQ(rgba.size(), 24u);
        for (size_t i = 0; i < 6; ++i) {
            // The read-back has four bytes per pixel and the source three. Pixel 3 begins the
            // second row and compares rgba[12] with rgb[9], which is 11; a wrong row stride would
            // show there first.
            EXPECT_EQ(rgba[4 * i], rgb[3 * i]) << "pixel " << i;
            EXPECT_EQ(rgba[4 * i + 1], rgb[3 * i + 1]) << "pixel " << i;
            EXPECT_EQ(rgba[4 * i + 2], rgb[3 * i + 2]) << "pixel " << i;
            EXPECT_EQ(rgba[4 * i + 3], 255) << "pixel " << i;
        }
    }
}

TEST_F(GLTextureTest, StaleErrorDoesNotFailTheUpload)
{
    const unsigned char pixels[4] = {1, 2, 3, 4};
    // Leaves an error pending before the upload. createTexture() has to drain it first, or it
    // would take it for a failure of its own.
    glEnable(0x1234);
    glPixelStorei(0x1234, 1);
    boost::shared_ptr<GLTexture> texture = GLTextureLoader::createTexture(GL_RGBA, 1, 1, pixels);
    ASSERT_TRUE(texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextureTest, FailedUploadGivesNothingAndDeletesItsName)
{
    const unsigned char pixels[16] = {};
    struct Case {
        GLenum format;
        int width;
        int height;
    };
    // An unknown format, a negative width and a height of 1 << 20 = 1,048,576. The last would need
    // 4 MB of pixels, far more than the array holds, so the case relies on GL refusing the size
    // before it reads any.
    for (const Case &c : {Case{0x1234, 1, 1}, Case{GL_RGBA, -1, 1}, Case{GL_RGBA, 1, 1 << 20}}) {
        EXPECT_FALSE(GLTextureLoader::createTexture(c.format, c.width, c.height, pixels))
            << std::hex << c.format << " " << std::dec << c.width << "x" << c.height;
        // The failure is reported by the empty pointer alone; its GL error must not stay behind
        // for the caller's next check.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The context is new and only three uploads were tried, so a leaked name is expected among
    // these low numbers.
    for (GLuint name = 1; name < 16; ++name)
        EXPECT_FALSE(glIsTexture(name)) << name;
}

TEST_F(GLTextureTest, NoCurrentContextGivesNothing)
{
    const unsigned char pixels[4] = {1, 2, 3, 4};
    bool made = true;
    // A current context belongs to one thread, so the new thread has none although the test's
    // thread does. The flag starts as true, so only a call that really returned nothing can pass,
    // and join() makes it ready to read.
    std::thread([&] { made = static_cast<bool>(GLTextureLoader::createTexture(GL_RGBA, 1, 1, pixels)); }).join();
    EXPECT_FALSE(made);
}
