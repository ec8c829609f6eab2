/*
 * Counts and frees the pixels an image shares with its bitmap; a second release finds none and
 * returns 0.
 */
#include "graphics/BitmapImage.h"

namespace quor {

BitmapImage::BitmapImage(const gfx::Bitmap &bitmap, float width, float height)
    : m_bitmap(bitmap), m_width(width), m_height(height), m_pixelWidth(bitmap.width()), m_pixelHeight(bitmap.height())
{
}

int64_t BitmapImage::getMemoryUsage() const
{
    return m_bitmap.getPixels() ? static_cast<int64_t>(m_bitmap.byteSize()) : 0;
}

int64_t BitmapImage::releaseMemory()
{
    // Read before the reset, which leaves no pixels to count.
    int64_t freed = getMemoryUsage();
    m_bitmap.reset();
    return freed;
}

}  // namespace quor
