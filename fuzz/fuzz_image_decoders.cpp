// Book images over any bytes, decoded by the renderer's decoders (a stream the whole input,
// then the same bytes delivered in small reads) and by the framework's, which decodes through
// them: every image within the caps, 16384 pixels a side and 256 MiB of pixels, its rows in
// the memory the bitmap keeps, and the same bytes the same image each way.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <Vesk/Feature/Image.h>

#include "gfx/ImageCodec.h"

#include "FuzzCheck.h"

namespace {

// The bytes a few at a time, rewindable as a book's resource stream is.
class PieceStream : public gfx::Stream {
public:
    PieceStream(const uint8_t *data, size_t size, size_t piece) : m_data(data), m_size(size), m_piece(piece) {}
    size_t read(void *buffer, size_t size) override
    {
        size_t count = std::min({size, m_piece, m_size - m_at});
        if (buffer && count) std::memcpy(buffer, m_data + m_at, count);
        m_at += count;
        return count;
    }
    bool isAtEnd() const override { return m_at >= m_size; }
    bool rewind() override
    {
        m_at = 0;
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_piece;
    size_t m_at = 0;
};

void checkDecoded(const gfx::Bitmap &bitmap)
{
    FUZZ_CHECK(bitmap.config() == gfx::PixelConfig::BGRA8888);
    FUZZ_CHECK(gfx::decodedSizeAllowed(uint64_t(bitmap.width()), uint64_t(bitmap.height())));
    FUZZ_CHECK(bitmap.pixelRef() && bitmap.pixelRef()->size() >= bitmap.byteSize());
    FUZZ_CHECK(bitmap.getPixels() == bitmap.pixelRef()->pixels());
    // Premultiplied: no colour above its alpha, at the corners.
    for (int y : {0, bitmap.height() - 1}) {
        for (int x : {0, bitmap.width() - 1}) {
            const uint8_t *p = static_cast<const uint8_t *>(bitmap.getAddr(x, y));
            FUZZ_CHECK(p && p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
        }
    }
}

bool samePixels(const gfx::Bitmap &a, const gfx::Bitmap &b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.getAddr(0, y), b.getAddr(0, y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gfx::MemoryStream whole(data, size);
    gfx::Bitmap decoded;
    bool ok = gfx::decodeStream(whole, decoded);
    if (ok) checkDecoded(decoded);
    else FUZZ_CHECK(decoded.drawsNothing());

    PieceStream pieces(data, size, 7);
    gfx::Bitmap again;
    FUZZ_CHECK(gfx::decodeStream(pieces, again) == ok);
    if (ok) FUZZ_CHECK(samePixels(decoded, again));
    again.reset();

    std::unique_ptr<Vesk::Feature::Image> image(Vesk::Feature::Image::createImage(
        data, static_cast<unsigned int>(size), Vesk::Feature::ImageFormat::eImageFormatAuto));
    FUZZ_CHECK(bool(image) == (ok && size > 0));
    if (image) {
        FUZZ_CHECK(image->getWidth() == unsigned(decoded.width()) && image->getHeight() == unsigned(decoded.height()));
        FUZZ_CHECK(image->getBytesPerPixel() == 4);
        for (int y = 0; y < decoded.height(); y += std::max(1, decoded.height() / 4))
            FUZZ_CHECK(std::memcmp(image->getPixels() + size_t(y) * size_t(decoded.width()) * 4, decoded.getAddr(0, y),
                                   size_t(decoded.width()) * 4) == 0);
    }
    return 0;
}
