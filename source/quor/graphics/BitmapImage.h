// A native image over a gfx bitmap: the pixels a back-end rendered, drawn by the canvas of
// the image's kind. Its logical size may differ from the bitmap's pixel size.
#ifndef QUOR_GRAPHICS_BITMAPIMAGE_H
#define QUOR_GRAPHICS_BITMAPIMAGE_H

#include "gfx/Bitmap.h"
#include "graphics/AbstractGraphics.h"

namespace quor {

class BitmapImage : public __AbstractImage {
public:
    // Shares the bitmap's pixels (a bitmap over external pixels must not outlive them).
    BitmapImage(const gfx::Bitmap &bitmap, float width, float height);

    float getWidth() const override { return m_width; }
    float getHeight() const override { return m_height; }
    // The bitmap's size, kept after the memory was released.
    int32_t getPixelWidth() const override { return m_pixelWidth; }
    int32_t getPixelHeight() const override { return m_pixelHeight; }
    int64_t getMemoryUsage() const override;
    int64_t getGPUMemoryUsage() const override { return 0; }
    int64_t releaseMemory() override;

    // Empty once the memory was released.
    const gfx::Bitmap &getBitmap() const { return m_bitmap; }

private:
    gfx::Bitmap m_bitmap;
    float m_width;
    float m_height;
    int32_t m_pixelWidth;
    int32_t m_pixelHeight;
};

}  // namespace quor

#endif
