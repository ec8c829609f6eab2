/*
 * Holds an uncompressed RGBA image and writes it as a binary PPM file, which has no place for
 * alpha. setUncompressedImage comes first, as writeToFile does nothing without pixels. Unsupported
 * input ends in a quiet return or a printed message, while failures during writing are thrown as
 * Core::FileSystemError.
 */
#include <Vesk/Utils/ImageEncoder.h>

#include <Vesk/Core/Exception.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace Vesk {
namespace Utils {

ImageEncoder::ImageEncoder() : m_width(0), m_height(0), m_order(Types::Color::RGBA) {}

ImageEncoder::ImageEncoder(ImageEncoder const& other)
    : m_pixels(other.m_pixels), m_width(other.m_width), m_height(other.m_height), m_order(other.m_order)
{
}

ImageEncoder& ImageEncoder::operator=(ImageEncoder const& other)
{
    m_pixels = other.m_pixels;
    m_width = other.m_width;
    m_height = other.m_height;
    m_order = other.m_order;
    return *this;
}

ImageEncoder::~ImageEncoder() {}

// Nothing is checked here; size and byte order are tested when writing. The buffer is shared
// rather than copied, so later changes to it reach the file.
void ImageEncoder::setUncompressedImage(unsigned int width, unsigned int height,
                                        boost::shared_ptr<Types::Buffer> pixels, Types::Color::ByteOrder order)
{
    m_width = width;
    m_height = height;
    m_pixels = pixels;
    m_order = order;
}

void ImageEncoder::writeToFile(ImageFormat format, std::string path, bool flip)
{
    if (!m_pixels)
        return;
    if (m_order != Types::Color::RGBA) {
        std::printf("ERROR:  ImageEncoder only supports RGBA!\n");
        return;
    }
    if (format != ePPM)
        return;
    uint64_t const rowBytes = static_cast<uint64_t>(m_width) * 4;
    // A 2x3 image has rows of 8 bytes and needs 24 in all. A larger buffer is accepted and its
    // tail ignored.
    uint64_t const needed = rowBytes * m_height;
    unsigned char const* const pixels = m_pixels->getData();
    if (m_pixels->getSize() < needed || (needed != 0 && !pixels)) {
        std::printf("ERROR:  ImageEncoder buffer of %u bytes is smaller than a %ux%u image\n",
                    static_cast<unsigned>(m_pixels->getSize()), m_width, m_height);
        return;
    }
    try {
        std::ofstream out;
        // Makes stream failures throw, so the steps below need no checks of their own.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
        out << "P6\n" << m_width << ' ' << m_height << '\n' << "255\n";
        std::vector<char> row(static_cast<size_t>(m_width) * 3);
        for (unsigned int d = 0; d < m_height; ++d) {
            // With flip and a height of 3, output rows 0, 1, 2 come from source rows 2, 1, 0.
            unsigned int const source = flip ? m_height - 1 - d : d;
            unsigned char const* in = pixels + source * rowBytes;
            for (unsigned int x = 0; x < m_width; ++x, in += 4) {
                row[x * 3] = static_cast<char>(in[0]);
                row[x * 3 + 1] = static_cast<char>(in[1]);
                row[x * 3 + 2] = static_cast<char>(in[2]);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        // Closed inside the try so that a failed final flush is reported; the destructor would
        // swallow it.
        out.close();
    } catch (...) {
        throw Core::FileSystemError();
    }
}

} // namespace Utils
} // namespace Vesk
