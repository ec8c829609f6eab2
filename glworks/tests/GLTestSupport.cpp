/*
 * Helpers that act on whichever GL context is current on the calling thread, plus a polling wait
 * for results that arrive from other threads.
 */
#include "GLTestSupport.h"

#include "GLWorks/GLContext.h"

#include <thread>

namespace gltest {

void makeCurrent(GLWorks::GLContext &context)
{
    // initialize returns at once on an initialised context, so without finalize nothing would be
    // bound.
    context.finalize();
    ASSERT_TRUE(context.initialize());
}

void clearTo(float red, float green, float blue, float alpha)
{
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

Rgba pixelAt(int x, int y)
{
    Rgba pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

std::vector<unsigned char> readTexture(unsigned int name, int width, int height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<unsigned char> pixels;
    // An incomplete framebuffer skips the read, and the empty vector tells the caller so.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        pixels.resize(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // Asks once more at the deadline, so a condition that came true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace gltest
