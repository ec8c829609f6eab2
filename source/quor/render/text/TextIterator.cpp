// The text iterator over the text lines of a content: words and clusters in page coordinates,
// walked with a text cursor line by line.
#include "interface/TextIterator.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/text/ClusterMap.h"
#include "render/text/TextCursor.h"

namespace quor {

// Walks the text lines of a container and hands out their words and clusters in page coordinates.
// The constructor collects the lines once; after that nextWord, previousWord and nextCluster all
// move the same cursor and line index, so mixed calls continue from one shared position. Going
// forward, advanceLine changes lines when the cursor has run off the current one; previousWord
// steps back by itself. Positions come from the cursor relative to the line and are shifted by the
// line's place and the summed origin of its ancestors. nextCluster refills one TextCluster on each
// call, so a returned cluster holds its content only until the next call.
TextCluster::~TextCluster()
{
    std::free(codePoints);
    std::free(glyphs);
    if (extension) {
        std::free(extension->first);
        std::free(extension->second);
        std::free(extension->third);
        std::free(extension);
    }
}

// Grows each buffer to exactly the size asked for and never shrinks it. The result of realloc goes
// into a separate pointer first, because on failure the old block is still valid and must stay
// owned with its old capacity.
bool TextCluster::reserve(uint32_t codePointsNeeded, uint32_t glyphsNeeded)
{
    if (codePointsNeeded > codePointCapacity) {
        void *grown = std::realloc(codePoints, codePointsNeeded * sizeof(uint32_t));
        if (!grown) return false;
        codePoints = static_cast<uint32_t *>(grown);
        codePointCapacity = codePointsNeeded;
    }
    if (glyphsNeeded > glyphCapacity) {
        void *grown = std::realloc(glyphs, glyphsNeeded * sizeof(GlyphBox));
        if (!grown) return false;
        glyphs = static_cast<GlyphBox *>(grown);
        glyphCapacity = glyphsNeeded;
    }
    return true;
}

// Holds plain pointers to the container's lines, and its cursor points into their runs, so the
// lines must stay alive and unchanged while the iterator is used.
class TextIteratorImpl : public TextIterator {
public:
    explicit TextIteratorImpl(Container *content);

    bool nextWord(TextWord *word) override;
    bool previousWord(TextWord *word) override;
    bool getWordText(const TextWord *word, uint32_t *buffer, uint32_t maxChars) override;
    const IRun *getCurrentRun() override;
    const TextCluster *nextCluster(bool skipSpaces, bool *runChanged) override;

private:
    // True once the index is past the last line; it says nothing about the cursor's place within a
    // line.
    bool atLineEnd() const { return m_currentLine >= m_lines.size(); }
    TextLine *line() const { return atLineEnd() ? nullptr : m_lines[m_currentLine]; }
    // Places the cursor on the current line, at its start or its end.
    void enterLine(bool atEnd);
    // Moves to the next line when the cursor ran off the current one (or before the first);
    // false past the last line. lineChanged is set when a line was left.
    bool advanceLine(bool *lineChanged);
    // The bottom edge of the current line box in page coordinates and its left edge.
    double lineBottom() const;
    double lineLeft() const;
    // Page coordinates, position id and offset of a word taken on the current line; the box
    // stands on the line's bottom edge, top lifted by rise.
    void placeWord(const CursorWord &taken, float rise, TextWord &word) const;

    Container *m_content;
    std::vector<TextLine *> m_lines;
    size_t m_currentLine = 0;
    TextCursor m_cursor;
    double m_originX = 0;
    double m_originY = 0;
    std::unique_ptr<TextCluster> m_cluster;
    // Set when previousWord ran out on the first line. The line index is then still 0, so the next
    // forward step must enter that line again instead of moving to the second.
    bool m_beforeFirst = false;
    WordGlyphs m_scratch;
};

std::shared_ptr<TextIterator> TextIterator::create(Container *content)
{
    return std::make_shared<TextIteratorImpl>(content);
}

TextIteratorImpl::TextIteratorImpl(Container *content) : m_content(content)
{
    if (content) {
        for (Container *child : content->getChildren()) {
            // Both tests come before the cast, which is unchecked.
            if (!child || child->getKind() != 10 || !child->isTextLine()) continue;
            TextLine *textLine = static_cast<TextLine *>(child);
            if (textLine->providerFlag) continue;
            m_lines.push_back(textLine);
        }
        // Line positions are relative to their parent, so the page origin is the sum over the
        // content and all its ancestors. A content at 10 in a parent at 30 gives 40, and a line at
        // 5 in it starts at 45.
        for (const Container *c = content; c; c = c->getParent()) {
            m_originX += c->getContentLeft();
            m_originY += c->getContentTop();
        }
    }
    if (m_lines.empty())
        m_cursor.atEnd = m_cursor.atStart = true;
    else
        enterLine(false);
}

void TextIteratorImpl::enterLine(bool atEnd)
{
    TextLine *current = line();
    TextLayout *layout = current ? current->getLayout() : nullptr;
    // A line without a layout gets an empty cursor that is at both ends, so walks in either
    // direction pass over it.
    if (!layout) {
        m_cursor = TextCursor();
        m_cursor.atEnd = m_cursor.atStart = true;
        return;
    }
    m_cursor.initLine(current, *layout, &current->lineState.runs, atEnd);
}

bool TextIteratorImpl::advanceLine(bool *lineChanged)
{
    // Still inside a line, so there is nothing to move. Otherwise one line is entered per call; it
    // may turn out empty, which is why the callers ask again in a loop.
    if (!m_cursor.atEnd && !m_beforeFirst) return !atLineEnd();
    if (m_beforeFirst) {
        m_beforeFirst = false;
    } else if (!atLineEnd()) {
        ++m_currentLine;
        if (lineChanged) *lineChanged = true;
    }
    if (atLineEnd()) return false;
    enterLine(false);
    return true;
}

// Needs a current line, as do lineLeft and placeWord; none of them checks for null. With an origin
// of 100, a line top of 20 and a height of 12 the result is 132, and a rise of 10 puts a word's
// top at 122.
double TextIteratorImpl::lineBottom() const
{
    const TextLine *current = line();
    return static_cast<double>(current->getContentTop()) + m_originY + current->getContentHeight();
}

double TextIteratorImpl::lineLeft() const { return static_cast<double>(line()->getContentLeft()) + m_originX; }

void TextIteratorImpl::placeWord(const CursorWord &taken, float rise, TextWord &word) const
{
    const TextLine *current = line();
    const __RenderParagraph *paragraph = current->paragraph.get();
    word.x = static_cast<float>(static_cast<double>(taken.x) + lineLeft());
    word.y = static_cast<float>(lineBottom() - rise);
    word.width = taken.width;
    word.height = taken.height;
    word.positionId = paragraph ? static_cast<int32_t>(paragraph->getPositionId()) : 0;
    // The offset counts from the paragraph's base offset; getWordText subtracts the same base to
    // get back to the character index.
    word.offset = taken.firstChar + (paragraph ? paragraph->formatting().baseOffset : 0);
    word.length = static_cast<uint16_t>(std::min<int32_t>(taken.count, UINT16_MAX));
}

bool TextIteratorImpl::nextWord(TextWord *word)
{
    if (!word) return false;
    for (;;) {
        if (!advanceLine(nullptr)) break;
        // Read before the word is taken, since taking it moves the cursor and clears the evidence.
        const bool first = m_cursor.atStart && !m_cursor.moved;
        CursorWord taken;
        if (!m_cursor.nextWord(taken)) {
            // A line without more words: the cursor is at its end, the next line follows.
            m_cursor.atEnd = true;
            continue;
        }
        placeWord(taken, taken.height, *word);
        // The upper four bits of the caller's flags survive; the lower two come from the cursor.
        word->flags = static_cast<uint8_t>((word->flags & 0xF0) | (taken.flags & 0x03));
        if (first) word->flags |= TextWord::kFirstOnLine;
        if (m_cursor.atEnd) word->flags |= TextWord::kLastOnLine;
        return true;
    }
    word->offset = 0;
    word->length = 0;
    return false;
}

bool TextIteratorImpl::previousWord(TextWord *word)
{
    if (!word) return false;
    for (;;) {
        // After a forward walk has run out, the index is one past the last line, so stepping back
        // by one lands on the last line, entered at its end.
        if (m_cursor.atStart || atLineEnd()) {
            if (m_currentLine == 0 || m_lines.empty()) {
                m_beforeFirst = true;
                break;
            }
            --m_currentLine;
            enterLine(true);
        }
        const bool last = m_cursor.atEnd && !m_cursor.moved;
        CursorWord taken;
        if (!m_cursor.previousWord(taken)) {
            m_cursor.atStart = true;
            continue;
        }
        placeWord(taken, taken.ascent, *word);
        word->flags = static_cast<uint8_t>((word->flags & 0xF0) | (taken.flags & 0x03));
        if (m_cursor.atStart) word->flags |= TextWord::kFirstOnLine;
        if (last) word->flags |= TextWord::kLastOnLine;
        return true;
    }
    word->offset = 0;
    word->length = 0;
    return false;
}

bool TextIteratorImpl::getWordText(const TextWord *word, uint32_t *buffer, uint32_t maxChars)
{
    if (!word) return false;
    const TextLine *current = line();
    const __RenderParagraph *paragraph = current ? current->paragraph.get() : nullptr;
    TextLayout *layout = current ? current->getLayout() : nullptr;
    // The line index moves only when a further word is asked for, so a word just taken still
    // belongs to the current line here.
    if (!paragraph || !layout || static_cast<int32_t>(paragraph->getPositionId()) != word->positionId) return false;
    // The word must lie within the paragraph's characters: a stale or forged record reads
    // nothing outside them.
    const int64_t first = static_cast<int64_t>(word->offset) - paragraph->formatting().baseOffset;
    const int64_t count = static_cast<int64_t>(layout->chars().size());
    if (first < 0 || first >= count || (word->length > 0 && first + word->length > count)) return false;
    const int64_t n = std::min<int64_t>(maxChars, word->length);
    // Without a buffer the call only checks that the word is valid.
    if (!buffer) return true;
    const CharRecord *chars = layout->chars().data();
    for (int64_t i = 0; i < n; ++i) buffer[i] = static_cast<uint32_t>(chars[first + i].codePoint);
    buffer[n] = 0;
    return true;
}

const IRun *TextIteratorImpl::getCurrentRun()
{
    if (m_cursor.atEnd || m_beforeFirst || !m_cursor.runs || m_cursor.runs->empty()) return nullptr;
    if (m_cursor.run < 0 || m_cursor.run >= static_cast<int32_t>(m_cursor.runs->size())) return nullptr;
    return &(*m_cursor.runs)[m_cursor.run];
}

const TextCluster *TextIteratorImpl::nextCluster(bool skipSpaces, bool *runChanged)
{
    if (!m_cluster) m_cluster.reset(new TextCluster);
    bool lineChanged = false;
    if (runChanged) *runChanged = false;
    for (;;) {
        if (!advanceLine(&lineChanged)) return nullptr;
        TextCursor &c = m_cursor;
        int32_t at = c.character;
        // Skipping works on a local index; the cursor itself moves only once the cluster is
        // complete.
        if (skipSpaces)
            while (at <= c.lastChar && (c.chars[at].flags & kCharWhiteSpace)) ++at;
        // An empty cursor has a last character of -1, so it leaves here before its runs are
        // touched.
        if (at > c.lastChar || at < c.firstChar) {
            c.atEnd = true;
            continue;
        }
        const int32_t runCount = static_cast<int32_t>(c.runs->size());
        const int32_t before = c.run;
        while (c.run < runCount - 1 && at > (*c.runs)[c.run].lastChar) ++c.run;
        if (c.run != before) {
            // The cached value belongs to the run just left.
            c.runNobreak = -1;
            if (runChanged) *runChanged = true;
        }
        ClusterSpan span;
        clusterOfChar(at, c.chars, 0, c.charCount - 1, c.glyphs, c.glyphCount - 1, span);
        // When no cluster is found, the character stands as a cluster of its own, so the walk
        // still advances.
        if (span.firstChar < 0 || span.lastChar < span.firstChar) span.firstChar = span.lastChar = at;
        CursorWord range;
        range.firstChar = span.firstChar;
        range.count = span.lastChar - span.firstChar + 1;
        // Code points and glyph boxes, bounds from the run's font (refreshed when stale).
        c.fillWord(range, m_scratch);
        const size_t codes = std::min<size_t>(m_scratch.codePoints.size(), UINT16_MAX);
        const size_t glyphCount = std::min<size_t>(m_scratch.glyphs.size(), UINT16_MAX);
        // On failure the cursor's character has not moved, so a later call tries the same cluster
        // again.
        if (!m_cluster->reserve(static_cast<uint32_t>(codes), static_cast<uint32_t>(glyphCount))) return nullptr;
        for (size_t i = 0; i < codes; ++i) m_cluster->codePoints[i] = static_cast<uint32_t>(m_scratch.codePoints[i]);
        const double left = lineLeft(), bottom = lineBottom();
        for (size_t i = 0; i < glyphCount; ++i) {
            GlyphBox box = m_scratch.glyphs[i];
            box.x = static_cast<float>(static_cast<double>(box.x) + left);
            // The cursor's box y is a distance up from the line's bottom edge, while page y grows
            // downwards.
            box.y = static_cast<float>(bottom - box.y);
            m_cluster->glyphs[i] = box;
        }
        m_cluster->codePointCount = static_cast<uint16_t>(codes);
        m_cluster->glyphCount = static_cast<uint16_t>(glyphCount);
        m_cluster->run = &(*c.runs)[c.run];
        // Past the cluster.
        c.moved = true;
        c.atStart = false;
        // The last cluster only marks the line as finished; the next call then enters the
        // following line.
        if (span.lastChar >= c.lastChar) {
            c.atEnd = true;
        } else {
            c.character = span.lastChar + 1;
            if (span.lastGlyph >= 0) c.glyph = span.lastGlyph + 1;
        }
        // A new line counts as a new run even when the run index is the same, also if empty lines
        // were passed on the way.
        if (lineChanged && runChanged) *runChanged = true;
        return m_cluster.get();
    }
}

}  // namespace quor
