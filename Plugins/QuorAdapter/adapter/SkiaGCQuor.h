// Software graphics contexts of the renderer over the framework's off-screen bitmaps.
#ifndef QUORADAPTER_SKIAGCQUOR_H
#define QUORADAPTER_SKIAGCQUOR_H

namespace quor {
class AbstractGC;
}  // namespace quor

namespace Vesk {
namespace Feature {
class NativeGraphicsContext;
}  // namespace Feature

namespace Plugin {

// A new renderer Skia context drawing on the bitmap's canvas; the caller owns it and keeps
// the bitmap alive while it is used. Null for no bitmap or when it cannot be allocated.
quor::AbstractGC *newSkiaGC(Feature::NativeGraphicsContext *context);

}  // namespace Plugin
}  // namespace Vesk

#endif
