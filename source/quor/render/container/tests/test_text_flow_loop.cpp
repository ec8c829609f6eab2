// The layout pass of a text content over a section flow of paragraphs and blocks, with a
// paragraph engine that fills one line per slot the content finds.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Structure.h"
#include "render/container/ContentFlow.h"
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
    LinedText(const quor::RenderPropertyListPtr &list) : TextContent(StructurePtr(), list) {}

    std::map<const quorsdk::IStructure *, int> lines;
    std::map<const quorsdk::IStructure *, int32_t> keeps;
    std::function<void()> onParagraph;
    int paragraphs = 0;
    int32_t takenBack = 0;

protected:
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
        if (keep != keeps.end()) paragraph->setKeepWord(keep->second);
        TextLine *last = nullptr;
        for (int i = 0; i < count; ++i) {
            __LineSlot slot = findLineBox(heights, pendingLineSlot(), 10, i == 0);
            if (slot.width == 0) {
                if (last) takenBack += applyKeepLines(*last);
                return true;
            }
            TextLine *line = new TextLine();
            line->setUpFromSlot(slot);
            line->height = 12;
            line->descent = -3;
            line->paragraph = paragraph;
            line->lineIndex = static_cast<int16_t>(i);
            line->firstCharIndex = 10 * i;
            line->lastCharIndex = 10 * i + 9;
            last = line;
            getFlowState().placeLine(line, false, ++m_childCounter);
            addCharactersLaidOut(10);
            pendingLineSlot() = slot;
        }
        getPassFlow()->next();
        return false;
    }
};

class TextFlowLoopTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        owner = quor_test::BlockFlowOwner::make();
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
    }
    StructurePtr add(sym::SymbolID type, const Properties &properties = {})
    {
        return quor_test::BlockFlowOwner::addItem(root, type, properties, static_cast<sym::SymbolID>(++ids));
    }
    StructurePtr paragraph(int lineCount, const Properties &properties = {})
    {
        StructurePtr s = add(sym::kSym_text, properties);
        counts[s.get()] = lineCount;
        return s;
    }
    std::unique_ptr<LinedText> content(const Properties &properties = {}, float width = 100, float height = 1000)
    {
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        std::unique_ptr<LinedText> text(new LinedText(list));
        text->setParent(&parent);
        text->setId(1000);
        text->layout(width, height, nullptr, nullptr);
        text->lines = counts;
        return text;
    }
    std::shared_ptr<__ContentFlowIterator> flow()
    {
        return std::make_shared<__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }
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
    ASSERT_EQ(4u, text->getChildren().size());
    EXPECT_FALSE(result.hasFlag(LayoutResult::kIncomplete));
    EXPECT_FALSE(result.hasFlag(LayoutResult::kNothingPlaced));
    EXPECT_NE(nullptr, result.getIntProperty(1000));
    EXPECT_TRUE(text->hasContent());
    // Two lines, the 30 px block below them, the last line below the block.
    EXPECT_FLOAT_EQ(24 + 30 + 12, text->getContentHeight());
}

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
        counts.clear();
        paragraph(1);
        paragraph(1);
        Properties properties = {{sym::kSym_margin_top, number(10)}, {sym::kSym_padding_top, number(5)}};
        if (c.spanning) properties.push_back({sym::kSym_draw_spanning_borders, PropertyValue::makeTrue()});
        auto text = content(properties);
        auto f = flow();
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
    EXPECT_EQ(breaking.get(), f->getCurrentStructure().get());
    EXPECT_EQ(2u, text->getChildren().size());

    // As the first item of the pass it is laid out.
    LayoutResult next;
    auto second = content();
    second->doLayout(next, nullptr, f);
    EXPECT_TRUE(f->isAtEnd());
    EXPECT_EQ(1u, second->getChildren().size());
}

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
        EXPECT_FLOAT_EQ(0, m[1]);
        EXPECT_FLOAT_EQ(0, m[2]);
        EXPECT_FLOAT_EQ(c.scale, m[3]);
    }
}

TEST_F(TextFlowLoopTest, FitWidthNarrowsToTheWidestChild)
{
    add(sym::kSym_container, {{sym::kSym_width, number(40)}, {sym::kSym_height, number(20)}});
    add(sym::kSym_container, {{sym::kSym_width, number(30)}, {sym::kSym_height, number(20)}});
    auto text = content({{sym::kSym_fit_width, PropertyValue::makeTrue()}});
    LayoutResult result;
    text->doLayout(result, nullptr, flow());
    EXPECT_FLOAT_EQ(40, text->getFlowContentWidth());
}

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
        text->setOffsets(0, 0);
        LayoutResult result;
        text->doLayout(result, nullptr, flow());
        EXPECT_FLOAT_EQ(-c.left, text->offsets().values[EdgeLengths::kLeft]);
        EXPECT_FLOAT_EQ(-c.up, text->offsets().values[EdgeLengths::kTop]);
        EXPECT_FLOAT_EQ(c.left, text->ownTransform()->originX);
        EXPECT_FLOAT_EQ(c.up, text->ownTransform()->originY);
    }
}

}  // namespace

namespace {

TEST_F(TextFlowLoopTest, AContinuedContentBalancesItsColumnsUnlessItSaysOtherwise)
{
    struct Case {
        const char *name;
        bool continued;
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
        for (Container *child : text->getChildren())
            if (child->offsets().valueOr0(EdgeLengths::kLeft) > 100) ++second;
        if (c.balanced) {
            EXPECT_GE(second, 4u);
            EXPECT_LE(second, 6u);
        } else {
            EXPECT_EQ(0u, second);
        }
    }
}

}  // namespace

namespace {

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
        EXPECT_EQ(40 - c.takenBack, text->getCharactersLaidOut());
        EXPECT_EQ(c.takenBack ? 1u : 4u, lineCount(*text));
        // The next page starts with the cut paragraph.
        EXPECT_EQ(cut.get(), f->getCurrentStructure().get());
        EXPECT_TRUE(result.hasFlag(LayoutResult::kIncomplete));
    }
}

}  // namespace

namespace {

TEST_F(TextFlowLoopTest, ABlockThatFitsNowhereReportsNothingPlacedAndStaysForTheNextPage)
{
    StructurePtr block = add(sym::kSym_container, {{sym::kSym_width, number(40)}, {sym::kSym_height, number(20)}});
    owner->fits = false;
    owner->needed = 5000;
    auto text = content();
    auto f = flow();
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
