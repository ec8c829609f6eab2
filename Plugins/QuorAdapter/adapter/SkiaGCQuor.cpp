/*
 * Gives the renderer a Skia context over a bitmap's platform canvas, with null in place of an
 * allocation exception.
 */
#include "SkiaGCQuor.h"

#include <new>

#include <Vesk/Feature/NativeGraphicsContext.h>

#include "graphics/AbstractGraphics.h"

namespace Vesk {
namespace Plugin {

quor::AbstractGC *newSkiaGC(Feature::NativeGraphicsContext *context)
{
    if (!context) return nullptr;
    return new (std::nothrow) quor::SkiaGC(context->getPlatformGCRef(), 0);
}

}  // namespace Plugin
}  // namespace Vesk
