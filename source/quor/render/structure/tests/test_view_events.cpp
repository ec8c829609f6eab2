// The document view's reader events, hit tests, zoom and component viewers, over a page of
// test containers shown by a view subclass, with the page's pan and zoom, decorations and
// contents from a fake, and one test over a real text book.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BookFactory.h"
#include "BookNavigationInfo.h"
#include "ICUWordIterator.h"
#include "SymbolTable.h"
#include "TestTempDir.h"
#include "IMetadata.h"
#include "HitFixtures.h"
#include "ViewFixtures.h"
#include "Word.h"
#include "interface/Composition.h"
#include "interface/ReaderEvent.h"
#include "interface/SelectionHandler.h"
#include "render/container/HitResult.h"
#include "render/container/PanZoomHandler.h"
#include "render/structure/ComponentViewerFactory.h"
#include "render/structure/PageStateSet.h"
#include "services/testing/FakePageEvents.h"
#include "services/testing/FakeViewObjects.h"

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using quor::Rectangle;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;
using hit_test::Box;
using hit_test::visible;
using quor::testing::TreeBuilder;

namespace {

// Navigation info that exists and is initialised but holds nothing: each lookup fails with 1. It
// is enough for callers that merely need the object to be there.
class Navigation : public quorsdk::IBookNavigationInfo {
public:
    int getNavigationProvider(SharedPtr<quorsdk::INavigationProvider> &) override { return 1; }
    int getNavigationProvider(SharedPtr<quorsdk::INavigationProvider> &, quorsdk::SymbolID) override { return 1; }
    int getSectionNavigationProvider(SharedPtr<quorsdk::INavigationProvider> &, quorsdk::SymbolID) override
    {
        return 1;
    }
    int getBookLandmarks(SharedPtr<quorsdk::IBookLandmarks> &) override { return 1; }
    int getBookLandmarks(SharedPtr<quorsdk::IBookLandmarks> &, quorsdk::SymbolID) override { return 1; }
    int serialize(const SharedPtr<quorsdk::IIonWriter> &, bool) override { return 1; }
    bool isInitialized() override { return true; }
};

// A position at a character offset, held as a word value. Point positions are built with fromPoint
// instead, and the queries below treat the two kinds differently.
quorsdk::Position at(uint32_t element, uint32_t offset)
{
    quorsdk::Position p;
    p.elementId = element;
    p.value.tagged.setWord(offset);
    return p;
}

// A word with fixed first and last characters in one element, both inclusive. It has no text, so
// code that asks for the text gets the failure code 1.
class Word : public quorsdk::IWord {
public:
    Word(uint32_t element, uint32_t first, uint32_t last) : m_start(at(element, first)), m_end(at(element, last)) {}
    int getText(SharedPtr<quorsdk::SharedUnicodeBuf> &) override { return 1; }
    int getStartPosition(quorsdk::Position &out) override
    {
        out = m_start;
        return 0;
    }
    int getEndPosition(quorsdk::Position &out) override
    {
        out = m_end;
        return 0;
    }
    bool isPrecededBySpace() override { return false; }

private:
    quorsdk::Position m_start, m_end;
};

// Words of one element, given as inclusive offset ranges; seek makes the word holding or
// following the offset next.
class Words : public quorsdk::IWordIterator {
public:
    // The cursor m_index sits between words: next returns the word at it and previous the one
    // before it. With 0-3 and 5-8, next gives 0-3 and moves to 1, and previous then gives 0-3
    // again.
    Words(uint32_t element, std::vector<std::pair<uint32_t, uint32_t>> words) : m_element(element), m_words(words) {}
    int hasNext(bool &out) override
    {
        out = m_index < m_words.size();
        return 0;
    }
    int nextWords(int32_t, quorsdk::IWordVector &) override { return 15; }
    int next(SharedPtr<quorsdk::IWord> &out) override
    {
        // Past the last word the cursor stays put and the output is left alone, so a caller may
        // still go back with previous.
        if (m_index >= m_words.size()) return 9;
        out = make(m_index++);
        return 0;
    }
    int hasPrevious(bool &out) override
    {
        out = m_index > 0;
        return 0;
    }
    int previousWords(int32_t, quorsdk::IWordVector &) override { return 15; }
    int previous(SharedPtr<quorsdk::IWord> &out) override
    {
        if (m_index == 0) return 9;
        out = make(--m_index);
        return 0;
    }
    // Relies on the ranges being in ascending order. Offset 2 stops at 0-3, offset 4 lies in the
    // gap and stops at 5-8, and offset 9 leaves the cursor at the end, which still answers 0.
    int seek(quorsdk::Position position) override
    {
        uint32_t offset = 0;
        // Another element, or a value that is not a word offset, is refused before the cursor is
        // touched.
        if (position.elementId != m_element || !quorsdk::valueWord(position.value, offset)) return 10;
        m_index = 0;
        while (m_index < m_words.size() && m_words[m_index].second < offset) ++m_index;
        return 0;
    }
    int getText(quorsdk::Position, quorsdk::Position, const quorsdk::SharedUnicodeBuf &,
                SharedPtr<quorsdk::SharedUnicodeBuf> &) override
    {
        // Text lookups, like the batch reads and the moves to either end, answer 15 here; the
        // tests work through seek, next and previous.
        return 15;
    }
    int getText(quorsdk::Position, quorsdk::Position, SharedPtr<quorsdk::SharedUnicodeBuf> &) override { return 15; }
    int moveToFirst() override { return 15; }
    int moveToLast() override { return 15; }

private:
    // The index must be below the word count, which next and previous check first. Each call makes
    // a new word, so words handed out earlier are unaffected by the cursor.
    SharedPtr<quorsdk::IWord> make(size_t i)
    {
        return SharedPtr<quorsdk::IWord>(new Word(m_element, m_words[i].first, m_words[i].second));
    }
    uint32_t m_element;
    std::vector<std::pair<uint32_t, uint32_t>> m_words;
    size_t m_index = 0;
};

// Gives element 42 the words 0-3 and 5-8, with character 4 between them. That is also the default
// id of the fixture's line helper, so a plain line has words without further setup.
class WordContent : public view_test::Content {
public:
    int createWordIterator(SharedPtr<quorsdk::IReadingOrder>, SharedPtr<quorsdk::IWordIterator> &out,
                           int32_t) override
    {
        // A new iterator for each call, so two users never move one another's cursor.
        out = SharedPtr<quorsdk::IWordIterator>(new Words(42, {{0, 3}, {5, 8}}));
        return 0;
    }
};

// Capabilities from its metadata, navigation info unless a code is set, and a position map
// that orders element ids.
class EventBook : public view_test::Book {
public:
    // Replaces the base book's content, so word lookups reach the fixed words above.
    EventBook() { content = SharedPtr<view_test::Content>(new WordContent); }
    int getCategorisedMetadata(const char *name, SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        // The capability group is the one group served; other names answer 13 and leave the output
        // alone.
        if (std::string(name) != "ovello_capability_metadata") return 13;
        out = category;
        return 0;
    }
    int getBookNavigationInfo(SharedPtr<quorsdk::IBookNavigationInfo> &out) override
    {
        // Read at each call and not fixed at opening, so a test can make navigation fail halfway
        // through.
        if (navigationCode != 0) return navigationCode;
        out = SharedPtr<quorsdk::IBookNavigationInfo>(new Navigation);
        return 0;
    }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        out = positions;
        return 0;
    }
    // Filled through the fixture's capability helper, which the tests call before they make their
    // view.
    SharedPtr<view_test::Category> category{new view_test::Category};
    SharedPtr<hit_test::OrderMap> positions{new hit_test::OrderMap};
    int navigationCode = 0;
};

// A view whose page on screen and zoomed navigation the test sets.
class TestView : public quor::DocRenderImpl {
public:
    using DocRenderImpl::DocRenderImpl;
    // Makes the base's showPage callable from the tests, with the same two trailing arguments for
    // each page.
    bool show(const quor::DocumentPage &page) { return showPage(page, 1, false); }
    void setZoomedNavigation(bool on) { m_zoomedNavigation = on; }
};

// A component viewer that tells when it goes.
class FakeViewer : public quor::DocRenderImpl {
public:
    // The counter is written from the destructor, so it must outlive the viewer; the factory keeps
    // it.
    FakeViewer(const std::shared_ptr<quor::ViewState> &state,
               const SharedPtr<quorsdk::IReadingOrder> &order, int *destroyed)
        : DocRenderImpl(state, order), m_destroyed(destroyed)
    {
    }
    ~FakeViewer() override { ++*m_destroyed; }
    bool show(const quor::DocumentPage &page) { return showPage(page, 1, false); }

private:
    int *m_destroyed;
};

// Records what the view asked for and answers with a fake viewer. The counters in destroyed follow
// the order of creation across both kinds of viewer, so destroyed[1] belongs to the second one
// made.
class FakeViewerFactory : public quor::ComponentViewerFactory {
public:
    quor::DocRenderImpl *createComponentRender(int32_t, const Rectangle *, bool fromViewer,
                                               const std::shared_ptr<quor::ViewState> &state,
                                               const quor::PageResourcePtr &,
                                               const SharedPtr<quorsdk::IReadingOrder> &order) override
    {
        lastFromViewer = fromViewer;
        // The counter is added before the viewer is built, because the viewer keeps the address of
        // this very element.
        destroyed.push_back(0);
        return new FakeViewer(state, order, &destroyed.back());
    }
    quor::DocRenderImpl *createImageViewer(int32_t contentId, const char *resourceName, const Rectangle *startRect,
                                           const std::shared_ptr<quor::ViewState> &state,
                                           const SharedPtr<quorsdk::IReadingOrder> &order) override
    {
        imageContent = contentId;
        // A null name is stored as an empty string, since building a std::string from null is
        // undefined.
        imageName = resourceName ? resourceName : "";
        // Without a start rectangle the previous value stays, so the rectangle is meaningful only
        // after a call that passed one.
        if (startRect) imageRect = *startRect;
        destroyed.push_back(0);
        return new FakeViewer(state, order, &destroyed.back());
    }
    bool lastFromViewer = false;
    int32_t imageContent = 0;
    std::string imageName;
    Rectangle imageRect;
    // A deque, because push_back leaves references to its existing elements valid. A vector could
    // move the counters as it grows and leave earlier viewers writing to freed memory.
    std::deque<int> destroyed;
};

// Keeps each callback in two parallel lists, so entry i of calls and entry i of types describe the
// same call. It claims each event by returning true.
class Decorations : public quor::Callbacks::Decoration::Handler {
public:
    bool onDecorationEvent(const quor::DecorationItem &item, const quor::ReaderEvent &event) override
    {
        calls.push_back(std::make_pair(item.reference, event.getType()));
        types.push_back(item.type);
        return true;
    }
    std::vector<std::pair<std::shared_ptr<void>, int32_t>> calls;
    std::vector<uint32_t> types;
};

// Counts the navigation callbacks, so a test can tell one notification from a repeated one.
class ZoomRecorder : public quor::Callbacks::Navigation::Handler {
public:
    void zoomStarted() override { ++started; }
    void zoomEnded() override { ++ended; }
    void openViewer() override { ++opened; }
    int started = 0, ended = 0, opened = 0;
};

// A hover of the editable-content layer.
class HoverEvent : public quor::LocationEvent {
public:
    using LocationEvent::LocationEvent;
    int32_t getType() const override { return quor::kEventHoverB; }
};

// Puts a fake in place of the page's event services and an EventBook in place of the usual book.
// The helpers build a page and hang lines and decorations on it; each works on the page shown
// last.
class ViewEventsTest : public view_test::ViewTest {
protected:
    ViewEventsTest()
    {
        // Kept as a raw pointer too, so tests can reach the members that the base's book pointer
        // hides. The book member owns the object.
        eventBook = new EventBook;
        book = SharedPtr<view_test::Book>(eventBook);
        quor::Services set;
        set.pageEvents = &pageEvents;
        installer.reset(new quor::ScopedServices(set));
        // A mock's default for bool is false, which would put each position outside the page.
        ON_CALL(fakes.pages, containsPosition(_, _)).WillByDefault(Return(true));
        quor::setComponentViewerFactory(&factory);
    }
    // The global pointer refers to a member of this fixture. The destructor's body runs before the
    // members are destroyed, so the pointer is cleared while the factory still exists.
    ~ViewEventsTest() override { quor::setComponentViewerFactory(nullptr); }

    void capability(const char *name) { eventBook->category->values[name] = PropertyValue::fromDouble(1, quorsdk::kUnitNone); }

    TestView &makeTestView(const quor::Settings &settings = view_test::validSettings())
    {
        // The document is opened once, so a second call adds another view of the same document. A
        // capability has to be set before the first call to be in the book when it is opened.
        if (!document) open();
        views.emplace_back(new TestView(settings, *document, document->getReadingOrder()));
        // The cast holds because the element was made as a TestView just above; views keeps the
        // ownership and the caller gets a plain reference.
        return static_cast<TestView &>(*views.back());
    }

    // A page whose root is visible, drawn once, shown on the view.
    quor::DocumentPage showPage(TestView &view)
    {
        // The root and the set are replaced on each call, so lines and decorations added
        // afterwards belong to the newest page, even when it was shown on another view.
        root = std::shared_ptr<quor::RenderDocPage>(TreeBuilder::add<quor::RenderDocPage>(nullptr, {visible()}));
        root->setBook(book.get());
        set = std::make_shared<quor::PageStateSet>();
        set->setPage(root, quor::PageStateSet::StateKey());
        // A nonzero mark counts as drawn. Tests that need the state before the first draw, or a
        // page not displayed, set it back to 0 afterwards.
        set->drawnMark = 1;
        quor::DocumentPage page(set);
        EXPECT_TRUE(view.show(page));
        return page;
    }
    // Adds to the current root, so a page must have been shown first. The default id 42 matches
    // the element that has words.
    Box *line(Rectangle bounds, uint32_t id = 42)
    {
        Box *box = TreeBuilder::add<Box>(root.get(), {}, bounds, true);
        box->setId(id);
        return box;
    }
    // The kind also serves as the element id of both ends: kind 1 runs from offset 0 to offset 1
    // of element 1. Each item has its own reference object, so tests tell items of the same kind
    // apart by pointer.
    std::shared_ptr<quor::DecorationInfoMap::Item> item(uint32_t kind, Rectangle rect, bool selected = false)
    {
        auto made = std::make_shared<quor::DecorationInfoMap::Item>();
        made->kind = kind;
        made->selected = selected;
        made->rects.push_back(rect);
        made->start = at(kind, 0);
        made->end = at(kind, 1);
        made->reference = std::make_shared<int>(static_cast<int>(kind));
        // The map and the answer that returns it are set up with the first item. Later items join
        // the same shared map, so they show up without setting the answer again.
        if (!map) {
            map = std::make_shared<quor::DecorationInfoMap>();
            ON_CALL(pageEvents, getDecorationMap(_)).WillByDefault(Return(map));
        }
        map->items.push_back(made);
        return made;
    }

    EventBook *eventBook;
    NiceMock<quor::testing::FakePageEventServices> pageEvents;
    // Declared after pageEvents and therefore destroyed before it, so the installation ends while
    // the fake still exists.
    std::unique_ptr<quor::ScopedServices> installer;
    FakeViewerFactory factory;
    std::shared_ptr<quor::RenderDocPage> root;
    std::shared_ptr<quor::PageStateSet> set;
    std::shared_ptr<quor::DecorationInfoMap> map;
};

TEST_F(ViewEventsTest, APageShownOnTheViewAnswersItsPanZoomStateAndTapTargets)
{
    TestView &view = makeTestView();
    showPage(view);
    EXPECT_EQ(root->getDocRender(), nullptr);  // its set has no owner yet
    // The root finds its view through the set's owner, so without this link the tap and panel
    // tests below could not reach the view.
    set->setOwner(view.asOwner());
    ASSERT_EQ(root->getDocRender(), &view);

    // The root's page events: the handler of the pan/zoom container, and any zoom in the tree.
    quor::PageEventServices &events = quor::rootPageEventServices();
    // The real services are asked here, not the fake. There is no handler until the property is
    // set and the handler attached.
    EXPECT_EQ(events.getPanZoomHandler(*root), nullptr);
    root->getUniqueRenderProperties()->setProperty(quorsdk::kSym_pan_zoom, TreeBuilder::symbol(quorsdk::kSym_enabled));
    root->attachPanZoomHandler();
    EXPECT_EQ(events.getPanZoomHandler(*root), root->getPanZoomHandler());
    EXPECT_FALSE(events.isZoomed(*root));
    auto *inner = TreeBuilder::add(root.get(), {visible()});
    inner->setOffsets(10, 20);
    inner->setContentSize(50, 30);
    inner->attachPanZoomHandler();
    // Zooming the inner container alone is enough, so the answer covers the tree below the root
    // and not just the root's own handler. Going back to 1.0 clears it.
    inner->getPanZoomHandler()->zoomTo(2.0);
    EXPECT_TRUE(events.isZoomed(*root));
    inner->getPanZoomHandler()->zoomTo(1.0);
    EXPECT_FALSE(events.isZoomed(*root));

    // A double tap on a tap target reaches the view with the container's border box.
    int target = 0;
    // Only the address matters: the view hands back the same pointer as the last tap target.
    inner->setTapTarget(&target);
    quor::HitRequest request;
    request.kind = 4;
    // The inner box runs from 10 to 60 across and from 20 to 50 down, so the point (20, 30) is
    // inside it.
    request.point.x = 20;
    request.point.y = 30;
    EXPECT_TRUE(root->hitTest(request));
    EXPECT_EQ(request.result.flags[1], 1);
    Rectangle bounds;
    EXPECT_EQ(view.getLastTapTarget(&bounds), &target);
    EXPECT_FLOAT_EQ(bounds.x, 10);
    EXPECT_FLOAT_EQ(bounds.y, 20);
    EXPECT_FLOAT_EQ(bounds.width, 50);
    EXPECT_FLOAT_EQ(bounds.height, 30);

    // A virtual panel answers unconfirmed clicks unless the view forbids it.
    inner->setTapTarget(nullptr);
    inner->getUniqueRenderProperties()->setProperty(quorsdk::kSym_virtual_panel,
                                                    TreeBuilder::symbol(quorsdk::kSym_enabled));
    // A fresh request, so the flags set by the double tap cannot be mistaken for the panel's
    // answer.
    request = quor::HitRequest();
    request.kind = 2;
    request.point.x = 20;
    request.point.y = 30;
    EXPECT_TRUE(root->hitTest(request));
    view.setUnconfirmedClicksForbidden(true);
    // The same request at the same point now fails, so the view's setting alone makes the
    // difference.
    EXPECT_FALSE(root->hitTest(request));
}

TEST_F(ViewEventsTest, CanSelectAtLinesThenPointPositions)
{
    TestView &view = makeTestView();
    quorsdk::Position start, end;
    float radius = 5;
    EXPECT_EQ(view.canSelectAt(10, 10, &radius, &start, &end), 1005);  // no page
    // A missing output is refused with 1007 even without a page, so the arguments are checked
    // before the page.
    EXPECT_EQ(view.canSelectAt(10, 10, nullptr, &start, &end), 1007);
    EXPECT_EQ(view.canSelectAt(10, 10, &radius, nullptr, &end), 1007);

    showPage(view);
    Box *text = line(Rectangle(0, 0, 100, 10));
    // The line ends at y 10, so y 12 is 2 units below it and within the radius of 5. At y 40 below
    // it is 30 units away and nothing is found.
    ASSERT_EQ(view.canSelectAt(30, 12, &radius, &start, &end), 1001);
    EXPECT_EQ(start, text->at(30));
    EXPECT_EQ(view.canSelectAt(30, 40, &radius, &start, &end), 1002);  // empty space

    // This box contains (30, 40) and takes point positions, yet the answer stays 1002, because the
    // book does not have the capability.
    Box *fit = TreeBuilder::add<Box>(root.get(), {}, Rectangle(0, 30, 100, 100), false);
    fit->pointPositions = true;
    EXPECT_EQ(view.canSelectAt(30, 40, &radius, &start, &end), 1002);  // no graphical highlights
}

TEST_F(ViewEventsTest, CanSelectAtWithGraphicalHighlights)
{
    capability("graphical_highlights");
    TestView &view = makeTestView();
    showPage(view);
    line(Rectangle(0, 0, 100, 10));
    quorsdk::Position start, end;
    float radius = 5;
    // With the capability, empty space answers 1005 where a book without it answers 1002 for the
    // same point.
    EXPECT_EQ(view.canSelectAt(30, 40, &radius, &start, &end), 1005);  // nothing takes points
    Box *fit = TreeBuilder::add<Box>(root.get(), {}, Rectangle(0, 30, 100, 100), false);
    fit->setId(7);
    fit->pointPositions = true;
    ASSERT_EQ(view.canSelectAt(30, 40, &radius, &start, &end), 1001);
    EXPECT_EQ(start.elementId, 7u);
}

TEST_F(ViewEventsTest, PinchRequestsAreTestedAtThePinchAnchorWhileItIsHeld)
{
    TestView &view = makeTestView();
    showPage(view);
    // The request starts at the root, and the anchor is kept by the view. Without an owner the
    // root would have no way to it.
    set->setOwner(view.asOwner());
    auto *panel = TreeBuilder::add(root.get(), {visible(), {quorsdk::kSym_virtual_panel, TreeBuilder::symbol(quorsdk::kSym_enabled)}});
    panel->setOffsets(10, 20);
    panel->setContentSize(50, 30);
    // A zooming request far from the panel hits it only when moved to the anchor.
    auto hits = [&](int32_t kind) {
        quor::HitRequest request;
        request.kind = kind;
        request.positional = true;
        request.scale = 2;
        // The panel covers 10 to 60 by 20 to 50, so (300, 300) misses it, while the anchor (20,
        // 30) used below is inside.
        request.point.x = 300;
        request.point.y = 300;
        return root->hitTest(request);
    };
    EXPECT_FALSE(hits(quor::kEventPinch));
    view.handleEvent(quor::PinchEvent(20, 30, 2));
    view.handleEvent(quor::PinchEvent(250, 250, 2));  // the first pinch of the gesture holds
    EXPECT_TRUE(hits(quor::kEventPinch));
    EXPECT_TRUE(hits(quor::kEventPinchSwipe));
    // Touches and requests of no kind are tested at their own point, even while an anchor is held.
    EXPECT_FALSE(hits(quor::kEventTouch));
    EXPECT_FALSE(hits(0));
    // A pinch swipe event lets go of the anchor, so the request that hit a moment ago misses
    // again.
    view.handleEvent(quor::PinchSwipeEvent(250, 250, 2));
    EXPECT_FALSE(hits(quor::kEventPinch));
}

TEST_F(ViewEventsTest, RectOfPointsAndPositionQueries)
{
    TestView &view = makeTestView();
    quorsdk::Position a, b;
    // The two points are opposite corners in no particular order: x runs from 4 to 10 and y from
    // 20 to 30, giving a box at (4, 20) of 6 by 10.
    a.value = quorsdk::fromPoint(10, 20);
    b.value = quorsdk::fromPoint(4, 30);
    Rectangle out;
    ASSERT_EQ(view.getRectOfPoints(a, b, &out), 1001);
    EXPECT_FLOAT_EQ(out.x, 4);
    EXPECT_FLOAT_EQ(out.y, 20);
    EXPECT_FLOAT_EQ(out.width, 6);
    EXPECT_FLOAT_EQ(out.height, 10);
    // Fractions of the 16.16 words.
    b.value = quorsdk::fromPoint(10.5, 20.25);
    // The differences are 10.5 - 10 and 20.25 - 20. Working in whole units would turn both into 0.
    ASSERT_EQ(view.getRectOfPoints(a, b, &out), 1001);
    EXPECT_FLOAT_EQ(out.width, 0.5f);
    EXPECT_FLOAT_EQ(out.height, 0.25f);
    // A word offset has no place on the page, so a pair of one point and one word gives no
    // rectangle.
    EXPECT_EQ(view.getRectOfPoints(a, at(3, 4), &out), 1005);
    EXPECT_EQ(view.getRectOfPoints(a, b, nullptr), 1007);

    quorsdk::Position position;
    EXPECT_EQ(view.getPositionAt(1, 2, 0, &position), 1005);
    showPage(view);
    // With a page the view passes the coordinates on and returns the service's code unchanged. The
    // single expected call also shows that the null output below is refused before the service is
    // asked.
    EXPECT_CALL(pageEvents, getPositionAt(_, 1, 2, 3, _)).WillOnce(Return(1002));
    EXPECT_EQ(view.getPositionAt(1, 2, 3, &position), 1002);
    EXPECT_EQ(view.getPositionAt(1, 2, 3, nullptr), 1007);
}

// An end word that the rectangle barely touches is dropped, so a selection does not take in a word
// the reader only brushed.
TEST_F(ViewEventsTest, RangeInRectTrimsABarelyTouchedEndWord)
{
    TestView &view = makeTestView();
    quorsdk::Position from, to;
    EXPECT_EQ(view.getRangeInRect(Rectangle(0, 0, 55, 10), &from, &to), 1005);  // no page
    showPage(view);
    Box *text = line(Rectangle(0, 0, 100, 10));
    text->pointScale = 10;  // a character every 10 units
    text->charWidth = 10;

    // The page is there but nothing lies at y 200, which gives the same code as having no page.
    EXPECT_EQ(view.getRangeInRect(Rectangle(0, 200, 55, 10), &from, &to), 1005);  // no hit
    EXPECT_EQ(view.getRangeInRect(Rectangle(0, 0, 55, 10), nullptr, &to), 1007);

    // Characters 0-5: the word 5-8 is touched by 5 of its 40 units and leaves the range.
    ASSERT_EQ(view.getRangeInRect(Rectangle(0, 0, 55, 10), &from, &to), 1001);
    EXPECT_EQ(from, at(42, 0));
    // The end goes back to the last character of the word before, 3, and not to character 4 in the
    // gap between the words.
    EXPECT_EQ(to, at(42, 3));
    quorsdk::Position aliasFrom, aliasTo;
    ASSERT_EQ(view.getRangeInRectAlias(Rectangle(0, 0, 55, 10), &aliasFrom, &aliasTo), 1001);
    EXPECT_EQ(aliasFrom, from);
    EXPECT_EQ(aliasTo, to);

    // Most of the word covered: it stays.
    ASSERT_EQ(view.getRangeInRect(Rectangle(0, 0, 85, 10), &from, &to), 1001);
    EXPECT_EQ(to, at(42, 8));

    eventBook->navigationCode = 15;
    // The failure from the book's navigation info comes back unchanged and is not turned into one
    // of the view's own codes.
    EXPECT_EQ(view.getRangeInRect(Rectangle(0, 0, 55, 10), &from, &to), 15);
}

// A single click on a custom type goes to the callback and is consumed; the click count decides,
// since the double click below lands on the same point.
TEST_F(ViewEventsTest, ASingleClickOnACustomDecorationCallsBackOnceADoubleClickNever)
{
    auto registry = std::make_shared<quor::DecorationTypeTable>();
    TestView &view = makeTestView();
    document->getDecorationTypes()->add(quor::kDecorationCustom1, SharedPtr<quorsdk::__PropertyList>());
    // The type is added to the document after the view was made, so it is copied into the view's
    // own types by hand.
    view.getDecorationTypes()->copyFrom(*document->getDecorationTypes());
    Decorations callback;
    view.setDecorationCallback(&callback);
    showPage(view);
    auto custom = item(quor::kDecorationCustom1, Rectangle(0, 0, 100, 20));

    EXPECT_TRUE(view.handleEvent(quor::ClickEvent(50, 10, 1)));
    ASSERT_EQ(callback.calls.size(), 1u);
    // The same reference object that the item was given comes back, so an application can
    // recognise its decoration by pointer.
    EXPECT_EQ(callback.calls[0].first, custom->reference);
    EXPECT_EQ(callback.calls[0].second, quor::kEventClick);
    EXPECT_EQ(callback.types[0], uint32_t(quor::kDecorationCustom1));  // the item's own type

    view.handleEvent(quor::ClickEvent(50, 10, 2));
    EXPECT_EQ(callback.calls.size(), 1u);

    // Outside the item: no callback.
    view.handleEvent(quor::ClickEvent(150, 10, 1));
    EXPECT_EQ(callback.calls.size(), 1u);
    (void)registry;
}

// Kind 1 is no custom type here, but the item has a reference. The event is claimed, so nothing
// else acts on it, and the callback hears nothing.
TEST_F(ViewEventsTest, AnUnconfirmedClickOnAnItemWithAReferenceIsConsumedSilently)
{
    TestView &view = makeTestView();
    Decorations callback;
    view.setDecorationCallback(&callback);
    showPage(view);
    item(1, Rectangle(0, 0, 100, 20));
    // At the centre of the end of the item.
    EXPECT_TRUE(view.handleEvent(quor::UnconfirmedClick(100, 10)));
    EXPECT_TRUE(callback.calls.empty());
}

TEST_F(ViewEventsTest, HoverCallsBackOncePerItemAndReleasesTheOldOne)
{
    TestView &view = makeTestView();
    Decorations callback;
    view.setDecorationCallback(&callback);
    showPage(view);
    auto first = item(1, Rectangle(0, 0, 100, 20));
    auto second = item(1, Rectangle(0, 50, 100, 20));
    // An item without rectangles is passed over.
    map->items.insert(map->items.begin(), std::make_shared<quor::DecorationInfoMap::Item>());
    map->items.front()->kind = 1;

    view.handleEvent(HoverEvent(100, 10));
    // The point (101, 11) lies just outside the rectangle, which ends at 100, yet it still counts
    // as the same item and brings no second call.
    view.handleEvent(HoverEvent(101, 11));
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].first, first->reference);

    view.handleEvent(HoverEvent(100, 60));
    // Moving to the second item brings two calls at once: first the release of the old item, then
    // the hover of the new one. A receiver therefore never has two items hovered.
    ASSERT_EQ(callback.calls.size(), 3u);
    EXPECT_EQ(callback.calls[1].first, first->reference);
    EXPECT_EQ(callback.calls[1].second, quor::kEventHoverRelease);
    EXPECT_EQ(callback.calls[2].first, second->reference);
    EXPECT_EQ(callback.calls[2].second, quor::kEventHoverB);
    // The release carries the type of the item left.
    EXPECT_EQ(callback.types, (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(ViewEventsTest, AnUnconsumedDragOnAZoomedPageSetsTheGesture)
{
    TestView &view = makeTestView();
    showPage(view);
    auto handler = std::make_shared<NiceMock<quor::testing::FakePanZoomHandler>>();
    ON_CALL(*handler, isZoomedOrPanned()).WillByDefault(Return(true));
    ON_CALL(pageEvents, getPanZoomHandler(_)).WillByDefault(Return(handler));

    // No handler claimed the drag, but the page is zoomed, so the view consumes it itself and
    // marks a gesture as active.
    EXPECT_TRUE(view.handleEvent(quor::DragEvent(10, 10, 5, 0)));
    EXPECT_TRUE(view.isGestureActive());
    EXPECT_TRUE(view.handleEvent(quor::SwipeEvent(10, 10)));
    EXPECT_FALSE(view.isGestureActive());  // another kind ends it

    ON_CALL(*handler, isZoomedOrPanned()).WillByDefault(Return(false));
    // Without zoom the drag is handed back as not consumed, yet the gesture is still marked
    // active. The return value and the flag are separate answers.
    EXPECT_FALSE(view.handleEvent(quor::DragEvent(10, 10, 5, 0)));
    EXPECT_TRUE(view.isGestureActive());
    view.endGesture(false);
    EXPECT_FALSE(view.isGestureActive());
}

// A page that was never drawn must not answer clicks on decorations, because the reader has not
// seen them. The selection gestures still get the event.
TEST_F(ViewEventsTest, BeforeTheFirstDrawEventsReachOnlyTheSelection)
{
    auto gestures = std::make_shared<NiceMock<quor::testing::FakeSelectionGestureHandler>>();
    ON_CALL(fakes.interaction, createSelectionGestureHandler(_, _, _)).WillByDefault(Return(gestures));
    ON_CALL(fakes.interaction, createSelectionHandler(_, _, _))
        .WillByDefault(Return(std::make_shared<NiceMock<quor::testing::FakeSelectionHandler>>()));
    quor::Settings settings = view_test::validSettings();
    // Selection mode is on so that the view uses the gesture handler expected below.
    settings.setSelectionMode(true);
    TestView &view = makeTestView(settings);
    Decorations callback;
    view.setDecorationCallback(&callback);
    showPage(view);
    item(quor::kDecorationCustom1, Rectangle(0, 0, 100, 20));
    document->getDecorationTypes()->add(quor::kDecorationCustom1, SharedPtr<quorsdk::__PropertyList>());
    view.getDecorationTypes()->copyFrom(*document->getDecorationTypes());
    // Set after showPage, which marks the page as drawn.
    set->drawnMark = 0;

    EXPECT_CALL(*gestures, handleEvent(_, _)).WillOnce(Return(false));
    // The item lies right under the click at (50, 10), so it is the undrawn page that keeps the
    // map from being asked. This expectation takes precedence over the answer set up by the item
    // helper.
    EXPECT_CALL(pageEvents, getDecorationMap(_)).Times(0);
    // False is the gesture handler's own answer, passed on as the result.
    EXPECT_FALSE(view.handleEvent(quor::ClickEvent(50, 10, 1)));
    EXPECT_TRUE(callback.calls.empty());
}

// The view notices a zoom by its effect: the page is zoomed after an event when it was not before,
// or the other way round.
TEST_F(ViewEventsTest, ZoomingThroughAnEventTellsTheHandlers)
{
    auto gestures = std::make_shared<NiceMock<quor::testing::FakeSelectionGestureHandler>>();
    ON_CALL(fakes.interaction, createSelectionGestureHandler(_, _, _)).WillByDefault(Return(gestures));
    quor::Settings settings = view_test::validSettings();
    settings.setSelectionMode(true);
    TestView &view = makeTestView(settings);
    ZoomRecorder recorder;
    view.addNavigationHandler(&recorder);
    showPage(view);
    bool zoomed = false;
    ON_CALL(pageEvents, isZoomed(_)).WillByDefault([&](quor::RenderDocPage &) { return zoomed; });
    // Flips the state while the event is being handled, as a real zoom gesture would. The first
    // event goes from false to true and starts the zoom, the second goes back and ends it.
    ON_CALL(*gestures, handleEvent(_, _)).WillByDefault([&](const quor::ReaderEvent &, const quor::Settings &) {
        zoomed = !zoomed;
        return true;
    });
    view.handleEvent(quor::PinchEvent(10, 10, 2));
    EXPECT_EQ(recorder.started, 1);
    EXPECT_EQ(recorder.ended, 0);
    view.handleEvent(quor::PinchEvent(10, 10, 0.5f));
    EXPECT_EQ(recorder.started, 1);
    EXPECT_EQ(recorder.ended, 1);
}

TEST_F(ViewEventsTest, ZoomNeedsAPanZoomContainerAndABookThatAllowsIt)
{
    TestView &view = makeTestView();
    float zoom = 0;
    // The codes tell the cases apart: 1005 without a page, 1021 with a page that has no pan and
    // zoom handler, 1007 for a missing output.
    EXPECT_EQ(view.setZoom(2), 1005);
    showPage(view);
    EXPECT_EQ(view.setZoom(2), 1021);
    EXPECT_EQ(view.getZoom(&zoom), 1021);
    EXPECT_EQ(view.getZoom(nullptr), 1007);
    int32_t a, b, c, d;
    EXPECT_EQ(view.getZoomViewport(&a, &b, &c, nullptr), 1007);
    // The viewport query answers 1005 for a page without a handler, where setting or reading the
    // zoom answers 1021.
    EXPECT_EQ(view.getZoomViewport(&a, &b, &c, &d), 1005);

    auto handler = std::make_shared<NiceMock<quor::testing::FakePanZoomHandler>>();
    ON_CALL(pageEvents, getPanZoomHandler(_)).WillByDefault(Return(handler));
    EXPECT_CALL(*handler, zoomTo(2.0));
    EXPECT_EQ(view.setZoom(2), 1001);
    ON_CALL(*handler, getZoom()).WillByDefault(Return(1.5));
    EXPECT_EQ(view.getZoom(&zoom), 1001);
    EXPECT_FLOAT_EQ(zoom, 1.5f);
}

TEST_F(ViewEventsTest, AMaximumPageZoomGoesToTheHandlerFirst)
{
    quor::Settings settings = view_test::validSettings();
    settings.setMaxPageZoom(3);
    TestView &view = makeTestView(settings);
    showPage(view);
    auto handler = std::make_shared<quor::testing::FakePanZoomHandler>();
    ON_CALL(pageEvents, getPanZoomHandler(_)).WillByDefault(Return(handler));
    ::testing::InSequence order;
    // The limit has to be in place before the zoom is applied, so the order of the two calls is
    // part of the expectation.
    EXPECT_CALL(*handler, setMaxZoom(3.0));
    EXPECT_CALL(*handler, zoomTo(2.0));
    EXPECT_EQ(view.setZoom(2), 1001);
}

TEST_F(ViewEventsTest, ContinuousPopupProgressionRefusesZoom)
{
    capability("continuous_popup_progression");
    TestView &view = makeTestView();
    showPage(view);
    float zoom;
    int32_t a, b, c, d;
    // There is no handler here either, which would otherwise give 1021. The refusal by the book
    // therefore comes first.
    EXPECT_EQ(view.setZoom(2), 1009);
    EXPECT_EQ(view.getZoom(&zoom), 1009);
    EXPECT_EQ(view.getZoomViewport(&a, &b, &c, &d), 1009);
}

TEST_F(ViewEventsTest, ContentSizeOfTheScaleToFitContainer)
{
    TestView &view = makeTestView();
    int32_t width = -1, height = -1;
    EXPECT_FALSE(view.getContentSize(&width, &height));
    showPage(view);
    // A page without a scale-to-fit container gives no size, and the outputs keep their -1 instead
    // of being set to 0.
    EXPECT_FALSE(view.getContentSize(&width, &height));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);

    Box *fit = TreeBuilder::add<Box>(root.get(),
                                     {{quorsdk::kSym_layout, PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}},
                                     Rectangle(0, 0, 612.9f, 792.4f), false);
    fit->setContentSize(612.9f, 792.4f);
    // The sizes are cut to whole units and not rounded: 612.9 becomes 612 and 792.4 becomes 792.
    ASSERT_TRUE(view.getContentSize(&width, &height));
    EXPECT_EQ(width, 612);
    EXPECT_EQ(height, 792);
    EXPECT_FALSE(view.getContentSize(nullptr, &height));
}

// The fitted box is where the view draws the page: its content, scaled to fit, placed by the
// transforms of the box and its ancestors.
TEST_F(ViewEventsTest, ContentBoundsOfTheScaleToFitContainerInTheView)
{
    TestView &view = makeTestView();
    Rectangle bounds;
    EXPECT_FALSE(view.getContentBounds(&bounds));
    showPage(view);
    EXPECT_FALSE(view.getContentBounds(&bounds));

    struct Case {
        float parentX, parentY;  // the fitted box's parent placed there; none when both are 0
        float x, y, scale;       // the fitted box's own placement and scale
        float width, height;     // its content, scaled
        Rectangle expected;
    } const cases[] = {
        {0, 0, 37.5f, 0, 1.75f, 525, 700, Rectangle(37.5f, 0, 525, 700)},
        {0, 0, 0, 334.2f, 1.5f, 600, 31.5f, Rectangle(0, 334.2f, 600, 31.5f)},
        {10, 20, 37.5f, 0, 1.75f, 525, 700, Rectangle(47.5f, 20, 525, 700)},
        {0, 0, 5, 6, 1, 0, 700, Rectangle()},
    };
    for (const Case &c : cases) {
        // A new page for each case, so the fitted box of the case before is not found again.
        showPage(view);
        quor::Container *holder = root.get();
        if (c.parentX != 0 || c.parentY != 0) {
            Box *parent = TreeBuilder::add<Box>(root.get(), {}, Rectangle(0, 0, 600, 800), false);
            // In the third case the parent's shift adds to the box's own: 10 + 37.5 gives 47.5
            // across and 20 + 0 gives 20 down.
            parent->transform = quor::QuorTransform::makeTranslate(c.parentX, c.parentY);
            holder = parent;
        }
        Box *fit = TreeBuilder::add<Box>(holder,
                                         {{quorsdk::kSym_layout, PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}},
                                         Rectangle(0, 0, c.width, c.height), false);
        // The box is scaled first and then moved, so its own offset is not multiplied by the
        // scale: 37.5 stays 37.5 at scale 1.75.
        quor::QuorTransform::multiply(quor::QuorTransform::makeTranslate(c.x, c.y),
                                      quor::QuorTransform::makeScale(c.scale, c.scale), fit->transform);
        // The size is given as already scaled and is not multiplied again: 525 by 700 at scale
        // 1.75 comes back as 525 by 700.
        fit->setContentSize(c.width, c.height);
        bounds = Rectangle();
        const bool found = view.getContentBounds(&bounds);
        // The last case has content of width 0. It finds nothing and leaves the rectangle empty,
        // although the container is there.
        EXPECT_EQ(found, c.expected.width > 0) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(bounds.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(bounds.y, c.expected.y) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(bounds.width, c.expected.width) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(bounds.height, c.expected.height) << c.x << "," << c.y;
    }
    EXPECT_FALSE(view.getContentBounds(nullptr));
}

// An element's size is its point box, the box its point positions are percentages of; the
// selection's region frame takes it rather than the element's hit bounds.
TEST_F(ViewEventsTest, TheElementSizeIsThePointBoxOfTheElementHoldingThePosition)
{
    TestView &view = makeTestView();
    int32_t width = -1, height = -1;
    EXPECT_EQ(view.getElementSize(at(7, 0), &width, &height), 1005);  // no page
    showPage(view);
    Box *image = TreeBuilder::add<Box>(root.get(), {}, Rectangle(10, 30, 50, 40), false);
    // The hit bounds are 50 by 40 and the content 612.9 by 792.4, so the answers below show which
    // of the two is taken.
    image->setId(7);
    image->setContentSize(612.9f, 792.4f);
    // An element that is not on the page gives the same code as having no page and leaves both
    // outputs as they were.
    EXPECT_EQ(view.getElementSize(at(8, 0), &width, &height), 1005);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(view.getElementSize(at(7, 0), nullptr, &height), 1007);
    EXPECT_EQ(view.getElementSize(at(7, 0), &width, nullptr), 1007);
    quorsdk::Position point;
    point.elementId = 7;
    // The point's value plays no part in the size; the element id alone picks the box. The
    // fractions are cut off, as in getContentSize.
    point.value = quorsdk::fromPoint(40, 60);
    ASSERT_EQ(view.getElementSize(point, &width, &height), 1001);
    EXPECT_EQ(width, 612);
    EXPECT_EQ(height, 792);

    std::unique_ptr<quor::SelectionHost> host = quor::makeViewSelectionHost(&view);
    int32_t w = -1, h = -1;
    quor::QuorTransform toView, zoomed;
    // Starts as true, so the false expected below must have been written by the call.
    bool isZoomed = true;
    ASSERT_TRUE(host->getElementFrame(7, w, h, toView, zoomed, isZoomed));
    EXPECT_EQ(w, 612);
    EXPECT_EQ(h, 792);
    EXPECT_FALSE(isZoomed);
    EXPECT_FALSE(host->getElementFrame(8, w, h, toView, zoomed, isZoomed));
}

// The view's answers to its selection handler over a page of two lines, a picture that
// takes point positions and an image element.
TEST_F(ViewEventsTest, TheSelectionHostAnswersFromThePageOnScreen)
{
    TestView &view = makeTestView();
    showPage(view);
    Box *first = line(Rectangle(0, 0, 100, 10));
    first->charWidth = 10;
    Box *second = line(Rectangle(0, 50, 100, 10), 43);
    second->charWidth = 10;
    Box *picture = TreeBuilder::add<Box>(root.get(), {}, Rectangle(0, 100, 200, 100), false);
    picture->setId(7);
    picture->pointPositions = true;
    // The point box that the percentages further down refer to.
    picture->setContentSize(200, 100);
    TreeBuilder::add<quor::testing::TestContainer>(root.get(), {}, 2u)->setId(9);

    std::unique_ptr<quor::SelectionHost> host = quor::makeViewSelectionHost(&view);
    EXPECT_TRUE(host->hasPage());
    EXPECT_TRUE(host->isPageDisplayed());
    set->drawnMark = 0;
    // The page is still there but not displayed: having a page and having drawn it are two
    // questions.
    EXPECT_FALSE(host->isPageDisplayed());
    set->drawnMark = 1;
    EXPECT_TRUE(host->isImageElement(9));
    EXPECT_FALSE(host->isImageElement(42));
    EXPECT_FALSE(host->isImageElement(99));

    // Selectable content within the radius; empty space within it finds nothing.
    quorsdk::Position start, end;
    // The line ends at y 10, so y 12 is within 5. At y 30 both lines are 20 units away, and the
    // host finds nothing.
    ASSERT_EQ(host->hitTestSelectable(30, 12, 5, start, end), 1001);
    EXPECT_EQ(start, first->at(30));
    EXPECT_NE(host->hitTestSelectable(30, 30, 5, start, end), 1001);

    // The nearest at any distance, or the nearest point of one element.
    ASSERT_TRUE(host->hitTestNearest(30, 20, 0, start, end));
    EXPECT_EQ(start, first->at(30));
    ASSERT_TRUE(host->hitTestNearest(30, 20, 43, start, end));
    EXPECT_EQ(start, second->at(30));
    EXPECT_FALSE(host->hitTestNearest(30, 20, 99, start, end));

    // A range's rectangles with the indices of its two ends.
    struct Case {
        quorsdk::Position from, to;
        std::vector<float> lefts;
        uint32_t firstIndex, lastIndex;
    } const cases[] = {
        {at(42, 1), at(42, 3), {10, 20, 30}, 0, 2},
        {at(43, 5), at(43, 5), {50}, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<Rectangle> rects;
        // Both start at 7, so an index of 0 in the results was written by the call and not left
        // over.
        uint32_t firstIndex = 7, lastIndex = 7;
        host->getRangeRects(c.from, c.to, rects, firstIndex, lastIndex);
        // With characters 10 units wide, offsets 1 to 3 start at 10, 20 and 30, and the ends are
        // rectangles 0 and 2. A range of one character has both its ends in rectangle 0.
        std::vector<float> lefts;
        for (const Rectangle &r : rects) lefts.push_back(r.x);
        EXPECT_EQ(lefts, c.lefts) << c.from.elementId;
        EXPECT_EQ(firstIndex, c.firstIndex) << c.from.elementId;
        EXPECT_EQ(lastIndex, c.lastIndex) << c.from.elementId;
    }

    // Two point positions: one rectangle in percent of the picture's point box.
    quorsdk::Position topLeft, bottomRight;
    topLeft.elementId = bottomRight.elementId = 7;
    topLeft.value = quorsdk::fromPoint(10, 20);
    bottomRight.value = quorsdk::fromPoint(50, 60);
    std::vector<Rectangle> area;
    uint32_t firstIndex = 7, lastIndex = 7;
    host->getRangeRects(topLeft, bottomRight, area, firstIndex, lastIndex);
    ASSERT_EQ(area.size(), 1u);
    // The points are percentages of the 200 by 100 point box: 10 percent of 200 is 20 and 20
    // percent of 100 is 20. The spans of 40 percent each give 80 and 40.
    EXPECT_FLOAT_EQ(area[0].x, 20);
    EXPECT_FLOAT_EQ(area[0].y, 20);
    EXPECT_FLOAT_EQ(area[0].width, 80);
    EXPECT_FLOAT_EQ(area[0].height, 40);
    EXPECT_EQ(firstIndex, 0u);
    EXPECT_EQ(lastIndex, 0u);

    // A transient highlighter's ranges.
    quorsdk::__PositionSet ranges;
    quorsdk::PositionSpan span;
    span.start = at(42, 2);
    // The extent counts characters: starting at 2 with an extent of 2 covers 2 and 3, so the
    // rectangles begin at 20 and 30. The ranges above name their last character instead.
    span.extent.tagged.setWord(2);
    ranges.add(span);
    std::vector<Rectangle> highlighted;
    host->getRangeSetRects(ranges, highlighted);
    std::vector<float> lefts;
    for (const Rectangle &r : highlighted) lefts.push_back(r.x);
    EXPECT_EQ(lefts, (std::vector<float>{20, 30}));
}

TEST_F(ViewEventsTest, OpeningAViewerClosesTheOpenOne)
{
    TestView &view = makeTestView();
    EXPECT_FALSE(view.openComponentViewer(5, nullptr));  // no page
    showPage(view);
    ASSERT_TRUE(view.openComponentViewer(5, nullptr));
    EXPECT_FALSE(factory.lastFromViewer);
    ASSERT_TRUE(view.getViewer());
    // The view holds one viewer at a time: opening the second destroys the first exactly once.
    ASSERT_TRUE(view.openComponentViewer(6, nullptr));
    ASSERT_EQ(factory.destroyed.size(), 2u);
    EXPECT_EQ(factory.destroyed[0], 1);
    EXPECT_EQ(factory.destroyed[1], 0);

    // A viewer opening one of its own is a viewer itself; closing the view's viewer closes both.
    FakeViewer *viewer = static_cast<FakeViewer *>(view.getViewer());
    // A viewer is a view as well and cannot open anything before it has a page, just like the view
    // at the start of this test.
    viewer->show(quor::DocumentPage(set));
    ASSERT_TRUE(viewer->openComponentViewer(7, nullptr));
    EXPECT_TRUE(factory.lastFromViewer);
    view.closeViewer();
    // Each viewer closes its own, so closing the outer one takes the nested one along and nothing
    // is left open behind it.
    EXPECT_EQ(factory.destroyed[1], 1);
    EXPECT_EQ(factory.destroyed[2], 1);
}

// Three things are needed in turn: content with that id, a resource name for it, and its bounds
// for the viewer to start from. A failure at either of the first two gives 1002.
TEST_F(ViewEventsTest, OpenImageAtNeedsAnImageWithAResource)
{
    TestView &view = makeTestView();
    showPage(view);
    Box *content = line(Rectangle(1, 2, 3, 4), 9);
    EXPECT_EQ(view.openImageAt(9), 1002);  // no content found
    ON_CALL(pageEvents, findContent(_, 9)).WillByDefault(Return(content));
    EXPECT_EQ(view.openImageAt(9), 1002);  // not an image
    ON_CALL(pageEvents, getImageResourceName(_, _)).WillByDefault([](quor::Container &, std::string &out) {
        out = "pic.png";
        return true;
    });
    // This rectangle reaches the factory as the start rectangle, which the width of 3 below
    // confirms.
    ON_CALL(pageEvents, getBorderBounds(_)).WillByDefault(Return(Rectangle(1, 2, 3, 4)));
    EXPECT_EQ(view.openImageAt(9), 1001);
    EXPECT_EQ(factory.imageContent, 9);
    EXPECT_EQ(factory.imageName, "pic.png");
    EXPECT_FLOAT_EQ(factory.imageRect.width, 3);
    EXPECT_TRUE(view.getViewer());
}

TEST_F(ViewEventsTest, AZoomTargetUnderThePointOpensAsAViewer)
{
    TestView &view = makeTestView();
    ZoomRecorder recorder;
    view.addNavigationHandler(&recorder);
    EXPECT_FALSE(view.openZoomTargetAt(nullptr, 1, 1));
    showPage(view);
    // A page alone is not enough; the mock's default answer finds no target under the point.
    EXPECT_FALSE(view.openZoomTargetAt(nullptr, 1, 1));
    // The target's state shares the root of the whole page; only its key sets it apart.
    set->addPage(quor::PageStateSet::StateKey(8, 1), root);
    ON_CALL(pageEvents, findZoomTargetAt(_, 1, 1, _)).WillByDefault([](quor::RenderDocPage &, float, float, int32_t *key) {
        key[0] = 8;
        key[1] = 1;
        return true;
    });
    EXPECT_TRUE(view.openZoomTargetAt(nullptr, 1, 1));
    // The open is announced once, and it happens by switching the page's set to the target's key.
    // The viewer factory is not involved in what is checked here.
    EXPECT_EQ(recorder.opened, 1);
    EXPECT_EQ(set->getCurrentKey(), quor::PageStateSet::StateKey(8, 1));
}

TEST_F(ViewEventsTest, ExtraSelectionHandlersJoinTheViewState)
{
    TestView &view = makeTestView();
    // The output is checked first, so no handler is made that nobody could receive.
    EXPECT_EQ(view.createSelectionHandler(nullptr), 1007);
    auto handler = std::make_shared<NiceMock<quor::testing::FakeSelectionHandler>>();
    EXPECT_CALL(fakes.interaction, createSelectionHandler(&view, 0, true)).WillOnce(Return(handler));
    quor::ISelectionHandler *out = nullptr;
    ASSERT_EQ(view.createSelectionHandler(&out), 1001);
    // The caller gets a plain pointer while the view's state keeps the handler among its extra
    // selections, and thereby alive.
    EXPECT_EQ(out, handler.get());
    EXPECT_TRUE(view.getState()->multiSelectionOn.load());
    ASSERT_EQ(view.getState()->extraSelections.size(), 1u);
}

TEST_F(ViewEventsTest, FixedLayoutSizeNeedsOutputs)
{
    TestView &view = makeTestView();
    int32_t width = 0;
    EXPECT_EQ(view.getFixedLayoutSize(1, &width, nullptr), 1007);
}

TEST_F(ViewEventsTest, NullOutputsOfTheRangeQueriesAreRefused)
{
    TestView &view = makeTestView();
    showPage(view);
    // A page with a matching line is in place, so the missing output is the one reason left for
    // each refusal.
    line(Rectangle(0, 0, 100, 10));
    quorsdk::Position position;
    quor::IClientIterator<Rectangle> *begin = nullptr;
    EXPECT_EQ(view.getRangeAroundRect(Rectangle(0, 0, 50, 10), &position, nullptr), 1007);
    EXPECT_EQ(view.getRangeAroundRect(Rectangle(0, 0, 50, 10), nullptr, &position), 1007);
    EXPECT_EQ(view.getRangeRects(at(42, 0), at(42, 3), &begin, nullptr), 1007);
    EXPECT_EQ(view.getRangeRects(at(42, 0), at(42, 3), nullptr, &begin), 1007);
}

TEST_F(ViewEventsTest, RangeAroundARectangleTakesTheLineAboveIt)
{
    TestView &view = makeTestView();
    showPage(view);
    Box *text = line(Rectangle(0, 0, 100, 10));
    text->pointScale = 10;
    text->charWidth = 10;
    quorsdk::Position from, to;
    // No line overlaps it across.
    EXPECT_EQ(view.getRangeAroundRect(Rectangle(200, 100, 80, 4), &from, &to), 1005);
    // A rectangle just under the line: characters 0 to 8.
    ASSERT_EQ(view.getRangeAroundRect(Rectangle(0, 11, 85, 4), &from, &to), 1001);
    EXPECT_EQ(from, at(42, 0));
    EXPECT_EQ(to, at(42, 8));
}

TEST_F(ViewEventsTest, RangeRectanglesComeAsCountedIterators)
{
    TestView &view = makeTestView();
    quor::IClientIterator<Rectangle> *begin = nullptr, *end = nullptr;
    EXPECT_EQ(view.getRangeRects(at(42, 0), at(42, 3), &begin, &end), 1005);  // no page
    showPage(view);
    Box *text = line(Rectangle(0, 0, 100, 10));
    text->charWidth = 10;
    ASSERT_EQ(view.getRangeRects(at(42, 1), at(42, 3), &begin, &end), 1001);
    std::vector<float> lefts;
    // The loop runs until the iterator equals the end one. The end itself holds no rectangle to
    // read.
    for (quor::IClientIterator<Rectangle> *it = begin; it->differs(*end); it = it->next()) lefts.push_back(it->get()->x);
    EXPECT_EQ(lefts, (std::vector<float>{10, 20, 30}));
    // The caller gets a reference on each of the two iterators and has to give back both.
    begin->release();
    end->release();
}

TEST_F(ViewEventsTest, ZoomedNavigationStepsThroughTargetsWithTheReadingDirection)
{
    TestView &view = makeTestView();
    showPage(view);
    view.setZoomedNavigation(true);
    set->setReady(true);
    ON_CALL(pageEvents, getZoomGesture(_, _)).WillByDefault(Return(quor::kZoomGestureForward));
    // No zoom target to step to: not consumed by the step; a drag towards it turns the page.
    EXPECT_FALSE(view.handleEvent(quor::DragEvent(10, 10, -5, 0)));

    // Unready while preloading: consumed at once.
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    // A second view of the same document. Showing a page on it replaces the fixture's set, so the
    // ready flag below belongs to this view's page.
    TestView &preloading = makeTestView(settings);
    showPage(preloading);
    preloading.setZoomedNavigation(true);
    set->setReady(false);
    // The touch is swallowed while the page is not ready, so nothing acts on contents still being
    // loaded.
    EXPECT_TRUE(preloading.handleEvent(quor::TouchEvent(10, 10)));
}

TEST_F(ViewEventsTest, LeavingAZoomTargetOnAPanelBook)
{
    capability("quor_publisher_panels");
    TestView &view = makeTestView();
    showPage(view);
    set->addPage(quor::PageStateSet::StateKey(8, 1), root);
    // Selecting the target's key makes the view count as inside a zoom target; adding the state
    // alone does not select it.
    set->selectState(quor::PageStateSet::StateKey(8, 1));
    set->setReady(true);
    view.setZoomedNavigation(true);
    EXPECT_TRUE(view.isInZoomTarget());
    ON_CALL(pageEvents, getZoomGesture(_, _)).WillByDefault(Return(quor::kZoomGestureNone));
    // No zoom gesture is recognised for this click, and still it is claimed, so it cannot fall
    // through to other handling while a target is open.
    EXPECT_TRUE(view.handleEvent(quor::UnconfirmedClick(1, 1)));  // consumed on such a book
    ON_CALL(pageEvents, getZoomGesture(_, _)).WillByDefault(Return(quor::kZoomGestureLeave));
    EXPECT_TRUE(view.handleEvent(quor::ClickEvent(1, 1)));
    // Leaving undoes three things together: the set goes back to the whole page, zoomed navigation
    // is switched off, and the view is no longer in a target.
    EXPECT_TRUE(set->getCurrentKey().isWholePage());
    EXPECT_FALSE(view.isZoomedNavigation());
    EXPECT_FALSE(view.isInZoomTarget());
}

TEST_F(ViewEventsTest, DecorationRefreshesCountAndAResetTakesTheDocumentsStyle)
{
    TestView &view = makeTestView();
    SharedPtr<quorsdk::__PropertyList> documentStyle = quorsdk::__PropertyList::create(nullptr);
    SharedPtr<quorsdk::__PropertyList> viewStyle = quorsdk::__PropertyList::create(nullptr);
    document->getDecorationTypes()->add(quor::kDecorationCustom2, documentStyle);
    // Taken as a baseline after the setup, since earlier steps may have counted already. Each
    // change below must add exactly 1.
    int32_t revision = view.getDecorationRevision().second;

    quor::HighlightStyleTable styles;
    styles.emplace_back(static_cast<int32_t>(quor::kDecorationCustom2), viewStyle);
    EXPECT_TRUE(view.applyDecorationStyles(true, styles));
    EXPECT_EQ(view.getDecorationRevision().second, revision + 1);
    // Compared by pointer, so the view has to use the very style it was given, although the
    // document has another one for the same type.
    EXPECT_EQ(view.getDecorationTypes()->find(quor::kDecorationCustom2).get(), viewStyle.get());

    view.resetDecorationStyle(static_cast<int32_t>(quor::kDecorationCustom2));
    EXPECT_EQ(view.getDecorationRevision().second, revision + 2);
    // The document's style was left untouched by the view's own one, so a reset can go back to it.
    EXPECT_EQ(view.getDecorationTypes()->find(quor::kDecorationCustom2).get(), documentStyle.get());
    view.invalidateDecorations();
    EXPECT_EQ(view.getDecorationRevision().second, revision + 3);
}

// Over a real text book: the object's layout and fixed size.
TEST(ViewFixedLayoutSize, AScaleToFitObjectNeedsBothSizes)
{
    // Made before the book and the view, and so destroyed after them.
    quor::testing::FakeServiceSet<NiceMock> fakes;
    // Paired with terminate at the end. The block between them makes sure that the book, the view
    // and the temporary file are gone before the factory shuts down.
    quorsdk::BookFactory::initialize();
    {
        folimor_test::TempDir dir("folimor-view-events");
        std::string path = dir.file("book.ion");
        folimor_test::TempDir::write(
            path,
            "ZunaroDigitalBook\n"
            "structure::{ulx_id:zero, type:container, layout:scale_fit, fixed_width:0, fixed_height:600}\n"
            "structure::{ulx_id:sized, type:container, layout:scale_fit, fixed_width:400, fixed_height:600}\n"
            "structure::{ulx_id:plain, type:container, fixed_width:400, fixed_height:600}\n"
            "section::{section_name:s1, page_templates:[{ulx_id:sized}]}\n"
            "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n");
        SharedPtr<quorsdk::IDigitalBook> book;
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
        // The view takes objects by symbol id, so the names written in the book are looked up in
        // its own symbol table.
        auto symbol = [&](const char *name) { return static_cast<int32_t>(book->getSymbolTable()->findSymbol(name, -1)); };
        quor::Document *document = new quor::Document(book);
        {
            // Held in a block of its own, so the view is destroyed before the document is closed.
            std::unique_ptr<quor::DocRenderImpl> view(
                new quor::DocRenderImpl(view_test::validSettings(), *document, document->getReadingOrder()));
            int32_t width = 0, height = 0;
            // A width of 0 counts as missing, even though the object has the right layout and a
            // height.
            EXPECT_EQ(view->getFixedLayoutSize(symbol("zero"), &width, &height), 1005);
            // Both sizes are there, but without the scale-to-fit layout they do not count as a
            // fixed size.
            EXPECT_EQ(view->getFixedLayoutSize(symbol("plain"), &width, &height), 1005);
            ASSERT_EQ(view->getFixedLayoutSize(symbol("sized"), &width, &height), 1001);
            EXPECT_EQ(width, 400);
            EXPECT_EQ(height, 600);
            // For an id the book does not have, only the failure matters; which code it gives is
            // left open.
            EXPECT_NE(view->getFixedLayoutSize(987654, &width, &height), 1001);
        }
        EXPECT_EQ(document->close(), 1001);
        // Drops the test's own reference while the factory is still initialised; the pointer
        // itself would go at the end of the block.
        book.reset();
    }
    quorsdk::BookFactory::terminate();
}

}  // namespace
