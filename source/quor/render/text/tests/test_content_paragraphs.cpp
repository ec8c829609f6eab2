// Paragraphs of a section flow laid out by a text content through the root's paragraph
// engine, over the fixed font: the lines they give and where they stand, and a footnote
// component that embeds itself.
#include <gtest/gtest.h>

#include "Component.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/TextFlowState.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "render/text/tests/ContentLinesFixture.h"
#include "services/testing/FakeDocument.h"

namespace {

namespace sym = quorsdk;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
using quor::Container;

class ContentParagraphsTest : public quor_test::ContentLinesTest {};

TEST_F(ContentParagraphsTest, AParagraphIsLaidOutInLinesThatBreakBetweenWords)
{
    paragraph("abcd efgh ijkl");
    const quor::LayoutResult result = layOut(100, 400);
    EXPECT_EQ(fonts.paragraphs, 1);
    EXPECT_TRUE(flow->isAtEnd());
    EXPECT_FALSE(result.hasFlag(quor::LayoutResult::kIncomplete));
    const std::vector<quor::TextLine *> made = lines();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->firstCharIndex, 0);
    EXPECT_EQ(made[1]->firstCharIndex, 10);
    EXPECT_EQ(made[1]->lastCharIndex, 13);
    EXPECT_EQ(made[0]->paragraph, made[1]->paragraph);
    EXPECT_FLOAT_EQ(made[0]->resolveOffsetY(), 0);
    EXPECT_FLOAT_EQ(made[1]->resolveOffsetY(), 20);
    EXPECT_FLOAT_EQ(text->getContentHeight(), 40);
}

TEST_F(ContentParagraphsTest, ParagraphsStackAndAContentWithoutRoomLeavesTheRestForLater)
{
    paragraph("abcd efgh ijkl");
    paragraph("mnop");
    const quor::LayoutResult all = layOut(100, 400);
    EXPECT_EQ(fonts.paragraphs, 2);
    EXPECT_TRUE(flow->isAtEnd());
    std::vector<quor::TextLine *> made = lines();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(made[1]->paragraph, made[2]->paragraph);
    EXPECT_EQ(made[2]->firstCharIndex, 0);
    EXPECT_FLOAT_EQ(made[2]->resolveOffsetY(), 40);

    // Room for one line: the paragraph goes on in the next content.
    const quor::LayoutResult part = layOut(100, 30);
    EXPECT_TRUE(part.hasFlag(quor::LayoutResult::kIncomplete));
    EXPECT_FALSE(flow->isAtEnd());
    made = lines();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->lastCharIndex, 9);
}

// A flow owner whose paragraphs take the layout state.
class StatedFlowOwner : public quor_test::BlockFlowOwner {
public:
    std::shared_ptr<quor::__LayoutState> getLayoutState() override { return state; }
    std::shared_ptr<quor::__LayoutState> state;
};

Container *createPlainBox(const quor::RenderPropertyListPtr &node) { return new Container(node); }

// A footnote component whose note embeds the component again: the note is laid out once,
// the embedding inside it is skipped, and the layout finishes.
TEST_F(ContentParagraphsTest, AFootnoteThatEmbedsItsOwnComponentIsLaidOutOnce)
{
    const sym::SymbolID name = static_cast<sym::SymbolID>(910), layoutName = static_cast<sym::SymbolID>(911);
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    quorsdk::SharedPtr<quorsdk::ComponentImpl> component(new quorsdk::ComponentImpl(nullptr));
    component->getPropertyList()->setProperty(sym::kSym_layout, symbol(layoutName), false);
    component->getPropertyList()->setProperty(sym::kSym_position, symbol(sym::kSym_footnote), false);
    StructurePtr note(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(50)));
    note->setType(sym::kSym_container);
    const StructurePtr inner = paragraphIn(note, "note");
    embedAtStart(inner, name);
    quorsdk::SharedPtr<quorsdk::ComponentLayoutImpl> layouts(new quorsdk::ComponentLayoutImpl(nullptr));
    layouts->getLayouts().push_back(
        quorsdk::SharedPtr<quorsdk::IConditionalLayout>(new quor::testing::TemplateDouble(note)));
    EXPECT_CALL(document, getComponent(name)).Times(2).WillRepeatedly(::testing::Return(component));
    ON_CALL(document, getComponentLayout(layoutName)).WillByDefault(::testing::Return(layouts));
    quor::ContentFactoryTable::add(sym::kSym_container, createPlainBox);

    auto settings = std::make_shared<quor::Settings>();
    auto section = std::make_shared<quor::__RenderDocSection>(
        &document, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {}), 1);
    auto stated = quor_test::StubFlowOwner::create<StatedFlowOwner>();
    stated->state = section->createLayoutState();
    const StructurePtr outer = paragraph("text");
    embedAtStart(outer, name);
    text.reset(quor::TextContent::create(StructurePtr(), node()));
    text->setParent(&parent);
    text->layout(100, 400, nullptr, nullptr);
    flow = std::make_shared<quor::__ContentFlowIterator>(stated, quor::kDefaultFlowKey, root);
    quor::LayoutResult result;
    text->doLayout(result, stated->state, flow);

    int outerLines = 0, noteLines = 0;
    for (const quor::TextLine *line : lines()) {
        const quorsdk::IStructure *of = line->paragraph ? line->paragraph->getStructure().get() : nullptr;
        outerLines += of == outer.get();
        noteLines += of == inner.get();
    }
    EXPECT_EQ(outerLines, 1);
    EXPECT_EQ(noteLines, 1);
    text.reset();
    flow.reset();
    quor::ContentFactoryTable::remove(sym::kSym_container);
}

// A note laid out as footnote lines: what does not fit goes on in the next content from the
// character where the first stopped, and the flow then moves on to the next paragraph.
TEST_F(ContentParagraphsTest, AFootnoteCutByTheContentGoesOnFromWhereItStopped)
{
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    auto settings = std::make_shared<quor::Settings>();
    auto section = std::make_shared<quor::__RenderDocSection>(
        &document, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {}), 1);
    auto stated = quor_test::StubFlowOwner::create<StatedFlowOwner>();
    stated->state = section->createLayoutState();
    const StructurePtr cut = paragraph("abcd efgh ijkl");
    const StructurePtr next = paragraph("mnop");
    flow = std::make_shared<quor::__ContentFlowIterator>(stated, quor::kDefaultFlowKey, root);
    struct Pass {
        float height;
        bool full;
        std::vector<std::pair<const quorsdk::IStructure *, int32_t>> starts;
    };
    const Pass passes[] = {{30, true, {{cut.get(), 0}}}, {400, false, {{cut.get(), 10}, {next.get(), 0}}}};
    for (const Pass &pass : passes) {
        SCOPED_TRACE(pass.height);
        text.reset(quor::TextContent::create(StructurePtr(), node()));
        text->setParent(&parent);
        text->layout(100, pass.height, nullptr, nullptr);
        // The content's pass is under way, with its columns.
        quor::__TextFlowState &columns = text->getFlowState();
        columns.resetForPass(text->getRenderProperties(), 100);
        columns.beginItem(*quorsdk::__PropertyList::create(nullptr), nullptr);
        ASSERT_EQ(columns.getColumns().size(), 1u);
        quor::LayoutResult result;
        EXPECT_EQ(text->layoutFootnote(result, flow), pass.full);
        std::vector<std::pair<const quorsdk::IStructure *, int32_t>> starts;
        if (const quor::FlowEntryList *notes = columns.getColumns()[0].footnotes.get())
            for (const quor::__FlowEntry &entry : *notes) {
                const quor::TextLine *line = static_cast<const quor::TextLine *>(entry.container);
                starts.emplace_back(line->paragraph ? line->paragraph->getStructure().get() : nullptr,
                                    line->firstCharIndex);
            }
        EXPECT_EQ(starts, pass.starts);
        EXPECT_EQ(flow->isAtEnd(), !pass.full);
    }
    text.reset();
    flow.reset();
}

// A note paragraph that brings its own grid gives the content's columns that grid, as any
// other item of the content's flow does; one without leaves the columns as they are.
TEST_F(ContentParagraphsTest, AFootnoteParagraphGivesTheColumnsItsGrid)
{
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    auto settings = std::make_shared<quor::Settings>();
    auto section = std::make_shared<quor::__RenderDocSection>(
        &document, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {}), 1);
    auto stated = quor_test::StubFlowOwner::create<StatedFlowOwner>();
    stated->state = section->createLayoutState();
    for (const bool ownGrid : {false, true}) {
        SCOPED_TRACE(ownGrid);
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        const StructurePtr note = paragraph("abcd");
        if (ownGrid) {
            quorsdk::__PropertyList &list = *note->getPropertyList();
            list.setProperty(sym::kSym_grid_system,
                             quorsdk::PropertyValue::makeString(list.getStringTable(), "a22b", -1), true);
        }
        flow = std::make_shared<quor::__ContentFlowIterator>(stated, quor::kDefaultFlowKey, root);
        text.reset(quor::TextContent::create(StructurePtr(), node()));
        text->setParent(&parent);
        text->layout(100, 400, nullptr, nullptr);
        quor::__TextFlowState &columns = text->getFlowState();
        columns.resetForPass(text->getRenderProperties(), 100);
        columns.beginItem(*quorsdk::__PropertyList::create(nullptr), nullptr);
        quor::LayoutResult result;
        EXPECT_FALSE(text->layoutFootnote(result, flow));
        EXPECT_TRUE(flow->isAtEnd());
        EXPECT_EQ(columns.getActiveGrid().code.beforeLetter, ownGrid ? 1u : 0u);
    }
    text.reset();
    flow.reset();
}

TEST_F(ContentParagraphsTest, AParagraphCutByThePageKeepsItsLinesByItsKeepRulesAndGoesOnWhereTheyWereTakenBack)
{
    // Three lines of ten, nine characters, two of which fit, after a line of another
    // paragraph or alone.
    struct Case {
        int32_t keep;
        bool alone;
        size_t kept;
        int32_t takenBack;
    } cases[] = {{0, false, 2, 0}, {0x20, false, 1, 10}, {0xFF, false, 0, 20},
                 // Alone, taken back whole the paragraph would never fit: it keeps its lines.
                 {0xFF, true, 2, 0}};
    for (const Case &c : cases) {
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
        if (!c.alone) paragraph("ab");
        const StructurePtr cut = paragraph("abcd efgh ijkl mnop qrst uvwx", {{sym::kSym_keep_together, number(c.keep)}});
        const quor::LayoutResult first = layOut(100, c.alone ? 50 : 70);
        size_t kept = 0;
        for (const quor::TextLine *line : lines()) kept += line->paragraph->getStructure() == cut;
        EXPECT_EQ(kept, c.kept) << c.keep << c.alone;
        const int32_t *stored = first.getIntProperty(static_cast<sym::SymbolID>(cut->getId()));
        // Without lines taken back the entry is that of the lines placed.
        if (c.kept || c.takenBack) {
            ASSERT_TRUE(stored) << c.keep << c.alone;
            EXPECT_EQ(*stored, c.takenBack ? c.takenBack : 1) << c.keep << c.alone;
        }
        EXPECT_EQ(text->getCharactersLaidOut(), (c.alone ? 0 : 2) + 20 - c.takenBack) << c.keep << c.alone;
        layOutNext(100, 400);
        const std::vector<quor::TextLine *> next = lines();
        ASSERT_FALSE(next.empty()) << c.keep << c.alone;
        EXPECT_EQ(next.front()->paragraph->getStructure(), cut);
        EXPECT_EQ(next.front()->firstCharIndex, 20 - c.takenBack) << c.keep << c.alone;
        EXPECT_EQ(next.back()->lastCharIndex, 28) << c.keep << c.alone;
        EXPECT_TRUE(flow->isAtEnd());
    }
}

TEST_F(ContentParagraphsTest, AParagraphThatPlacesNoLineTakesTheLastLineOfOneKeptWithItAlong)
{
    // A line of another paragraph (or none), a line kept with the next or not, then a
    // paragraph with no room.
    struct Case {
        bool keepWithNext, alone;
        size_t kept;
    } cases[] = {{false, false, 2}, {true, false, 1},
                 // Taken back, the kept line would leave the content empty on every page.
                 {true, true, 1}};
    for (const Case &c : cases) {
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
        if (!c.alone) paragraph("ab");
        quor_test::ItemProperties keep;
        if (c.keepWithNext) keep.push_back({sym::kSym_break_after, symbol(sym::kSym_avoid)});
        const StructurePtr kept = paragraph("abcd", keep);
        const StructurePtr second = paragraph("efgh");
        const quor::LayoutResult first = layOut(100, c.alone ? 30 : 50);
        EXPECT_EQ(lines().size(), c.kept) << c.keepWithNext << c.alone;
        const bool rewound = c.keepWithNext && !c.alone;
        const int32_t *stored = first.getIntProperty(static_cast<sym::SymbolID>(second->getId()));
        EXPECT_EQ(stored ? *stored : 0, rewound ? 4 : 0) << c.keepWithNext << c.alone;
        // The next content starts with the paragraph that was taken back, or the second.
        layOutNext(100, 400);
        const std::vector<quor::TextLine *> next = lines();
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next.front()->paragraph->getStructure(), rewound ? kept : second) << c.keepWithNext << c.alone;
        EXPECT_EQ(next.back()->paragraph->getStructure(), second);
    }
}

TEST_F(ContentParagraphsTest, ALayoutAbortedBeforeAParagraphsFirstLineStopsThePassThere)
{
    paragraph("abcd efgh ijkl");
    paragraph("mnop");
    paragraph("qrst");
    fonts.abortAt = 2;
    const quor::LayoutResult result = layOut(100, 400);
    EXPECT_TRUE(result.hasFlag(quor::LayoutResult::kAborted));
    EXPECT_EQ(fonts.paragraphs, 2);
    EXPECT_FALSE(flow->isAtEnd());
    // The second paragraph placed nothing.
    EXPECT_EQ(text->getCharactersLaidOut(), 14);
    EXPECT_EQ(text->getLineCount(), 2);
    owner->clearAbort();
}

TEST_F(ContentParagraphsTest, AParagraphEndedWithAnEllipsisCountsTheLineThatReplacedItsLast)
{
    for (sym::SymbolID overflow : {sym::kSym_ellipsis, sym::kSym_text_clip}) {
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
        const StructurePtr cut = paragraph("abcd efgh ijkl mnop", {{sym::kSym_text_overflow, symbol(overflow)}});
        const quor::LayoutResult result = layOut(100, 30);
        const std::vector<quor::TextLine *> made = lines();
        ASSERT_EQ(made.size(), 1u) << overflow;
        EXPECT_EQ(made[0]->firstCharIndex, 0);
        const int32_t characters = made[0]->lastCharIndex + 1;
        EXPECT_GT(characters, 0);
        // The content holds the line: its own entry and the paragraph's, and its characters.
        EXPECT_EQ(text->getCharactersLaidOut(), characters) << overflow;
        EXPECT_TRUE(result.getIntProperty(static_cast<sym::SymbolID>(1000))) << overflow;
        EXPECT_TRUE(result.getIntProperty(static_cast<sym::SymbolID>(cut->getId()))) << overflow;
        EXPECT_FALSE(result.hasFlag(quor::LayoutResult::kNothingPlaced)) << overflow;
        // The next content takes the paragraph up after that line.
        layOutNext(100, 400);
        const std::vector<quor::TextLine *> next = lines();
        ASSERT_FALSE(next.empty()) << overflow;
        EXPECT_EQ(next.front()->firstCharIndex, characters) << overflow;
    }
}

}  // namespace
