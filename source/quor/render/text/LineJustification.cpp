// Justifying a built line again: its glyphs measured as they now stand, the stretch that is
// still free worked out as line filling does, and spread by the line.
#include <algorithm>

#include "PropertyValue.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLayout.h"
#include "render/container/TextLine.h"
#include "render/text/LineFill.h"
#include "render/text/TextCursor.h"

namespace quor {

namespace {

// How far a glyph may hang out of the line: the smaller of its advance and the hyphen width
// of its run's font; 0 for characters that do not hang or without hanging punctuation.
float hangOf(bool hang, char32_t c, float advance, FontInstance *font)
{
    if (!hang || !font || !isHangingPunctuation(c)) return 0;
    return std::min(advance, font->getHyphenWidth());
}

}  // namespace

void TextLayout::justifyLine(TextLine &line)
{
    if (!line.paragraph || m_runs.empty() || m_chars.empty()) return;
    bool hang = false;
    if (m_paragraphStyle) {
        const quorsdk::PropertyValue value = m_paragraphStyle->getProperty(quorsdk::kSym_hang_punctuation);
        hang = value.isBool() && value.isTrue();
    }
    const int32_t charTotal = static_cast<int32_t>(std::min<size_t>(m_chars.size(), INT32_MAX));
    const int32_t glyphTotal = std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    TextCursor cursor;
    cursor.init(&m_runs, m_glyphs.data(), m_chars.data(), charTotal, glyphTotal);
    cursor.seek(line.firstCharIndex);

    SpacingAccumulator spacing;
    double t = 0, trailing = 0, trailingHang = 0, leadingHang = 0;
    bool first = true;
    while (!cursor.atEnd && cursor.character <= line.lastCharIndex && cursor.glyph >= 0 && cursor.glyph < glyphTotal &&
           cursor.character >= 0 && cursor.character < charTotal) {
        const TextRun &run = m_runs[static_cast<size_t>(cursor.run)];
        FontInstance *font = run.isText() ? run.getFontInstance() : nullptr;
        const float advance = m_glyphs[cursor.glyph].advance;
        const CharRecord &record = m_chars[cursor.character];
        const char32_t c = static_cast<char32_t>(record.codePoint);
        t += advance;
        if (first) {
            leadingHang = std::min<double>(t, hangOf(hang, c, advance, font));
            first = false;
        } else if (isWhiteSpaceChar(c)) {
            ++spacing.trailingSpaces;
            trailing += advance;
        } else {
            spacing.closeWord();
            trailing = 0;
            trailingHang = hangOf(hang, c, advance, font);
        }
        if (record.flags & kCharClusterEnd) spacing.currentLetter += run.getFontSize();
        if (record.flags & kCharWordSpace) {
            if (font) spacing.currentWord += font->getSpaceWidth();
        } else {
            // The line's end is fixed: every other character is a place the line could end.
            spacing.commit();
            spacing.trailingSpacesAtBreak = spacing.trailingSpaces;
        }
        if (!cursor.nextGlyph()) break;
    }

    FillResult result;
    result.width = static_cast<float>(t);
    result.trailing = static_cast<float>(trailing);
    result.leadingHang = static_cast<float>(leadingHang);
    result.trailingHang = static_cast<float>(trailingHang);
    result.available = line.getContentWidth();
    computeJustification(result, spacing);
    double word = spacing.wordRatio();
    // A stretch above twice the spaces is spread thinly rather than in full.
    if (word > 2.0) word = 0.5;
    line.expandSpacing(static_cast<float>(word), static_cast<float>(spacing.letterRatio()));
}

}  // namespace quor
