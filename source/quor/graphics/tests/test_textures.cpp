// OpenGL contexts, textures (single, tiled, composite) read back from GL, their drawing on
// a recording canvas, the maximum texture size and the deferred deletion of GL names.
#include <GLES2/gl2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GLWorks/GLContext.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GLCallCounter.h"
#include "GLTestDisplay.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/OpenGLGraphics.h"
#include "services/testing/FakeServices.h"

namespace {

using quor::CompositeTexture;
using quor::Texture;

// Records what textures ask of the canvas.
class RecordingCanvas : public quor::TextureCanvas {
public:
    // GL names differ from run to run, so the line says just whether the name is 0. The result is
    // false for name 0. Numbers print in the default stream format, which is why the expected
    // strings read 5 and 2.5 without trailing zeros.
    bool drawTexture(uint32_t name, float x, float y, float width, float height, int32_t blendMode,
                     const quor::ResampledCopy *copy) override
    {
        std::ostringstream line;
        line << "draw " << (name != 0 ? "named" : "0") << " " << x << " " << y << " " << width << " " << height
             << " blend " << blendMode << (copy ? " copy" : "");
        calls.push_back(line.str());
        return name != 0;
    }
    void saveFrame() override { calls.push_back("save"); }
    void scale(float sx, float sy) override
    {
        std::ostringstream line;
        line << "scale " << sx << " " << sy;
        calls.push_back(line.str());
    }
    void restoreFrame() override { calls.push_back("restore"); }

    std::vector<std::string> calls;
};

// A texture that says where it was drawn.
class PartTexture : public Texture {
public:
    // Keeps the pointer, not a copy, so the name must outlive the part; string literals do.
    explicit PartTexture(const char *name) : Texture(10, 10, 0), m_name(name) {}
    int64_t getByteSize() const override { return 0; }
    bool getMemoryUsage(int32_t *, int32_t *) const override { return false; }
    void draw(quor::TextureCanvas &canvas, float x, float y) override
    {
        // Valid only while parts are drawn on a RecordingCanvas; the cast is unchecked, and
        // another canvas type here would be undefined behaviour.
        auto &recording = static_cast<RecordingCanvas &>(canvas);
        std::ostringstream line;
        line << m_name << " at " << x << " " << y;
        recording.calls.push_back(line.str());
    }

private:
    const char *m_name;
};

// Two OpenGL contexts are the same when they lead to the same living GL context, or when neither
// leads to one. The comparison is checked in both directions, before and after the owner lets go.
TEST(OpenGLContexts, CompareByTheLiveGLContext)
{
    boost::shared_ptr<GLWorks::GLContextInterface> first(new GLWorks::GLContext());
    boost::shared_ptr<GLWorks::GLContextInterface> second(new GLWorks::GLContext());
    quor::OpenGLGC a(first), alsoA(first), b(second), empty(nullptr), emptyToo;
    EXPECT_EQ(a.getType(), quor::kGraphicsOpenGL);
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.getContext(), first);
    EXPECT_TRUE(a.isSame(alsoA));
    EXPECT_FALSE(a.isSame(b));
    EXPECT_FALSE(a.isSame(empty));
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.getContext());
    EXPECT_TRUE(empty.isSame(emptyToo));

    // Kept weakly: the GL context goes with its last owner.
    first.reset();
    // With its GL context gone, a behaves like one built from nothing: it equals empty but not b,
    // whose context still lives.
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(a.getContext());
    EXPECT_TRUE(a.isSame(empty));
    EXPECT_TRUE(empty.isSame(a));
    EXPECT_FALSE(a.isSame(b));
    EXPECT_FALSE(b.isSame(a));

    // Another kind over nothing is not the same.
    quor::SkiaGC skia(nullptr);
    EXPECT_FALSE(empty.isSame(skia));
    EXPECT_FALSE(skia.isSame(empty));
}

// The composite has scale 0.5. A part of the same scale is drawn directly; the part of scale 1
// needs the factor 0.5 / 1 = 0.5, set between save and restore so that it does not reach later
// parts.
TEST(CompositeTextures, DrawPartsAtTheirOwnPlaceAndScale)
{
    std::vector<CompositeTexture::Part> parts(2);
    parts[0].texture = std::make_shared<PartTexture>("same-scale");
    parts[0].request.scale = 0.5f;
    parts[0].request.x = 3;
    parts[0].request.y = 4;
    parts[1].texture = std::make_shared<PartTexture>("full-scale");
    parts[1].request.scale = 1.0f;
    parts[1].request.x = 30;
    parts[1].request.y = 40;
    // The constructor takes the parts over and leaves the vector empty. The size is scaled and
    // loses its fraction: 801 * 0.5 = 400.5 gives 400.
    CompositeTexture composite(parts, 801, 600, 0.5f);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(composite.getWidth(), 400);
    EXPECT_EQ(composite.getHeight(), 300);
    EXPECT_EQ(composite.getBlendMode(), 0);
    EXPECT_EQ(composite.getTextureId(), 0u);
    EXPECT_EQ(composite.getByteSize(), 0);
    // The values start at 7 to show that both are set to 0 even though the call returns false.
    int32_t cpu = 7, gpu = 7;
    EXPECT_FALSE(composite.getMemoryUsage(&cpu, &gpu));
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(gpu, 0);

    RecordingCanvas canvas;
    // The position 100, 100 turns up in none of the recorded calls: parts go where their own
    // requests put them.
    composite.draw(canvas, 100, 100);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"same-scale at 3 4", "save", "scale 0.5 0.5",
                                                       "full-scale at 30 40", "restore"}));

    // A part of scale 0 has no factor: it is left out.
    std::vector<CompositeTexture::Part> broken(1);
    broken[0].texture = std::make_shared<PartTexture>("broken");
    broken[0].request.scale = 0;
    // The composite is still made; the unusable part is passed over when drawing, without a save
    // or restore left behind.
    std::unique_ptr<Texture> made = quor::createCompositeTexture(broken, 10, 10, 1);
    ASSERT_TRUE(made);
    RecordingCanvas other;
    made->draw(other, 0, 0);
    EXPECT_TRUE(other.calls.empty());
}

TEST(Textures, HeldReferenceLivesAsLongAsTheTexture)
{
    // The constructor empties the vector it is given, so it gets a named one even when there are
    // no parts.
    std::vector<CompositeTexture::Part> none;
    auto held = std::make_shared<int>(5);
    std::weak_ptr<int> watch = held;
    {
        CompositeTexture texture(none, 1, 1, 1);
        texture.holdReference(held);
        // From here the texture holds the last strong pointer, so the weak one shows whether it
        // keeps the object.
        held.reset();
        EXPECT_FALSE(watch.expired());
        // A texture holds one reference at a time: passing null replaces it, which frees the
        // object while the texture itself lives on.
        texture.holdReference(nullptr);
        EXPECT_TRUE(watch.expired());
    }
}

// BGRA pixels with a pattern that differs per row, column and channel; the padding of each
// row is junk that must never be read.
std::vector<uint8_t> pattern(int32_t width, int32_t height, int32_t stride)
{
    // Fills everything with the junk value first; the loops then overwrite width * 4 bytes of each
    // row. The stride must be at least that long, or rows would run into each other.
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height, 0xEE);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = &bytes[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
            p[0] = uint8_t(x * 7 + y);
            // The first and third channels repeat every 256 columns, so x / 256 is added here.
            // Without it, column 4096 would match column 0 in three channels, and a tile read from
            // the wrong place would be harder to notice.
            p[1] = uint8_t(y * 13 + x / 256);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(255 - (x + y) % 7);
        }
    return bytes;
}

class GLTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(16, 16, nullptr);
        ASSERT_TRUE(m_context->initialize());
        // Flushing also registers this thread as a GL thread. Textures freed in a test body are
        // therefore deleted at once, unless the test calls forgetGLThreads first.
        quor::flushGLResources();  // what earlier cases queued
    }
    void TearDown() override
    {
        // Comes before the context is finalized, so that this thread no longer counts as one that
        // may delete GL names directly.
        quor::forgetGLThreads();
        // TearDown runs even if SetUp stopped early, and then there may be no context.
        if (m_context) m_context->finalize();
    }

    // The texture's pixels read back as BGRA rows without padding; empty when GL cannot.
    static std::vector<uint8_t> readBack(uint32_t name, int32_t width, int32_t height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // OpenGL ES 2 has no call that reads a texture's pixels, so the texture is attached to a
        // temporary framebuffer and read from there.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> rgba;
        // Name 0 attaches nothing and leaves the framebuffer incomplete, so the result stays empty
        // and callers can tell a failed read from wrong pixels.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            rgba.resize(static_cast<size_t>(width) * height * 4);
            // Pins the row layout whatever was set before. With an alignment of 8, a row of 4097
            // pixels, 16388 bytes, would get 4 bytes of padding and overrun the vector.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            // The read delivers RGBA while the sources are BGRA, so red and blue change places.
            for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return rgba;
    }

    // Whether the region of the source reads back from the GL texture exactly.
    static ::testing::AssertionResult matches(uint32_t name, const std::vector<uint8_t> &source, int32_t stride,
                                              int32_t x0, int32_t y0, int32_t width, int32_t height)
    {
        const std::vector<uint8_t> read = readBack(name, width, height);
        // The loop below would otherwise index into an empty vector.
        if (read.empty()) return ::testing::AssertionFailure() << "texture " << name << " cannot be read";
        // Goes row by row because the two sides are laid out differently: source rows are stride
        // bytes apart, read rows width * 4. Comparing width * 4 bytes also keeps the junk padding
        // out.
        for (int32_t y = 0; y < height; ++y) {
            // x0 and y0 place the tile within the source, while the read always starts at 0, 0.
            // For a tile at column 4096 the source row begins 16384 bytes in.
            const uint8_t *expected = &source[static_cast<size_t>(y0 + y) * stride + static_cast<size_t>(x0) * 4];
            const uint8_t *got = &read[static_cast<size_t>(y) * width * 4];
            if (std::memcmp(expected, got, static_cast<size_t>(width) * 4) != 0)
                return ::testing::AssertionFailure() << "row " << y << " of the tile at " << x0 << ", " << y0;
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
};

TEST_F(GLTextureTest, MaxTextureSizeIsCappedAndAskedOnce)
{
    // The cap can be seen only if the driver allows more than 4096; otherwise the next check would
    // prove nothing about it.
    EXPECT_GT(glcount::driverMaxTextureSize(), 4096) << "llvmpipe's limit is 16384";
    EXPECT_EQ(quor::getMaxTextureSize(), 4096);
    EXPECT_EQ(quor::getMaxTextureSize(), 4096);
    // A new thread has no current GL context, so the right answer there has to come from the
    // stored value.
    std::thread([] { EXPECT_EQ(quor::getMaxTextureSize(), 4096); }).join();
    EXPECT_EQ(glcount::maxTextureSizeQueries(), 1);
}

TEST_F(GLTextureTest, PicturesBeyondTheLimitAreTiled)
{
    struct Case {
        int32_t width, height;
        bool tiled;
    };
    // 4096 is the last size that fits a single texture; one pixel more in either direction brings
    // tiles.
    for (const Case &c : {Case{4096, 10, false}, Case{10, 4096, false}, Case{4097, 10, true}, Case{10, 4097, true}}) {
        const std::vector<uint8_t> pixels = pattern(c.width, c.height, c.width * 4);
        std::unique_ptr<Texture> texture = quor::createTexture(c.width, c.height, pixels.data(), 1, 0, false);
        ASSERT_TRUE(texture);
        EXPECT_EQ(dynamic_cast<quor::TiledTexture *>(texture.get()) != nullptr, c.tiled) << c.width << "x" << c.height;
        // A tiled texture has several names and no single one to report, so its id is 0. Tests use
        // this to tell the two kinds apart.
        EXPECT_EQ(texture->getTextureId() != 0, !c.tiled);
        EXPECT_EQ(texture->getBlendMode(), 1);
        EXPECT_EQ(texture->getByteSize(), int64_t(c.width) * c.height * 4);
    }

    const std::vector<uint8_t> pixels = pattern(4097, 10, 4097 * 4);
    // The last argument is the stride; 0 stands for rows without padding, here 4097 * 4 bytes.
    quor::TiledTexture tiled(2, pixels.data(), 4097, 10, 0);
    // 4097 = 4096 + 1, so the second column is a single pixel wide and 10 high.
    ASSERT_EQ(tiled.getColumns(), 2);
    ASSERT_EQ(tiled.getRows(), 1);
    EXPECT_EQ(tiled.getTileSizes()[0].width, 4096);
    EXPECT_EQ(tiled.getTileSizes()[1].width, 1);
    EXPECT_EQ(tiled.getTileSizes()[1].height, 10);
    EXPECT_TRUE(matches(tiled.getNames()[0], pixels, 4097 * 4, 0, 0, 4096, 10));
    EXPECT_TRUE(matches(tiled.getNames()[1], pixels, 4097 * 4, 4096, 0, 1, 10));
    int32_t gpu = 0;
    // Either output may be null, and the other is still filled in.
    EXPECT_TRUE(tiled.getMemoryUsage(nullptr, &gpu));
    EXPECT_EQ(gpu, 4097 * 10 * 4);
}

TEST_F(GLTextureTest, LargePictureReadsBackEqualToItsSource)
{
    const std::vector<uint8_t> pixels = pattern(5000, 3000, 5000 * 4);
    std::unique_ptr<Texture> texture = quor::createTexture(5000, 3000, pixels.data(), 0, 0, false);
    auto *tiled = dynamic_cast<quor::TiledTexture *>(texture.get());
    ASSERT_TRUE(tiled);
    ASSERT_EQ(tiled->getColumns(), 2);
    ASSERT_EQ(tiled->getRows(), 1);
    // 5000 = 4096 + 904, and 3000 rows fit one tile. Both tiles are compared at the whole
    // picture's stride of 20000 bytes, the second from 16384 bytes into each row.
    EXPECT_TRUE(matches(tiled->getNames()[0], pixels, 5000 * 4, 0, 0, 4096, 3000));
    EXPECT_TRUE(matches(tiled->getNames()[1], pixels, 5000 * 4, 4096, 0, 904, 3000));
}

TEST_F(GLTextureTest, PaddedRowsAreReadAtTheirStride)
{
    struct Case {
        int32_t width, height;
    };
    // One picture fits a single texture, one splits into columns and one into rows, so the stride
    // is checked on each path.
    for (const Case &c : {Case{50, 20}, Case{4097, 10}, Case{10, 4100}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        // Adds 16 junk bytes to each row: 216 instead of 200 for the width of 50. An upload that
        // took rows as packed would drift by 4 pixels per row.
        const int32_t stride = c.width * 4 + 16;
        const std::vector<uint8_t> pixels = pattern(c.width, c.height, stride);
        std::unique_ptr<Texture> texture = quor::createTexture(c.width, c.height, pixels.data(), 0, stride, false);
        ASSERT_TRUE(texture);
        if (texture->getTextureId() != 0) {
            EXPECT_TRUE(matches(texture->getTextureId(), pixels, stride, 0, 0, c.width, c.height));
            continue;
        }
        auto *tiled = dynamic_cast<quor::TiledTexture *>(texture.get());
        ASSERT_TRUE(tiled);
        const int32_t tile = quor::getMaxTextureSize();
        for (int32_t r = 0; r < tiled->getRows(); ++r)
            for (int32_t col = 0; col < tiled->getColumns(); ++col) {
                // Names and sizes are stored row by row. For 10 x 4100 there is one column, so
                // index 1 is the lower tile, which starts at row 4096 and is 4 high.
                const int32_t i = r * tiled->getColumns() + col;
                EXPECT_TRUE(matches(tiled->getNames()[i], pixels, stride, col * tile, r * tile,
                                    int32_t(tiled->getTileSizes()[i].width), int32_t(tiled->getTileSizes()[i].height)));
            }
    }
}

TEST_F(GLTextureTest, EmptyOrBrokenPicturesHoldNoGLNames)
{
    const std::vector<uint8_t> pixels = pattern(8, 8, 32);
    struct Case {
        int32_t width, height, stride;
    };
    // Besides empty and negative sizes, these strides cannot hold a row: 16 is less than 8 * 4, 4
    // is less than 5000 * 4, and -32 is negative. The sizes of 5000 exceed the tile limit, so
    // large pictures are covered too. A texture object is made each time.
    for (const Case &c : {Case{0, 10, 0}, Case{0, 5000, 0}, Case{10, 0, 0}, Case{-4, 8, 0}, Case{8, 8, 16},
                          Case{5000, 2, 4}, Case{8, 8, -32}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " stride " << c.stride);
        std::unique_ptr<Texture> texture = quor::createTexture(c.width, c.height, pixels.data(), 0, c.stride, false);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getTextureId(), 0u);
        int32_t cpu = 3, gpu = 3;
        EXPECT_FALSE(texture->getMemoryUsage(&cpu, &gpu));
        EXPECT_EQ(cpu, 0);
        EXPECT_EQ(gpu, 0);
        EXPECT_FALSE(texture->getMemoryUsage(nullptr, nullptr));
        RecordingCanvas canvas;
        texture->draw(canvas, 0, 0);
        // A draw call with name 0 is allowed here; what must not appear is a draw with a real
        // name.
        for (const std::string &call : canvas.calls) EXPECT_EQ(call.find("draw named"), std::string::npos) << call;
    }

    std::unique_ptr<Texture> named = quor::createTexture(8, 8, pixels.data(), 0, 0, false);
    // The return value tells whether the texture holds GL storage, so it is useful even with both
    // outputs null.
    EXPECT_TRUE(named->getMemoryUsage(nullptr, nullptr));
    int32_t cpu = 3, gpu = 3;
    EXPECT_TRUE(named->getMemoryUsage(&cpu, &gpu));
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(gpu, 8 * 8 * 4);

    // Without pixels: storage of undefined content (a render target's texture).
    std::unique_ptr<Texture> blank = quor::createTexture(8, 8, nullptr, 1, 0, false);
    EXPECT_NE(blank->getTextureId(), 0u);
}

TEST_F(GLTextureTest, TexturesDrawThroughTheCanvas)
{
    const std::vector<uint8_t> pixels = pattern(4097, 10, 4097 * 4);
    std::unique_ptr<Texture> tiled = quor::createTexture(4097, 10, pixels.data(), 2, 0, false);
    // The canvas stands in for GL drawing: the second tile must land at 5 + 4096 = 4101 with width
    // 1, at the same height and with the same blend mode.
    RecordingCanvas canvas;
    tiled->draw(canvas, 5, 7);
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"draw named 5 7 4096 10 blend 2", "draw named 4101 7 1 10 blend 2"}));

    const std::vector<uint8_t> tall = pattern(3, 4100, 12);
    // Tiles downwards this time: the second starts at 2 + 4096 = 4098 and keeps the remaining 4
    // rows.
    std::unique_ptr<Texture> column = quor::createTexture(3, 4100, tall.data(), 0, 0, false);
    canvas.calls.clear();
    column->draw(canvas, 1, 2);
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"draw named 1 2 3 4096 blend 0", "draw named 1 4098 3 4 blend 0"}));

    std::unique_ptr<Texture> single = quor::createTexture(6, 5, pixels.data(), 1, 0, false);
    canvas.calls.clear();
    // A single texture hands its copy record to the canvas even when no copy was requested, while
    // tiles pass null. Negative and fractional positions go through unchanged.
    single->draw(canvas, -1, 2.5f);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"draw named -1 2.5 6 5 blend 1 copy"}));
}

// The expectation allows exactly one call, so the two later textures would fail the test if they
// asked the helper again.
TEST_F(GLTextureTest, SingleTexturesAskTheImageHelperForACanvasCopy)
{
    ::testing::NiceMock<quor::testing::FakeGraphicsServices> graphics;
    quor::Services fakes;
    fakes.graphics = &graphics;
    // Declared after the fake and so destroyed before it, which keeps the fake alive for as long
    // as it is installed.
    quor::ScopedServices installer(fakes);
    const std::vector<uint8_t> pixels = pattern(20, 40, 20 * 4);

    GLuint copyName = 0;
    glGenTextures(1, &copyName);
    // Generating a name only reserves it; the first bind creates the texture object. Without this,
    // glIsTexture would be false from the start and the last check would pass for nothing.
    glBindTexture(GL_TEXTURE_2D, copyName);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_CALL(graphics, createResampledCopy(::testing::_, pixels.data(), 20, 40, 300, 600, 0, false))
        .WillOnce([&](quor::ResampledCopy &copy, const uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {
            copy.name = copyName;
            copy.width = 10;
            copy.height = 20;
            copy.bytesPerPixel = 4;
            copy.buffers[0].reset(new uint8_t[16]);
        });
    // The canvas size is state outside the texture, in force when a texture is created. It is put
    // back to 0, 0 straight after so that other textures do not pick it up.
    quor::setTextureCanvasSize(300, 600);
    std::unique_ptr<Texture> texture = quor::createTexture(20, 40, pixels.data(), 0, 0, true);
    quor::setTextureCanvasSize(0, 0);
    // 3200 bytes for the picture plus 800 for the copy. The copy is counted from its width, height
    // and bytes per pixel, not from the 16-byte buffer.
    EXPECT_EQ(texture->getByteSize(), 20 * 40 * 4 + 10 * 20 * 4);
    // Not asked without a canvas size or without the flag.
    std::unique_ptr<Texture> noCanvas = quor::createTexture(20, 40, pixels.data(), 0, 0, true);
    quor::setTextureCanvasSize(300, 600);
    std::unique_ptr<Texture> noFlag = quor::createTexture(20, 40, pixels.data(), 0, 0, false);
    quor::setTextureCanvasSize(0, 0);

    // The names go at once only on a registered thread with a current context. The copy's name
    // goes with them, as the texture owns what the helper filled in.
    quor::registerGLThread();
    texture.reset();
    EXPECT_EQ(glIsTexture(copyName), GL_FALSE);
}

// Texture names destroyed on the calling thread or on a thread of its own.
std::vector<uint32_t> namesOf(const Texture &texture)
{
    // Id 0 is taken to mean tiled. For another kind, such as a composite, the reference cast below
    // throws std::bad_cast.
    if (texture.getTextureId() != 0) return {texture.getTextureId()};
    const auto &tiled = dynamic_cast<const quor::TiledTexture &>(texture);
    // Copies the names out, because the tests need them after the texture is gone.
    return std::vector<uint32_t>(tiled.getNames(), tiled.getNames() + tiled.getColumns() * tiled.getRows());
}

// An empty list counts as not alive, so a texture without names cannot pass unnoticed. The calling
// thread needs a current context, as glIsTexture asks GL.
bool allAlive(const std::vector<uint32_t> &names)
{
    for (uint32_t name : names)
        if (glIsTexture(name) != GL_TRUE) return false;
    return !names.empty();
}

// Unlike allAlive, this accepts an empty list.
bool noneAlive(const std::vector<uint32_t> &names)
{
    for (uint32_t name : names)
        if (glIsTexture(name) != GL_FALSE) return false;
    return true;
}

TEST_F(GLTextureTest, NamesFreedOffAGLThreadWaitForTheNextFlush)
{
    // SetUp's flush registered this thread; without forgetting it, the checks for an unregistered
    // thread below would fail.
    quor::forgetGLThreads();
    const std::vector<uint8_t> pixels = pattern(4097, 4, 4097 * 4);
    std::unique_ptr<Texture> single = quor::createTexture(16, 4, pixels.data(), 0, 0, false);
    std::unique_ptr<Texture> tiled = quor::createTexture(4097, 4, pixels.data(), 0, 0, false);
    std::vector<uint32_t> names = namesOf(*single);
    const std::vector<uint32_t> tileNames = namesOf(*tiled);
    names.insert(names.end(), tileNames.begin(), tileNames.end());
    // One name from the single texture and two from the tiles, as 4097 needs a second column.
    ASSERT_EQ(names.size(), 3u);
    // Counting starts after the textures exist, so just the deletions below are seen.
    glcount::resetTextureDeletions();

    std::thread([&] {
        EXPECT_FALSE(quor::isGLThread());
        single.reset();
        tiled.reset();
    }).join();
    // Read after the join, so the worker is done: it freed both textures, yet no deletion reached
    // GL.
    EXPECT_TRUE(glcount::textureDeletions().empty());
    EXPECT_TRUE(allAlive(names));

    // Creating textures did not register this thread; the flush does.
    EXPECT_FALSE(quor::isGLThread());
    quor::flushGLResources();
    EXPECT_TRUE(quor::isGLThread());
    // One deletion per name array, newest first.
    EXPECT_EQ(glcount::textureDeletions(), (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(noneAlive(names));

    // The flush registered this thread: it deletes at once now.
    std::unique_ptr<Texture> now = quor::createTexture(4, 4, pixels.data(), 0, 0, false);
    // The names must be taken before the reset, since the texture is gone afterwards.
    std::vector<uint32_t> nowNames = namesOf(*now);
    now.reset();
    EXPECT_TRUE(noneAlive(nowNames));

    // Forgotten: queued again until the next flush.
    quor::forgetGLThreads();
    std::unique_ptr<Texture> later = quor::createTexture(4, 4, pixels.data(), 0, 0, false);
    std::vector<uint32_t> laterNames = namesOf(*later);
    later.reset();
    EXPECT_TRUE(allAlive(laterNames));
    quor::flushGLResources();
    EXPECT_TRUE(noneAlive(laterNames));
}

TEST_F(GLTextureTest, AGLThreadWithoutAContextQueuesItsNames)
{
    const std::vector<uint8_t> pixels = pattern(4, 4, 16);
    std::unique_ptr<Texture> texture = quor::createTexture(4, 4, pixels.data(), 0, 0, false);
    const std::vector<uint32_t> names = namesOf(*texture);
    std::unique_ptr<Texture> queuedBefore = quor::createTexture(4, 4, pixels.data(), 0, 0, false);
    const std::vector<uint32_t> beforeNames = namesOf(*queuedBefore);
    // Called after both textures exist and before the first is freed, so that its names go into
    // the queue instead of being deleted here.
    quor::forgetGLThreads();
    queuedBefore.reset();

    std::thread([&] {
        // Registers, but has nothing to delete with: the queue stays for a thread that has.
        quor::flushGLResources();
        EXPECT_TRUE(quor::isGLThread());
        // This thread is registered but has no current context, so the names are queued as on an
        // unregistered one.
        texture.reset();
    }).join();
    // Both sets survive: the worker's flush neither deleted the names already waiting nor lost
    // them.
    EXPECT_TRUE(allAlive(names));
    EXPECT_TRUE(allAlive(beforeNames));
    // This thread has the context, so one flush clears what both threads queued.
    quor::flushGLResources();
    EXPECT_TRUE(noneAlive(names));
    EXPECT_TRUE(noneAlive(beforeNames));
}

TEST_F(GLTextureTest, FramebuffersAreDeletedTheSameWay)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // As with textures, the first bind creates the object; until then glIsFramebuffer would be
    // false and the check after the deletion request could not hold.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    quor::forgetGLThreads();
    quor::deleteGLFramebuffer(framebuffer);
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_TRUE);
    quor::flushGLResources();
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_FALSE);
    // Name 0 and an empty list, with a null pointer, have to be accepted; nothing is checked
    // beyond the calls returning.
    quor::deleteGLFramebuffer(0);
    quor::deleteGLTextures(0, nullptr);
}

}  // namespace
