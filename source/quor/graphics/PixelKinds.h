// The bitmap configuration for a kind of raw pixels handed to the renderer.
#ifndef QUOR_GRAPHICS_PIXELKINDS_H
#define QUOR_GRAPHICS_PIXELKINDS_H

#include "gfx/Bitmap.h"

namespace quor {

// 4 RGB 565, 5 ARGB 4444, any other kind BGRA 8888.
inline gfx::PixelConfig pixelConfigForKind(int kind)
{
    switch (kind) {
    case 4:
        return gfx::PixelConfig::RGB565;
    case 5:
        return gfx::PixelConfig::ARGB4444;
    default:
        return gfx::PixelConfig::BGRA8888;
    }
}

}  // namespace quor

#endif
