#include "render/container/TextLine.h"

#include <algorithm>

#include "render/container/LineSlot.h"
#include "render/container/RenderParagraph.h"

namespace quor {

TextLine::TextLine(const RenderPropertyListPtr &properties) : Container(properties) {}

TextLine::~TextLine() {}

void TextLine::setUpFromSlot(const __LineSlot &slot)
{
    m_contentWidth = slot.width;
    m_contentHeight = slot.height;
    column = static_cast<uint8_t>(slot.column < 0 ? 0 : slot.column);
    footnoteStart = slot.footnoteStart;
    narrowed = slot.intruded;
    providerFlag = slot.lineFlag;
    const float top = slot.y;
    const float bottom = static_cast<float>(static_cast<double>(slot.y) + slot.height);
    m_offsets.setPlain(EdgeLengths::kTop, std::min(top, bottom));
    m_offsets.setPlain(EdgeLengths::kBottom, std::max(top, bottom));
}

float TextLine::getTopOffset() const { return m_offsets.valueOr0(EdgeLengths::kTop); }

float TextLine::getLeftOffset() const { return m_offsets.valueOr0(EdgeLengths::kLeft); }

float TextLine::getBottomOffset() const { return m_offsets.valueOr0(EdgeLengths::kBottom); }

float TextLine::getBaselinePosition() const
{
    const double halfLeading = (static_cast<double>(height) - (static_cast<double>(ascent) - descent)) / 2;
    return static_cast<float>(getBottomOffset() - std::max(halfLeading, -static_cast<double>(descent)));
}

namespace {

// The first glyph of the cluster holding the character; -1 when none is mapped.
int32_t clusterGlyph(const std::vector<CharRecord> &chars, int32_t index)
{
    for (; index >= 0; --index)
        if (chars[static_cast<size_t>(index)].glyphIndex >= 0) return chars[static_cast<size_t>(index)].glyphIndex;
    return -1;
}

}  // namespace

bool TextLine::measureRange(int32_t first, int32_t count, LineRangeMeasure &out) const
{
    out = LineRangeMeasure();
    if (!paragraph || count <= 0 || lastCharIndex < firstCharIndex) return false;
    const TextLayout &layout = paragraph->getLayout();
    const std::vector<CharRecord> &chars = layout.chars();
    const std::vector<GlyphRecord> &glyphs = layout.glyphs();
    const int64_t charEnd = std::min<int64_t>(lastCharIndex, static_cast<int64_t>(chars.size()) - 1);
    const int64_t from = std::max<int64_t>(first, firstCharIndex);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(first) + count - 1, charEnd);
    const int64_t glyphCount = std::min<int64_t>(layout.getGlyphCount(), static_cast<int64_t>(glyphs.size()));
    if (from > to || firstCharIndex < 0) return false;
    const int32_t lineGlyph = clusterGlyph(chars, firstCharIndex);
    const int32_t startGlyph = clusterGlyph(chars, static_cast<int32_t>(from));
    if (lineGlyph < 0 || startGlyph < 0) return false;
    // The range ends before the glyph of the next cluster that starts after it.
    int64_t endGlyph = glyphCount;
    for (int64_t c = to + 1; c < static_cast<int64_t>(chars.size()); ++c) {
        const int32_t g = chars[static_cast<size_t>(c)].glyphIndex;
        if (g > startGlyph) {
            endGlyph = std::min<int64_t>(g, glyphCount);
            break;
        }
    }
    double x = 0, width = 0;
    for (int64_t g = lineGlyph; g < startGlyph && g < glyphCount; ++g) x += glyphs[static_cast<size_t>(g)].advance;
    for (int64_t g = startGlyph; g < endGlyph; ++g) width += glyphs[static_cast<size_t>(g)].advance;
    out.x = static_cast<float>(x);
    out.width = static_cast<float>(width);
    out.height = ascent - descent;
    return true;
}

}  // namespace quor
