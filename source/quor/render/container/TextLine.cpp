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
    lineState.maxWidth = slot.width;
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

void TextLine::addRun(const TextRun &run)
{
    lineState.runs.push_back(run);
    TextRun &added = lineState.runs.back();
    added.line = this;
    if (paragraph) added.updateGlyphRange(paragraph->getLayout());
}

bool __TextLineState::holdsGlyphs() const
{
    if (runs.empty()) return false;
    const TextRun &first = runs.front();
    if (first.firstGlyph < 0 || first.lastGlyph < first.firstGlyph || !first.line || !first.line->paragraph)
        return false;
    const std::vector<GlyphRecord> &glyphs = first.line->paragraph->getLayout().glyphs();
    const size_t at = static_cast<size_t>(first.firstGlyph);
    return at < glyphs.size() && glyphs[at].glyphId != 0;
}

void __TextLineState::refreshRuns()
{
    for (size_t i = 0; i < runs.size(); ++i) {
        TextRun &run = runs[i];
        if (!run.line || !run.line->paragraph) continue;
        const bool hyphenEnd = i + 1 == runs.size() && (run.line->hyphenHistory & 1) != 0;
        run.measure(run.line->paragraph->getLayout(), hyphenEnd);
    }
}

bool widenTextLine(__TextLineState &line, float x)
{
    // Written so that a NaN width widens nothing.
    if (line.holdsGlyphs() || !(x <= line.maxWidth) || !(x > line.width)) return false;
    line.extraWidth += x - line.width + 1e-4f;
    line.width = x;
    line.refreshRuns();
    return true;
}

}  // namespace quor
