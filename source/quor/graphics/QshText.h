// The Qsh text form of vector icons: ASCII, one value per line. The image's width and height
// (decimal integers), the shape count N, then per shape its stroke colour and fill colour
// (hexadecimal, ARGB or RGB), its stroke width (decimal integer), the count K of its command
// floats and the K floats (decimal). A value that cannot be read keeps its default. The
// counts are not trusted: N and K never reach past the lines the text has, and the reading
// stops at its end.
#ifndef QUOR_GRAPHICS_QSHTEXT_H
#define QUOR_GRAPHICS_QSHTEXT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor {

struct QshTextShape {
    uint32_t strokeColor = 0xFF000000u;
    uint32_t fillColor = 0xFF000000u;
    float strokeWidth = 0;
    std::vector<float> commands;
};

struct QshText {
    float width = 0;
    float height = 0;
    std::vector<QshTextShape> shapes;
};

// Reads the size bytes (no terminator needed) into out, which starts empty.
void readQshText(const char *text, size_t size, QshText &out);

// A colour word as a shape stores it: a word without alpha byte is opaque.
inline uint32_t opaqueUnlessAlpha(uint32_t color) { return color < 0x01000000u ? color | 0xFF000000u : color; }

}  // namespace quor

#endif
