/*
 * Puts a graphics context over a bitmap's canvas, folding a null bitmap, a missing canvas and an
 * out-of-memory exception into one null result.
 */
#include "NativeSkiaGC.h"

#include <new>

#include <Vesk/Feature/NativeGraphicsContext.h>

#include "graphics/AbstractGraphics.h"

namespace Vesk {
namespace Plugin {

std::shared_ptr<quor::AbstractGC> newSkiaGC(Feature::NativeGraphicsContext *bitmap)
{
    gfx::Canvas *canvas = bitmap ? bitmap->getPlatformGCRef() : nullptr;
    if (!canvas) return nullptr;
    try {
        return std::make_shared<quor::SkiaGC>(canvas);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace Plugin
}  // namespace Vesk
