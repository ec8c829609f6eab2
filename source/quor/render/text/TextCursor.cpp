/*
 * Walks shaped text by glyph, character or word and measures pieces of it, over run, glyph and
 * character arrays that it borrows. init or initLine must set the arrays and bounds first. The
 * steps then keep run, character, glyph and cluster together, going from characters to glyphs and
 * back through the cluster lookup, while two flags tell when an end is reached. Word steps rely on
 * the word flags and white space of the characters. The measuring methods leave the position
 * alone.
 */
#include "render/text/TextCursor.h"

#include <algorithm>

#include "PropertyValue.h"
#include "render/container/TextLine.h"
#include "services/Services.h"

namespace quor {

void TextCursor::init(std::vector<TextRun> *over, GlyphRecord *glyphRecords, CharRecord *charRecords,
                      int32_t characters, int32_t glyphTotal)
{
    runs = over;
    glyphs = glyphRecords;
    chars = charRecords;
    // Negative counts become 0, so the last valid index is -1 and the ranges below come out empty.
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
    // Runs may reach past the arrays; the bounds stop at the last record that exists.
    lastChar = std::min(runs->back().lastChar, charCount - 1);
    firstGlyph = runs->front().firstGlyph;
    lastGlyph = std::min(runs->back().lastGlyph, glyphCount - 1);
    character = firstChar;
    glyph = firstGlyph;
}

int32_t TextCursor::clusterAt(int32_t charIndex)
{
    // Cleared first, so a failed lookup does not leave the previous cluster behind.
    cluster = ClusterSpan();
    return clusterOfChar(charIndex, chars, 0, charCount - 1, glyphs, glyphCount - 1, cluster);
}

// Searches outwards from the current run, so a single step is cheap, and stops at the first or
// last run for glyphs beyond them. The cached no-break answer belongs to one run and is dropped
// when the run changes.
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
    // A character without a glyph keeps the previous glyph, and the run is then settled by that
    // glyph.
    glyph = cluster.firstGlyph >= 0 ? cluster.firstGlyph : glyph;
    runOfGlyph();
    atStart = glyph == 0;
    atEnd = glyph > lastGlyph;
}

// Only the sign of delta counts: one call moves one glyph. At the bound it sets the flag and
// leaves the position as it was.
bool TextCursor::stepGlyph(int32_t delta)
{
    bool forward = delta > 0;
    if (!hasRuns() || (forward ? glyph >= lastGlyph : glyph <= firstGlyph)) {
        (forward ? atEnd : atStart) = true;
        return false;
    }
    glyph += forward ? 1 : -1;
    (forward ? atStart : atEnd) = false;
    // Tells the word steps that the cursor may now stand inside a word.
    moved = true;
    runOfGlyph();
    cluster = ClusterSpan();
    // The character becomes the first of the glyph's cluster, so stepping through several glyphs
    // of one cluster keeps the same character.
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
    // Inside a ligature the glyph stays put: stepping over characters 2, 3 and 4 of one cluster
    // gives its first glyph each time.
    if (clusterAt(character) >= 0 && cluster.firstGlyph >= 0) glyph = cluster.firstGlyph;
    return true;
}

void TextCursor::initLine(const TextLine *line, TextLayout &layout, std::vector<TextRun> *over, bool toEnd)
{
    // Limited before the cast, as a larger size would not fit the 32-bit index.
    int32_t characters = static_cast<int32_t>(std::min<size_t>(layout.chars().size(), INT32_MAX));
    int32_t glyphTotal =
        std::min(layout.getGlyphCount(), static_cast<int32_t>(std::min<size_t>(layout.glyphs().size(), INT32_MAX)));
    // A negative first glyph marks a run whose glyph range is not set yet. It must be filled in
    // before init takes the glyph bounds from the runs.
    if (over)
        for (TextRun &r : *over)
            if (r.firstGlyph < 0) r.updateGlyphRange(layout);
    init(over, layout.glyphs().data(), layout.chars().data(), characters, glyphTotal);
    if (line && line->lastCharIndex >= line->firstCharIndex) {
        // The line narrows only the character bounds; the glyph bounds stay those of the runs.
        firstChar = std::max(firstChar, line->firstCharIndex);
        lastChar = std::min(lastChar, line->lastCharIndex);
    }
    if (!hasRuns() || !chars || lastChar < firstChar || firstChar < 0) {
        // Both flags are set, as there is nothing to walk in either direction.
        atEnd = atStart = true;
        return;
    }
    placeAt(toEnd ? lastChar : firstChar);
    // placeAt leaves the flags alone, so they are set here. At the end, atEnd makes previousWord
    // start after lastChar and so include the last word.
    atStart = !toEnd;
    atEnd = toEnd;
}

// Expects runs in character order and at least one of them; an index past the last run answers the
// last run.
int32_t TextCursor::runOf(int32_t charIndex) const
{
    int32_t count = static_cast<int32_t>(runs->size());
    for (int32_t r = 0; r < count; ++r)
        if (charIndex <= (*runs)[r].lastChar) return r;
    return count - 1;
}

// Takes the highest ascent and the lowest descent: ascents 10 and 12 with descents -3 and -2 give
// 12 and -3, a height of 15 for callers that subtract.
void TextCursor::runHeights(int32_t first, int32_t last, float &ascent, float &descent) const
{
    ascent = (*runs)[first].ascent;
    descent = (*runs)[first].descent;
    for (int32_t r = first + 1; r <= last; ++r) {
        ascent = std::max(ascent, (*runs)[r].ascent);
        descent = std::min(descent, (*runs)[r].descent);
    }
}

ClusterSpan TextCursor::spanOf(int32_t charIndex) const
{
    ClusterSpan span;
    clusterOfChar(charIndex, chars, 0, charCount - 1, glyphs, glyphCount - 1, span);
    // A character without a usable cluster stands for itself, while an unusable glyph range
    // becomes -1, which callers test before they index glyphs.
    if (span.firstChar < 0 || span.lastChar < span.firstChar) span.firstChar = span.lastChar = charIndex;
    if (span.firstGlyph > span.lastGlyph || span.lastGlyph >= glyphCount) span.firstGlyph = span.lastGlyph = -1;
    return span;
}

// Unlike seek, picks the run by character and neither clamps nor touches the flags, so callers
// pass an index within bounds and set the flags themselves.
void TextCursor::placeAt(int32_t charIndex)
{
    character = charIndex;
    int32_t before = run;
    run = runOf(charIndex);
    if (run != before) runNobreak = -1;
    cluster = spanOf(charIndex);
    if (cluster.firstGlyph >= 0) glyph = cluster.firstGlyph;
}

void TextCursor::boxWord(int32_t first, int32_t last, CursorWord &word) const
{
    ClusterSpan head = spanOf(first);
    ClusterSpan tail = spanOf(last);
    if (head.firstGlyph >= 0) word.x = glyphs[head.firstGlyph].x;
    if (tail.lastGlyph >= 0) {
        // The right edge is the last pixel covered, hence the one taken off and added back: x 10
        // and a last glyph at 30 with advance 8 give right 37 and width 28.
        float right = glyphs[tail.lastGlyph].x + glyphs[tail.lastGlyph].advance - 1.0f;
        word.width = right - word.x + 1.0f;
    }
    float ascent = 0, descent = 0;
    runHeights(runOf(first), runOf(last), ascent, descent);
    word.ascent = ascent;
    word.height = ascent - descent;
    word.firstChar = first;
    word.count = last - first + 1;
    word.flags = 0;
    // A word cut off by the cursor's bounds lacks the flag on that side, which tells a piece from
    // a whole word.
    if (chars[first].flags & kCharWordStart) word.flags |= TextWord::kStartsWord;
    if (chars[last].flags & kCharWordEnd) word.flags |= TextWord::kEndsWord;
}

bool TextCursor::nextWord(CursorWord &word)
{
    word = CursorWord();
    if (!hasRuns() || !chars || lastChar < firstChar || firstChar < 0) {
        atEnd = true;
        return false;
    }
    if (atEnd) return false;
    int32_t at = std::max(character, firstChar);
    // Moved into a word by the other steps: that word is behind.
    if (moved && at > firstChar && at <= lastChar && !isWhite(at) && !(chars[at].flags & kCharWordStart) &&
        !isWhite(at - 1) && !(chars[at - 1].flags & kCharWordEnd)) {
        while (at <= lastChar && !(chars[at].flags & kCharWordEnd)) ++at;
        // Steps over the word's last character, so the search goes on after the word.
        ++at;
    }
    while (at <= lastChar && isWhite(at)) ++at;
    if (at > lastChar) {
        placeAt(lastChar);
        atEnd = true;
        return false;
    }
    // The word ends at its end flag or at the last character in bounds, whichever comes first.
    int32_t last = at;
    while (last < lastChar && !(chars[last].flags & kCharWordEnd)) ++last;
    boxWord(at, last, word);
    // Skipping the white space now lets atEnd be set along with the last word. For "ab cd" the
    // first call returns 0..1 and places the cursor at 3; the second returns 3..4 and sets atEnd.
    at = last + 1;
    while (at <= lastChar && isWhite(at)) ++at;
    placeAt(std::min(at, lastChar));
    atEnd = at > lastChar;
    atStart = false;
    moved = true;
    return true;
}

bool TextCursor::previousWord(CursorWord &word)
{
    word = CursorWord();
    if (!hasRuns() || !chars || lastChar < firstChar || firstChar < 0) {
        atStart = true;
        return false;
    }
    // The word ends before this character.
    int32_t end = atEnd ? lastChar + 1 : std::min(character, lastChar + 1);
    // From the middle of a word, goes back to its start so that the word before it is returned: at
    // character 4 of "ab cd", end becomes 3 and the word found is 0..1.
    if (moved && end > firstChar && end <= lastChar && !isWhite(end) && !(chars[end].flags & kCharWordStart) &&
        !isWhite(end - 1) && !(chars[end - 1].flags & kCharWordEnd)) {
        while (end > firstChar && !(chars[end].flags & kCharWordStart)) --end;
    }
    int32_t last = end - 1;
    while (last >= firstChar && isWhite(last)) --last;
    if (last < firstChar) {
        placeAt(firstChar);
        atStart = true;
        atEnd = false;
        return false;
    }
    int32_t first = last;
    while (first > firstChar && !(chars[first].flags & kCharWordStart)) --first;
    // Widened to the start of the cluster so the cursor does not land inside a ligature, but not
    // past the lower bound.
    first = std::max(firstChar, spanOf(first).firstChar);
    boxWord(first, last, word);
    placeAt(first);
    // Looks past the white space before the word, so atStart is set as soon as no earlier word
    // remains.
    int32_t before = first - 1;
    while (before >= firstChar && isWhite(before)) --before;
    atStart = before < firstChar;
    atEnd = false;
    moved = true;
    return true;
}

int32_t TextCursor::charAt(float x) const
{
    if (!hasRuns() || !chars || !glyphs || firstGlyph < 0) return -1;
    for (int32_t g = firstGlyph; g <= lastGlyph && g < glyphCount; ++g) {
        float left = glyphs[g].x;
        float advance = glyphs[g].advance;
        // The right edge belongs to the next glyph. A glyph with no advance cannot match, so the
        // division below never sees 0.
        if (!(x >= left && x < left + advance)) continue;
        ClusterSpan span;
        clusterOfGlyph(g, chars, 0, charCount - 1, glyphs, 0, glyphCount - 1, span);
        if (span.firstChar < 0) return -1;
        int32_t count = span.lastChar - span.firstChar + 1;
        // A ligature shares its width among its characters.
        if (count > 1 && span.firstGlyph == span.lastGlyph) {
            // A three-character ligature at 20 with advance 30, hit at 35: 15 / 30 * 3 is 1.5, so
            // the second character is answered. The clamp guards against rounding at the edge.
            int32_t k = static_cast<int32_t>((x - left) / advance * static_cast<float>(count));
            return span.firstChar + std::max(0, std::min(k, count - 1));
        }
        return span.firstChar;
    }
    return -1;
}

RangeMeasure TextCursor::measureRange(int32_t first, int32_t count) const
{
    RangeMeasure out;
    if (!hasRuns() || !chars || count <= 0 || lastChar < firstChar) return out;
    int32_t from = std::max(first, firstChar);
    // Added in 64 bits so that a very large count, meant as "to the end", cannot overflow before
    // it is cut to lastChar.
    int32_t to = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(first) + count - 1, lastChar));
    if (to < from) return out;
    ClusterSpan head = spanOf(from);
    ClusterSpan tail = spanOf(to);
    if (head.firstGlyph >= 0) out.x = glyphs[head.firstGlyph].x;
    // Whole clusters are measured, so a range that covers part of a ligature gets the ligature's
    // full width.
    if (tail.lastGlyph >= 0) out.width = glyphs[tail.lastGlyph].x + glyphs[tail.lastGlyph].advance - out.x;
    float ascent = 0, descent = 0;
    runHeights(runOf(from), runOf(to), ascent, descent);
    out.height = ascent - descent;
    return out;
}

void TextCursor::fillWord(const CursorWord &word, WordGlyphs &out) const
{
    // Emptied before the checks, so a reused output never keeps an earlier word's content.
    out.codePoints.clear();
    out.glyphs.clear();
    if (!hasRuns() || !chars || word.count <= 0) return;
    int32_t from = std::max(word.firstChar, 0);
    int32_t to = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(word.firstChar) + word.count - 1, charCount - 1));
    if (to < from) return;
    for (int32_t c = from; c <= to; ++c) out.codePoints.push_back(static_cast<char32_t>(chars[c].codePoint));
    int32_t firstG = spanOf(from).firstGlyph;
    int32_t lastG = spanOf(to).lastGlyph;
    // The code points stay even when the word has no usable glyphs.
    if (firstG < 0 || lastG < firstG) return;
    // Glyphs are visited in rising order, so the run index only moves forward.
    size_t r = 0;
    for (int32_t g = firstG; g <= lastG; ++g) {
        const GlyphRecord &record = glyphs[g];
        GlyphBox box;
        box.glyphId = record.glyphId;
        box.x = record.x;
        box.y = record.y;
        box.advance = record.advance;
        while (r + 1 < runs->size() && g > (*runs)[r].lastGlyph) ++r;
        // Inline boxes are not asked for a font; their glyphs keep the bounds that GlyphBox starts
        // with.
        FontInstance *font = (*runs)[r].kind != TextRun::kInlineBox ? (*runs)[r].getFontInstance() : nullptr;
        GlyphMetrics metrics;
        if (font && font->getGlyphMetrics(record.glyphId, metrics) == 1001) {
            box.boundsWidth = static_cast<float>(metrics.width);
            box.boundsHeight = static_cast<float>(metrics.height);
        }
        out.glyphs.push_back(box);
    }
}

namespace {

// A missing style, or a value that is not a boolean, counts as breakable.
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
    // Looked up once per run: -1 means not asked yet, and the methods that change the run set it
    // back to that.
    if (runNobreak < 0) runNobreak = styleIsNobreak((*runs)[run]) ? 1 : 0;
    return runNobreak == 1;
}

// Checks the current run, then each later run that starts at or before charIndex. Runs before the
// cursor are not looked at, so the index should lie at or after it.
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
    // The style's generation is checked before the caller gets to read it.
    if (style) style->checkGeneration();
    return style;
}

// The copy walks the same borrowed arrays from the same position; only the cluster is cleared, to
// be found again by the next step.
TextCursor TextCursor::copy() const
{
    TextCursor out = *this;
    out.cluster = ClusterSpan();
    return out;
}

}  // namespace quor
