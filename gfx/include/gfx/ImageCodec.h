// Decoding PNG, JPEG, GIF and BMP streams into premultiplied BGRA 8888 bitmaps, and writing
// PNG files. Images wider or taller than kMaxSide or of more than kMaxPixelBytes bytes of
// pixels are refused on their header, before any pixel memory is taken; every format decodes
// into the memory the bitmap keeps. Bitmaps made otherwise have Bitmap's own limit.
#pragma once

#include <cstdint>

#include "gfx/Bitmap.h"
#include "gfx/Export.h"
#include "gfx/Stream.h"

namespace gfx {

constexpr int kMaxSide = 16384;
constexpr uint64_t kMaxPixelBytes = uint64_t(256) << 20;

// Whether a decoded image of this size is within both caps (4 bytes a pixel).
GFX_API bool decodedSizeAllowed(uint64_t width, uint64_t height);

// False (the bitmap reset) when the stream holds no image of a known format, is damaged or
// truncated, or the image is too large. Reads from the stream's current position; the
// stream must rewind for GIF and BMP.
GFX_API bool decodeStream(Stream &stream, Bitmap &out);
// PNG of the bitmap (any configuration) at the path; false when it cannot be written.
GFX_API bool encodePngFile(const Bitmap &bitmap, const char *path);

}  // namespace gfx
