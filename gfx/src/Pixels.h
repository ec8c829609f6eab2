// Pixel conversions shared by the canvas and the codecs (not installed).
#pragma once

#include <QImage>

#include "gfx/Bitmap.h"

namespace gfx {

// 4444 words (red in the top nibble, premultiplied) into a premultiplied ARGB32 image of the
// bitmap's size, and back.
void from4444(const Bitmap &bitmap, QImage &image);
void to4444(const QImage &image, const Bitmap &bitmap);
// A read-only image over a bitmap's pixels (4444 converted into a copy); a null image when
// it has none.
QImage imageOf(const Bitmap &bitmap);

}  // namespace gfx
