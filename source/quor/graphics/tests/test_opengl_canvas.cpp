// The OpenGL canvas, its render targets, shader programs and effects, drawn on Mesa's
// software rasteriser into 64 x 64 framebuffers and read back.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <GLWorks/GLContext.h>
#include <gfx/Bitmap.h>
#include <gfx/ImageCodec.h>
#include <gfx/Stream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "GLCallCounter.h"
#include "GLTestDisplay.h"
#include "TestTempDir.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/RenderTarget.h"
#include "graphics/gpu/Bicubic.h"
#include "graphics/gpu/OpenGLShader.h"
#include "interface/Composition.h"
#include "render/container/BorderPainting.h"

namespace {

using quor::OpenGLCanvas;
using quor::Rectangle;

// All layout numbers below assume this side. A canvas row y counted from the top is window row 63
// - y counted from the bottom, which matters wherever a test reads GL directly instead of through
// the canvas.
const int kSize = 64;
typedef std::array<uint8_t, 3> RGB;
const RGB kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Gives a test a current offscreen context, a cleared target bound as the framebuffer, and a
// canvas over it. Drawing and reading back both go to whatever framebuffer is bound, so a test
// that binds another target must bind m_target again before it calls pixels(), pixel() or
// covers().
class GLCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        // A fresh context per test keeps GL names, bindings and the error flag from leaking
        // between tests. It must be current before the target and the canvas are made, since both
        // need GL.
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(kSize, kSize, nullptr);
        ASSERT_TRUE(m_context->initialize());
        // Flushing makes this thread count as a GL thread, so GL objects released on it later are
        // deleted at once rather than queued. The deletion tests near the end rely on that.
        quor::flushGLResources();
        m_target = quor::createRenderTarget(kSize, kSize, true);
        ASSERT_TRUE(m_target);
        quor::bindRenderTarget(*m_target);
        // createCanvas returns the general canvas type. The cast gives null both when no canvas
        // was made and when it is of another kind, so the one assertion below catches either case.
        m_canvas = std::dynamic_pointer_cast<OpenGLCanvas>(
            quor::createCanvas(kSize, kSize, std::make_shared<quor::OpenGLGC>()));
        ASSERT_TRUE(m_canvas);
    }
    void TearDown() override
    {
        // SetUp may stop at the display check, and googletest still runs TearDown then, so the
        // context can be null here. An error left by the test body fails the test, which is why a
        // test that provokes GL errors has to read them off itself.
        if (m_context) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        // The order matters: canvas and target go while the context is still current, the flush
        // deletes whatever was queued, and the context ends last. The thread list and the texture
        // canvas size outlive a fixture, so they are put back for the next test.
        m_canvas.reset();
        m_target.reset();
        quor::flushGLResources();
        quor::forgetGLThreads();
        quor::setTextureCanvasSize(0, 0);
        if (m_context) m_context->finalize();
    }

    // The canvas's pixels, top row first.
    std::vector<RGB> pixels()
    {
        int32_t width = 0, height = 0;
        std::unique_ptr<uint8_t[]> rgb = m_canvas->readPixelsRGB(width, height);
        EXPECT_EQ(width, kSize);
        EXPECT_EQ(height, kSize);
        // Starts out all black and stays so when no buffer comes back. A pixel at (x, y) sits at
        // index y * 64 + x, so (1, 20) is entry 1281.
        std::vector<RGB> out(size_t(kSize) * kSize);
        if (rgb)
            for (size_t i = 0; i < out.size(); ++i) out[i] = RGB{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
        return out;
    }
    // Reads the whole framebuffer back for a single pixel. Loops over many pixels should take
    // pixels() once, as covers() does.
    RGB pixel(int x, int y) { return pixels()[size_t(y) * kSize + size_t(x)]; }

    // Every pixel is `inside` within [x0, x1) x [y0, y1) and `outside` elsewhere.
    ::testing::AssertionResult covers(int x0, int y0, int x1, int y1, RGB inside, RGB outside)
    {
        const std::vector<RGB> all = pixels();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The upper bounds are excluded. With the box 0, 0, 0, 0 the test x < 0 fails
                // everywhere, so the whole canvas must have the outside colour; tests use that
                // form to say that nothing was drawn.
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                const RGB &got = all[size_t(y) * kSize + size_t(x)];
                if (got != (in ? inside : outside))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << ", " << y << " is " << int(got[0]) << "," << int(got[1]) << ","
                           << int(got[2]);
            }
        return ::testing::AssertionSuccess();
    }

    // RGBA of the bound framebuffer at a window position (bottom-left origin).
    static std::array<uint8_t, 4> readRGBA(int x, int y)
    {
        // Unlike covers(), this also shows alpha, and it does not flip rows: to read canvas row y,
        // pass kSize - 1 - y.
        std::array<uint8_t, 4> out{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // clearRectangle paints with the current fill colour and keeps to the clip. Asking for the
    // whole canvas therefore makes the painted area equal to the clip box, which is how the clip
    // tests see it. The fill colour stays changed afterwards.
    void fillAll(uint32_t argb)
    {
        m_canvas->setFillColor(argb);
        m_canvas->clearRectangle(0, 0, kSize, kSize);
    }

    // Declared first so that it is destroyed last: the target and the canvas hold GL objects that
    // belong to this context.
    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
    std::shared_ptr<quor::GLRenderTarget> m_target;
    std::shared_ptr<OpenGLCanvas> m_canvas;
};

// GL reports the name as a signed integer, so callers cast it to GLuint before comparing it with a
// target's framebuffer.
GLint boundFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
}

TEST_F(GLCanvasTest, BindingTheBoundTargetKeepsTheViewport)
{
    // An odd viewport serves as a marker. It survives the next call only if binding the target
    // that is already bound leaves the viewport alone.
    glViewport(1, 2, 3, 4);
    quor::bindRenderTarget(*m_target);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));

    std::shared_ptr<quor::GLRenderTarget> other = quor::createRenderTarget(8, 16, true);
    ASSERT_TRUE(other);
    // Binding a different target does set the viewport, to that target's whole area from the
    // origin.
    quor::bindRenderTarget(*other);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 8, 16}));
    EXPECT_EQ(GLuint(boundFramebuffer()), other->framebuffer);
}

TEST_F(GLCanvasTest, ANewTargetIsClearAndThePreviousBindingStays)
{
    // Paints m_target white, so that the later read of 255 proves that making another target
    // neither cleared nor drew into this one.
    m_canvas->resetCanvas(1, 1, 1, 1);
    const GLint before = boundFramebuffer();
    std::shared_ptr<quor::GLRenderTarget> fresh = quor::createRenderTarget(8, 8, false);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(boundFramebuffer(), before);
    EXPECT_TRUE(fresh->ownsFramebuffer);
    // The last argument of createRenderTarget comes back as the blend flag; it was false here.
    EXPECT_FALSE(fresh->blend);
    EXPECT_EQ(fresh->texture->getWidth(), 8);
    quor::bindRenderTarget(*fresh);
    // All four channels are zero, alpha included: a new target is transparent, not opaque black.
    EXPECT_EQ(readRGBA(3, 3), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    quor::bindRenderTarget(*m_target);
    EXPECT_EQ(readRGBA(3, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // No size, no target.
    EXPECT_FALSE(quor::createRenderTarget(0, 8, true));
    EXPECT_FALSE(quor::createRenderTarget(8, -1, true));
}

TEST_F(GLCanvasTest, CapturedTargetsLeaveTheirFramebufferOwnedOnesGoAtTheFlush)
{
    // Capturing wraps the framebuffer that is bound at the moment, which is m_target's. It has no
    // texture and does not own the name, so dropping it must leave the framebuffer alive.
    std::shared_ptr<quor::GLRenderTarget> captured = quor::captureRenderTarget();
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->framebuffer, m_target->framebuffer);
    EXPECT_FALSE(captured->ownsFramebuffer);
    EXPECT_FALSE(captured->texture);
    captured.reset();
    EXPECT_EQ(glIsFramebuffer(m_target->framebuffer), GL_TRUE);

    // From here no thread counts as a GL thread, so releasing an owned target queues its
    // framebuffer name instead of deleting it.
    quor::forgetGLThreads();
    std::shared_ptr<quor::GLRenderTarget> owned = quor::createRenderTarget(8, 8, true);
    const GLuint name = owned->framebuffer;
    // The last reference goes on a thread without a GL context, where a GL delete could not work.
    // Joining first makes sure the release has happened before the name is checked.
    std::thread([&] { owned.reset(); }).join();
    EXPECT_EQ(glIsFramebuffer(name), GL_TRUE);
    // The flush runs on the thread that has the context. It deletes the queued name and makes this
    // thread count as a GL thread again.
    quor::flushGLResources();
    EXPECT_EQ(glIsFramebuffer(name), GL_FALSE);

    // Shut-down forgets the GL threads: this thread queues again until it flushes.
    {
        // The inner scope gives the buffer back before its size is checked. The 1000 bytes stay
        // allocated for the next borrower until releaseGraphicsGlobals() drops them.
        quor::PixelScratchBuffer borrowed(1000);
        EXPECT_NE(borrowed.data(), nullptr);
    }
    EXPECT_EQ(quor::pixelScratchBufferSize(), 1000u);
    quor::releaseGraphicsGlobals();
    EXPECT_EQ(quor::pixelScratchBufferSize(), 0u);
    EXPECT_FALSE(quor::isGLThread());
    std::shared_ptr<quor::GLRenderTarget> later = quor::createRenderTarget(8, 8, true);
    const GLuint laterName = later->framebuffer;
    // Released on the very thread that owns the context, yet still only queued, because
    // releaseGraphicsGlobals() has made the code forget that this is a GL thread.
    later.reset();
    EXPECT_EQ(glIsFramebuffer(laterName), GL_TRUE);
    quor::flushGLResources();
    EXPECT_EQ(glIsFramebuffer(laterName), GL_FALSE);
}

TEST_F(GLCanvasTest, ShaderRowsBuildAndValidateOthersGiveNothing)
{
    // Row 6 must give nothing while the loop below must build every row under kShaderRows, so both
    // hold only while there are at most six rows. Adding a seventh means changing this list.
    for (int32_t row : {6, -1, 100}) {
        EXPECT_FALSE(quor::createShaderProgram(row)) << row;
        const char *vertex = nullptr, *fragment = nullptr;
        EXPECT_FALSE(quor::getShaderSources(row, vertex, fragment));
        EXPECT_EQ(quor::getFragmentShaderSource(row), nullptr);
    }
    // A row must both link to a nonzero program and pass validation. A failure to build stops the
    // test here, since the next lines use the pointer.
    for (int32_t row = 0; row < quor::kShaderRows; ++row) {
        quor::ShaderProgram program = quor::createShaderProgram(row);
        ASSERT_TRUE(program) << "row " << row;
        EXPECT_NE(program->getProgram(), 0u);
        EXPECT_TRUE(program->validate());
    }
    quor::OpenGLShaders::__Shader broken;
    // The fragment source uses an undeclared name, so it cannot compile. The failure must leave
    // program 0, and validate() must then answer false rather than ask GL about it.
    broken.build(quor::getVertexShaderSource(0), "void main() { gl_FragColor = nothing; }");
    EXPECT_EQ(broken.getProgram(), 0u);
    EXPECT_FALSE(broken.validate());
    // Starts at 1 so that the 0 below proves that a failed compile writes the output and does not
    // merely leave it alone.
    uint32_t name = 1;
    EXPECT_FALSE(broken.compileShader(GL_VERTEX_SHADER, nullptr, name));
    EXPECT_EQ(name, 0u);
    glGetError();  // the failed compile may leave none; the check below is about drawing
}

TEST_F(GLCanvasTest, FillsAreFansAndTwoPointSubPathsOnlyStroke)
{
    m_canvas->setFillColor(0xFFFF0000);
    m_canvas->moveTo(10, 10);
    m_canvas->lineTo(30, 10);
    m_canvas->lineTo(30, 30);
    m_canvas->lineTo(10, 30);
    m_canvas->fill();
    // A fan over n points makes n - 2 triangles, so the four corners give two. The sub-path needs
    // no closing line back to its first point.
    EXPECT_EQ(m_canvas->getGeometry()->lastTriangleCount(), 2);
    EXPECT_TRUE(covers(10, 10, 30, 30, kRed, kBlack));

    m_canvas->resetCanvas(0, 0, 0, 1);
    m_canvas->setFillColor(0xFFFF0000);
    m_canvas->moveTo(10, 40);
    m_canvas->lineTo(50, 40);
    m_canvas->fill();
    // Two points make 2 - 2 = 0 triangles. The count also shows that the square from the first
    // fill is no longer part of the path, or it would be 2 again.
    EXPECT_EQ(m_canvas->getGeometry()->lastTriangleCount(), 0);
    EXPECT_TRUE(covers(0, 0, 0, 0, kBlack, kBlack));

    // A segment is stroked as one quad, hence two triangles. Width 2 around y = 40 covers rows 39
    // and 40, and the columns run from 10 to 49, so the ends do not reach past the points.
    m_canvas->setStrokeColor(0xFF00FF00);
    m_canvas->setLineWidth(2);
    m_canvas->moveTo(10, 40);
    m_canvas->lineTo(50, 40);
    m_canvas->stroke();
    EXPECT_EQ(m_canvas->getGeometry()->lastTriangleCount(), 2);
    // One unit above and below the line.
    EXPECT_TRUE(covers(10, 39, 50, 41, kGreen, kBlack));
}

TEST_F(GLCanvasTest, FadeOfOpaqueWhiteAtHalfIsHalfInEveryChannel)
{
    std::shared_ptr<quor::GLRenderTarget> white = quor::createRenderTarget(8, 8, true);
    ASSERT_TRUE(white);
    // resetCanvas clears the framebuffer that is bound, not one the canvas remembers. That lets
    // m_canvas whiten this other target before m_target is bound again.
    quor::bindRenderTarget(*white);
    m_canvas->resetCanvas(1, 1, 1, 1);
    quor::bindRenderTarget(*m_target);
    // Alpha is cleared to 0 as well, so the alpha read back comes from the faded draw alone.
    m_canvas->resetCanvas(0, 0, 0, 0);
    EXPECT_TRUE(m_canvas->drawFaded(*white, 4, 6, 0.5f));
    // Half of 255 is 127.5, so 127 to 129 passes, in alpha as much as in colour. A blend that
    // multiplied the source alpha by itself would leave about 64 there. The point is column 3, row
    // 2 of the 8 x 8 image drawn at (4, 6).
    for (uint8_t channel : readRGBA(4 + 3, kSize - 6 - 3)) EXPECT_NEAR(channel, 128, 1);
    // Column 13 is past the image's right edge at 12, and column 3 below is just left of its start
    // at 4. Both must still be fully transparent.
    EXPECT_EQ(readRGBA(4 + 9, kSize - 6 - 3), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(readRGBA(3, kSize - 6 - 3), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // A target that was never filled in has nothing to draw; the call must answer false, and
    // TearDown would notice a GL error from trying.
    quor::GLRenderTarget empty;
    EXPECT_FALSE(m_canvas->drawFaded(empty, 0, 0, 1));
}

TEST_F(GLCanvasTest, TransformAndColourState)
{
    m_canvas->translate(10, 20);
    // The transform holds what the caller applied, without the projection to GL's clip space: a
    // plain translation with unit scale and the offsets in m20 and m21.
    const quor::QuorTransform t = m_canvas->getTransform();
    EXPECT_EQ(t.kind, quor::QuorTransform::kTranslate);
    EXPECT_NEAR(t.m00, 1, 1e-6);
    EXPECT_NEAR(t.m11, 1, 1e-6);
    EXPECT_NEAR(t.m20, 10, 1e-4);
    EXPECT_NEAR(t.m21, 20, 1e-4);
    const quor::PointF device = m_canvas->mapToDevice(quor::PointF{0, 0});
    EXPECT_NEAR(device.x, 10, 1e-4);
    EXPECT_NEAR(device.y, 20, 1e-4);

    EXPECT_EQ(m_canvas->setImageQuality(1), 0);
    EXPECT_EQ(m_canvas->setImageQuality(5), 4);
    EXPECT_TRUE(m_canvas->isHighImageQuality());

    // An opacity outside 0 to 1, or one that is not a number, gives alpha 1. The colour's own half
    // alpha, 0x80, is dropped along with it, and both the fill and the stroke colour are affected.
    for (float opacity : {2.0f, -1.0f, NAN}) {
        m_canvas->setSourceRGBA(0x80FF0000, opacity);
        EXPECT_FLOAT_EQ(m_canvas->getFillColor()[3], 1.0f) << opacity;
        EXPECT_FLOAT_EQ(m_canvas->getStrokeColor()[3], 1.0f) << opacity;
    }
    m_canvas->setSourceRGBA(0x80FF0000, 1.0f);
    // Opacity 1 is in range, so the colour's own alpha counts: 0x80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_FLOAT_EQ(m_canvas->getFillColor()[3], 128 / 255.0f);

    m_canvas->setFillColor(0x80102030);
    m_canvas->setStrokeColor(0x40506070);
    // Filling an empty path draws nothing but still puts both colours back, fill to opaque black
    // and stroke to opaque white. A caller must set its colours again before each fill, as the
    // tests here do.
    m_canvas->beginPath();
    m_canvas->fill();
    EXPECT_EQ(std::vector<float>(m_canvas->getFillColor(), m_canvas->getFillColor() + 4),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(m_canvas->getStrokeColor(), m_canvas->getStrokeColor() + 4),
              (std::vector<float>{1, 1, 1, 1}));
    EXPECT_TRUE(covers(0, 0, 0, 0, kBlack, kBlack));

    // Without a saved frame the projection and the base entry stay.
    OpenGLCanvas fresh(kSize, kSize, nullptr);
    // Called twice, because one extra restore might only use up a spare entry. Both depths must
    // stay at 1, and the far corner must still map to itself, which it would not if the projection
    // had been popped.
    fresh.restoreFrame();
    fresh.restoreFrame();
    EXPECT_EQ(fresh.transformDepth(), 1u);
    EXPECT_EQ(fresh.frameDepth(), 1u);
    const quor::PointF corner = fresh.mapToDevice(quor::PointF{kSize, kSize});
    EXPECT_NEAR(corner.x, kSize, 1e-4);
    EXPECT_NEAR(corner.y, kSize, 1e-4);
    EXPECT_TRUE(fresh.isGL());
    EXPECT_FALSE(fresh.setContext(kSize, kSize, std::make_shared<quor::VectorGC>(nullptr)));
    // No canvas where no GL context is current, nor for another kind.
    std::thread([] { EXPECT_FALSE(quor::createCanvas(8, 8, std::make_shared<quor::OpenGLGC>())); }).join();
    EXPECT_FALSE(quor::createOpenGLCanvas(8, 8, std::make_shared<quor::VectorGC>(nullptr)));
}

TEST_F(GLCanvasTest, ClipsIntersectAndResetOneAtATime)
{
    EXPECT_FALSE(m_canvas->isClipped());
    // With no clip set, getClip() answers the whole canvas rather than an empty box.
    const Rectangle whole = m_canvas->getClip();
    EXPECT_EQ(std::vector<float>({whole.x, whole.y, whole.width, whole.height}),
              (std::vector<float>{0, 0, kSize, kSize}));
    m_canvas->setClip(Rectangle(10, 10, 20, 20));
    // The boxes span 10 to 30 and 20 to 40 on both axes, so 20 to 30 remains. Clips narrow each
    // other; a later one does not replace an earlier one.
    m_canvas->setClip(Rectangle(20, 20, 20, 20));
    fillAll(0xFFFF0000);
    EXPECT_TRUE(covers(20, 20, 30, 30, kRed, kBlack));
    // Removes just the second box and brings back the first, 10 to 30. The green fill then hides
    // the red square, and the rest is still black because neither fill got outside its clip.
    m_canvas->resetClip();
    fillAll(0xFF00FF00);
    EXPECT_TRUE(covers(10, 10, 30, 30, kGreen, kBlack));
    EXPECT_TRUE(m_canvas->isClipped());
    m_canvas->resetClip();
    EXPECT_FALSE(m_canvas->isClipped());
    fillAll(0xFF0000FF);
    EXPECT_TRUE(covers(0, 0, kSize, kSize, kBlue, kBlue));
    m_canvas->resetClip();  // nothing left to undo
    EXPECT_FALSE(m_canvas->isClipped());

    // Apart: an empty box.
    m_canvas->setClip(Rectangle(0, 0, 10, 10));
    m_canvas->setClip(Rectangle(20, 20, 10, 10));
    // Boxes that do not meet come back as four zeros, never as a box with a negative width, which
    // GL would refuse as a scissor size.
    const Rectangle none = m_canvas->getClip();
    EXPECT_EQ(std::vector<float>({none.x, none.y, none.width, none.height}), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(GLCanvasTest, AMirroredClipIsTheSameBox)
{
    // Negative sides run back from (30, 30) to (10, 10), so this is the box from 10 to 30 on both
    // axes. GL rejects negative scissor sizes, so the corners have to be put in order first.
    m_canvas->setClip(Rectangle(30, 30, -20, -20));
    // getClip() answers in window coordinates: the box's lower edge is canvas row 30, and 64 - 30
    // = 34.
    const Rectangle box = m_canvas->getClip();
    // Window pixels from the bottom: rows 34 to 53.
    EXPECT_EQ(std::vector<float>({box.x, box.y, box.width, box.height}), (std::vector<float>{10, 34, 20, 20}));
    fillAll(0xFFFF0000);
    EXPECT_TRUE(covers(10, 10, 30, 30, kRed, kBlack));
}

TEST_F(GLCanvasTest, TheClipBelongsToTheFrame)
{
    m_canvas->setClip(Rectangle(10, 10, 20, 20));
    // The new frame starts with no clips of its own but still draws within its parent's. A reset
    // inside it has nothing to remove, so a child cannot draw outside the box it was given.
    m_canvas->saveFrame();
    // The child has no clip of its own: the outer box stays.
    m_canvas->resetClip();
    EXPECT_TRUE(m_canvas->isClipped());
    fillAll(0xFFFF0000);
    EXPECT_TRUE(covers(10, 10, 30, 30, kRed, kBlack));
    m_canvas->setClip(Rectangle(20, 20, 20, 20));
    m_canvas->setClip(Rectangle(25, 25, 20, 20));
    // Two clips set in the child are still in place here. Restoring the frame drops both at once,
    // without a matching resetClip() for either.
    m_canvas->restoreFrame();
    const Rectangle box = m_canvas->getClip();
    EXPECT_EQ(std::vector<float>({box.x, box.y, box.width, box.height}), (std::vector<float>{10, 34, 20, 20}));
    fillAll(0xFF00FF00);
    EXPECT_TRUE(covers(10, 10, 30, 30, kGreen, kBlack));
    // One reset is enough, which shows that the frame still held exactly the one clip it was given
    // before the save.
    m_canvas->resetClip();
    EXPECT_FALSE(m_canvas->isClipped());
}

TEST_F(GLCanvasTest, PixelsReadTopRowFirstAndSaveAsRedPNG)
{
    m_canvas->resetCanvas(1, 0, 0, 1);
    EXPECT_TRUE(covers(0, 0, kSize, kSize, kRed, kRed));
    m_canvas->setFillColor(0xFF00FF00);
    // One green row at the top makes the image differ from its upside-down copy, so both the
    // read-back below and the saved file show which way up they are.
    m_canvas->clearRectangle(0, 0, kSize, 1);
    EXPECT_TRUE(covers(0, 0, kSize, 1, kGreen, kRed));

    folimor_test::TempDir dir;
    const std::string path = dir.file("frame.png");
    ASSERT_TRUE(m_canvas->saveToFile(path.c_str()));
    // Binary mode keeps platforms that translate line ends from altering the PNG bytes.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    gfx::MemoryStream stream(bytes.data(), bytes.size());
    gfx::Bitmap decoded;
    ASSERT_TRUE(gfx::decodeStream(stream, decoded));
    ASSERT_EQ(decoded.width(), kSize);
    // Column 5 is sampled in the green top row and in row 40, deep in the red. A file saved upside
    // down would show red in both.
    const uint8_t *top = static_cast<const uint8_t *>(decoded.getAddr(5, 0));
    const uint8_t *below = static_cast<const uint8_t *>(decoded.getAddr(5, 40));
    // BGRA bytes.
    EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(below, below + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(GLCanvasTest, AUnitScaleTextureLandsOnWholePixels)
{
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    std::unique_ptr<quor::Texture> texture = quor::createTexture(4, 4, white.data(), 0, 0, false);
    ASSERT_TRUE(texture);
    // One texel covers one pixel, so the exact comparison leaves no room for blended edges. 10.4
    // ends at 10 and 7.6 at 8, as nearest rounding would also give; in the translated draw further
    // down 30.25 ends at 31, which it would not.
    EXPECT_TRUE(m_canvas->drawTexture(texture->getTextureId(), 10.4f, 7.6f, 4, 4, quor::kBlendOpaque, nullptr));
    EXPECT_TRUE(covers(10, 8, 14, 12, kWhite, kBlack));
    // Texture name 0 means no texture in GL, and the call is refused.
    EXPECT_FALSE(m_canvas->drawTexture(0, 0, 0, 4, 4, 0, nullptr));

    // Through a translation of the canvas: whole pixels up to x and from y.
    m_canvas->resetCanvas(0, 0, 0, 1);
    m_canvas->translate(20.5f, 30.25f);
    texture->draw(*m_canvas, 0, 0);
    EXPECT_TRUE(covers(20, 31, 24, 35, kWhite, kBlack));
}

// On a canvas of odd sides the whole pixels are those of its edges, not half pixels from its
// centre.
TEST_F(GLCanvasTest, AUnitScaleTextureLandsOnWholePixelsOfACanvasOfOddSides)
{
    // The sides are 63 and 61. Half of 63 is 31.5, so positions rounded relative to the centre
    // would land half a pixel off the grid, while those rounded from an edge do not.
    const int width = kSize - 1, height = kSize - 3;
    std::shared_ptr<quor::GLRenderTarget> target = quor::createRenderTarget(width, height, true);
    ASSERT_TRUE(target);
    quor::bindRenderTarget(*target);
    std::shared_ptr<OpenGLCanvas> canvas =
        std::dynamic_pointer_cast<OpenGLCanvas>(quor::createCanvas(width, height, std::make_shared<quor::OpenGLGC>()));
    ASSERT_TRUE(canvas);
    canvas->resetCanvas(0, 0, 0, 1);
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    std::unique_ptr<quor::Texture> texture = quor::createTexture(4, 4, white.data(), 0, 0, false);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(canvas->drawTexture(texture->getTextureId(), 10.4f, 7.6f, 4, 4, quor::kBlendOpaque, nullptr));
    // Reads through this canvas directly, because pixels() expects an image of kSize by kSize.
    int32_t w = 0, h = 0;
    std::unique_ptr<uint8_t[]> rgb = canvas->readPixelsRGB(w, h);
    ASSERT_TRUE(rgb);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool in = x >= 10 && x < 14 && y >= 8 && y < 12;
            // Three bytes a pixel and no padding between rows: the first white pixel, (10, 8),
            // starts at (8 * 63 + 10) * 3 = 1542.
            const uint8_t *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            ASSERT_EQ(RGB({p[0], p[1], p[2]}), in ? kWhite : kBlack) << "pixel " << x << ", " << y;
        }
    canvas.reset();
    // The local target goes at the end of the test. GL falls back to framebuffer 0 when a bound
    // framebuffer is deleted, so the fixture's own target is bound again first.
    quor::bindRenderTarget(*m_target);
}

TEST_F(GLCanvasTest, OffscreenBuffersDrawThroughTheirOwnFrame)
{
    std::shared_ptr<quor::OffscreenBuffer> buffer = std::make_shared<quor::OffscreenBuffer>();
    ASSERT_TRUE(quor::createRenderTarget(*buffer, 16, 16, true));
    // The frame has to be saved before the target is switched: restoreFrame() is what binds
    // m_target again.
    m_canvas->saveFrame();
    m_canvas->setRenderTarget(buffer);
    EXPECT_EQ(GLuint(boundFramebuffer()), buffer->framebuffer);
    m_canvas->setFillColor(0xFFFFFFFF);
    m_canvas->clearRectangle(0, 0, 16, 8);  // the upper half of the buffer
    m_canvas->restoreFrame();
    EXPECT_EQ(GLuint(boundFramebuffer()), m_target->framebuffer);
    // The white must not have reached m_target, so it is checked before the buffer is drawn onto
    // it.
    EXPECT_TRUE(covers(0, 0, 0, 0, kBlack, kBlack));
    // The 16 x 16 buffer lands on columns 10 to 25 and rows 20 to 35. Its white half shows in rows
    // 20 to 27, and the transparent half leaves black. Drawn upside down, the white would be in
    // rows 28 to 35.
    EXPECT_TRUE(m_canvas->drawFaded(*buffer, 10, 20, 1.0f));
    // Upright: the upper half comes out on top.
    EXPECT_TRUE(covers(10, 20, 26, 28, kWhite, kBlack));
}

TEST_F(GLCanvasTest, ADoubleBorderReadsBandGapBand)
{
    std::unique_ptr<quor::ScopedServices> root = quor::installCompositionRoot();
    m_canvas->resetCanvas(1, 1, 1, 1);
    quor::BorderSides sides;
    for (int s = 0; s < 4; ++s) {
        sides.styles[s] = quorsdk::kSym_double;
        // A width of 9 splits evenly into a 3-pixel band, a 3-pixel gap and a 3-pixel band. On the
        // left these are columns 0 to 2, 3 to 5 and 6 to 8, so the samples at 1, 4 and 7 sit in
        // the middle of each.
        sides.widths[s] = 9;
        sides.colors[s] = 0xFFFF0000u;
    }
    quor::paintBorderBands(Rectangle(0, 0, 60, 40), quor::CornerRadii(), *m_canvas, sides, 1.0f);
    auto near = [](const RGB &got, const RGB &expected) {
        // Allows 3 steps of 255 in a channel, so rounding in the blend does not matter while red
        // and white stay far apart.
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(got[i]) - int(expected[i])) > 3) return false;
        return true;
    };
    for (int y : {20, 30}) {
        EXPECT_TRUE(near(pixel(1, y), kRed)) << y;
        EXPECT_TRUE(near(pixel(4, y), kWhite)) << y;
        EXPECT_TRUE(near(pixel(7, y), kRed)) << y;
        EXPECT_TRUE(near(pixel(20, y), kWhite)) << y;
        // The right side's outer band is columns 57 to 59 of the 60-wide box, so this checks that
        // the opposite side is mirrored and not just repeated.
        EXPECT_TRUE(near(pixel(58, y), kRed)) << y;
    }
    EXPECT_TRUE(near(pixel(30, 1), kRed));
    EXPECT_TRUE(near(pixel(30, 4), kWhite));
    EXPECT_TRUE(near(pixel(30, 7), kRed));
}


// The canvas's members for its target, size and theme.

TEST_F(GLCanvasTest, TheCanvasDrawsIntoNoCallerMemoryAndKeepsItsContextForOtherKinds)
{
    // The byte 0x5A is a marker: a canvas that had accepted this memory and cleared or drawn into
    // it would have changed it.
    std::vector<uint8_t> memory(size_t(kSize) * kSize * 4, 0x5A);
    EXPECT_FALSE(m_canvas->setDataPointer(kSize, kSize, memory.data(), 0, kSize * 4));
    EXPECT_FALSE(m_canvas->setDataPointer(0, 0, nullptr, 0, 0));
    EXPECT_EQ(memory, std::vector<uint8_t>(memory.size(), 0x5A));

    // The deleter does nothing because the fixture's unique_ptr owns the context; a normal deleter
    // would free it twice. TearDown drops the canvas before it finalizes the context, so the
    // canvas's borrowed pointer is gone by then.
    const boost::shared_ptr<GLWorks::GLContextInterface> host(m_context.get(),
                                                               [](GLWorks::GLContextInterface *) {});
    ASSERT_TRUE(m_canvas->setContext(kSize, kSize, std::make_shared<quor::OpenGLGC>(host)));
    const std::shared_ptr<quor::AbstractGC> before = m_canvas->getGraphicsContext();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->isValid());

    // Contexts of another kind change nothing.
    gfx::Bitmap bitmap;
    ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 4, 4, 16));
    std::ostringstream out;
    // Spelling out the base pointer type gives the braced list a single element type, which the
    // loop needs.
    for (const std::shared_ptr<quor::AbstractGC> &other :
         {std::shared_ptr<quor::AbstractGC>(std::make_shared<quor::SkiaGC>(nullptr)),
          std::shared_ptr<quor::AbstractGC>(std::make_shared<quor::VectorGC>(&out))}) {
        // The size 10 x 20 differs from the present one, so a refused call that had already stored
        // the size would be caught by the next two checks.
        EXPECT_FALSE(m_canvas->setContext(10, 20, other)) << other->getType();
        EXPECT_EQ(m_canvas->getWidth(), kSize);
        EXPECT_EQ(m_canvas->getHeight(), kSize);
        EXPECT_EQ(m_canvas->getGraphicsContext(), before);
    }

    // No context: only the size changes, the GL context stays.
    EXPECT_TRUE(m_canvas->setContext(32, 16, nullptr));
    EXPECT_EQ(m_canvas->getWidth(), 32);
    EXPECT_EQ(m_canvas->getHeight(), 16);
    std::shared_ptr<quor::OpenGLGC> kept = std::dynamic_pointer_cast<quor::OpenGLGC>(m_canvas->getGraphicsContext());
    ASSERT_TRUE(kept);
    // The size-only call must leave the same GL context in place, which is compared here by
    // identity.
    EXPECT_EQ(kept->getContext(), host);
    EXPECT_TRUE(m_canvas->setContext(kSize, kSize, nullptr));
}

TEST_F(GLCanvasTest, WithoutAThemeEveryAskGivesAFreshDefaultTheme)
{
    std::unique_ptr<quor::ScopedServices> root = quor::installCompositionRoot();
    const std::shared_ptr<quor::IColorTheme> first = m_canvas->getColorTheme();
    const std::shared_ptr<quor::IColorTheme> second = m_canvas->getColorTheme();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Comparing the pointers shows that the default theme is not stored in the canvas: changing
    // the object one call returns does not affect what the next one gives.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getThemeId(), 0);

    m_canvas->setColorTheme(first);
    EXPECT_EQ(m_canvas->getColorTheme(), first);
    EXPECT_EQ(m_canvas->getColorTheme(), first);
    // A null theme takes the canvas back to making defaults. Comparing with the object set before
    // shows that it is no longer held.
    m_canvas->setColorTheme(nullptr);
    EXPECT_NE(m_canvas->getColorTheme(), first);
}

// The theme's background, set or the default theme's (white), clears the whole canvas.
TEST_F(GLCanvasTest, ClearsToTheThemesBackground)
{
    std::unique_ptr<quor::ScopedServices> root = quor::installCompositionRoot();
    // Red first, so that white everywhere can only come from the clear.
    fillAll(0xFFFF0000u);
    m_canvas->clearToThemeBackground();
    EXPECT_TRUE(covers(0, 0, 0, 0, kWhite, kWhite));
    std::shared_ptr<quor::IColorTheme> theme = m_canvas->getColorTheme();
    ASSERT_TRUE(theme);
    // The changed theme has to be handed back through setColorTheme(), since the canvas did not
    // keep the default it returned.
    theme->setBackgroundColor(0xFF0000FFu);
    m_canvas->setColorTheme(theme);
    m_canvas->clearToThemeBackground();
    EXPECT_TRUE(covers(0, 0, 0, 0, kBlue, kBlue));
    EXPECT_FALSE(m_canvas->isCanvasModeOn());
    // Asking for canvas mode has no effect on this canvas: it reads as off both before and after.
    m_canvas->setCanvasMode(1);
    EXPECT_FALSE(m_canvas->isCanvasModeOn());
}

// Bicubic filters.

TEST(BicubicKernels, TheBSplineWeightsAreScaledBySix)
{
    const std::vector<float> kernel = quor::Bicubic::bsplineKernel();
    ASSERT_EQ(kernel.size(), 256u * 4);
    // Entry 0 belongs to fraction 0 and entry 255 to fraction 1. There the weights are the same
    // three values shifted by one texel, so the filter runs on without a jump from one texel to
    // the next.
    EXPECT_EQ(std::vector<float>(kernel.begin(), kernel.begin() + 4), (std::vector<float>{1, 4, 1, 0}));
    EXPECT_EQ(std::vector<float>(kernel.end() - 4, kernel.end()), (std::vector<float>{0, 1, 4, 1}));
    for (size_t i = 0; i < 256; ++i) {
        const float *w = &kernel[i * 4];
        // The weights are kept times six, so the code that reads them has to divide;
        // BicubicReference::bspline does that. They are never negative, so this filter cannot
        // leave the range of its input.
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 6.0, 1e-5) << i;
        for (int k = 0; k < 4; ++k) EXPECT_GE(w[k], 0) << i;
    }
    // Half way the weights are symmetric.
    const double a = 128.0 / 255, w0 = (1 - a) * (1 - a) * (1 - a), w3 = a * a * a;
    // Entry i stands for i / 255, so entry 128 lies just past one half. The two outer weights are
    // therefore about 0.1235 and 0.1265 and not quite equal.
    EXPECT_NEAR(kernel[128 * 4], w0, 1e-5);
    EXPECT_NEAR(kernel[128 * 4 + 3], w3, 1e-5);
}

TEST(BicubicKernels, TheMitchellNetravaliWeightsSumToOne)
{
    const std::vector<float> kernel = quor::Bicubic::mitchellNetravaliKernel();
    ASSERT_EQ(kernel.size(), 512u * 4);
    const struct {
        size_t entry;
        double weights[4];
    } cases[] = {
        {0, {0.055556, 0.888889, 0.055556, 0}},
        {255, {-0.034763, 0.535823, 0.533621, -0.034681}},
        {511, {0, 0.055556, 0.888889, 0.055556}},
    };
    // These weights need no division, as they already sum to one. Near the middle the outer two
    // are negative, so the filter can overshoot 0 and 1. Entry 255 stands for 255 / 511, just
    // under one half, which is why its outer weights differ slightly.
    for (const auto &c : cases)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(kernel[c.entry * 4 + k], c.weights[k], 1e-6) << c.entry << " " << k;
    for (size_t i = 0; i < 512; ++i) {
        const float *w = &kernel[i * 4];
        // Adding up as doubles keeps rounding in the sum itself out of the 1e-6 tolerance.
        EXPECT_NEAR(double(w[0]) + w[1] + w[2] + w[3], 1.0, 1e-6) << i;
    }
}

TEST(BicubicKernels, ANegativeExtentNeverMirrors)
{
    const struct {
        float start, extent, first, second;
    } cases[] = {
        {1, -1, 0, 1}, {0, 1, 0, 1}, {0.25f, 0.5f, 0.25f, 0.75f}, {0.75f, -0.5f, 0.25f, 0.75f}, {0.5f, 0, 0.5f, 0.5f},
    };
    for (const auto &c : cases) {
        // Starts at -1, which none of the cases expects, so an output that was never written
        // fails. The span must come back with the smaller end first: start 0.75 with extent -0.5
        // gives 0.25 and 0.75. A zero extent gives the same value twice.
        float first = -1, second = -1;
        quor::Bicubic::textureSpan(c.start, c.extent, first, second);
        EXPECT_FLOAT_EQ(first, c.first) << c.start << " " << c.extent;
        EXPECT_FLOAT_EQ(second, c.second) << c.start << " " << c.extent;
    }
}

// Counts the frames and moves the filters ask of the canvas.
class FrameCountingCanvas : public OpenGLCanvas {
public:
    using OpenGLCanvas::OpenGLCanvas;
    void saveFrame() override
    {
        ++saves;
        OpenGLCanvas::saveFrame();
    }
    void restoreFrame() override
    {
        ++restores;
        OpenGLCanvas::restoreFrame();
    }
    // Keeps the offsets as they were asked for, so a test can check the values and not just the
    // number of calls.
    void translate(float dx, float dy) override
    {
        moves.push_back({dx, dy});
        OpenGLCanvas::translate(dx, dy);
    }
    int saves = 0, restores = 0;
    std::vector<std::array<float, 2>> moves;
};

const int kSourceSize = 8;

// An asymmetric opaque pattern of kSourceSize x kSourceSize RGBA texels: ramps in red and
// green, a checker in blue.
std::vector<uint8_t> sourcePattern()
{
    std::vector<uint8_t> rgba(size_t(kSourceSize) * kSourceSize * 4);
    for (int y = 0; y < kSourceSize; ++y)
        for (int x = 0; x < kSourceSize; ++x) {
            uint8_t *texel = &rgba[size_t(y * kSourceSize + x) * 4];
            // Integer steps from 0 to 255: column 4 gives 4 * 255 / 7 = 145. Green rises with the
            // square instead, so row 4 gives 16 * 255 / 49 = 83, and swapping the two axes would
            // change the picture.
            texel[0] = uint8_t(x * 255 / (kSourceSize - 1));
            texel[1] = uint8_t((y * y * 255) / ((kSourceSize - 1) * (kSourceSize - 1)));
            // Alternating from texel to texel is the finest detail an image can hold, which makes
            // this channel the most sensitive to wrong weights.
            texel[2] = uint8_t((x + y) % 2 ? 200 : 40);
            texel[3] = 255;
        }
    return rgba;
}

// A linearly filtered, edge-clamped texture of the pixels; the caller deletes it.
GLuint uploadSource(const std::vector<uint8_t> &rgba, int size)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // No mipmaps are uploaded, so the minifying filter must be one that does not use them, or the
    // texture would be incomplete and read as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The filters read beyond the outermost texels, and clamping repeats the edge there.
    // sampleLinear() clamps in the same way, so the two can be compared.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

typedef std::array<double, 4> Color4;

// What GL's linear filtering with clamping to the edge reads at (s, t) of a width x height
// image of channels values (0 to 1, rows from t = 0).
Color4 sampleLinear(const std::vector<double> &texels, int width, int height, double s, double t)
{
    // Texel i has its centre at (i + 0.5) / width, hence the half taken off. With width 8 and s =
    // 0.25, u is 1.5: half way between texels 1 and 2.
    const double u = s * width - 0.5, v = t * height - 0.5;
    const double iu = std::floor(u), iv = std::floor(v);
    const double a = u - iu, b = v - iv;
    // Clamps each neighbour after the weights are known. At s = 0, u is -0.5 and the neighbours
    // are -1 and 0; both become texel 0, so the result is the pure edge colour.
    auto at = [&](double x, double y) {
        const int cx = std::min(std::max(int(x), 0), width - 1), cy = std::min(std::max(int(y), 0), height - 1);
        Color4 c;
        for (int k = 0; k < 4; ++k) c[k] = texels[size_t(cy * width + cx) * 4 + size_t(k)];
        return c;
    };
    const Color4 c00 = at(iu, iv), c10 = at(iu + 1, iv), c01 = at(iu, iv + 1), c11 = at(iu + 1, iv + 1);
    Color4 out;
    for (int k = 0; k < 4; ++k)
        out[k] = (c00[k] * (1 - a) + c10[k] * a) * (1 - b) + (c01[k] * (1 - a) + c11[k] * a) * b;
    return out;
}

// Takes its arguments as GLSL's mix does: a = 0 gives x and a = 1 gives y.
Color4 mix(const Color4 &x, const Color4 &y, double a)
{
    Color4 out;
    for (int k = 0; k < 4; ++k) out[k] = x[k] * (1 - a) + y[k] * a;
    return out;
}

// Uses floor, as GLSL does, so the result is in 0 to 1 for negative input too: -0.25 gives 0.75.
// Coordinates within half a texel of the edge need this.
double fract(double x) { return x - std::floor(x); }

// The fragment programs of both filters evaluated on the CPU at a texture coordinate.
class BicubicReference {
public:
    explicit BicubicReference(const std::vector<uint8_t> &rgba)
        : m_texels(rgba.begin(), rgba.end()), m_spline(toDoubles(quor::Bicubic::bsplineKernel())),
          m_mitchell(toDoubles(quor::Bicubic::mitchellNetravaliKernel()))
    {
        // From bytes to 0 to 1, the range in which GL hands texels to a program.
        for (double &value : m_texels) value /= 255;
    }

    Color4 bspline(double s, double t) const
    {
        const double dim = kSourceSize;
        // Does sixteen reads' work in four. Two neighbouring texels with weights w0 and w1 equal
        // one linear read placed w1 / (w0 + w1) of the way between them, times w0 + w1. After the
        // fraction is taken off, tx is the whole index of the texel at or before the sample.
        double tx = s * dim - 0.5, ty = t * dim - 0.5;
        const double fx = fract(tx), fy = fract(ty);
        tx -= fx, ty -= fy;
        Color4 wx = kernel(m_spline, fx), wy = kernel(m_spline, fy);
        for (int k = 0; k < 4; ++k) wx[k] /= 6, wy[k] /= 6;
        // The centres of texels tx - 1 and tx + 1, where the two pairs begin. At fraction 0 the
        // weights are 1/6, 4/6, 1/6 and 0, so the first read moves 0.8 of a texel towards texel
        // tx.
        const double c[4] = {tx - 0.5, tx + 1.5, ty - 0.5, ty + 1.5};
        // None of these can be zero: the smallest case is 1/6 + 0, at fraction 0 for the second
        // pair and at fraction 1 for the first. The divisions below depend on that.
        const double sum[4] = {wx[0] + wx[1], wx[2] + wx[3], wy[0] + wy[1], wy[2] + wy[3]};
        const double offset[4] = {c[0] + wx[1] / sum[0], c[1] + wx[3] / sum[1], c[2] + wy[1] / sum[2],
                                  c[3] + wy[3] / sum[3]};
        const Color4 s0 = read(offset[0] / dim, offset[2] / dim), s1 = read(offset[1] / dim, offset[2] / dim);
        const Color4 s2 = read(offset[0] / dim, offset[3] / dim), s3 = read(offset[1] / dim, offset[3] / dim);
        // The share of the left pair, and of the pair with the smaller t. mix() gives its second
        // argument at 1, so the s0 and s2 reads stand second in the inner calls and the s0 row
        // stands second in the outer one.
        const double sx = sum[0] / (sum[0] + sum[1]), sy = sum[2] / (sum[2] + sum[3]);
        return mix(mix(s3, s2, sx), mix(s1, s0, sx), sy);
    }

    Color4 mitchellNetravali(double s, double t) const
    {
        const double dim = kSourceSize, one = 1 / dim;
        // No half texel is taken off here, so the sixteen reads fall on texel corners, where each
        // linear read averages the four texels around it. For s = 0.3 and eight texels, px is 2.4,
        // the fraction 0.4, and the columns are read at 0.125, 0.25, 0.375 and 0.5.
        const double px = s * dim, py = t * dim;
        const double fx = fract(px), fy = fract(py);
        const double bx = std::floor(px) / dim, by = std::floor(py) / dim;
        Color4 rows[4];
        // The weights separate by axis: four reads are combined along each row first, and the four
        // row results are then combined with the vertical weights.
        for (int r = 0; r < 4; ++r) {
            Color4 reads[4];
            for (int c = 0; c < 4; ++c) reads[c] = read(bx + (c - 1) * one, by + (r - 1) * one);
            rows[r] = combine(kernel(m_mitchell, fx), reads);
        }
        return combine(kernel(m_mitchell, fy), rows);
    }

private:
    static std::vector<double> toDoubles(const std::vector<float> &values)
    {
        return std::vector<double>(values.begin(), values.end());
    }
    // The kernel texture read at x, filtered linearly.
    static Color4 kernel(const std::vector<double> &entries, double x)
    {
        // The kernel is one row high, and t = 0.5 hits that row's centre, so only x interpolates.
        // Reading 256 entries at x gives the position x * 256 - 0.5, while entry i was made for i
        // / 255: x = 0.25 reads the weights of about 0.249. A reference using exact weights would
        // miss this small shift.
        return sampleLinear(entries, int(entries.size() / 4), 1, x, 0.5);
    }
    static Color4 combine(const Color4 &weights, const Color4 values[4])
    {
        // The braces set the sum to zero first; the loop below adds to it.
        Color4 out{};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out[k] += values[c][k] * weights[c];
        return out;
    }
    Color4 read(double s, double t) const { return sampleLinear(m_texels, kSourceSize, kSourceSize, s, t); }

    std::vector<double> m_texels;
    // Holds weights that sum to six, unlike m_mitchell's, which sum to one; the two must not be
    // swapped without moving the division.
    std::vector<double> m_spline;
    std::vector<double> m_mitchell;
};

// The four bilinear reads of the B-spline program add up to the sixteen-texel B-spline
// convolution (texels clamped at the edges), up to the kernel texture's sampling.
TEST(BicubicKernels, TheFourReadProgramIsTheBSplineConvolution)
{
    const std::vector<uint8_t> pattern = sourcePattern();
    const BicubicReference reference(pattern);
    auto texel = [&pattern](int x, int y, int k) {
        x = std::min(std::max(x, 0), kSourceSize - 1), y = std::min(std::max(y, 0), kSourceSize - 1);
        return pattern[size_t(y * kSourceSize + x) * 4 + size_t(k)] / 255.0;
    };
    // The exact weights for a fraction f, computed without the kernel table and already divided by
    // six, so the test does not lean on the values it checks.
    auto weights = [](double f) {
        return std::array<double, 4>{(1 - f) * (1 - f) * (1 - f) / 6, (3 * f * f * f - 6 * f * f + 4) / 6,
                                     (-3 * f * f * f + 3 * f * f + 3 * f + 1) / 6, f * f * f / 6};
    };
    double worst = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const double s = (x + 0.5) / 40, t = (y + 0.5) / 40;
            const double u = s * kSourceSize - 0.5, v = t * kSourceSize - 0.5;
            // Rounds down before the conversion. The first sample has u = -0.4, which must give
            // texel -1 with fraction 0.6; a plain conversion would give 0 and a negative fraction.
            const int iu = int(std::floor(u)), iv = int(std::floor(v));
            const std::array<double, 4> wx = weights(u - iu), wy = weights(v - iv);
            const Color4 got = reference.bspline(s, t);
            for (int k = 0; k < 3; ++k) {
                double want = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) want += wx[size_t(i)] * wy[size_t(j)] * texel(iu - 1 + i, iv - 1 + j, k);
                // Measured in steps of an 8-bit channel. Staying under 0.5 means that the shortcut
                // differs by less than half a step, and alpha is left out because the pattern is
                // opaque throughout.
                worst = std::max(worst, std::fabs(got[size_t(k)] - want) * 255);
            }
        }
    EXPECT_LT(worst, 0.5);
}

TEST_F(GLCanvasTest, BicubicFiltersDrawNothingBeforeInitOrWithoutACanvas)
{
    quor::Bicubic spline;
    quor::BicubicMN mitchell;
    EXPECT_EQ(spline.getShaderKind(), quor::kShaderBicubicFourTaps);
    EXPECT_EQ(mitchell.getShaderKind(), quor::kShaderBicubicSixteenTaps);
    // The count of GL drawing calls shows more than the return value: a refused draw must not
    // reach GL at all.
    const int before = glcount::drawingCalls();
    EXPECT_FALSE(spline.draw(1, 8, 8, 0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(mitchell.draw(1, 8, 8, 5, 5, 0, 0, 1, 1));
    spline.init(nullptr);
    EXPECT_FALSE(spline.isReady());
    EXPECT_FALSE(spline.draw(1, 8, 8, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(glcount::drawingCalls(), before);
    // No kernel texture was made, so the filter has nothing to delete when it goes.
    EXPECT_EQ(spline.getKernelTexture(), 0u);
}

TEST_F(GLCanvasTest, BicubicMovesInASavedFrameOnlyForAnOffset)
{
    // A second canvas over the same bound target. covers() reads through m_canvas, and it works
    // because both use the bound framebuffer.
    FrameCountingCanvas canvas(kSize, kSize, std::make_shared<quor::OpenGLGC>());
    canvas.resetCanvas(0, 0, 0, 1);
    quor::Bicubic filter;
    filter.init(&canvas);
    ASSERT_TRUE(filter.isReady());
    // Since the weights sum to one, a plain white source stays white whatever the kernel. The test
    // therefore depends on where the filter draws and not on how it filters.
    const std::vector<uint8_t> white(size_t(kSourceSize) * kSourceSize * 4, 255);
    const GLuint source = uploadSource(white, kSourceSize);

    EXPECT_TRUE(filter.draw(source, kSourceSize, kSourceSize, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(canvas.saves, 0);
    EXPECT_EQ(canvas.restores, 0);
    EXPECT_TRUE(canvas.moves.empty());
    EXPECT_TRUE(covers(0, 0, kSourceSize, kSourceSize, kWhite, kBlack));

    canvas.resetCanvas(0, 0, 0, 1);
    EXPECT_TRUE(filter.draw(source, kSourceSize, kSourceSize, 5, 0, 0, 0, 1, 1));
    EXPECT_EQ(canvas.saves, 1);
    EXPECT_EQ(canvas.restores, 1);
    // Asserted because the next line reads the first entry. One save, one move and one restore
    // must leave both stacks at their base depth.
    ASSERT_EQ(canvas.moves.size(), 1u);
    EXPECT_EQ(canvas.moves[0], (std::array<float, 2>{5, 0}));
    EXPECT_EQ(canvas.transformDepth(), 1u);
    EXPECT_EQ(canvas.frameDepth(), 1u);
    EXPECT_TRUE(covers(5, 0, 5 + kSourceSize, kSourceSize, kWhite, kBlack));
    glDeleteTextures(1, &source);
}

TEST_F(GLCanvasTest, BicubicNegativeExtentsDrawAsPositiveOnes)
{
    const GLuint source = uploadSource(sourcePattern(), kSourceSize);
    for (bool sixteen : {false, true}) {
        std::unique_ptr<quor::Bicubic> filter(sixteen ? new quor::BicubicMN : new quor::Bicubic);
        filter->init(m_canvas.get());
        ASSERT_TRUE(filter->isReady()) << sixteen;
        m_canvas->saveFrame();
        // Eight texels become 32 pixels, so the kernel is read at several fractions within each
        // texel and the result still fits the canvas.
        m_canvas->scale(4, 4);
        m_canvas->resetCanvas(0, 0, 0, 1);
        ASSERT_TRUE(filter->draw(source, kSourceSize, kSourceSize, 0, 0, 0, 0, 1, 1));
        const std::vector<RGB> forward = pixels();
        m_canvas->resetCanvas(0, 0, 0, 1);
        // Starting at 1 with extent -1 covers the same span from 0 to 1. The output must match the
        // forward draw exactly, which holds only if the span is put in order and not followed
        // backwards.
        ASSERT_TRUE(filter->draw(source, kSourceSize, kSourceSize, 0, 0, 1, 1, -1, -1));
        const std::vector<RGB> backward = pixels();
        m_canvas->restoreFrame();
        // Columns 2 and 29 are mirror images within the 32 drawn, as 2 + 29 = 31, and the same
        // goes for the rows below. If they were equal, the comparison here could not tell a
        // mirrored draw from a straight one.
        EXPECT_EQ(forward, backward) << sixteen;
        // The pattern is not symmetric: a mirrored draw would differ.
        EXPECT_NE(forward[2], forward[29]) << sixteen;
        EXPECT_NE(forward[2 * kSize], forward[29 * kSize]) << sixteen;
    }
    glDeleteTextures(1, &source);
}

TEST_F(GLCanvasTest, BicubicFiltersMatchTheirProgramsEvaluatedOnTheCpu)
{
    const std::vector<uint8_t> pattern = sourcePattern();
    const GLuint source = uploadSource(pattern, kSourceSize);
    const BicubicReference reference(pattern);
    const int scale = 4, drawn = kSourceSize * scale;
    for (bool sixteen : {false, true}) {
        std::unique_ptr<quor::Bicubic> filter(sixteen ? new quor::BicubicMN : new quor::Bicubic);
        filter->init(m_canvas.get());
        ASSERT_TRUE(filter->isReady()) << sixteen;
        m_canvas->resetCanvas(0, 0, 0, 1);
        m_canvas->saveFrame();
        m_canvas->scale(float(scale), float(scale));
        ASSERT_TRUE(filter->draw(source, kSourceSize, kSourceSize, 0, 0, 0, 0, 1, 1));
        m_canvas->restoreFrame();
        const std::vector<RGB> got = pixels();
        int worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const RGB &pixel = got[size_t(y) * kSize + size_t(x)];
                // Outside the 32 x 32 square the canvas must be untouched, so the match there is
                // exact and no tolerance applies.
                if (x >= drawn || y >= drawn) {
                    ASSERT_EQ(pixel, kBlack) << x << ", " << y;
                    continue;
                }
                // The coordinate at the pixel's centre, where GL evaluates it. Row 0 of the canvas
                // takes the smallest t, so the image is expected upright.
                const double s = (x + 0.5) / drawn, t = (y + 0.5) / drawn;
                const Color4 want = sixteen ? reference.mitchellNetravali(s, t) : reference.bspline(s, t);
                for (int k = 0; k < 3; ++k) {
                    // The framebuffer clamps colours to 0 to 1 when it stores them, so the
                    // reference does too; the negative Mitchell-Netravali weights can go past
                    // either end.
                    const double expected = std::min(std::max(want[k], 0.0), 1.0) * 255;
                    worst = std::max(worst, int(std::lround(std::fabs(pixel[size_t(k)] - expected))));
                }
            }
        // The difference is rounded before it is compared, so anything under 2.5 steps of 255
        // passes. That covers the 8-bit output and the lower precision of the rasteriser's
        // filtering.
        EXPECT_LE(worst, 2) << (sixteen ? "Mitchell-Netravali" : "B-spline");
    }
    glDeleteTextures(1, &source);
}

TEST_F(GLCanvasTest, TheKernelTextureIsDeletedAtOnceOnAGLThreadAndDeferredElsewhere)
{
    // Builds a filter and makes sure that its kernel texture really exists, so that a later
    // GL_FALSE means it was deleted.
    auto made = [this] {
        std::unique_ptr<quor::Bicubic> filter(new quor::BicubicMN);
        filter->init(m_canvas.get());
        EXPECT_TRUE(filter->isReady());
        EXPECT_EQ(glIsTexture(filter->getKernelTexture()), GL_TRUE);
        return filter;
    };
    std::unique_ptr<quor::Bicubic> here = made();
    const GLuint hereName = here->getKernelTexture();
    // Reset after the filter is built, so that the list holds just what its release causes.
    // SetUp's flush made this a GL thread, so the texture must go without another flush.
    glcount::resetTextureDeletions();
    here.reset();
    EXPECT_EQ(glcount::textureDeletions(), std::vector<int32_t>{1});
    EXPECT_EQ(glIsTexture(hereName), GL_FALSE);

    std::unique_ptr<quor::Bicubic> away = made();
    const GLuint awayName = away->getKernelTexture();
    glcount::resetTextureDeletions();
    // Moves the release to a thread without a context. There the name may only be queued: no GL
    // deletion is counted and the texture still exists.
    std::thread([&away] { away.reset(); }).join();
    EXPECT_TRUE(glcount::textureDeletions().empty());
    EXPECT_EQ(glIsTexture(awayName), GL_TRUE);
    // The queued name is deleted here, on the thread with the context, and in exactly one
    // deletion.
    quor::flushGLResources();
    EXPECT_EQ(glcount::textureDeletions(), std::vector<int32_t>{1});
    EXPECT_EQ(glIsTexture(awayName), GL_FALSE);
}

}  // namespace
