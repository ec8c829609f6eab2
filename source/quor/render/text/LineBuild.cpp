/*
 * Takes the next unplaced characters of a paragraph and turns them into a positioned TextLine.
 * layoutLine gets a box from the line-box provider, narrows it by insets and indent, fills it, and
 * asks again when the filled text needs other heights; createTextLine then cuts the runs to the
 * line, writes the glyph positions and sizes the line. The place reached is kept in m_nextChar,
 * m_lineCount and m_lineRecord, so lines must be built in order. A drop capital starts with
 * layoutDropCapLine, which checks that its whole block has room before it calls layoutLine.
 */
#include "render/text/LineBuild.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/text/ClusterMap.h"
#include "render/text/LineFill.h"
#include "services/Services.h"

namespace quor {

using namespace quorsdk;

namespace {

// A height record is asked for again at most this often for one line: a refill that changes
// the line's end may change its heights back.
const int32_t kMaxBoxRequests = 16;

// Exact comparison of the numbers; baselineStyle and fitsFont do not count, so records that differ
// just there end the refill loop in layoutLine.
bool sameHeights(const RunHeightInfo &a, const RunHeightInfo &b)
{
    return a.lineHeight == b.lineHeight && a.auxHeight == b.auxHeight && a.ascent == b.ascent &&
           a.descent == b.descent && a.xHeight == b.xHeight;
}

// The box narrowed by the insets (less what floats already take at its sides) and the indent.
void applyInsets(LineRecord &box, float leftInset, float rightInset, float indent)
{
    // A float that already covers the inset uses it up: 20 wanted with 15 reserved leaves 5, with
    // 30 reserved leaves 0. A negative inset passes unchanged and widens the box.
    auto inset = [](float wanted, float reserved) {
        if (wanted > reserved) return wanted - reserved;
        return wanted > 0 ? 0.0f : wanted;
    };
    const float left = inset(leftInset, box.leftReserved);
    const float right = inset(rightInset, box.rightReserved);
    // The left inset and indent move the start and take width, the right inset takes width alone:
    // x 0, width 300, left 20, indent 15, right 10 give x 35, width 255. The width is not held at
    // 0 here.
    box.x += left + indent;
    box.width -= left + indent + right;
}

// The heights of characters first..last; the character after them through end.
RunHeightInfo heightsOfRange(const RunHeightList &list, int32_t first, int32_t last, int32_t *end = nullptr)
{
    RunHeightInfo out;
    // The upper bound is raised to first, so the range covers at least one character even when a
    // fill ended before its start.
    const int32_t next = list.collectRange(out, first, std::max(first, last), false);
    if (end) *end = next;
    return out;
}

}  // namespace

// Half of what ascent and descent leave of the line height, but not less than the depth of the
// text, descent being negative below the baseline. With ascent 12 and descent -4, a line height of
// 30 gives 7; a line height of 20 would give 2 and is raised to 4.
float baselineOffsetOf(const RunHeightInfo &height)
{
    return std::max((static_cast<float>(height.lineHeight) - height.ascent + height.descent) * 0.5f, -height.descent);
}

// Boxes of a text content.

LineRecord TextContentLineBoxes::nextLineBox(const LineRecord &previous, Container *, const RunHeightInfo &height,
                                             float minWidth, bool allowOverflow)
{
    TextContent::LineHeights heights;
    heights.first = heights.other = static_cast<float>(height.lineHeight);
    // The search starts from the slot pending in the content. The previous record gives just its
    // column and hyphen history, so the content and the record must move on together.
    const __LineSlot incoming = m_content.pendingLineSlot();
    // A paragraph's first line in the content may take a column that has no lines whatever
    // its height, as may an overflow line.
    __LineSlot slot = m_content.findLineBox(heights, incoming, minWidth, allowOverflow || previous.column < 0);
    // The search found nothing although overflow is allowed, so the line is put at the column
    // start from the incoming slot. Without flow slots the width stays 0 and the caller sees no
    // room.
    if (slot.width == 0 && allowOverflow && m_content.getFlowSlots()) {
        slot = incoming;
        m_content.getFlowSlots()->slotAtColumnStart(slot, 0.0f, heights.first, true);
    }
    LineRecord box;
    // Bit 0 is left clear for createTextLine to set, and older lines move up one bit: 3 becomes 6.
    // The byte drops the oldest line, so 0x81 becomes 0x02.
    box.hyphenHistory = static_cast<uint8_t>(previous.hyphenHistory << 1);
    if (slot.width == 0) return box;
    box.x = slot.x;
    box.y = slot.y;
    box.width = slot.width;
    box.height = slot.height;
    box.leftReserved = slot.leftIntrusion;
    box.rightReserved = slot.rightIntrusion;
    box.column = slot.column;
    box.narrowed = slot.intruded;
    box.providerFlag = slot.lineFlag;
    return box;
}

bool TextContentLineBoxes::growForLine(Container *, float lineHeight)
{
    TextContent &content = m_content;
    const std::vector<Container *> &children = content.getChildren();
    if (!children.empty() && children.front() &&
        children.front()->getSymbolProperty(kSym_position, kSym_default) == kSym_fixed)
        return false;
    const float current = content.getFlowContentHeight();
    // The comparisons are written negated so that a NaN on either side also refuses. An equal
    // height refuses too: growing by nothing would not make room.
    if (!std::isfinite(lineHeight) || !(lineHeight > current) || !(lineHeight <= content.getMaxHeight()))
        return false;
    // current was read before setSize changes the content, so this is the real difference; growing
    // from 10 to 14 adds 4 here.
    const double grown = static_cast<double>(lineHeight) - current;
    content.setSize(content.getFlowContentWidth(), lineHeight);
    content.setContainingSize(content.getContainingWidth(),
                              static_cast<float>(content.getContainingHeight() + grown + 0.0001));
    // The column limits belong to the old height and must go before layoutLine asks for a box
    // again.
    content.getFlowState().resetColumnLimits();
    return true;
}

// Drop capital container.

DropcapContainer::DropcapContainer(const RenderPropertyListPtr &style, const __RenderParagraph &paragraph)
    : Container(style), charCount(paragraph.formatting().dropcapChars), baseOffset(paragraph.formatting().baseOffset)
{
    // The cap shares the paragraph's position id, so the positions it reports name text of the
    // paragraph and not a separate element.
    setId(paragraph.getPositionId());
    setFlag(kKnockout, true);
}

void DropcapContainer::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    Container::setParent(parent, inheritFrom);
    setFloatMode(4096);
}

void DropcapContainer::getFirstPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = m_id;
    out.value.tagged.setWord(static_cast<uint32_t>(baseOffset));
}

void DropcapContainer::getLastPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = m_id;
    // Added in 64 bits because a large base offset plus the count could overflow a signed 32-bit
    // sum. Base 100 with 3 characters gives 103.
    out.value.tagged.setWord(static_cast<uint32_t>(static_cast<int64_t>(baseOffset) + charCount));
}

// Lines.

TextLine *TextLayout::layoutLine(__RenderParagraph &paragraph, bool &outOfSpace)
{
    // Null with outOfSpace false means there is no line to build; null with outOfSpace true means
    // no box had room, and m_nextChar still points at the same text for another try. A line may
    // also come back with outOfSpace true: it was placed by overflow and the policy breaks pages,
    // so the caller has to take the line and then move on.
    outOfSpace = false;
    if (m_done) return nullptr;
    getRuns();
    if (m_runs.empty() || m_chars.empty()) return nullptr;
    // Nothing is left past the last character.
    if (m_nextChar < 0 || static_cast<size_t>(m_nextChar) >= m_chars.size()) {
        setDone(true);
        return nullptr;
    }

    const __ParagraphFormatting &format = paragraph.formatting();
    // A paragraph laid out from a later offset is a continuation, so its first line here gets no
    // indent.
    const bool firstLine = format.baseOffset == 0 && m_lineCount == 0;
    const float indent = firstLine ? format.textIndent : 0.0f;
    Container *container = m_lineContainer ? m_lineContainer : (m_content ? m_content->container : nullptr);
    std::shared_ptr<LayoutPolicy> policy = container ? container->getLayoutPolicy() : nullptr;
    const bool canOverflow = policy && policy->isExhausted();
    // Measured before insets are taken off the box, so they are part of the demand: a first
    // segment of 40 with insets of 10 and 10 and an indent of 15 asks for 75.
    const float minWidth = firstSegmentWidth(m_nextChar) + m_leftInset + m_rightInset + indent;

    int32_t end = 0;
    // A first guess from the opening character alone. end tells how far these heights hold, and
    // the loop after the fill compares the line's last character with it.
    RunHeightInfo height = heightsOfRange(m_heights, m_nextChar, m_nextChar, &end);
    if (!m_lineBoxes) {
        outOfSpace = true;
        return nullptr;
    }
    bool overflowed = false;
    LineRecord box = m_lineBoxes->nextLineBox(m_lineRecord, container, height, minWidth, false);
    if (box.width == 0) {
        // The order matters: a normal box first, then growing the content and asking again, and
        // overflow last and just when the policy is exhausted. Overflow tried sooner would spill a
        // line that growing could have held.
        if (m_lineBoxes->growForLine(container, static_cast<float>(height.lineHeight))) {
            box = m_lineBoxes->nextLineBox(m_lineRecord, container, height, minWidth, false);
            if (box.width == 0 && canOverflow) {
                box = m_lineBoxes->nextLineBox(m_lineRecord, container, height, minWidth, true);
                overflowed = true;
            }
        } else if (canOverflow) {
            box = m_lineBoxes->nextLineBox(m_lineRecord, container, height, minWidth, true);
            overflowed = true;
        }
        if (box.width == 0) {
            outOfSpace = true;
            return nullptr;
        }
    }
    // Done after the tests for width 0, which mean that no box had room; a box narrowed to 0 by
    // its insets is not that case.
    applyInsets(box, m_leftInset, m_rightInset, indent);

    FillResult fill;
    SpacingAccumulator spacing;
    fillLine(paragraph, box.width, m_nextChar, fill, spacing);
    int32_t last = fill.lastChar();
    // The first box counts as request 1, so at most 15 more follow. While the line reaches past
    // the characters its heights cover, they are collected again: if they held up to character 10
    // and the fill reached 24, the heights through 24 are taken. Unchanged heights end the loop
    // and keep the box.
    for (int32_t request = 1; last >= end && request < kMaxBoxRequests; ++request) {
        RunHeightInfo taller = heightsOfRange(m_heights, m_nextChar, last, &end);
        if (sameHeights(taller, height)) break;
        // Asked from the previous line's record, not from box, so that the new box replaces the
        // first one instead of following it.
        LineRecord other = m_lineBoxes->nextLineBox(m_lineRecord, container, taller, minWidth, canOverflow);
        if (other.width == 0) {
            outOfSpace = true;
            return nullptr;
        }
        applyInsets(other, m_leftInset, m_rightInset, indent);
        // A box of the same width breaks the text at the same place, so the fill is kept and just
        // the box and heights change.
        if (other.width != box.width) {
            fill.reset();
            fillLine(paragraph, other.width, m_nextChar, fill, spacing);
            last = fill.lastChar();
        }
        box = other;
        height = taller;
    }

    const int32_t length = paragraph.getCharacterCount();
    const bool lastLine = last + 1 >= length;
    TextLine *line = createTextLine(box, fill, spacing, baselineOffsetOf(height), firstLine, lastLine);
    if (!line) return nullptr;
    // The counters move after the line exists; when createTextLine gives null the paragraph's
    // place is unchanged.
    m_nextChar = last + 1;
    if (lastLine) setDone(true);
    ++m_lineCount;
    // createTextLine took box by reference and set its column and hyphen bit, which the next line
    // needs, so the record is stored after that call.
    m_lineRecord = box;
    if (overflowed && policy && policy->breaksPages()) outOfSpace = true;
    return line;
}

TextLine *TextLayout::createTextLine(LineRecord &box, const FillResult &fill, const SpacingAccumulator &spacing,
                                     float baselineOffset, bool firstLine, bool lastLine)
{
    std::shared_ptr<__RenderParagraph> paragraph = m_record ? m_record->weak_from_this().lock() : nullptr;
    const int32_t charCount = static_cast<int32_t>(std::min<size_t>(m_chars.size(), INT32_MAX));
    // Held to both the count and the vector's size, so the glyph indices below stay inside
    // m_glyphs.
    const int32_t glyphCount =
        std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    if (!paragraph || charCount == 0 || glyphCount == 0 || m_runs.empty()) return nullptr;

    // The line's glyphs: from the one marked at the fill's start to the last of the cluster
    // at its cursor.
    ClusterSpan head, tail;
    const int32_t markGlyph = std::max(0, std::min(fill.cursor.markGlyph, glyphCount - 1));
    const int32_t endGlyph = std::max(markGlyph, std::min(fill.cursor.glyph, glyphCount - 1));
    // Both ends are widened to whole clusters, so a line does not split one: a cursor at glyph 7
    // in a cluster of glyphs 6 to 8 ends the line at 8. A negative result falls back to the
    // clamped glyph, or to character 0 at the head.
    clusterOfGlyph(markGlyph, m_chars.data(), 0, charCount - 1, m_glyphs.data(), 0, glyphCount - 1, head);
    clusterOfGlyph(endGlyph, m_chars.data(), 0, charCount - 1, m_glyphs.data(), 0, glyphCount - 1, tail);
    const int32_t firstChar = head.firstChar >= 0 ? head.firstChar : 0;
    const int32_t lastChar = std::max(firstChar, tail.lastChar >= 0 ? tail.lastChar : firstChar);
    const int32_t firstGlyph = head.firstGlyph >= 0 ? head.firstGlyph : markGlyph;
    const int32_t tailGlyph = tail.lastGlyph >= 0 ? tail.lastGlyph : endGlyph;
    const int32_t lastGlyph = std::max(firstGlyph, std::min(tailGlyph, glyphCount - 1));

    TextLine *line = new TextLine(paragraph, m_paragraphStyle, m_lineCount, baselineOffset, fill.alignment);
    Container *container = m_lineContainer ? m_lineContainer : (m_content ? m_content->container : nullptr);
    line->setParent(container);
    // A negative column tells the provider that the paragraph has no line yet and lets the height
    // be ignored, so a placed line must leave 0 or more.
    box.column = std::max(box.column, 0);
    box.hyphenHistory = static_cast<uint8_t>((box.hyphenHistory & ~1u) | (fill.hyphenated ? 1u : 0u));
    // Must come before the dash test below changes bit 0: drawing adds a hyphen glyph for that
    // bit, and a line with its own dash needs none.
    line->setLineMetrics(box, firstLine, lastLine);
    if (!fill.hyphenated) {
        // A line that ends in a dash of its own counts as hyphenated for the lines below.
        bool dash = false;
        // White space at the end is passed over, so "well- " still counts as ending in a dash. A
        // line of white space alone leaves the bit clear.
        for (int32_t c = lastChar; c >= firstChar; --c) {
            const UChar32 code = static_cast<UChar32>(m_chars[c].codePoint);
            if (isWhiteSpaceChar(static_cast<char32_t>(code))) continue;
            dash = u_charType(code) == U_DASH_PUNCTUATION;
            break;
        }
        box.hyphenHistory = static_cast<uint8_t>((box.hyphenHistory & ~1u) | (dash ? 1u : 0u));
    }
    line->firstCharIndex = firstChar;
    line->lastCharIndex = lastChar;

    // The runs over the line's characters.
    size_t r = 0;
    while (r < m_runs.size() && m_runs[r].lastGlyph < firstGlyph) ++r;
    if (r == m_runs.size()) r = m_runs.size() - 1;
    // One run may hold the whole line; otherwise the line gets the rest of the first run, the
    // whole runs between, and the closing run cut at lastChar. With runs of glyphs 0 to 9, 10 to
    // 19 and 20 to 29, a line of glyphs 5 to 24 takes part, whole, part.
    if (m_runs[r].lastGlyph >= lastGlyph) {
        line->addRun(TextRun(m_runs[r], firstChar, lastChar));
    } else {
        TextRun opening(m_runs[r].style, m_languageSettings, firstChar, m_runs[r].lastChar);
        opening.resolveStyle(false);
        line->addRun(opening);
        for (++r; r < m_runs.size() && m_runs[r].lastGlyph <= lastGlyph; ++r) line->addRun(m_runs[r]);
        if (r < m_runs.size() && m_runs[r].firstGlyph <= lastGlyph)
            line->addRun(TextRun(m_runs[r], m_runs[r].firstChar, lastChar));
    }
    std::vector<TextRun> &runs = line->lineState.runs;

    // The vertical shift of each text run.
    for (TextRun &run : runs) {
        if (run.kind != TextRun::kText || !run.style) continue;
        float shift = run.baselineShift;
        PropertyValue style = run.style->getProperty(kSym_baseline_style);
        if (style.isSymbol()) {
            const RunHeightInfo heights = heightsOfRange(m_heights, run.firstChar, run.lastChar);
            // Puts the bottom of the run's text on the bottom of the line; a positive shift
            // raises. With a baseline offset of 7 and a descent of -4, d is -3: the baseline drops
            // from 7 to 4 above the bottom. The top case adds the height the run leaves free.
            const float d = -baselineOffset - heights.descent;
            switch (static_cast<SymbolID>(style.getPayload())) {
            case kSym_top: shift += box.height - static_cast<float>(heights.lineHeight) + d; break;
            case kSym_bottom: shift += d; break;
            case kSym_center: {
                FontInstance *font = run.getFontInstance();
                shift += heights.ascent - (font ? font->getAscent() : 0.0f);
                break;
            }
            case kSym_text_top:
                shift += static_cast<float>(m_heights.getDefault().lineHeight - heights.lineHeight);
                break;
            default: break;
            }
        }
        run.baselineShift = shift;
    }

    // Pen positions.
    const bool dropCap = paragraph->formatting().dropcapChars > 0;
    const int32_t dropCapEnd = paragraph->formatting().dropcapChars;
    float x = -fill.leadingHang;
    float left = box.x;
    float right = box.x + std::max(box.width, 0.0f);
    bool rightFloat = false, hasPrintable = false, hasText = false;
    size_t entry = 0;
    size_t current = 0;
    bool snap = false;
    float wordExtra = 0, letterExtra = 0;
    // Sets the spacing for the run the pen enters. The ratios scale with the run's own font, so a
    // letter ratio of 0.01 gives 0.2 at size 20. Snapping rounds the stored position while the pen
    // keeps its fraction, so errors do not add up: advances of 7.4 land at 0, 7 and 15.
    auto enter = [&](size_t index) {
        snap = false;
        wordExtra = letterExtra = 0;
        if (index >= runs.size() || !runs[index].isText()) return;
        hasText = true;
        FontInstance *font = runs[index].getFontInstance();
        if (!font) return;
        snap = font->usesIntegralPositions();
        wordExtra = static_cast<float>(spacing.wordRatio() * font->getSpaceWidth());
        letterExtra = static_cast<float>(spacing.letterRatio() * font->getFontSize());
    };
    while (current + 1 < runs.size() && runs[current].lastGlyph < firstGlyph) ++current;
    enter(current);
    // With last glyph 20 and 2 trailing spaces this is 19. Those glyphs stay in the line but lose
    // their advance below, so they take no width.
    const int32_t trailingFrom = lastGlyph - spacing.trailingSpacesAtBreak + 1;
    for (int32_t g = firstGlyph; g <= lastGlyph; ++g) {
        GlyphRecord &glyph = m_glyphs[g];
        // std::round takes halves away from zero.
        glyph.x = snap ? std::round(x) : x;
        glyph.y = 0;
        ClusterSpan span;
        clusterOfGlyph(g, m_chars.data(), 0, charCount - 1, m_glyphs.data(), 0, glyphCount - 1, span);
        const int32_t c = span.firstChar >= 0 ? span.firstChar : firstChar;
        const int32_t ending = span.lastChar >= c ? span.lastChar : c;
        const UChar32 code = static_cast<UChar32>(m_chars[c].codePoint);
        float step;
        // White space directly after the drop capital takes no step, so the text closes up to the
        // capital.
        if (dropCap && c == dropCapEnd && isWhiteSpaceChar(static_cast<char32_t>(code))) {
            step = 0;
        } else if (code == static_cast<UChar32>(kObjectReplacement)) {
            const float before = right;
            step = placeFloatingObject(g, c, entry, firstGlyph, box.x, left, right);
            if (right != before) rightFloat = true;
        } else {
            // The extra is written into the stored advance and not just the pen step, so later
            // sums over the glyphs include it.
            if (letterExtra != 0 && (m_chars[ending].flags & kCharClusterEnd)) glyph.advance += letterExtra;
            if (wordExtra != 0 && (m_chars[c].flags & kCharWordSpace)) glyph.advance += wordExtra;
            step = glyph.advance;
        }
        if (!hasPrintable && isPrintableChar(static_cast<char32_t>(code))) hasPrintable = true;
        if (g >= trailingFrom && fill.trailing > 0) {
            glyph.advance = 0;
            step = 0;
        }
        x += step;
        const bool runEnds = current < runs.size() && g >= runs[current].lastGlyph;
        if (runEnds || g == lastGlyph) {
            if (current < runs.size()) {
                TextRun &run = runs[current];
                // Comes after the run's last glyph has its position. The hyphen is passed on for
                // the line's last run alone.
                run.measure(*this, current + 1 == runs.size() && fill.hyphenated);
                line->ascent = std::max(line->ascent, run.ascent);
                line->descent = std::min(line->descent, run.descent);
            }
            if (g < lastGlyph && current + 1 < runs.size()) enter(++current);
        }
    }

    // Width in line coordinates.
    float width;
    // A justified line takes the box's whole width. With a right float the line ends where the
    // float begins: box x 10, width 300 and a float of 50 leave right at 260, so the width is 250.
    if (fill.alignment == kSym_justify)
        width = box.width;
    else if (!rightFloat)
        width = fill.contentWidth();
    else
        width = right - box.x;
    line->setSize(width, box.height);
    line->lineState.width = width;
    line->drawText = hasText && hasPrintable ? 1 : 0;
    return line;
}

float TextLayout::placeFloatingObject(int32_t g, int32_t character, size_t &entry, int32_t firstGlyph, float boxX,
                                      float &left, float &right)
{
    // Returns the step for the pen. entry moves forward and does not go back, so characters must
    // come in rising order. A character without a matching object is stepped over by its plain
    // advance.
    GlyphRecord &glyph = m_glyphs[g];
    const float advance = glyph.advance;
    if (!m_content) return advance;
    const std::vector<std::pair<int32_t, Container *>> &objects = m_content->objects;
    while (entry < objects.size() && objects[entry].first < character) ++entry;
    if (entry >= objects.size() || objects[entry].first != character || !objects[entry].second) return advance;
    const int32_t floats = objects[entry].second->getFloatBits();
    if (floats & Container::kFloatLeft) {
        // Glyphs already placed make room: with 80 of text before an object 50 wide, the text
        // starts at 50, the object sits at the left edge, and the returned step takes the pen from
        // 80 to 130.
        for (int32_t before = firstGlyph; before < g; ++before) m_glyphs[before].x += advance;
        glyph.x = left - boxX;
        left += advance;
        return advance;
    }
    if (floats & Container::kFloatRight) {
        // In a box 300 wide an object of 50 goes to 250. The step is 0, so the text goes on where
        // it was.
        glyph.x = right - advance - boxX;
        right -= advance;
        return 0;
    }
    return advance;
}

TextLine *TextLayout::layoutDropCapLine(__RenderParagraph &paragraph, bool &outOfSpace)
{
    outOfSpace = false;
    const int32_t lines = paragraph.formatting().dropcapLines;
    int32_t characters = paragraph.formatting().dropcapChars;
    float blockHeight = 0, descent = 0, capHeight = 0;
    if (lines != 0 && characters != 0 && !m_done) {
        FontInstance *font = m_paragraphStyle ? m_paragraphStyle->getFontInstance() : nullptr;
        descent = font ? font->getDescent() : 0.0f;
        capHeight = font ? font->getCapHeight() : 0.0f;
        const float lineHeight = m_paragraphStyle ? m_paragraphStyle->getLineHeight() : 0.0f;
        // From the top of the capitals on the first line to the baseline of the last: 3 lines of
        // 20 with a cap height of 14 give 54.
        blockHeight = static_cast<float>(lines - 1) * lineHeight + capHeight;
        RunHeightInfo block;
        const float total = std::round(static_cast<float>(lines) * lineHeight);
        // Converting a float that is not finite or too large to an integer is undefined, so such a
        // height becomes 0.
        block.lineHeight = std::isfinite(total) && std::fabs(total) < 1e9f ? static_cast<int32_t>(total) : 0;
        block.ascent = block.descent = block.xHeight = 0;
        block.auxHeight = 0;
        block.baselineStyle = kSym_normal;
        block.fitsFont = false;
        Container *container = m_lineContainer ? m_lineContainer : (m_content ? m_content->container : nullptr);
        LineRecord box;
        // This box tests whether the whole block fits, with the block height as the least width as
        // well. Nothing has been consumed yet, so a refusal leaves the paragraph as it was.
        if (m_lineBoxes) box = m_lineBoxes->nextLineBox(m_lineRecord, container, block, blockHeight, false);
        if (box.width == 0) {
            outOfSpace = true;
            return nullptr;
        }
        // Just the column is taken over; layoutLine asks for its own box. With a column of 0 or
        // more it no longer has the first line's leave to ignore the height.
        m_lineRecord.column = box.column;
    } else {
        characters = 0;
    }

    TextLine *line = layoutLine(paragraph, outOfSpace);
    if (!line || characters == 0) return line;
    // Measured after layoutLine, which may have added letter or word spacing to the advances.
    const float width = line->resolvePaddingLeft() + advanceSum(characters - 1);
    const float height = dropCapBlockHeight(blockHeight, characters);
    if (width > 0) {
        const quorsdk::__PropertyList *list = m_paragraphStyle ? m_paragraphStyle->getPropertyList().get() : nullptr;
        DropcapContainer *cap =
            new DropcapContainer(__RenderPropertyList::create(list ? list->owner : nullptr), paragraph);
        cap->setParent(line);
        cap->layout(width, height - 1, nullptr, nullptr);
        cap->setSize(width, height - 1);
        cap->addOffset(descent - capHeight, 0);
        line->addChild(cap);
    }
    // Replaces the offset layoutLine worked out from the heights: with a descent of -4 the
    // baseline lies 4 above the bottom.
    line->baselineOffset = -descent;
    return line;
}

float TextLayout::dropCapBlockHeight(float blockHeight, int32_t characters)
{
    // Looks for the lowest ink among the capital's glyphs and adds whole lines when it hangs below
    // the font's descent. With descent -4, ink down to 9 and a line height of 20, 5 remain, which
    // rounds up to one more line of 20.
    const int32_t glyphCount =
        std::min(m_glyphCount, static_cast<int32_t>(std::min<size_t>(m_glyphs.size(), INT32_MAX)));
    int32_t bottom = 0;
    if (glyphCount > 0 && m_glyphs[0].charIndex < characters) {
        size_t r = 0;
        for (int32_t g = 0; g < glyphCount && m_glyphs[g].charIndex < characters; ++g) {
            while (r + 1 < m_runs.size() && g > m_runs[r].lastGlyph) ++r;
            FontInstance *font = r < m_runs.size() && m_runs[r].isText() ? m_runs[r].getFontInstance() : nullptr;
            if (!font) continue;
            GlyphMetrics metrics;
            // A glyph whose metrics call gives anything but 1001 is left out of the search.
            if (font->computeGlyphMetrics(m_glyphs[g].glyphId, metrics) != 1001) continue;
            bottom = std::max(bottom, metrics.top + metrics.height);
        }
    }
    FontInstance *font = m_paragraphStyle ? m_paragraphStyle->getFontInstance() : nullptr;
    const float descent = font ? font->getDescent() : 0.0f;
    const float lineHeight = m_paragraphStyle ? m_paragraphStyle->getLineHeight() : 0.0f;
    // Without a line height there is nothing to add lines of.
    if (!(lineHeight > 0) || !std::isfinite(lineHeight)) return blockHeight;
    if (static_cast<float>(bottom) > -descent)
        return blockHeight + std::ceil((descent + static_cast<float>(bottom)) / lineHeight) * lineHeight;
    return blockHeight;
}

}  // namespace quor
