#include "render/text/TextCursor.h"

#include <algorithm>

#include "PropertyValue.h"

namespace quor {

void TextCursor::init(std::vector<TextRun> *over, GlyphRecord *glyphRecords, CharRecord *charRecords,
                      int32_t characters, int32_t glyphTotal)
{
    runs = over;
    glyphs = glyphRecords;
    chars = charRecords;
    charCount = std::max(characters, 0);
    glyphCount = std::max(glyphTotal, 0);
    run = 0;
    markChar = markGlyph = -1;
    runNobreak = -1;
    cluster = ClusterSpan();
    moved = false;
    atStart = true;
    atEnd = !hasRuns();
    if (!hasRuns()) {
        firstChar = firstGlyph = 0;
        lastChar = lastGlyph = -1;
        character = glyph = 0;
        return;
    }
    firstChar = runs->front().firstChar;
    lastChar = std::min(runs->back().lastChar, charCount - 1);
    firstGlyph = runs->front().firstGlyph;
    lastGlyph = std::min(runs->back().lastGlyph, glyphCount - 1);
    character = firstChar;
    glyph = firstGlyph;
}

int32_t TextCursor::clusterAt(int32_t charIndex)
{
    cluster = ClusterSpan();
    return clusterOfChar(charIndex, chars, 0, charCount - 1, glyphs, glyphCount - 1, cluster);
}

void TextCursor::runOfGlyph()
{
    int32_t count = static_cast<int32_t>(runs->size());
    int32_t before = run;
    while (run < count - 1 && glyph > (*runs)[run].lastGlyph) ++run;
    while (run > 0 && glyph < (*runs)[run].firstGlyph) --run;
    if (run != before) runNobreak = -1;
}

void TextCursor::runOfChar()
{
    int32_t count = static_cast<int32_t>(runs->size());
    int32_t before = run;
    while (run < count - 1 && character > (*runs)[run].lastChar) ++run;
    while (run > 0 && character < (*runs)[run].firstChar) --run;
    if (run != before) runNobreak = -1;
}

void TextCursor::seek(int32_t charIndex)
{
    if (!hasRuns() || lastChar < firstChar) return;
    character = std::max(firstChar, std::min(charIndex, lastChar));
    runOfChar();
    clusterAt(character);
    glyph = cluster.firstGlyph >= 0 ? cluster.firstGlyph : glyph;
    runOfGlyph();
    atStart = glyph == 0;
    atEnd = glyph > lastGlyph;
}

bool TextCursor::stepGlyph(int32_t delta)
{
    bool forward = delta > 0;
    if (!hasRuns() || (forward ? glyph >= lastGlyph : glyph <= firstGlyph)) {
        (forward ? atEnd : atStart) = true;
        return false;
    }
    glyph += forward ? 1 : -1;
    (forward ? atStart : atEnd) = false;
    moved = true;
    runOfGlyph();
    cluster = ClusterSpan();
    if (clusterOfGlyph(glyph, chars, 0, charCount - 1, glyphs, 0, glyphCount - 1, cluster) >= 0 && cluster.firstChar >= 0)
        character = cluster.firstChar;
    return true;
}

bool TextCursor::stepChar(int32_t delta)
{
    bool forward = delta > 0;
    if (!hasRuns() || (forward ? character >= lastChar : character <= firstChar)) {
        (forward ? atEnd : atStart) = true;
        return false;
    }
    character += forward ? 1 : -1;
    (forward ? atStart : atEnd) = false;
    moved = true;
    runOfChar();
    if (clusterAt(character) >= 0 && cluster.firstGlyph >= 0) glyph = cluster.firstGlyph;
    return true;
}

namespace {

bool styleIsNobreak(const TextRun &run)
{
    if (!run.style) return false;
    quorsdk::PropertyValue value = run.style->getProperty(quorsdk::kSym_nobreak);
    return value.isBool() && value.isTrue();
}

}  // namespace

bool TextCursor::runIsNobreak()
{
    if (!hasRuns() || run >= static_cast<int32_t>(runs->size())) return false;
    if (runNobreak < 0) runNobreak = styleIsNobreak((*runs)[run]) ? 1 : 0;
    return runNobreak == 1;
}

bool TextCursor::nobreakAt(int32_t charIndex)
{
    if (runIsNobreak()) return true;
    if (!hasRuns()) return false;
    for (size_t r = static_cast<size_t>(run) + 1; r < runs->size() && (*runs)[r].firstChar <= charIndex; ++r)
        if (styleIsNobreak((*runs)[r])) return true;
    return false;
}

RenderPropertyListPtr TextCursor::runStyle() const
{
    if (!hasRuns() || run >= static_cast<int32_t>(runs->size())) return RenderPropertyListPtr();
    const RenderPropertyListPtr &style = (*runs)[run].style;
    if (style) style->checkGeneration();
    return style;
}

TextCursor TextCursor::copy() const
{
    TextCursor out = *this;
    out.cluster = ClusterSpan();
    return out;
}

}  // namespace quor
