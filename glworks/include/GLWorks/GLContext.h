// EGL contexts for OpenGL ES 2: a 1 x 1 pbuffer context (GLContext), a pbuffer of a chosen
// size (GLOffscreenContext) and a native window (GLOnscreenContext).
//
// All contexts use one process-wide EGL display: the default display, or Mesa's surfaceless
// display when the default one cannot be initialised. The first counted construction
// initialises it and the last destruction terminates it. Construction and destruction run
// under one process-wide mutex and may happen on any thread; the other operations take no
// lock and belong to the one thread that renders with the context. The owner of an
// initialised context calls finalize on that thread before destroying it.
#pragma once

#include <string>

#include "GLWorks/Export.h"
#include "GLWorks/GLContextInterface.h"

namespace GLWorks {

class GLWORKS_API GLContext : public GLContextInterface {
public:
    // Owns no EGL context and makes no EGL call: a parent that shares nothing.
    GLContext();
    // Creates an ES 2 context whose configuration supports the EGL_SURFACE_TYPE bits of
    // surfaceType (1 pbuffer, 4 window), sharing GL objects with the parent's context when
    // the parent owns one. On failure the context and display handles stay null.
    GLContext(const GLContext *parent, int surfaceType);
    ~GLContext() override;

    bool initialize() override;
    void finalize() override;
    bool display() const override;
    unsigned int getError() const override;
    int getWidth() const override;
    int getHeight() const override;
    bool isInitialized() const override;
    // Replaces the EGL context by a new one sharing its objects; the window is not used.
    // False when not initialised or when the new context cannot be made, which keeps the
    // old one.
    bool refreshContext(HWND window) override;
    std::string getContextInfo() const override;
    // The configuration's native visual id; 0 when it cannot be read.
    int getVisualId() const override;

    // The EGL context handle; null when this object owns none.
    void *getBackingContext() const;

protected:
    // A new surface for the context's configuration, or null: here a 1 x 1 pbuffer.
    virtual void *createSurface() const;
    // Makes a new context sharing with the current one and, on success, puts it in place
    // of the old one; false (old context kept) when EGL cannot make it.
    bool replaceContext();
    // Unbinds any context from the calling thread and clears its EGL error.
    void releaseCurrent() const;

    static const int kEGLContextAttribs[];

    void *m_context = nullptr;
    void *m_display = nullptr;
    void *m_surface = nullptr;
    void *m_config = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_initialized = false;

private:
    bool m_counted = false;
};

class GLWORKS_API GLOffscreenContext : public GLContext {
public:
    // A pbuffer context whose surface is width x height.
    GLOffscreenContext(int width, int height, const GLContext *parent);
    ~GLOffscreenContext() override;

protected:
    void *createSurface() const override;
};

class GLWORKS_API GLOnscreenContext : public GLContext {
public:
    // A window context drawing into the given native window.
    GLOnscreenContext(HWND window, const GLContext *parent);
    ~GLOnscreenContext() override;

    // Moves the context to a new native window: a new window surface and a new EGL context
    // sharing the old one's objects. False for a null window or when EGL fails; the window
    // then stays the previous one.
    bool refreshContext(HWND window) override;

protected:
    void *createSurface() const override;

    HWND m_window = nullptr;
};

} // namespace GLWorks
