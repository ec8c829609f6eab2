/*
 * Builds images from encoded data in a file, a memory block or a stream, and creates bitmap
 * contexts whose pixels can become an image too. The encoded routes gather the bytes, hand them to
 * decodeImage, and wrap the resulting PixelStore through imageOver. The format argument is ignored
 * on all of them, and unusable input or a standard exception ends in a null result. Images are
 * returned as raw pointers that the caller owns; ImageProviderImpl pairs getImage with
 * releaseImage for that purpose.
 */
#include <Vesk/Feature/Image.h>

#include "BitmapStore.h"

#include <Vesk/Feature/ImageProvider.h>
#include <Vesk/Feature/PluginProvider.h>
#include <Vesk/Types/ResourceStream.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace Vesk {
namespace Feature {

namespace {

// Passes a failed decode on as null, so callers need no check of their own.
Image* imageOver(boost::shared_ptr<PixelStore> const& store)
{
    return store ? new BitmapImage(store) : nullptr;
}

// Stored paths may use backslashes; the file system wants slashes.
std::string filePath(char const* path)
{
    // The path must not be null, since std::string cannot be built from a null pointer;
    // createImage tests it first.
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

} // namespace

ImageContainer::ImageContainer() {}
ImageContainer::ImageContainer(ImageContainer const&) {}
ImageContainer& ImageContainer::operator=(ImageContainer const&) { return *this; }
ImageContainer::~ImageContainer() {}

// Compares size and format before the pixels, so the byte count below holds for both sides. A 2x3
// image with 4 bytes per pixel compares 24 bytes.
bool ImageContainer::operator==(ImageContainer const& other) const
{
    if (getWidth() != other.getWidth() || getHeight() != other.getHeight()
        || getPixelFormat() != other.getPixelFormat() || getBytesPerPixel() != other.getBytesPerPixel())
        return false;
    size_t const count = static_cast<size_t>(getWidth()) * getHeight() * getBytesPerPixel();
    unsigned char const* mine = getPixels();
    unsigned char const* theirs = other.getPixels();
    // Also covers two images that both have no pixels; with just one missing, the next test makes
    // them unequal.
    if (count == 0 || mine == theirs)
        return true;
    if (!mine || !theirs)
        return false;
    return std::memcmp(mine, theirs, count) == 0;
}

Image::Image() {}
Image::Image(Image const& other) : ImageContainer(other) {}
Image& Image::operator=(Image const&) { return *this; }
Image::~Image() {}

Image* Image::createImage(char const* path, ImageFormat::eImageFormat)
{
    if (!path)
        return nullptr;
    // Reading into the vector may throw, for instance when memory runs out; that becomes null like
    // other failures.
    try {
        std::ifstream file(filePath(path), std::ios::binary);
        if (!file)
            return nullptr;
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad())
            return nullptr;
        return imageOver(decodeImage(bytes.data(), bytes.size()));
    } catch (std::exception const&) {
        return nullptr;
    }
}

Image* Image::createImage(unsigned char const* bytes, unsigned int size, ImageFormat::eImageFormat)
{
    try {
        return imageOver(decodeImage(bytes, size));
    } catch (std::exception const&) {
        return nullptr;
    }
}

Image* Image::createImage(Types::ResourceStream* stream, ImageFormat::eImageFormat)
{
    if (!stream || !stream->isOpen())
        return nullptr;
    try {
        int64_t const size = stream->getSize();
        // Checked before the vector is sized from it. The seek makes the read start at the
        // beginning, wherever the stream stood.
        if (size <= 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2 || !stream->seek(0))
            return nullptr;
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        size_t done = 0;
        // A read may deliver less than asked for, so 100 bytes may arrive as 60 and then 40. Zero
        // or a negative result ends the loop.
        while (done < bytes.size()) {
            int64_t const got = stream->read(bytes.data() + done, static_cast<int64_t>(bytes.size() - done));
            if (got <= 0)
                break;
            // Capping the count keeps done within the buffer, even if read reports more than it
            // was asked for.
            done += static_cast<size_t>(std::min<int64_t>(got, static_cast<int64_t>(bytes.size() - done)));
        }
        // Passes done rather than the vector's size, so the zero bytes left after an early end are
        // not taken for image data.
        return imageOver(decodeImage(bytes.data(), done));
    } catch (std::exception const&) {
        return nullptr;
    }
}

// Needs a BitmapGraphicsContext; another kind of context, or null, gives null. The image is built
// on the context's store without decoding.
Image* Image::createImage(NativeGraphicsContext* context)
{
    BitmapGraphicsContext* bitmap = dynamic_cast<BitmapGraphicsContext*>(context);
    return bitmap ? new BitmapImage(bitmap->getStore()) : nullptr;
}

NativeGraphicsContext::NativeGraphicsContext() {}
NativeGraphicsContext::~NativeGraphicsContext() {}

NativeGraphicsContext* NativeGraphicsContext::createBitmapGraphicsContext(unsigned int width, unsigned int height)
{
    return new BitmapGraphicsContext(width, height);
}

BitmapGraphicsContext::BitmapGraphicsContext(unsigned int width, unsigned int height)
    : m_store(boost::make_shared<PixelStore>())
{
    // Widened before multiplying: 65536 x 65536 x 4 is 17179869184, which would wrap to 0 in 32
    // bits.
    uint64_t const count = static_cast<uint64_t>(width) * height * 4;
    if (count > std::numeric_limits<size_t>::max())
        throw std::bad_alloc();
    if (count > 0) {
        m_store->pixels = gfx::PixelRef::allocate(static_cast<size_t>(count));
        if (!m_store->pixels)
            throw std::bad_alloc();
    }
    m_store->width = width;
    m_store->height = height;
    gfx::Bitmap bitmap;
    // The bitmap takes int sizes, and the limit on width keeps a row of 4 bytes per pixel within
    // int. When this fails the context still has its store but no canvas.
    if (width > 0 && height > 0 && width <= INT_MAX / 4 && height <= INT_MAX &&
        bitmap.setConfig(gfx::PixelConfig::BGRA8888, static_cast<int>(width), static_cast<int>(height))) {
        bitmap.setPixels(m_store->data());
        m_canvas.reset(new gfx::Canvas(bitmap));
    }
}

BitmapGraphicsContext::~BitmapGraphicsContext() = default;

ImageProvider::~ImageProvider() {}

PluginProvider::~PluginProvider() {}

ImageProviderImpl::ImageProviderImpl() {}
ImageProviderImpl::ImageProviderImpl(ImageProviderImpl const& other) : ImageProvider(other) {}
ImageProviderImpl& ImageProviderImpl::operator=(ImageProviderImpl const&) { return *this; }
ImageProviderImpl::~ImageProviderImpl() {}

ImageContainer* ImageProviderImpl::getImage(std::string const& name, int)
{
    // The name is used directly as a file path; the integer argument plays no part.
    return Image::createImage(name.c_str(), ImageFormat::eImageFormatAuto);
}

void ImageProviderImpl::releaseImage(ImageContainer* image) { delete image; }

} // namespace Feature
} // namespace Vesk
