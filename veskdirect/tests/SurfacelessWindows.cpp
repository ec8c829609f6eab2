/*
 * Defines eglChooseConfig and eglCreateWindowSurface ahead of the EGL library's own, so calls
 * bound to them arrive here first and are then forwarded to the next definition. The first trades
 * window support for pbuffer support when nothing matches. The second recognises such a
 * configuration by its missing window bit and builds a pbuffer. The size is read at each creation,
 * so setWindowSize changes later surfaces and leaves existing ones as they are.
 */
#include "SurfacelessWindows.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <atomic>
#include <vector>

namespace surfacelesstest {

namespace {

std::atomic<int> s_width{640};
std::atomic<int> s_height{480};
std::atomic<int> s_surfaces{0};

template <typename F>
F real(const char* name)
{
    // RTLD_NEXT skips the definition in this program; a plain lookup could find the wrapper itself
    // and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

void setWindowSize(int width, int height)
{
    s_width = width;
    s_height = height;
}

int windowSurfaces() { return s_surfaces.load(); }

} // namespace surfacelesstest

#define INTERPOSED extern "C" __attribute__((visibility("default")))

INTERPOSED EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* attribs, EGLConfig* configs, EGLint size,
                                      EGLint* count)
{
    static auto next = surfacelesstest::real<decltype(&eglChooseConfig)>("eglChooseConfig");
    EGLBoolean const found = next(display, attribs, configs, size, count);
    if (!attribs || (found == EGL_TRUE && count && *count > 0))
        return found;
    // No window configuration: ask again with pbuffers in place of windows.
    std::vector<EGLint> changed;
    bool window = false;
    for (const EGLint* attrib = attribs; *attrib != EGL_NONE; attrib += 2) {
        EGLint value = attrib[1];
        if (attrib[0] == EGL_SURFACE_TYPE && (value & EGL_WINDOW_BIT)) {
            // The other bits stay, so a request for window and pbuffer becomes one for pbuffer
            // alone.
            value = (value & ~EGL_WINDOW_BIT) | EGL_PBUFFER_BIT;
            window = true;
        }
        changed.push_back(attrib[0]);
        changed.push_back(value);
    }
    // With no window bit to trade, a second try would ask the same thing, so the first answer
    // stands.
    if (!window)
        return found;
    changed.push_back(EGL_NONE);
    return next(display, changed.data(), configs, size, count);
}

INTERPOSED EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, EGLNativeWindowType window,
                                             const EGLint* attribs)
{
    static auto next = surfacelesstest::real<decltype(&eglCreateWindowSurface)>("eglCreateWindowSurface");
    EGLint types = 0;
    if (eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &types) == EGL_TRUE && (types & EGL_WINDOW_BIT))
        return next(display, config, window, attribs);
    const EGLint size[] = {EGL_WIDTH, surfacelesstest::s_width.load(), EGL_HEIGHT, surfacelesstest::s_height.load(),
                           EGL_NONE};
    EGLSurface const surface = eglCreatePbufferSurface(display, config, size);
    if (surface != EGL_NO_SURFACE)
        ++surfacelesstest::s_surfaces;
    return surface;
}
