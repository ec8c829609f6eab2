/*
 * Keeps a bitmap's pixel layout apart from the memory behind it. A bitmap is first given a
 * configuration and size, which drops earlier pixels, and then gets memory by allocating it, by
 * sharing a reference-counted block or by pointing at the caller's. Failures are answered with
 * false or null.
 */
#include "gfx/Bitmap.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace gfx {

int bytesPerPixel(PixelConfig config)
{
    switch (config) {
    case PixelConfig::A8:
        return 1;
    case PixelConfig::RGB565:
    case PixelConfig::ARGB4444:
        return 2;
    case PixelConfig::BGRA8888:
        return 4;
    }
    return 4;
}

std::shared_ptr<PixelRef> PixelRef::allocate(size_t bytes) noexcept
{
    // The one-byte minimum keeps null meaning failure, since calloc may answer null for zero
    // bytes.
    void *memory = std::calloc(bytes ? bytes : 1, 1);
    if (!memory) return nullptr;
    std::shared_ptr<PixelRef> ref(new (std::nothrow) PixelRef(memory, bytes, nullptr, nullptr));
    if (!ref) std::free(memory);
    return ref;
}

std::shared_ptr<PixelRef> PixelRef::adopt(void *pixels, size_t bytes, void (*release)(void *), void *context) noexcept
{
    std::shared_ptr<PixelRef> ref(new (std::nothrow) PixelRef(pixels, bytes, release, context));
    // The context is released on failure too, so the caller must not release it again.
    if (!ref && release) release(context);
    return ref;
}

PixelRef::~PixelRef()
{
    if (m_release)
        m_release(m_context);
    else
        std::free(m_pixels);
}

bool Bitmap::setConfig(PixelConfig config, int width, int height, size_t rowBytes)
{
    reset();
    if (width < 0 || height < 0) return false;
    // Five RGB565 pixels need 10 bytes: a rowBytes of 0 becomes 10, and 8 is refused.
    uint64_t minimum = static_cast<uint64_t>(width) * bytesPerPixel(config);
    if (rowBytes == 0) rowBytes = static_cast<size_t>(minimum);
    if (rowBytes < minimum) return false;
    // Dividing avoids the product of rowBytes and height, which could wrap.
    if (height > 0 && rowBytes > std::numeric_limits<size_t>::max() / static_cast<size_t>(height)) return false;
    m_config = config;
    m_width = width;
    m_height = height;
    m_rowBytes = rowBytes;
    return true;
}

bool Bitmap::tryAllocPixels() noexcept
{
    if (static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height) > kMaxPixels) return false;
    std::shared_ptr<PixelRef> ref = PixelRef::allocate(byteSize());
    if (!ref) return false;
    m_pixelRef = std::move(ref);
    m_pixels = m_pixelRef->pixels();
    return true;
}

void Bitmap::setPixels(void *pixels)
{
    m_pixelRef.reset();
    m_pixels = pixels;
}

bool Bitmap::setPixelRef(std::shared_ptr<PixelRef> ref)
{
    // A refused block leaves the present pixels in place.
    if (!ref || !ref->pixels() || ref->size() < byteSize()) return false;
    m_pixelRef = std::move(ref);
    m_pixels = m_pixelRef->pixels();
    return true;
}

void Bitmap::reset()
{
    m_pixelRef.reset();
    m_pixels = nullptr;
    m_width = m_height = 0;
    m_rowBytes = 0;
}

void *Bitmap::getAddr(int x, int y) const
{
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
    // With 40-byte BGRA 8888 rows, (3, 2) lies 2 * 40 + 3 * 4 = 92 bytes in.
    return static_cast<uint8_t *>(m_pixels) + static_cast<size_t>(y) * m_rowBytes +
           static_cast<size_t>(x) * bytesPerPixel(m_config);
}

}  // namespace gfx
