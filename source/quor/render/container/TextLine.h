// One laid-out line of a paragraph, a container of kind 10. The text layout makes it for each
// line it breaks, gives it its runs and its box (setLineMetrics) and places its glyphs; the
// line itself lays nothing out. It maps points to text positions and text ranges to
// rectangles, places inline objects, and offers the changes that justification, hyphen
// handling and truncation need. Glyph and character records stay in the paragraph's layout
// (read through `paragraph`, never kept: the records may grow); the line names ranges of
// them. Built, drawn and queried on the thread that owns its page; no lock.
#ifndef QUOR_RENDER_CONTAINER_TEXTLINE_H
#define QUOR_RENDER_CONTAINER_TEXTLINE_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "render/container/Container.h"
#include "render/container/TextLayout.h"

namespace quor {

class __RenderParagraph;
class TextCursor;
struct __LineSlot;

// Characters first..last (paragraph indices) drawn in the colour.
struct HighlightRange {
    int32_t first = 0;
    int32_t last = 0;
    uint32_t color = 0;
};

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
    // A line of the paragraph (its position id becomes the line's), over the style, made when
    // the paragraph's layout had made lineCount lines, with its baseline offset and the
    // alignment the layout chose (null: the style's text_alignment).
    TextLine(const std::shared_ptr<__RenderParagraph> &paragraph, const RenderPropertyListPtr &style,
             int32_t lineCount, float baselineOffset, quorsdk::SymbolID alignment);
    ~TextLine() override;

    uint32_t getKind() const override { return 10; }
    bool isTextLine() const override { return true; }
    // Empties inlineObjects, then deletes the children.
    void deleteChildren() override;
    // Once per parent: the list (made over the parent's string table when there is none)
    // under the parent's, the visible flag from `visibility`, the layout-state flags cleared
    // and the paragraph style's background image added. The box is setLineMetrics' business.
    void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr()) override;
    // Moves the line right by the free width between its content and its parent's width (half
    // of it when centred), by its own alignment rather than the one given.
    void applyTextAlignment(std::vector<KnockoutBand> &regions, quorsdk::SymbolID alignment) override;
    // The text_background_color of each run as a rectangle over the run's text.
    void drawBackground(__AbstractCanvas *canvas, const Rectangle &box) override;
    // Collects the highlight ranges, draws the children, then (drawText 1) the runs; 1001.
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    // Text lines have no border and no outline.
    void drawBorder(__AbstractCanvas *canvas, const Rectangle &box) override;
    // (paragraph position id, base offset + firstCharIndex or lastCharIndex).
    void getFirstPosition(quorsdk::Position &out) const override;
    void getLastPosition(quorsdk::Position &out) const override;
    // The container's own hit test, then the links of the paragraph's style spans under x.
    bool hitTestContent(HitRequest &request) override;
    // False when a run is visible or a run's underline, overline or strike-through is dashed
    // or dotted; else the container's answer.
    bool isPlainBox() const override;
    // The background images, then the container's and the children's.
    void releaseResources() override;
    // The paragraph image and each run image take the quality, then the container's and the
    // children's.
    void setResourceQuality(int32_t quality) override;
    // x = the content left, y = the resolved top offset, the content size.
    void getBoxRect(Rectangle &out) const override;
    // The reading position of the character under the point's x (glyph coordinates); a point
    // beyond the last run answers its last character, one before the first run the first,
    // one in trailing white space the last character that is not white. False without the
    // paragraph's layout or a character.
    bool findPositionAt(const PointF &point, quorsdk::Position &out) const override;
    // Range rectangles: paragraph offsets first..last give the drop cap's boxes and one
    // rectangle over the line's characters in range, fitted to the text's height.
    bool hasContentRects() const override { return true; }
    void getContentRects(int32_t first, int32_t last, std::vector<Rectangle> &out) override;
    // Where the inline child with the position id sits: its character index as a paragraph
    // offset (the text node's base offset added), as range rectangles take it.
    bool findInlineAnchor(uint32_t childId, uint32_t &index) const override;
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
    // characters from the paragraph's layout; a run style with text_background_image adds
    // its image.
    void addRun(const TextRun &run);
    // The box from the layout's line record: size, column, flags and hyphen history, the
    // vertical extent, the paragraph's space before (first line) and after (last line) as
    // margins, its text indent (first line) as left padding taken off x, its right inset as
    // right padding; the containing width, within which the line is aligned, is the box's
    // with both paddings.
    void setLineMetrics(const LineRecord &record, bool firstLine, bool lastLine);
    // Records the child's character index, attaches the child and adds it.
    void addInlineChild(Container *child, int32_t charIndex);
    // Moves an inline child to the x of the character's glyph and to the y its baseline_style
    // asks for.
    void placeInlineChild(int32_t charIndex, Container *child);
    // Measures up to count characters from the index; answers how many (0 outside the line's
    // runs) and, when given, fills the rectangle's x and width with their extent.
    int32_t getCharRect(int32_t charIndex, int32_t count, Rectangle *rect) const;
    // The vertical offset of a superscript mark at the position's offset.
    float getSuperscriptOffset(const quorsdk::Position &position) const;
    // Justification: glyphs after each cluster end grow by letter x the run's font size, each
    // expandable space by word x the font's space width, and the glyphs after them move.
    void expandSpacing(float word, float letter);
    // Takes back the hyphenated fragment after the last break opportunity when it is at most
    // 10 percent of the line's characters (30 when not justified); a justified line is
    // justified again. Answers the characters removed.
    int32_t removeTrailingFragment();
    // Shortens the line so that an ellipsis fits in the width, and ends it with the ellipsis.
    void truncateWithEllipsis(float availableWidth);
    // The paragraph's layout; null without a paragraph.
    TextLayout *getLayout() const;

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
    // Distance from the bottom of the line box up to the baseline.
    float baselineOffset = 0;
    // The line's alignment; null: the style's text_alignment.
    quorsdk::SymbolID alignment = quorsdk::kSym_null;
    // When 0 the line draws neither its backgrounds nor its text.
    uint8_t drawText = 1;
    // text_background_image: the paragraph's first (when set), then one for each run whose
    // style sets one, in the order the runs were added; null for one that could not be made.
    std::vector<std::shared_ptr<VariableQualityImage>> backgroundImages;
    // Character index of each inline child, by the child's position id.
    std::map<uint32_t, int32_t> inlineObjects;
    // The characters drawn in colours of their own, collected at each draw.
    std::vector<HighlightRange> highlightRanges;

private:
    bool m_paragraphImageAdded = false;

    // The alignment in force: the line's own, else the style's text_alignment (justify).
    quorsdk::SymbolID effectiveAlignment() const;
    // The paragraph offset of a character index (its text node's base offset added).
    int32_t offsetOf(int32_t charIndex) const;
    // A glyph cursor over the line's runs at its first character; false without the
    // paragraph's layout or runs.
    bool lineCursor(TextCursor &cursor) const;
    // The character under x (glyph coordinates, truncated); beyond the last run its last
    // character, before the first run its first; -1 elsewhere.
    int32_t charAtX(const TextCursor &cursor, float x) const;
    // Appends the image of the style's text_background_image when it names a resource.
    void addBackgroundImage(const RenderPropertyListPtr &style);
    // The rectangle's height and y fitted to the text when the line box is more than 1.66
    // times the text's line height.
    void fitToText(Rectangle &rect) const;
};

}  // namespace quor

#endif
