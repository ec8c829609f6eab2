// Two helpers of paragraph and line layout: the vertical metrics of a line box (a
// paragraph's strut, and one text run measured against it), and the map from a range of
// characters to the glyph records shaping made for them.
#ifndef QUOR_RENDER_CONTAINER_LINEMETRICS_H
#define QUOR_RENDER_CONTAINER_LINEMETRICS_H

#include <cstdint>
#include <vector>

#include "UlxSymbols.h"
#include "render/container/TextLayout.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

struct LineMetrics {
    // Above the baseline (positive) and below it (0 or negative).
    float ascent = 0;
    float descent = 0;
    float xHeight = 0;
    // Kept for the text layout.
    int32_t layoutWords[2] = {0, 0};
    // Device units.
    int32_t lineHeight = 0;
    int32_t layoutWord = 0;
    // The baseline_style in force; null when none.
    quorsdk::SymbolID alignment = quorsdk::kSym_null;
    uint8_t fitLineHeight = 0;
};

// What a run is measured against: the paragraph's strut and the height of an empty run.
struct ParagraphMetrics {
    int32_t layoutWords[4] = {0, 0, 0, 0};
    LineMetrics strut;
    float emptyRunHeight = 0;
};

void measureStrut(LineMetrics &out, __RenderPropertyList &properties);
void measureRun(LineMetrics &out, const TextRun &run, const ParagraphMetrics &reference);

// Characters first..last (inclusive) and their glyph records (copied as they are): starts[i] is the index in glyphs of
// the first glyph of character first + i; starts[count] closes the range.
class GlyphRangeMap {
public:
    std::vector<GlyphRecord> glyphs;
    std::vector<int32_t> starts;
    int32_t first = 0;
    int32_t last = 0;
    int32_t count = 0;

    void clear();
    // One glyph per character a..b (no glyph records); cleared when b < a - 1.
    void reset(int32_t a, int32_t b);
    // Records a..b of the array, one per character; cleared when they are not in it.
    void assignFromArray(const std::vector<GlyphRecord> &array, int32_t a, int32_t b);
    // Characters a..b of the source with their glyphs; false (and cleared) unless both lie
    // in the source's range and the source's map holds them.
    bool copySubrange(const GlyphRangeMap &source, int32_t a, int32_t b);
    // Drops the characters after i and their glyphs; false unless first <= i <= last.
    bool truncateAfter(int32_t i);
    // -1 for a character outside first..last + 1.
    int32_t glyphIndexOf(int32_t i) const;
};

}  // namespace quor

#endif
