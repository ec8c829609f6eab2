/*
 * Turns a box and a stretch of a paragraph's runs into one laid-out line, and afterwards answers
 * which character lies where on it. The box comes from a slot or a line record, the runs come as
 * copies through addRun, and refreshRuns measures them from the glyphs. Characters and glyphs stay
 * in the paragraph's layout, shared with its other lines, so widening the spacing or writing an
 * ellipsis changes the layout's own records. Look-ups go through a TextCursor that lineCursor sets
 * up, and baseOffset converts between character indices and paragraph offsets. Bit 0 of
 * hyphenHistory must be right before the runs are measured, because the last run's end takes in
 * the hyphen.
 */
#include "render/container/TextLine.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "render/container/ContainerActions.h"
#include "render/container/HitResult.h"
#include "render/container/LineSlot.h"
#include "render/container/RenderParagraph.h"
#include "render/resource/VariableQualityImage.h"
#include "render/text/ClusterMap.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/TextCursor.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// A value of another kind than a symbol counts as unset and gives the default.
SymbolID lineStyleSymbol(const __RenderPropertyList &style, SymbolID id, SymbolID defaultValue)
{
    PropertyValue value = style.getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : defaultValue;
}

bool isDashedOrDotted(SymbolID style) { return style == quorsdk::kSym_dashed || style == quorsdk::kSym_dotted; }

// A glyph coordinate as the whole number the character look-up takes; NaN gives 0 and
// values beyond the int range are held at its ends.
float truncatedCoordinate(float x)
{
    if (std::isnan(x)) return 0;
    // Half the range, because INT32_MAX has no exact float and would round up to 2^31, which no
    // longer fits an int32_t; this limit rounds to 2^30, which does.
    const float limit = static_cast<float>(std::numeric_limits<int32_t>::max() / 2);
    return std::trunc(std::max(-limit, std::min(x, limit)));
}

}  // namespace

TextLine::TextLine(const RenderPropertyListPtr &properties) : Container(properties) {}

TextLine::TextLine(const std::shared_ptr<__RenderParagraph> &owner, const RenderPropertyListPtr &style,
                   int32_t lineCount, float baseline, SymbolID lineAlignment)
    : Container(style)
{
    // Line numbers beyond 32767 stay at 32767 instead of wrapping to negative ones.
    lineIndex = static_cast<int16_t>(std::max<int32_t>(INT16_MIN, std::min<int32_t>(lineCount, INT16_MAX)));
    paragraph = owner;
    baselineOffset = baseline;
    alignment = lineAlignment;
    // The line carries the paragraph's position id, so the positions it hands out name the
    // paragraph and differ between lines only in their offset.
    if (owner) setId(owner->getPositionId());
}

TextLine::~TextLine() {}

TextLayout *TextLine::getLayout() const { return paragraph ? &paragraph->getLayout() : nullptr; }

// Sets the box from a slot. Unlike setLineMetrics it overwrites narrowed and providerFlag, and it
// leaves height, margins and padding alone.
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
    // The smaller value becomes the top, so a negative height still gives ordered edges: y 100
    // with height -20 gives top 80 and bottom 100.
    m_offsets.setPlain(EdgeLengths::kTop, std::min(top, bottom));
    m_offsets.setPlain(EdgeLengths::kBottom, std::max(top, bottom));
}

// Sets the box from a line record and adds the paragraph's spacing around it: space before and
// text indent on the first line, space after on the last. A paragraph of one line gets both.
// Without a paragraph these are the defaults of an empty formatting record.
void TextLine::setLineMetrics(const LineRecord &record, bool firstLine, bool lastLine)
{
    m_contentWidth = record.width;
    m_contentHeight = record.height;
    height = record.height;
    lineState.maxWidth = record.width;
    // A record without a box has column -1, which becomes 0 here; columns above 255 stay at 255 to
    // fit the byte.
    column = static_cast<uint8_t>(std::max(0, std::min(record.column, 255)));
    // This flag and the next are only raised, so a record without them does not clear what was set
    // on the line earlier.
    if (record.providerFlag) providerFlag = 1;
    if (record.narrowed) narrowed = 1;
    hyphenHistory = record.hyphenHistory;
    const float top = record.y;
    const float bottom = static_cast<float>(static_cast<double>(record.y) + record.height);
    m_offsets.setPlain(EdgeLengths::kTop, std::min(top, bottom));
    m_offsets.setPlain(EdgeLengths::kBottom, std::max(top, bottom));

    const __ParagraphFormatting none;
    const __ParagraphFormatting &format = paragraph ? paragraph->formatting() : none;
    m_margin.setPlain(EdgeLengths::kTop, firstLine ? format.spaceBefore : 0.0f);
    m_margin.setPlain(EdgeLengths::kBottom, lastLine ? format.spaceAfter : 0.0f);
    const float indent = firstLine ? format.textIndent : 0.0f;
    // The indent is taken off the offset and given back as padding, so their sum stays record.x: x
    // 50 with indent 20 gives offset 30 and padding 20. Changing one of the two alone would move
    // the text.
    m_offsets.setPlain(EdgeLengths::kLeft, static_cast<float>(static_cast<double>(record.x) - indent));
    m_padding.setPlain(EdgeLengths::kLeft, indent);
    const float rightInset = paragraph ? paragraph->getLayout().getRightInset() : 0.0f;
    m_padding.setPlain(EdgeLengths::kRight, rightInset);
    // Aligning moves the line within its box, indent and inset included.
    setContainingSize(static_cast<float>(static_cast<double>(record.width) + indent + rightInset), record.height);
}

float TextLine::getTopOffset() const { return m_offsets.valueOr0(EdgeLengths::kTop); }

float TextLine::getLeftOffset() const { return m_offsets.valueOr0(EdgeLengths::kLeft); }

float TextLine::getBottomOffset() const { return m_offsets.valueOr0(EdgeLengths::kBottom); }

// The descent is negative below the baseline, so -descent is its depth. Taking the larger value
// keeps room for that depth on a tight line: height 22, ascent 16 and descent -4 leave a half
// leading of 1, so the baseline goes 4 above the bottom edge.
float TextLine::getBaselinePosition() const
{
    const double halfLeading = (static_cast<double>(height) - (static_cast<double>(ascent) - descent)) / 2;
    return static_cast<float>(getBottomOffset() - std::max(halfLeading, -static_cast<double>(descent)));
}

void TextLine::addBackgroundImage(const RenderPropertyListPtr &style)
{
    if (!style) return;
    PropertyValue image = style->getProperty(quorsdk::kSym_text_background_image);
    if (!image.isSymbol()) return;
    // One that cannot be made keeps its place, so that the images stay in run order.
    backgroundImages.push_back(services().resources ? services().resources->createImage(image.getPayload(), 1.0)
                                                    : nullptr);
}

// Adds a copy of the run to the end of the line. The paragraph must be set by then, or the glyph
// range is not looked up. The copy keeps the source's startX and endX until refreshRuns measures
// it.
void TextLine::addRun(const TextRun &run)
{
    lineState.runs.push_back(run);
    TextRun &added = lineState.runs.back();
    // refreshRuns and holdsGlyphs reach the layout through this pointer; a run without it is
    // skipped there.
    added.line = this;
    if (paragraph) added.updateGlyphRange(paragraph->getLayout());
    // Only a run's own list counts: the paragraph's image came with setParent.
    const RenderPropertyListPtr style = added.style;
    if (style && quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_text_background_image,
                                                          style->getPropertyList().get()))
        addBackgroundImage(style);
}

// The anchors are keyed by child id and go with the children; otherwise findInlineAnchor would
// still answer for a child the line no longer has.
void TextLine::deleteChildren()
{
    inlineObjects.clear();
    Container::deleteChildren();
}

// Attaches the line and links its property list below the parent's, so that unset properties are
// inherited. The second argument has no effect here: the parent's own list is used.
void TextLine::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    (void)inheritFrom;
    // m_fillOpacity becomes 0 further down, so a negative value marks a line this method has not
    // been through yet. The test lets the first call do its work even when the parent is null and
    // m_parent is null already.
    if (parent == m_parent && m_fillOpacity >= 0) return;
    // A parent that sits below this line is refused, since every later walk up the parents would
    // then run in a circle.
    for (const Container *above = parent; above; above = above->getParent())
        if (above == this) return;
    m_parent = parent;
    const RenderPropertyListPtr none;
    const RenderPropertyListPtr &parentList = parent ? parent->getRenderProperties() : none;
    if (!m_renderProperties) {
        const quorsdk::__PropertyList *sdkList = parentList ? parentList->getPropertyList().get() : nullptr;
        // A line made without a style gets an empty list of its own, with the owner of the
        // parent's list, because setting the parent needs a list to hold it.
        m_renderProperties = __RenderPropertyList::create(sdkList ? sdkList->owner : nullptr);
    }
    if (m_renderProperties && parentList) {
        // A list already above the parent would close a loop.
        bool above = false;
        // The step limit ends the walk even if the chain above already contains a loop that does
        // not pass through this line's list.
        int32_t steps = 0;
        for (RenderPropertyListPtr at = parentList; at && !above && steps < 100000; at = at->getParent(), ++steps)
            above = at.get() == m_renderProperties.get();
        if (!above) m_renderProperties->setParent(parentList);
    }
    setFlag(kVisible, getProperty(quorsdk::kSym_visibility, PropertyValue::makeTrue()).isTrue());
    setFlag(kPercentOfWidth | kHasVisibleBorder, false);
    // Attached: a line has no fill of its own.
    m_fillOpacity = 0;
    if (!m_paragraphImageAdded && paragraph) {
        // Set before the image is added and not reset here, so moving the line to another parent
        // does not add the paragraph's image a second time.
        m_paragraphImageAdded = true;
        addBackgroundImage(paragraph->getLayout().getParagraphStyle());
    }
}

// The line's own alignment wins; null means none was given, and the inherited text alignment
// counts, justify when that is unset too.
SymbolID TextLine::effectiveAlignment() const
{
    if (alignment != quorsdk::kSym_null) return alignment;
    return getSymbolProperty(quorsdk::kSym_text_alignment, quorsdk::kSym_justify);
}

// The alignment passed in is ignored. The line hands on its own, which may be null, and not the
// result of effectiveAlignment.
void TextLine::applyTextAlignment(std::vector<KnockoutBand> &regions, SymbolID)
{
    Container::applyTextAlignment(regions, alignment);
}

void TextLine::drawBorder(__AbstractCanvas *, const Rectangle &) {}

// Paragraph offset of a character index: with baseOffset 500, character 12 is offset 512. The sum
// is made in 64 bits and then clamped, so large bases do not wrap.
int32_t TextLine::offsetOf(int32_t charIndex) const
{
    const int64_t base = paragraph ? paragraph->formatting().baseOffset : 0;
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(base + charIndex, INT32_MAX)));
}

void TextLine::getFirstPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = m_id;
    out.value.tagged.setWord(static_cast<uint32_t>(offsetOf(firstCharIndex)));
}

// The last character is inclusive. After truncateWithEllipsis has removed every run, lastCharIndex
// is firstCharIndex - 1, so this position then lies before the first one.
void TextLine::getLastPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = m_id;
    out.value.tagged.setWord(static_cast<uint32_t>(offsetOf(lastCharIndex)));
}

void TextLine::getBoxRect(Rectangle &out) const
{
    out = Rectangle(getContentLeft(), resolveOffsetY(), m_contentWidth, m_contentHeight);
}

// Sets the cursor over the line's runs. True also tells the caller that there is a layout, that it
// has characters and that runs is not empty; the callers below use front(), back() and the layout
// without testing again.
bool TextLine::lineCursor(TextCursor &cursor) const
{
    TextLayout *layout = getLayout();
    if (!layout || layout->chars().empty() || lineState.runs.empty()) return false;
    // The cursor fills in glyph ranges the runs have not taken yet.
    cursor.initLine(this, *layout, const_cast<std::vector<TextRun> *>(&lineState.runs), false);
    // A cursor that is at its start and at its end at once has nothing to walk.
    return !cursor.atEnd || !cursor.atStart;
}

// A point beside the text goes to the nearest end: right of the last run gives its last character,
// left of the first run its first. A point the cursor finds nothing for between those ends stays
// negative. Needs a cursor from lineCursor, since the runs must not be empty.
int32_t TextLine::charAtX(const TextCursor &cursor, float x) const
{
    const float at = truncatedCoordinate(x);
    int32_t found = cursor.charAt(at);
    if (found < 0) {
        const TextRun &first = lineState.runs.front();
        const TextRun &last = lineState.runs.back();
        if (at > last.endX)
            found = last.lastChar;
        else if (at < first.startX)
            found = first.firstChar;
    }
    return found;
}

// The x coordinate is measured like the glyph positions, from the line's own origin. The step back
// over white space applies between words too: a hit on such a space answers the character before
// it. It stops at the line's first character, even when that is white space itself.
bool TextLine::findPositionAt(const PointF &point, quorsdk::Position &out) const
{
    TextCursor cursor;
    if (!lineCursor(cursor)) return false;
    int32_t found = charAtX(cursor, point.x);
    const std::vector<CharRecord> &chars = getLayout()->chars();
    if (found < 0 || static_cast<size_t>(found) >= chars.size()) return false;
    // A point in the white space that ends the line answers its last visible character.
    const int32_t first = std::max(firstCharIndex, 0);
    while (found > first && u_isUWhiteSpace(static_cast<UChar32>(chars[found].codePoint))) --found;
    out = quorsdk::Position();
    out.elementId = m_id;
    out.value.tagged.setWord(static_cast<uint32_t>(offsetOf(found)));
    return true;
}

// Narrows a rectangle to the height of the line's text when the line box is much taller, as beside
// a large inline object. Up to 1.66 times the text's line height the rectangle stays as it is: for
// a line height of 20, boxes up to 33.2.
void TextLine::fitToText(Rectangle &rect) const
{
    TextLayout *layout = getLayout();
    if (!layout) return;
    RunHeightInfo info;
    layout->heights().collectRange(info, firstCharIndex, lastCharIndex, true);
    const double lineBox = m_contentHeight;
    const double h = info.lineHeight;
    if (lineBox <= h * 1.66) return;
    // Top and bottom edge of the text, measured downwards from the top of the box. Box 40,
    // baselineOffset 8, ascent 15 and descent -4 give 17 and 36. With a line height of 20 the last
    // case below applies and centres the rectangle on the text: 26.5 - 10 = 16.5.
    const double top = (lineBox - baselineOffset) - info.ascent;
    const double bottom = (lineBox - baselineOffset) - info.descent;
    const double c = lineBox - top;
    double y;
    // c is the room from the text's top to the bottom of the box. Text near the top with too
    // little room above its lower edge puts the rectangle at 0; text with too little room below
    // its top puts it against the bottom. Both keep the rectangle inside the box. The 0.0001
    // absorbs rounding when the heights are equal.
    if (c > bottom && h + 0.0001 > bottom)
        y = 0;
    else if (h + 0.0001 > c)
        y = lineBox - h;
    else
        y = (top + bottom) / 2 - h / 2;
    rect.y = static_cast<float>(y);
    rect.height = static_cast<float>(h);
}

// Appends the rectangles of paragraph offsets first..last, both inclusive, in the line's
// coordinates. With baseOffset 500 and a line of characters 80..119, offsets 590..700 become
// 90..200 and are clipped to 90..119. A range that misses the line adds nothing.
void TextLine::getContentRects(int32_t first, int32_t last, std::vector<Rectangle> &out)
{
    TextLayout *layout = getLayout();
    TextCursor cursor;
    if (!layout || !lineCursor(cursor)) return;
    const int64_t base = paragraph->formatting().baseOffset;
    // Paragraph offsets to character indices, clipped to the line.
    int64_t start = std::max<int64_t>(static_cast<int64_t>(first) - base, firstCharIndex);
    int64_t end = static_cast<int64_t>(last) - base;
    // Remembered before clipping: only a range that runs on past the line takes in its hyphen
    // below, while one that ends exactly on the last character does not.
    const bool clippedAtEnd = end > lastCharIndex;
    if (clippedAtEnd) end = lastCharIndex;
    if (end < start) return;

    const __ParagraphFormatting &format = paragraph->formatting();
    if (format.dropcapChars > 0 && format.dropcapLines > 1 && start < format.dropcapChars) {
        const RenderPropertyListPtr &style = layout->getParagraphStyle();
        FontInstance *font = style ? style->getFontInstance() : nullptr;
        const float grow = m_contentHeight - (font ? font->getAscent() : 0.0f) + 1;
        bool appended = false;
        for (Container *child : m_children) {
            if (child->getKind() != 12) continue;
            Rectangle box;
            child->getBoxRect(box);
            box.y = 0;
            box.height += grow;
            out.push_back(box);
            appended = true;
        }
        const int64_t capEnd = std::min<int64_t>(format.dropcapChars - 1, end);
        if (appended) {
            // The child's box gave the vertical extent; the measured characters give x and width,
            // so a range covering part of the capital marks only that part.
            const RangeMeasure cap =
                cursor.measureRange(static_cast<int32_t>(start), static_cast<int32_t>(capEnd - start + 1));
            out.back().x = cap.x;
            out.back().width = cap.width;
        }
        // The capital's characters are dealt with, and the rest is measured as ordinary text. For
        // a range inside the capital, such as 0..0 with one capital character, start is now past
        // end and the next test returns.
        start = format.dropcapChars;
    }
    if (end < start) return;
    const RangeMeasure measure = cursor.measureRange(static_cast<int32_t>(start), static_cast<int32_t>(end - start + 1));
    Rectangle rect(measure.x, 0, measure.width, m_contentHeight);
    if (clippedAtEnd && (hyphenHistory & 1) != 0) {
        FontInstance *font = lineState.runs.back().getFontInstance();
        if (font) rect.width += font->getHyphenWidth();
    }
    fitToText(rect);
    out.push_back(rect);
}

// Gives the paragraph offset the child is anchored at; index is left untouched when the id is
// unknown.
bool TextLine::findInlineAnchor(uint32_t childId, uint32_t &index) const
{
    const auto found = inlineObjects.find(childId);
    if (found == inlineObjects.end()) return false;
    index = static_cast<uint32_t>(offsetOf(found->second));
    return true;
}

// Records the anchor and attaches the child, but does not position it; placeInlineChild does that.
// A second child with the same id replaces the anchor of the first.
void TextLine::addInlineChild(Container *child, int32_t charIndex)
{
    if (!child || child == this) return;
    inlineObjects[child->getId()] = charIndex;
    child->setParent(this);
    addChild(child);
}

// Positions a child at the glyph of its character. The glyph's x is read once, so the line's
// glyphs must have their final positions by then; a later change of spacing does not move the
// child. Without a matching glyph x is 0.
void TextLine::placeInlineChild(int32_t charIndex, Container *child)
{
    if (!child) return;
    float x = 0;
    TextLayout *layout = getLayout();
    if (layout && !lineState.runs.empty()) {
        const std::vector<GlyphRecord> &glyphs = layout->glyphs();
        const int32_t from = std::max(lineState.runs.front().firstGlyph, 0);
        const int32_t to = std::min<int64_t>(lineState.runs.back().lastGlyph, static_cast<int64_t>(glyphs.size()) - 1);
        for (int32_t g = from; g <= to; ++g)
            if (glyphs[g].charIndex == charIndex) x = glyphs[g].x;
    }
    const float lineBox = m_contentHeight;
    const RenderPropertyListPtr &childStyle = child->getRenderProperties();
    // Negated because y grows downwards: a positive baseline shift raises the child.
    const float shift = -resolveLengthValue(child->getProperty(quorsdk::kSym_baseline_shift, PropertyValue()),
                                            LengthReference(childStyle.get(), lineBox));
    const float h = child->getContentHeight() + child->getVerticalEdgeTotal();
    FontInstance *font = m_renderProperties ? m_renderProperties->getFontInstance() : nullptr;
    double y;
    switch (child->getSymbolProperty(quorsdk::kSym_baseline_style, quorsdk::kSym_normal)) {
    case quorsdk::kSym_bottom: y = static_cast<double>(lineBox) - h + shift; break;
    case quorsdk::kSym_center: y = (static_cast<double>(lineBox) - h) * 0.5 + shift; break;
    case quorsdk::kSym_normal:
        // The child's bottom edge rests on the baseline: box 40, baselineOffset 10 and height 20
        // give y 10. A child of height 35 would start at -5; it is held at 0 and reaches below the
        // baseline instead, and the shift is applied after that.
        y = std::max(static_cast<double>(lineBox) - baselineOffset - h, 0.0) + shift;
        break;
    case quorsdk::kSym_text_top:
        y = static_cast<double>(lineBox) - (baselineOffset + (font ? font->getAscent() : 0.0f)) + shift;
        break;
    // The child's bottom edge meets the font's descent, which is negative: box 40, baselineOffset
    // 10, descent -4 and height 20 give 40 - 6 - 20 = 14.
    case quorsdk::kSym_text_bottom:
        y = static_cast<double>(lineBox) - (baselineOffset + (font ? font->getDescent() : 0.0f)) - h + shift;
        break;
    default: y = shift; break;
    }
    child->addOffset(static_cast<float>(y), x);
}

// Measures up to count characters from charIndex and returns how many lie on this line: with last
// character 119, asking for 20 from 110 gives 10. 0 means the start is not on the line. Only x and
// width of the rectangle are written, and rect may be null.
int32_t TextLine::getCharRect(int32_t charIndex, int32_t count, Rectangle *rect) const
{
    TextCursor cursor;
    if (count <= 0 || !lineCursor(cursor)) return 0;
    const int32_t first = lineState.runs.front().firstChar;
    const int32_t last = lineState.runs.back().lastChar;
    if (charIndex < first || charIndex > last) return 0;
    const int32_t measured = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(last) - charIndex + 1));
    const RangeMeasure range = cursor.measureRange(charIndex, measured);
    if (rect) {
        rect->x = range.x;
        rect->width = range.width;
    }
    return measured;
}

// Gives 0 when the position holds no word, lies outside the line's runs or falls in a run without
// a font.
float TextLine::getSuperscriptOffset(const quorsdk::Position &position) const
{
    uint32_t word = 0;
    if (!quorsdk::valueWord(position.value, word)) return 0;
    const int64_t charIndex = static_cast<int64_t>(word) - (paragraph ? paragraph->formatting().baseOffset : 0);
    for (const TextRun &run : lineState.runs) {
        if (charIndex < run.firstChar || charIndex > run.lastChar) continue;
        FontInstance *font = run.getFontInstance();
        if (!font) return 0;
        // What a superscript of the font is raised by over a parent of the font's own ascent.
        const float parentAscent = font->getAscent();
        // With an ascent of 10 and no shift of the font's own this is -6.7. A run without shift on
        // a line with baselineOffset 5 then gives -11.7, negative being upwards.
        const double raised = parentAscent != 0 ? -0.67 * parentAscent - font->getBaselineShift()
                                                : static_cast<double>(font->getBaselineShift());
        return static_cast<float>(raised - (static_cast<double>(run.baselineShift) + baselineOffset));
    }
    return 0;
}

// Both arguments are factors: letter is multiplied by the run's font size, word by the width of
// its space. The extra is added to advances that stand in the shared glyph records, so a second
// call adds to the first.
void TextLine::expandSpacing(float word, float letter)
{
    TextLayout *layout = getLayout();
    // Factors that are not numbers would spread NaN over the line's glyphs.
    if (!std::isfinite(word)) word = 0;
    if (!std::isfinite(letter)) letter = 0;
    if ((word == 0 && letter == 0) || !layout) return;
    std::vector<GlyphRecord> &glyphs = layout->glyphs();
    const std::vector<CharRecord> &chars = layout->chars();
    const int64_t glyphTotal = static_cast<int64_t>(glyphs.size());
    const int64_t charTotal = static_cast<int64_t>(chars.size());
    double sum = 0;
    for (const TextRun &run : lineState.runs) {
        // Inline objects get no extra of their own, but their glyphs still move by what has
        // gathered before them.
        FontInstance *font = run.isText() ? run.getFontInstance() : nullptr;
        const double letterExtra = font ? static_cast<double>(letter) * font->getFontSize() : 0.0;
        const double wordExtra = font ? static_cast<double>(word) * font->getSpaceWidth() : 0.0;
        int32_t character = run.firstChar;
        for (int64_t g = std::max(run.firstGlyph, 0); g <= run.lastGlyph && g < glyphTotal; ++g) {
            GlyphRecord &glyph = glyphs[g];
            // The glyph moves by the sum gathered so far and only then widens, so its own extra
            // opens after it. With letter 0.1 at font size 10, single-character glyphs at 0, 5 and
            // 10 move to 0, 6 and 12.
            glyph.x = static_cast<float>(glyph.x + sum);
            // Glyphs inside a cluster have charIndex -1 and keep the character of the glyph before
            // them.
            if (glyph.charIndex >= 0) character = glyph.charIndex;
            if (character < 0 || character >= charTotal) continue;
            const int32_t flags = chars[character].flags;
            if (letterExtra != 0 && (flags & kCharClusterEnd)) {
                glyph.advance = static_cast<float>(glyph.advance + letterExtra);
                sum += letterExtra;
            }
            if (wordExtra != 0 && (flags & kCharWordSpace)) {
                glyph.advance = static_cast<float>(glyph.advance + wordExtra);
                sum += wordExtra;
            }
        }
    }
    // The runs hold startX and endX from before the move and have to be measured again.
    lineState.refreshRuns();
}

// Takes the hyphenated word part off the end of the line and returns its number of characters; 0
// means the line is unchanged. All refusals come before the first change.
int32_t TextLine::removeTrailingFragment()
{
    TextLayout *layout = getLayout();
    if (!(hyphenHistory & 1) || !layout || lineState.runs.empty()) return 0;
    const std::vector<CharRecord> &chars = layout->chars();
    const int32_t lineLast = lineState.runs.back().lastChar;
    if (lineLast < firstCharIndex || lineLast < 0 || static_cast<size_t>(lineLast) >= chars.size()) return 0;
    // The break opportunity before the fragment.
    int32_t at = lineLast - 1;
    while (at >= firstCharIndex && at >= 0 && !(chars[at].flags & kCharBreakAfter)) --at;
    // No break opportunity on the line: taking the fragment off would leave nothing.
    if (at < firstCharIndex || at < 0) return 0;
    const int32_t n = lineLast - at;
    const int64_t length = static_cast<int64_t>(lastCharIndex) - firstCharIndex + 1;
    if (length <= 0) return 0;
    const bool justified = effectiveAlignment() == quorsdk::kSym_justify;
    // A short fragment may go, a long one would leave too wide a gap: at most 10 percent of the
    // characters on a justified line, 30 otherwise, rounded down. On a line of 60 characters, 6
    // pass when justified and 7 do not (11 percent); otherwise up to 18 pass.
    if (static_cast<int64_t>(n) * 100 / length > (justified ? 10 : 30)) return 0;

    while (!lineState.runs.empty() && lineState.runs.back().firstChar > at) lineState.runs.pop_back();
    if (!lineState.runs.empty()) {
        // Runs that lay wholly in the fragment are gone; this one may straddle the break and is
        // cut after it, with its glyph range looked up again to match.
        TextRun &run = lineState.runs.back();
        run.lastChar = std::min(run.lastChar, at);
        run.updateGlyphRange(*layout);
    }
    lastCharIndex -= n;
    // Cleared before refreshRuns, which would otherwise still count a hyphen into the end of the
    // last run.
    hyphenHistory = static_cast<uint8_t>(hyphenHistory & ~1u);
    lineState.refreshRuns();
    if (justified) layout->justifyLine(*this);
    return n;
}

// Cuts the line so that its text and an ellipsis fit the width, both measured from the line's
// origin. It does not test first whether the line fits: one that does keeps its glyphs and still
// gets the ellipsis.
void TextLine::truncateWithEllipsis(float availableWidth)
{
    TextLayout *layout = getLayout();
    if (!layout || lineState.runs.empty() || std::isnan(availableWidth)) return;
    // The ellipsis records go after the last kept glyph: room for three more first.
    const int32_t lineLastGlyph = lineState.runs.back().lastGlyph;
    // Guarantees three records after the line's last glyph: for last glyph 49 at least 53 records,
    // enough for full stops at 50 to 52. This comes before glyphTotal is read, since the records
    // may grow here.
    if (lineLastGlyph < 0 || !layout->reserveGlyphArraySize(lineLastGlyph + 1)) return;
    std::vector<GlyphRecord> &glyphs = layout->glyphs();
    std::vector<CharRecord> &chars = layout->chars();
    const int64_t glyphTotal = static_cast<int64_t>(glyphs.size());

    // Worked on a copy: a font without an ellipsis or a full stop changes nothing.
    std::vector<TextRun> runs = lineState.runs;
    int32_t ellipsis = 0, repeat = 1;
    float advance = 0;
    while (!runs.empty()) {
        TextRun &run = runs.back();
        FontInstance *font = run.getFontInstance();
        if (!font) return;
        ellipsis = font->getEllipsisGlyph();
        advance = font->getEllipsisWidth();
        repeat = 1;
        // Without an ellipsis glyph three full stops stand in for it. Each run is tried with its
        // own font, so the choice is made anew for every run.
        if (ellipsis == 0) {
            ellipsis = font->getGlyphIndex(U'.');
            font->getAdvanceOf(ellipsis, advance);
            repeat = 3;
        }
        if (ellipsis == 0) return;
        const float width = advance * static_cast<float>(repeat);
        run.measure(*layout, false);
        float end = run.endX;
        // Glyphs go from the end until the ellipsis fits: a run ending at 210 with glyphs 6 wide,
        // an ellipsis of 10 and 200 available loses four glyphs and ends at 186.
        while (run.lastGlyph >= std::max(run.firstGlyph, 0) && run.lastGlyph < glyphTotal && end + width > availableWidth) {
            end -= glyphs[run.lastGlyph].advance;
            --run.lastGlyph;
        }
        // A run with a glyph left takes the ellipsis. One that lost them all is dropped, and the
        // run before it is tried.
        if (run.lastGlyph >= std::max(run.firstGlyph, 0)) break;
        runs.pop_back();
    }
    // The records overwrite glyphs that later lines show: the layout maps them again on its
    // next use.
    layout->markForRestyle(true);
    hyphenHistory = static_cast<uint8_t>(hyphenHistory & ~1u);
    lineState.runs.swap(runs);
    if (lineState.runs.empty()) {
        // One before the first character stands for a line without characters.
        lastCharIndex = firstCharIndex - 1;
        lineState.width = 0;
        m_contentWidth = 0;
        return;
    }
    TextRun &run = lineState.runs.back();
    const int32_t highChar = static_cast<int32_t>(std::min<size_t>(chars.size(), INT32_MAX)) - 1;
    const int32_t highGlyph = static_cast<int32_t>(std::min<size_t>(glyphs.size(), INT32_MAX)) - 1;
    ClusterSpan kept;
    // The cut went glyph by glyph and may have stopped inside a cluster, so the last character
    // kept is read from the cluster of the last kept glyph.
    clusterOfGlyph(run.lastGlyph, chars.data(), 0, highChar, glyphs.data(), 0, highGlyph, kept);
    if (kept.firstChar < 0 || kept.lastChar < kept.firstChar) kept.firstChar = kept.lastChar = std::max(run.firstChar, 0);
    // A cluster can reach past the run; its characters are held within the run's range.
    kept.lastChar = std::min(kept.lastChar, run.lastChar);
    kept.firstChar = std::min(kept.firstChar, kept.lastChar);
    run.lastChar = kept.lastChar;
    // White space between words no longer ends the line's text.
    for (int32_t c = run.lastChar; c >= run.firstChar && c >= 0 && c <= highChar && (chars[c].flags & kCharWhiteSpace); --c)
        chars[c].flags &= ~kCharWhiteSpace;

    const GlyphRecord &last = glyphs[run.lastGlyph];
    float x = last.x + last.advance;
    const float y = last.y;
    const int32_t firstNew = run.lastGlyph + 1;
    for (int32_t k = 0; k < repeat; ++k) {
        GlyphRecord &record = glyphs[firstNew + k];
        record.glyphId = ellipsis;
        record.x = x;
        record.y = y;
        record.advance = advance;
        x += advance;
    }
    const int32_t newLast = firstNew + repeat - 1;
    // The ellipsis joins the cluster of the last kept character.
    const int32_t clusterFirstGlyph = kept.firstGlyph >= 0 && kept.firstGlyph <= run.lastGlyph ? kept.firstGlyph : run.lastGlyph;
    // Done after the new records are filled and before measuring. The cluster now reaches to the
    // last ellipsis glyph, so those glyphs belong to a character of the line.
    assignCluster(kept.lastChar, clusterFirstGlyph, chars.data(), glyphs.data(), kept.firstChar, newLast);
    run.lastGlyph = newLast;
    // The count only grows: an ellipsis in the middle of the paragraph must not cut off the glyphs
    // of later lines.
    layout->setGlyphCount(std::max(layout->getGlyphCount(), newLast + 1));
    run.measure(*layout, false);
    lastCharIndex = run.lastChar;
    lineState.width = x;
    m_contentWidth = x;
}

// Children are tested first, then the links of the text. A press only marks the result and does
// not follow the link.
bool TextLine::hitTestContent(HitRequest &request)
{
    if (Container::hitTestContent(request)) return true;
    const bool pressed = request.kind == 2;
    if (!pressed && !followsLinks(request)) return false;
    TextCursor cursor;
    if (!lineCursor(cursor) || !getPage()) return false;
    // Uses the cursor directly and not charAtX, so a point beside the text does not hit the link
    // at the line's end.
    const int32_t found = cursor.charAt(truncatedCoordinate(request.point.x - getContentLeft()));
    if (found < 0) return false;
    // Range ends are inclusive, and ranges may overlap: one without a link, or whose link gives no
    // result, lets the next one have its turn.
    for (const StyleRange &span : paragraph->getSource().ranges) {
        if (!span.style || found < span.start || found > span.end) continue;
        const PropertyValue target = span.style->getProperty(quorsdk::kSym_link_to);
        if (target.isUnset()) continue;
        HitResult result;
        if (pressed)
            result.flags[0] = 1;
        else
            result = followLink(*this, target).asHitResult();
        if (!result.found()) continue;
        if (!result.content) result.content = this;
        request.result = result;
        return true;
    }
    return false;
}

// One visible run is enough to make the line not plain, and a run without a style counts as
// visible. Hidden runs still refuse when they have a dashed or dotted line.
bool TextLine::isPlainBox() const
{
    for (const TextRun &run : lineState.runs) {
        if (!run.style || run.style->getProperty(quorsdk::kSym_visibility, PropertyValue::makeTrue()).isTrue())
            return false;
        const SymbolID lines[] = {quorsdk::kSym_underline, quorsdk::kSym_overline, quorsdk::kSym_strikethrough};
        for (SymbolID id : lines)
            if (isDashedOrDotted(lineStyleSymbol(*run.style, id, quorsdk::kSym_none))) return false;
    }
    return Container::isPlainBox();
}

void TextLine::releaseResources()
{
    // Entries are null where an image could not be made.
    for (const std::shared_ptr<VariableQualityImage> &image : backgroundImages)
        if (image) image->releaseResources();
    Container::releaseResources();
}

void TextLine::setResourceQuality(int32_t quality)
{
    for (const std::shared_ptr<VariableQualityImage> &image : backgroundImages)
        if (image) image->setQuality(getViewLoader(), quality, false);
    Container::setResourceQuality(quality);
}

// Looks at the first glyph of the first run only; glyph id 0 means missing, while the invisible
// glyph counts as held.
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

// To be called after glyph positions, run ranges or the hyphen bit change. Only the last run can
// end with the line's hyphen; runs without a line or paragraph keep their old measures.
void __TextLineState::refreshRuns()
{
    for (size_t i = 0; i < runs.size(); ++i) {
        TextRun &run = runs[i];
        if (!run.line || !run.line->paragraph) continue;
        const bool hyphenEnd = i + 1 == runs.size() && (run.line->hyphenHistory & 1) != 0;
        run.measure(run.line->paragraph->getLayout(), hyphenEnd);
    }
}

// Widens a line that holds no glyphs to x, never beyond maxWidth and never narrower; returns
// whether it did. From width 0 with maxWidth 100, x 30 sets the width to 30 and adds 30.0001 to
// extraWidth.
bool widenTextLine(__TextLineState &line, float x)
{
    // Written so that a NaN width widens nothing.
    if (line.holdsGlyphs() || !(x <= line.maxWidth) || !(x > line.width)) return false;
    // Taken before width is overwritten, since it needs the old one.
    line.extraWidth += x - line.width + 1e-4f;
    line.width = x;
    line.refreshRuns();
    return true;
}

}  // namespace quor
