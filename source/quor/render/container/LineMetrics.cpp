/*
 * Measures the boxes of text runs and maps characters to their glyphs. measureStrut gives the
 * paragraph's reference box, which has to be ready in the ParagraphMetrics before measureRun,
 * because runs take their fit setting, default alignment and some heights from it. GlyphRangeMap
 * keeps the glyphs of a character range with a table of start positions that has one entry more
 * than there are characters, so a character's glyphs end where the next one's start.
 */
#include "render/container/LineMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PropertyList.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Half away from zero; 0 for values that are not finite, the int limits beyond them.
int32_t roundHeight(double value)
{
    if (!std::isfinite(value)) return 0;
    const double r = std::round(value);
    // The limits are compared as doubles because converting a double outside the int range is
    // undefined.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

bool ownsProperty(const __RenderPropertyList &list, SymbolID id)
{
    return quorsdk::__PropertyList::hasLocalProperty(id, list.getPropertyList().get());
}

SymbolID symbolOr(const PropertyValue &value, SymbolID fallback)
{
    // A symbol with payload 0 counts as no value.
    return value.isSymbol() && value.getPayload() != 0 ? static_cast<SymbolID>(value.getPayload()) : fallback;
}

bool hasGlyphs(const TextRun &run) { return run.firstGlyph >= 0 && run.lastGlyph >= run.firstGlyph; }

// Both ends are inclusive, so 5..7 counts 3; the 64-bit arithmetic keeps the subtraction from
// overflowing.
int64_t charCount(const TextRun &run) { return static_cast<int64_t>(run.lastChar) - run.firstChar + 1; }

// A non-positive ascent is the font size; a descent is never above the baseline.
void correct(LineMetrics &m, float fontSize)
{
    // The negated test also catches an ascent that is not a number.
    if (!(m.ascent > 0)) m.ascent = fontSize;
    if (m.descent > 0) m.descent = 0;
}

// The instance of the list, the font size computed first so that it is current.
FontInstance *currentFont(__RenderPropertyList &list, float &fontSize)
{
    fontSize = list.getFontSize();
    return list.getFontInstance();
}

}  // namespace

void measureStrut(LineMetrics &out, __RenderPropertyList &properties)
{
    const bool ownLineHeight = ownsProperty(properties, quorsdk::kSym_line_height);
    // A line height of the list's own switches fitting off; otherwise fitting is on unless the
    // property says no.
    out.fitLineHeight =
        !ownLineHeight && properties.getProperty(quorsdk::kSym_line_height_fit, PropertyValue::makeTrue()).isTrue();

    float fontSize = 0;
    FontInstance *font = currentFont(properties, fontSize);
    out.xHeight = properties.getExSize(true);
    out.ascent = font ? font->getAscent() : 0.0f;
    out.descent = font ? font->getDescent() : 0.0f;
    correct(out, fontSize);
    // The small addend lets a value just under a half, lost to float error, round up: 18.49995
    // becomes 19.
    out.lineHeight = roundHeight(static_cast<double>(properties.getLineHeight()) + 0.0001);

    const SymbolID alignment = symbolOr(
        properties.getProperty(quorsdk::kSym_baseline_style, PropertyValue::initSymbol(quorsdk::kSym_null)), quorsdk::kSym_null);
    if (alignment != quorsdk::kSym_null) {
        out.alignment = alignment;
        if (alignment == quorsdk::kSym_center) {
            // Centering moves the box but keeps its height d. Ascent 12, descent -4 and x-height 6
            // give d = 16, then ascent 8 + 5 = 13 and descent -3. The ascent must be set first, as
            // the new descent is derived from it.
            const double d = static_cast<double>(out.ascent) - out.descent;
            out.ascent = static_cast<float>(d * 0.5 + (static_cast<double>(out.xHeight) - out.descent) * 0.5);
            out.descent = static_cast<float>(out.ascent - d);
        }
    }

    // The floor for a font size of 16 is 19 with fitting (19.2 rounded) and 16 without.
    const double minimum = out.fitLineHeight ? static_cast<double>(fontSize) * static_cast<double>(1.2f) + 0.0001
                                             : static_cast<double>(fontSize) + 0.0001;
    out.lineHeight = std::max(out.lineHeight, roundHeight(minimum));
}

void measureRun(LineMetrics &out, const TextRun &run, const ParagraphMetrics &reference)
{
    const LineMetrics &strut = reference.strut;
    if (!run.style) {
        // Nothing to measure: the paragraph's own box.
        out = strut;
        return;
    }
    __RenderPropertyList &properties = *run.style;
    const bool ownLineHeight = ownsProperty(properties, quorsdk::kSym_line_height);
    out.fitLineHeight = ownLineHeight ? 0 : strut.fitLineHeight;

    float fontSize = 0;
    FontInstance *font = currentFont(properties, fontSize);
    float cap = 0;
    if (hasGlyphs(run)) {
        out.xHeight = font ? font->getXHeight() : properties.getExSize(true);
        out.ascent = font ? font->getAscent() : 0.0f;
        // Taken before correct() replaces a missing ascent, so without a font the cap height stays
        // 0.
        cap = font ? font->getCapHeight() : out.ascent;
        // Runs of one or two characters take the strut's descent; longer ones use their own
        // font's.
        out.descent = charCount(run) > 2 ? (font ? font->getDescent() : 0.0f) : strut.descent;
        correct(out, fontSize);
        out.lineHeight = roundHeight(static_cast<double>(properties.getLineHeight()) + 0.0001);

        const SymbolID alignment =
            ownsProperty(properties, quorsdk::kSym_baseline_style)
                ? symbolOr(properties.getProperty(quorsdk::kSym_baseline_style), quorsdk::kSym_null)
                : strut.alignment;
        if (alignment != quorsdk::kSym_null) {
            out.alignment = alignment;
            // The run keeps its height d and is placed against the strut. With a strut of ascent
            // 12, descent -4 and x-height 6, a run of d = 12 gets ascent 11 and descent -1 for
            // center, 12 and 0 for text_top, 8 and -4 for text_bottom. Other alignments are
            // recorded without moving the box.
            const double d = static_cast<double>(out.ascent) - out.descent;
            if (alignment == quorsdk::kSym_center) {
                out.ascent = static_cast<float>(d * 0.5 + (static_cast<double>(strut.xHeight) - strut.descent) * 0.5);
                out.descent = static_cast<float>(out.ascent - d);
            } else if (alignment == quorsdk::kSym_text_top) {
                out.ascent = strut.ascent;
                out.descent = static_cast<float>(out.ascent - d);
            } else if (alignment == quorsdk::kSym_text_bottom) {
                out.descent = strut.descent;
                out.ascent = static_cast<float>(out.descent + d);
            }
        }
    } else {
        const float h = ownsProperty(properties, quorsdk::kSym_height)
                            ? properties.getProperty(quorsdk::kSym_height).getFloat()
                            : reference.emptyRunHeight;
        // A run without glyphs is a plain box, about two thirds of it above the baseline: a height
        // of 30 gives ascent 20 and descent -10.
        out.ascent = h * 0.6667f;
        out.descent = out.ascent - h;
        out.xHeight = out.ascent * 0.5f;
        out.fitLineHeight = 0;
        out.lineHeight = roundHeight(static_cast<double>(h) + 0.0001);
    }

    if (out.fitLineHeight) {
        // The shift widens the box on one side only, up when positive and down when negative. It
        // counts only when the line height is fitted.
        const float shift = run.baselineShift;
        if (shift >= 0)
            out.ascent += shift;
        else
            out.descent += shift;
        // The top is taken halfway between ascent and cap height. Ascent 12 with a shift of 3, cap
        // height 10 and descent -4 give 12.5 + 4 = 16.5, so a line height of 14 grows to 17 while
        // 20 stays.
        out.lineHeight = std::max(
            out.lineHeight,
            roundHeight((static_cast<double>(out.ascent) + cap) * 0.5 - out.descent + 0.0001));
    } else if (static_cast<double>(fontSize) + 0.0001 > out.lineHeight) {
        // An empty run of height 10 in a font size of 16 gets a line height of 16.
        out.lineHeight = roundHeight(static_cast<double>(fontSize) + 0.0001);
    }
}

void GlyphRangeMap::clear()
{
    glyphs.clear();
    starts.clear();
    first = last = count = 0;
}

// Sets up one glyph per character but leaves the glyphs for the caller to fill: 4..6 gives the
// starts 0, 1, 2, 3. With b = a - 1 the range is empty and has the single start 0; a smaller b
// leaves the map cleared.
void GlyphRangeMap::reset(int32_t a, int32_t b)
{
    clear();
    const int64_t n = static_cast<int64_t>(b) - a + 1;
    if (n < 0) return;
    first = a;
    last = b;
    count = static_cast<int32_t>(n);
    starts.resize(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i <= count; ++i) starts[static_cast<size_t>(i)] = i;
}

// The array is indexed by character number. It must not be this map's own glyphs, which reset()
// empties before the copy.
void GlyphRangeMap::assignFromArray(const std::vector<GlyphRecord> &array, int32_t a, int32_t b)
{
    const int64_t n = static_cast<int64_t>(b) - a + 1;
    if (a < 0 || n < 0 || static_cast<uint64_t>(a) + static_cast<uint64_t>(n) > array.size()) {
        clear();
        return;
    }
    reset(a, b);
    glyphs.assign(array.begin() + a, array.begin() + a + n);
}

int32_t GlyphRangeMap::glyphIndexOf(int32_t i) const
{
    // One past the last character is accepted, as its entry is the end of the last character's
    // glyphs.
    if (i < first || static_cast<int64_t>(i) > static_cast<int64_t>(last) + 1) return -1;
    const size_t k = static_cast<size_t>(static_cast<int64_t>(i) - first);
    // A cleared map has first and last 0, so 0 and 1 pass the range test; the empty table turns
    // them into -1.
    return k < starts.size() ? starts[k] : -1;
}

bool GlyphRangeMap::copySubrange(const GlyphRangeMap &source, int32_t a, int32_t b)
{
    // The source must be another map, since this one is emptied first. It stays empty when the
    // answer is false.
    clear();
    if (!(source.first <= a && a <= source.last && source.first <= b && b <= source.last) || b < a) return false;
    const int32_t begin = source.glyphIndexOf(a);
    const int32_t end = source.glyphIndexOf(b + 1);
    if (begin < 0 || end < begin || static_cast<size_t>(end) > source.glyphs.size()) return false;
    first = a;
    last = b;
    count = b - a + 1;
    glyphs.assign(source.glyphs.begin() + begin, source.glyphs.begin() + end);
    starts.resize(static_cast<size_t>(count) + 1);
    // Starts are rebased to the copied glyphs. If 10..12 has the starts 0, 1, 3, 4, copying 11..12
    // takes three glyphs and gives 0, 2, 3.
    for (int32_t k = 0; k <= count; ++k) starts[static_cast<size_t>(k)] = source.glyphIndexOf(a + k) - begin;
    return true;
}

bool GlyphRangeMap::truncateAfter(int32_t i)
{
    if (!(first <= i && i <= last)) return false;
    // The end is looked up before the range shrinks. Cutting the starts 0, 1, 3, 4 of 10..12 after
    // 11 keeps three glyphs and the starts 0, 1, 3. A false answer leaves the map unchanged.
    const int32_t end = glyphIndexOf(i + 1);
    if (end < 0 || static_cast<size_t>(end) > glyphs.size()) return false;
    glyphs.resize(static_cast<size_t>(end));
    last = i;
    count = i - first + 1;
    starts.resize(static_cast<size_t>(count) + 1);
    return true;
}

}  // namespace quor
