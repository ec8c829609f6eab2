// The renderer's Skia graphics context over an off-screen framework bitmap.
#ifndef QUORADAPTER_NATIVESKIAGC_H
#define QUORADAPTER_NATIVESKIAGC_H

#include <memory>

namespace quor {
class AbstractGC;
}

namespace Vesk {
namespace Feature {
class NativeGraphicsContext;
}

namespace Plugin {

// A new Skia context drawing on the bitmap's canvas; null for a null bitmap, one without a
// canvas, or when memory is short. The bitmap is not owned and must outlive the context.
std::shared_ptr<quor::AbstractGC> newSkiaGC(Feature::NativeGraphicsContext *bitmap);

}  // namespace Plugin
}  // namespace Vesk

#endif
