/*
 * Writes the links between character and glyph records and reads clusters back from them.
 * assignCluster stores the links at a cluster's ends; clusterOfChar rebuilds the extent from those
 * ends alone, and clusterOfGlyphSearch first finds a linked character and then hands over to it.
 * The readers change no records, and a link that leads outside the given bounds is dropped, not
 * followed. getCharAdvance stands apart and measures one glyph.
 */
#include "render/text/ClusterMap.h"

#include "services/Services.h"

namespace quor {

// Characters 3..5 with glyphs 7..8 give character links 7, -1, 8 and glyph links 5, 3, and the
// answer 1 | 2 = kClusterComplex. Only links are written, so flags and glyph ids stay the caller's
// task, and both arrays must already reach the last index.
int32_t assignCluster(int32_t lastChar, int32_t firstGlyph, CharRecord *chars, GlyphRecord *glyphs, int32_t firstChar,
                      int32_t lastGlyph)
{
    bool manyChars = lastChar > firstChar;
    bool manyGlyphs = lastGlyph > firstGlyph;
    chars[firstChar].glyphIndex = firstGlyph;
    for (int32_t c = firstChar + 1; c < lastChar; ++c) chars[c].glyphIndex = -1;
    if (manyChars) chars[lastChar].glyphIndex = manyGlyphs ? lastGlyph : firstGlyph;
    glyphs[firstGlyph].charIndex = manyChars ? lastChar : firstChar;
    for (int32_t g = firstGlyph + 1; g < lastGlyph; ++g) glyphs[g].charIndex = -1;
    if (manyGlyphs) glyphs[lastGlyph].charIndex = firstChar;
    return (manyChars ? kClusterLigature : 0) | (manyGlyphs ? kClusterSplit : 0);
}

namespace {

int32_t kindOf(const ClusterSpan &span)
{
    return (span.lastChar > span.firstChar ? kClusterLigature : 0) | (span.lastGlyph > span.firstGlyph ? kClusterSplit : 0);
}

}  // namespace

int32_t clusterOfChar(int32_t index, const CharRecord *chars, int32_t lowChar, int32_t highChar,
                      const GlyphRecord *glyphs, int32_t highGlyph, ClusterSpan &out)
{
    if (!chars || !glyphs || index < lowChar || index > highChar || lowChar < 0) return 0;
    auto glyphOk = [&](int32_t g) { return g >= 0 && g <= highGlyph; };
    auto charOk = [&](int32_t c) { return c >= lowChar && c <= highChar; };
    // Inside a cluster: back to its first character.
    int32_t c = index;
    while (c > lowChar && chars[c].glyphIndex < 0) --c;
    int32_t g = chars[c].glyphIndex;
    ClusterSpan span;
    // No usable glyph: the span keeps -1 for its glyphs. The answer 0 equals kClusterSimple, so a
    // caller has to look at firstGlyph to tell the two apart.
    if (!glyphOk(g)) {
        span.firstChar = span.lastChar = index;
        out = span;
        return 0;
    }
    int32_t held = glyphs[g].charIndex;
    if (held > c && charOk(held)) {
        // c begins a cluster of several characters; its last one holds the last glyph.
        span.firstChar = c;
        span.lastChar = held;
        span.firstGlyph = g;
        int32_t last = chars[held].glyphIndex;
        // A last glyph beyond highGlyph or before g shortens the span to g, so it never runs
        // backwards.
        span.lastGlyph = glyphOk(last) && last >= g ? last : g;
    } else if (held >= lowChar && held < c) {
        // c ends a cluster of several characters and several glyphs: g is its last glyph.
        span.firstChar = held;
        span.lastChar = c;
        int32_t first = chars[held].glyphIndex;
        span.firstGlyph = glyphOk(first) && first <= g ? first : g;
        span.lastGlyph = g;
    } else {
        // c holds its own first glyph: the last character of a ligature when a character
        // before it holds the same glyph, else a cluster of one character.
        int32_t p = c - 1;
        while (p > lowChar && chars[p].glyphIndex < 0) --p;
        // With characters 3..5 on glyph 7, asking for 5 finds glyph 7 holding 5 itself; stepping
        // back over 4, which holds -1, reaches 3 with the same glyph, so the span is 3..5.
        if (p >= lowChar && chars[p].glyphIndex == g) {
            span.firstChar = p;
            span.lastChar = c;
            span.firstGlyph = span.lastGlyph = g;
        } else {
            span.firstChar = span.lastChar = c;
            span.firstGlyph = span.lastGlyph = g;
            int32_t q = g + 1;
            while (q < highGlyph && glyphs[q].charIndex < 0) ++q;
            // With character 3 on glyphs 7..9, glyph 8 holds -1 and glyph 9 holds 3 again, which
            // makes 9 the last glyph.
            if (q <= highGlyph && q > g && glyphs[q].charIndex == c) span.lastGlyph = q;
        }
    }
    out = span;
    return kindOf(span);
}

int32_t clusterOfGlyphSearch(int32_t index, const CharRecord *chars, int32_t lowChar, int32_t highChar,
                             const GlyphRecord *glyphs, int32_t lowGlyph, int32_t highGlyph, ClusterSpan &out)
{
    if (!chars || !glyphs || index < lowGlyph || index > highGlyph || lowGlyph < 0) return 0;
    int32_t g = index;
    while (g > lowGlyph && glyphs[g].charIndex < 0) --g;
    int32_t c = glyphs[g].charIndex;
    // A glyph linked to no character in range stands alone, with -1 for its characters.
    if (c < lowChar || c > highChar) {
        ClusterSpan span;
        span.firstGlyph = span.lastGlyph = index;
        out = span;
        return 0;
    }
    return clusterOfChar(c, chars, lowChar, highChar, glyphs, highGlyph, out);
}

float getCharAdvance(FontInstance &font, int32_t &glyph, char32_t codePoint)
{
    if (codePoint == 0x200B || codePoint == 0x200C || codePoint == 0x200D) {
        glyph = font.getSpaceGlyph();
        return 0.0f;
    }
    GlyphMetrics metrics;
    // Without metrics the advance is 0 and glyph stays as it was.
    if (font.getGlyphMetrics(glyph, metrics) != 1001) return 0.0f;
    return metrics.advance;
}

}  // namespace quor
