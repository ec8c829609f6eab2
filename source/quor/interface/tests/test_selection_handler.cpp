// The selection handler over a stand-in view and book: publishing and drawing, ranges and
// their geometry, gestures, and the hand-over between the event side and a drawing thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "ICUWordIterator.h"
#include "IDigitalBook.h"
#include "IMetadata.h"
#include "IReadingOrder.h"
#include "PropertyList.h"
#include "SharedUnicodeBuf.h"
#include "StringTable.h"
#include "UlxSymbols.h"
#include "Word.h"
#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "interface/SelectionHandler.h"
#include "interface/Settings.h"
#include "render/annotations/AnnotationUI.h"
#include "render/container/SelectionGestureHandler.h"
#include "render/graphics/DecorationRender.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakeMetadata.h"
#include "services/testing/FakePositionInfo.h"
#include "services/testing/FakeViewObjects.h"

namespace {

using quor::PointF;
using quor::Rectangle;
using quor::__SelectionHandler;
using quorsdk::Position;
using quorsdk::SharedPtr;
using ::testing::NiceMock;
using ::testing::Return;

// Positions of element id at an index; ordinals are id * 1000 + index.
Position at(uint32_t id, uint32_t index)
{
    // An index is stored as a plain word in the tagged value. This is the form of a text position;
    // ends of a region are made by point() below and hold coordinates instead.
    Position p;
    p.elementId = id;
    p.value.tagged.setWord(index);
    return p;
}

uint32_t indexOf(const Position &p)
{
    // Starts at zero because the result of valueWord is not looked at here.
    uint32_t word = 0;
    quorsdk::valueWord(p.value, word);
    return word;
}

// Makes one corner of a region selection: a pair of coordinates inside an element in place of a
// word index. The handler tells the two kinds of selection apart by this value.
Position point(uint32_t id, double x, double y)
{
    Position p;
    p.elementId = id;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

class Ordinals : public quor::testing::ElementPositionInfo {
public:
    int getPositionFromPositionId(uint32_t id, Position &out) override
    {
        // Ordinal 1033 is element 1 at index 33. Indexes have to stay below 1000: element 1 at
        // index 1000 would give 2000, which reads back as element 2 at index 0.
        out = at(id / 1000, id % 1000);
        return 0;
    }
    int getPositionIdFromPosition(Position position, uint32_t &out) override
    {
        out = position.elementId * 1000 + indexOf(position);
        return 0;
    }
    int getSectionIdForElement(uint32_t, uint32_t &) override { return 1; }
};

// A word known only by its two ends. It refuses to give its text, so the selected text in these
// tests can only come from the iterator's getText.
class Word : public quorsdk::IWord {
public:
    Word(const Position &s, const Position &e) : m_start(s), m_end(e) {}
    int getText(SharedPtr<quorsdk::SharedUnicodeBuf> &) override { return 1; }
    int getStartPosition(Position &out) override
    {
        out = m_start;
        return 0;
    }
    int getEndPosition(Position &out) override
    {
        out = m_end;
        return 0;
    }
    bool isPrecededBySpace() override { return true; }

private:
    Position m_start, m_end;
};

// Words of every element are the index spans 10k .. 10k + 4.
class Words : public quorsdk::IWordIterator {
public:
    // Moving forward has no end; only moving backward runs out, at word 0.
    int hasNext(bool &out) override
    {
        out = true;
        return 0;
    }
    int nextWords(int32_t count, quorsdk::IWordVector &out) override
    {
        // Fills the vector by repeated calls of the single step given as a member pointer, so both
        // directions share the logic and the bounds of next and previous.
        return stepWords(count, out, &quorsdk::IWordIterator::next);
    }
    int next(SharedPtr<quorsdk::IWord> &out) override
    {
        // Builds the word first and steps afterwards. Word 2 covers the indexes 20 to 24; the
        // indexes 25 to 29 belong to no word.
        out = SharedPtr<quorsdk::IWord>(new Word(at(m_id, m_word * 10), at(m_id, m_word * 10 + 4)));
        ++m_word;
        return 0;
    }
    int hasPrevious(bool &out) override
    {
        out = m_word > 0;
        return 0;
    }
    int previousWords(int32_t count, quorsdk::IWordVector &out) override
    {
        return stepWords(count, out, &quorsdk::IWordIterator::previous);
    }
    int previous(SharedPtr<quorsdk::IWord> &out) override
    {
        // A nonzero code at the first word, which also keeps the unsigned counter from wrapping
        // below zero.
        if (m_word == 0) return 9;
        // Steps before building, the mirror of next, so a next followed by a previous returns the
        // same word twice.
        --m_word;
        out = SharedPtr<quorsdk::IWord>(new Word(at(m_id, m_word * 10), at(m_id, m_word * 10 + 4)));
        return 0;
    }
    int seek(Position position) override
    {
        m_id = position.elementId;
        // Lands on the word whose ten indexes contain the position: index 12 gives word 1, and so
        // does 17, which lies in the gap behind it. Snapping in the range tests rests on this
        // rounding down.
        m_word = indexOf(position) / 10;
        return 0;
    }
    int getText(Position start, Position end, const quorsdk::SharedUnicodeBuf &,
                SharedPtr<quorsdk::SharedUnicodeBuf> &out) override
    {
        // The additional buffer is ignored, so both overloads give the same fixed text.
        return getText(start, end, out);
    }
    int getText(Position, Position, SharedPtr<quorsdk::SharedUnicodeBuf> &out) override
    {
        out = SharedPtr<quorsdk::SharedUnicodeBuf>(new quorsdk::SharedUnicodeBuf);
        // The text is the same for every range, so a test can show that text was asked for but not
        // that the right range was used. Nine is its length in characters.
        out->assign("two words", 9, 0);
        return 0;
    }
    int moveToFirst() override { return 0; }
    int moveToLast() override { return 0; }

private:
    uint32_t m_id = 0;
    uint32_t m_word = 0;
};

// A reading order without sections. The handler needs one to create its word iterator, but the
// tests never walk through it.
class Order : public quorsdk::IReadingOrder {
public:
    int getTitle(quorsdk::ImmutableString &) override { return 1; }
    int32_t getSectionCount() override { return 0; }
    int32_t getFirstSection() override { return 0; }
    int32_t getNextSection(int32_t) override { return 0; }
    int32_t getPreviousSection(int32_t) override { return 0; }
    int32_t getSectionAt(int32_t) override { return 0; }
    int32_t indexOfSection(int32_t) override { return -1; }
    quorsdk::SectionIdVector *getSections() override { return nullptr; }
    int insertSection(int32_t, int32_t) override { return 0; }
    int removeSection(int32_t) override { return 13; }
};

// Each query answers failCode when its step is the failing one.
struct BookFailures {
    // Zero lets the step succeed; any other value is returned by the book as that step's error
    // code.
    int positions = 0;
    int content = 0;
    int order = 0;
    int iterator = 0;
};

class Content : public quorsdk::IBookContent {
public:
    int getStyle(SharedPtr<quorsdk::__PropertyList> &, quorsdk::SymbolID) override { return 2; }
    int getDefaultReadingOrder(SharedPtr<quorsdk::IReadingOrder> &out) override
    {
        // The failure is tested before the output is written, so a failing step leaves the
        // caller's pointer as it was.
        if (failures->order) return failures->order;
        out = SharedPtr<quorsdk::IReadingOrder>(new Order);
        return 0;
    }
    int createWordIterator(SharedPtr<quorsdk::IReadingOrder>, SharedPtr<quorsdk::IWordIterator> &out, int32_t mode) override
    {
        if (failures->iterator) return failures->iterator;
        // Remembers the mode so a test can check which kind of iterator the handler asked for.
        lastMode = mode;
        out = SharedPtr<quorsdk::IWordIterator>(new Words);
        return 0;
    }
    // Points into the owning book, which sets it in its constructor. It has to be set before any
    // query, as the queries read it without a check.
    BookFailures *failures = nullptr;
    int32_t lastMode = 0;
};

class Book : public quorsdk::IDigitalBook {
public:
    // The content keeps the address of the member, so a test can assign a fresh set of failures to
    // the book later and the content sees it.
    Book() { content->failures = &failures; }
    // The book holds the table from create() and gives it back here; getStringTable only lends the
    // pointer.
    ~Book() override { strings->release(); }
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(SharedPtr<quorsdk::IBookContent> &out) override
    {
        if (failures.content) return failures.content;
        out = content;
        return 0;
    }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        if (failures.positions) return failures.positions;
        // A new object for each call, which is harmless because the ordinals are computed and keep
        // no state.
        out = SharedPtr<quorsdk::IBookPositionInfo>(new Ordinals);
        return 0;
    }
    int getCategorisedMetadata(const char *name, SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        // Knows a single category. All other names fail, so the handler has to cope with absent
        // metadata.
        if (std::strcmp(name, "ovello_ebook_metadata") != 0) return 1;
        out = category;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return strings; }

    BookFailures failures;
    quorsdk::StringTable *strings = quorsdk::StringTable::create();
    SharedPtr<Content> content{new Content};
    SharedPtr<quor::testing::Category> category{new quor::testing::Category};
};

// A view of one page at identity transform. Ranges answer the rectangles set, else one
// rectangle per ordinal span; hits at any distance answer the index x of element 1.
struct ViewState {
    // The state lives outside the host because the handler takes ownership of the host. A test
    // keeps access to it this way and can change the view's answers while the handler is in use.
    Book book;
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    bool displayed = true;
    bool graphicalHighlights = false;
    // While this is set the last index below is ignored and each position with an element counts
    // as on the page.
    bool containsAll = true;
    uint32_t pageLastIndex = 1000;
    std::vector<Rectangle> rects;
    // Reported together with the fixed rectangles: which of them holds the start of the range and
    // which the end.
    uint32_t startIndex = 0;
    uint32_t endIndex = 0;
    quor::ResultCode selectable = quor::kResultSuccess;
    // Start and end are equal and lie in word 1, so a new gesture begins inside a word and not at
    // its edge.
    Position selectableStart = at(1, 12);
    Position selectableEnd = at(1, 12);
    // The last point passed to the nearest hit test, in the coordinates that reached the host,
    // which makes clamping visible.
    PointF lastNearest;
    int32_t elementWidth = 100;
    int32_t elementHeight = 100;
    int navigationHandlers = 0;
};

// Answers for the view from the shared state, which it holds by reference; the state has to
// outlive the handler that owns this host.
class Host : public quor::SelectionHost {
public:
    explicit Host(ViewState &state) : s(state) {}
    quorsdk::IDigitalBook *getBook() override { return &s.book; }
    std::shared_ptr<quor::Settings> getSettings() override { return s.settings; }
    std::shared_ptr<quor::__AbstractCanvas> getCanvas() override { return nullptr; }
    bool hasPage() override { return true; }
    bool isPageDisplayed() override { return s.displayed; }
    quor::QuorTransform getPageTransform() override { return quor::QuorTransform(); }
    // Element 0 stands for no position and is never on the page, even when everything else is.
    bool pageContains(const Position &p) override
    {
        return p.elementId != 0 && (s.containsAll || indexOf(p) <= s.pageLastIndex);
    }
    bool supportsGraphicalHighlights() override { return s.graphicalHighlights; }
    bool isDarkBackground() override { return false; }
    quor::ResultCode hitTestSelectable(float, float, float, Position &start, Position &end) override
    {
        // The coordinates play no part: a test decides through the state whether something
        // selectable was hit, and on a refusal the outputs stay unwritten.
        if (s.selectable != quor::kResultSuccess) return s.selectable;
        start = s.selectableStart;
        end = s.selectableEnd;
        return quor::kResultSuccess;
    }
    bool hitTestNearest(float x, float y, uint32_t id, Position &start, Position &end) override
    {
        s.lastNearest = PointF{x, y};
        // An element id means that a region inside that element is being dragged, so the answer is
        // a point in it. With id 0 the answer is text, and x 40 becomes index 40 of element 1; the
        // cast requires an x that is not negative.
        if (id != 0) {
            start = end = point(id, x, y);
        } else {
            start = end = at(1, static_cast<uint32_t>(x));
        }
        return true;
    }
    void getRangeRects(const Position &start, const Position &end, std::vector<Rectangle> &out, uint32_t &first,
                       uint32_t &last) override
    {
        // Rectangles set by a test win over the computed ones and replace the vector's contents,
        // while the two cases below append to it.
        if (!s.rects.empty()) {
            out = s.rects;
            first = s.startIndex;
            last = s.endIndex;
            return;
        }
        double x1, y1, x2, y2;
        // Taken only when both ends hold coordinates. The rectangle then spans the two corners,
        // and its sides come out negative when the second corner is the smaller one.
        if (quorsdk::getPoint(start.value, x1, y1) && quorsdk::getPoint(end.value, x2, y2) &&
            start.value.kind == 2) {
            out.push_back(Rectangle(float(x1), float(y1), float(x2 - x1), float(y2 - y1)));
            return;
        }
        // The last index is included in the width: the range 100 to 200 starts at x 100, is 101
        // wide and ends at 201. The handle tests depend on these two edges.
        out.push_back(Rectangle(float(indexOf(start)), 0, float(indexOf(end) - indexOf(start) + 1), 10));
    }
    void getRangeSetRects(const quorsdk::__PositionSet &, std::vector<Rectangle> &out) override
    {
        // One fixed rectangle whatever the set contains, even an empty one; its width of 3
        // identifies it.
        out.push_back(Rectangle(1, 2, 3, 4));
    }
    bool getElementFrame(uint32_t, int32_t &width, int32_t &height, quor::QuorTransform &toView,
                         quor::QuorTransform &, bool &zoomed) override
    {
        width = s.elementWidth;
        height = s.elementHeight;
        // View and element coordinates coincide, so only the element's size enters into the
        // handler's conversions.
        toView = quor::QuorTransform();
        zoomed = false;
        return true;
    }
    bool isImageElement(uint32_t) override { return true; }
    void addNavigationHandler(quor::Callbacks::Navigation::Handler *) override { ++s.navigationHandlers; }

private:
    ViewState &s;
};

// Counts the notifications and ignores the state passed along, so it can outlive any handler that
// reported to it.
class Listener : public quor::ISelectionListener {
public:
    void onSelectionStart(quor::ISelectionState *) override { ++started; }
    void onSelectionChange(quor::ISelectionState *) override { ++changed; }
    void onSelectionEnd(quor::ISelectionState *) override { ++ended; }
    int started = 0, changed = 0, ended = 0;
};

// Reaches the event side's lock to show that drawing never waits for it.
class Handler : public __SelectionHandler {
public:
    using __SelectionHandler::__SelectionHandler;
    using __SelectionHandler::publishedLock;
};

class SelectionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed resolution makes sizes in inches predictable, a quarter inch being 25 pixels.
        // The view size supplies the limits for clamping drags.
        state.settings->setDpi(100);
        state.settings->setWidth(800);
        state.settings->setHeight(600);
    }
    // The handler owns the host made here, while the host only refers to the fixture's state.
    std::unique_ptr<Handler> make(float radius = 0.25f, bool transient = false)
    {
        std::unique_ptr<Handler> h(new Handler(std::unique_ptr<quor::SelectionHost>(new Host(state)), radius, transient));
        // Registered after construction, so the counts hold only what a test itself causes.
        h->setSelectionListener(&listener);
        return h;
    }

    ViewState state;
    Listener listener;
};

void expectRange(__SelectionHandler &h, uint32_t first, uint32_t last)
{
    Position s, e;
    // A failed assertion leaves just this helper; the calling test continues with its next line.
    ASSERT_EQ(h.getSelection(&s, &e), quor::kResultSuccess);
    EXPECT_EQ(indexOf(s), first);
    EXPECT_EQ(indexOf(e), last);
}

TEST_F(SelectionHandlerTest, ANewHandlerHasNoSelection)
{
    auto h = make();
    EXPECT_FALSE(h->hasSelection());
    Position s, e;
    // No selection is reported as a negative result, not as a failure, so callers can tell the two
    // apart.
    EXPECT_EQ(h->getSelection(&s, &e), quor::kResultNegative);
    EXPECT_STREQ(h->getSelectedText(), "");
    const Rectangle *rects = nullptr;
    EXPECT_EQ(h->getSelectionRects(&rects), 0u);
    // Constructing the handler has already created the word iterator, with mode 2, and registered
    // one navigation handler with the host.
    EXPECT_EQ(state.book.content->lastMode, 2);
    EXPECT_EQ(state.navigationHandlers, 1);
    // Clearing when nothing is selected succeeds but tells nobody: the listener hears an end only
    // when something ended.
    EXPECT_EQ(h->clearSelection(), quor::kResultSuccess);
    EXPECT_EQ(listener.ended, 0);
}

TEST_F(SelectionHandlerTest, AnEqualStylePublishesNothing)
{
    auto h = make();
    // The call repeats the style that a new handler already has, so nothing changes and no redraw
    // is asked for. The next one differs only in the last digit of the colour, which is enough.
    h->setSelectionStyle(quor::kHandleStyle1, quor::kLoupeStyle2, 0x3F101010);
    EXPECT_FALSE(h->needsRedraw());
    h->setSelectionStyle(quor::kHandleStyle1, quor::kLoupeStyle2, 0x3F101011);
    EXPECT_TRUE(h->needsRedraw());
    // The view polls through its own face; a handler without pictures never asks.
    quor::SelectionHandler &polled = *h;
    EXPECT_TRUE(polled.needsRedraw());
    // The base class answers false, so a view can poll any handler through this interface.
    EXPECT_FALSE(quor::SelectionHandler().needsRedraw());
}

TEST_F(SelectionHandlerTest, ColoursWithoutAlphaAreDrawnOpaque)
{
    // An alpha byte of zero would make the highlight invisible, so 00FF0000 is drawn as FFFF0000.
    // Any other alpha, such as 3F, is kept.
    struct Case {
        uint32_t color;
        uint32_t drawn;
    } cases[] = {{0x00FF0000, 0xFFFF0000}, {0x3F101010, 0x3F101010}};
    for (const Case &c : cases) {
        auto h = make();
        ASSERT_EQ(h->setSelection(at(1, 0), at(1, 4)), quor::kResultSuccess);
        h->setSelectionStyle(quor::kHandleStyle1, quor::kLoupeStyle2, c.color);
        EXPECT_EQ(h->drawSelection(), quor::kResultSuccess);
        // The decoration is built while drawing, so it exists only after a draw that had something
        // to show.
        ASSERT_NE(h->getDecorationRender(), nullptr);
        EXPECT_EQ(h->getDecorationRender()->getFillColor(), c.drawn);
        EXPECT_FALSE(h->needsRedraw());
    }
}

TEST_F(SelectionHandlerTest, TheStartRectangleComesFirst)
{
    // The widths 1, 2 and 3 serve as names. With the start in the last rectangle the order comes
    // back as 3, 2, 1, which is a reversal and not a rotation to 3, 1, 2.
    state.rects = {Rectangle(0, 0, 1, 1), Rectangle(0, 10, 2, 1), Rectangle(0, 20, 3, 1)};
    state.startIndex = 2;
    auto h = make();
    ASSERT_EQ(h->setSelection(at(1, 0), at(1, 30)), quor::kResultSuccess);
    const Rectangle *rects = nullptr;
    ASSERT_EQ(h->getSelectionRects(&rects), 3u);
    EXPECT_EQ(rects[0].width, 3);
    EXPECT_EQ(rects[1].width, 2);
    EXPECT_EQ(rects[2].width, 1);
    EXPECT_STREQ(h->getSelectedText(), "two words");
}

TEST_F(SelectionHandlerTest, ASingleEmptyRectangleIsNotDrawnButConsumed)
{
    // Zero width but a real height: one empty side is enough for the rectangle to count as empty.
    state.rects = {Rectangle(5, 5, 0, 10)};
    auto h = make();
    ASSERT_EQ(h->setSelection(at(1, 0), at(1, 4)), quor::kResultSuccess);
    EXPECT_TRUE(h->needsRedraw());
    EXPECT_EQ(h->drawSelection(), quor::kResultSuccess);
    EXPECT_EQ(h->getDecorationRender(), nullptr);
    // The published state counts as taken although nothing was drawn. Otherwise the view would be
    // told to redraw again and again.
    EXPECT_FALSE(h->needsRedraw());
}

TEST_F(SelectionHandlerTest, AFailingBookQueryNamesItsStep)
{
    // A member pointer picks the step to fail and the string names the place the exception has to
    // report, so the rows also fix the order in which the constructor queries the book.
    struct Case {
        int BookFailures::*step;
        const char *location;
    } cases[] = {{&BookFailures::positions, "interface\\SelectionHandler:95"},
                 {&BookFailures::content, "interface\\SelectionHandler:98"},
                 {&BookFailures::order, "interface\\SelectionHandler:101"},
                 {&BookFailures::iterator, "interface\\SelectionHandler:102"}};
    for (const Case &c : cases) {
        // Clears the failure of the previous row, since the constructor would stop at the earliest
        // failing step.
        state.book.failures = BookFailures();
        state.book.failures.*c.step = 13;
        try {
            make();
            // Reached only when construction succeeded, which would mean that the error code was
            // ignored.
            ADD_FAILURE() << c.location;
        } catch (const QuorException &e) {
            // The book's own code travels unchanged in the exception.
            EXPECT_EQ(e.getCode(), 13);
            EXPECT_STREQ(e.what(), c.location);
        }
    }
}

TEST_F(SelectionHandlerTest, TransientHighlightsTakeTheirStyleFromProperties)
{
    // A transient handler registers no navigation handler, in contrast to the ordinary one, so
    // page turns do not reach it.
    auto h = make(0, true);
    EXPECT_EQ(state.navigationHandlers, 0);
    quorsdk::SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(nullptr);
    // The fraction of 0.75 shows that the number is cut off and not rounded: rounding would give a
    // colour one higher than the expected 40FF0000.
    style->setProperty(quorsdk::kSym_text_background_color,
                       quorsdk::PropertyValue::setNumber(0x40FF0000u + 0.75, quorsdk::kUnitNone), false);
    h->setHighlightStyle(*style);
    quorsdk::__PositionSet ranges;
    // The set is empty, yet one rectangle is published, because the host answers every set with
    // its fixed one.
    h->setHighlightRanges(ranges);
    quor::SelectionDisplayState shown = h->getPublishedState();
    ASSERT_EQ(shown.rects.size(), 1u);
    EXPECT_EQ(shown.rects[0].width, 3);
    EXPECT_EQ(shown.color, 0x40FF0000u);
    // Parts that the property list does not mention come out as zero or absent, not as the
    // defaults of an ordinary selection.
    EXPECT_EQ(shown.secondColor, 0u);
    EXPECT_EQ(shown.lineWidth, 0);
    EXPECT_FALSE(shown.handlesShown);
    EXPECT_EQ(shown.loupeStyle, 2);
    // Without a width the underline has none.
    h->setUnderlineStyle(*style);
    EXPECT_EQ(h->getPublishedState().lineWidth, 0);
    EXPECT_EQ(h->getPublishedState().kind, 1);
    EXPECT_EQ(h->clearHighlights(), quor::kResultSuccess);
    EXPECT_FALSE(h->hasSelection());
}

// Ranges.

TEST_F(SelectionHandlerTest, SetSelectionOrdersTheEndsAndSnapsWhenAsked)
{
    // The ends are passed in reverse. Snapping widens 12 to the start of word 1, which is 10, and
    // 33 to the end of word 3, which is 34; without it the ends are only put in order.
    struct Case {
        bool snapping;
        uint32_t first, last;
    } cases[] = {{true, 10, 34}, {false, 12, 33}};
    for (const Case &c : cases) {
        // Books without graphical highlights keep the exact positions.
        state.graphicalHighlights = c.snapping;
        auto h = make();
        ASSERT_EQ(h->setSelection(at(1, 33), at(1, 12)), quor::kResultSuccess);
        expectRange(*h, c.first, c.last);
        EXPECT_FALSE(h->isRegionSelection());
    }
    // The listener is shared by the handlers of both rows, so each of them has to add at least one
    // end.
    EXPECT_GE(listener.ended, 2);
}

TEST_F(SelectionHandlerTest, ARegionIsReorderedOnlyWhenBothCoordinatesAreSmaller)
{
    // From (80, 80) to (20, 20) both values shrink and the ends are swapped, so the first x is 20.
    // From (80, 20) to (20, 80) only x shrinks, and from (20, 80) to (80, 20) only y, so these
    // keep their first corner.
    struct Case {
        double sx, sy, ex, ey;
        double firstX;
    } cases[] = {{80, 80, 20, 20, 20}, {80, 20, 20, 80, 80}, {20, 80, 80, 20, 20}};
    for (const Case &c : cases) {
        auto h = make();
        ASSERT_EQ(h->setSelection(point(7, c.sx, c.sy), point(7, c.ex, c.ey)), quor::kResultSuccess);
        Position s, e;
        ASSERT_EQ(h->getSelection(&s, &e), quor::kResultSuccess);
        double x, y;
        ASSERT_TRUE(quorsdk::getPoint(s.value, x, y));
        EXPECT_EQ(x, c.firstX);
        EXPECT_TRUE(h->isRegionSelection());
        // A region has no text even though the iterator would supply some for any range.
        EXPECT_STREQ(h->getSelectedText(), "");
    }
}

TEST_F(SelectionHandlerTest, UnderlinesAreStripsAlongTheLowerEdge)
{
    // Both rectangles cover y 20 to 32; the second is written upwards with a negative height. The
    // strip has to start at 32 in either case, so the lower edge is the larger y and not always y
    // plus height.
    for (const Rectangle &r : {Rectangle(10, 20, 50, 12), Rectangle(10, 32, 50, -12)}) {
        state.rects = {r};
        auto h = make();
        ASSERT_EQ(h->setSelection(at(1, 0), at(1, 4)), quor::kResultSuccess);
        // Restyling an existing selection republishes it: the full rectangle gives way to a strip
        // as high as the line width of 2.
        h->setUnderlineSelectionStyle(quor::kHandleStyle0, quor::kLoupeStyle2, 0xFF0000FF, 2);
        quor::SelectionDisplayState shown = h->getPublishedState();
        ASSERT_EQ(shown.rects.size(), 1u);
        EXPECT_EQ(shown.rects[0].x, 10);
        EXPECT_EQ(shown.rects[0].y, 32);
        EXPECT_EQ(shown.rects[0].width, 50);
        EXPECT_EQ(shown.rects[0].height, 2);
        EXPECT_EQ(shown.kind, 1);
    }
}

TEST_F(SelectionHandlerTest, TheStartEdgeCannotPassTheEnd)
{
    auto h = make();
    ASSERT_EQ(h->setSelection(at(1, 10), at(1, 14)), quor::kResultSuccess);
    // The next word starts at 20, behind the end at 14, so the move is refused and the range stays
    // as it was. The first argument chooses the edge, false for the start.
    EXPECT_EQ(h->moveSelectionEdgeByWord(false, false), quor::kResultFailure);
    expectRange(*h, 10, 14);
    EXPECT_EQ(h->moveSelectionEdgeByWord(true, false), quor::kResultSuccess);
    // The end moves from the end of word 1 to the end of word 2, which is 24, and the start is
    // left alone.
    expectRange(*h, 10, 24);
}

TEST_F(SelectionHandlerTest, EdgesMoveOnlyOnAFinishedTextSelection)
{
    auto h = make();
    // Each refusal has its own code: this one for no selection at all, the next for a gesture
    // still in progress, the last for a region, which has no words to step through.
    EXPECT_EQ(h->moveSelectionEdgeByWord(true, false), quor::kResultSelectionRefused2);
    ASSERT_EQ(h->startSelection(10, 10), quor::kResultSuccess);
    EXPECT_EQ(h->moveSelectionEdgeByWord(true, false), quor::kResultSelectionRefused);
    // The gesture has to be finished first, or the region below would meet the refusal for a
    // running gesture instead of its own.
    ASSERT_EQ(h->endSelection(), quor::kResultSuccess);
    ASSERT_EQ(h->setSelection(point(3, 10, 10), point(3, 40, 40)), quor::kResultSuccess);
    EXPECT_EQ(h->moveSelectionEdgeByWord(true, false), quor::kResultSelectionRefused3);
}

// Both an annotation bar and a listener, which is the combination the handler looks for when it is
// given a bar.
class Bar : public quor::AnnotationUI, public Listener {};

TEST_F(SelectionHandlerTest, TheAnnotationBarListensWhenItCan)
{
    auto h = make();
    std::shared_ptr<Bar> bar = std::make_shared<Bar>();
    h->setAnnotationUI(bar);
    ASSERT_EQ(h->setSelection(at(1, 10), at(1, 14)), quor::kResultSuccess);
    // The bar takes the listener's place and is not added to it, so the listener set by the
    // fixture hears nothing.
    EXPECT_EQ(bar->ended, 1);
    EXPECT_EQ(listener.ended, 0);
    // This bar is no listener. The former one must be let go all the same, so the clear below
    // leaves its count at 1.
    h->setAnnotationUI(std::make_shared<quor::AnnotationUI>());
    EXPECT_EQ(h->clearSelection(), quor::kResultSuccess);
    EXPECT_EQ(bar->ended, 1);
}

// The real bar behind the handler: the selection set on the handler is the range its Notes
// button marks with a note at the end.
TEST_F(SelectionHandlerTest, TheAnnotationBarsNotesMarkTheEndOfTheHandlersSelection)
{
    // Declared before the bar, which is built on a reference to it and so must be destroyed first.
    NiceMock<quor::testing::FakeDocument> document;
    ON_CALL(document, getBook()).WillByDefault(Return(&state.book));
    auto bar = std::make_shared<quor::AnnotationBar>(document);
    auto h = make();
    h->setAnnotationUI(bar);
    // Given in reverse on purpose: the bar has to receive the ordered range, in which index 33 is
    // the end.
    ASSERT_EQ(h->setSelection(at(1, 33), at(1, 12)), quor::kResultSuccess);
    Position start, end;
    ASSERT_EQ(h->getSelection(&start, &end), quor::kResultSuccess);
    EXPECT_EQ(bar->getSelectionStart(), start);
    EXPECT_EQ(bar->getSelectionEnd(), end);
    EXPECT_EQ(indexOf(end), 33u);

    quor::testing::FakeCanvas canvas(std::make_shared<quor::testing::FakeGC>(), 1000, 800);
    // Drawn before the buttons are looked up, since the click below uses the positions the buttons
    // have after a draw.
    bar->draw(240, &canvas);
    const auto &buttons = bar->getButtons();
    auto notes = std::find_if(buttons.begin(), buttons.end(), [](const std::shared_ptr<quor::AnnotationButton> &b) {
        // The button is found by its type and not by its place in the list, so the order of the
        // buttons may change.
        return b->getType() == 3;
    });
    ASSERT_NE(notes, buttons.end());
    ASSERT_TRUE(bar->click((*notes)->x + bar->getButtonSize() / 2, (*notes)->y, 60));
    std::vector<quor::ContentDecorationEntry> stored = bar->getProvider().getStored();
    ASSERT_EQ(stored.size(), 1u);
    // Start and end of the stored entry are equal: the note sits at one position, the end of the
    // selection, and does not cover the range.
    EXPECT_EQ(stored[0].start, end);
    EXPECT_EQ(stored[0].end, end);
    EXPECT_EQ(stored[0].type, 1u);
}

TEST_F(SelectionHandlerTest, WithoutMultiPageSelectionAnEndOffThePageIsRefused)
{
    // Set before the handler is made, so the mode is already in force when the first calls reach
    // it.
    state.book.category->values["multipage_selection"] =
        quorsdk::PropertyValue::makeString(state.book.strings, quorsdk::ImmutableString("disabled"));
    // Makes the page end at index 50, so the end at 80 asked for below lies beyond it while the
    // start at 10 does not.
    state.containsAll = false;
    state.pageLastIndex = 50;
    auto h = make();
    EXPECT_EQ(h->getMultiPageMode(), 1);
    EXPECT_EQ(h->getState(), 1);  // the view's frames then run no page-turn dwell
    // The range is refused as a whole. It is not cut off at the page's end, and no selection
    // remains.
    EXPECT_EQ(h->setSelection(at(1, 10), at(1, 80)), quor::kResultInvalidArgument);
    EXPECT_FALSE(h->hasSelection());
    ASSERT_EQ(h->startSelection(10, 10), quor::kResultSuccess);
    EXPECT_TRUE(h->isSelecting());
    // With the mode disabled a page turn cannot carry a gesture along, so it ends both the gesture
    // and its selection.
    h->nextPage(quor::DocumentPage(), quor::DocumentPage());
    EXPECT_FALSE(h->isSelecting());
    EXPECT_FALSE(h->hasSelection());
}

TEST_F(SelectionHandlerTest, WithMultiPageSelectionAGestureContinuesOnTheNewPage)
{
    auto h = make();
    // No metadata value is set here, so this is the mode of a book that says nothing about the
    // matter.
    EXPECT_EQ(h->getState(), 0);
    ASSERT_EQ(h->startSelection(10, 10), quor::kResultSuccess);
    ASSERT_EQ(h->updateSelection(40, 10), quor::kResultSuccess);
    // A turn by a single page keeps the gesture alive with its last point at x 40, so the user can
    // go on dragging.
    h->previousPage(quor::DocumentPage(), quor::DocumentPage());
    EXPECT_TRUE(h->isSelecting());
    EXPECT_EQ(state.lastNearest.x, 40);
    // A jump to some other page is different: there is no adjoining content to continue on, so
    // gesture and selection are dropped in this mode too.
    h->goToPage(quor::DocumentPage(), quor::DocumentPage());
    EXPECT_FALSE(h->isSelecting());
    EXPECT_FALSE(h->hasSelection());
}

// Gestures.

TEST_F(SelectionHandlerTest, AStartFarFromContentStartsNothing)
{
    auto h = make();
    ASSERT_EQ(h->setSelection(at(1, 10), at(1, 14)), quor::kResultSuccess);
    state.selectable = quor::kResultNegative;
    // The clear comes first because a failed start is then the only thing that could leave a
    // selection behind.
    EXPECT_EQ(h->clearSelection(), quor::kResultSuccess);
    EXPECT_EQ(h->startSelection(400, 300), quor::kResultNegative);
    EXPECT_FALSE(h->hasSelection());
    EXPECT_FALSE(h->isSelecting());
}

TEST_F(SelectionHandlerTest, ADragLeavingTheViewIsClamped)
{
    auto h = make();
    ASSERT_EQ(h->startSelection(10, 10), quor::kResultSuccess);
    EXPECT_EQ(listener.started, 1);
    // Each coordinate is clamped by itself to the 800 by 600 view: (-40, 5000) becomes (0, 600)
    // and (1000, -3) becomes (800, 0). The drag succeeds and is not cut short.
    EXPECT_EQ(h->updateSelection(-40, 5000), quor::kResultSuccess);
    EXPECT_EQ(state.lastNearest.x, 0);
    EXPECT_EQ(state.lastNearest.y, 600);
    EXPECT_EQ(h->updateSelection(1000, -3), quor::kResultSuccess);
    EXPECT_EQ(state.lastNearest.x, 800);
    EXPECT_EQ(state.lastNearest.y, 0);
    EXPECT_EQ(h->endSelection(), quor::kResultSuccess);
    EXPECT_FALSE(h->isSelecting());
    // The gesture is over, so a second end or a late update has nothing to act on and reports
    // failure.
    EXPECT_EQ(h->endSelection(), quor::kResultFailure);
    EXPECT_EQ(h->updateSelection(1, 1), quor::kResultFailure);
}

TEST_F(SelectionHandlerTest, GrabbingTheStartHandleMakesItTheFocus)
{
    state.graphicalHighlights = false;  // exact positions
    auto h = make();
    ASSERT_EQ(h->setSelection(at(1, 100), at(1, 200)), quor::kResultSuccess);
    // The start handle sits at the left edge of the range's rectangle (x 100).
    EXPECT_EQ(h->hitTestHandle(100, 5), __SelectionHandler::kStartHandle);
    // The right edge lies at 201, so x 400 is far out of reach of both handles.
    EXPECT_EQ(h->hitTestHandle(400, 5), 0);
    // Touching a handle starts a gesture like a new selection does, but the opposite end is kept
    // as the fixed one.
    ASSERT_EQ(h->touchHandle(100, 5), quor::kResultSuccess);
    EXPECT_TRUE(h->isSelecting());
    // Dragged before the old end, the old end stays.
    ASSERT_EQ(h->updateSelection(50, 5), quor::kResultSuccess);
    ASSERT_EQ(h->endSelection(), quor::kResultSuccess);
    // The dragged start follows to index 50 and the untouched end stays at 200; had the end been
    // the focus, the range would run from 50 to 100.
    expectRange(*h, 50, 200);
}

TEST_F(SelectionHandlerTest, AnUnmovedRegionGrowsToItsMinimumInsideTheElement)
{
    // 100 dpi on an element of 1000 x 1000 view pixels: 1.5 x 2 inches are 15 x 20 percent,
    // 0.25 inch is 2.5 percent.
    state.elementWidth = 1000;
    state.elementHeight = 1000;
    state.settings->setWidth(1000);
    state.settings->setHeight(1000);
    // The first row grows in the middle of the element. The second starts at y 99, where 20
    // percent more would reach 119, so the region has to be moved back inside. The third was
    // dragged by 1 percent, which is more than nothing but less than the smaller minimum of 2.5.
    struct Case {
        bool drag;
        double x, y;
        double width, height;
    } cases[] = {{false, 50, 50, 15, 20}, {false, 2, 99, 15, 20}, {true, 50, 50, 2.5, 2.5}};
    for (const Case &c : cases) {
        // Equal points make the gesture a region from the start, with both sides zero until it is
        // dragged or ended.
        state.selectableStart = state.selectableEnd = point(9, c.x, c.y);
        auto h = make();
        ASSERT_EQ(h->startSelection(c.x, c.y), quor::kResultSuccess);
        EXPECT_TRUE(h->isRegionSelection());
        if (c.drag) {
            // This host passes view coordinates on as point values, so adding 1 here makes the
            // region 1 percent wide and high.
            ASSERT_EQ(h->updateSelection(float(c.x + 1), float(c.y + 1)), quor::kResultSuccess);
        }
        ASSERT_EQ(h->endSelection(), quor::kResultSuccess);
        Position s, e;
        ASSERT_EQ(h->getSelection(&s, &e), quor::kResultSuccess);
        double x1, y1, x2, y2;
        ASSERT_TRUE(quorsdk::getPoint(s.value, x1, y1));
        ASSERT_TRUE(quorsdk::getPoint(e.value, x2, y2));
        // The size is checked with a small tolerance because it went through the encoding of
        // points, which the upper limit of 100.01 below allows for as well.
        EXPECT_NEAR(x2 - x1, c.width, 0.01);
        EXPECT_NEAR(y2 - y1, c.height, 0.01);
        EXPECT_GE(x1, 0);
        EXPECT_LE(y2, 100.01);
    }
}

// Reader events through the gesture handler over a real selection.
class GestureTest : public SelectionHandlerTest {
protected:
    // Begins each test with a finished selection from 100 to 200, so its handles lie at x 100 and
    // x 201.
    void SetUp() override
    {
        SelectionHandlerTest::SetUp();
        // Exact positions keep the expected ranges equal to the coordinates of the events.
        state.graphicalHighlights = false;
        // The gesture handler shares the selection handler with the test, so ownership moves from
        // the unique pointer to a shared one.
        selection = std::shared_ptr<Handler>(make().release());
        gestures = std::make_shared<quor::__SelectionGestureHandler>(selection, 0.5f, 1000u);
        ASSERT_EQ(selection->setSelection(at(1, 100), at(1, 200)), quor::kResultSuccess);
        ASSERT_TRUE(selection->hasSelection());
    }
    // Returns whether the event was consumed; false leaves it to whoever is asked next.
    bool send(const quor::ReaderEvent &event) { return gestures->handleEvent(event, *state.settings); }

    std::shared_ptr<Handler> selection;
    std::shared_ptr<quor::__SelectionGestureHandler> gestures;
};

TEST_F(GestureTest, ALongPressAwayFromContentClearsAndIsNotHandled)
{
    state.selectable = quor::kResultNegative;  // nothing within a quarter inch
    // The press is reported as not handled although it had an effect: the old selection is gone,
    // and others may still react to the press.
    EXPECT_FALSE(send(quor::HoldEvent(700, 500)));
    EXPECT_FALSE(selection->hasSelection());
    EXPECT_FALSE(selection->isSelecting());
}

TEST_F(GestureTest, AnUnconfirmedClickOnASelectionIsSwallowed)
{
    // Consumed without any change, so the event cannot trigger something else while a selection is
    // shown, and the selection survives until the click is confirmed.
    EXPECT_TRUE(send(quor::UnconfirmedClick(700, 500)));
    EXPECT_TRUE(selection->hasSelection());
}

TEST_F(GestureTest, ATapClearsUnlessAHandleWasTouched)
{
    // The end handle lies at the right edge of the range's rectangle (x 201).
    EXPECT_TRUE(send(quor::TouchEvent(201, 5)));
    EXPECT_TRUE(gestures->isHandleGrabbed());
    // The click that completes a touch on a handle only lets go of the handle. Without remembering
    // the grab it would be taken for a tap and clear the selection.
    EXPECT_TRUE(send(quor::ClickEvent(201, 5)));
    EXPECT_FALSE(gestures->isHandleGrabbed());
    EXPECT_TRUE(selection->hasSelection());

    // Away from the handles the touch is consumed as well but grabs nothing, so the click after it
    // counts as a tap and clears.
    EXPECT_TRUE(send(quor::TouchEvent(600, 400)));
    EXPECT_FALSE(gestures->isHandleGrabbed());
    EXPECT_TRUE(send(quor::ClickEvent(600, 400)));
    EXPECT_FALSE(selection->hasSelection());
}

TEST_F(GestureTest, AHandleDragMovesTheGrabbedEnd)
{
    EXPECT_TRUE(send(quor::TouchEvent(201, 5)));
    // The drag starts on the end handle at 201 and moves by 99, which leads to x 300, the point
    // where it is released below.
    EXPECT_TRUE(send(quor::DragEvent(201, 5, 99, 0)));
    EXPECT_TRUE(selection->isSelecting());
    EXPECT_TRUE(send(quor::HoldReleaseEvent(300, 5)));
    EXPECT_FALSE(selection->isSelecting());
    expectRange(*selection, 100, 300);
    // Only the drag counts as a start: the selection made in SetUp was set directly and reported
    // none.
    EXPECT_EQ(listener.started, 1);
    EXPECT_GE(listener.changed, 1);
}

// The hand-over.

TEST_F(SelectionHandlerTest, PublishingAgainstADrawingThreadIsRaceFree)
{
    auto h = make();
    // The only variable of the test that both threads touch, apart from the handler itself, hence
    // atomic.
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        while (!done.load()) {
            h->needsRedraw();
            h->drawSelection();
            h->hasSelection();
        }
        // One more draw after the flag was seen. The flag is set after the last publication, so
        // this draw is sure to take that state, even if the loop ended just before it.
        h->drawSelection();
    });
    for (uint32_t i = 0; i < 10000; ++i) {
        // Odd rounds change the style and even rounds the range, so both kinds of publication meet
        // the drawing thread.
        if (i % 2) {
            // A new colour each time, because an equal style would publish nothing. The alpha byte
            // stays at 10, so the colour is drawn as given.
            h->setSelectionStyle(quor::kHandleStyle1, quor::kLoupeStyle2, 0x10000000u + i);
        } else {
            // Starts stay between 0 and 99 and ends between 100 and 149, so the ends are in order
            // in every round.
            h->setSelection(at(1, i % 100), at(1, 100 + i % 50));
        }
    }
    done = true;
    // The drawing side's data is read only after the thread has finished, so the checks below need
    // no synchronisation of their own.
    drawer.join();
    // Round 9999 is odd and the last, so its colour has to be the one drawn, however many states
    // in between were skipped.
    EXPECT_EQ(h->getDecorationRender()->getFillColor(), 0x10000000u + 9999);
    EXPECT_FALSE(h->needsRedraw());
}

TEST_F(SelectionHandlerTest, DrawingTakesNoLock)
{
    auto h = make();
    ASSERT_EQ(h->setSelection(at(1, 10), at(1, 14)), quor::kResultSuccess);
    // Held by this thread until the test ends. If drawing needed the lock, the join below would
    // never return.
    std::lock_guard<std::mutex> hold(h->publishedLock());
    bool drew = false;
    std::thread drawer([&] {
        // The whole cycle runs under the held lock: a redraw is due, the draw succeeds, and
        // afterwards none is due. The plain flag may be read after the join.
        drew = h->needsRedraw() && h->drawSelection() == quor::kResultSuccess && !h->needsRedraw();
    });
    drawer.join();
    EXPECT_TRUE(drew);
}

}  // namespace
