// Line building: boxes from the provider, insets, heights that ask for another box, line
// widths and hyphen history, floating objects and drop capitals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "render/container/LayoutPolicy.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/text/tests/LineFixture.h"

namespace {

using quor::TextLine;
namespace sym = quorsdk;

// A content whose layout policy the test chooses.
class PolicyContent : public quor::Container {
public:
    using Container::Container;
    std::shared_ptr<quor::LayoutPolicy> getLayoutPolicy() override { return policy; }
    // Null until a test sets it, and then the content has no policy to offer.
    std::shared_ptr<quor::LayoutPolicy> policy;
};

class LineBuildTest : public quor_test::LineTest {
protected:
    // Builds the next line, going on where the last call stopped, and hands its ownership to the
    // caller. A null result has two meanings: the paragraph has nothing more to give, or no box
    // had room. Only outOfSpace tells them apart.
    std::unique_ptr<TextLine> next(bool *outOfSpace = nullptr)
    {
        bool out = false;
        TextLine *line = layout().layoutLine(*paragraph, out);
        if (outOfSpace) *outOfSpace = out;
        return std::unique_ptr<TextLine>(line);
    }
    // Takes the same path as next, but through the drop capital entry point. The paragraph's
    // dropcapLines and dropcapChars have to be set between prepare and this call.
    std::unique_ptr<TextLine> nextDropCap(bool *outOfSpace = nullptr)
    {
        bool out = false;
        TextLine *line = layout().layoutDropCapLine(*paragraph, out);
        if (outOfSpace) *outOfSpace = out;
        return std::unique_ptr<TextLine>(line);
    }
    // The line height goes on the paragraph style, so it holds for every run that has no height of
    // its own.
    quor::RenderPropertyListPtr styleWith(float lineHeight, sym::SymbolID alignment = sym::kSym_justify)
    {
        quor::RenderPropertyListPtr made = makeStyle(alignment);
        made->setProperty(sym::kSym_line_height, number(lineHeight));
        return made;
    }
};

TEST_F(LineBuildTest, TheBaselineSitsByTheHalfLeadingOrTheDescent)
{
    struct Case {
        float lineHeight;
        // The values fit the greater of the descent, 4, and half of what the line height has above
        // 20. A height of 20 leaves no leading, so the descent counts; a height of 30 leaves 10,
        // and its half, 5, wins.
        float baseline;
    } cases[] = {{20, 4}, {30, 5}};
    for (const Case &c : cases) {
        prepare(U"ab cd", styleWith(c.lineHeight));
        std::unique_ptr<TextLine> line = next();
        ASSERT_TRUE(line) << c.lineHeight;
        EXPECT_FLOAT_EQ(line->baselineOffset, c.baseline) << c.lineHeight;
        EXPECT_FLOAT_EQ(line->getContentHeight(), c.lineHeight);
    }
}

TEST_F(LineBuildTest, InsetsAreTakenLessTheRoomFloatsAlreadyTake)
{
    struct Case {
        float inset;
        float x;
        // With 25 already reserved, an inset of 10 is used up and gives 0, while 30 leaves 5 and
        // narrows the box of 300 to 295. A negative inset is not reduced: -5 stays and widens the
        // line to 305.
        float width;
    } cases[] = {{10, 0, 300}, {30, 5, 295}, {-5, -5, 305}};
    boxes.leftReserved = 25;
    for (const Case &c : cases) {
        prepare(U"ab cd", nullptr, c.inset, 0);
        // The text fits on one line, which is therefore the last one. Unless that is justified
        // too, the width would be that of the content and would not show the inset.
        paragraph->formatting().alignmentLast = sym::kSym_justify;
        std::unique_ptr<TextLine> line = next();
        ASSERT_TRUE(line) << c.inset;
        EXPECT_FLOAT_EQ(line->getLeftOffset(), c.x) << c.inset;
        EXPECT_FLOAT_EQ(line->getContentWidth(), c.width) << c.inset;
    }
}

TEST_F(LineBuildTest, AJustifiedLineTakesTheBoxWidthAndOthersTheirContent)
{
    // Letters are 10 wide and a space 5, so "ab cd" takes 45 and leaves 15 free. The space grows
    // from 5 to 20, which puts the c at 20 + 20 = 40. The trailing space at 5 still belongs to the
    // line.
    boxes.width = 60;
    prepare(U"ab cd efghij");
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->firstCharIndex, 0);
    EXPECT_EQ(line->lastCharIndex, 5);
    EXPECT_FLOAT_EQ(line->getContentWidth(), 60);
    // The inner space took the free width (ratio 3.0 of its 5), the trailing one none.
    EXPECT_FLOAT_EQ(layout().glyphs()[3].x, 40);
    EXPECT_FLOAT_EQ(layout().glyphs()[5].advance, 0);

    prepare(U"ab cd efghij", makeStyle(sym::kSym_center));
    line = next();
    ASSERT_TRUE(line);
    // The width is the bare 45 of the content; the 60 of the box survives as maxWidth in the line
    // state.
    EXPECT_FLOAT_EQ(line->getContentWidth(), 45);
    EXPECT_FLOAT_EQ(line->lineState.width, 45);
    EXPECT_FLOAT_EQ(line->lineState.maxWidth, 60);
    EXPECT_EQ(line->alignment, sym::kSym_center);

    // Hanging punctuation is not part of the width either.
    quor::RenderPropertyListPtr hanging = makeStyle(sym::kSym_center);
    hanging->setProperty(sym::kSym_hang_punctuation, sym::PropertyValue::makeTrue());
    prepare(U"\u201Cab cd efghij", hanging);
    line = next();
    ASSERT_TRUE(line);
    // Half of the opening quote hangs out on the left, from -5 to 0. The other 5 and the 45 of the
    // text make 50.
    EXPECT_FLOAT_EQ(line->getContentWidth(), 50);
    EXPECT_FLOAT_EQ(layout().glyphs()[0].x, -5);
}

TEST_F(LineBuildTest, AJustifiedLineWithoutInnerSpacesSpreadsItsFreeWidthAfterItsClusters)
{
    // Free 5 over seven committed clusters of size 20: each cluster gains 5 / 140 of 20.
    boxes.width = 85;
    prepare(U"abcdefgh ij");
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->lastCharIndex, 8);
    EXPECT_FLOAT_EQ(line->getContentWidth(), 85);
    EXPECT_NEAR(layout().glyphs()[1].x, 10 + 5.0 / 7, 1e-4);
    // The h is the last visible cluster and nothing is added after it: seven gains of 5/7 put it
    // at 70 + 5, and its 10 end exactly at 85.
    EXPECT_NEAR(layout().glyphs()[7].x, 75, 1e-4);
    EXPECT_FLOAT_EQ(layout().glyphs()[8].advance, 0);
}

TEST_F(LineBuildTest, ALineEndingInItsOwnDashMarksTheNextLinesHistoryOnly)
{
    boxes.width = 30;
    prepare(U"ab-cdef");
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->lastCharIndex, 2);
    // The history is a row of bits, one for each line, the newest in bit 0. The dash is the text's
    // own, so the line keeps bit 0 clear, but the layout's record sets it.
    EXPECT_EQ(line->hyphenHistory & 1, 0);
    EXPECT_EQ(layout().getLineRecord().hyphenHistory & 1, 1);
    line = next();
    ASSERT_TRUE(line);
    // One line later the mark has moved up to bit 1. Bit 0 is clear, as this line ends without a
    // dash.
    EXPECT_EQ(line->hyphenHistory & 3, 2);
    EXPECT_EQ(layout().getLineRecord().hyphenHistory & 1, 0);
}

TEST_F(LineBuildTest, ALineReachingATallerRunAsksForAnotherBoxAndRefillsWhenItsWidthDiffers)
{
    quor::RenderPropertyListPtr tall = node();
    tall->setProperty(sym::kSym_line_height, number(40));
    // Style ranges include their last index, so this one covers "bbb".
    ranges.push_back(quor::StyleRange{4, 6, tall});

    prepare(U"aaa bbb cc");
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    // The first box is asked for at the paragraph's height of 20. Only when the fill reaches the
    // run at 4 is the height of 40 known, which calls for a second box.
    ASSERT_EQ(boxes.requests.size(), 2u);
    EXPECT_EQ(boxes.requests[0].lineHeight, 20);
    EXPECT_EQ(boxes.requests[1].lineHeight, 40);
    EXPECT_EQ(line->lastCharIndex, 9);
    EXPECT_FLOAT_EQ(line->getContentHeight(), 40);
    EXPECT_FLOAT_EQ(line->baselineOffset, 10);

    boxes.requests.clear();
    // The second box has another width, so the fill done for 300 no longer holds. At 60, "aaa bbb"
    // needs 65 and the line ends after the first space, at 3. The height stays 40, although the
    // tall run is no longer on the line.
    boxes.widths = {300, 60};
    prepare(U"aaa bbb cc");
    line = next();
    ASSERT_TRUE(line);
    EXPECT_EQ(boxes.requests.size(), 2u);
    EXPECT_EQ(line->lastCharIndex, 3);
    EXPECT_FLOAT_EQ(line->getContentHeight(), 40);
}

TEST_F(LineBuildTest, ARunWithABaselineStyleIsShiftedInTheLineBox)
{
    // The run over "cd" is 30 high in a line box of 30 whose baseline sits 5 up.
    struct Case {
        sym::SymbolID style;
        float shift;
    } cases[] = {{sym::kSym_top, -1}, {sym::kSym_bottom, -1}, {sym::kSym_center, 0}, {sym::kSym_text_top, -10},
                 {sym::kSym_normal, 0}};
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr shifted = node();
        shifted->setProperty(sym::kSym_line_height, number(30));
        shifted->setProperty(sym::kSym_baseline_style, symbol(c.style));
        // Replaces the range of the previous case; appended ranges would pile up over the same
        // characters.
        ranges.assign(1, quor::StyleRange{3, 4, shifted});
        prepare(U"ab cd");
        std::unique_ptr<TextLine> line = next();
        ASSERT_TRUE(line);
        EXPECT_FLOAT_EQ(line->getContentHeight(), 30);
        EXPECT_FLOAT_EQ(line->baselineOffset, 5);
        const std::vector<quor::TextRun> &runs = line->lineState.runs;
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].firstChar, 0);
        // The space at 2 belongs to the run before, so the styled run starts at the c.
        EXPECT_EQ(runs[1].firstChar, 3);
        EXPECT_FLOAT_EQ(runs[0].baselineShift, 0);
        EXPECT_FLOAT_EQ(runs[1].baselineShift, c.shift) << c.style;
    }
}

TEST_F(LineBuildTest, LinesFollowEachOtherUntilTheParagraphIsDone)
{
    // "ab cd" takes 45 and the next word does not fit behind it. "efghij" fills the 60 exactly,
    // and its trailing space at 12 still goes on that line because it does not count towards the
    // width.
    boxes.width = 60;
    prepare(U"ab cd efghij kl");
    std::vector<std::pair<int32_t, int32_t>> ranges;
    while (std::unique_ptr<TextLine> line = next()) ranges.emplace_back(line->firstCharIndex, line->lastCharIndex);
    EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {6, 12}, {13, 14}}));
    EXPECT_TRUE(layout().isDone());
    EXPECT_EQ(layout().getLineCount(), 3);
    // Once the paragraph is done the layout no longer holds on to a break helper.
    EXPECT_EQ(layout().getLineBreakHelper(), nullptr);
}

TEST_F(LineBuildTest, NoBoxGivesNoLineAndLeavesTheParagraphWhereItWas)
{
    // A box of width 0 is how the provider says that there is no room.
    boxes.width = 0;
    prepare(U"ab cd");
    bool outOfSpace = false;
    EXPECT_FALSE(next(&outOfSpace));
    EXPECT_TRUE(outOfSpace);
    // Nothing may be consumed when no box is found: the caller has to be able to lay out the same
    // text again in another place.
    EXPECT_EQ(layout().getNextChar(), 0);
    EXPECT_EQ(layout().getLineCount(), 0);
    // There is no policy here that allows overflow, so the layout does not ask a second time.
    EXPECT_EQ(boxes.requests.size(), 1u);

    // A paragraph that is gone gives no line and no out-of-space.
    boxes.width = 300;
    prepare(U"ab cd");
    quor::TextLayout standalone;
    quor::ParagraphSource source;
    source.text = U"ab cd";
    standalone.setParagraph(source, style, 0, 0, sym::kSym_justify);
    standalone.setLineBoxProvider(&boxes);
    standalone.getRuns();
    // Starts as true, so the check below shows that the call itself sets it to false.
    bool out = true;
    EXPECT_EQ(standalone.layoutLine(*paragraph, out), nullptr);
    EXPECT_FALSE(out);
}

TEST_F(LineBuildTest, ALeftFloatingObjectMovesTheTextBeforeItRight)
{
    quor::Container object(node());
    // In these tests the value 1 makes an object float left and 2 makes it float right.
    object.getRenderProperties()->setProperty(sym::kSym_float, sym::PropertyValue::setInteger(1, sym::kUnitNone));
    object.setSize(30, 20);
    objects.emplace_back(2, &object);
    prepare(U"ab\uFFFCcd", makeStyle(sym::kSym_left));
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    const std::vector<quor::GlyphRecord> &glyphs = layout().glyphs();
    // The object takes its advance from its width of 30 and goes to the line's start. The a and b
    // move right by that much, and the c follows the b at 50 rather than the object.
    EXPECT_FLOAT_EQ(glyphs[2].advance, 30);
    EXPECT_FLOAT_EQ(glyphs[0].x, 30);
    EXPECT_FLOAT_EQ(glyphs[1].x, 40);
    EXPECT_FLOAT_EQ(glyphs[2].x, 0);
    EXPECT_FLOAT_EQ(glyphs[3].x, 50);
}

TEST_F(LineBuildTest, ARightFloatingObjectTakesTheRightEdgeAndGivesTheLineItsWidth)
{
    quor::Container object(node());
    object.getRenderProperties()->setProperty(sym::kSym_float, sym::PropertyValue::setInteger(2, sym::kUnitNone));
    object.setSize(30, 20);
    objects.emplace_back(2, &object);
    // An x other than 0 tells line coordinates from outer ones: the object belongs at 300 - 30 =
    // 270 within the line, where an outer x would be 280. The c goes on at 20, directly after the
    // b.
    boxes.x = 10;
    prepare(U"ab\uFFFCcd", makeStyle(sym::kSym_left));
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    const std::vector<quor::GlyphRecord> &glyphs = layout().glyphs();
    EXPECT_FLOAT_EQ(glyphs[2].x, 270);
    EXPECT_FLOAT_EQ(glyphs[3].x, 20);
    // In line coordinates: the right edge less the box's x.
    EXPECT_FLOAT_EQ(line->getContentWidth(), 270);
}

TEST_F(LineBuildTest, AnOverflowBoxIsTakenWhenThePolicyAllowsAndEndsThePageWhenPaginating)
{
    PolicyContent content(node());
    boxes.width = 0;
    // Ordinary requests are refused by the width of 0 above; a request that allows overflow gets
    // this width.
    boxes.overflowWidth = 300;
    struct Case {
        std::shared_ptr<quor::LayoutPolicy> policy;
        bool line;
        bool outOfSpace;
    };
    auto exhausted = std::make_shared<quor::PaginationLayoutPolicy>();
    // A fresh pagination policy refuses overflow. After two retries it allows it, so that a line
    // too high for a page is placed all the same.
    exhausted->retry();
    exhausted->retry();
    // The second case sets both results: the line is made, and the page still ends with it. Under
    // the overflow policy the line is made and layout goes on in the same place.
    const Case cases[] = {
        {std::make_shared<quor::PaginationLayoutPolicy>(), false, true},
        {exhausted, true, true},
        {std::make_shared<quor::OverflowLayoutPolicy>(), true, false},
    };
    for (const Case &c : cases) {
        content.policy = c.policy;
        boxes.requests.clear();
        prepare(U"ab cd");
        // Has to follow prepare, which sets the layout up anew. The content passed here is where
        // the layout finds the policy.
        layout().setLineContext(quor::LineRecord(), &content);
        bool outOfSpace = false;
        std::unique_ptr<TextLine> line = next(&outOfSpace);
        EXPECT_EQ(line != nullptr, c.line);
        EXPECT_EQ(outOfSpace, c.outOfSpace);
        ASSERT_FALSE(boxes.requests.empty());
        EXPECT_EQ(boxes.requests.back().overflow, c.line);
    }
}

// One column of 200 at x 5 that a band narrows by 5 on the left, filled down to used, with
// room down to the limit unless forced.
class OneColumnSlots : public quor::TextFlowSlots {
public:
    // A slot has room when it ends at or above the limit: filled to 90, a line of 20 would end at
    // 110 and gets width 0. With force the slot is handed out regardless, at the same y.
    void slotAtColumnStart(quor::__LineSlot &slot, float addedTop, float height, bool force) override
    {
        forced.push_back(force);
        slot.x = 5;
        slot.y = used + addedTop;
        slot.height = height;
        const bool room = slot.y + height <= limit || force;
        slot.width = room ? 200.0f : 0.0f;
        slot.leftIntrusion = 5;
        slot.column = 1;
        slot.intruded = 1;
        slot.lineFlag = 1;
    }
    // Finds nothing, so a box can come only from the start of a column.
    void findLineSlot(quor::__LineSlot &slot, const std::vector<quor::KnockoutBand> *, float, float, bool,
                      bool) override
    {
        slot.width = slot.height = 0;
    }
    quor::Rectangle computeBoxRect(const quor::__RenderPropertyList &, bool, bool &outside, float margins[4]) override
    {
        outside = false;
        margins[0] = margins[1] = margins[2] = margins[3] = 0;
        return quor::Rectangle();
    }
    bool columnHasLines(int32_t) const override { return hasLines; }
    bool columnHasFootnotes(int32_t) const override { return false; }

    float used = 0;
    float limit = 100;
    bool hasLines = false;
    std::vector<bool> forced;
};

TEST_F(LineBuildTest, ATextContentHandsTheSlotsOfItsLineSearchAsBoxes)
{
    std::unique_ptr<quor::TextContent> content(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    OneColumnSlots slots;
    content->setFlowSlots(&slots);
    quor::TextContentLineBoxes provider(*content);
    quor::RunHeightInfo height;
    height.lineHeight = 20;
    quor::LineRecord previous;
    previous.column = 0;
    // Binary 11, two marked lines in a row. The new box gets them moved up by one, 110 or 6, with
    // bit 0 free for the line to come.
    previous.hyphenHistory = 3;

    quor::LineRecord box = provider.nextLineBox(previous, content.get(), height, 50, false);
    EXPECT_FLOAT_EQ(box.x, 5);
    EXPECT_FLOAT_EQ(box.y, 0);
    EXPECT_FLOAT_EQ(box.width, 200);
    EXPECT_FLOAT_EQ(box.height, 20);
    EXPECT_FLOAT_EQ(box.leftReserved, 5);
    EXPECT_EQ(box.column, 1);
    EXPECT_EQ(box.narrowed, 1);
    EXPECT_EQ(box.providerFlag, 1);
    EXPECT_EQ(box.hyphenHistory, 6);

    // Full: no box, unless overflow is allowed, also past a column that holds lines.
    slots.used = 90;
    EXPECT_FLOAT_EQ(provider.nextLineBox(previous, content.get(), height, 50, false).width, 0);
    box = provider.nextLineBox(previous, content.get(), height, 50, true);
    EXPECT_FLOAT_EQ(box.width, 200);
    // An overflow box lies where the column is filled to, even though its end at 110 is past the
    // limit.
    EXPECT_FLOAT_EQ(box.y, 90);
    slots.hasLines = true;
    EXPECT_FLOAT_EQ(provider.nextLineBox(previous, content.get(), height, 50, true).width, 200);
    EXPECT_TRUE(slots.forced.back());
    // As high as the line: it does not grow.
    content->setSize(200, 20);
    EXPECT_FALSE(provider.growForLine(content.get(), 20));
}

TEST_F(LineBuildTest, BadWidthsAndPositionsGiveLinesWithoutFailing)
{
    prepare(U"ab cd ef");
    // A comparison with NaN is false either way round, so a fill that stops only when a width is
    // exceeded would not stop. Whatever the width, the last character has to lie within the text,
    // 0 to 7.
    for (float width : {std::nanf(""), -10.0f, 0.0f, 1e30f}) {
        quor::FillResult result = fill(width);
        EXPECT_GE(lastCharOf(result), 0) << width;
        EXPECT_LE(lastCharOf(result), 7) << width;
    }
    // A start behind the text or before it must not lead past the last character either.
    EXPECT_LE(lastCharOf(fill(100, 1000)), 7);
    EXPECT_LE(lastCharOf(fill(100, -5)), 7);

    // A fill that never ran still makes a line over the first glyph.
    quor::LineRecord box;
    box.width = 100;
    box.height = 20;
    std::unique_ptr<TextLine> line(
        layout().createTextLine(box, quor::FillResult(), quor::SpacingAccumulator(), 4, true, false));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->firstCharIndex, 0);

    // An empty paragraph has no line and is not out of space.
    prepare(U"");
    bool outOfSpace = true;
    EXPECT_FALSE(next(&outOfSpace));
    EXPECT_FALSE(outOfSpace);
    EXPECT_FALSE(layout().createTextLine(box, quor::FillResult(), quor::SpacingAccumulator(), 4, true, true));
}

// Drop capitals.

TEST_F(LineBuildTest, ADropCapitalAsksForItsBlockAndHangsItsContainerBelowTheBaseline)
{
    prepare(U"Q bcd efg");
    paragraph->formatting().dropcapLines = 3;
    paragraph->formatting().dropcapChars = 1;
    std::unique_ptr<TextLine> line = nextDropCap();
    ASSERT_TRUE(line);
    ASSERT_GE(boxes.requests.size(), 2u);
    // The block is asked for as a whole: three lines of 20.
    EXPECT_EQ(boxes.requests[0].lineHeight, 60);
    EXPECT_FLOAT_EQ(boxes.requests[0].minWidth, 54);
    EXPECT_FALSE(boxes.requests[0].overflow);

    ASSERT_EQ(line->getChildren().size(), 1u);
    quor::Container *cap = line->getChildren()[0];
    EXPECT_EQ(cap->getKind(), 12u);
    EXPECT_FLOAT_EQ(cap->getContentWidth(), 10);
    // The Q reaches 10 below the baseline, 6 past the descent: one more line of 20.
    EXPECT_FLOAT_EQ(cap->getContentHeight(), 73);
    EXPECT_FLOAT_EQ(cap->offsets().valueOr0(quor::EdgeLengths::kTop), -4 - 14);
    EXPECT_FLOAT_EQ(line->baselineOffset, 4);
    // The capital's excess below the descent is not added as it is but costs a whole line: 54 +
    // 20.
    EXPECT_FLOAT_EQ(layout().dropCapBlockHeight(54, 1), 74);

    // The space after the capital takes no room.
    const std::vector<quor::GlyphRecord> &glyphs = layout().glyphs();
    // The space and the b after it have the same x, right behind the 10 of the Q.
    EXPECT_FLOAT_EQ(glyphs[1].x, 10);
    EXPECT_FLOAT_EQ(glyphs[2].x, 10);
}

TEST_F(LineBuildTest, ADropCapitalWithoutRoomGivesNoLine)
{
    prepare(U"Q bcd efg");
    paragraph->formatting().dropcapLines = 3;
    paragraph->formatting().dropcapChars = 1;
    boxes.width = 0;
    bool outOfSpace = false;
    EXPECT_FALSE(nextDropCap(&outOfSpace));
    EXPECT_TRUE(outOfSpace);
    // A refused capital stays unconsumed, like an ordinary line without a box.
    EXPECT_EQ(layout().getNextChar(), 0);
}

TEST_F(LineBuildTest, ACapitalWithinTheDescentOrWithoutALineHeightAddsNothing)
{
    prepare(U"Abc");
    // The A does not reach below the descent, so the height comes back as it was given.
    EXPECT_FLOAT_EQ(layout().dropCapBlockHeight(54, 1), 54);
    // Without a line height (a layout without a paragraph style) a deep capital adds nothing
    // either, rather than a division by zero.
    quor::TextLayout bare;
    quor::ParagraphSource source;
    source.text = U"Qbc";
    bare.setParagraph(source, nullptr, 0, 0, sym::kSym_left);
    bare.setBaseProperties(node(), nullptr);
    bare.getRuns();
    ASSERT_GT(bare.getGlyphCount(), 0);
    EXPECT_EQ(bare.glyphs()[0].glyphId, 'Q');
    EXPECT_FLOAT_EQ(bare.dropCapBlockHeight(54, 1), 54);
}

}  // namespace
