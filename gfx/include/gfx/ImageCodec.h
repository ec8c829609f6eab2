// Decoding PNG, JPEG, GIF and BMP streams into premultiplied BGRA 8888 bitmaps, and writing
// PNG files. Images wider or taller than kMaxSide or larger than Bitmap::kMaxPixels are
// refused before any pixel memory is taken.
#pragma once

#include "gfx/Bitmap.h"
#include "gfx/Export.h"
#include "gfx/Stream.h"

namespace gfx {

constexpr int kMaxSide = 32767;

// False (the bitmap reset) when the stream holds no image of a known format, is damaged or
// truncated, or the image is too large. Reads from the stream's current position; the
// stream must rewind for GIF and BMP.
GFX_API bool decodeStream(Stream &stream, Bitmap &out);
// PNG of the bitmap (any configuration) at the path; false when it cannot be written.
GFX_API bool encodePngFile(const Bitmap &bitmap, const char *path);

}  // namespace gfx
