// One word of laid-out text as a text iterator reports it: its box on the page and its place
// in the book (the paragraph's position id and the character offset).
#ifndef QUOR_INTERFACE_TEXTWORD_H
#define QUOR_INTERFACE_TEXTWORD_H

#include <cstdint>

namespace quor {

struct TextWord {
    enum : uint8_t {
        kStartsWord = 0x01,   // clear for the continuation of a word broken across lines
        kEndsWord = 0x02,     // clear when the word goes on on the next line
        kFirstOnLine = 0x04,
        kLastOnLine = 0x08,
    };

    // Page coordinates, y growing downwards.
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    int32_t positionId = 0;
    // The paragraph's start offset plus the index of the word's first character.
    int32_t offset = 0;
    uint16_t length = 0;
    uint8_t flags = 0;
};

// One glyph of laid-out text: its record's id, position and advance, and the width and
// height of its font's glyph metrics.
struct GlyphBox {
    int32_t glyphId = 0;
    float x = 0;
    float y = 0;
    float boundsWidth = 0;
    float boundsHeight = 0;
    float advance = 0;
};

class IRun;

// One cluster of laid-out text as a text iterator walks it: its code points, the boxes of
// its glyphs in page coordinates and its run. The buffers grow (with realloc) to exactly the
// count needed when it exceeds their capacity; the iterator that fills the record owns it.
struct TextCluster {
    // Three heap buffers the cluster frees with itself.
    struct Extension {
        void *first = nullptr;
        void *second = nullptr;
        void *third = nullptr;
    };

    TextCluster() = default;
    TextCluster(const TextCluster &) = delete;
    TextCluster &operator=(const TextCluster &) = delete;
    ~TextCluster();
    // Room for at least the counts; false (the buffers kept) when memory is short.
    bool reserve(uint32_t codePointsNeeded, uint32_t glyphsNeeded);

    uint32_t *codePoints = nullptr;
    GlyphBox *glyphs = nullptr;
    const IRun *run = nullptr;
    Extension *extension = nullptr;
    uint32_t codePointCapacity = 0;
    uint32_t glyphCapacity = 0;
    uint16_t glyphCount = 0;
    uint16_t codePointCount = 0;
};

}  // namespace quor

#endif
