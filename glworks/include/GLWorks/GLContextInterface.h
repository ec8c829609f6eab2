// A GL rendering context as its users see it. Users that only drive a context (make it
// current, swap, read its size and error) include this header and need not link GLWorks:
// everything here is either inline or a virtual operation.
#pragma once

#include <string>

#include "GLWorks/Export.h"
#include "GLWorks/NotCopyable.h"

// A native window handle. Null is no window; GLWorks turns it into the platform's EGL window.
struct HWND__;
typedef HWND__ *HWND;

namespace GLWorks {

class GLWORKS_API GLContextInterface : public NotCopyable {
public:
    GLContextInterface() {}
    virtual ~GLContextInterface() {}

    // Makes the context current on the calling thread with a surface of its own; true when
    // current. A second call on an initialised context answers true at once.
    virtual bool initialize() = 0;
    // Unbinds the context from the calling thread and releases its surface; the context can
    // be initialised again.
    virtual void finalize() = 0;
    // Swaps the surface's buffers; true only when the swap succeeded.
    virtual bool display() const = 0;
    // The calling thread's last EGL error; EGL_SUCCESS (0x3000) when there is none.
    virtual unsigned int getError() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual bool isInitialized() const = 0;
    // Rebuilds the context (for a window context, on the given new window) keeping every
    // shared GL object; false when that failed, and the size is then 0 x 0.
    virtual bool refreshContext(HWND window) = 0;
    // The context handle and the GL implementation's version, renderer, vendor and shading
    // language version, one per line.
    virtual std::string getContextInfo() const = 0;
    virtual int getVisualId() const = 0;
};

} // namespace GLWorks
