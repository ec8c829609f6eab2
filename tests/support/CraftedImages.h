// Test support: small image files written byte by byte, whose headers claim any size.
#ifndef FOLIMOR_TESTS_CRAFTEDIMAGES_H
#define FOLIMOR_TESTS_CRAFTEDIMAGES_H

#include <cstdint>
#include <string>

namespace folimor_test {

inline std::string bigEndian(uint32_t v)
{
    std::string out;
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
    return out;
}

inline std::string littleEndian(uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// A PNG chunk: length, type and data, CRC.
inline std::string pngChunk(const std::string &type, const std::string &data)
{
    std::string chunk = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : chunk) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return bigEndian(uint32_t(data.size())) + chunk + bigEndian(crc ^ 0xFFFFFFFFu);
}

// A PNG signature and header chunk claiming the size (8-bit RGBA), and nothing after.
inline std::string pngHeader(uint32_t width, uint32_t height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5));
}

// A whole PNG claiming the size: its header, 100 zero bytes of rows in one stored deflate
// block, and its end.
inline std::string pngClaiming(uint32_t width, uint32_t height)
{
    const std::string rows(100, '\0');
    // Adler-32 of zeros: a = 1, b = the count.
    std::string zlib = std::string("\x78\x01\x01", 3) + littleEndian(100, 2) + littleEndian(0xFFFF ^ 100, 2) + rows +
                       bigEndian((100u << 16) | 1u);
    return pngHeader(width, height) + pngChunk("IDAT", zlib) + pngChunk("IEND", "");
}

// A GIF whose screen and only frame claim the size: two colours, one clear-and-end code run.
inline std::string gifClaiming(uint32_t width, uint32_t height)
{
    return std::string("GIF89a") + littleEndian(width, 2) + littleEndian(height, 2) +
           std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9) + "," + littleEndian(0, 4) +
           littleEndian(width, 2) + littleEndian(height, 2) + std::string("\x00\x02\x02\x4C\x01\x00;", 7);
}

// A 24-bit BMP claiming the size (rows from the top for a negative height), with its first
// few pixels.
inline std::string bmpClaiming(uint32_t width, int32_t height)
{
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t rows = uint32_t(height < 0 ? -height : height);
    return std::string("BM") + littleEndian(54 + rowBytes * rows, 4) + littleEndian(0, 4) + littleEndian(54, 4) +
           littleEndian(40, 4) + littleEndian(width, 4) + littleEndian(uint32_t(height), 4) + littleEndian(1, 2) +
           littleEndian(24, 2) + littleEndian(0, 4) + littleEndian(rowBytes * rows, 4) + littleEndian(2835, 4) +
           littleEndian(2835, 4) + littleEndian(0, 8) + std::string(12, '\x7F');
}

}  // namespace folimor_test

#endif
