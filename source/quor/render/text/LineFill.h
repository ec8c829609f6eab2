// Line filling: where one line of a paragraph ends (TextLayout::fillLine), with what
// justification needs to know of it, and the hyphenation of the word that did not fit.
#ifndef QUOR_RENDER_TEXT_LINEFILL_H
#define QUOR_RENDER_TEXT_LINEFILL_H

#include <unicode/uchar.h>

#include <cstdint>
#include <memory>

#include "UlxSymbols.h"
#include "render/text/TextCursor.h"
#include "render/text/hyphen/Hyphenator.h"

namespace quor {

class IDocument;

// The last character of the cursor's cluster (the cursor's own when the cluster is unknown).
inline int32_t lastCharOfCluster(const TextCursor &cursor)
{
    return cursor.cluster.lastChar >= cursor.character ? cursor.cluster.lastChar : cursor.character;
}

// Where a line ends. The floats are in layout units: width is the sum of the advances from
// the line start up to and including the cursor's glyph, trailing the white space (and
// letter spacing) at that end, leadingHang and trailingHang how far hanging punctuation at
// the start and the end may stick out, available the width the line was filled into.
struct FillResult {
    TextCursor cursor;
    float width = 0;
    float trailing = 0;
    float available = 0;
    float leadingHang = 0;
    float trailingHang = 0;
    quorsdk::SymbolID alignment = quorsdk::kSym_left;
    // The line ends with a hyphen the layout added.
    bool hyphenated = false;

    // A fresh result: cursor reset, floats 0, alignment left, not hyphenated.
    void reset() { *this = FillResult(); }
    // The line's last character.
    int32_t lastChar() const { return lastCharOfCluster(cursor); }
    // The content's width: width less the trailing white space and both hangs.
    float contentWidth() const { return width - trailing - leadingHang - trailingHang; }
};

// What justification may stretch on a line. While filling, the capacities hold the space
// widths of the committed expandable spaces and the font sizes of the committed clusters,
// the pendings those since the last break taken and the currents those of the white space
// and cluster at the current end; computeJustification turns the capacities into the word
// and letter ratios.
struct SpacingAccumulator {
    double wordCapacity = 0;
    double letterCapacity = 0;
    double pendingWord = 0;
    double pendingLetter = 0;
    double currentWord = 0;
    double currentLetter = 0;
    int32_t trailingSpaces = 0;
    int32_t trailingSpacesAtBreak = 0;

    void clear() { *this = SpacingAccumulator(); }
    // A character other than a space ends the spaces before it: the current word's spacing
    // becomes pending.
    void closeWord()
    {
        pendingWord += currentWord;
        pendingLetter += currentLetter;
        currentWord = currentLetter = 0;
        trailingSpaces = 0;
    }
    // The pendings move into the capacities.
    void commit()
    {
        wordCapacity += pendingWord;
        letterCapacity += pendingLetter;
        pendingWord = pendingLetter = 0;
    }
    double wordRatio() const { return wordCapacity; }
    double letterRatio() const { return letterCapacity; }
};

// The accumulator's capacities become the word ratio (each expandable space grows by the
// ratio times its width) and the letter ratio (each cluster end gains the ratio times its
// font size) that spread the result's free width.
void computeJustification(const FillResult &result, SpacingAccumulator &spacing);

// The hyphenation thresholds of a line whose lines above ended hyphenated as the history
// byte says (bit 0 the line just above): the stretch a justified line may have before its
// next word is hyphenated, and the free width (in font sizes) of other lines.
float hyphenStretchThreshold(uint8_t history);
float hyphenSpaceThreshold(uint8_t history);

// The glyphs line filling has stepped over on this thread so far.
uint64_t lineFillGlyphSteps();

// Punctuation that may hang out of the line with hang_punctuation.
bool isHangingPunctuation(char32_t c);

// Unicode white space and ICU's printable characters, answered without ICU for ASCII.
inline bool isWhiteSpaceChar(char32_t c)
{
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}
inline bool isPrintableChar(char32_t c)
{
    if (c < 0x80) return c >= 0x20 && c != 0x7F;
    return u_isprint(static_cast<UChar32>(c)) != 0;
}

// Where the words of a line may be hyphenated, for the layout's document and a run's
// dictionary: the hyphenation system's hyphenators unless a layout is given another.
class LineHyphenator {
public:
    virtual ~LineHyphenator() {}
    // Chooses the hyphenator of the dictionary (may be null) with the document's exception
    // words; false when there is none or it has no dictionary.
    virtual bool select(IDocument *document, const char *dictionary) = 0;
    // Marks of the word [start, end) by the hyphenator chosen last (PatternHyphenator's
    // hyphenateWord); null when none.
    virtual std::unique_ptr<HyphenationMarks> hyphenateWord(const CharRecord *&start, const CharRecord *end,
                                                            int32_t mode) = 0;
};

}  // namespace quor

#endif
