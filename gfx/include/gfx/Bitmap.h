// A raster of pixels in one of four configurations. The pixels are either shared through a
// reference-counted PixelRef or external memory the bitmap does not own. BGRA8888 is
// premultiplied and laid out B, G, R, A in memory (what GL_BGRA_EXT uploads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gfx/Export.h"

namespace gfx {

enum class PixelConfig { A8, RGB565, ARGB4444, BGRA8888 };

GFX_API int bytesPerPixel(PixelConfig config);

// Owned pixel memory, zero-filled when made, or memory taken over from another owner.
class GFX_API PixelRef {
public:
    // Empty when the memory cannot be had.
    static std::shared_ptr<PixelRef> allocate(size_t bytes) noexcept;
    // Memory another owner made: release(context) gives it back when the last holder goes.
    // Empty, release already called, when the record cannot be had.
    static std::shared_ptr<PixelRef> adopt(void *pixels, size_t bytes, void (*release)(void *context),
                                           void *context) noexcept;
    ~PixelRef();
    PixelRef(const PixelRef &) = delete;
    PixelRef &operator=(const PixelRef &) = delete;

    void *pixels() const { return m_pixels; }
    size_t size() const { return m_size; }

private:
    PixelRef(void *pixels, size_t size, void (*release)(void *), void *context)
        : m_pixels(pixels), m_size(size), m_release(release), m_context(context)
    {
    }
    void *m_pixels;
    size_t m_size;
    // Null for memory of allocate's.
    void (*m_release)(void *);
    void *m_context;
};

class GFX_API Bitmap {
public:
    // At most this many pixels.
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

    Bitmap() = default;

    // Drops the pixels. False (and an empty bitmap) for a negative size, row bytes below
    // the minimum or a byte size that does not fit; row bytes 0 takes the minimum.
    bool setConfig(PixelConfig config, int width, int height, size_t rowBytes = 0);
    // Owned, zero-filled pixels for the set size; false without throwing on overflow, above
    // kMaxPixels or when memory runs out.
    bool tryAllocPixels() noexcept;
    // Pixels the bitmap does not own; they must outlive it and its copies.
    void setPixels(void *pixels);
    // Pixels shared through the reference; false, nothing changed, for a null one or one
    // smaller than the set size.
    bool setPixelRef(std::shared_ptr<PixelRef> ref);
    void reset();

    PixelConfig config() const { return m_config; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t rowBytes() const { return m_rowBytes; }
    // rowBytes x height.
    size_t byteSize() const { return m_rowBytes * static_cast<size_t>(m_height); }
    void *getPixels() const { return m_pixels; }
    const std::shared_ptr<PixelRef> &pixelRef() const { return m_pixelRef; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    bool drawsNothing() const { return isEmpty() || !m_pixels; }
    // The address of a pixel, null outside the bitmap or without pixels.
    void *getAddr(int x, int y) const;

private:
    PixelConfig m_config = PixelConfig::BGRA8888;
    int m_width = 0;
    int m_height = 0;
    size_t m_rowBytes = 0;
    void *m_pixels = nullptr;
    std::shared_ptr<PixelRef> m_pixelRef;
};

}  // namespace gfx
