// The text content's keep rules and the box properties it takes over from its paragraphs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "IDigitalBook.h"
#include "ObjectFactory.h"
#include "Paragraph.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "Structure.h"
#include "TestTempDir.h"
#include "interface/Settings.h"
#include "render/container/LayoutState.h"
#include "render/container/LineSlot.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

namespace {

using quor::countKeepLines;
using quor::countKeepWithNext;
using quor::kAllLines;

// Packs a keep word: the start minimum in the low four bits, the end minimum in the next four,
// flags above them. keepWord(2, 3) is 0x32. Nothing is masked, so a minimum over 15 would spill
// into the neighbouring field, and keepWord(15, 15) would equal 0xFF, the value that keeps the
// whole paragraph together.
int32_t keepWord(int32_t start, int32_t end, int32_t flags = 0) { return start | (end << 4) | flags; }

TEST(KeepRulesTest, LinesTakenBackFromACutParagraph)
{
    struct Case {
        const char *name;
        int32_t keep, lineNumber, lastChar, lineChars, length;
        int32_t expected;
    } cases[] = {
        {"no keep", 0, 0, 9, 10, 100, 0},
        {"keep together", 0xFF, 8, 89, 10, 100, kAllLines},
        {"keep together with more bits", 0x2FF, 8, 89, 10, 100, kAllLines},
        {"start 2, one line fits", keepWord(2, 0), 0, 9, 10, 100, kAllLines},
        {"start 2, two lines fit", keepWord(2, 0), 1, 19, 10, 100, 0},
        // (100 - 95) / 10 + 0.9 = 1.4: one line remains, two more are needed.
        {"end 3, 1 remaining", keepWord(0, 3), 5, 95, 10, 100, 2},
        // 1 + 1 + 1 < 3 + 2: taking back two would leave fewer than start + end.
        {"end 3, start 2, early cut", keepWord(2, 3), 1, 95, 10, 100, kAllLines},
        {"end 3, start 2, late cut", keepWord(2, 3), 5, 95, 10, 100, 2},
        // (100 - 69) / 10 + 0.9 = 4.0: enough remain.
        {"end 3, 4 remaining", keepWord(0, 3), 6, 69, 10, 100, 0},
        {"end 2, 0 remaining", keepWord(0, 2), 9, 99, 10, 100, 1},
    };
    // The case name goes into the failure message, since the loop would otherwise not tell which
    // row failed.
    for (const Case &c : cases)
        EXPECT_EQ(countKeepLines(c.keep, c.lineNumber, c.lastChar, c.lineChars, c.length), c.expected) << c.name;
}

// The estimate divides by the characters of a line, so zero and negative counts are both replaced
// by one. With one line remaining and an end minimum of 3, two lines are taken back.
TEST(KeepRulesTest, ALineWithoutCharactersCountsOne)
{
    // (10 - 9) / 1 + 0.9 = 1.9: one line remains.
    EXPECT_EQ(countKeepLines(keepWord(0, 3), 4, 9, 0, 10), 2);
    EXPECT_EQ(countKeepLines(keepWord(0, 3), 4, 9, -5, 10), 2);
    // Extreme positions stay finite.
    EXPECT_EQ(countKeepLines(keepWord(0, 3), 4, INT32_MIN, 0, INT32_MAX), 0);
    // One line remains by (1 - 0) / 1 + 0.9 = 1.9, so 14 - 1 = 13 are taken back. The sum of line
    // number and remaining lines must not wrap at INT32_MAX: a negative sum would look like an
    // early cut and give kAllLines. The end minimum is 14 because 15 with 15 would read as keep
    // together.
    EXPECT_EQ(countKeepLines(keepWord(15, 14), INT32_MAX, 0, 1, 1), 13);
}

// Either side can ask: 0x200 in this paragraph's word or 0x100 in the next one's. Either side can
// also cancel, with 0x1000 here or 0x2000 in the next word, and a cancel wins over both requests.
// The answer is the end minimum, at least one line, or kAllLines when the cut comes too early to
// leave enough lines behind.
TEST(KeepRulesTest, KeepWithNextUnlessCancelled)
{
    struct Case {
        const char *name;
        int32_t keep, nextKeep, lineNumber;
        int32_t expected;
    } cases[] = {
        {"neither asks", keepWord(1, 2), 0, 5, 0},
        {"this keeps with next, e lines", keepWord(1, 2, 0x200), 0, 5, 2},
        {"next keeps with previous", keepWord(1, 2), 0x100, 5, 2},
        {"e is 0: one line", keepWord(1, 0, 0x200), 0, 5, 1},
        {"too few lines: all", keepWord(1, 2, 0x200), 0, 2, kAllLines},
        {"cancelled here", keepWord(1, 2, 0x200 | 0x1000), 0, 5, 0},
        {"cancelled by next", keepWord(1, 2, 0x200), 0x2000, 5, 0},
        {"next asks, cancelled by next", keepWord(1, 2), 0x100 | 0x2000, 5, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(countKeepWithNext(c.keep, c.nextKeep, c.lineNumber), c.expected) << c.name;
}

class TextContentTest : public quor_test::PropertyTest {};

TEST_F(TextContentTest, NothingPlacedIsReadyAndHitsNothing)
{
    // No one has told this content that it holds anything, so both questions get their neutral
    // answers: ready, and no match. That is also why the null draw context does no harm here.
    std::unique_ptr<quor::TextContent> content(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->isReadyToDraw(nullptr, quor::Rectangle(), 0, false));
    EXPECT_FALSE(content->anyMatchesA(nullptr));
}

// The minimums come from the list's line height and font size, which follow its parent.
TEST_F(TextContentTest, MinimumsFollowTheListsParent)
{
    auto small = node();
    small->setProperty(quorsdk::kSym_font_size, number(10));
    small->setProperty(quorsdk::kSym_line_height, number(12));
    auto large = node();
    large->setProperty(quorsdk::kSym_font_size, number(20));
    large->setProperty(quorsdk::kSym_line_height, number(30));
    // The content's own list sets neither property; both values are inherited from the small list
    // through the child list.
    quor::TextContent content(quor::TextContent::StructurePtr(), child(small));
    EXPECT_EQ(content.getMinHeight(), 12.0f);
    EXPECT_EQ(content.getMinWidth(), 10.0f);
    // Swapping the parent after the content was built must change the answers at once. A minimum
    // stored in the constructor would still give 12 and 10 here.
    content.getRenderProperties()->setParent(large);
    EXPECT_EQ(content.getMinHeight(), 30.0f);
    EXPECT_EQ(content.getMinWidth(), 20.0f);
}

TEST_F(TextContentTest, DuplicateEdgesLeaveTheParagraphOfTheOwnStructure)
{
    // Both structures are built with the same arguments, so only the identity of the object can
    // tell the content's own structure from the other one.
    quorsdk::SharedPtr<quorsdk::IStructure> own(new quorsdk::Structure(nullptr, 1));
    quorsdk::SharedPtr<quorsdk::IStructure> other(new quorsdk::Structure(nullptr, 1));
    quor::TextContent content(own, node());
    // Just these two edges are set on the content, with the values the paragraph also has. The
    // paragraph's bottom margin has no counterpart here and must survive.
    content.margin().setPlain(quor::EdgeLengths::kTop, 5);
    content.padding().setPlain(quor::EdgeLengths::kRight, 2);

    quor::RenderPropertyListPtr paragraph = node();
    paragraph->setProperty(quorsdk::kSym_margin_top, number(5));
    paragraph->setProperty(quorsdk::kSym_margin_bottom, number(7));
    paragraph->setProperty(quorsdk::kSym_padding_right, number(2));
    paragraph->setProperty(quorsdk::kSym_width, number(100));
    paragraph->setProperty(quorsdk::kSym_position, symbol(quorsdk::kSym_fixed));
    // A second reference to the same list, kept to see whether the removal changes a list that
    // others still use.
    quor::RenderPropertyListPtr shared = paragraph;

    // With a foreign structure the call answers false and the reference still points to the very
    // same list, so no copy is made for nothing.
    EXPECT_FALSE(content.removeDuplicateEdges(other, paragraph));
    EXPECT_EQ(paragraph, shared);

    // The paragraph list is passed by reference and replaced by a changed copy. Callers must go on
    // with the new pointer; others who hold the old list see no change.
    ASSERT_TRUE(content.removeDuplicateEdges(own, paragraph));
    EXPECT_NE(paragraph, shared);  // the shared list was copied first
    auto local = [&](quorsdk::SymbolID id) {
        return quorsdk::__PropertyList::hasLocalProperty(id, paragraph->getPropertyList().get());
    };
    EXPECT_FALSE(local(quorsdk::kSym_margin_top));
    EXPECT_TRUE(local(quorsdk::kSym_margin_bottom));  // the content does not set it
    EXPECT_FALSE(local(quorsdk::kSym_padding_right));
    // Width goes although the content was given none: it belongs to the box as a whole and is not
    // compared as the edges are.
    EXPECT_FALSE(local(quorsdk::kSym_width));
    // The fixed position is no longer in force for the paragraph; the property now reads as the
    // default symbol.
    EXPECT_EQ(paragraph->getProperty(quorsdk::kSym_position).getPayload(), quorsdk::kSym_default);
    // The old list still has its width, which shows that the removal worked on the copy alone.
    EXPECT_TRUE(quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_width, shared->getPropertyList().get()));
}

// The structure matches this time, but the content has no top margin of 5 to duplicate and the
// paragraph has neither width nor position. The answer false means that the list was left as it
// is.
TEST_F(TextContentTest, NothingToDropAnswersFalse)
{
    quorsdk::SharedPtr<quorsdk::IStructure> own(new quorsdk::Structure(nullptr, 1));
    quor::TextContent content(own, node());
    quor::RenderPropertyListPtr paragraph = node();
    paragraph->setProperty(quorsdk::kSym_margin_top, number(5));
    EXPECT_FALSE(content.removeDuplicateEdges(own, paragraph));
    EXPECT_TRUE(quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_margin_top, paragraph->getPropertyList().get()));
}

// A content whose flow state holds lines of paragraphs, ten characters each.
class KeepContent : public quor::TextContent {
public:
    explicit KeepContent(const quor::RenderPropertyListPtr &properties) : TextContent(StructurePtr(), properties)
    {
        // The flow state needs a running pass, here 300 wide, and an item begun in it before lines
        // can be placed. Tests would otherwise have to repeat these two calls in this order.
        m_flowState.resetForPassFixed(properties, 300);
        m_flowState.beginItem(*quorsdk::__PropertyList::create(nullptr), nullptr);
    }
    // Lines first..first + count - 1 of the paragraph.
    quor::TextLine *addLines(const std::shared_ptr<quor::__RenderParagraph> &paragraph, int first, int count)
    {
        // Stays null when count is 0, so a caller asking for no lines must not use the result.
        quor::TextLine *line = nullptr;
        for (int i = first; i < first + count; ++i) {
            quor::__LineSlot slot;
            slot.x = 0;
            // The position follows m_next, which runs on over several calls, while the line index
            // and the characters start from first. A second paragraph added after two lines begins
            // at y 20 but with line index 0.
            slot.y = static_cast<float>(m_next * 10);
            slot.width = 100;
            slot.height = 10;
            slot.column = 0;
            line = new quor::TextLine();
            line->setUpFromSlot(slot);
            line->paragraph = paragraph;
            line->firstCharIndex = i * 10;
            line->lastCharIndex = i * 10 + 9;
            line->lineIndex = static_cast<int16_t>(i);
            // The line is handed over as a raw pointer and stays in the flow's column. It holds a
            // shared reference to its paragraph, which may be the last one.
            m_flowState.placeLine(line, false, m_next++);
            // Keeps the content's running total in step with the placed lines. The keep methods
            // subtract from this total what they take back, so without this call the counts in the
            // tests would not add up.
            addCharactersLaidOut(10);
        }
        return line;
    }
    size_t lineCount() const
    {
        size_t n = 0;
        // A column may have no line list at all; it counts as empty.
        for (const auto &column : m_flowState.getColumns()) n += column.lines ? column.lines->size() : 0;
        return n;
    }

private:
    // Lines placed so far over all calls, used both for the vertical position and as the number
    // passed to placeLine.
    int32_t m_next = 0;
};

// A keep content whose single column is 300 by 500.
class TallContent : public KeepContent {
public:
    explicit TallContent(const quor::RenderPropertyListPtr &properties) : KeepContent(properties)
    {
        // The base constructor has already begun a pass, but before there was any content size. So
        // the size is set first, and then the pass and its item are begun anew with the height of
        // 500 in place.
        setContentSize(300, 500);
        m_flowState.resetForPassFixed(properties, 300);
        m_flowState.beginItem(*quorsdk::__PropertyList::create(nullptr), nullptr);
    }
};

class KeepContentTest : public quor_test::PropertyTest {
protected:
    // A paragraph of length equal characters with the given keep word. At ten characters a line
    // the tests can reckon by hand: a length of 66 makes six full lines and six characters over.
    // The progress record is set to the same length as the text.
    std::shared_ptr<quor::__RenderParagraph> paragraph(int32_t keep, size_t length)
    {
        auto p = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
        quor::ParagraphSource source;
        source.text.assign(length, U'x');
        p->setSource(source);
        p->setKeepWord(keep);
        p->startProgress().characters = static_cast<int32_t>(length);
        return p;
    }
};

TEST_F(KeepContentTest, LinesHoldingTheLastReferencesToTheirParagraphAreTakenBack)
{
    KeepContent content(node());
    content.addLines(paragraph(0, 20), 0, 2);
    // The paragraph is a temporary, so after this statement the test holds no reference to it and
    // its three lines keep it alive. When these lines go, it goes too, and applyKeepLines must not
    // rely on it past that point unless it holds a reference of its own.
    quor::TextLine *last = content.addLines(paragraph(0xFF, 100), 0, 3);
    // The result counts characters, not lines: three lines of ten give 30. Of the 50 laid out, the
    // 20 of the first paragraph remain.
    EXPECT_EQ(content.applyKeepLines(*last), 30);
    EXPECT_EQ(content.getCharactersLaidOut(), 20);
    EXPECT_EQ(content.lineCount(), 2u);  // the earlier paragraph's lines stay
}

TEST_F(KeepContentTest, AContentHoldingOnlyTheParagraphsLinesKeepsThemAll)
{
    // (35 - 29) / 10 + 0.9 = 1.5: one line would follow the three on the content.
    struct Case {
        int32_t keep;
        int32_t takenBack;
        size_t left;
    } cases[] = {{0xFF, 0, 3}, {keepWord(0, 5), 0, 3}, {keepWord(0, 3), 20, 1}};
    // Taking back everything would leave nothing on the content, so a rule that asks for all lines
    // is dropped here. 0xFF asks for all, and so does an end minimum of 5, as 2 + 1 + 1 is less
    // than 5. An end minimum of 3 asks for 3 - 1 = 2 lines, 20 characters, and one line can stay.
    for (const Case &c : cases) {
        KeepContent content(node());
        quor::TextLine *last = content.addLines(paragraph(c.keep, 35), 0, 3);
        EXPECT_EQ(content.applyKeepLines(*last), c.takenBack) << c.keep;
        EXPECT_EQ(content.lineCount(), c.left) << c.keep;
        EXPECT_EQ(content.getCharactersLaidOut(), 30 - c.takenBack) << c.keep;
    }
}

TEST_F(KeepContentTest, AnEndMinimumTakesBackWhatTheLastPageLacks)
{
    KeepContent content(node());
    // (66 - 59) / 10 + 0.9 = 1.6: one line would follow, three are wanted.
    quor::TextLine *last = content.addLines(paragraph(keepWord(0, 3), 66), 0, 6);
    // Wanted are three lines and one would follow, so 3 - 1 = 2 lines go, with characters 40 to
    // 59.
    EXPECT_EQ(content.applyKeepLines(*last), 20);
    EXPECT_EQ(content.lineCount(), 4u);
    EXPECT_EQ(content.getCharactersLaidOut(), 40);
}

TEST_F(KeepContentTest, KeepWithNextTakesBackTheEndMinimumOrOneLine)
{
    KeepContent content(node());
    auto next = paragraph(0, 10);
    // The word asks to keep with the next paragraph but has an end minimum of 0, so a single line
    // is taken back instead of none.
    quor::TextLine *last = content.addLines(paragraph(keepWord(1, 0, 0x200), 100), 0, 6);
    auto cancelled = paragraph(0x2000, 10);
    // The cancelled case runs first because it must leave all six lines in place for the second
    // call, which does take one back.
    EXPECT_EQ(content.applyKeepWithNext(*last, *cancelled), 0);
    EXPECT_EQ(content.lineCount(), 6u);
    EXPECT_EQ(content.applyKeepWithNext(*last, *next), 10);
    EXPECT_EQ(content.lineCount(), 5u);
    EXPECT_EQ(content.getCharactersLaidOut(), 50);
}

TEST_F(KeepContentTest, ALineWithoutParagraphOrCharactersTakesNothingWrongly)
{
    KeepContent content(node());
    // A line without a paragraph has no keep word to follow, so it stays and nothing is
    // subtracted.
    quor::TextLine *last = content.addLines(std::shared_ptr<quor::__RenderParagraph>(), 0, 1);
    EXPECT_EQ(content.applyKeepLines(*last), 0);
    // An empty line of a paragraph with an end minimum: the estimate stays finite.
    auto p = paragraph(keepWord(0, 3), 5);
    quor::TextLine *empty = content.addLines(p, 0, 1);
    // First 4 and last 3 make a length of 3 - 4 + 1 = 0, the way an empty line is expressed with
    // inclusive ends.
    empty->firstCharIndex = 4;
    empty->lastCharIndex = 3;
    // (5 - 3) / 1 + 0.9 = 2.9: two lines would follow, three are wanted: the empty line goes.
    EXPECT_EQ(content.applyKeepLines(*empty), 0);
    // One line did go, though the call above answered 0: an empty line has no characters to give
    // back. A caller must not read 0 as a sign that the lines are unchanged.
    EXPECT_EQ(content.lineCount(), 1u);
}

// The inline line search over the content's own flow answers as the full search does, bands
// beside, above or below the line, ignored or not, first line or not.
TEST_F(KeepContentTest, TheOwnFlowsLineSearchMatchesTheFullSearch)
{
    // A band with straight sides that reaches from left to the column's right edge at 300, so left
    // is also the width that remains beside it.
    auto band = [](float top, float height, float left) {
        quor::KnockoutBand b;
        b.top = top;
        b.height = height;
        b.leftTop = b.leftBottom = left;
        b.rightTop = b.rightBottom = 300;
        return b;
    };
    // Three lines before take up 0 to 30, so the searched slot starts at 30 in those cases.
    // Otherwise it starts at 0, unless the bands push it down.
    struct Case {
        const char *name;
        quorsdk::SymbolID wrap;
        std::vector<quor::KnockoutBand> bands;
        int linesBefore;
        bool firstLine;
        float y;  // the slot's top
    };
    // In the last two cases the search goes down in steps of 10 from y 0. A band from 0 to 15
    // still touches the line at 10, so 20 is the first free place. A second band from 5 to 15 does
    // the same, and at 20 the line is left beside the first band alone, where 250 of width remain.
    const Case cases[] = {
        {"no bands", quorsdk::kSym_always, {}, 0, true, 0},
        {"a band beside the line", quorsdk::kSym_always, {band(0, 30, 200)}, 0, false, 0},
        {"a band too wide beside the line", quorsdk::kSym_always, {band(0, 15, 295)}, 0, false, 0},
        {"a band above the line", quorsdk::kSym_always, {band(0, 15, 200)}, 3, false, 30},
        {"a band below the line", quorsdk::kSym_always, {band(100, 15, 200)}, 0, true, 0},
        {"above, then beside", quorsdk::kSym_always, {band(0, 5, 100), band(25, 20, 200)}, 3, false, 30},
        {"bands ignored", quorsdk::kSym_none, {band(0, 30, 200)}, 0, false, 0},
        // Moved down a line height at a time past the band leaving less than the minimum width.
        {"a band leaving too little room", quorsdk::kSym_always, {band(0, 15, 10)}, 0, true, 20},
        {"two bands beside, the second leaving too little", quorsdk::kSym_always,
         {band(0, 30, 250), band(5, 10, 10)}, 0, false, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quor::RenderPropertyListPtr list = node();
        // The wrap rule decides whether the bands count: with none, the band beside the line must
        // not narrow the slot.
        list->setProperty(quorsdk::kSym_wrap_rule, quorsdk::PropertyValue::initSymbol(c.wrap));
        TallContent content(list);
        content.addLines(paragraph(0, 100), 0, c.linesBefore);
        content.knockoutRegions() = c.bands;
        quor::TextContent::LineHeights heights;
        heights.first = heights.other = 10;
        quor::__LineSlot incoming;
        incoming.column = 0;
        // Values other than zero, so that a search which carries these fields over and one which
        // resets them would give different slots.
        incoming.lineFlag = 3;
        incoming.spareWord = 7;
        incoming.foundWord = 9;
        // Both searches run one after the other on the same content with the same incoming slot.
        // Neither may move the flow on, or the second would start from another place. The minimum
        // width is 20, which the 10 left of a wide band does not reach.
        const quor::__LineSlot full = content.findLineBoxSlow(heights, incoming, 20, c.firstLine);
        const quor::__LineSlot quick = content.findLineBox(heights, incoming, 20, c.firstLine);
        // The top is checked against a value worked out by hand. The comparisons below only show
        // that the two searches agree, which they would also do if both went wrong in the same
        // way.
        EXPECT_FLOAT_EQ(quick.y, c.y);
        EXPECT_FLOAT_EQ(full.x, quick.x);
        EXPECT_FLOAT_EQ(full.y, quick.y);
        EXPECT_FLOAT_EQ(full.width, quick.width);
        EXPECT_FLOAT_EQ(full.height, quick.height);
        EXPECT_FLOAT_EQ(full.leftIntrusion, quick.leftIntrusion);
        EXPECT_FLOAT_EQ(full.rightIntrusion, quick.rightIntrusion);
        EXPECT_EQ(full.column, quick.column);
        EXPECT_EQ(full.intruded, quick.intruded);
        EXPECT_EQ(full.lineFlag, quick.lineFlag);
        EXPECT_EQ(full.spareWord, quick.spareWord);
        EXPECT_EQ(full.foundWord, quick.foundWord);
        EXPECT_EQ(full.extraTop, quick.extraTop);
        EXPECT_EQ(full.footnoteStart, quick.footnoteStart);
    }
}

}  // namespace

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Ref;
using ::testing::Return;
using ::testing::SetArgPointee;

// A content whose engine fills up to so many lines of 12 px into the slots it finds.
class LaidText : public quor::TextContent {
public:
    explicit LaidText(const quor::RenderPropertyListPtr &list) : TextContent(StructurePtr(), list) {}
    int lines = 2;
    // Counts the engine's runs, so that a test can tell one layout from a repeated one or from
    // none.
    int calls = 0;

protected:
    // Replaces the real engine but keeps to its contract with layoutText: true means stop because
    // the content is full, false means that the paragraph was finished.
    bool layoutParagraph(quor::__RenderParagraph &paragraph) override
    {
        ++calls;
        LineHeights heights;
        heights.first = heights.other = 12;
        for (int i = 0; i < lines; ++i) {
            // Each search starts from the slot left by the line before, and just the first round
            // is marked as the paragraph's first line.
            quor::__LineSlot slot = findLineBox(heights, pendingLineSlot(), 10, i == 0);
            // A width of 0 is the sign that no place was found. In a content 30 high, lines of 12
            // fit at 0 and 12; the third would end at 36, so the loop stops with two lines placed.
            if (slot.width == 0) return true;
            quor::TextLine *line = new quor::TextLine();
            line->setUpFromSlot(slot);
            line->height = 12;
            line->lineIndex = static_cast<int16_t>(i);
            (void)paragraph;
            getFlowState().placeLine(line, false, ++m_childCounter);
            // Must follow the placing of the line: the next search takes this slot as its incoming
            // one.
            pendingLineSlot() = slot;
        }
        return false;
    }
};

class LayoutTextTest : public quor_test::PropertyTest {
protected:
    std::shared_ptr<quor::__RenderParagraph> paragraph()
    {
        return std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
    }
    // Contents keep a plain pointer to it. As a member of the fixture it outlives the contents
    // that are local to a test body.
    quor::Container parent{quor::RenderPropertyListPtr()};
};

TEST_F(LayoutTextTest, OneParagraphIsLaidOutOnceAndTheContentSized)
{
    struct Case {
        const char *name;
        float width;
        int lines;
        bool stop;
        int calls;
        size_t children;
    };
    const Case cases[] = {
        {"fits", 100, 2, false, 1, 2},
        {"full: the engine's stop answer", 100, 5, true, 1, 2},
        {"never laid out, no width: nothing runs", 0, 2, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaidText text(node());
        text.setParent(&parent);
        // Without this call the content has no width, and layoutText must then return false
        // without running the engine. Since calls is 1 at the end of the other cases, layout
        // itself does not run the engine either.
        if (c.width > 0) text.layout(c.width, 30, nullptr, nullptr);
        text.lines = c.lines;
        auto p = paragraph();
        EXPECT_EQ(c.stop, text.layoutText(nullptr, *p));
        EXPECT_EQ(c.calls, text.calls);
        EXPECT_EQ(c.children, text.getChildren().size());
        if (c.calls) {
            EXPECT_TRUE(text.getFlowState().isInFixedLayout());
            // The height follows the placed lines, 2 * 12 = 24, and not the 30 that was offered.
            EXPECT_FLOAT_EQ(24, text.getContentHeight());
        }
        // Whatever layoutText sets up as its pass flow must be gone when it returns, whether the
        // engine stopped, finished or never ran.
        EXPECT_FALSE(text.getPassFlow());
    }
}

TEST_F(LayoutTextTest, TheFontSystemsEngineLaysThePlainContentOut)
{
    quor::TextContent text(quor::TextContent::StructurePtr(), node());
    text.setParent(&parent);
    text.layout(100, 30, nullptr, nullptr);
    auto p = paragraph();
    // The plain class has no engine of its own: it passes the paragraph and itself to the font
    // system. The mocked answer true must come back unchanged through layoutText.
    EXPECT_CALL(fakes.fonts, layoutParagraph(Ref(*p), Ref(text))).WillOnce(Return(true));
    EXPECT_TRUE(text.layoutText(nullptr, *p));
}

TEST_F(LayoutTextTest, IntrinsicWidthMeasuresEachParagraphOnce)
{
    quor::TextContent text(quor::TextContent::StructurePtr(), node());
    auto a = paragraph(), b = paragraph();
    // Paragraph a has two lines. The expectations below allow one measurement each, so asking
    // again for the second line of a would fail the test.
    for (const auto &p : {a, a, b}) {
        quor::TextLine *line = new quor::TextLine();
        line->paragraph = p;
        text.addChild(line);
    }
    quor::TextLine *bare = new quor::TextLine();
    text.addChild(bare);  // a line without a paragraph measures nothing
    quor::Container *box = new quor::Container(node());
    text.addChild(box);
    box->layout(60, 10, nullptr, nullptr);
    EXPECT_CALL(fakes.fonts, measureParagraph(Ref(*a), 50.0f, _))
        .WillOnce(DoAll(SetArgPointee<2>(30.0f), Return(80.0f)));
    EXPECT_CALL(fakes.fonts, measureParagraph(Ref(*b), 50.0f, _))
        .WillOnce(DoAll(SetArgPointee<2>(45.0f), Return(120.0f)));
    float second = -1;
    // The largest first width is 120 out of 80 and 120, and the largest second width is 45 out of
    // 30 and 45. The box of 60 does not exceed them.
    EXPECT_FLOAT_EQ(120, text.getIntrinsicWidth(50, second));
    EXPECT_FLOAT_EQ(45, second);

    // Without lines: the widest other child.
    quor::TextContent empty(quor::TextContent::StructurePtr(), node());
    EXPECT_FLOAT_EQ(0, empty.getIntrinsicWidth(50, second));
    // The variable still held 45 from the call before, so 0 shows that the second width is written
    // even when there is nothing to measure.
    EXPECT_FLOAT_EQ(0, second);
}

}  // namespace

namespace {

TEST_F(LayoutTextTest, LinesGiveTheirReadingPositionsInTheStructureIterator)
{
    typedef quorsdk::SharedPtr<quorsdk::__StructureIterator> IteratorPtr;
    quorsdk::SharedPtr<quorsdk::IStructure> own(new quorsdk::Structure(nullptr, 1));
    own->setType(quorsdk::kSym_text);
    quorsdk::SharedPtr<quorsdk::IStructure> text(new quorsdk::Structure(nullptr, 2));
    text->setType(quorsdk::kSym_text);
    // The length 8 covers four letters, the line break and three letters. The first piece starts
    // at 0 and takes the break with it, the second starts at 5.
    text->addText(8, "abcd\refg");  // pieces "abcd\r" and "efg"
    auto p = std::make_shared<quor::__RenderParagraph>(text, nullptr);

    quor::TextContent content(quor::TextContent::StructurePtr(), node());
    IteratorPtr out;
    content.createStructureIterator(out);
    EXPECT_FALSE(out);  // no structure, no iterator
    content.setStructure(own);
    // Character 0 is the start of the first piece, 6 is one past the start of the second at 5, and
    // 100 lies beyond the text, which must give an iterator at its end and not a failure.
    for (int32_t first : {0, 6, 100}) {
        quor::TextLine *line = new quor::TextLine();
        line->paragraph = p;
        line->firstCharIndex = first;
        content.addChild(line);
    }
    content.addChild(new quor::TextLine());  // no paragraph: no position
    content.createStructureIterator(out);
    ASSERT_TRUE(out);
    EXPECT_EQ(own, out->getBoundStructure());
    // The content has four children but the line without a paragraph adds nothing. The tree has
    // three levels: the content's structure, then one iterator per line bound to the paragraph's
    // structure, then under it a single one with the reading position.
    ASSERT_EQ(3u, out->getChildIterators().size());
    struct Expected {
        int32_t pieceStart, offset;
        bool atEnd;
    };
    const Expected expected[] = {{0, 0, false}, {5, 1, false}, {0, 0, true}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const IteratorPtr &bound = out->getChildIterators()[i];
        EXPECT_EQ(text, bound->getBoundStructure());
        ASSERT_EQ(1u, bound->getChildIterators().size());
        const IteratorPtr &reading = bound->getChildIterators()[0];
        EXPECT_EQ(expected[i].atEnd, reading->isAtEnd());
        // An iterator at its end has no current paragraph to compare.
        if (expected[i].atEnd) continue;
        quorsdk::SharedPtr<quorsdk::__Paragraph> piece;
        int32_t offset = -1;
        reading->getCurrentParagraph(piece, &offset);
        ASSERT_TRUE(piece);
        EXPECT_EQ(expected[i].pieceStart, piece->start);
        EXPECT_EQ(expected[i].offset, offset);
    }
}

// A child that is never ready and always matches, counting the questions.
class EagerChild : public quor::Container {
public:
    using Container::Container;
    bool isReadyToDraw(quor::DrawContext *, const quor::Rectangle &, int32_t, bool) override
    {
        ++asked;
        return false;
    }
    bool matchesA(const void *) const override
    {
        ++asked;
        return true;
    }
    // Mutable because matchesA is const and still has to count.
    mutable int asked = 0;
};

TEST_F(TextContentTest, ChildWalksPassATextContentByUntilItHoldsContent)
{
    std::unique_ptr<quor::TextContent> content(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    // The child answers the opposite of what an empty content does, not ready and a match, so each
    // result below tells whether the child was asked.
    auto *child = quor::testing::TreeBuilder::add<EagerChild>(content.get());
    const quor::Rectangle clip;
    EXPECT_TRUE(content->isReadyToDraw(nullptr, clip, 0, false)) << "the visiting walk goes on";
    EXPECT_FALSE(content->anyMatchesA(nullptr)) << "the search finds nothing inside";
    EXPECT_EQ(child->asked, 0);
    // From here on the walks go into the children. Both answers turn to the child's, and the count
    // of 2 shows one question for each walk.
    content->setHasContent(true);
    EXPECT_FALSE(content->isReadyToDraw(nullptr, clip, 0, false));
    EXPECT_TRUE(content->anyMatchesA(nullptr));
    EXPECT_EQ(child->asked, 2);
}

TEST_F(TextContentTest, ContainerIdsAreRecordedBelowAndOptionallyForItself)
{
    using quor::testing::TreeBuilder;
    std::unique_ptr<quor::Container> root(TreeBuilder::add<quor::Container>(nullptr));
    root->setId(11);
    quor::Container *a = TreeBuilder::add<quor::Container>(root.get());
    a->setId(12);
    TreeBuilder::add<quor::Container>(a)->setId(13);
    TreeBuilder::add<quor::Container>(root.get())->setId(14);
    // The ids 12 to 14 include a grandchild, so the walk must go below the direct children. The
    // root's id 11 is recorded only when asked for, and each round has a fresh result so that no
    // id is left over from the other.
    for (bool self : {false, true}) {
        quor::LayoutResult result;
        quor::recordContainerIds(*root, result, self);
        for (quorsdk::SymbolID id : {12, 13, 14}) {
            ASSERT_NE(result.getIntProperty(id), nullptr) << id;
            EXPECT_EQ(*result.getIntProperty(id), 1);
        }
        EXPECT_EQ(result.getIntProperty(11) != nullptr, self);
    }
}

// Copies of laid-out text contents as new structures of an opened book.
class TextCopyTest : public TextContentTest {
protected:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;

    void SetUp() override
    {
        // The book is opened from a small file in a temporary directory. Its factory makes the
        // structures, because a structure that belongs to no book cannot be copied.
        TextContentTest::SetUp();
        const std::string path = m_dir.file("book.ion");
        folimor_test::TempDir::write(path, "ZunaroDigitalBook\n");
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), m_book), 0);
        ASSERT_EQ(m_book->getObjectFactory(m_factory), 0);
    }
    void TearDown() override
    {
        // The content holds structures made by the book's factory, so it is released first, then
        // the factory, then the book, and the base fixture last.
        m_content.reset();
        m_factory.reset();
        m_book.reset();
        TextContentTest::TearDown();
    }
    StructurePtr structure(quorsdk::SymbolID type)
    {
        StructurePtr made = m_factory->createStructure();
        made->setType(type);
        return made;
    }
    quor::TextContent &content()
    {
        // Made at first use and then shared by the whole test, so lines and boxes added by the
        // helpers end up in the same content in call order. The font size is set locally to be
        // found again in the copy.
        if (!m_content) {
            quor::RenderPropertyListPtr list = node();
            list->setProperty(quorsdk::kSym_font_size, number(12));
            m_content.reset(quor::TextContent::create(structure(quorsdk::kSym_text), list));
        }
        return *m_content;
    }
    std::shared_ptr<quor::__RenderParagraph> paragraph(const std::u32string &text)
    {
        auto made = std::make_shared<quor::__RenderParagraph>(StructurePtr(), nullptr);
        quor::ParagraphSource source;
        source.text = text;
        made->setSource(source);
        return made;
    }
    // First and last are inclusive character positions in the paragraph's text and are stored
    // unchecked, so tests can pass positions outside it.
    void addLine(const std::shared_ptr<quor::__RenderParagraph> &of, int32_t first, int32_t last)
    {
        auto *line = new quor::TextLine();
        line->paragraph = of;
        line->firstCharIndex = first;
        line->lastCharIndex = last;
        content().addChild(line);
    }
    quor::Container *addBox()
    {
        auto *box = quor::testing::TreeBuilder::add<quor::Container>(&content());
        // The box needs a structure of its own, since a child without one is left out of the copy.
        box->setStructure(structure(quorsdk::kSym_container));
        return box;
    }
    // The copy's paragraph elements: text as its UTF-8, an embedded child as "<child>".
    static std::vector<std::string> elementsOf(const StructurePtr &copy)
    {
        std::vector<std::string> out;
        for (const auto &element : copy->getParagraphElements()) {
            if (element->getKind() == quorsdk::ParagraphElement::kEmbedded) {
                out.push_back("<child>");
                continue;
            }
            // Elements that are neither embedded children nor text are passed over, so the result
            // compares only these two kinds.
            const auto *text = dynamic_cast<const quorsdk::TextElement *>(element.get());
            if (!text) continue;
            out.push_back(std::string(reinterpret_cast<const char *>(text->getText().data()),
                                      static_cast<size_t>(text->getText().getLength())));
        }
        return out;
    }

    folimor_test::TempDir m_dir{"folimor-text-copy"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IObjectFactory> m_factory;
    std::unique_ptr<quor::TextContent> m_content;
};

TEST_F(TextCopyTest, LinesOfOneParagraphCopyAsOneRange)
{
    auto first = paragraph(U"Hello world, again");
    auto second = paragraph(U"Zw\u00f6lf B\u00e4ume");
    // The three ranges 0 to 5, 6 to 12 and 13 to 17 join without a gap and must come out as one
    // text element. The change of paragraph starts a second one.
    addLine(first, 0, 5);
    addLine(first, 6, 12);
    addLine(first, 13, 17);
    addLine(second, 0, 5);
    addLine(second, 6, 10);
    StructurePtr copy = content().copyStructure();
    ASSERT_TRUE(copy);
    // Positions count characters and not bytes: the second text has 11 characters but 13 bytes, as
    // each umlaut takes two in UTF-8.
    EXPECT_EQ(elementsOf(copy), (std::vector<std::string>{"Hello world, again", "Zw\xc3\xb6lf B\xc3\xa4ume"}));
    EXPECT_TRUE(copy->getChildren().empty());
    EXPECT_EQ(copy->getType(), quorsdk::kSym_text);
    // The content's own properties, over its structure's list.
    StructurePtr source;
    content().getStructure(source);
    ASSERT_TRUE(copy->getPropertyList());
    EXPECT_TRUE(quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_font_size, copy->getPropertyList().get()));
    // The copy gets a list of its own that holds the content's properties and has the source
    // structure's list as parent, so values set there are still inherited and the source stays
    // unchanged.
    EXPECT_EQ(copy->getPropertyList()->parent, source->getPropertyList());
    EXPECT_NE(copy.get(), source.get());
}

TEST_F(TextCopyTest, AChildBetweenLinesOfAParagraphComesBeforeItsRange)
{
    auto text = paragraph(U"one two three");
    addLine(text, 0, 3);
    addBox();
    addLine(text, 4, 12);
    StructurePtr copy = content().copyStructure();
    ASSERT_TRUE(copy);
    // The box does not split the paragraph. Its range stays open from 0 to 12 and is written once
    // complete, by which time the child has already been added.
    EXPECT_EQ(elementsOf(copy), (std::vector<std::string>{"<child>", "one two three"}));
    ASSERT_EQ(copy->getChildren().size(), 1u);
    EXPECT_EQ(copy->getChildren()[0]->getType(), quorsdk::kSym_container);
}

TEST_F(TextCopyTest, RangesStayWithinTheirParagraphsText)
{
    auto text = paragraph(U"short");
    // Cut to 0 to 2, which gives "sho".
    addLine(text, -4, 2);
    // The range starts beyond the single character of its text, so nothing is left of it and no
    // empty element is made.
    addLine(paragraph(U"x"), 3, 9);
    auto *empty = new quor::TextLine();
    empty->firstCharIndex = 0;
    empty->lastCharIndex = 100;
    content().addChild(empty);
    // Cut to 2 to 4, which gives "ort". The end must be limited before anything is added to it, as
    // INT32_MAX + 1 would overflow. Character 2 appears in both elements, because other lines
    // stand between and overlapping ranges are not merged.
    addLine(text, 2, INT32_MAX);
    StructurePtr copy = content().copyStructure();
    ASSERT_TRUE(copy);
    EXPECT_EQ(elementsOf(copy), (std::vector<std::string>{"sho", "ort"}));
}

TEST_F(TextCopyTest, NoNodeWithoutAStructureFromABook)
{
    // A content can exist without a structure, or with one created outside a book. Neither gives a
    // place to create the new structure, so the answer is an empty pointer that callers have to
    // check.
    std::unique_ptr<quor::TextContent> loose(quor::TextContent::create(StructurePtr(), node()));
    EXPECT_FALSE(loose->copyStructure());
    std::unique_ptr<quor::TextContent> bookless(
        quor::TextContent::create(StructurePtr(new quorsdk::Structure(nullptr, 0)), node()));
    EXPECT_FALSE(bookless->copyStructure());
}

TEST_F(TextCopyTest, AContainerCopiesItsChildrenWithStructuresInCallOrder)
{
    using quor::testing::TreeBuilder;
    std::unique_ptr<quor::Container> root(TreeBuilder::add<quor::Container>(nullptr));
    root->setStructure(structure(quorsdk::kSym_container));
    quor::Container *first = TreeBuilder::add<quor::Container>(root.get());
    first->setStructure(structure(quorsdk::kSym_text));
    TreeBuilder::add<quor::Container>(first)->setStructure(structure(quorsdk::kSym_image));
    TreeBuilder::add<quor::Container>(root.get());  // no structure: no copy
    TreeBuilder::add<quor::Container>(root.get())->setStructure(structure(quorsdk::kSym_table));
    StructurePtr copy = root->copyStructure();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getType(), quorsdk::kSym_container);
    ASSERT_EQ(copy->getChildren().size(), 2u);
    EXPECT_EQ(copy->getChildren()[0]->getType(), quorsdk::kSym_text);
    EXPECT_EQ(copy->getChildren()[1]->getType(), quorsdk::kSym_table);
    ASSERT_EQ(copy->getChildren()[0]->getChildren().size(), 1u);
    EXPECT_EQ(copy->getChildren()[0]->getChildren()[0]->getType(), quorsdk::kSym_image);
    // A plain container passes on its children alone. The embedded elements seen in the copies of
    // a text content come from the text, not from having children.
    EXPECT_TRUE(copy->getParagraphElements().empty());
}

// Lines over a paragraph whose characters map one to one onto glyphs of the given ids, each
// glyph 4 wide and starting where the one before ends.
class TextLineStateTest : public TextContentTest {
protected:
    void SetUp() override
    {
        TextContentTest::SetUp();
        m_paragraph = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
    }
    void setGlyphs(const std::vector<int32_t> &ids)
    {
        // The records are filled first and the glyph count is set last. Each x is the sum of the
        // advances before it, so glyph 3 starts at 12 and ends at 16.
        quor::TextLayout &layout = m_paragraph->getLayout();
        layout.chars().assign(ids.size(), quor::CharRecord());
        for (size_t i = 0; i < ids.size(); ++i) {
            const int32_t index = static_cast<int32_t>(i);
            layout.chars()[i].glyphIndex = index;
            quor::GlyphRecord &glyph = layout.glyphAt(index);
            glyph.x = 4.0f * static_cast<float>(i);
            glyph.advance = 4;
            glyph.charIndex = index;
            glyph.glyphId = ids[i];
        }
        layout.setGlyphCount(static_cast<int32_t>(ids.size()));
    }
    quor::TextLine *makeLine(float width, float maxWidth)
    {
        auto *line = new quor::TextLine();
        line->paragraph = m_paragraph;
        line->lineState.width = width;
        line->lineState.maxWidth = maxWidth;
        // The fixture owns the line and the caller gets a plain pointer. It stays valid when
        // further lines are added, as the vector moves its owning pointers and not the lines.
        m_lines.emplace_back(line);
        return line;
    }
    // Without a property list there is no font to ask for, which is enough for tests that need no
    // hyphen.
    static quor::TextRun run(int32_t first, int32_t last)
    {
        return quor::TextRun(quor::RenderPropertyListPtr(), first, last);
    }

    std::shared_ptr<quor::__RenderParagraph> m_paragraph;
    std::vector<std::unique_ptr<quor::TextLine>> m_lines;
};

TEST_F(TextLineStateTest, ARunTakesTheGlyphsOfItsCharacters)
{
    setGlyphs({5, 6, 7, 8});
    quor::TextLine *line = makeLine(0, 0);
    line->addRun(run(1, 2));
    ASSERT_EQ(line->lineState.runs.size(), 1u);
    const quor::TextRun &added = line->lineState.runs[0];
    // addRun stores the run and also links it to its line, through which the glyphs are looked up
    // later. Characters 1 to 2 give glyphs 1 to 2.
    EXPECT_EQ(added.line, line);
    EXPECT_EQ(added.firstGlyph, 1);
    EXPECT_EQ(added.lastGlyph, 2);
}

TEST_F(TextLineStateTest, WideningOnlyBetweenTheCurrentAndTheMaximumWidth)
{
    // The new width must be greater than the current 10 and at most the maximum 50; not-a-number
    // fails both comparisons and is refused. The extra width grows by the difference plus 0.0001,
    // so 30 - 10 gives 20.0001. A refusal changes nothing in the state.
    struct Case {
        const char *name;
        float x;
        bool widened;
        float width, extra;
    } cases[] = {
        {"to the current width", 10, false, 10, 0},
        {"narrower", 5, false, 10, 0},
        {"past the maximum", 50.5f, false, 10, 0},
        {"not a number", std::nanf(""), false, 10, 0},
        {"within", 30, true, 30, 20.0001f},
        {"to the maximum", 50, true, 50, 40.0001f},
    };
    for (const Case &c : cases) {
        quor::__TextLineState &state = makeLine(10, 50)->lineState;
        EXPECT_EQ(quor::widenTextLine(state, c.x), c.widened) << c.name;
        EXPECT_EQ(state.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(state.extraWidth, c.extra) << c.name;
        EXPECT_EQ(state.maxWidth, 50.0f) << c.name;
    }
}

TEST_F(TextLineStateTest, WideningAddsUpItsExtraWidth)
{
    quor::__TextLineState &state = makeLine(10, 50)->lineState;
    ASSERT_TRUE(quor::widenTextLine(state, 20));
    ASSERT_TRUE(quor::widenTextLine(state, 25.5f));
    EXPECT_FALSE(quor::widenTextLine(state, 25.5f));
    EXPECT_EQ(state.width, 25.5f);
    // Two steps add up, 10.0001 + 5.5001 = 15.5002. The refused third call adds nothing, not even
    // the small amount.
    EXPECT_FLOAT_EQ(state.extraWidth, 15.5002f);
}

TEST_F(TextLineStateTest, ALineWhoseFirstRunHasAGlyphIsNotWidened)
{
    // Glyph id 0 stands for a character the font has no glyph for. Only the first glyph of the
    // first run decides: the second case starts at the 0 and is widened although a real glyph, 7,
    // follows.
    setGlyphs({9, 0, 7});
    struct Case {
        const char *name;
        int32_t first, last;
        bool widened;
    } cases[] = {
        {"first glyph given", 0, 0, false},
        {"first glyph missing", 1, 2, true},
    };
    for (const Case &c : cases) {
        quor::TextLine *line = makeLine(0, 20);
        line->addRun(run(c.first, c.last));
        EXPECT_EQ(quor::widenTextLine(line->lineState, 12), c.widened) << c.name;
        EXPECT_EQ(line->lineState.width, c.widened ? 12.0f : 0.0f) << c.name;
    }
    // A run without glyphs, or one on no line, has none to give.
    quor::TextLine *unmapped = makeLine(0, 20);
    // Pushed straight into the list and not through addRun, so the run has neither a line nor
    // glyph positions and there is nothing to look up.
    quor::TextRun loose = run(0, 0);
    unmapped->lineState.runs.push_back(loose);
    EXPECT_TRUE(quor::widenTextLine(unmapped->lineState, 12));
    quor::TextLine *without = makeLine(0, 20);
    // Without a paragraph addRun has no layout to map characters with, so it stores the run with
    // glyph -1.
    without->paragraph.reset();
    without->addRun(run(0, 0));
    EXPECT_EQ(without->lineState.runs[0].firstGlyph, -1);
    EXPECT_TRUE(quor::widenTextLine(without->lineState, 12));
}

TEST_F(TextLineStateTest, WideningMeasuresTheRunsAgain)
{
    setGlyphs({0, 3, 4, 5});
    quor::TextLine *line = makeLine(2, 40);
    line->addRun(run(0, 0));
    line->addRun(run(1, 3));
    // An impossible position as a marker, to tell a run measured anew from one left alone.
    for (quor::TextRun &r : line->lineState.runs) r.startX = r.endX = -1;
    // Allowed because the first glyph id is 0. An end is the last glyph's x plus its advance less
    // 1: 0 + 4 - 1 = 3 for the first run, 12 + 4 - 1 = 15 for the second.
    ASSERT_TRUE(quor::widenTextLine(line->lineState, 16));
    const std::vector<quor::TextRun> &runs = line->lineState.runs;
    EXPECT_EQ(runs[0].startX, 0.0f);
    EXPECT_EQ(runs[0].endX, 3.0f);
    EXPECT_EQ(runs[1].startX, 4.0f);
    EXPECT_EQ(runs[1].endX, 15.0f);
    // Refused, the runs stay as they are.
    for (quor::TextRun &r : line->lineState.runs) r.startX = r.endX = -1;
    EXPECT_FALSE(quor::widenTextLine(line->lineState, 16));
    EXPECT_EQ(runs[1].endX, -1.0f);
}

// A font whose hyphen is 5 wide.
class HyphenFont : public quor_test::SizedFont {
public:
    HyphenFont() : SizedFont(10) {}
    // The character code serves as the glyph index, which lets the advance below recognise the
    // hyphen.
    int32_t getGlyphIndex(char32_t c) const override { return static_cast<int32_t>(c); }
    float getGlyphAdvanceX(int32_t glyph) const override { return glyph == '-' ? 5.0f : 4.0f; }
};

TEST_F(TextLineStateTest, OnlyTheLastRunOfAHyphenatedLineTakesTheHyphen)
{
    // These runs have property lists, so measuring can ask for a font; each request gets a new
    // instance of the one above.
    ON_CALL(fakes.fonts, getFontInstance(::testing::_)).WillByDefault([](const quor::__RenderPropertyList &) {
        return new HyphenFont;
    });
    setGlyphs({0, 3, 4});
    struct Case {
        const char *name;
        uint8_t history;
        float firstEnd, lastEnd;
    } cases[] = {
        {"hyphenated", 1, 3, 16},
        {"a line above hyphenated", 2, 3, 11},
    };
    // A history of 1 marks this line as hyphenated, 2 only the line above it. The last run ends at
    // 8 + 4 - 1 = 11, and with the hyphen's 5 at 16. The first run ends at 3 both times.
    for (const Case &c : cases) {
        quor::TextLine *line = makeLine(0, 40);
        line->hyphenHistory = c.history;
        line->addRun(quor::TextRun(node(), 0, 0));
        line->addRun(quor::TextRun(node(), 1, 2));
        ASSERT_TRUE(quor::widenTextLine(line->lineState, 20)) << c.name;
        EXPECT_EQ(line->lineState.runs[0].endX, c.firstEnd) << c.name;
        EXPECT_EQ(line->lineState.runs[1].endX, c.lastEnd) << c.name;
    }
}

TEST_F(TextLineStateTest, ALineTakesItsMaximumWidthFromItsSlot)
{
    quor::__LineSlot slot;
    slot.width = 120;
    slot.height = 20;
    quor::TextLine *line = makeLine(0, 0);
    // The slot gives only the upper limit. The current width stays 0, which leaves room to widen
    // the line later.
    line->setUpFromSlot(slot);
    EXPECT_EQ(line->lineState.maxWidth, 120.0f);
    EXPECT_EQ(line->lineState.width, 0.0f);
}

TEST_F(TextLineStateTest, TheLastLinesRunsGiveItsWidth)
{
    setGlyphs({1, 2, 3, 4, 5});
    std::unique_ptr<quor::TextContent> content(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    EXPECT_EQ(quor::getLastLineWidth(*content), 0.0f) << "no lines";
    auto *first = new quor::TextLine();
    first->paragraph = m_paragraph;
    first->addRun(run(0, 1));
    first->lineState.runs[0].startX = 0;
    first->lineState.runs[0].endX = 50;
    content->addChild(first);
    EXPECT_EQ(quor::getLastLineWidth(*content), 50.0f);
    auto *last = new quor::TextLine();
    content->addChild(last);
    // The newest child is a container, so the search has to go back past it to reach the last
    // line.
    quor::testing::TreeBuilder::add<quor::Container>(content.get());  // not a line
    // A last line without runs gives 0; the 50 of the line before must not be used in its place.
    EXPECT_EQ(quor::getLastLineWidth(*content), 0.0f) << "the last line has no runs";
    last->paragraph = m_paragraph;
    last->addRun(run(2, 2));
    last->addRun(run(3, 4));
    last->lineState.runs[0].startX = 8;
    last->lineState.runs[0].endX = 11;
    last->lineState.runs[1].startX = 12;
    last->lineState.runs[1].endX = 19;
    // From the start of the first run to the end of the last, 19 - 8 = 11. Adding the runs' own
    // widths would give 3 + 7 = 10 and lose the gap between them.
    EXPECT_EQ(quor::getLastLineWidth(*content), 11.0f);
}

// The layout state's pending lines and the paragraph under way.
class PendingLayoutTest : public TextContentTest {
protected:
    // A state with no book and otherwise plain settings, enough for the pending lines and the
    // paragraph record.
    std::shared_ptr<quor::__LayoutState> state()
    {
        return std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                     std::make_shared<quor::Settings>(), node(),
                                                     quorsdk::SharedPtr<quorsdk::__PropertyList>());
    }
};

TEST_F(PendingLayoutTest, PendingLinesCountUntilSettled)
{
    auto s = state();
    EXPECT_TRUE(quor::hasNoPendingLines(*s)) << "none listed";
    s->addPendingLine(std::unique_ptr<quor::TextLine>(new quor::TextLine()));
    // A null line is ignored, so the list has one entry and not two.
    s->addPendingLine(nullptr);
    ASSERT_EQ(s->getPendingLines().size(), 1u);
    EXPECT_FALSE(quor::hasNoPendingLines(*s));
    // Bits 1 and 2 have no say here; only the settled flag, 4, makes waiting lines count as none.
    s->addFlags(0x03);
    EXPECT_FALSE(quor::hasNoPendingLines(*s)) << "other flags";
    s->addFlags(quor::__LayoutState::kPendingLinesSettled);
    EXPECT_EQ(quor::__LayoutState::kPendingLinesSettled, 4u);
    EXPECT_TRUE(quor::hasNoPendingLines(*s)) << "settled";
    // A copy keeps the flags but not the lines, which stay with their state.
    auto copy = std::make_shared<quor::__LayoutState>(*s);
    EXPECT_EQ(copy->getFlags(), 0x07u);
    EXPECT_TRUE(copy->getPendingLines().empty());
    // Settled is just a flag over lines that are still listed, so clearing it makes them count
    // again. Clearing the list is what really removes them.
    s->clearFlags(quor::__LayoutState::kPendingLinesSettled);
    EXPECT_FALSE(quor::hasNoPendingLines(*s));
    s->clearPendingLines();
    EXPECT_TRUE(quor::hasNoPendingLines(*s));
}

TEST_F(PendingLayoutTest, OnlyAContentOfTheCurrentParagraphIsTaken)
{
    std::unique_ptr<quor::TextContent> held(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    std::unique_ptr<quor::TextContent> other(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    auto s = state();
    quor::__ParagraphRecord &record = s->currentParagraph();
    record.pending = true;
    EXPECT_FALSE(quor::takePendingContent(*s, *held)) << "no entries";
    EXPECT_TRUE(record.pending);
    // The record lists contents by plain pointer and does not own them, so the test keeps both
    // alive. Refused calls must leave the pending mark set.
    record.entries = {other.get()};
    EXPECT_FALSE(quor::takePendingContent(*s, *held)) << "another content";
    EXPECT_TRUE(record.pending);
    record.entries.push_back(held.get());
    // Copied while the record is still pending, so that the taking below can show whether the two
    // states share it.
    auto copy = std::make_shared<quor::__LayoutState>(*s);
    EXPECT_TRUE(quor::takePendingContent(*s, *held));
    EXPECT_FALSE(record.pending);
    EXPECT_EQ(record.entries.size(), 2u) << "the record keeps its entries";
    // The answer tells whether the content is listed, not whether anything was still pending. A
    // caller cannot use it to learn that it was the first to take it.
    EXPECT_TRUE(quor::takePendingContent(*s, *held)) << "taken again";
    // The copy carries its own record.
    EXPECT_TRUE(copy->currentParagraph().pending);
    EXPECT_TRUE(quor::takePendingContent(*copy, *other));
    EXPECT_FALSE(copy->currentParagraph().pending);
}

}  // namespace
