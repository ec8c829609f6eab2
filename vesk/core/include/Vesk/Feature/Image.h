#pragma once

#include <Vesk/Core/Export.h>

namespace Vesk {
namespace Types {
class ResourceStream;
}

namespace Feature {

class NativeGraphicsContext;

namespace ImageFormat {
// A hint only: decoders detect the file type from its bytes.
enum eImageFormat { eImageFormatAuto = 0, eImageFormatPNG = 1, eImageFormatJPEG = 2 };
}

// A decoded image: rows of width pixels, top row first.
class VESK_CORE_API ImageContainer {
public:
    // Pixel-format codes: 16-bit RGB 565, and every other layout (32-bit premultiplied BGRA
    // in memory for every image the framework makes itself).
    enum { kPixelFormatRGB565 = 1, kPixelFormat32Bit = 5 };

    ImageContainer();
    ImageContainer(ImageContainer const& other);
    ImageContainer& operator=(ImageContainer const& other);

    virtual unsigned char* getPixels() const = 0;
    virtual unsigned int getWidth() const = 0;
    virtual unsigned int getHeight() const = 0;
    virtual unsigned int getBytesPerPixel() const = 0;
    virtual unsigned int getPixelFormat() const = 0;
    virtual ~ImageContainer();

    // Same size, same format code and the same pixel bytes.
    bool operator==(ImageContainer const& other) const;
};

class VESK_CORE_API Image : public ImageContainer {
public:
    Image();
    Image(Image const& other);
    Image& operator=(Image const& other);
    ~Image() override;

    // Each answers a new image the caller owns, or null when the bytes are no PNG or JPEG
    // image or cannot be decoded. The format argument is not needed.
    static Image* createImage(char const* path, ImageFormat::eImageFormat format);
    static Image* createImage(unsigned char const* bytes, unsigned int size, ImageFormat::eImageFormat format);
    // Reads the whole stream from its start; the stream stays the caller's.
    static Image* createImage(Types::ResourceStream* stream, ImageFormat::eImageFormat format);
    // Shares the context's pixels (no copy): later drawing into the context shows in the
    // image. The image keeps the pixels alive, so it may outlive the context. Null for a
    // context that Core did not make.
    static Image* createImage(NativeGraphicsContext* context);
};

} // namespace Feature
} // namespace Vesk
