#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Buffer.h>
#include <Vesk/Types/Color.h>

#include <boost/shared_ptr.hpp>

#include <string>

namespace Vesk {
namespace Utils {

// Keeps an uncompressed image (4 bytes a pixel, rows without padding, the top row first) and
// writes it to a file. Copies share the pixel buffer. Not synchronised.
class VESK_CORE_API ImageEncoder {
public:
    enum ImageFormat { ePPM = 0 };

    ImageEncoder();
    ImageEncoder(ImageEncoder const& other);
    ImageEncoder& operator=(ImageEncoder const& other);
    virtual ~ImageEncoder();

    // Keeps the four values, replacing what was kept.
    virtual void setUncompressedImage(unsigned int width, unsigned int height,
                                      boost::shared_ptr<Types::Buffer> pixels, Types::Color::ByteOrder order);

    // Writes the kept image as a binary PPM picture (alpha dropped), the last row first when
    // flip is set. Nothing is written without an image or for another format; an order other
    // than RGBA, or a buffer shorter than width x height x 4 bytes, prints an "ERROR:  " line
    // and writes nothing. Throws Vesk::Core::FileSystemError when the file cannot be opened or
    // written.
    virtual void writeToFile(ImageFormat format, std::string path, bool flip);

private:
    boost::shared_ptr<Types::Buffer> m_pixels;
    unsigned int m_width;
    unsigned int m_height;
    Types::Color::ByteOrder m_order;
};

} // namespace Utils
} // namespace Vesk
