// A position in a paragraph layout's records, walked glyph by glyph or character by
// character over a vector of runs (the layout's or a line's). The records and runs must
// outlive the cursor and keep their size while it walks.
#ifndef QUOR_RENDER_TEXT_TEXTCURSOR_H
#define QUOR_RENDER_TEXT_TEXTCURSOR_H

#include <cstdint>
#include <vector>

#include "render/container/TextLayout.h"
#include "render/text/ClusterMap.h"

namespace quor {

class TextCursor {
public:
    // Over all runs, at the first run's first character and glyph.
    void init(std::vector<TextRun> *runs, GlyphRecord *glyphs, CharRecord *chars, int32_t charCount,
              int32_t glyphCount);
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
    void runOfGlyph();
    void runOfChar();
    int32_t clusterAt(int32_t charIndex);
    bool stepGlyph(int32_t delta);
    bool stepChar(int32_t delta);
};

}  // namespace quor

#endif
