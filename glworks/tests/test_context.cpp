// EGL contexts on the surfaceless display: pbuffer and off-screen contexts, sharing, refresh,
// the process display's lifetime, and the failures of EGL calls.
#include "GLWorks/GLContext.h"

#include "EGLInterpose.h"
#include "GLTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using GLWorks::GLContext;
using GLWorks::GLOffscreenContext;
using GLWorks::GLOnscreenContext;
using gltest::Rgba;

namespace {

const int kPbuffer = EGL_PBUFFER_BIT;
const int kWindow = EGL_WINDOW_BIT;

// Plans and counts are cleared on both sides of each test, so the tests can expect absolute
// numbers. Counts of eglTerminate also rely on no context outliving its test.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        egltest::reset();
    }
    void TearDown() override { egltest::reset(); }
};

// A texture name made and bound in the current context.
GLuint makeTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    // glIsTexture is false for a name that was generated but never bound, so the sharing tests
    // need this bind.
    glBindTexture(GL_TEXTURE_2D, name);
    return name;
}

// True when the display has been terminated (or was never initialised).
bool terminated(EGLDisplay display)
{
    // The error is checked as well because a null string alone could also come from an invalid
    // display handle.
    return eglQueryString(display, EGL_VENDOR) == nullptr && eglGetError() == EGL_NOT_INITIALIZED;
}

} // namespace

TEST_F(GLContextTest, OffscreenContextClearsAndReadsBackAtItsSize)
{
    GLOffscreenContext context(64, 32, nullptr);
    EXPECT_NE(context.getBackingContext(), nullptr);
    EXPECT_FALSE(context.isInitialized());
    ASSERT_TRUE(context.initialize());
    EXPECT_TRUE(context.isInitialized());
    EXPECT_EQ(context.getWidth(), 64);
    EXPECT_EQ(context.getHeight(), 32);
    EXPECT_EQ(eglGetCurrentContext(), context.getBackingContext());

    gltest::clearTo(1, 0, 0, 1);
    EXPECT_EQ(gltest::pixelAt(0, 0), (Rgba{255, 0, 0, 255}));
    // The far corner of a 64 by 32 surface: the clear has to cover the full size asked for, not
    // just the origin.
    EXPECT_EQ(gltest::pixelAt(63, 31), (Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(context.display());

    // A second initialize keeps the surface and asks nothing of EGL.
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    // The first initialize has already been counted, so the second is measured against this
    // number.
    const int binds = egltest::calls(egltest::kBindContext);
    EXPECT_TRUE(context.initialize());
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), surface);
    EXPECT_EQ(egltest::calls(egltest::kBindContext), binds);
    context.finalize();
}

TEST_F(GLContextTest, FinalizeReleasesTheSurfaceOnceAndTheContextInitialisesAgain)
{
    GLOffscreenContext context(8, 8, nullptr);
    ASSERT_TRUE(context.initialize());
    context.finalize();
    EXPECT_FALSE(context.isInitialized());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // With the surface gone the swap has nothing to act on and fails, leaving an EGL error behind.
    EXPECT_FALSE(context.display());
    EXPECT_EQ(egltest::calls(egltest::kDestroySurface), 1);

    // Clears the error of the failed swap, so that the check below sees only what the second
    // finalize leaves.
    context.getError();
    context.finalize();
    EXPECT_EQ(context.getError(), static_cast<unsigned int>(EGL_SUCCESS));
    EXPECT_EQ(egltest::calls(egltest::kDestroySurface), 1);

    ASSERT_TRUE(context.initialize());
    gltest::clearTo(0, 0, 1, 1);
    EXPECT_EQ(gltest::pixelAt(4, 4), (Rgba{0, 0, 255, 255}));
    context.finalize();
}

TEST_F(GLContextTest, LastDestructionTerminatesTheDisplayAndANewContextWorks)
{
    EGLDisplay display = EGL_NO_DISPLAY;
    {
        // Held by pointer so that it can be destroyed before second: the count goes from 2 to 1 at
        // the reset and to 0 at the closing brace.
        auto first = std::make_unique<GLContext>(nullptr, kPbuffer);
        GLContext second(nullptr, kPbuffer);
        ASSERT_TRUE(second.initialize());
        // Kept so that the display can still be queried after both contexts are gone.
        display = eglGetCurrentDisplay();
        second.finalize();
        first.reset();
        EXPECT_EQ(egltest::calls(egltest::kTerminate), 0);
        EXPECT_FALSE(terminated(display));
    }
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);
    EXPECT_TRUE(terminated(display));

    // The cached display was dropped with the last context, so this constructor has to find and
    // initialise it again.
    GLOffscreenContext again(4, 4, nullptr);
    ASSERT_TRUE(again.initialize());
    gltest::clearTo(0, 1, 0, 1);
    EXPECT_EQ(gltest::pixelAt(1, 1), (Rgba{0, 255, 0, 255}));
    again.finalize();
}

TEST_F(GLContextTest, WindowMaskOnTheSurfacelessDisplayFailsAndStillCounts)
{
    // A failed context on its own: its destruction terminates the display all the same.
    {
        GLContext failed(nullptr, kWindow);
        EXPECT_EQ(failed.getBackingContext(), nullptr);
        EXPECT_FALSE(failed.initialize());
        EXPECT_FALSE(failed.isInitialized());
        EXPECT_EQ(failed.getVisualId(), 0);
        // The search for a configuration already fails, so eglCreateContext is never reached.
        EXPECT_EQ(egltest::calls(egltest::kCreateContext), 0);
    }
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);

    // Beside a live context a failed one only lowers the count.
    GLContext live(nullptr, kPbuffer);
    {
        // The count goes from 1 to 2 and back to 1 at the closing brace. The single terminate
        // expected below is the one from the first block.
        GLOnscreenContext failed(nullptr, &live);
        EXPECT_EQ(failed.getBackingContext(), nullptr);
        EXPECT_FALSE(failed.initialize());
    }
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);
    ASSERT_TRUE(live.initialize());
    gltest::clearTo(1, 1, 1, 1);
    EXPECT_EQ(gltest::pixelAt(0, 0), (Rgba{255, 255, 255, 255}));
    live.finalize();
}

TEST_F(GLContextTest, DefaultConstructedContextOwnsNothingAndIsNotCounted)
{
    // Holds the count at 1. Were the empty context to lower it, the display would be terminated at
    // the inner closing brace and the check after it would fail.
    auto live = std::make_unique<GLContext>(nullptr, kPbuffer);
    const int creates = egltest::calls(egltest::kCreateContext);
    {
        GLContext empty;
        EXPECT_EQ(empty.getBackingContext(), nullptr);
        EXPECT_FALSE(empty.initialize());
        EXPECT_FALSE(empty.refreshContext(nullptr));
        EXPECT_EQ(empty.getWidth(), 0);
    }
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 0);
    EXPECT_EQ(egltest::calls(egltest::kCreateContext), creates);
    live.reset();
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);
}

TEST_F(GLContextTest, ChildSharesTexturesWithItsParentButNotWithAnEmptyParent)
{
    GLContext parent(nullptr, kPbuffer);
    GLContext child(&parent, kPbuffer);
    GLContext empty;
    // An empty parent is accepted but has no context to share, so this one starts a share group of
    // its own.
    GLContext unshared(&empty, kPbuffer);
    ASSERT_NE(unshared.getBackingContext(), nullptr);

    ASSERT_TRUE(child.initialize());
    const GLuint fromChild = makeTexture();
    ASSERT_TRUE(glIsTexture(fromChild));
    // Frees the thread for the next context; the texture belongs to the share group and stays.
    child.finalize();

    ASSERT_TRUE(parent.initialize());
    EXPECT_TRUE(glIsTexture(fromChild));
    const GLuint fromParent = makeTexture();
    parent.finalize();

    ASSERT_TRUE(unshared.initialize());
    // Names are plain numbers that mean something only within a share group, and no texture was
    // made in this one.
    EXPECT_FALSE(glIsTexture(fromChild));
    EXPECT_FALSE(glIsTexture(fromParent));
    unshared.finalize();
}

TEST_F(GLContextTest, RefreshNeedsAnInitialisedContextOrAWindow)
{
    GLContext context(nullptr, kPbuffer);
    EXPECT_FALSE(context.refreshContext(nullptr));
    // The one call is the constructor's: the refresh returned before asking for a new context.
    EXPECT_EQ(egltest::calls(egltest::kCreateContext), 1);

    GLOnscreenContext onscreen(nullptr, &context);
    // Taken after construction, so that only calls made by the refresh itself could change the
    // numbers.
    const int creates = egltest::calls(egltest::kCreateContext);
    const int binds = egltest::calls(egltest::kBindContext);
    EXPECT_FALSE(onscreen.refreshContext(nullptr));
    EXPECT_EQ(egltest::calls(egltest::kCreateContext), creates);
    EXPECT_EQ(egltest::calls(egltest::kBindContext), binds);
}

TEST_F(GLContextTest, RefreshMakesANewContextThatKeepsTheSharedObjects)
{
    GLContext context(nullptr, kPbuffer);
    ASSERT_TRUE(context.initialize());
    const GLuint texture = makeTexture();
    void *before = context.getBackingContext();

    ASSERT_TRUE(context.refreshContext(nullptr));
    EXPECT_TRUE(context.isInitialized());
    // The base class makes a 1 by 1 pbuffer, and the refresh reads the size back from that same
    // surface.
    EXPECT_EQ(context.getWidth(), 1);
    EXPECT_EQ(context.getHeight(), 1);
    EXPECT_NE(context.getBackingContext(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), context.getBackingContext());
    // The handles must differ, because the old context still exists while the new one is created.
    EXPECT_NE(context.getBackingContext(), before);
    EXPECT_TRUE(glIsTexture(texture));
    context.finalize();
}

TEST_F(GLContextTest, RefreshThatCannotMakeTheNewContextKeepsTheOldOne)
{
    GLContext context(nullptr, kPbuffer);
    ASSERT_TRUE(context.initialize());
    const GLuint texture = makeTexture();
    void *before = context.getBackingContext();

    // Lets no call through and fails one, so the first refresh below fails and the retry reaches
    // EGL.
    egltest::failAfter(egltest::kCreateContext, 0);
    EXPECT_FALSE(context.refreshContext(nullptr));
    // The size is zeroed although the surface still exists, which marks that nothing is current
    // after the failure.
    EXPECT_EQ(context.getWidth(), 0);
    EXPECT_EQ(context.getHeight(), 0);
    EXPECT_EQ(context.getBackingContext(), before);

    // The old context and its objects are alive: a retry works and keeps the texture.
    ASSERT_TRUE(context.refreshContext(nullptr));
    EXPECT_EQ(context.getWidth(), 1);
    EXPECT_TRUE(glIsTexture(texture));
    context.finalize();
}

TEST_F(GLContextTest, RefreshThatCannotBindTheNewContextFailsWithSizeZero)
{
    GLOffscreenContext context(16, 16, nullptr);
    ASSERT_TRUE(context.initialize());
    // Releasing the old context is not counted as a bind, so the failure hits the new context. By
    // then the old one has been destroyed, unlike in the test above.
    egltest::failAfter(egltest::kBindContext, 0);
    EXPECT_FALSE(context.refreshContext(nullptr));
    EXPECT_EQ(context.getWidth(), 0);
    EXPECT_EQ(context.getHeight(), 0);
    ASSERT_TRUE(context.refreshContext(nullptr));
    // The 16 by 16 surface survived the failed refresh, so its size can be read again.
    EXPECT_EQ(context.getWidth(), 16);
    context.finalize();
}

TEST_F(GLContextTest, SurfaceLeftByAFailedMakeCurrentIsReleased)
{
    {
        GLOffscreenContext context(8, 8, nullptr);
        egltest::failAfter(egltest::kBindContext, 0);
        EXPECT_FALSE(context.initialize());
        EXPECT_FALSE(context.isInitialized());
        // The surface was made before the bind failed, and the object still holds it.
        EXPECT_EQ(egltest::calls(egltest::kDestroySurface), 0);

        // The next initialize replaces the surface the failed one left.
        ASSERT_TRUE(context.initialize());
        EXPECT_EQ(egltest::calls(egltest::kDestroySurface), 1);
        context.finalize();
        // One destruction for the surface left over from the failure and one for the surface that
        // replaced it.
        EXPECT_EQ(egltest::calls(egltest::kDestroySurface), 2);
    }
    // The first block ended with its own surface and terminate calls; clearing them lets the
    // second be checked for exactly one of each.
    egltest::reset();
    {
        // Destroyed without finalize: the destructor frees the surface.
        GLOffscreenContext context(8, 8, nullptr);
        egltest::failAfter(egltest::kBindContext, 0);
        EXPECT_FALSE(context.initialize());
    }
    EXPECT_EQ(egltest::calls(egltest::kDestroySurface), 1);
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 1);
}

TEST_F(GLContextTest, ContextInfoDescribesTheCurrentContext)
{
    GLContext context(nullptr, kPbuffer);
    // Constructing a context does not make it current, so only the placeholder line comes back.
    EXPECT_EQ(context.getContextInfo(), "[GLContext:NO_CURRENT_CONTEXT]\n");

    ASSERT_TRUE(context.initialize());
    std::istringstream text(context.getContextInfo());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // The handle line and four labelled lines; getline drops the final newline, which is checked
    // separately at the end.
    ASSERT_EQ(lines.size(), 5u);
    std::ostringstream handle;
    // Streams the pointer just as getContextInfo does, so the text matches however the library
    // prints pointers.
    handle << "[GLContext:" << context.getBackingContext() << "]";
    EXPECT_EQ(lines[0], handle.str());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the line has this prefix. The rest depends on the driver.
    EXPECT_EQ(lines[1].rfind("\tOpenGL Version:OpenGL ES", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("\tOpenGL Renderer:", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("\tOpenGL Vendor:", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("\tOpenGL Shading Language Version:", 0), 0u) << lines[4];
    EXPECT_EQ(context.getContextInfo().back(), '\n');
    context.finalize();
}

TEST_F(GLContextTest, ContextsAreMadeAndDestroyedOnManyThreadsAtOnce)
{
    // Lives through all the threads and keeps the count at 1 or more, so no round can terminate
    // the display under another thread.
    GLContext parent(nullptr, kPbuffer);
    const int kThreads = 6;
    const int kRounds = 8;
    // Each thread writes only its own element, so no lock is needed, and the results are read
    // after the joins.
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&parent, &good, t] {
            for (int round = 0; round < kRounds; ++round) {
                GLOffscreenContext context(4, 4, &parent);
                // A failed round is skipped, not reported here: it leaves good[t] below 8, and the
                // main thread then names the thread.
                if (!context.initialize())
                    continue;
                gltest::clearTo(0, 0, 1, 1);
                if (gltest::pixelAt(2, 2) == Rgba{0, 0, 255, 255})
                    ++good[t];
                context.finalize();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], kRounds) << "thread " << t;
    // Up to 7 contexts are alive at once, six from the threads and the parent, and the count never
    // gets to 0 before this check.
    EXPECT_EQ(egltest::calls(egltest::kTerminate), 0);
}
