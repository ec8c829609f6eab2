// One laid-out line of a paragraph, a container of kind 10: what the column flow and the
// text content know of it. The text layout gives it its runs and draws it.
#ifndef QUOR_RENDER_CONTAINER_TEXTLINE_H
#define QUOR_RENDER_CONTAINER_TEXTLINE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "render/container/Container.h"
#include "render/container/TextLayout.h"

namespace quor {

class __RenderParagraph;
struct __LineSlot;

// What the text layout keeps of a line as it fills it: the width its content takes, the most
// its box allows, the width that widening added, and its runs in text order.
struct __TextLineState {
    float width = 0;
    float maxWidth = 0;
    float extraWidth = 0;
    std::vector<TextRun> runs;

    // The first run has a glyph the font gave (read through its line's paragraph layout).
    bool holdsGlyphs() const;
    // Measures every run that belongs to a line again over its paragraph's glyphs, the last
    // one with the hyphen its line ends with.
    void refreshRuns();
};

// Widens a line that holds no glyphs yet to x, within its maximum width; the added width,
// and 1e-4 more, goes to its extra width. False when nothing changed.
bool widenTextLine(__TextLineState &line, float x);

class TextLine : public Container {
public:
    explicit TextLine(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    ~TextLine() override;

    uint32_t getKind() const override { return 10; }
    bool isTextLine() const override { return true; }
    bool isSelectableUnit() const override { return true; }
    // Only a line with a list of its own can be marked blank.
    bool isBlank() const override { return getRenderProperties() && Container::isBlank(); }

    // Takes the slot's size, column, flags and vertical extent (top offset y, bottom offset
    // y + height, swapped for a negative height).
    void setUpFromSlot(const __LineSlot &slot);
    // The top, left and bottom offsets; 0 when unset.
    float getTopOffset() const;
    float getLeftOffset() const;
    float getBottomOffset() const;
    // The baseline's y: the bottom offset less the larger of the half-leading
    // ((height - (ascent - descent)) / 2) and -descent.
    float getBaselinePosition() const;
    // Appends a copy of the run, which joins this line and takes the glyphs of its
    // characters from the paragraph's layout.
    void addRun(const TextRun &run);

    // The column the line was laid out in.
    uint8_t column = 0;
    // Set on the first line of a footnote.
    uint8_t footnoteStart = 0;
    // Knockout regions narrowed the line's slot.
    uint8_t narrowed = 0;
    // The slot's third flag, kept for the text layout.
    uint8_t providerFlag = 0;
    // Bit 0: the line ends with a hyphen the layout inserted; bit i (i >= 1): the line i lines
    // above ended with a hyphen or a dash.
    uint8_t hyphenHistory = 0;
    // The line's characters in its paragraph, both inclusive.
    int32_t firstCharIndex = 0;
    int32_t lastCharIndex = -1;
    // The paragraph's line count when the line was made.
    int16_t lineIndex = 0;
    // The line height and the largest ascent and smallest descent of its runs.
    float height = 0;
    float ascent = 0;
    float descent = 0;
    // The paragraph that produced the line; empty when none.
    std::shared_ptr<__RenderParagraph> paragraph;
    // The widths and runs; the maximum width is the slot's.
    __TextLineState lineState;
};

}  // namespace quor

#endif
