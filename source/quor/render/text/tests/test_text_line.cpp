// Text lines over paragraphs prepared by the real text steps, with a font whose letters
// advance 10, spaces and hyphens 5, ascent 16, descent -4, size and line height 20.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Structure.h"
#include "render/container/LayoutResult.h"
#include "graphics/Geometry.h"
#include "interface/ReaderEvent.h"
#include "render/container/HitResult.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/resource/VariableQualityImage.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/TextSteps.h"

namespace {

using quor::GlyphRecord;
using quor::LineRecord;
using quor::Rectangle;
using quor::TextLayout;
using quor::TextLine;
using quor::TextRun;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

const char32_t kEllipsis = 0x2026;

// A font whose glyph index is the code point itself, so the tests can compare a glyphId directly
// with a character. The two switches take away the ellipsis and the full stop, which steers what
// truncation can append.
class LineFont : public quor::FontInstance {
public:
    explicit LineFont(bool ellipsis, bool fullStop) : m_ellipsis(ellipsis), m_fullStop(fullStop) {}
    float getFontSize() const override { return 20; }
    float getXHeight() const override { return 8; }
    float getAscent() const override { return 16; }
    float getDescent() const override { return -4; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return 10; }
    bool equals(const quor::FontInstance &other) const override { return other.getFontSize() == 20; }
    int32_t getGlyphIndex(char32_t c) const override
    {
        // Index 0 means that the font has no glyph for the character.
        if (c == 0 || (c == kEllipsis && !m_ellipsis) || (c == U'.' && !m_fullStop)) return 0;
        return static_cast<int32_t>(c);
    }
    float getGlyphAdvanceX(int32_t glyph) const override { return glyph == ' ' || glyph == '-' ? 5.0f : 10.0f; }

private:
    bool m_ellipsis;
    bool m_fullStop;
};

// Runs the real text steps with the test font in place of real fonts. The property list is
// ignored, so each run gets the same metrics whatever its style. The switches are copied into a
// font when it is created; a test must change them before prepare, as fonts that already exist
// keep their old values.
class LineFonts : public quor::TextSteps<quor::DefaultFontServices> {
public:
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &) override
    {
        return new LineFont(ellipsis, fullStop);
    }
    bool ellipsis = true;
    bool fullStop = true;
};

class CountingImage : public quor::VariableQualityImage {
public:
    void setQuality(int32_t q) override { quality = q; }
    void releaseResources() override { ++released; }
    // No quality has been set yet; the test sets 3, so a call that never arrived shows.
    int32_t quality = -1;
    int released = 0;
};

// Builds single lines without the full layout. A test first calls prepare, which makes the
// paragraph with its runs and glyphs, and then makeLine, which cuts a range of characters out of
// it and does by hand what line building would do. Tests change formatting, ranges or styleSetUp
// to reach the case they need.
class LaidOutLineTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // The text globals and the font services must be in place before a paragraph is prepared,
        // as its getRuns asks the services for fonts.
        quor::initTextLayoutGlobals();
        quor::Services set;
        set.fonts = &fonts;
        installer.reset(new quor::ScopedServices(set));
        parentBox.reset(new quor::Container(node()));
    }
    void TearDown() override
    {
        // The lines go first because they refer to the parent box and the paragraph. The paragraph
        // goes before the services with which its runs were made, and the globals go after
        // everything that used them.
        lines.clear();
        parentBox.reset();
        paragraph.reset();
        installer.reset();
        quor::LineBreakHelper::clearPool();
        quor::destroyTextLayoutGlobals();
        PropertyTest::TearDown();
    }

    // The paragraph over the text, prepared: runs, break marks, glyphs and advances.
    TextLayout &prepare(const std::u32string &text, sym::SymbolID alignment = sym::kSym_justify)
    {
        // The old lines belong to the paragraph about to be replaced, so they go before it.
        // Pointers from an earlier makeLine and the layout reference from an earlier prepare must
        // not be used after this call.
        lines.clear();
        // The id 7 is what lines report as their own id and what positions carry as elementId.
        quorsdk::SharedPtr<quorsdk::IStructure> structure(new quorsdk::Structure(nullptr, 7));
        structure->setType(sym::kSym_text);
        paragraph = std::make_shared<quor::__RenderParagraph>(structure, nullptr);
        style = node();
        style->setProperty(sym::kSym_font_size, number(20));
        style->setProperty(sym::kSym_line_height, number(20));
        style->setProperty(sym::kSym_line_height_fit, PropertyValue::makeFalse());
        style->setProperty(sym::kSym_text_alignment, symbol(alignment));
        // Runs after the defaults, so a test can override them as well as add to them. The
        // function and the ranges stay set for later calls of prepare in the same test.
        if (styleSetUp) styleSetUp(*style);
        paragraph->setProperties(style, true);
        quor::ParagraphSource source;
        source.text = text;
        source.ranges = ranges;
        paragraph->setSource(source);
        // Called for its effect: it takes the paragraph through the text steps, which fill the
        // layout returned below.
        paragraph->getRuns();
        return paragraph->getLayout();
    }

    // What line building makes of characters first..last in the box: the runs limited to
    // them, the box, pen positions from 0, the run measures and the width.
    TextLine *makeLine(int32_t first, int32_t last, LineRecord box = LineRecord(), bool hyphenated = false,
                       sym::SymbolID alignment = sym::kSym_null)
    {
        TextLayout &layout = paragraph->getLayout();
        // A width of 0 stands for "no box given" and is replaced by a box of 300 by 20 at the
        // origin. A box passed in needs a width other than 0, or its remaining fields are
        // overwritten too.
        if (box.width == 0) {
            box.x = 0;
            box.y = 0;
            box.width = 300;
            box.height = 20;
            box.column = 0;
        }
        lines.emplace_back(new TextLine(paragraph, layout.getParagraphStyle(), layout.getLineCount(), 4, alignment));
        TextLine *line = lines.back().get();
        line->setParent(&parent());
        // The lowest bit of the history says that this line ends in an inserted hyphen;
        // removeTrailingFragment is expected to clear it when it takes the fragment back.
        if (hyphenated) box.hyphenHistory |= 1;
        // The line is the paragraph's first if it begins at character 0, and its last if it ends
        // at the final character. This decides which of indent, space before and space after it
        // gets.
        line->setLineMetrics(box, first == 0, last + 1 == static_cast<int32_t>(layout.chars().size()));
        line->firstCharIndex = first;
        line->lastCharIndex = last;
        for (const TextRun &run : layout.runs()) {
            // Runs that don't touch the range are left out, the others are cut to it. The range
            // must touch at least one run, because front() and back() are used below without a
            // check.
            if (run.lastChar < first || run.firstChar > last) continue;
            line->addRun(TextRun(run, std::max(first, run.firstChar), std::min(last, run.lastChar)));
        }
        std::vector<TextRun> &runs = line->lineState.runs;
        float x = 0;
        // The glyph records belong to the layout, not to the line, so this overwrites the
        // positions of the glyphs in the range. Two lines over separate ranges don't disturb each
        // other; a second line over the same glyphs resets x, but keeps advances that were
        // stretched before.
        for (int32_t g = runs.front().firstGlyph; g <= runs.back().lastGlyph; ++g) {
            GlyphRecord &glyph = layout.glyphs()[g];
            glyph.x = x;
            glyph.y = 0;
            x += glyph.advance;
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            // The hyphen can only follow the last run, so no other run is measured with one.
            runs[r].measure(layout, hyphenated && r + 1 == runs.size());
            // The line takes the highest ascent and the lowest descent of its runs. Descents are
            // negative, hence the minimum.
            line->ascent = std::max(line->ascent, runs[r].ascent);
            line->descent = std::min(line->descent, runs[r].descent);
        }
        line->lineState.width = x;
        // A justified line is as wide as its box, any other as its content.
        const bool justified = alignment == sym::kSym_justify ||
                               (alignment == sym::kSym_null &&
                                style->getProperty(sym::kSym_text_alignment).getPayload() == sym::kSym_justify);
        // The given alignment decides, and without one that of the style. "abc def" is thus 65
        // wide when left aligned, but 300 when justified in the default box.
        line->setSize(justified ? box.width : x, box.height);
        return line;
    }

    static quorsdk::Position at(const TextLine &line, float x)
    {
        quorsdk::Position out;
        // An id that no test paragraph has, so a call that succeeds without writing the position
        // is noticed.
        out.elementId = 0xDEAD;
        EXPECT_TRUE(line.findPositionAt(quor::PointF{x, 5}, out)) << x;
        return out;
    }
    static uint32_t offsetOf(const quorsdk::Position &p)
    {
        uint32_t word = 0;
        quorsdk::valueWord(p.value, word);
        return word;
    }
    std::vector<Rectangle> rects(TextLine &line, int32_t first, int32_t last)
    {
        std::vector<Rectangle> out;
        line.getContentRects(first, last, out);
        return out;
    }

    LineFonts fonts;
    // Held by pointer so that TearDown can withdraw the services at a chosen moment, between the
    // paragraph and the globals.
    std::unique_ptr<quor::ScopedServices> installer;
    std::shared_ptr<quor::__RenderParagraph> paragraph;
    quor::RenderPropertyListPtr style;
    std::function<void(quor::__RenderPropertyList &)> styleSetUp;
    // Both ends of a range are included: {4, 6} covers the three characters of "def" in "abc def".
    std::vector<quor::StyleRange> ranges;
    std::unique_ptr<quor::Container> parentBox;
    quor::Container &parent() { return *parentBox; }
    // Owns the lines. makeLine returns plain pointers that stay valid when more lines are added,
    // until the next prepare or TearDown.
    std::vector<std::unique_ptr<TextLine>> lines;
};

TEST_F(LaidOutLineTest, AFreshLineNamesItsParagraph)
{
    prepare(U"abc def");
    TextLine line(paragraph, style, 3, 4.5f, sym::kSym_center);
    EXPECT_EQ(line.getKind(), 10u);
    EXPECT_TRUE(line.isTextLine());
    EXPECT_EQ(line.getId(), 7u);
    EXPECT_EQ(line.lineIndex, 3);
    EXPECT_EQ(line.baselineOffset, 4.5f);
    EXPECT_EQ(line.alignment, sym::kSym_center);
    EXPECT_EQ(line.drawText, 1);
    EXPECT_EQ(line.ascent, 0.0f);
    EXPECT_EQ(line.descent, 0.0f);
    EXPECT_EQ(line.getRenderProperties(), style);
    // A line count beyond the 16-bit field is held at its end.
    EXPECT_EQ(TextLine(paragraph, style, 100000, 0, sym::kSym_null).lineIndex, INT16_MAX);
    // Without a paragraph there is no id to take over, so it is 0.
    EXPECT_EQ(TextLine(nullptr, style, 0, 0, sym::kSym_null).getId(), 0u);
}

TEST_F(LaidOutLineTest, TheLineRecordGivesTheBox)
{
    prepare(U"abc def");
    paragraph->formatting().textIndent = 15;
    paragraph->formatting().spaceBefore = 6;
    paragraph->formatting().spaceAfter = 8;
    struct Case {
        bool first, last;
        float left, padding, marginTop, marginBottom;
    } cases[] = {{true, false, -5, 15, 6, 0}, {false, true, 10, 0, 0, 8}, {true, true, -5, 15, 6, 8}};
    // The indent of 15 applies to the first line alone: its left edge moves from 10 to 10 - 15 =
    // -5 and the same 15 becomes padding, so the content still begins at 10. Space before goes to
    // the first line, space after to the last, and a line that is both gets both.
    for (const Case &c : cases) {
        TextLine line(paragraph, style, 0, 4, sym::kSym_null);
        LineRecord record;
        record.x = 10;
        record.y = 30;
        record.width = 200;
        record.height = -20;
        record.column = 2;
        record.narrowed = 1;
        record.providerFlag = 1;
        record.hyphenHistory = 5;
        line.setLineMetrics(record, c.first, c.last);
        EXPECT_EQ(line.getContentWidth(), 200.0f);
        EXPECT_EQ(line.getContentHeight(), -20.0f);
        EXPECT_EQ(line.column, 2);
        EXPECT_EQ(line.narrowed, 1);
        EXPECT_EQ(line.providerFlag, 1);
        EXPECT_EQ(line.hyphenHistory, 5);
        // A negative height swaps the ends.
        EXPECT_EQ(line.getTopOffset(), 10.0f);
        // y is 30 and the height -20, so the other end lies at 30 - 20 = 10; the smaller value is
        // the top.
        EXPECT_EQ(line.getBottomOffset(), 30.0f);
        EXPECT_EQ(line.getLeftOffset(), c.left);
        EXPECT_EQ(line.resolvePaddingLeft(), c.padding);
        EXPECT_EQ(line.resolvePaddingRight(), 0.0f);
        EXPECT_EQ(line.resolveMarginTop(), c.marginTop);
        EXPECT_EQ(line.resolveMarginBottom(), c.marginBottom);
        EXPECT_EQ(line.getBorderBoxWidth(), 200 + c.padding);
        // The flags are only ever set here.
        record.narrowed = record.providerFlag = 0;
        line.setLineMetrics(record, c.first, c.last);
        EXPECT_EQ(line.narrowed, 1);
        EXPECT_EQ(line.providerFlag, 1);
    }
    // The box the layout gets back is the one it gave.
    TextLine *line = makeLine(0, 6, LineRecord(), false, sym::kSym_left);
    // The paragraph still has its indent of 15, and this line begins at character 0. The record's
    // x is therefore 0 - 15 = -15, the left edge with the padding, while the width is that of the
    // content: 30 + 5 + 30 = 65.
    LineRecord back = TextLayout::lineRecordFromLine(*line);
    EXPECT_EQ(back.x, -15.0f);
    EXPECT_EQ(back.width, 65.0f);
    Rectangle box;
    line->getBoxRect(box);
    EXPECT_EQ(box.x, 0.0f);
    EXPECT_EQ(box.y, 0.0f);
    EXPECT_EQ(box.width, 65.0f);
    EXPECT_EQ(box.height, 20.0f);
}

TEST_F(LaidOutLineTest, PointsAnswerTheCharacterUnderThem)
{
    // "abc def  ": glyphs at 0 10 20 30(space) 35 45 55 65(space) 70(space), ending at 75.
    prepare(U"abc def  ");
    TextLine *line = makeLine(0, 8);
    struct Case {
        float x;
        uint32_t offset;
    } cases[] = {{0, 0}, {12, 1}, {32, 2}, {36.9f, 4}, {64.9f, 6}, {66, 6}, {73, 6}, {200, 6}, {-30, 0}};
    // White space answers the letter before it: 32 lies on the space at 30 and gives 2, while 66
    // and 73 lie on the trailing spaces and give 6. Points beyond either end are held to the line,
    // so 200 gives 6 and -30 gives 0.
    for (const Case &c : cases) {
        quorsdk::Position p = at(*line, c.x);
        EXPECT_EQ(p.elementId, 7u) << c.x;
        EXPECT_EQ(offsetOf(p), c.offset) << c.x;
    }
    // Positions count from the base offset of the paragraph's text.
    paragraph->formatting().baseOffset = 100;
    // 100 + 6. The base offset was changed after the line was built, so it must be read when the
    // question is asked.
    EXPECT_EQ(offsetOf(at(*line, 200)), 106u);
    quorsdk::Position first, last;
    line->getFirstPosition(first);
    line->getLastPosition(last);
    EXPECT_EQ(first.elementId, 7u);
    EXPECT_EQ(offsetOf(first), 100u);
    // The last position counts the trailing spaces, 100 + 8, whereas a point past the end stops at
    // the last letter, 106.
    EXPECT_EQ(offsetOf(last), 108u);

    // A line without a paragraph or without runs answers nothing.
    TextLine bare;
    // A default line has no paragraph and the next one no runs. Both must say no instead of
    // reading the first run.
    quorsdk::Position out;
    EXPECT_FALSE(bare.findPositionAt(quor::PointF{5, 5}, out));
    TextLine empty(paragraph, style, 0, 4, sym::kSym_null);
    EXPECT_FALSE(empty.findPositionAt(quor::PointF{5, 5}, out));
    // A point that is not a number is at 0.
    EXPECT_EQ(offsetOf(at(*line, std::nanf(""))), 100u);
}

TEST_F(LaidOutLineTest, ARangeGivesOneRectangleOverTheLine)
{
    prepare(U"abc defgh ijk");
    // The head holds "abc defg" and ends in an inserted hyphen, the tail holds "h ijk". Their
    // glyphs are separate ranges of one layout, and the tail's positions start again from 0.
    TextLine *head = makeLine(0, 7, LineRecord(), true);
    TextLine *tail = makeLine(8, 12);
    struct Case {
        TextLine *line;
        int32_t first, last;
        float x, width;
    } cases[] = {
        {head, 0, 100, 0, 80},  // across the end of a hyphenated line: one hyphen wider
        {head, 0, 7, 0, 75},    // ends on the line's end: not clipped
        {head, 4, 5, 35, 20},
        {tail, 0, 12, 0, 45},   // starts before the line
        {tail, 9, 9, 10, 5},
    };
    // The head's text is 75 wide. A range that goes on past the line includes the hyphen and gives
    // 80; one that stops at character 7 gives 75. In the tail, character 9 is the space after "h",
    // so it starts at 10 and is 5 wide.
    for (const Case &c : cases) {
        std::vector<Rectangle> out = rects(*c.line, c.first, c.last);
        ASSERT_EQ(out.size(), 1u) << c.first << ".." << c.last;
        EXPECT_EQ(out[0].x, c.x) << c.first << ".." << c.last;
        EXPECT_EQ(out[0].width, c.width) << c.first << ".." << c.last;
        EXPECT_EQ(out[0].y, 0.0f);
        EXPECT_EQ(out[0].height, 20.0f);
    }
    // Ranges that lie wholly before or after the line give no rectangle, not an empty one.
    EXPECT_TRUE(rects(*tail, 0, 7).empty());
    EXPECT_TRUE(rects(*head, 9, 12).empty());
    EXPECT_TRUE(head->hasContentRects());
}

TEST_F(LaidOutLineTest, ATallBoxGivesRectanglesAsHighAsTheText)
{
    prepare(U"abc def");
    struct Case {
        float height;
        float y, rectHeight;
    } cases[] = {{60, 40, 20}, {33, 0, 33}, {34, 14, 20}};
    // Up to a box height of 33 the rectangle fills the box. From 34 on it is as high as the text,
    // 20, and stands at the bottom: 60 - 20 = 40 and 34 - 20 = 14.
    for (const Case &c : cases) {
        LineRecord box;
        box.width = 300;
        box.height = c.height;
        box.y = 0;
        box.column = 0;
        TextLine *line = makeLine(0, 6, box);
        std::vector<Rectangle> out = rects(*line, 0, 6);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_FLOAT_EQ(out[0].y, c.y) << c.height;
        EXPECT_FLOAT_EQ(out[0].height, c.rectHeight) << c.height;
    }
}

TEST_F(LaidOutLineTest, AShortHyphenatedFragmentIsTakenBack)
{
    struct Case {
        sym::SymbolID alignment;
        int32_t fragment;
        int32_t removed;
    } cases[] = {{sym::kSym_justify, 5, 5}, {sym::kSym_justify, 6, 0}, {sym::kSym_left, 15, 15},
                 {sym::kSym_left, 16, 0},   {sym::kSym_null, 5, 5},     {sym::kSym_null, 6, 0}};
    // Of 50 characters, a justified line gives back a fragment of 5 but keeps one of 6; a
    // left-aligned line gives back 15 but keeps 16. Without an alignment of its own the line
    // follows the paragraph, which prepare makes justified, so the limits are those of the first
    // pair.
    for (const Case &c : cases) {
        // 50 characters on the line: a word, a space, then the fragment of a word that goes on.
        std::u32string text(static_cast<size_t>(49 - c.fragment), U'x');
        // With a fragment of 5 the space is character 44 and the y's are 45 to 49. The "zzz" lies
        // behind the line's end and makes the fragment part of a longer word.
        text += U' ';
        text += std::u32string(static_cast<size_t>(c.fragment), U'y');
        text += U"zzz";
        prepare(text);
        TextLine *line = makeLine(0, 49, LineRecord(), true, c.alignment);
        EXPECT_EQ(line->removeTrailingFragment(), c.removed) << c.alignment << "/" << c.fragment;
        // The line then ends on the space before the fragment: 49 - 5 = 44. The space itself stays
        // on the line.
        EXPECT_EQ(line->lastCharIndex, 49 - c.removed);
        EXPECT_EQ(line->lineState.runs.back().lastChar, 49 - c.removed);
        // With the fragment gone the line no longer ends inside a word, so the mark of the
        // inserted hyphen must go too; otherwise the line would still count as hyphenated.
        EXPECT_EQ(line->hyphenHistory & 1, c.removed ? 0 : 1);
        if (c.removed) {
            EXPECT_EQ(line->lineState.runs.back().lastGlyph, 49 - c.removed);
        }
    }
    // Without the inserted hyphen, or with one word only, nothing goes.
    prepare(U"xxxx yyyyzzz");
    // The line ends inside "yyyyzzz", but no hyphen was inserted, so the break isn't one that may
    // be taken back.
    EXPECT_EQ(makeLine(0, 8)->removeTrailingFragment(), 0);
    prepare(U"yyyyyyyyyyyyyyyyyyyyzzz");
    // There is no space to go back to: removing the fragment would leave the line empty.
    EXPECT_EQ(makeLine(0, 19, LineRecord(), true)->removeTrailingFragment(), 0);
}

TEST_F(LaidOutLineTest, InlineChildrenSitByTheirBaselineStyle)
{
    prepare(U"ab\uFFFCcd");
    TextLine *line = makeLine(0, 4);
    struct Case {
        sym::SymbolID baseline;
        float height;
        float y;
    } cases[] = {{sym::kSym_null, 30, 0},       {sym::kSym_normal, 10, 6},    {sym::kSym_bottom, 10, 10},
                 {sym::kSym_center, 10, 5},     {sym::kSym_text_top, 10, 0}, {sym::kSym_text_bottom, 10, 10},
                 {sym::kSym_top, 10, 0}};
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr list = node();
        if (c.baseline != sym::kSym_null) list->setProperty(sym::kSym_baseline_style, symbol(c.baseline));
        quor::Container *child = new quor::Container(list);
        // The children of earlier cases stay on the line at the same character, so each needs an
        // id of its own for the lookup below to find the right one.
        child->setId(40 + c.baseline);
        line->addInlineChild(child, 2);
        // The size must be set before the child is placed, since y is worked out from its height.
        child->setSize(12, c.height);
        line->placeInlineChild(2, child);
        EXPECT_EQ(child->resolveOffsetY(), c.y) << c.baseline;
        EXPECT_EQ(child->resolveOffsetX(), 20.0f) << c.baseline;
        uint32_t index = 0;
        EXPECT_TRUE(line->findInlineAnchor(child->getId(), index));
        EXPECT_EQ(index, 2u);
        EXPECT_EQ(child->getParent(), line);
    }
    // The shift moves the child up.
    quor::RenderPropertyListPtr list = node();
    list->setProperty(sym::kSym_baseline_shift, number(3));
    quor::Container *shifted = new quor::Container(list);
    line->addInlineChild(shifted, 2);
    shifted->setSize(12, 30);
    line->placeInlineChild(2, shifted);
    EXPECT_EQ(shifted->resolveOffsetY(), -3.0f);
    uint32_t index = 0;
    EXPECT_FALSE(line->findInlineAnchor(999, index));
    // Read before deleteChildren, because the child can't be asked for its id afterwards.
    const uint32_t shiftedId = shifted->getId();
    line->deleteChildren();
    EXPECT_FALSE(line->findInlineAnchor(shiftedId, index));
    EXPECT_TRUE(line->inlineObjects.empty());
    EXPECT_TRUE(line->getChildren().empty());
}

TEST_F(LaidOutLineTest, SpacingSpreadsOverSpacesAndClusters)
{
    prepare(U"ab cd ef");
    TextLine *line = makeLine(0, 7);
    // The first ratio is a share of each space's own advance: 5 + 0.8 * 5 = 9. Everything after a
    // space moves by the 4 gained, so 'c' goes from 25 to 29 and 'e' from 50 to 58; the letters
    // keep their 10.
    line->expandSpacing(0.8f, 0);
    const std::vector<GlyphRecord> &glyphs = paragraph->getLayout().glyphs();
    const float x[] = {0, 10, 20, 29, 39, 49, 58, 68};
    const float advance[] = {10, 10, 9, 10, 10, 9, 10, 10};
    for (int g = 0; g < 8; ++g) {
        EXPECT_FLOAT_EQ(glyphs[g].x, x[g]) << g;
        EXPECT_FLOAT_EQ(glyphs[g].advance, advance[g]) << g;
    }
    // The last glyph ends at 68 + 10 = 78; endX is one less, the last unit still inside the run.
    EXPECT_FLOAT_EQ(line->lineState.runs.back().endX, 77);

    prepare(U"abc");
    line = makeLine(0, 2);
    // The second ratio is taken of the font size and added to every cluster: 0.1 * 20 = 2, so the
    // advances become 12, including that of the last letter.
    line->expandSpacing(0, 0.1f);
    EXPECT_FLOAT_EQ(paragraph->getLayout().glyphs()[1].x, 12);
    EXPECT_FLOAT_EQ(paragraph->getLayout().glyphs()[2].x, 24);
    EXPECT_FLOAT_EQ(paragraph->getLayout().glyphs()[2].advance, 12);
    line->expandSpacing(0, 0);
    EXPECT_FLOAT_EQ(paragraph->getLayout().glyphs()[2].x, 24);
    // Neither a ratio that is not a number nor an infinite one may reach the glyphs: one bad
    // advance would spoil the position of every glyph after it. The values from the earlier call
    // must remain.
    line->expandSpacing(std::nanf(""), INFINITY);
    EXPECT_FLOAT_EQ(paragraph->getLayout().glyphs()[2].x, 24);
    EXPECT_FLOAT_EQ(paragraph->getLayout().glyphs()[2].advance, 12);
}

TEST_F(LaidOutLineTest, TruncationEndsTheLineWithAnEllipsis)
{
    // "abcdef ghijkl" is 125 wide; with the ellipsis (10) "abcde" fits in 60.
    TextLayout &layout = prepare(U"abcdef ghijkl");
    TextLine *line = makeLine(0, 12);
    line->truncateWithEllipsis(60);
    EXPECT_EQ(line->lastCharIndex, 4);
    ASSERT_EQ(line->lineState.runs.size(), 1u);
    const TextRun &run = line->lineState.runs.back();
    EXPECT_EQ(run.lastChar, 4);
    // One glyph more than characters: the ellipsis overwrites the record of the 'f' that was cut,
    // so the run's glyph range now reaches past its character range.
    EXPECT_EQ(run.lastGlyph, 5);
    EXPECT_EQ(layout.glyphs()[5].glyphId, static_cast<int32_t>(kEllipsis));
    EXPECT_EQ(layout.glyphs()[5].x, 50.0f);
    EXPECT_EQ(layout.glyphs()[5].advance, 10.0f);
    EXPECT_EQ(line->getContentWidth(), 60.0f);
    EXPECT_EQ(run.endX, 59.0f);
    // Truncation has written over glyphs that the layout shares with later lines. The mark makes
    // the next getRuns restore them, as the second half of this test checks.
    EXPECT_TRUE(layout.hasPendingRestyle());
    // The ellipsis belongs to the last character kept: a point over it answers that one.
    EXPECT_EQ(offsetOf(at(*line, 55)), 4u);

    // Laid out again in a larger box, the line shows the text and no ellipsis.
    paragraph->getRuns();
    EXPECT_FALSE(layout.hasPendingRestyle());
    TextLine *again = makeLine(0, 12);
    EXPECT_EQ(again->lineState.runs.back().lastGlyph, 12);
    // The whole range is compared, not just record 5, since the text's own glyphs must be back
    // everywhere.
    for (int32_t g = 0; g <= 12; ++g) {
        EXPECT_NE(layout.glyphs()[g].glyphId, static_cast<int32_t>(kEllipsis)) << g;
        EXPECT_EQ(layout.glyphs()[g].glyphId, static_cast<int32_t>(U"abcdef ghijkl"[g])) << g;
    }
    EXPECT_EQ(again->lineState.width, 125.0f);
}

TEST_F(LaidOutLineTest, TheEllipsisOfTheLastGlyphsGoesInsideTheRecords)
{
    // Six glyphs in six records: the ellipsis after the last one needs room first.
    TextLayout &layout = prepare(U"abcdef");
    ASSERT_EQ(layout.getGlyphCount(), 6);
    // Drops spare records, so the vector ends exactly at the last glyph and writing the ellipsis
    // without growing it would go out of range.
    layout.glyphs().resize(6);
    TextLine *line = makeLine(0, 5);
    line->truncateWithEllipsis(1000);
    // Room for three more records is expected even though the ellipsis takes one; the fallback of
    // three full stops needs all of them.
    ASSERT_GE(layout.glyphs().size(), 9u);
    EXPECT_EQ(line->lastCharIndex, 5);
    EXPECT_EQ(line->lineState.runs.back().lastGlyph, 6);
    EXPECT_EQ(layout.glyphs()[6].glyphId, static_cast<int32_t>(kEllipsis));
    // The text fits in 1000, so no character is cut, but the ellipsis is added all the same: 60 +
    // 10 = 70.
    EXPECT_EQ(line->getContentWidth(), 70.0f);

    // Without an ellipsis glyph, three full stops; without those too, nothing changes.
    fonts.ellipsis = false;
    // Prepared again because the font reads the switch when it is created; the earlier paragraph's
    // font still has an ellipsis.
    TextLayout &dots = prepare(U"abcdef ghijkl");
    line = makeLine(0, 12);
    line->truncateWithEllipsis(60);
    // Three full stops take 30 of the 60 and leave room for "abc". They go into records 3 to 5, at
    // 30, 40 and 50.
    EXPECT_EQ(line->lastCharIndex, 2);
    EXPECT_EQ(line->lineState.runs.back().lastGlyph, 5);
    for (int g = 3; g <= 5; ++g) {
        EXPECT_EQ(dots.glyphs()[g].glyphId, static_cast<int32_t>(U'.')) << g;
        EXPECT_EQ(dots.glyphs()[g].x, 30.0f + 10 * (g - 3)) << g;
    }
    EXPECT_EQ(line->getContentWidth(), 60.0f);
    fonts.fullStop = false;
    prepare(U"abcdef ghijkl");
    line = makeLine(0, 12);
    line->truncateWithEllipsis(60);
    // With nothing to mark the cut, the line keeps its full text although it is wider than 60. No
    // glyph was changed either, so no restyle is pending.
    EXPECT_EQ(line->lastCharIndex, 12);
    EXPECT_EQ(line->lineState.runs.back().lastGlyph, 12);
    EXPECT_FALSE(paragraph->getLayout().hasPendingRestyle());
}

TEST_F(LaidOutLineTest, TruncationAfterASpaceEndsTheWhiteSpaceBetweenWords)
{
    TextLayout &layout = prepare(U"abc def");
    ASSERT_NE(layout.chars()[3].flags & quor::kCharWhiteSpace, 0);
    TextLine *line = makeLine(0, 6);
    line->truncateWithEllipsis(50);
    // The ellipsis leaves 50 - 10 = 40. "abc " is 35 wide and fits, the 'd' would end at 45, so
    // the last character kept is the space.
    EXPECT_EQ(line->lastCharIndex, 3);
    EXPECT_EQ(layout.chars()[3].flags & quor::kCharWhiteSpace, 0);
    // Too narrow for anything but the ellipsis: the line is empty.
    prepare(U"abc");
    line = makeLine(0, 2);
    line->truncateWithEllipsis(5);
    EXPECT_TRUE(line->lineState.runs.empty());
    // One before the first character, which is how an empty line is written: its range runs from 0
    // to -1.
    EXPECT_EQ(line->lastCharIndex, -1);
    EXPECT_EQ(line->getContentWidth(), 0.0f);
}

TEST_F(LaidOutLineTest, AnObjectAtTheEndIsTruncatedLikeText)
{
    // "abcd" and an object 30 wide: in 45 the object goes, then the d, and the ellipsis
    // (in the object's font) follows the c.
    quor::RenderPropertyListPtr box = node();
    box->setProperty(sym::kSym_width, number(30));
    ranges = {quor::StyleRange{4, 4, box}};
    TextLayout &layout = prepare(U"abcd\uFFFC");
    TextLine *line = makeLine(0, 4);
    // The object has a style range and so a run of its own. Truncation has to remove that run
    // completely and go on in the text run before it.
    ASSERT_EQ(line->lineState.runs.size(), 2u);
    ASSERT_FALSE(line->lineState.runs.back().isText());
    line->truncateWithEllipsis(45);
    ASSERT_EQ(line->lineState.runs.size(), 1u);
    EXPECT_EQ(line->lastCharIndex, 2);
    EXPECT_EQ(layout.glyphs()[3].glyphId, static_cast<int32_t>(kEllipsis));
    // The ellipsis leaves 45 - 10 = 35. Without the object "abcd" is still 40 wide, so the 'd'
    // goes as well, and 30 + 10 = 40 remains.
    EXPECT_EQ(line->getContentWidth(), 40.0f);
}

TEST_F(LaidOutLineTest, CharacterRectanglesAndSuperscripts)
{
    prepare(U"abc def");
    TextLine *line = makeLine(0, 6);
    Rectangle rect;
    // The arguments are a first character and a count, and the result is the number of characters
    // covered. Of the 10 asked for from character 5 only 2 are on the line, so 2 comes back. A
    // start outside the line or a count of 0 gives 0.
    EXPECT_EQ(line->getCharRect(1, 2, &rect), 2);
    EXPECT_EQ(rect.x, 10.0f);
    EXPECT_EQ(rect.width, 20.0f);
    EXPECT_EQ(line->getCharRect(5, 10, &rect), 2);
    EXPECT_EQ(rect.x, 45.0f);
    EXPECT_EQ(line->getCharRect(5, 10, nullptr), 2);
    EXPECT_EQ(line->getCharRect(7, 1, &rect), 0);
    EXPECT_EQ(line->getCharRect(-1, 1, &rect), 0);
    EXPECT_EQ(line->getCharRect(0, 0, &rect), 0);

    // -0.67 x 16 over a parent of the font's ascent, less the baseline offset 4.
    quorsdk::Position position;
    position.value.tagged.setWord(5);
    EXPECT_FLOAT_EQ(line->getSuperscriptOffset(position), -0.67f * 16 - 4);
    // Character 70 is not on this line, so there is no run to measure and the offset is 0.
    position.value.tagged.setWord(70);
    EXPECT_EQ(line->getSuperscriptOffset(position), 0.0f);
}

TEST_F(LaidOutLineTest, BackgroundImagesComeFromTheParagraphAndTheRuns)
{
    auto paragraphImage = std::make_shared<CountingImage>();
    auto runImage = std::make_shared<CountingImage>();
    // Each image may be requested just once. Attaching the line a second time below would break
    // this if it loaded the images again.
    EXPECT_CALL(fakes.resources, createImage(501, 1.0)).WillOnce(::testing::Return(paragraphImage));
    EXPECT_CALL(fakes.resources, createImage(502, 1.0)).WillOnce(::testing::Return(runImage));
    styleSetUp = [](quor::__RenderPropertyList &list) {
        list.setProperty(sym::kSym_text_background_image, PropertyValue::initSymbol(501));
    };
    quor::RenderPropertyListPtr plain = node();
    // A styled run without an image of its own. It must add nothing to the list, not even the
    // paragraph's image a second time.
    plain->setProperty(sym::kSym_font_weight, symbol(sym::kSym_bold));
    quor::RenderPropertyListPtr pictured = node();
    pictured->setProperty(sym::kSym_text_background_image, symbol(502));
    ranges = {quor::StyleRange{0, 1, plain}, quor::StyleRange{4, 5, pictured}};
    prepare(U"abc def");
    TextLine *line = makeLine(0, 6);
    // The paragraph's image stands before the run's.
    ASSERT_EQ(line->backgroundImages.size(), 2u);
    EXPECT_EQ(line->backgroundImages[0], paragraphImage);
    EXPECT_EQ(line->backgroundImages[1], runImage);
    // Attached again to the same parent: nothing more.
    line->setParent(&parent());
    EXPECT_EQ(line->backgroundImages.size(), 2u);
    line->setResourceQuality(3);
    EXPECT_EQ(paragraphImage->quality, 3);
    EXPECT_EQ(runImage->quality, 3);
    line->releaseResources();
    EXPECT_EQ(paragraphImage->released, 1);
    EXPECT_EQ(runImage->released, 1);
    EXPECT_FALSE(line->isPlainBox());
    EXPECT_TRUE(TextLine().isPlainBox());
}

TEST_F(LaidOutLineTest, AttachingTakesVisibilityAndNoBoxFromTheStyle)
{
    // The margin belongs to the paragraph's style, which the line shares. If the line took it
    // over, it would be shifted by 40; visibility, on the other hand, must come through.
    styleSetUp = [](quor::__RenderPropertyList &list) {
        list.setProperty(sym::kSym_margin_left, PropertyValue::fromDouble(40, sym::kUnitNone));
        list.setProperty(sym::kSym_visibility, PropertyValue::makeFalse());
    };
    prepare(U"abc");
    TextLine line(paragraph, style, 0, 4, sym::kSym_null);
    line.setParent(&parent());
    EXPECT_EQ(line.getParent(), &parent());
    EXPECT_FALSE(line.isVisible());
    EXPECT_EQ(line.resolveMarginLeft(), 0.0f);
    // Attaching also links the shared style to the parent's properties.
    EXPECT_EQ(style->getParent(), parent().getRenderProperties());
    // A line is never its own ancestor.
    line.setParent(&line);
    EXPECT_EQ(line.getParent(), &parent());
}

// Justifying a built line again.

LineRecord boxOf(float width)
{
    // Box of a given width at the origin. The width must not be 0, or makeLine would put its
    // default box in its place.
    LineRecord box;
    box.x = box.y = 0;
    box.width = width;
    box.height = 20;
    box.column = 0;
    return box;
}

TEST_F(LaidOutLineTest, ABuiltLineIsJustifiedAgainOverItsSpaces)
{
    // "ab cd ef" is 70 wide with two spaces of 5: free 8 gives 0.8 (4 a space), free 30
    // gives 3.0, which is spread as 0.5 (2.5 a space); a full line stays.
    struct Case {
        float box, growth;
    } cases[] = {{78, 4}, {100, 2.5f}, {70, 0}};
    for (const Case &c : cases) {
        TextLayout &layout = prepare(U"ab cd ef");
        TextLine *line = makeLine(0, 7, boxOf(c.box));
        layout.justifyLine(*line);
        const std::vector<GlyphRecord> &glyphs = layout.glyphs();
        EXPECT_FLOAT_EQ(glyphs[2].advance, 5 + c.growth) << c.box;
        EXPECT_FLOAT_EQ(glyphs[5].advance, 5 + c.growth) << c.box;
        EXPECT_FLOAT_EQ(glyphs[3].x, 25 + c.growth) << c.box;
        // 'f' lies behind both spaces and moves by the growth twice, while 'c' lies behind one and
        // moves once.
        EXPECT_FLOAT_EQ(glyphs[7].x, 60 + 2 * c.growth) << c.box;
        EXPECT_FLOAT_EQ(glyphs[0].advance, 10) << c.box;
    }
    // A line whose paragraph went away is left alone.
    TextLayout &layout = prepare(U"ab cd ef");
    TextLine *line = makeLine(0, 7, boxOf(78));
    // Gives up the line's own reference; the fixture still holds the paragraph, so the layout
    // stays valid for the check.
    line->paragraph.reset();
    layout.justifyLine(*line);
    EXPECT_FLOAT_EQ(layout.glyphs()[2].advance, 5);
}

TEST_F(LaidOutLineTest, HangingPunctuationCountsAsFreeWidth)
{
    // "“ab cd." is 65 wide in a box of 65: the quote and the full stop hang 5 each (the
    // hyphen width), which frees 10 for the one space (ratio 2.0).
    struct Case {
        bool hang;
        float growth;
    } cases[] = {{true, 10}, {false, 0}};
    for (const Case &c : cases) {
        styleSetUp = [&c](quor::__RenderPropertyList &list) {
            if (c.hang) list.setProperty(sym::kSym_hang_punctuation, PropertyValue::makeTrue());
        };
        TextLayout &layout = prepare(U"\u201Cab cd.");
        TextLine *line = makeLine(0, 6, boxOf(65));
        layout.justifyLine(*line);
        // Here the whole 10 goes to one space, a ratio of 2.0 used in full, unlike the 3.0 in the
        // test above that was reduced to 0.5. Without hanging, the text fills the box exactly and
        // nothing moves.
        EXPECT_FLOAT_EQ(layout.glyphs()[3].advance, 5 + c.growth) << c.hang;
        EXPECT_FLOAT_EQ(layout.glyphs()[6].x, 55 + c.growth) << c.hang;
    }
}

TEST_F(LaidOutLineTest, ALineWithoutSpacesTakesALittleLetterSpacing)
{
    // "abc": the clusters but the last weigh 40; free 4 (0.1) spreads 2 a cluster, free 5
    // is too much.
    struct Case {
        float box, step;
    } cases[] = {{34, 12}, {35, 10}};
    // Each of the two clusters before the last weighs the font size of 20. A free width of 4 gives
    // 4 / 40 = 0.1 and is spread; 5 gives 0.125 and the line stays as it was.
    for (const Case &c : cases) {
        TextLayout &layout = prepare(U"abc");
        TextLine *line = makeLine(0, 2, boxOf(c.box));
        layout.justifyLine(*line);
        EXPECT_FLOAT_EQ(layout.glyphs()[1].x, c.step) << c.box;
        EXPECT_FLOAT_EQ(layout.glyphs()[2].x, 2 * c.step) << c.box;
    }
}

TEST_F(LaidOutLineTest, DroppingAFragmentJustifiesAJustifiedLineAgain)
{
    // 44 letters, a space and a 5-letter fragment in a box of 495: without the fragment the
    // line ends in its space and has no space to stretch; its 43 clusters before the last
    // take the 55 units free (1.28 each).
    struct Case {
        sym::SymbolID alignment;
        float step;
    } cases[] = {{sym::kSym_justify, 10 + 20 * 55.0f / 860}, {sym::kSym_left, 10}};
    for (const Case &c : cases) {
        // The x's and the space are 445 wide and the fragment 50, which fills the box of 495.
        // Without the fragment and the space at the end 440 remain, hence 55 free over 43 * 20 =
        // 860.
        std::u32string text(44, U'x');
        text += U" yyyyyzzz";
        TextLayout &layout = prepare(text);
        TextLine *line = makeLine(0, 49, boxOf(495), true, c.alignment);
        // The fragment goes under both alignments, 5 of 50 being within either limit. What differs
        // is the step after it: the left-aligned line must not be spread.
        ASSERT_EQ(line->removeTrailingFragment(), 5);
        EXPECT_NEAR(layout.glyphs()[1].x, c.step, 1e-3) << c.alignment;
    }
}

// Alignment, links and drop caps.

TEST_F(LaidOutLineTest, ALineIsAlignedInItsBoxByItsOwnAlignment)
{
    prepare(U"abc def", sym::kSym_left);
    parent().setSize(300, 100);
    paragraph->formatting().textIndent = 15;
    struct Case {
        sym::SymbolID line, style;
        float left;
    } cases[] = {{sym::kSym_right, sym::kSym_left, 145},  {sym::kSym_center, sym::kSym_left, 77.5f},
                 {sym::kSym_left, sym::kSym_right, 10},   {sym::kSym_justify, sym::kSym_right, 10},
                 {sym::kSym_null, sym::kSym_right, 145}, {sym::kSym_null, sym::kSym_left, 10}};
    // The left edge is 25 - 15 = 10 with the indent's padding. The text is 65 wide in a box of
    // 200, so right adds 135 and center half of that, 67.5. The parent is 300 wide and must not be
    // the measure.
    for (const Case &c : cases) {
        style->setProperty(sym::kSym_text_alignment, symbol(c.style));
        LineRecord box = boxOf(200);
        box.x = 25;
        // Built as left aligned so that the line is as wide as its text; the alignment under test
        // is set afterwards.
        TextLine *line = makeLine(0, 6, box, false, sym::kSym_left);
        line->alignment = c.line;
        // The alignment the content hands over does not count.
        std::vector<quor::KnockoutBand> none;
        line->applyTextAlignment(none, sym::kSym_center);
        EXPECT_FLOAT_EQ(line->getLeftOffset(), c.left) << c.line << "/" << c.style;
    }
}

TEST_F(LaidOutLineTest, APressOnLinkedTextHitsTheLine)
{
    quor::RenderPropertyListPtr linked = node();
    linked->setProperty(sym::kSym_link_to, symbol(900));
    ranges = {quor::StyleRange{4, 6, linked}};
    prepare(U"abc def");
    auto page = std::make_shared<quor::RenderDocPage>(node());
    TextLine *line = makeLine(0, 6);
    // Moved from the plain box to a page, since a press off a page hits nothing.
    line->setParent(page.get());
    struct Case {
        int32_t kind;
        float x;
        bool found;
    } cases[] = {{2, 50, true}, {2, 36, true}, {2, 12, false}, {2, 400, false}, {0, 50, false},
                 {quor::kEventClick, 50, false}};  // a click follows the link: no book, nothing
    // The linked "def" covers 35 to 65, so 50 and 36 hit it, while 12 lies on the 'b' and 400
    // beyond the line. The same point with kind 0 finds nothing.
    for (const Case &c : cases) {
        quor::HitRequest request;
        request.kind = c.kind;
        request.point = quor::PointF{c.x, 5};
        EXPECT_EQ(line->hitTestContent(request), c.found) << c.kind << "/" << c.x;
        EXPECT_EQ(request.result.found(), c.found) << c.kind << "/" << c.x;
        if (c.found) {
            // The hit names the line itself, not the page or the paragraph.
            EXPECT_EQ(request.result.content, line);
        }
    }
    // Off a page nothing is hit.
    TextLine *loose = makeLine(0, 6);
    quor::HitRequest request;
    request.kind = 2;
    request.point = quor::PointF{50, 5};
    EXPECT_FALSE(loose->hitTestContent(request));
}

// A plain container that differs just in its kind, 12; its size is set by hand in the test below.
class CapBox : public quor::Container {
public:
    using Container::Container;
    uint32_t getKind() const override { return 12; }
};

TEST_F(LaidOutLineTest, TheDropCapGivesTheRectangleOfItsCharacters)
{
    prepare(U"Hello world");
    paragraph->formatting().dropcapChars = 1;
    paragraph->formatting().dropcapLines = 3;
    TextLine *line = makeLine(0, 10);
    CapBox *cap = new CapBox(node());
    cap->setParent(line);
    cap->setSize(30, 50);
    line->addChild(cap);
    // The cap's box reaches the line's height above the font's ascent and one more.
    std::vector<Rectangle> out = rects(*line, 0, 10);
    // The cap's rectangle is one letter wide, 10, and 50 + (20 - 16) + 1 = 55 high. The rest of
    // the line is 105 - 10 = 95 wide and begins where the cap's character ends.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 0.0f);
    EXPECT_EQ(out[0].width, 10.0f);
    EXPECT_EQ(out[0].y, 0.0f);
    EXPECT_EQ(out[0].height, 55.0f);
    EXPECT_EQ(out[1].x, 10.0f);
    EXPECT_EQ(out[1].width, 95.0f);
    // A range after the cap, and a paragraph whose cap spans one line, have none.
    EXPECT_EQ(rects(*line, 3, 10).size(), 1u);
    // A cap of one line is treated as ordinary text although the child is still there, so the
    // range is one rectangle again.
    paragraph->formatting().dropcapLines = 1;
    out = rects(*line, 0, 10);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].width, 105.0f);
    // A range inside the cap gives its rectangle only.
    paragraph->formatting().dropcapLines = 3;
    // Character 0 is the cap's only one, so nothing is left for a second rectangle.
    out = rects(*line, 0, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].height, 55.0f);
}

}  // namespace
