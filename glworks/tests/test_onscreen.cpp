// The window context on an X server (the test runs under xvfb-run): drawing, swapping and
// moving the context to another window.
#include "GLWorks/GLContext.h"
#include "GLWorks/GLTexture.h"
#include "GLWorks/GLTextureLoader.h"

#include "GLTestSupport.h"

#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// An X window is an integer id, while HWND is a pointer type. The id is widened to pointer size
// and carried as the pointer's value; it is not an address to follow.
HWND handle(Window window)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

class GLOnscreenContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        folimor_test::keepMesaDriverLoaded();
        if (!m_display)
            FOLIMOR_GL_UNAVAILABLE("no X server (DISPLAY unset or unreachable); run under xvfb-run -a");
    }
    void TearDown() override
    {
        if (!m_display)
            return;
        // The windows go before the connection that made them. The context is a local of the test
        // body, so it is already gone by now.
        for (Window window : m_windows)
            XDestroyWindow(m_display, window);
        XCloseDisplay(m_display);
    }

    Window makeWindow(int width, int height)
    {
        Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, width, height, 0, 0, 0);
        XMapWindow(m_display, window);
        // Waits until the server has handled the create and map requests, so the id is valid for
        // any other connection that is given it.
        XSync(m_display, False);
        m_windows.push_back(window);
        return window;
    }

    Display *m_display = nullptr;
    std::vector<Window> m_windows;
};

} // namespace

TEST_F(GLOnscreenContextTest, DrawsSwapsAndMovesToANewWindow)
{
    GLWorks::GLOnscreenContext context(handle(makeWindow(64, 48)), nullptr);
    ASSERT_NE(context.getBackingContext(), nullptr);
    ASSERT_TRUE(context.initialize()) << std::hex << context.getError();
    EXPECT_EQ(context.getWidth(), 64);
    EXPECT_EQ(context.getHeight(), 48);
    EXPECT_NE(context.getVisualId(), 0);

    gltest::clearTo(1, 0, 0, 1);
    // Read before display(), because the back buffer's contents are not guaranteed after a swap.
    EXPECT_EQ(gltest::pixelAt(10, 10), (gltest::Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(context.display());
    const unsigned char pixel[4] = {1, 2, 3, 4};
    boost::shared_ptr<GLWorks::GLTexture> texture = GLWorks::GLTextureLoader::createTexture(GL_RGBA, 1, 1, pixel);
    ASSERT_TRUE(texture);

    // A null window changes nothing.
    EXPECT_FALSE(context.refreshContext(nullptr));
    EXPECT_EQ(context.getWidth(), 64);

    // Captures only the output of the move, so the comparison below can be exact, newline
    // included.
    testing::internal::CaptureStdout();
    const bool moved = context.refreshContext(handle(makeWindow(80, 60)));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(moved) << std::hex << context.getError();
    EXPECT_EQ(printed, "Vesk - updated context: 80:60\n");
    EXPECT_EQ(context.getWidth(), 80);
    EXPECT_EQ(context.getHeight(), 60);
    // The texture was made while the old window was in use; its name still being known shows that
    // the move kept the GL objects.
    EXPECT_TRUE(glIsTexture(texture->getName()));
    gltest::clearTo(0, 1, 0, 1);
    // The point (70, 50) lies outside the old 64 x 48 window, so green here means that drawing
    // reaches the new, larger surface.
    EXPECT_EQ(gltest::pixelAt(70, 50), (gltest::Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(context.display());

    // Dropped while the context is still current, since deleting the GL name needs one.
    texture.reset();
    context.finalize();
    EXPECT_FALSE(context.display());
}
