// Test support: the context a plug-in host draws into in GL tests and benchmarks, a GLWorks
// off-screen context of a fixed size, made current at initialize on the render thread. It is a
// GLWorks context itself, as a window's context is, so the contexts the renderer's loader makes
// beside it share its GL objects (textures made there draw here). Derive from it to watch or
// time the presentations (call HostPbufferContext::display to present).
#pragma once

#include <GLWorks/GLContext.h>

namespace folimor_test {

class HostPbufferContext : public GLWorks::GLOffscreenContext {
public:
    HostPbufferContext(int width, int height) : GLOffscreenContext(width, height, nullptr) {}
};

} // namespace folimor_test
