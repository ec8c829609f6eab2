// Test support for GLWorks: making a context current again, reading pixels and textures back.
#pragma once

#include "GLTestDisplay.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace GLWorks {
class GLContext;
}

namespace gltest {

using Rgba = std::array<unsigned char, 4>;

// Makes an initialised context current on this thread again (a new surface).
void makeCurrent(GLWorks::GLContext &context);

// Clears the current surface to the colour.
void clearTo(float red, float green, float blue, float alpha);

// One pixel of the current framebuffer.
Rgba pixelAt(int x, int y);

// The texture's pixels as RGBA rows, read through a framebuffer in the current context;
// empty when the texture cannot be attached.
std::vector<unsigned char> readTexture(unsigned int name, int width, int height);

// Waits up to the timeout for the condition; its last answer.
bool waitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

} // namespace gltest
