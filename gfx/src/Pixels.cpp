/*
 * Converts pixels between Bitmap's configs and QImage. The 4444 words are widened or narrowed one
 * pixel at a time, row by row through each side's own stride, while imageOf wraps the other
 * configs in place and calls from4444 only where Qt needs a converted copy.
 */
#include "Pixels.h"

namespace gfx {

void from4444(const Bitmap &bitmap, QImage &image)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint16_t *src = static_cast<const uint16_t *>(bitmap.getAddr(0, y));
        QRgb *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            uint16_t w = src[x];
            // Multiplying by 17 spreads a nibble over the whole byte: 0 stays 0, 8 becomes 136
            // (0x88) and 15 becomes 255.
            dst[x] = qRgba(((w >> 12) & 15) * 17, ((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17);
        }
    }
}

void to4444(const QImage &image, const Bitmap &bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uint16_t *dst = static_cast<uint16_t *>(bitmap.getAddr(0, y));
        for (int x = 0; x < bitmap.width(); ++x) {
            QRgb c = src[x];
            // The low four bits are cut off, not rounded: 0x8F is stored as 8, which from4444
            // widens to 0x88.
            dst[x] = uint16_t(((qRed(c) >> 4) << 12) | ((qGreen(c) >> 4) << 8) | ((qBlue(c) >> 4) << 4) | (qAlpha(c) >> 4));
        }
    }
}

QImage imageOf(const Bitmap &bitmap)
{
    if (bitmap.drawsNothing()) return QImage();
    // A QImage built on these bits borrows them, so the bitmap's pixels must outlive it.
    const uchar *bits = static_cast<const uchar *>(bitmap.getPixels());
    int bpl = int(bitmap.rowBytes());
    switch (bitmap.config()) {
    case PixelConfig::BGRA8888:
        return QImage(bits, bitmap.width(), bitmap.height(), bpl, QImage::Format_ARGB32_Premultiplied);
    case PixelConfig::RGB565:
        return QImage(bits, bitmap.width(), bitmap.height(), bpl, QImage::Format_RGB16);
    case PixelConfig::A8:
        return QImage(bits, bitmap.width(), bitmap.height(), bpl, QImage::Format_Alpha8);
    case PixelConfig::ARGB4444: {
        QImage copy(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
        if (!copy.isNull()) from4444(bitmap, copy);
        return copy;
    }
    }
    return QImage();
}

}  // namespace gfx
