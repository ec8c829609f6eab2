#include "BitmapStore.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

#include "gfx/ImageCodec.h"

namespace Vesk {
namespace Feature {

namespace {

// The caller's bytes, read in place.
class BytesStream : public gfx::Stream {
public:
    BytesStream(unsigned char const* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    size_t read(void* buffer, size_t size) override
    {
        size_t const count = std::min(size, m_size - m_at);
        if (buffer && count)
            std::memcpy(buffer, m_bytes + m_at, count);
        m_at += count;
        return count;
    }
    bool isAtEnd() const override { return m_at >= m_size; }
    bool rewind() override
    {
        m_at = 0;
        return true;
    }
    bool hasLength() const override { return true; }
    size_t getLength() const override { return m_size; }

private:
    unsigned char const* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

// The renderer's decoders, with their caps on the header (16384 pixels a side, 256 MiB of
// pixels), decode straight into the memory the store then shares.
boost::shared_ptr<PixelStore> decodeImage(unsigned char const* bytes, size_t size)
{
    if (!bytes || size == 0)
        return boost::shared_ptr<PixelStore>();
    BytesStream stream(bytes, size);
    gfx::Bitmap bitmap;
    if (!gfx::decodeStream(stream, bitmap) || bitmap.config() != gfx::PixelConfig::BGRA8888 || !bitmap.pixelRef()
        || bitmap.rowBytes() != static_cast<size_t>(bitmap.width()) * 4)
        return boost::shared_ptr<PixelStore>();
    boost::shared_ptr<PixelStore> store = boost::make_shared<PixelStore>();
    store->width = static_cast<unsigned int>(bitmap.width());
    store->height = static_cast<unsigned int>(bitmap.height());
    store->pixels = bitmap.pixelRef();
    return store;
}

} // namespace Feature
} // namespace Vesk
