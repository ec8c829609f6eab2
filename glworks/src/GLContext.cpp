/*
 * Wraps an EGL context and its surface in one object. A constructor makes the context on a display
 * shared by the whole process, initialize makes a surface and binds both to the calling thread,
 * and finalize undoes the binding and the surface but keeps the context. A mutex guards a count of
 * the objects, and the display is terminated when that count falls back to zero. Refreshing swaps
 * in a new EGL context that shares with the old one, so textures outlive the swap.
 */
#include "GLWorks/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <sstream>

namespace GLWorks {

namespace {

// Guards the process display and the count of live contexts; every constructor with a
// surface type and every destructor runs under it.
std::mutex s_contextMutex;
std::atomic<std::int32_t> s_liveContexts{0};
// The initialised process display, or EGL_NO_DISPLAY.
EGLDisplay s_display = EGL_NO_DISPLAY;

bool initializeDisplay(EGLDisplay display)
{
    // Initialising a display that is already initialised changes nothing and still gives EGL_TRUE,
    // so this also tests whether a cached display is usable.
    return display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE;
}

// The process display, initialised: the default display, else Mesa's surfaceless one (no
// window system: neither DISPLAY nor EGL_PLATFORM set). Called with the mutex held.
EGLDisplay processDisplay()
{
    // On the first call s_display is EGL_NO_DISPLAY, which fails here without reaching EGL, and
    // the lookup below runs.
    if (initializeDisplay(s_display))
        return s_display;
    s_display = EGL_NO_DISPLAY;
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (!initializeDisplay(display)) {
        // The entry point belongs to an extension, so it is looked up at run time; a null pointer
        // counts as having no display.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                     : EGL_NO_DISPLAY;
        if (!initializeDisplay(display))
            return EGL_NO_DISPLAY;
    }
    // Stored only once initialised, so a value other than EGL_NO_DISPLAY tells the last destructor
    // that there is a display to terminate.
    s_display = display;
    return s_display;
}

void readSurfaceSize(EGLDisplay display, EGLSurface surface, int &width, int &height)
{
    EGLint value = 0;
    width = eglQuerySurface(display, surface, EGL_WIDTH, &value) ? value : 0;
    value = 0;
    height = eglQuerySurface(display, surface, EGL_HEIGHT, &value) ? value : 0;
}

} // namespace

// Used for first contexts and for replacements alike, so a refresh cannot change the client
// version.
const int GLContext::kEGLContextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

GLContext::GLContext() = default;

// Does not throw when EGL fails: m_context stays null and initialize then returns false. No
// surface is made and nothing becomes current here.
GLContext::GLContext(const GLContext *parent, int surfaceType) : m_counted(true)
{
    std::lock_guard<std::mutex> lock(s_contextMutex);
    EGLDisplay display = processDisplay();
    // The bound API is state of the calling thread, so it is set on each construction, not once
    // for the process.
    if (display != EGL_NO_DISPLAY && eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE) {
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, surfaceType,
                                        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                        EGL_RED_SIZE, 8,
                                        EGL_GREEN_SIZE, 8,
                                        EGL_BLUE_SIZE, 8,
                                        EGL_ALPHA_SIZE, 8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // No matching configuration is a failure: Mesa would make a context without one.
        if (eglChooseConfig(display, configAttribs, &config, 1, &count) == EGL_TRUE && count > 0) {
            m_display = display;
            m_config = config;
            // A parent without a context of its own hands over null, which is EGL_NO_CONTEXT: the
            // new context then shares with nobody.
            EGLContext share = parent ? parent->m_context : EGL_NO_CONTEXT;
            m_context = eglCreateContext(display, config, share, kEGLContextAttribs);
        }
    }
    if (!m_context) {
        m_display = nullptr;
        m_config = nullptr;
    }
    // Raised after a failure too, to balance the destructor, which lowers it for every counted
    // object.
    ++s_liveContexts;
}

GLContext::~GLContext()
{
    if (!m_counted)
        return;
    std::lock_guard<std::mutex> lock(s_contextMutex);
    // EGL puts off destroying a surface or context that is still current, so the binding on this
    // thread goes first.
    if (m_context && eglGetCurrentContext() == m_context)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_surface)
        eglDestroySurface(m_display, m_surface);
    m_surface = nullptr;
    const std::int32_t remaining = --s_liveContexts;
    if (m_context)
        eglDestroyContext(m_display, m_context);
    m_context = nullptr;
    // Also when this context failed: the display was initialised for it all the same.
    if (remaining == 0 && s_display != EGL_NO_DISPLAY) {
        eglTerminate(s_display);
        s_display = EGL_NO_DISPLAY;
    }
}

// A repeated call returns true without binding again, even from another thread; to bind anew, call
// finalize first. After a failed bind m_initialized stays false and the call can be retried.
bool GLContext::initialize()
{
    if (m_initialized)
        return true;
    if (!m_context)
        return false;
    // A failed make-current leaves its surface behind.
    if (m_surface) {
        eglDestroySurface(m_display, m_surface);
        m_surface = nullptr;
    }
    m_surface = createSurface();
    if (!m_surface)
        return false;
    m_initialized = eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
    // After a failure the make-current's error stays for getError.
    if (m_initialized)
        readSurfaceSize(m_display, m_surface, m_width, m_height);
    return m_initialized;
}

// Unbinds only if this context is current on the calling thread. The size members are kept, and an
// off-screen context builds its next surface from them.
void GLContext::finalize()
{
    if (m_context && eglGetCurrentContext() == m_context)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    m_initialized = false;
    if (m_surface) {
        eglDestroySurface(m_display, m_surface);
        m_surface = nullptr;
    }
}

bool GLContext::display() const
{
    return eglSwapBuffers(m_display, m_surface) == EGL_TRUE;
}

// Reading the error also resets it, and it belongs to the calling thread, so ask before making
// another EGL call.
unsigned int GLContext::getError() const
{
    return static_cast<unsigned int>(eglGetError());
}

int GLContext::getWidth() const
{
    return m_width;
}

int GLContext::getHeight() const
{
    return m_height;
}

bool GLContext::isInitialized() const
{
    return m_initialized;
}

// Releases whatever context the thread has current, not just this one, and discards the error that
// may leave.
void GLContext::releaseCurrent() const
{
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglGetError();
}

bool GLContext::replaceContext()
{
    // The new context joins the share group before the old one leaves it; the other way round the
    // group would die and take its textures along. On failure the old context is untouched.
    EGLContext fresh = eglCreateContext(m_display, m_config, m_context, kEGLContextAttribs);
    if (fresh == EGL_NO_CONTEXT)
        return false;
    eglDestroyContext(m_display, m_context);
    m_context = fresh;
    return true;
}

// Keeps the surface and ignores the window. A failure leaves nothing current and the size at 0 by
// 0, but m_initialized stays set, so the call can be repeated.
bool GLContext::refreshContext(HWND)
{
    if (!m_initialized)
        return false;
    releaseCurrent();
    if (!replaceContext() || eglMakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE) {
        m_width = 0;
        m_height = 0;
        return false;
    }
    readSurfaceSize(m_display, m_surface, m_width, m_height);
    return true;
}

std::string GLContext::getContextInfo() const
{
    std::ostringstream text;
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        text << "[GLContext:NO_CURRENT_CONTEXT]\n";
        return text.str();
    }
    auto line = [&text](const char *label, GLenum name) {
        text << label;
        // glGetString may return null, which must not be streamed as a string; the label then
        // stands alone on its line.
        if (const GLubyte *value = glGetString(name))
            text << reinterpret_cast<const char *>(value);
        text << '\n';
    };
    text << "[GLContext:" << m_context << "]\n";
    line("\tOpenGL Version:", GL_VERSION);
    line("\tOpenGL Renderer:", GL_RENDERER);
    line("\tOpenGL Vendor:", GL_VENDOR);
    line("\tOpenGL Shading Language Version:", GL_SHADING_LANGUAGE_VERSION);
    return text.str();
}

int GLContext::getVisualId() const
{
    EGLint id = 0;
    return eglGetConfigAttrib(m_display, m_config, EGL_NATIVE_VISUAL_ID, &id) == EGL_TRUE ? id : 0;
}

void *GLContext::getBackingContext() const
{
    return m_context;
}

void *GLContext::createSurface() const
{
    // One pixel is enough to make the context current for work that draws nothing to the surface,
    // such as texture uploads.
    const EGLint attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    return eglCreatePbufferSurface(m_display, m_config, attribs);
}

GLOffscreenContext::GLOffscreenContext(int width, int height, const GLContext *parent)
    : GLContext(parent, EGL_PBUFFER_BIT)
{
    // Only remembered here: createSurface reads them during initialize, which then overwrites them
    // with the size EGL reports.
    m_width = width;
    m_height = height;
}

GLOffscreenContext::~GLOffscreenContext() = default;

void *GLOffscreenContext::createSurface() const
{
    const EGLint attribs[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
    return eglCreatePbufferSurface(m_display, m_config, attribs);
}

namespace {

EGLNativeWindowType nativeWindow(HWND window)
{
    // Going through an integer lets the C-style cast work whether EGL defines its window type as a
    // pointer or as a number.
    return (EGLNativeWindowType)(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

GLOnscreenContext::GLOnscreenContext(HWND window, const GLContext *parent)
    : GLContext(parent, EGL_WINDOW_BIT), m_window(window)
{
}

GLOnscreenContext::~GLOnscreenContext() = default;

void *GLOnscreenContext::createSurface() const
{
    // No window: asking EGL would leave the window system to report a bad handle.
    if (!m_window)
        return nullptr;
    return eglCreateWindowSurface(m_display, m_config, nativeWindow(m_window), nullptr);
}

bool GLOnscreenContext::refreshContext(HWND window)
{
    if (!window)
        return false;
    // A native window can carry only one EGL window surface, and a current surface is not
    // destroyed at once. Releasing first lets the same window be passed in again.
    releaseCurrent();
    if (eglDestroySurface(m_display, m_surface) != EGL_TRUE) {
        m_width = 0;
        m_height = 0;
        return false;
    }
    m_surface = nullptr;
    m_surface = eglCreateWindowSurface(m_display, m_config, nativeWindow(window), nullptr);
    // Without a surface EGL would make the context current surfaceless: that is no success.
    if (!m_surface || !replaceContext() ||
        eglMakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE) {
        m_width = 0;
        m_height = 0;
        return false;
    }
    readSurfaceSize(m_display, m_surface, m_width, m_height);
    std::cout << "Vesk - updated context: " << m_width << ":" << m_height << std::endl;
    // Recorded only after success, so that a later initialize builds its surface on the window now
    // in use.
    m_window = window;
    return true;
}

} // namespace GLWorks
