// The layout pass of a text content over a section flow of paragraphs and blocks, with a
// paragraph engine that fills one line per slot the content finds.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Structure.h"
#include "render/container/Caption.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"

using quor::__ContentFlowIterator;
using quor::__LineSlot;
using quor::Container;
using quor::EdgeLengths;
using quor::LayoutResult;
using quor::TextContent;
using quor::TextLine;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

typedef quor_test::ItemProperties Properties;

// A text content whose paragraphs are so many lines of 12 px, ten characters each.
class LinedText : public TextContent {
public:
    // The content starts without a structure, so paragraphs in the flow are not its own until a
    // test calls setStructure.
    LinedText(const quor::RenderPropertyListPtr &list) : TextContent(StructurePtr(), list) {}

    // Line counts by structure address. A structure that is missing here gets one line, and the
    // map does not keep the structures alive, so their tree has to outlast the pass.
    std::map<const quorsdk::IStructure *, int> lines;
    // Keep words by structure address, written to the paragraph when it is laid out. Tests fill
    // this between making the content and calling doLayout.
    std::map<const quorsdk::IStructure *, int32_t> keeps;
    // Runs after the paragraph has been counted and before its first line is sought, so a hook
    // that aborts still leaves this paragraph counted.
    std::function<void()> onParagraph;
    int paragraphs = 0;
    // Sum of what the keep calls return, in characters. At ten characters a line, 30 means three
    // lines were taken back.
    int32_t takenBack = 0;
    // A paragraph whose first line finds no room asks to keep the one before with it.
    bool keepWithNext = false;
    // The last line of the paragraph laid out before (still in the flow state).
    TextLine *previousLast = nullptr;

protected:
    // Returns true to stop the pass when a line finds no room, and false once the whole paragraph
    // is placed. The flow is moved on in the second case alone, so after a stop it still stands on
    // this paragraph unless a keep rule steps it back.
    bool layoutParagraph(quor::__RenderParagraph &) override
    {
        ++paragraphs;
        if (onParagraph) onParagraph();
        StructurePtr structure = getPassFlow()->getCurrentStructure();
        auto it = lines.find(structure.get());
        const int count = it == lines.end() ? 1 : it->second;
        LineHeights heights;
        heights.first = heights.other = 12;
        std::shared_ptr<quor::__RenderParagraph> paragraph = getPassFlow()->getCurrentParagraph();
        auto keep = keeps.find(structure.get());
        // The keep word has to be on the paragraph before any line fails, because the keep rules
        // may run inside this call, or in the next paragraph's call through previousLast.
        if (keep != keeps.end()) paragraph->setKeepWord(keep->second);
        TextLine *last = nullptr;
        for (int i = 0; i < count; ++i) {
            // The slot found for the line before is passed back in, so the search goes on from
            // there. A width of 0 in the answer means no room is left. The last argument marks the
            // paragraph's first line.
            __LineSlot slot = findLineBox(heights, pendingLineSlot(), 10, i == 0);
            if (slot.width == 0) {
                // With some lines already placed, the paragraph has been cut and its own keep rule
                // decides whether they stay. With none placed, the question passes to the
                // paragraph before, whose last line carries the keep word.
                if (last)
                    takenBack += applyKeepLines(*last);
                else if (keepWithNext && previousLast)
                    takenBack += applyKeepWithNext(*previousLast, *paragraph);
                return true;
            }
            TextLine *line = new TextLine();
            // The slot gives the line its place; the height and descent below are fixed by this
            // fixture, and the anchor test relies on both.
            line->setUpFromSlot(slot);
            line->height = 12;
            line->descent = -3;
            line->paragraph = paragraph;
            line->lineIndex = static_cast<int16_t>(i);
            // The character range includes both ends and starts at 0 in each paragraph: the third
            // line covers 20 to 29.
            line->firstCharIndex = 10 * i;
            line->lastCharIndex = 10 * i + 9;
            last = line;
            // The counter goes up before it is passed, so each line gets a number of its own, in
            // the order of placing.
            getFlowState().placeLine(line, false, ++m_childCounter);
            addCharactersLaidOut(10);
            // Without this the next search would start from the old slot and not from the line
            // just placed.
            pendingLineSlot() = slot;
            // Progress is written after each line, not at the end, so a paragraph cut after three
            // lines already reads 3 lines and 30 characters when a keep rule looks at it.
            quor::__RenderParagraph::Progress &progress = paragraph->startProgress();
            progress.lines = i + 1;
            progress.characters = 10 * (i + 1);
        }
        // Marked while the paragraph is still the current one. A keep rule that later takes lines
        // back from it has to clear the mark, which the keep with next test checks.
        paragraph->startProgress().complete = true;
        previousLast = last;
        getPassFlow()->next();
        return false;
    }
};

// A test first adds its items under root, then makes the content, then the flow. The order matters
// because the content copies the line counts when it is made and the flow takes the root of that
// moment.
class TextFlowLoopTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        owner = quor_test::BlockFlowOwner::make();
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
    }
    // Ids run from 1 upwards and go on over the cases of a test, which keeps them apart from the
    // 1000 of the content and the 7001 and up of the floats.
    StructurePtr add(sym::SymbolID type, const Properties &properties = {})
    {
        return quor_test::BlockFlowOwner::addItem(root, type, properties, static_cast<sym::SymbolID>(++ids));
    }
    // Records the line count under the new structure's address; a content made earlier has its own
    // copy of the map and does not see it.
    StructurePtr paragraph(int lineCount, const Properties &properties = {})
    {
        StructurePtr s = add(sym::kSym_text, properties);
        counts[s.get()] = lineCount;
        return s;
    }
    // Sizes the content under the shared parent, ready for doLayout. The default height of 1000
    // has room for 83 lines of 12 px, so tests that want a full page pass a smaller one.
    std::unique_ptr<LinedText> content(const Properties &properties = {}, float width = 100, float height = 1000)
    {
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        std::unique_ptr<LinedText> text(new LinedText(list));
        text->setParent(&parent);
        // The id under which the content's own entry is looked up in the layout result.
        text->setId(1000);
        text->layout(width, height, nullptr, nullptr);
        text->lines = counts;
        return text;
    }
    // A new iterator at the first item of the current root. Tests keep one and pass it to a second
    // content to go on where the first stopped.
    std::shared_ptr<__ContentFlowIterator> flow()
    {
        return std::make_shared<__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }
    // Counts direct children only: block boxes are left out, and so are lines nested inside them.
    static size_t lineCount(const Container &content)
    {
        size_t n = 0;
        for (Container *child : content.getChildren()) n += child->isTextLine() ? 1 : 0;
        return n;
    }

    Container parent{quor::RenderPropertyListPtr()};
    std::shared_ptr<quor_test::BlockFlowOwner> owner;
    StructurePtr root;
    std::map<const quorsdk::IStructure *, int> counts;
    int ids = 0;
};

// The plain case: everything fits, so the flow is used up and the result carries neither the
// incomplete nor the nothing placed flag.
TEST_F(TextFlowLoopTest, ParagraphsAndBlocksStackIntoLinesAndBoxes)
{
    paragraph(2);
    add(sym::kSym_container, {{sym::kSym_width, number(40)}, {sym::kSym_height, number(30)}});
    paragraph(1);
    auto text = content();
    auto f = flow();
    LayoutResult result;
    text->doLayout(result, nullptr, f);
    EXPECT_TRUE(f->isAtEnd());
    EXPECT_EQ(3u, lineCount(*text));
    // Three lines and one box for the block.
    ASSERT_EQ(4u, text->getChildren().size());
    EXPECT_FALSE(result.hasFlag(LayoutResult::kIncomplete));
    EXPECT_FALSE(result.hasFlag(LayoutResult::kNothingPlaced));
    EXPECT_NE(nullptr, result.getIntProperty(1000));
    EXPECT_TRUE(text->hasContent());
    // Two lines, the 30 px block below them, the last line below the block.
    EXPECT_FLOAT_EQ(24 + 30 + 12, text->getContentHeight());
}

// A pass that starts past the first item is a continuation. The top margin goes in both cases,
// while the top padding of 5 stays when spanning borders are drawn.
TEST_F(TextFlowLoopTest, ContinuedParagraphStartsFlushAtTheTop)
{
    struct Case {
        const char *name;
        bool spanning;
        float padding;
    };
    const Case cases[] = {{"padding removed", false, 0}, {"spanning borders keep the padding", true, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        // The map is keyed by address, and a structure of the new tree could get the address of
        // one just freed, so old counts must not stay behind.
        counts.clear();
        paragraph(1);
        paragraph(1);
        Properties properties = {{sym::kSym_margin_top, number(10)}, {sym::kSym_padding_top, number(5)}};
        if (c.spanning) properties.push_back({sym::kSym_draw_spanning_borders, PropertyValue::makeTrue()});
        auto text = content(properties);
        auto f = flow();
        // Skipping the first paragraph is all it takes to make the content a continued one.
        f->next();
        LayoutResult result;
        text->doLayout(result, nullptr, f);
        EXPECT_EQ(0x04u, text->getEdgeBits() & 0x04u);
        EXPECT_FLOAT_EQ(0, text->resolveMarginTop());
        EXPECT_FLOAT_EQ(c.padding, text->resolvePaddingTop());
    }

    // From the first item nothing is removed.
    auto text = content({{sym::kSym_margin_top, number(10)}});
    LayoutResult result;
    text->doLayout(result, nullptr, flow());
    EXPECT_EQ(0u, text->getEdgeBits() & 0x04u);
    EXPECT_FLOAT_EQ(10, text->resolveMarginTop());
}

// A forced break counts only when something comes before it in the pass. If it also held for the
// first item, every page would end before the same item and the flow would not advance.
TEST_F(TextFlowLoopTest, BreakBeforeEndsThePassBeforeALaterItemOnly)
{
    const Properties always = {{sym::kSym_break_before, symbol(sym::kSym_always)},
                               {sym::kSym_width, number(40)},
                               {sym::kSym_height, number(20)}};
    paragraph(2);
    StructurePtr breaking = add(sym::kSym_container, always);
    auto text = content();
    auto f = flow();
    LayoutResult result;
    text->doLayout(result, nullptr, f);
    // The flow rests on the breaking item itself, so the next content can begin with it.
    EXPECT_EQ(breaking.get(), f->getCurrentStructure().get());
    EXPECT_EQ(2u, text->getChildren().size());

    // As the first item of the pass it is laid out.
    LayoutResult next;
    auto second = content();
    // The same iterator is used on purpose: it makes the breaking item the first one of this pass.
    second->doLayout(next, nullptr, f);
    EXPECT_TRUE(f->isAtEnd());
    EXPECT_EQ(1u, second->getChildren().size());
}

// The mirror of the break before: the flow has already moved past the block when the pass ends,
// and the paragraph after it is not even started.
TEST_F(TextFlowLoopTest, BreakAfterEndsThePassAfterItsItem)
{
    add(sym::kSym_container, {{sym::kSym_break_after, symbol(sym::kSym_always)},
                              {sym::kSym_width, number(40)},
                              {sym::kSym_height, number(20)}});
    StructurePtr after = paragraph(1);
    auto text = content();
    auto f = flow();
    LayoutResult result;
    text->doLayout(result, nullptr, f);
    EXPECT_EQ(after.get(), f->getCurrentStructure().get());
    EXPECT_EQ(1u, text->getChildren().size());
    EXPECT_EQ(0, text->paragraphs);
}

// The abort comes while the first paragraph is being laid out. That paragraph still runs to its
// end, but the second is not begun and the placed line does not become a child.
TEST_F(TextFlowLoopTest, AbortGivesTheFlagWithoutFinishing)
{
    paragraph(1);
    paragraph(1);
    auto text = content();
    text->onParagraph = [this]() { owner->abort(); };
    auto f = flow();
    LayoutResult result;
    text->doLayout(result, nullptr, f);
    EXPECT_TRUE(result.hasFlag(LayoutResult::kAborted));
    EXPECT_EQ(1, text->paragraphs);
    // The lines were never handed over.
    EXPECT_TRUE(text->getChildren().empty());

    // Aborted before the pass: nothing runs.
    auto later = content();
    LayoutResult again;
    later->doLayout(again, nullptr, f);
    EXPECT_TRUE(again.hasFlag(LayoutResult::kAborted));
    EXPECT_EQ(0, later->paragraphs);
    owner->clearAbort();
}

// Four lines of 12 px take 48 of the 50 px; a fifth would need 60. The pass ends as incomplete,
// with the 0x08 edge bit set and the flow saved once.
TEST_F(TextFlowLoopTest, AFullPageLeavesTheRestForTheNextAndSavesTheFlow)
{
    for (int i = 0; i < 10; ++i) paragraph(1);
    auto text = content({}, 100, 50);
    auto f = flow();
    LayoutResult result;
    text->doLayout(result, nullptr, f);
    EXPECT_EQ(4u, lineCount(*text));
    EXPECT_TRUE(result.hasFlag(LayoutResult::kIncomplete));
    EXPECT_EQ(0x08u, text->getEdgeBits() & 0x08u);
    EXPECT_EQ(1, owner->saved);
    EXPECT_FLOAT_EQ(48, text->getContentHeight());
}

// Ten lines are 120 px high in a 60 px box, which gives 60 / 120 = 0.5. Two lines need 24 px and
// fit, so the scale stays 1: text is not enlarged to fill the box.
TEST_F(TextFlowLoopTest, FitTextScalesByTheSmallerRatio)
{
    struct Case {
        const char *name;
        int lines;
        float scale;
    };
    const Case cases[] = {{"taller than the box", 10, 60.0f / 120.0f}, {"fitting text keeps its transform", 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        counts.clear();
        paragraph(c.lines);
        auto text = content({{sym::kSym_fit_text, symbol(sym::kSym_always)}}, 100, 60);
        LayoutResult result;
        text->doLayout(result, nullptr, flow());
        const float *m = text->getMatrixPointer();
        EXPECT_FLOAT_EQ(c.scale, m[0]);
        // The scale is the same in both directions, with no skew or rotation in the other two
        // entries.
        EXPECT_FLOAT_EQ(0, m[1]);
        EXPECT_FLOAT_EQ(0, m[2]);
        EXPECT_FLOAT_EQ(c.scale, m[3]);
    }
}

// The blocks are 40 and 30 px wide in a content of 100, so the width shrinks to 40, the wider one
// and not their sum.
TEST_F(TextFlowLoopTest, FitWidthNarrowsToTheWidestChild)
{
    add(sym::kSym_container, {{sym::kSym_width, number(40)}, {sym::kSym_height, number(20)}});
    add(sym::kSym_container, {{sym::kSym_width, number(30)}, {sym::kSym_height, number(20)}});
    auto text = content({{sym::kSym_fit_width, PropertyValue::makeTrue()}});
    LayoutResult result;
    text->doLayout(result, nullptr, flow());
    EXPECT_FLOAT_EQ(40, text->getFlowContentWidth());
}

// The one line is 100 px wide, so the middle anchor moves the content left by 50 and the end
// anchor by 100. Vertically, bottom moves it by the line height of 12, and baseline by 15, which
// is that height less the descent of -3.
TEST_F(TextFlowLoopTest, TextAnchorsMoveTheContentByItsFirstLine)
{
    struct Case {
        const char *name;
        sym::SymbolID vertical, horizontal;
        float up, left;
    };
    const Case cases[] = {
        {"middle", sym::kSym_null, sym::kSym_text_middle, 0, 50},
        {"end", sym::kSym_null, sym::kSym_text_end, 0, 100},
        {"baseline", sym::kSym_text_baseline, sym::kSym_null, 15, 0},
        {"bottom", sym::kSym_text_bottom, sym::kSym_null, 12, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        counts.clear();
        paragraph(1);
        Properties properties;
        if (c.vertical != sym::kSym_null) properties.push_back({sym::kSym_text_vert_anchor, symbol(c.vertical)});
        if (c.horizontal != sym::kSym_null) properties.push_back({sym::kSym_text_hori_anchor, symbol(c.horizontal)});
        auto text = content(properties);
        // Starting from zero makes the offsets read below equal to the move alone.
        text->setOffsets(0, 0);
        LayoutResult result;
        text->doLayout(result, nullptr, flow());
        EXPECT_FLOAT_EQ(-c.left, text->offsets().values[EdgeLengths::kLeft]);
        EXPECT_FLOAT_EQ(-c.up, text->offsets().values[EdgeLengths::kTop]);
        // The transform origin shifts as far as the content but the other way: for the middle
        // anchor, an offset of -50 and an origin of 50 add up to 0, so the transform keeps its
        // fixed point.
        EXPECT_FLOAT_EQ(c.left, text->ownTransform()->originX);
        EXPECT_FLOAT_EQ(c.up, text->ownTransform()->originY);
    }
}

}  // namespace

namespace {

// The content is 1000 px high, so one column could hold every line. Lines in the second column
// therefore show that balancing took place.
TEST_F(TextFlowLoopTest, AContinuedContentBalancesItsColumnsUnlessItSaysOtherwise)
{
    struct Case {
        const char *name;
        bool continued;
        // An explicit value wins over the default in both directions: 0 turns balancing off for a
        // continued content, 1 turns it on for one from the start.
        int balance;  // -1: column_balance unset
        bool balanced;
    };
    const Case cases[] = {
        {"continued", true, -1, true},
        {"from the start", false, -1, false},
        {"continued but told not to", true, 0, false},
        {"told to", false, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        counts.clear();
        paragraph(1);
        // Eleven paragraphs in all. A continued case skips the first, which leaves ten lines to
        // share out.
        for (int i = 0; i < 10; ++i) paragraph(1);
        Properties properties = {{sym::kSym_column_count, number(2)},
                                 {sym::kSym_column_gap, number(10)},
                                 {sym::kSym_column_min_width, number(80)}};
        if (c.balance >= 0) properties.push_back({sym::kSym_column_balance, number(c.balance)});
        auto text = content(properties, 300, 1000);
        auto f = flow();
        if (c.continued) f->next();
        LayoutResult result;
        text->doLayout(result, nullptr, f);
        ASSERT_EQ(10u + (c.continued ? 0u : 1u), lineCount(*text));
        size_t second = 0;
        // Two columns with a gap of 10 in 300 px are 145 wide each, so the second starts near 155
        // and a left offset above 100 tells them apart. An unset offset counts as 0, the first
        // column.
        for (Container *child : text->getChildren())
            if (child->offsets().valueOr0(EdgeLengths::kLeft) > 100) ++second;
        if (c.balanced) {
            // An even split is five lines, or five and six out of eleven; the range leaves a line
            // of slack.
            EXPECT_GE(second, 4u);
            EXPECT_LE(second, 6u);
        } else {
            EXPECT_EQ(0u, second);
        }
    }
}

}  // namespace

namespace {

// The 50 px page holds four lines: one of the first paragraph and three of the six in the second.
// The keep word decides whether those three stay. A minimum of 4 is not met by three lines, so all
// three go back; a minimum of 3 is.
TEST_F(TextFlowLoopTest, KeepRulesTakeACutParagraphBackWhole)
{
    struct Case {
        const char *name;
        int32_t keep;
        int32_t takenBack;
    };
    const Case cases[] = {
        {"no keep: three lines stay", 0, 0},
        {"keep together", 0xFF, 30},
        {"a start minimum of 4", 0x04, 30},
        {"a start minimum of 3 is met", 0x03, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        counts.clear();
        paragraph(1);
        StructurePtr cut = paragraph(6);
        auto text = content({}, 100, 50);
        text->keeps[cut.get()] = c.keep;
        auto f = flow();
        LayoutResult result;
        text->doLayout(result, nullptr, f);
        EXPECT_EQ(c.takenBack, text->takenBack);
        // Taking lines back also lowers the character total: 40 were laid out, and 10 remain once
        // 30 are returned.
        EXPECT_EQ(40 - c.takenBack, text->getCharactersLaidOut());
        EXPECT_EQ(c.takenBack ? 1u : 4u, lineCount(*text));
        // The next page starts with the cut paragraph.
        EXPECT_EQ(cut.get(), f->getCurrentStructure().get());
        EXPECT_TRUE(result.hasFlag(LayoutResult::kIncomplete));
    }
}

}  // namespace

namespace {

// First the single item step is driven by hand, then the whole pass, to show that neither moves
// the flow past a block that finds no room.
TEST_F(TextFlowLoopTest, ABlockThatFitsNowhereReportsNothingPlacedAndStaysForTheNextPage)
{
    StructurePtr block = add(sym::kSym_container, {{sym::kSym_width, number(40)}, {sym::kSym_height, number(20)}});
    owner->fits = false;
    owner->needed = 5000;
    auto text = content();
    auto f = flow();
    // layoutItem works within a pass that has been begun, so the test cannot go on if this fails.
    ASSERT_TRUE(text->beginLayout(nullptr, f));
    bool stop = false;
    LayoutResult item = text->layoutItem(f, text->pendingLineSlot(), stop);
    EXPECT_TRUE(item.hasFlag(LayoutResult::kNothingPlaced));
    EXPECT_EQ(block.get(), f->getCurrentStructure().get());

    // The whole pass leaves the block where it is and says the content goes on.
    auto again = content();
    LayoutResult result;
    again->doLayout(result, nullptr, f);
    EXPECT_EQ(block.get(), f->getCurrentStructure().get());
    EXPECT_TRUE(again->getChildren().empty());
    EXPECT_TRUE(result.hasFlag(LayoutResult::kIncomplete));
}

}  // namespace

namespace {

// The 36 px are filled exactly by the three lines of the first paragraph, so the second fails on
// its first line and asks the one before to come along. One line is taken back: two stay, and the
// flow returns to the first paragraph. With 0x1000 also set, nothing is taken back.
TEST_F(TextFlowLoopTest, KeepWithNextStepsTheFlowBackToTheParagraphItCut)
{
    struct Case {
        const char *name;
        int32_t keep;
        bool rewound;
    };
    const Case cases[] = {{"keep with next", 0x200, true}, {"cancelled", 0x200 | 0x1000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        counts.clear();
        StructurePtr kept = paragraph(3);
        StructurePtr next = paragraph(2);
        auto text = content({}, 100, 36);
        text->keeps[kept.get()] = c.keep;
        // Turned on in this test alone; elsewhere a paragraph without room for its first line
        // leaves the one before untouched.
        text->keepWithNext = true;
        auto f = flow();
        LayoutResult result;
        text->doLayout(result, nullptr, f);
        EXPECT_EQ(c.rewound ? 10 : 0, text->takenBack);
        EXPECT_EQ(c.rewound ? 2u : 3u, lineCount(*text));
        EXPECT_TRUE(result.hasFlag(LayoutResult::kIncomplete));
        // The next page resumes inside the cut paragraph, after its lines that stayed.
        ASSERT_EQ(c.rewound ? kept.get() : next.get(), f->getCurrentStructure().get());
        if (c.rewound) {
            std::shared_ptr<quor::__RenderParagraph> current = f->getCurrentParagraph();
            ASSERT_TRUE(current && current->getProgress());
            // Progress had reached 30 characters and 3 lines, marked complete. Losing one line
            // brings it to 20 and 2 and clears the mark, so the next page goes on with the third
            // line.
            EXPECT_EQ(20, current->getProgress()->characters);
            EXPECT_EQ(2, current->getProgress()->lines);
            EXPECT_FALSE(current->getProgress()->complete);
            // The iterator and the placed lines must share one paragraph object; a new one would
            // have lost the progress.
            EXPECT_EQ(current.get(), static_cast<TextLine *>(text->getChildren().back())->paragraph.get());
        }
    }
}

// When a paragraph's structure is also the content's, margins, width and padding would apply
// twice. The paragraph gets a private property list without them and keeps text properties such as
// the indent.
TEST_F(TextFlowLoopTest, TheContentsOwnParagraphLeavesItsBoxPropertiesToTheContent)
{
    StructurePtr own = paragraph(1, {{sym::kSym_margin_top, number(5)},
                                     {sym::kSym_width, number(40)},
                                     {sym::kSym_padding_left, number(3)},
                                     {sym::kSym_text_indent, number(4)}});
    StructurePtr other = paragraph(1, {{sym::kSym_margin_top, number(5)}});
    auto text = content({{sym::kSym_margin_top, number(8)}});
    // Sharing this structure is what makes the first paragraph the content's own; the second has a
    // different one.
    text->setStructure(own);
    LayoutResult result;
    text->doLayout(result, nullptr, flow());
    ASSERT_EQ(2u, lineCount(*text));
    const quor::__RenderParagraph *first = static_cast<TextLine *>(text->getChildren()[0])->paragraph.get();
    const quor::__RenderParagraph *second = static_cast<TextLine *>(text->getChildren()[1])->paragraph.get();
    ASSERT_EQ(own, first->getStructure());
    ASSERT_TRUE(first->getProperties());
    // The list must be private because the removal would otherwise reach the structure's own
    // properties, which are checked further down.
    EXPECT_TRUE(first->hasPrivateProperties());
    auto local = [&](sym::SymbolID id) {
        return sym::__PropertyList::hasLocalProperty(id, first->getProperties()->getPropertyList().get());
    };
    EXPECT_FALSE(local(sym::kSym_margin_top));
    EXPECT_FALSE(local(sym::kSym_width));
    EXPECT_FALSE(local(sym::kSym_padding_left));  // laid out, the content sets every edge
    EXPECT_TRUE(local(sym::kSym_text_indent));
    // The book's structure keeps its properties.
    EXPECT_TRUE(sym::__PropertyList::hasLocalProperty(sym::kSym_margin_top, own->getPropertyList().get()));
    EXPECT_TRUE(sym::__PropertyList::hasLocalProperty(sym::kSym_width, own->getPropertyList().get()));
    // Another structure's paragraph is left alone.
    EXPECT_EQ(other, second->getStructure());
    // No list was made for it, although it has a top margin too.
    EXPECT_FALSE(second->getProperties());
}

}  // namespace

namespace {

// A container of the image kind.
class ImageBox : public Container {
public:
    explicit ImageBox(const quor::RenderPropertyListPtr &list) : Container(list) {}
    // The sole difference from a plain container, so the tests that expect an image to be found
    // rest on it.
    uint32_t getKind() const override { return 2; }
};

// A float carried over from an earlier page: it answers the codes in turn (placed when they
// run out) and is then a container of the kind made.
class StateFloat : public quor::PendingFloat {
public:
    // Returns a new container that the float then owns.
    typedef std::function<Container *(const quor::RenderPropertyListPtr &)> Maker;
    // The counter behind tries belongs to the test and must stay valid for as long as the float
    // may be tried, which can be over several pages.
    StateFloat(const quor::RenderPropertyListPtr &list, std::vector<int32_t> codes, uint32_t id, Maker make,
               int *tries)
        : m_list(list), m_codes(std::move(codes)), m_id(id), m_make(std::move(make)), m_tries(tries)
    {
    }
    void prepare(TextContent &) override {}
    quor::__RenderPropertyList &getProperties() override { return *m_list; }
    // Each call uses up one code, and an empty list means placed. With the codes {1}, the first
    // call returns 1 and makes nothing, and the second places the float. The count goes up in
    // either case.
    int32_t layoutIn(const quor::Rectangle &box) override
    {
        ++*m_tries;
        const int32_t code = m_codes.empty() ? kPlaced : m_codes.front();
        if (!m_codes.empty()) m_codes.erase(m_codes.begin());
        if (code == kPlaced) {
            m_container.reset(m_make(m_list));
            // A placed float takes the full width of the box offered, is 20 high and sits at the
            // box's corner.
            m_container->layout(box.width, 20, nullptr, nullptr);
            m_container->setOffsets(box.x, box.y);
            // The id enters the result only on placing, so finding it in the content's result
            // proves that this float was placed and its result merged.
            m_result.setProperty(static_cast<sym::SymbolID>(m_id), 1);
        }
        return code;
    }
    // Reaching this fails the test: a float that came from the state must wait there and not be
    // handed on by itself.
    void carryOver() override { ADD_FAILURE() << "a float of the layout state goes back to the state"; }
    // Ownership passes to the caller, and a second call gives null.
    std::unique_ptr<Container> takeContainer() override { return std::move(m_container); }
    // The pointer is to a member and is valid only while the float lives.
    const LayoutResult *getResult() const override { return &m_result; }

private:
    quor::RenderPropertyListPtr m_list;
    std::vector<int32_t> m_codes;
    uint32_t m_id;
    Maker m_make;
    int *m_tries;
    std::unique_ptr<Container> m_container;
    LayoutResult m_result;
};

// Adds a layout state that outlasts the contents of a test, as it does between pages: floats left
// over by one pass are found there by the next.
class PendingFloatTest : public TextFlowLoopTest {
protected:
    void SetUp() override
    {
        TextFlowLoopTest::SetUp();
        state = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), nullptr,
                                                      node(), quorsdk::SharedPtr<quorsdk::__PropertyList>());
    }
    // Without a maker the float becomes a plain container, which is enough where only placing and
    // order matter.
    std::unique_ptr<quor::PendingFloat> pending(std::vector<int32_t> codes, uint32_t id, int *tries,
                                                StateFloat::Maker make = nullptr)
    {
        if (!make) make = [](const quor::RenderPropertyListPtr &list) { return new Container(list); };
        return std::unique_ptr<quor::PendingFloat>(new StateFloat(node(), std::move(codes), id, make, tries));
    }
    std::shared_ptr<quor::__LayoutState> state;
};

// Three floats wait in order, and the middle one refuses once. It must not be overtaken, so the
// third is not even tried on the first page.
TEST_F(PendingFloatTest, FloatsCarriedOverArePlacedBeforeTheFlowAndKeepTheirOrder)
{
    paragraph(1);
    int placedTries = 0, carriedTries = 0, laterTries = 0;
    state->addPendingItem(pending({}, 7001, &placedTries));
    state->addPendingItem(pending({1}, 7002, &carriedTries));
    state->addPendingItem(pending({}, 7003, &laterTries));
    auto text = content();
    LayoutResult result;
    text->doLayout(result, state, flow());
    // The first is placed and reports what it placed; the second asks for the next page (the
    // one column has no next), which ends the placing: the third waits behind it.
    EXPECT_NE(nullptr, result.getIntProperty(7001));
    EXPECT_EQ(nullptr, result.getIntProperty(7002));
    EXPECT_EQ(1, placedTries);
    EXPECT_EQ(1, carriedTries);
    EXPECT_EQ(0, laterTries);
    EXPECT_EQ(1u, lineCount(*text));
    // The line of the paragraph and the box of the one placed float; the latter is also the one
    // occupied box.
    EXPECT_EQ(2u, text->getChildren().size());
    EXPECT_EQ(1u, text->occupiedBoxes().size());

    // The next page takes the carried float first, then the one behind it.
    root = StructurePtr(new quorsdk::Structure(nullptr, 0));
    auto next = content();
    LayoutResult again;
    next->doLayout(again, state, flow());
    EXPECT_NE(nullptr, again.getIntProperty(7002));
    EXPECT_NE(nullptr, again.getIntProperty(7003));
    // Once on each page: the second try finds its codes used up and is placed.
    EXPECT_EQ(2, carriedTries);
    EXPECT_EQ(1, laterTries);
    EXPECT_FALSE(state->hasPendingItems());
}

// The flow is empty, so hasContent depends on the float's container alone, or on the class of the
// content: a caption has content even with a plain box.
TEST_F(PendingFloatTest, AnImageOrATableAmongTheChildrenGivesContent)
{
    typedef StateFloat::Maker Maker;
    const Maker image = [](const quor::RenderPropertyListPtr &list) { return new ImageBox(list); };
    const Maker plain = [](const quor::RenderPropertyListPtr &list) { return new Container(list); };
    // The table is known by the type of its structure, not by its container class, and sits one
    // level down, so the search has to go below the direct children.
    const Maker table = [](const quor::RenderPropertyListPtr &list) {
        Container *box = new Container(list);
        box->addChild(new Container(quor::RenderPropertyListPtr()));
        StructurePtr structure(new quorsdk::Structure(nullptr, 0));
        structure->setType(sym::kSym_table);
        box->getChildren().back()->setStructure(structure);
        return box;
    };
    // The image is here a child of a line, where the search does not look.
    const Maker inLine = [](const quor::RenderPropertyListPtr &list) {
        Container *box = new Container(list);
        TextLine *line = new TextLine();
        line->addChild(new ImageBox(quor::RenderPropertyListPtr()));
        box->addChild(line);
        return box;
    };
    struct Case {
        const char *name;
        Maker make;
        bool plainText;
        bool hasContent;
    };
    const Case cases[] = {
        {"an image", image, true, true},
        {"a table below a box", table, true, true},
        {"a plain box", plain, true, false},
        {"an image inside a line is not searched", inLine, true, false},
        {"a caption without an image", plain, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing in the flow: only the float can give the content anything to show.
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        int tries = 0;
        // The state is shared by the cases. Each float must be placed within its own case, or it
        // would turn up as an extra child in the next.
        state->addPendingItem(pending({}, 7001, &tries, c.make));
        auto list = node();
        std::unique_ptr<TextContent> text;
        if (c.plainText)
            text.reset(new TextContent(StructurePtr(), list));
        else
            text.reset(new quor::Caption(StructurePtr(), list));
        text->setParent(&parent);
        text->layout(100, 1000, nullptr, nullptr);
        LayoutResult result;
        text->doLayout(result, state, flow());
        EXPECT_EQ(1, tries);
        EXPECT_EQ(1u, text->getChildren().size());
        EXPECT_EQ(c.hasContent, text->hasContent());
    }
}

// Calls the search directly on a tree that grows step by step, so each answer can be put down to
// the last node added.
TEST(ImageOrTableTest, LinesAreNotSearched)
{
    // Braces are needed: with round brackets this would declare a function and not a container.
    Container box{quor::RenderPropertyListPtr()};
    std::vector<Container *> list(1, &box);
    EXPECT_FALSE(quor::containsImageOrTable(list));
    Container *inner = new Container(quor::RenderPropertyListPtr());
    box.addChild(inner);
    TextLine *line = new TextLine();
    inner->addChild(line);
    line->addChild(new ImageBox(quor::RenderPropertyListPtr()));
    // The tree now holds an image, but inside a line, and the answer is still no.
    EXPECT_FALSE(quor::containsImageOrTable(list));
    // An image beside the line, two levels below the list, is found.
    inner->addChild(new ImageBox(quor::RenderPropertyListPtr()));
    EXPECT_TRUE(quor::containsImageOrTable(list));
    // A null entry in the list is passed over.
    EXPECT_FALSE(quor::containsImageOrTable(std::vector<Container *>(1, nullptr)));
}

}  // namespace
