/*
 * Checks how components anchored in the text are placed beside its lines. A test sets anchor
 * offsets in the decoration provider and passes lines to processLine(), which turns positions into
 * character indices through the book and answers with a code: 3 for a placed component, 1 for one
 * that waits, 7 for one that does not fit, 0 when placing is off. Placed and waiting components
 * sit in the paginator's queue, which outlives the layout objects, so tests that run several cases
 * on one paginator reset it. Fixed-size components test the placing, recording ones the space and
 * flags given to a plug-in component.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BookDouble.h"
#include "BookPositionInfo.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/annotations/DecorationCollection.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/ReflowableComponent.h"
#include "render/text/AdaptiveComponentLayout.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakePositionInfo.h"

// Storage for the static counter that SizedFont declares; it needs one definition in the test
// program.
int quor_test::SizedFont::alive = 0;

namespace quor {
namespace {

using quorsdk::Position;

// Character index = the position's offset word; a failing code for one offset.
class OffsetPositions : public quor::testing::ElementPositionInfo {
public:
    // The 64-bit signed type leaves room for -1 as "no offset fails" beside all 32-bit offsets.
    explicit OffsetPositions(int64_t failAt) : m_failAt(failAt) {}
    int getPositionIdFromPosition(Position position, uint32_t &out) override
    {
        // On the failing offset out is left as it was, so only the code tells the caller.
        if (static_cast<int64_t>(position.value.tagged.first) == m_failAt) return 9;
        out = position.value.tagged.first;
        return 0;
    }
    int getSectionIdForElement(uint32_t, uint32_t &) override { return 1; }

private:
    int64_t m_failAt;
};

class Book : public quorsdk_test::BookDouble {
public:
    int infoCode = 0;
    int64_t failAt = -1;
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        // A new converter is made on each call and copies failAt at that moment, so a test sets
        // failAt before it constructs the layout. With a failing code out stays untouched.
        if (infoCode == 0) out = quorsdk::SharedPtr<quorsdk::IBookPositionInfo>(new OffsetPositions(failAt));
        return infoCode;
    }
};

// Reports type-1 decorations at the given offsets, whatever the range.
class Anchors : public IContentDecorationDataProvider {
public:
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // (type, offset)
    int32_t getDecorations(const Position &, const Position &, ContentDecorationEntry **out) override
    {
        *out = nullptr;
        // Nothing is allocated for an empty list: out stays null and the count is 0.
        if (entries.empty()) return 0;
        *out = new ContentDecorationEntry[entries.size()];
        for (size_t i = 0; i < entries.size(); ++i) {
            (*out)[i].type = entries[i].first;
            (*out)[i].start.value.tagged.setWord(entries[i].second);
        }
        return static_cast<int32_t>(entries.size());
    }
    void setListener(IContentDecorationListener *) override {}
    // Takes back the array that getDecorations() made with new[]; the form of delete has to match.
    void freeDecorations(ContentDecorationEntry *array, int32_t) override { delete[] array; }
};

class Document : public ::testing::NiceMock<testing::FakeDocument> {
public:
    IContentDecorationDataProvider *provider = nullptr;
    IContentDecorationDataProvider *getDecorationProvider() override { return provider; }
};

// Components of a fixed size, with no margins, made as asked.
class FixedComponents : public AdaptiveComponentLayout {
public:
    using AdaptiveComponentLayout::AdaptiveComponentLayout;
    // The expected positions rest on this size: in a content 500 wide, a component at the right
    // edge lies at 500 - 100 = 400.
    float width = 100, height = 30;
    int made = 0;
    std::unique_ptr<Container> createComponentContainer(LayoutResult &, float) override
    {
        // Counts the components made, which shows whether an anchor seen before is given a second
        // one.
        ++made;
        std::unique_ptr<Container> c(new Container(__RenderPropertyList::create(nullptr)));
        c->setSize(width, height);
        return c;
    }
};

// A component that records the space it is laid out in and the flags the positions hold then.
class RecordingComponent : public __ReflowableComponent {
public:
    RecordingComponent(Container *content, int code) : __ReflowableComponent(nullptr, content), m_code(code) {}
    int setContent(Container *) override
    {
        ++setUps;
        // Provides a container for any code, so whether the caller ends up with one depends on
        // what layoutInto() answers.
        m_container.reset(new Container(__RenderPropertyList::create(nullptr)));
        return kContentSet;
    }
    int layoutInto(const Rectangle &space, LayoutResult &context) override
    {
        width = space.width;
        // Copied during the call, because the test looks at the component only after the layout
        // has returned and could no longer tell what the flags were then.
        flagsAtLayout = context.flags;
        return m_code;
    }
    int setUps = 0;
    // Starts at a width no layout gives, so a component that was never laid out shows up in the
    // test.
    float width = -1;
    uint32_t flagsAtLayout = 0xFFu;

private:
    int m_code;
};

// Lays out recording components, keeping the last one made.
class RecordingComponents : public AdaptiveComponentLayout {
public:
    RecordingComponents(TextContent *content, const std::shared_ptr<__RenderParagraph> &paragraph,
                        const std::shared_ptr<__LayoutState> &state, int code)
        : AdaptiveComponentLayout(content, paragraph, state), m_content(content), m_code(code)
    {
    }
    // Shared with the layout, so the component can still be inspected after
    // createComponentContainer() has returned.
    std::shared_ptr<RecordingComponent> last;

protected:
    std::shared_ptr<__ReflowableComponent> makeComponent(const std::shared_ptr<__RenderDocSection> &,
                                                         const RenderPropertyListPtr &) override
    {
        last = std::make_shared<RecordingComponent>(m_content, m_code);
        return last;
    }

private:
    TextContent *m_content;
    int m_code;
};

class AdaptiveComponentsTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        book = quorsdk::SharedPtr<Book>(new Book);
        settings = std::make_shared<Settings>();
        // The services above read the book and the settings through the state, so a test can still
        // change the setting after SetUp, before it makes a layout.
        settings->setAdaptiveLayout(true);
        state = std::make_shared<__LayoutState>(false, book, settings, node(),
                                                quorsdk::SharedPtr<quorsdk::__PropertyList>());
        // The paginator is built on the state and then handed back to it; its queue is where the
        // tests look for placed and waiting components.
        paginator = std::make_shared<__AdaptiveLayoutState>(state);
        state->setPaginator(paginator);
        state->setDocument(&document);
        document.provider = &anchors;
        page = std::make_shared<RenderDocPage>(node());
        page->setLayoutMode(2);
        content = TextContent::create(TextContent::StructurePtr(), node());
        content->setParent(page.get());
        // From here the content hangs from the page; the fixture keeps a bare pointer and TearDown
        // has no separate release for it.
        page->addChild(content);
        content->setSize(500, 400);
        paragraph = std::make_shared<__RenderParagraph>(TextContent::StructurePtr(), state);
        anchors.entries = {{1, 0}};
        // The collection works on the address of anchors, and tests replace the entries afterwards
        // to give each line its own anchors.
        paragraph->setDecorations(std::make_shared<DecorationCollection>(&anchors, Position(), Position()));
    }
    void TearDown() override
    {
        // Releases the page, the lines and the paragraph before the paginator and the state they
        // were set up with.
        page.reset();
        lines.clear();
        paragraph.reset();
        paginator.reset();
        state.reset();
        PropertyTest::TearDown();
    }
    // A line 10 tall at y holding characters first..last.
    TextLine &line(float y, int32_t first, int32_t last, float height = 10)
    {
        // Lines are held by pointer, so the reference returned stays valid when the vector grows,
        // until TearDown clears it.
        lines.emplace_back(new TextLine(node()));
        TextLine &l = *lines.back();
        l.setSize(400, height);
        l.setOffsets(0, y);
        l.firstCharIndex = first;
        // Inclusive: lines of ten characters are 0 to 9, then 10 to 19.
        l.lastCharIndex = last;
        return l;
    }
    std::vector<float> placedX() const
    {
        std::vector<float> xs;
        // Lists the components in the order they were placed, not from left to right.
        for (const AdaptiveComponentItem &item : paginator->getComponentQueue()->placed())
            xs.push_back(item.getContainer()->resolveOffsetX());
        return xs;
    }

    quorsdk::SharedPtr<Book> book;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<__LayoutState> state;
    std::shared_ptr<__AdaptiveLayoutState> paginator;
    Document document;
    Anchors anchors;
    std::shared_ptr<RenderDocPage> page;
    TextContent *content = nullptr;
    std::shared_ptr<__RenderParagraph> paragraph;
    std::vector<std::unique_ptr<TextLine>> lines;
};

TEST_F(AdaptiveComponentsTest, TwoAnchorsOnOneLinePlaceTheFirstAndTheSecondWaits)
{
    // The entry at offset 4 has type 2 and gets no component; offsets 3 and 5 each get one.
    anchors.entries = {{1, 3}, {2, 4}, {1, 5}};
    FixedComponents layout(content, paragraph, state);
    ASSERT_TRUE(layout.isEnabled());
    TextLine &l = line(0, 0, 9);
    LayoutResult &positions = content->result();
    // The placed component gives 3 and the waiting one 1. Joined bit by bit that is still 3, so
    // the code alone does not show that something waits, and the queue is checked as well.
    EXPECT_EQ(layout.processLine(l, positions), 3 | 1);
    const std::shared_ptr<AdaptiveComponentQueue> &queue = paginator->getComponentQueue();
    EXPECT_EQ(queue->placed().size(), 1u);
    EXPECT_EQ(queue->pending().size(), 1u);
    EXPECT_EQ(content->getChildren().size(), 1u);
    // The line laid out again: both anchors were seen, the waiting one still waits.
    EXPECT_EQ(layout.processLine(l, positions), 1);
    EXPECT_EQ(queue->placed().size(), 1u);
    EXPECT_EQ(queue->pending().size(), 1u);
    // Still two after the second pass: anchors already seen are not given new components.
    EXPECT_EQ(layout.made, 2);
    EXPECT_FALSE(queue->isDone());
    EXPECT_FALSE(paginator->isComplete());
}

TEST_F(AdaptiveComponentsTest, ComponentsFarApartAlternateBetweenTheEdges)
{
    FixedComponents layout(content, paragraph, state);
    LayoutResult &positions = content->result();
    const float ys[] = {0, 100, 200};
    for (int i = 0; i < 3; ++i) {
        anchors.entries = {{1, static_cast<uint32_t>(10 * i + 2)}};
        EXPECT_EQ(layout.processLine(line(ys[i], 10 * i, 10 * i + 9), positions), 3) << i;
    }
    // Left edge, right edge at 500 - 100 = 400, then left again.
    EXPECT_EQ(placedX(), (std::vector<float>{0, 400, 0}));
}

TEST_F(AdaptiveComponentsTest, APlacedComponentKeepsTwoLineHeightsBelowItsBox)
{
    // A 30-tall component placed on a 10-tall line at 0 reaches 30 + 20.
    struct Case {
        float nextY;
        int32_t code;
    };
    // The limit itself is still blocked: a line at 50 waits, and only one at 51 gets its
    // component.
    const Case cases[] = {{49, 1}, {50, 1}, {51, 3}};
    for (const Case &c : cases) {
        // The queue belongs to the paginator, not to the layout, so without the reset the
        // component of the previous case would still take up its space.
        paginator->getComponentQueue()->reset();
        FixedComponents layout(content, paragraph, state);
        LayoutResult &positions = content->result();
        anchors.entries = {{1, 1}};
        ASSERT_EQ(layout.processLine(line(0, 0, 9), positions), 3);
        // Two line heights of 10, taken from the line the component was placed on.
        EXPECT_EQ(paginator->getComponentQueue()->placed().back().getSpacing(), 20.0f);
        anchors.entries = {{1, 12}};
        EXPECT_EQ(layout.processLine(line(c.nextY, 10, 19), positions), c.code) << c.nextY;
    }
}

TEST_F(AdaptiveComponentsTest, AWaitingComponentIsTriedOnTheNextLinesEvenWhenPlacingIsOff)
{
    {
        // This layout ends with the block while its second component still waits; the queue keeps
        // it for the layout made below.
        FixedComponents layout(content, paragraph, state);
        anchors.entries = {{1, 1}, {1, 2}};
        EXPECT_EQ(layout.processLine(line(0, 0, 9), content->result()), 3);
    }
    settings->setAdaptiveLayout(false);
    FixedComponents off(content, paragraph, state);
    EXPECT_FALSE(off.isEnabled());
    // At 20 the line is still within the first component's reach of 50, so the component goes on
    // waiting; at 60 it is clear of it. Neither line has a new anchor to add, as the offsets 1 and
    // 2 were already seen.
    EXPECT_EQ(off.processLine(line(20, 10, 19), content->result()), 1);
    EXPECT_EQ(off.processLine(line(60, 20, 29), content->result()), 3);
    EXPECT_TRUE(paginator->getComponentQueue()->isDone());
    // The late component still takes its turn at the right edge.
    EXPECT_EQ(placedX(), (std::vector<float>{0, 400}));
}

TEST_F(AdaptiveComponentsTest, NothingIsPlacedWithoutDecorationsOnAnOffPageOrWithTheSettingOff)
{
    enum Off { kNoDecorations, kPageOff, kSettingOff };
    for (Off off : {kNoDecorations, kPageOff, kSettingOff}) {
        if (off == kNoDecorations) paragraph->setDecorations(nullptr);
        if (off == kPageOff) page->setLayoutMode(AdaptiveComponentQueue::kModeOff);
        if (off == kSettingOff) settings->setAdaptiveLayout(false);
        FixedComponents layout(content, paragraph, state);
        // Each of the three conditions is enough on its own to turn placing off, and the code is
        // then 0 rather than 1, as nothing waits.
        EXPECT_FALSE(layout.isEnabled()) << off;
        EXPECT_EQ(layout.processLine(line(0, 0, 9), content->result()), 0) << off;
        EXPECT_EQ(layout.made, 0);
        // Builds fresh settings, page and paragraph, so that what this case switched off does not
        // carry over into the next one.
        SetUp();
    }
}

TEST_F(AdaptiveComponentsTest, ConverterFailuresThrowWithTheirCodeAndPlace)
{
    // The position converter is asked for in the constructor, so this failure is thrown there,
    // before any line is processed.
    book->infoCode = 6;
    try {
        FixedComponents layout(content, paragraph, state);
        FAIL() << "no exception";
    } catch (const QuorException &e) {
        EXPECT_STREQ(e.what(), "render\\text\\AdaptiveComponentLayout:53");
        EXPECT_EQ(e.getCode(), 6);
    }
    book->infoCode = 0;
    struct Case {
        int64_t failAt;
        const char *where;
    };
    // The line covers 40 to 49 with an anchor at 45, so its first character, its last character
    // and the anchor are each converted at a place of their own. Failing one offset at a time
    // reaches each place in turn.
    const Case cases[] = {{40, "render\\text\\AdaptiveComponentLayout:81"},
                          {49, "render\\text\\AdaptiveComponentLayout:82"},
                          {45, "render\\text\\AdaptiveComponentLayout:83"}};
    for (const Case &c : cases) {
        // Set before the layout is made, since the converter copies the value when it is created.
        book->failAt = c.failAt;
        FixedComponents layout(content, paragraph, state);
        anchors.entries = {{1, 45}};
        try {
            layout.processLine(line(0, 40, 49), content->result());
            // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.where;
        } catch (const QuorException &e) {
            EXPECT_STREQ(e.what(), c.where);
            EXPECT_EQ(e.getCode(), 9);
        }
    }
}

TEST_F(AdaptiveComponentsTest, AComponentThatDoesNotFitOrIsNotLaidOutGivesSeven)
{
    {
        // Taller than what is left of the content below the line.
        FixedComponents layout(content, paragraph, state);
        anchors.entries = {{1, 1}};
        // The content is 400 tall, so 20 are left below a line at 380, too little for a component
        // 30 tall.
        EXPECT_EQ(layout.processLine(line(380, 0, 9), content->result()), 7);
        // The component that did not fit stays in the queue rather than being dropped.
        EXPECT_FALSE(paginator->getComponentQueue()->isDone());
    }
    paginator->getComponentQueue()->reset();
    // A plug-in component laid out without width answers neither 3 nor 4.
    AdaptiveComponentLayout plain(content, paragraph, state);
    AdaptiveComponentItem item{Position()};
    // Called directly, without processLine(), so the code comes from the placing itself; the item
    // is left without a container.
    EXPECT_EQ(plain.placeComponent(item, line(0, 0, 9), content->result()), 7);
    EXPECT_EQ(item.getContainer(), nullptr);
}

TEST_F(AdaptiveComponentsTest, APlugInComponentIsOfferedFortyPercentOfTheColumnsSpan)
{
    page->setLayoutMode(AdaptiveComponentQueue::kModeAdaptive);
    // Two columns over 300 of the content's 500: 145, a gap of 10, 145.
    RenderPropertyListPtr columns = node();
    columns->setProperty(quorsdk::kSym_column_count, number(2));
    columns->setProperty(quorsdk::kSym_column_gap, number(10));
    columns->setProperty(quorsdk::kSym_column_min_width, number(80));
    // The columns are set up over 300 before the item begins, as the layout takes its span from
    // the flow state. Both columns, (300 - 10) / 2 = 145 wide, are above the minimum of 80.
    content->getFlowState().resetForPass(columns, 300);
    content->getFlowState().beginItem(*child(columns)->getPropertyList(), nullptr);
    ASSERT_EQ(content->getFlowState().getColumns().size(), 2u);
    RecordingComponents layout(content, paragraph, state, 3);
    std::unique_ptr<Container> made = layout.createComponentContainer(content->result(), 10);
    ASSERT_TRUE(layout.last);
    // 0.4 * 300 = 120: the base is the span of all columns with their gap, not one column of 145
    // and not the content's 500, which would give 200.
    EXPECT_FLOAT_EQ(layout.last->width, 120.0f);
    EXPECT_TRUE(made);
    // The container has passed from the component to the caller, so the component no longer holds
    // one.
    EXPECT_EQ(layout.last->getContainer(), nullptr);
}

TEST_F(AdaptiveComponentsTest, APlugInComponentIsSetUpAndGivenClearedPositionsBeforeItsLayout)
{
    page->setLayoutMode(AdaptiveComponentQueue::kModeAdaptive);
    struct Case {
        int code;
        bool container;
    };
    // Codes 3 and 4 hand the container over; 1 and 2 give null, although setContent() made a
    // container in each case.
    for (const Case &c : {Case{3, true}, Case{4, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.code);
        LayoutResult positions;
        // A property is stored first, so that isEmpty() below shows the positions were really
        // emptied.
        positions.setProperty(static_cast<quorsdk::SymbolID>(5), 1);
        // Together 0x25; with 0x01 and 0x04 cleared, 0x20 is left.
        positions.flags = 0x01 | 0x04 | 0x20;
        RecordingComponents layout(content, paragraph, state, c.code);
        std::unique_ptr<Container> made = layout.createComponentContainer(positions, 10);
        ASSERT_TRUE(layout.last);
        EXPECT_EQ(layout.last->setUps, 1);
        // Only the incomplete and nothing-placed flags are cleared.
        EXPECT_EQ(layout.last->flagsAtLayout, 0x20u);
        EXPECT_TRUE(positions.isEmpty());
        // Without columns the base is the content's whole width: 0.4 * 500 = 200.
        EXPECT_FLOAT_EQ(layout.last->width, 200.0f);
        EXPECT_EQ(made != nullptr, c.container);
    }
}

}  // namespace
}  // namespace quor
