#pragma once

#include <Vesk/Core/Export.h>

#include <boost/core/noncopyable.hpp>

namespace gfx {
class Canvas;
}

namespace Vesk {
namespace Feature {

// An off-screen drawing surface: a 32-bit premultiplied BGRA bitmap (4 bytes a pixel, rows
// of width pixels) with the drawing layer's canvas on it. Owners are not copyable.
class VESK_CORE_API NativeGraphicsContext : private boost::noncopyable {
public:
    NativeGraphicsContext();

    virtual unsigned int getWidth() const = 0;
    virtual unsigned int getHeight() const = 0;
    // The canvas to draw with; null while no drawing layer is attached.
    virtual gfx::Canvas* getPlatformGCRef() const = 0;
    virtual unsigned char* getPixels() const = 0;
    virtual ~NativeGraphicsContext();

    // A new opaque bitmap context the caller owns; its pixels start as zero bytes.
    // Allocation failures propagate (std::bad_alloc).
    static NativeGraphicsContext* createBitmapGraphicsContext(unsigned int width, unsigned int height);
};

} // namespace Feature
} // namespace Vesk
