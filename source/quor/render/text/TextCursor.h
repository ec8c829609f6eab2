// A position in a paragraph layout's records, walked glyph by glyph or character by
// character over a vector of runs (the layout's or a line's). The records and runs must
// outlive the cursor and keep their size while it walks.
#ifndef QUOR_RENDER_TEXT_TEXTCURSOR_H
#define QUOR_RENDER_TEXT_TEXTCURSOR_H

#include <cstdint>
#include <vector>

#include "render/container/TextLayout.h"
#include "render/text/ClusterMap.h"
#include "render/text/LineBreakHelper.h"
#include "interface/TextWord.h"

namespace quor {

class FontInstance;

// A word of a line: x of its first glyph, width to the right edge of its last glyph,
// height (the largest run ascent less the smallest run descent over the runs it crosses)
// and that ascent, its characters and flags (TextWord::kStartsWord and kEndsWord).
struct CursorWord {
    float x = 0;
    float width = 0;
    float height = 0;
    float ascent = 0;
    int32_t firstChar = 0;
    int32_t count = 0;
    uint8_t flags = 0;
};

// The code points and glyph boxes of a word.
struct WordGlyphs {
    std::vector<char32_t> codePoints;
    std::vector<GlyphBox> glyphs;
};

// A span of the line: x of its first glyph, width to the right edge of its last glyph and
// the height of the runs it crosses.
struct RangeMeasure {
    float x = 0;
    float height = 0;
    float width = 0;
};

class TextCursor {
public:
    // Over all runs, at the first run's first character and glyph.
    void init(std::vector<TextRun> *runs, GlyphRecord *glyphs, CharRecord *chars, int32_t charCount,
              int32_t glyphCount);
    // Over a line's runs (characters and glyphs of the layout), at the first run's first
    // character or, atEnd, the last run's last; an empty line is at its end and its start.
    void initLine(const TextLine *line, TextLayout &layout, std::vector<TextRun> *runs, bool atEnd);
    // The word after (before) the cursor, white space skipped; false with an empty word when
    // the line has no more. The cursor ends after (before) the word and the white space
    // beside it. A cursor moved into a word by the other steps takes the next (previous)
    // whole word.
    bool nextWord(CursorWord &word);
    bool previousWord(CursorWord &word);
    // The character at x in the line (a ligature's width shared by its characters); -1
    // outside the line's glyphs.
    int32_t charAt(float x) const;
    // Characters first .. first + count - 1 of the line.
    RangeMeasure measureRange(int32_t first, int32_t count) const;
    // The word's code points and glyph boxes (bounds from the font of each glyph's run).
    void fillWord(const CursorWord &word, WordGlyphs &out) const;
    // The run holding the character becomes current (past the last run: its last
    // character), the glyph the first of the character's cluster.
    void seek(int32_t charIndex);
    // One glyph or character forward or back; false (atEnd or atStart set, the position
    // kept) past either end.
    bool nextGlyph() { return stepGlyph(1); }
    bool previousGlyph() { return stepGlyph(-1); }
    bool nextChar() { return stepChar(1); }
    bool previousChar() { return stepChar(-1); }
    // The current run's nobreak, cached until the run changes; false past the last run.
    bool runIsNobreak();
    // The current run, or a later one that begins at or before the character, is nobreak.
    bool nobreakAt(int32_t charIndex);
    // The current run's style, brought up to date; empty past the runs.
    RenderPropertyListPtr runStyle() const;
    // Every field but the cluster.
    TextCursor copy() const;

    std::vector<TextRun> *runs = nullptr;
    int32_t run = 0;
    GlyphRecord *glyphs = nullptr;
    int32_t glyph = 0;
    int32_t glyphCount = 0;
    CharRecord *chars = nullptr;
    int32_t character = 0;
    int32_t charCount = 0;
    int32_t firstChar = 0;
    int32_t lastChar = -1;
    int32_t firstGlyph = 0;
    int32_t lastGlyph = -1;
    // Where the line filler started the current line; -1 when reset.
    int32_t markChar = -1;
    int32_t markGlyph = -1;
    ClusterSpan cluster;
    // -1 unknown, 0 no, 1 yes.
    int32_t runNobreak = -1;
    bool atEnd = false;
    bool atStart = false;
    bool moved = false;

private:
    bool hasRuns() const { return runs && !runs->empty(); }
    bool isWhite(int32_t c) const { return (chars[c].flags & kCharWhiteSpace) != 0; }
    // The run holding the character (the nearest one), from the current run on.
    int32_t runOf(int32_t charIndex) const;
    // Largest ascent and smallest descent of runs first..last.
    void runHeights(int32_t first, int32_t last, float &ascent, float &descent) const;
    // The cluster of the character within the records.
    ClusterSpan spanOf(int32_t charIndex) const;
    // Places the cursor on the character (glyph and run following).
    void placeAt(int32_t charIndex);
    // Fills the word's box over characters first..last.
    void boxWord(int32_t first, int32_t last, CursorWord &word) const;
    void runOfGlyph();
    void runOfChar();
    int32_t clusterAt(int32_t charIndex);
    bool stepGlyph(int32_t delta);
    bool stepChar(int32_t delta);
};

}  // namespace quor

#endif
