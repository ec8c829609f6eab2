// Test support: the EGL display of GL tests. A GL test starts with FOLIMOR_REQUIRE_GL_DISPLAY();
// without a usable display the test fails when CI=true (the CI machines have Mesa) and is
// skipped with the reason elsewhere. FOLIMOR_GL_UNAVAILABLE(reason) does the same for other
// missing pieces (an X server for window tests).
#ifndef FOLIMOR_TEST_SUPPORT_GLTESTDISPLAY_H
#define FOLIMOR_TEST_SUPPORT_GLTESTDISPLAY_H

// Keep X11's macros out of tests that include Qt.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace folimor_test {

inline bool runningUnderCI()
{
    const char *ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Mesa unloads its driver when the last display is terminated (GLWorks does so with its last
// context); the driver's process-wide allocations then look leaked to LeakSanitizer. The
// software driver is kept loaded for the whole process.
inline void keepMesaDriverLoaded()
{
    static const bool kept = [] {
        std::string dirs;
        if (const char *path = std::getenv("LIBGL_DRIVERS_PATH"))
            dirs = std::string(path) + ":";
        dirs += "/usr/lib/x86_64-linux-gnu/dri:/usr/lib/aarch64-linux-gnu/dri:/usr/lib64/dri:/usr/lib/dri";
        std::istringstream list(dirs);
        std::string dir;
        while (std::getline(list, dir, ':'))
            if (!dir.empty() && dlopen((dir + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE))
                return true;
        return false;
    }();
    (void)kept;
}

// The initialised display of this process with an OpenGL ES 2 pbuffer configuration: the
// default display, else Mesa's surfaceless one. EGL_NO_DISPLAY and the reason otherwise.
inline EGLDisplay glTestDisplay(std::string &reason)
{
    keepMesaDriverLoaded();
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        std::ostringstream why;
        why << "default EGL display: error 0x" << std::hex << eglGetError();
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                     : EGL_NO_DISPLAY;
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
            why << "; no surfaceless display (Mesa's EGL, libegl-mesa0, is needed)";
            reason = why.str();
            return EGL_NO_DISPLAY;
        }
    }
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, attribs, &config, 1, &count) != EGL_TRUE || count == 0) {
        reason = "the EGL display has no OpenGL ES 2 pbuffer configuration";
        return EGL_NO_DISPLAY;
    }
    reason.clear();
    return display;
}

} // namespace folimor_test

#define FOLIMOR_GL_UNAVAILABLE(reason)                         \
    do {                                                       \
        if (folimor_test::runningUnderCI())                    \
            FAIL() << "GL unavailable under CI: " << (reason); \
        GTEST_SKIP() << (reason);                              \
    } while (0)

#define FOLIMOR_REQUIRE_GL_DISPLAY()                                          \
    do {                                                                      \
        std::string folimor_gl_reason_;                                       \
        if (folimor_test::glTestDisplay(folimor_gl_reason_) == EGL_NO_DISPLAY) \
            FOLIMOR_GL_UNAVAILABLE(folimor_gl_reason_);                       \
    } while (0)

#endif
