// The paragraph engine of text contents: forced breaks, space before at the top of a page,
// paragraph marks, a stopped iteration, clipped and ellipsis endings, and components that
// embed themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "BookPositionInfo.h"
#include "Component.h"
#include "Paragraph.h"
#include "interface/Settings.h"
#include "render/annotations/DecorationCollection.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/ReflowableComponent.h"
#include "render/text/AdaptiveComponentLayout.h"
#include "render/text/ParagraphLines.h"
#include "render/text/tests/LineFixture.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakePositionInfo.h"

namespace {

namespace sym = quorsdk;
using quor::TextLine;

// A content that keeps the lines it is given in order.
class RecordingContent : public quor::TextContent {
public:
    // There is no structure and the property list is empty, so whatever a test sees in the result
    // or the children was put there by the test or by the engine.
    RecordingContent() : TextContent(StructurePtr(), quor::__RenderPropertyList::create(nullptr)) { setSize(300, 500); }
    // Takes ownership of the line. The callback runs after the line is stored, so inside onLine
    // the first line already gives lines.size() == 1, and a change it makes to the line is in
    // place before the engine goes on.
    void addLine(TextLine *line, bool) override
    {
        ++m_lineCount;
        lines.emplace_back(line);
        if (onLine) onLine(*line);
    }
    // Gives back the last line and answers null for another one or for an empty content. The
    // engine takes lines back from the end, so m_lineCount and lines shrink together and
    // getLineCount() can be compared with lines.size().
    TextLine *removeLine(TextLine &line) override
    {
        if (lines.empty() || lines.back().get() != &line) return nullptr;
        --m_lineCount;
        // The release must come before pop_back: popping a slot that still owned the line would
        // delete it, and the caller would get a dangling pointer.
        return lines.back().release(), lines.pop_back(), &line;
    }
    // Counts before calling out, so a callback that lays out a component within this one adds its
    // own call to the same counter. Without a callback the component adds nothing and the answer
    // is 0.
    int32_t layoutComponent(quor::__ReflowableComponent &component, TextLine &line, quor::LayoutResult &result) override
    {
        ++components;
        return onComponent ? onComponent(component, line, result) : 0;
    }
    std::vector<std::unique_ptr<TextLine>> lines;
    std::function<void(TextLine &)> onLine;
    std::function<int32_t(quor::__ReflowableComponent &, TextLine &, quor::LayoutResult &)> onComponent;
    int components = 0;
};

// Stops once the limit of characters is reached.
class LimitedIteration : public quor::TextIteration {
public:
    // The position starts at 0, so a limit of 0 is reached before anything is laid out, while 1000
    // is far beyond the short texts used here.
    explicit LimitedIteration(int32_t limit) : m_limit(limit) {}
    bool reachedLimit() const override { return position >= m_limit; }
    void advance(int32_t characters) override { position += characters; }
    // Stops at 0, so going back further than the iteration has come does not make the position
    // negative.
    void stepBack(int32_t characters) override { position = std::max(0, position - characters); }
    int32_t position = 0;

private:
    int32_t m_limit;
};

// Character index = the position's offset word.
class OffsetPositions : public quor::testing::ElementPositionInfo {
public:
    // Makes positions easy to predict: an offset word of 4 gives position id 4, whichever element
    // the position names.
    int getPositionIdFromPosition(quorsdk::Position position, uint32_t &out) override
    {
        out = position.value.tagged.first;
        return 0;
    }
    int getSectionIdForElement(uint32_t, uint32_t &) override { return 1; }
    int getPositionSetForRange(const quorsdk::Position &, const quorsdk::Position &, quorsdk::__PositionSet &) override
    {
        return 10;
    }
};

// Stands in where a layout state needs a book that can answer for positions. A new OffsetPositions
// is made for each request and belongs to the shared pointer handed out.
class PositionedBook : public quorsdk_test::BookDouble {
public:
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        out = quorsdk::SharedPtr<quorsdk::IBookPositionInfo>(new OffsetPositions);
        return 0;
    }
};

// One type-1 decoration at offset 0, whatever the range.
class OneAnchor : public quor::IContentDecorationDataProvider {
public:
    // The range is ignored, so a paragraph gets the anchor whatever positions it asks about. The
    // array comes from new[] and must return through freeDecorations, which uses delete[].
    int32_t getDecorations(const quorsdk::Position &, const quorsdk::Position &,
                           quor::ContentDecorationEntry **out) override
    {
        *out = new quor::ContentDecorationEntry[1];
        (*out)[0].type = 1;
        (*out)[0].start.value.tagged.setWord(0);
        // The number of entries in the array, which has to agree with the allocation above.
        return 1;
    }
    void setListener(quor::IContentDecorationListener *) override {}
    void freeDecorations(quor::ContentDecorationEntry *array, int32_t) override { delete[] array; }
};

// The provider is borrowed and null until a test sets it, so paragraphs have no decorations by
// default. A provider local to a test must outlive the paragraph that took decorations from it.
class DocumentWithAnchors : public ::testing::NiceMock<quor::testing::FakeDocument> {
public:
    quor::IContentDecorationDataProvider *provider = nullptr;
    quor::IContentDecorationDataProvider *getDecorationProvider() override { return provider; }
};

// Holds what one call of layoutParagraphLines needs: the state, the paragraph and the line record.
// The record is carried from one run to the next, so a test that runs several paragraphs and looks
// at their spacing has to reset it in between.
class ParagraphLinesTest : public quor_test::LineTest {
protected:
    // The state gets a view of 600 by 800 and no book. A test that needs a book or other settings
    // replaces the state before it makes its paragraph.
    void SetUp() override
    {
        LineTest::SetUp();
        quor::RenderPropertyListPtr view = node();
        view->setProperty(sym::kSym_PRIVATE_view_width, number(600));
        view->setProperty(sym::kSym_PRIVATE_view_height, number(800));
        state = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                      std::make_shared<quor::Settings>(), view,
                                                      quorsdk::SharedPtr<quorsdk::__PropertyList>());
        // The state is given the address of a fixture member, which is still alive when TearDown
        // drops the state.
        state->setDocument(&document);
    }
    // The paragraph goes first, then the state it was made with, and both before the base fixture
    // takes down what it set up for them.
    void TearDown() override
    {
        made.reset();
        state.reset();
        LineTest::TearDown();
    }
    // A paragraph of the text, left aligned, with the style's own settings.
    std::shared_ptr<quor::__RenderParagraph> paragraphOf(const std::u32string &text,
                                                         std::function<void(quor::__RenderPropertyList &)> set = {})
    {
        // Made without a structure, so the paragraph has no position id and leaves no entry in a
        // content's result. Tests that look for such an entry use nodeParagraphOf instead.
        made = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), state);
        quor::ParagraphSource source;
        source.text = text;
        made->setSource(source);
        quor::RenderPropertyListPtr paragraphStyle = makeStyle(sym::kSym_left);
        // The callback must run before setProperties, so that the paragraph gets a style that is
        // already complete.
        if (set) set(*paragraphStyle);
        made->setProperties(paragraphStyle, true);
        made->getLayout().setLineBoxProvider(&boxes);
        return made;
    }
    // A left-aligned paragraph of a text node of structure 7 (no layout state of its own).
    std::shared_ptr<quor::__RenderParagraph> nodeParagraphOf(const char *utf8)
    {
        // The 7 is the id under which the content's result records this paragraph; the tests read
        // it back as property 7.
        quor::__RenderParagraph::TextNodePtr node(new quorsdk::__Paragraph(0, nullptr, 7));
        // The length is in bytes, as append takes UTF-8. The texts used here are ASCII, so bytes
        // and characters agree.
        node->append(utf8, static_cast<int32_t>(std::char_traits<char>::length(utf8)));
        made = std::make_shared<quor::__RenderParagraph>(node, makeStyle(sym::kSym_left));
        made->getLayout().setLineBoxProvider(&boxes);
        return made;
    }
    // True means that the content has ended and no further paragraph should follow in it; false
    // means that the paragraph was laid out and the content can go on.
    bool run(RecordingContent &content, quor::TextIteration *iteration = nullptr, int32_t start = 0)
    {
        TextLine *last = nullptr;
        // The engine moves this copy on, and it is lost when the call returns. Tests that need the
        // next start or the last line call layoutParagraphLines themselves.
        int32_t at = start;
        return quor::layoutParagraphLines(content, iteration, last, record, at, state, made);
    }

    std::shared_ptr<quor::__LayoutState> state;
    DocumentWithAnchors document;
    std::shared_ptr<quor::__RenderParagraph> made;
    quor::LineRecord record;
};

// A forced break counts only against a content that already holds something. On an empty one it
// has to be passed over, or the paragraph would ask for a new content again and again without
// being placed.
TEST_F(ParagraphLinesTest, BreakBeforeAlwaysEndsAContentThatHoldsEntriesAndIsLaidOutOnAnEmptyOne)
{
    auto always = [this](quor::__RenderPropertyList &s) {
        s.setProperty(sym::kSym_break_before, symbol(sym::kSym_always));
    };
    {
        RecordingContent content;
        // One entry is enough for the result to count as not empty, although no line has been
        // added.
        content.result().setProperty(static_cast<sym::SymbolID>(5), 1);
        paragraphOf(U"one two", always);
        EXPECT_TRUE(run(content));
        // Flag 0x02 marks the forced break. The second half expects it to stay clear when the
        // paragraph is laid out on the empty content.
        EXPECT_TRUE(content.result().hasFlag(0x02));
        EXPECT_TRUE(content.lines.empty());
    }
    RecordingContent content;
    paragraphOf(U"one two", always);
    EXPECT_FALSE(run(content));
    EXPECT_FALSE(content.result().hasFlag(0x02));
    ASSERT_EQ(content.lines.size(), 1u);
    EXPECT_EQ(content.getLineCount(), 1);
    // The seven characters of "one two", space included.
    EXPECT_EQ(content.getCharactersLaidOut(), 7);
}

// The break comes after the paragraph's own lines: its line is kept, and the same flag and answer
// as for a break before tell the caller to stop.
TEST_F(ParagraphLinesTest, BreakAfterAlwaysStopsAfterTheParagraph)
{
    RecordingContent content;
    paragraphOf(U"one", [this](quor::__RenderPropertyList &s) {
        s.setProperty(sym::kSym_break_after, symbol(sym::kSym_always));
    });
    EXPECT_TRUE(run(content));
    EXPECT_TRUE(content.result().hasFlag(0x02));
    EXPECT_EQ(content.lines.size(), 1u);
}

TEST_F(ParagraphLinesTest, TheFirstKeptLineStoresTheParagraphMark)
{
    // The mark is set on the style, and stored is what the layout state should hold afterwards: a
    // number loses its fraction, so 7.9 gives 7, the symbol none gives -1, and an unset mark
    // leaves the 0 written beforehand.
    struct Case {
        sym::PropertyValue mark;
        int32_t stored;
    };
    const Case cases[] = {{sym::PropertyValue::setNumber(7.9f, sym::kUnitNone), 7},
                          {symbol(sym::kSym_none), -1},
                          {sym::PropertyValue(), 0}};
    for (const Case &c : cases) {
        state->setLastParagraphMark(0);
        RecordingContent content;
        // A later line storing it again would overwrite what the first one's content wrote.
        content.onLine = [this, &content](TextLine &) {
            // The mark has to be stored by the time the first line arrives. The callback then
            // replaces it with 100, and a second store with a later line would put 7 or -1 back.
            // With an unset mark the value is 0, so nothing is replaced.
            if (content.lines.size() == 1 && state->getLastParagraphMark() != 0) state->setLastParagraphMark(100);
        };
        // Narrow enough to break the text into several lines, which the check on lines.size()
        // confirms; with one line the test could not notice a repeated store.
        boxes.width = 80;
        paragraphOf(U"aaaa bbbb cccc dddd", [&c](quor::__RenderPropertyList &s) {
            if (!c.mark.isUnset()) s.setProperty(sym::kSym_paragraph_mark, c.mark);
        });
        EXPECT_FALSE(run(content));
        EXPECT_GT(content.lines.size(), 1u);
        EXPECT_EQ(state->getLastParagraphMark(), c.stored == 0 ? 0 : 100) << c.stored;
        content.onLine = nullptr;
        // The second round runs without the callback, so the stored value itself can be read,
        // which the 100 hid in the first round.
        state->setLastParagraphMark(0);
        RecordingContent single;
        paragraphOf(U"aaaa bbbb cccc dddd", [&c](quor::__RenderPropertyList &s) {
            if (!c.mark.isUnset()) s.setProperty(sym::kSym_paragraph_mark, c.mark);
        });
        run(single);
        EXPECT_EQ(state->getLastParagraphMark(), c.stored);
    }
}

// The limit is tested before a line is made: a position of 0 against a limit of 0 ends the content
// with flag 0x20, without a line and without an entry for the paragraph.
TEST_F(ParagraphLinesTest, AnIterationAtItsLimitBeforeTheFirstLineAddsNothing)
{
    RecordingContent content;
    LimitedIteration stopped(0);
    nodeParagraphOf("one two");
    EXPECT_TRUE(run(content, &stopped));
    EXPECT_TRUE(content.lines.empty());
    EXPECT_TRUE(content.result().hasFlag(0x20));
    EXPECT_TRUE(content.result().isEmpty());

    RecordingContent other;
    LimitedIteration open(1000);
    boxes.width = 40;
    nodeParagraphOf("one two six");
    EXPECT_FALSE(run(other, &open));
    // The iteration is advanced by the characters of each line, spaces included, so over all the
    // lines it comes to the 11 of "one two six".
    EXPECT_EQ(open.position, 11);
    const int32_t *entry = other.result().getIntProperty(static_cast<sym::SymbolID>(7));
    ASSERT_TRUE(entry);
    // The entry is 1 for a paragraph laid out to its end. One that stops part way leaves 3, as the
    // test of the hyphenated fragment shows.
    EXPECT_EQ(*entry, 1);
    // A paragraph without a position id names no entry.
    RecordingContent unnamed;
    LimitedIteration again(1000);
    paragraphOf(U"one two six");
    EXPECT_FALSE(run(unnamed, &again));
    EXPECT_EQ(again.position, 11);
    EXPECT_TRUE(unnamed.result().isEmpty());
}

TEST_F(ParagraphLinesTest, AContentThatEndsHoldingNothingIsMarkedForTheNextPageWhole)
{
    // A line of a paragraph without an id, then one with no room: the map stays empty, and
    // only a content with no text laid out counts as holding nothing.
    struct Case {
        bool textKept;
        bool nothingPlaced;
    } cases[] = {{false, true}, {true, false}};
    for (const Case &c : cases) {
        RecordingContent content;
        LimitedIteration open(1000);
        // The same last line and record go into both calls, as they do when paragraphs follow each
        // other in one content. Only start goes back to 0, because it counts within the paragraph.
        TextLine *last = nullptr;
        int32_t start = 0;
        paragraphOf(U"abc");
        ASSERT_FALSE(quor::layoutParagraphLines(content, &open, last, record, start, state, made));
        ASSERT_EQ(content.lines.size(), 1u);
        ASSERT_EQ(last, content.lines[0].get());
        // Takes the count back to zero while the line stays, so the two cases differ in nothing
        // but the characters laid out. That shows the engine goes by this count and not by the
        // number of lines.
        if (!c.textKept) content.addCharactersLaidOut(-content.getCharactersLaidOut());
        // No box has any width from here on, so the second paragraph ends the content without a
        // line of its own.
        boxes.width = 0;
        nodeParagraphOf("one two");
        start = 0;
        EXPECT_TRUE(quor::layoutParagraphLines(content, &open, last, record, start, state, made)) << c.textKept;
        EXPECT_EQ(content.lines.size(), 1u);
        EXPECT_TRUE(content.result().isEmpty());
        // Flag 0x04 is set when the result is empty and no characters were laid out. With the
        // three characters of "abc" still counted it stays clear.
        EXPECT_EQ(content.result().hasFlag(0x04), c.nothingPlaced) << c.textKept;
        // The next case needs room again for its first paragraph.
        boxes.width = 300;
    }
}

TEST_F(ParagraphLinesTest, AContentsPassIterationStopsWithAnAbortedLayoutAndCountsItsCharacters)
{
    auto owner = quor_test::BlockFlowOwner::make();
    quor::__RenderParagraph::StructurePtr root(new quorsdk::Structure(nullptr, 0));
    auto flow = std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    RecordingContent content;
    // The second argument is the position to start from, here 3, so that the first step has
    // something to add to.
    quor::ContentPassIteration outside(content, 3);
    // Outside a pass there is no owner to abort it.
    EXPECT_FALSE(outside.reachedLimit());
    struct Step {
        bool back;
        int32_t count, position;
    } steps[] = {{false, 5, 8}, {true, 2, 6}, {false, -4, 6}, {true, -4, 6}, {true, 100, 0}, {false, INT32_MAX, INT32_MAX}};
    // The position runs 3 + 5 = 8, then 8 - 2 = 6. A count of -4 changes nothing in either
    // direction, going back 100 stops at 0, and from there INT32_MAX can be added without
    // overflow.
    for (const Step &s : steps) {
        if (s.back)
            outside.stepBack(s.count);
        else
            outside.advance(s.count);
        EXPECT_EQ(outside.getPosition(), s.position) << s.back << " " << s.count;
    }
    // Ties the content to the flow and so to the flow's owner. From here on an abort of the owner
    // reaches an iteration over this content, though the iteration's own position has not moved.
    content.beginLayout(state, flow);
    ASSERT_EQ(content.getPassFlow(), flow);
    quor::ContentPassIteration inside(content, 0);
    EXPECT_FALSE(inside.reachedLimit());
    owner->abort();
    EXPECT_TRUE(inside.reachedLimit());
}

TEST_F(ParagraphLinesTest, TheFirstParagraphOfAPageLosesItsOwnSpaceBefore)
{
    // Floating paragraphs leave the record as their start made it.
    auto page = std::make_shared<quor::RenderDocPage>(node());
    RecordingContent content;
    // The page is found through the content's parent, and it is the page that remembers whether
    // something has been laid out at its top.
    content.setParent(page.get());
    auto spaced = [this](quor::__RenderPropertyList &s) {
        s.setProperty(sym::kSym_space_before, number(30));
        s.setProperty(sym::kSym_float, number(1));
    };
    paragraphOf(U"one", spaced);
    ASSERT_TRUE(page->isAtPageTop());
    run(content);
    // Formatting keeps the style's 30; the space is left out in the record alone. The run also
    // clears the page's top flag, so the second paragraph on the same page gets its 30.
    EXPECT_EQ(made->formatting().spaceBefore, 30.0f);
    EXPECT_EQ(record.spaceBefore, 0);
    EXPECT_FALSE(page->isAtPageTop());
    // Without a fresh record the second result could be left over from the first run.
    record = quor::LineRecord();
    paragraphOf(U"two", spaced);
    run(content);
    EXPECT_EQ(record.spaceBefore, 30);

    // Continued on a new page: the record keeps what the caller passed, the flag is cleared.
    auto next = std::make_shared<quor::RenderDocPage>(node());
    RecordingContent continued;
    continued.setParent(next.get());
    record = quor::LineRecord();
    // An arbitrary value that differs from the style's 30 and from 0, so it shows whether a
    // paragraph continued at character 4 writes to the record at all.
    record.spaceBefore = 17;
    paragraphOf(U"one two", spaced);
    run(continued, nullptr, 4);
    EXPECT_FALSE(next->isAtPageTop());
    EXPECT_EQ(record.spaceBefore, 17);
}

TEST_F(ParagraphLinesTest, TextThatDoesNotFitEndsWithAnEllipsisOrIsClippedAndWordBreakComesBack)
{
    for (sym::SymbolID overflow : {sym::kSym_ellipsis, sym::kSym_text_clip}) {
        RecordingContent content;
        boxes.width = 80;
        // The first box has room and the next two have none, so the text has to end after one line
        // with most of it still to come.
        boxes.widths = {80, 0, 0};
        paragraphOf(U"aaaa bbbb cccc dddd", [&](quor::__RenderPropertyList &s) {
            s.setProperty(sym::kSym_text_overflow, symbol(overflow));
            s.setProperty(sym::kSym_word_break, symbol(sym::kSym_normal));
        });
        run(content);
        ASSERT_EQ(content.lines.size(), 1u) << overflow;
        EXPECT_EQ(content.lines[0]->firstCharIndex, 0);
        ASSERT_FALSE(content.lines[0]->lineState.runs.empty());
        const quor::TextRun &run = content.lines[0]->lineState.runs.back();
        // The ellipsis is not an extra run to look for: it takes the place of a glyph at the end
        // of the line's last run, so that glyph id tells the two endings apart.
        const bool ellipsis = made->getLayout().glyphs()[static_cast<size_t>(run.lastGlyph)].glyphId == 0x2026;
        EXPECT_EQ(ellipsis, overflow == sym::kSym_ellipsis) << overflow;
        // Ending the text must not leave the paragraph's style altered, since the same paragraph
        // can be laid out again. The value set above has to read back as it was.
        const sym::PropertyValue wordBreak = made->getProperties()->getProperty(sym::kSym_word_break);
        EXPECT_TRUE(wordBreak.isSymbol() && wordBreak.getPayload() == static_cast<int32_t>(sym::kSym_normal));
    }
}

TEST_F(ParagraphLinesTest, AHyphenatedFragmentDroppedAtTheEndOfThePageGoesBackToTheParagraph)
{
    for (bool iterated : {false, true}) {
        RecordingContent content;
        // The first line as if hyphenated after its last word; no room after it.
        content.onLine = [](TextLine &line) { line.hyphenHistory |= 1; };
        // The first line takes characters 0 to 11, "aaaaaaaa bb ". The second box has no room, so
        // the content ends right after a line marked as hyphenated, which is when its last
        // fragment is dropped.
        boxes.widths = {120, 0, 0};
        nodeParagraphOf("aaaaaaaa bb cccc");
        LimitedIteration iteration(1000);
        TextLine *last = nullptr;
        int32_t start = 0;
        // The content is full.
        EXPECT_TRUE(
            quor::layoutParagraphLines(content, iterated ? &iteration : nullptr, last, record, start, state, made));
        ASSERT_EQ(content.lines.size(), 1u) << iterated;
        const TextLine &line = *content.lines[0];
        // The mark has to go with the fragment, or the line would still count as ending in a
        // hyphen.
        EXPECT_EQ(line.hyphenHistory & 1, 0) << iterated;
        // "bb " went back: the next page starts at it.
        EXPECT_EQ(line.lastCharIndex, 8) << iterated;
        // The next start follows the shortened line: its last character is now the space at 8, so
        // three of the twelve characters went back and nine stay counted.
        EXPECT_EQ(start, 9) << iterated;
        EXPECT_EQ(content.getCharactersLaidOut(), 9) << iterated;
        if (iterated) {
            // The iteration has to be stepped back as well: 12 characters forward, then 3 back.
            EXPECT_EQ(iteration.position, 9);
            const int32_t *stored = content.result().getIntProperty(static_cast<sym::SymbolID>(7));
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, 3);
        }
    }
}

TEST_F(ParagraphLinesTest, AComponentThatEmbedsItselfIsLaidOutOnceAndAChainStopsAtSixteen)
{
    // The document answers each request with this one component, whatever id is asked for, which
    // is how a component comes to embed itself.
    quorsdk::SharedPtr<quorsdk::IComponent> self(new quorsdk::ComponentImpl(nullptr));
    ON_CALL(document, getComponent(::testing::_)).WillByDefault(::testing::Return(self));
    RecordingContent content;
    paragraphOf(U"x");
    TextLine line(node());
    quor::RenderPropertyListPtr element = node();
    element->setProperty(sym::kSym_embed, symbol(static_cast<sym::SymbolID>(900)));
    // Laying the component out lays out its own paragraph, which embeds it again.
    content.onComponent = [&](quor::__ReflowableComponent &, TextLine &at, quor::LayoutResult &result) {
        // The 3 stands for what this level adds. The nested call finds the component already being
        // laid out and gives 0, so the outer call returns 0 + 3, with a single layout counted.
        return quor::layoutEmbeddedComponent(content, at, state, result, element) + 3;
    };
    EXPECT_EQ(quor::layoutEmbeddedComponent(content, line, state, content.result(), element), 3);
    EXPECT_EQ(content.components, 1);

    // Every level names a new component: the chain ends at the depth cap.
    ON_CALL(document, getComponent(::testing::_)).WillByDefault([](sym::SymbolID) {
        // A new object for each request, so no component meets itself and the check that stopped
        // the first case cannot apply. The depth cap is then the one thing that ends the chain.
        return quorsdk::SharedPtr<quorsdk::IComponent>(new quorsdk::ComponentImpl(nullptr));
    });
    content.components = 0;
    quor::layoutEmbeddedComponent(content, line, state, content.result(), element);
    EXPECT_EQ(content.components, quor::kMaxEmbeddingDepth);
    // Nothing stays marked: the same component is laid out again afterwards.
    content.onComponent = nullptr;
    // With the callback gone the component is laid out once and nothing is nested. A mark left
    // from the earlier calls would make this count 0.
    content.components = 0;
    ON_CALL(document, getComponent(::testing::_)).WillByDefault(::testing::Return(self));
    quor::layoutEmbeddedComponent(content, line, state, content.result(), element);
    EXPECT_EQ(content.components, 1);
}

TEST_F(ParagraphLinesTest, ALineBesideWhichAComponentIsPlacedIsTakenBackAndLaidOutAgainInItsPlace)
{
    auto paginator = std::make_shared<quor::__AdaptiveLayoutState>(state);
    state->setPaginator(paginator);
    // A reference to the pointer inside the paginator, so the paginator must stay alive while the
    // queue is used.
    const std::shared_ptr<quor::AdaptiveComponentQueue> &queue = paginator->getComponentQueue();
    struct Kept {
        int32_t first, last, index;
        float top;
        bool operator==(const Kept &o) const
        {
            // Compares the vertical offset too, so a line laid out again one line too low would
            // not pass as the same line.
            return first == o.first && last == o.last && index == o.index && top == o.top;
        }
    };
    // Without a component, then with one waiting that the first line places.
    std::vector<Kept> kept[2];
    quor::Container *component = nullptr;
    for (int waiting = 0; waiting < 2; ++waiting) {
        if (waiting) {
            std::unique_ptr<quor::Container> box(new quor::Container(node()));
            box->setSize(50, 30);
            // Remembered before the box moves into the queue item, so that the content's child can
            // be checked to be this very container.
            component = box.get();
            quor::AdaptiveComponentItem item{quorsdk::Position()};
            item.setContainer(std::move(box));
            queue->pending().push_back(item);
        }
        RecordingContent content;
        record = quor::LineRecord();
        boxes.width = 80;
        // Cleared for each round, because the number of requests is compared with the number of
        // lines of that round alone.
        boxes.requests.clear();
        paragraphOf(U"aaaa bbbb cccc dddd");
        EXPECT_FALSE(run(content));
        for (const std::unique_ptr<TextLine> &line : content.lines)
            kept[waiting].push_back(Kept{line->firstCharIndex, line->lastCharIndex, line->lineIndex, line->getTopOffset()});
        // Four words of four letters and three spaces. The line taken back must have its
        // characters subtracted, or the second round would count them twice.
        EXPECT_EQ(content.getCharactersLaidOut(), 19) << waiting;
        EXPECT_EQ(content.getLineCount(), static_cast<int32_t>(content.lines.size()));
        // The taken-back line asked for its box once more.
        EXPECT_EQ(boxes.requests.size(), content.lines.size() + static_cast<size_t>(waiting)) << waiting;
        if (waiting) {
            EXPECT_TRUE(queue->pending().empty());
            ASSERT_EQ(queue->placed().size(), 1u);
            ASSERT_EQ(content.getChildren().size(), 1u);
            EXPECT_EQ(content.getChildren()[0], component);
        }
    }
    ASSERT_GT(kept[0].size(), 1u);
    EXPECT_EQ(kept[0].front().first, 0);
    EXPECT_EQ(kept[0].front().index, 0);
    // Placing the component costs a repeated box request but must not shift character ranges, line
    // numbers or offsets.
    EXPECT_TRUE(kept[0] == kept[1]);
    queue->reset();
}

TEST_F(ParagraphLinesTest, AComponentThatCannotBeMadeStopsTheContentWithoutItsLine)
{
    // Adaptive layout on a page of mode 2: the plug-in component gets no width and is not made.
    quorsdk::SharedPtr<PositionedBook> book(new PositionedBook);
    auto settings = std::make_shared<quor::Settings>();
    settings->setAdaptiveLayout(true);
    // The fixture's state has neither a book nor adaptive layout, and it is replaced before
    // paragraphOf so that the new paragraph is made with this one.
    state = std::make_shared<quor::__LayoutState>(false, book, settings, node(),
                                                  quorsdk::SharedPtr<quorsdk::__PropertyList>());
    auto paginator = std::make_shared<quor::__AdaptiveLayoutState>(state);
    state->setPaginator(paginator);
    OneAnchor anchors;
    document.provider = &anchors;
    state->setDocument(&document);
    auto page = std::make_shared<quor::RenderDocPage>(node());
    page->setLayoutMode(2);
    RecordingContent content;
    content.setParent(page.get());
    // The entry and both flags are put there beforehand; without them the checks below that they
    // are gone would hold even if the engine cleared nothing.
    content.result().setProperty(static_cast<sym::SymbolID>(5), 1);
    content.result().setFlag(0x01, true);
    content.result().setFlag(0x04, true);
    paragraphOf(U"one two");
    // The paragraph gets its decorations directly, so the anchor is there before the run starts.
    made->setDecorations(
        std::make_shared<quor::DecorationCollection>(&anchors, quorsdk::Position(), quorsdk::Position()));
    {
        // Guards against a hollow pass: if adaptive layout were off for this paragraph, no
        // component would be tried and the result would prove nothing. The probe goes before the
        // run begins.
        quor::AdaptiveComponentLayout probe(&content, made, state);
        EXPECT_TRUE(probe.isEnabled());
    }
    EXPECT_TRUE(run(content));
    EXPECT_TRUE(paginator->getComponentQueue()->placed().empty());
    // The line built beside the missing component is not kept either, so the paragraph can start
    // afresh in another content.
    EXPECT_TRUE(content.lines.empty());
    EXPECT_TRUE(content.result().isEmpty());
    EXPECT_FALSE(content.result().hasFlag(0x01));
    EXPECT_FALSE(content.result().hasFlag(0x04));
    EXPECT_FALSE(paginator->getComponentQueue()->isDone());
    // The decorations go back to the local anchors, while the fixture's paragraph would live on
    // until TearDown. It has to be released while anchors still exists.
    made.reset();
}

}  // namespace
