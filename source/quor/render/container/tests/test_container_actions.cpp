/*
 * Checks how a pointer event becomes an effect on a page: the action key it gives, the link it
 * follows and the hit its dispatch applies, along with the image chosen for a resource and the
 * storing of ordinals. The link tests use a page over a fake book whose anchors sit in a map, and
 * a followed link ends either in the view's goToPosition or in the navigation handler, both of
 * which record what they receive. That path needs attachView first, because the view is reached
 * through the owner of the page's state set. The dispatch tests swap in a page with a preset hit
 * result, so what reaches the event source can be compared with it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BookPositionInfo.h"
#include "PropertyList.h"
#include "interface/DocumentRender.h"
#include "interface/ReaderEvent.h"
#include "render/container/ContainerActions.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/tests/ViewFixtures.h"
#include "services/testing/TreeBuilder.h"

namespace {

using ::testing::_;
using ::testing::Return;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

// Anchors and resource properties by id.
class LinkContent : public view_test::Content {
public:
    // Returns 0 after copying the record. An unknown id or a null out gives 2 and writes nothing,
    // which is what the unknown anchor case of the link tests relies on.
    int getAnchor(uint32_t id, quorsdk::AnchorRecord *out) override
    {
        auto found = anchors.find(id);
        if (found == anchors.end() || !out) return 2;
        *out = found->second;
        return 0;
    }
    // Hands out the stored list itself through the shared pointer, so a change made through out
    // would show up in the map. On a miss the result is 2 and out keeps its earlier value.
    int getResourceProperties(SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID id) override
    {
        auto found = resources.find(id);
        if (found == resources.end()) return 2;
        out = found->second;
        return 0;
    }
    std::map<uint32_t, quorsdk::AnchorRecord> anchors;
    std::map<quorsdk::SymbolID, SharedPtr<quorsdk::__PropertyList>> resources;
};

class LinkBook : public view_test::Book {
public:
    // One assignment sets both pointers. The base's content owns the object and links is a bare
    // typed alias to it, good for as long as content is not replaced.
    LinkBook() { content = SharedPtr<view_test::Content>(links = new LinkContent); }
    LinkContent *links;
};

// A view that records where it was asked to go.
class LinkView : public quor::DocRenderImpl {
public:
    using DocRenderImpl::DocRenderImpl;
    // Does not call the base, so no real navigation takes place. The return value is whatever the
    // test put in answer, which lets a test play a view that refuses to move.
    bool goToPosition(const quorsdk::Position &position) override
    {
        wentTo.push_back(position.elementId);
        return answer;
    }
    std::vector<uint32_t> wentTo;
    bool answer = true;
};

// Each callback appends to calls and to pages, so the same index in both vectors describes the
// same callback. The pages are bare pointers meant for comparing identity and keep nothing alive.
class LinkRecorder : public quor::Callbacks::Navigation::Handler {
public:
    void beforeGoToLink(const quor::DocumentPage &page) override
    {
        calls.push_back("before");
        pages.push_back(page.getRenderDocPage().get());
    }
    void goToLink(const quor::DocumentPage &page, const char *target) override
    {
        calls.push_back(std::string("go ") + (target ? target : "(null)"));
        pages.push_back(page.getRenderDocPage().get());
    }
    std::vector<std::string> calls;
    std::vector<quor::RenderDocPage *> pages;
};

// Joins a 400 by 600 page, a fake book and a page state set. Without attachView the set has no
// owner from this fixture, so key look-ups can be tested but links have no view to go to.
class ActionTest : public view_test::ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        links = SharedPtr<LinkBook>(new LinkBook);
        // The base's book and this class's links share one object. The typed pointer is kept
        // because the anchor and resource maps are reached through it.
        book = links;
        page = std::shared_ptr<quor::RenderDocPage>(TreeBuilder::add<quor::RenderDocPage>(nullptr));
        page->setContentSize(400, 600);
        page->setBook(book.get());
        set = std::make_shared<quor::PageStateSet>();
        // Ties the page to the set, so that an owner given to the set later can be found from the
        // page and its children.
        set->setPage(page, quor::PageStateSet::StateKey());
    }
    // The fixture's page and set are let go before the base tears down, while links still keeps
    // the book alive that the page was pointed at.
    void TearDown() override
    {
        page.reset();
        set.reset();
        ViewTest::TearDown();
    }
    // Opens the document, adds a recording view and makes it the owner of the page's set. The
    // views vector owns the view, so the returned reference is good only while that element
    // exists.
    LinkView &attachView()
    {
        open();
        // The constructor dereferences document, so open() has to come first.
        views.emplace_back(new LinkView(view_test::validSettings(), *document, document->getReadingOrder()));
        LinkView &view = static_cast<LinkView &>(*views.back());
        set->setOwner(view.asOwner());
        view.addNavigationHandler(&recorder);
        return view;
    }
    quor::Container *linked(uint32_t anchor)
    {
        return TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(anchor)}});
    }
    // Element 0 stands for an anchor without a position. A null uri leaves the record without a
    // property list, while an empty one still creates a list holding an empty string, so the two
    // cases can be tested apart. Adding an id again replaces its record.
    void addAnchor(uint32_t id, uint32_t element, const char *uri)
    {
        quorsdk::AnchorRecord record;
        record.position.elementId = element;
        if (uri) {
            record.properties = quorsdk::__PropertyList::create(nullptr);
            record.properties->setProperty(quorsdk::kSym_uri, PropertyValue::makeString(book->strings, uri, -1), false);
        }
        links->links->anchors[id] = record;
    }

    SharedPtr<LinkBook> links;
    std::shared_ptr<quor::RenderDocPage> page;
    std::shared_ptr<quor::PageStateSet> set;
    LinkRecorder recorder;
};

// Builds a request directly, without a hit test. The local point and the event's point get the
// same x; a test that needs them to differ overwrites one afterwards.
quor::HitRequest tapAt(float x, int32_t kind = quor::kEventClick)
{
    quor::HitRequest request;
    request.kind = kind;
    request.positional = true;
    request.point.x = x;
    request.eventPoint.x = x;
    return request;
}

// The page is 400 wide, so its quarters end at 100 and 300. The comparison is strict: 80 lies in
// the left zone and 320 in the right one, while exactly 100 or 300 gives no action.
TEST_F(ActionTest, TapsChooseTheZoneOfTheirQuarterOfThePage)
{
    quor::Container *child = TreeBuilder::add(page.get());
    const struct {
        float x;
        const quor::EventActionKey *key;
    } cases[] = {{80, &quor::leftZoneActionKey()},   // 20%
                 {320, &quor::rightZoneActionKey()}, // 80%
                 {200, &quor::noActionKey()},        // 50%
                 {100, &quor::noActionKey()},        // the quarter itself is no zone
                 {300, &quor::noActionKey()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        // Keys are compared by address because the left, right and empty keys all have property 0
        // and could not be told apart by it. The child and the page must agree, since the zone is
        // measured on the page.
        EXPECT_EQ(&quor::getEventActionProperty(tapAt(c.x), *child), c.key);
        EXPECT_EQ(&quor::getEventActionProperty(tapAt(c.x), *page), c.key);
    }
    // The zone keys name no property, so a look-up with them finds nothing.
    EXPECT_EQ(quor::leftZoneActionKey().property, 0u);
    EXPECT_EQ(quor::rightZoneActionKey().property, 0u);
    EXPECT_EQ(quor::noActionKey().property, 0u);
    EXPECT_NE(&quor::leftZoneActionKey(), &quor::rightZoneActionKey());

    // Off a page a tap has no zone.
    std::unique_ptr<quor::Container> loose(TreeBuilder::add(nullptr));
    EXPECT_EQ(&quor::getEventActionProperty(tapAt(10), *loose), &quor::noActionKey());
}

// The child starts at 300, so an event at 350 has the local x 50. Taken from the local point the
// zone would be the left one, as 50 is below 100; the event's own 350 is above 300 and gives the
// right one.
TEST_F(ActionTest, TheZoneComesFromTheEventsPointNotTheWalksLocalOne)
{
    // A child far to the right: the walk's point in it is small, the event's is not.
    quor::Container *right = TreeBuilder::add(page.get());
    right->setPosition(300, 0);
    quor::HitRequest tap = tapAt(350);
    tap.point.x = 50;
    EXPECT_EQ(&quor::getEventActionProperty(tap, *right), &quor::rightZoneActionKey());

    // The page's events carry their point through.
    quor::HitRequest fromEvent;
    quor::hitTestPageEvent(*page, quor::ClickEvent(390, 10), fromEvent);
    EXPECT_FLOAT_EQ(fromEvent.eventPoint.x, 390);
    EXPECT_EQ(&quor::getEventActionProperty(fromEvent, *right), &quor::rightZoneActionKey());
    quor::HitRequest drag;
    // The drag starts at 10, inside the left quarter, yet its delta of -6 gives the right zone:
    // for a drag the direction decides and not the place.
    quor::hitTestPageEvent(*page, quor::DragEvent(10, 10, -6, 2), drag);
    EXPECT_TRUE(drag.hasDirection);
    EXPECT_FLOAT_EQ(drag.delta.x, -6);
    EXPECT_EQ(&quor::getEventActionProperty(drag, *right), &quor::rightZoneActionKey());
}

// A double tap gives the activate key wherever it lands, even off a page. A drag goes by the sign
// of its horizontal delta: 5 gives the left zone, -5 the right one and 0 none.
TEST_F(ActionTest, ADoubleTapActivatesAndMovesGiveTheZoneTheyComeFrom)
{
    std::unique_ptr<quor::Container> loose(TreeBuilder::add(nullptr));
    for (float x : {10.0f, 200.0f, 390.0f}) {
        EXPECT_EQ(&quor::getEventActionProperty(tapAt(x, quor::kEventDoubleClick), *page), &quor::activateActionKey());
        EXPECT_EQ(&quor::getEventActionProperty(tapAt(x, quor::kEventDoubleClick), *loose), &quor::activateActionKey());
    }
    EXPECT_EQ(quor::activateActionKey().property, quorsdk::kSym_activate);

    const struct {
        float dx;
        const quor::EventActionKey *key;
    } moves[] = {{5, &quor::leftZoneActionKey()}, {-5, &quor::rightZoneActionKey()}, {0, &quor::noActionKey()}};
    for (const auto &m : moves) {
        quor::HitRequest drag = tapAt(10, quor::kEventDrag);
        drag.hasDirection = true;
        drag.delta.x = m.dx;
        EXPECT_EQ(&quor::getEventActionProperty(drag, *page), m.key) << m.dx;
        // With the flag off the delta is still set but must not count, so a drag of 5 or -5 gives
        // no action too.
        drag.hasDirection = false;
        EXPECT_EQ(&quor::getEventActionProperty(drag, *page), &quor::noActionKey()) << m.dx;
    }
}

// Anchor 700 exists, but the container has no link property that names it. The result must then be
// zero throughout, the two words included.
TEST_F(ActionTest, AContainerWithoutALinkIsNotFollowed)
{
    LinkView &view = attachView();
    addAnchor(700, 42, nullptr);
    quor::Container *plain = TreeBuilder::add(page.get());
    quor::LinkResult result = quor::activateLink(*plain, tapAt(10));
    EXPECT_EQ(result.handled, 0);
    EXPECT_EQ(result.words[0], 0u);
    EXPECT_EQ(result.words[1], 0u);
    EXPECT_TRUE(view.wentTo.empty());
    EXPECT_TRUE(recorder.calls.empty());
}

// The anchor carries both element 42 and a uri, and the position wins.
TEST_F(ActionTest, AnAnchorWithAPositionMovesTheView)
{
    LinkView &view = attachView();
    addAnchor(700, 42, "https://example.com/ignored");
    quor::Container *child = linked(700);
    EXPECT_EQ(quor::activateLink(*child, tapAt(10)).handled, 1);
    ASSERT_EQ(view.wentTo.size(), 1u);
    EXPECT_EQ(view.wentTo[0], 42u);
    EXPECT_TRUE(recorder.calls.empty());  // the uri is not used when there is a position

    // The view's answer is the handled byte.
    view.answer = false;
    EXPECT_EQ(quor::activateLink(*child, tapAt(10)).handled, 0);
    // The refused move was still put to the view, so the second entry shows that handled came from
    // the view's answer and not from skipping the call.
    EXPECT_EQ(view.wentTo.size(), 2u);
}

// Element 0 sends the link to the navigation handler. The callbacks must come in the order before,
// then go, each with the page that holds the container, and the link counts as handled although
// neither callback returns a value.
TEST_F(ActionTest, AnAnchorWithoutAPositionHandsItsUriUnchangedToBothCallbacks)
{
    LinkView &view = attachView();
    // The host filters schemes; the renderer passes whatever the book says.
    for (const char *uri : {"https://example.com/a?b=c#d", "javascript:alert(1)", "mailto:x@y"}) {
        SCOPED_TRACE(uri);
        // The recorder lives for the whole test. Without clearing it, the second uri would be
        // compared with four recorded calls instead of two.
        recorder.calls.clear();
        recorder.pages.clear();
        addAnchor(701, 0, uri);
        quor::Container *child = linked(701);
        EXPECT_EQ(quor::activateLink(*child, tapAt(10)).handled, 1);
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"before", std::string("go ") + uri}));
        EXPECT_EQ(recorder.pages, (std::vector<quor::RenderDocPage *>{page.get(), page.get()}));
    }
    EXPECT_TRUE(view.wentTo.empty());
}

// Runs one good link through the other event kinds first. The click at the end follows the same
// link, which shows that the refusals came from the kind and not from a broken anchor.
TEST_F(ActionTest, OnlyASingleTapFollowsALink)
{
    LinkView &view = attachView();
    addAnchor(706, 0, "https://example.com/once");
    quor::Container *child = linked(706);
    for (int32_t kind : {quor::kEventTouch, quor::kEventUnconfirmedClick, quor::kEventDoubleClick, quor::kEventHold,
                         quor::kEventHoldRelease, quor::kEventDrag, quor::kEventSwipe, quor::kEventPinch,
                         quor::kEventHoverRelease}) {
        EXPECT_EQ(quor::activateLink(*child, tapAt(10, kind)).handled, 0) << kind;
    }
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(quor::activateLink(*child, tapAt(10)).handled, 1);
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_TRUE(view.wentTo.empty());
}

// Goes through the page's hit test instead of calling activateLink, so finding the container and
// following its link are checked together.
TEST_F(ActionTest, ATapOnALinkedContainerOfThePageFollowsItsLink)
{
    LinkView &view = attachView();
    addAnchor(707, 55, nullptr);
    const quorsdk::PropertyValue shown = PropertyValue::makeTrue();
    // The page and both children are marked visible alike, which leaves the place and the kind of
    // the event to decide the outcome.
    page->getRenderProperties()->setProperty(quorsdk::kSym_visibility, shown);
    quor::Container *child =
        TreeBuilder::add(page.get(), {{quorsdk::kSym_visibility, shown}, {quorsdk::kSym_link_to, TreeBuilder::symbol(707)}});
    child->setSize(100, 100);
    quor::Container *plain = TreeBuilder::add(page.get(), {{quorsdk::kSym_visibility, shown}});
    plain->setPosition(200, 0);
    plain->setSize(100, 100);

    quor::HitRequest touch;
    // The touch lands on the same point as the later tap, so only its kind keeps it from following
    // the link. The click at 250 has the right kind but falls on the unlinked child, which spans
    // 200 to 300.
    quor::hitTestPageEvent(*page, quor::TouchEvent(50, 50), touch);
    EXPECT_TRUE(view.wentTo.empty());
    quor::HitRequest elsewhere;
    quor::hitTestPageEvent(*page, quor::ClickEvent(250, 50), elsewhere);
    EXPECT_TRUE(view.wentTo.empty());

    quor::HitRequest tap;
    EXPECT_TRUE(quor::hitTestPageEvent(*page, quor::ClickEvent(50, 50), tap));
    EXPECT_TRUE(tap.result.found());
    // Three events were sent and one entry is expected, so this also catches a link followed by
    // the touch or by the click elsewhere.
    EXPECT_EQ(view.wentTo, std::vector<uint32_t>{55});
}

// Passes each target straight to followLink, so the child needs no link property of its own.
// Anchor 703 is never added and makes getAnchor return 2, while 702 and 708 are found but offer no
// place to go.
TEST_F(ActionTest, LinksThatLeadNowhereAreNotHandled)
{
    LinkView &view = attachView();
    addAnchor(702, 0, nullptr);  // neither position nor uri
    addAnchor(708, 0, "");       // an empty uri
    const struct {
        const char *what;
        PropertyValue target;
    } cases[] = {{"no uri", TreeBuilder::symbol(702)},
                 {"empty uri", TreeBuilder::symbol(708)},
                 {"unknown anchor", TreeBuilder::symbol(703)},
                 {"null symbol", TreeBuilder::symbol(0)},
                 {"negative number", PropertyValue::setInteger(-5, quorsdk::kUnitNone)},
                 {"unset", PropertyValue()}};
    quor::Container *child = TreeBuilder::add(page.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quor::followLink(*child, c.target).handled, 0);
    }
    EXPECT_TRUE(view.wentTo.empty());
    EXPECT_TRUE(recorder.calls.empty());

    // A container off a page, or on a page without a view, follows nothing.
    addAnchor(704, 0, "https://example.com");
    // Anchors 704 and 705 are usable targets, one by uri and one by position. The refusals below
    // therefore come from the container having no page or the page having no view.
    addAnchor(705, 9, nullptr);
    std::unique_ptr<quor::Container> loose(TreeBuilder::add(nullptr));
    EXPECT_EQ(quor::followLink(*loose, TreeBuilder::symbol(704)).handled, 0);
    // Undoes what attachView set up. The view still exists, but the page no longer leads to it.
    set->setOwner(nullptr);
    EXPECT_EQ(quor::followLink(*child, TreeBuilder::symbol(704)).handled, 0);
    EXPECT_EQ(quor::followLink(*child, TreeBuilder::symbol(705)).handled, 0);
    EXPECT_TRUE(recorder.calls.empty());
}

// A page source over a page whose hit test answers with the flags it is given, and may
// dispatch again from inside the hit test.
class AnsweringPage : public quor::RenderDocPage {
public:
    using RenderDocPage::RenderDocPage;
    bool hitTest(quor::HitRequest &request) override
    {
        ++tests;
        lastPoint = request.point;
        // The count is raised first, so the nested call sees 2 and answers directly; without that
        // check the page would dispatch to itself without end. The nested call also overwrites
        // lastPoint, which then holds 1, 1 and not the outer point.
        if (reenter && tests == 1) nested = quor::dispatchPageEvent(reenter, quor::ClickEvent(1, 1));
        request.result = answer;
        return answer.found();
    }
    // Counted apart from hitTest, so a test can tell which of the two ways an event took. No point
    // is recorded here, because this way serves events that have none.
    bool hitTestContent(quor::HitRequest &request) override
    {
        ++contentTests;
        request.result = answer;
        return answer.found();
    }
    quor::HitResult answer;
    // Not owned. Null, the default, means the page does not dispatch again.
    quor::PageEventSource *reenter = nullptr;
    quor::HitResult nested;
    quor::PointF lastPoint;
    int tests = 0;
    int contentTests = 0;
};

// Records what a dispatch asks of its source. The page is a public member so that a test can
// preset its answer, or reset it to act as a source without a page.
class TestSource : public quor::PageEventSource {
public:
    std::shared_ptr<quor::RenderDocPage> getPageContainer() override { return page; }
    void setRecordFlag(uint8_t value) override { records.push_back(value); }
    void performHit(quor::Container &object, uint32_t word) override
    {
        performed.push_back(&object);
        words.push_back(word);
        // The lock is free again when the hit is performed.
        lockFree = pageLock().try_lock();
        // A successful try has taken the lock, so it must be given back here.
        if (lockFree) pageLock().unlock();
    }
    std::shared_ptr<AnsweringPage> page = std::make_shared<AnsweringPage>();
    std::vector<uint8_t> records;
    std::vector<quor::Container *> performed;
    std::vector<uint32_t> words;
    bool lockFree = false;
};

// The fake services must exist before a dispatch runs. NiceMock silences warnings about calls
// without an expectation, so a test states just the image updates it cares about.
class DispatchTest : public ::testing::Test {
protected:
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
};

// Gives each part of the hit its own value to follow: 77 must arrive as the word of performHit and
// 9 as the record flag, and the caller gets the same result back.
TEST_F(DispatchTest, AHitsRequestsAreAppliedAfterTheLockIsReleased)
{
    TestSource source;
    std::unique_ptr<quor::Container> target(TreeBuilder::add(nullptr));
    source.page->answer.content = target.get();
    source.page->answer.word = 77;
    source.page->answer.flags[0] = 1;
    source.page->answer.flags[1] = 1;
    source.page->answer.flags[2] = 9;
    // Starts at 1 so that the 0 found later shows that the dispatch cleared it.
    source.busyFlag().store(1);
    EXPECT_CALL(fakes.pages, updateRenderImage(_)).Times(1);

    quor::HitResult hit = quor::dispatchPageEvent(&source, quor::ClickEvent(12, 34));
    EXPECT_EQ(hit.content, target.get());
    EXPECT_EQ(hit.word, 77u);
    EXPECT_EQ(hit.flags[2], 9);
    EXPECT_EQ(source.page->tests, 1);
    EXPECT_FLOAT_EQ(source.page->lastPoint.x, 12);
    EXPECT_FLOAT_EQ(source.page->lastPoint.y, 34);
    EXPECT_EQ(source.busyFlag().load(), 0);
    EXPECT_EQ(source.records, std::vector<uint8_t>{9});
    ASSERT_EQ(source.performed.size(), 1u);
    EXPECT_EQ(source.words, std::vector<uint32_t>{77});
    EXPECT_TRUE(source.lockFree);
}

// The preset answer is left at its default, which counts as not found. The busy flag then keeps
// its 1 and neither a record, a performed hit nor an image update may follow.
TEST_F(DispatchTest, AnEmptyHitChangesNothing)
{
    TestSource source;
    source.busyFlag().store(1);
    EXPECT_CALL(fakes.pages, updateRenderImage(_)).Times(0);
    quor::HitResult hit = quor::dispatchPageEvent(&source, quor::ClickEvent(1, 2));
    EXPECT_FALSE(hit.found());
    EXPECT_EQ(source.busyFlag().load(), 1);
    EXPECT_TRUE(source.records.empty());
    EXPECT_TRUE(source.performed.empty());

    // An event without a point asks the page's content.
    quor::dispatchPageEvent(&source, quor::ReaderEvent());
    // Exactly 1, because the click above had a point and went through hitTest instead.
    EXPECT_EQ(source.page->contentTests, 1);

    // No source, or a source without a page: nothing is tested.
    EXPECT_FALSE(quor::dispatchPageEvent(nullptr, quor::ClickEvent(1, 2)).found());
    // From here getPageContainer returns null, so source.page must not be dereferenced any more.
    source.page.reset();
    EXPECT_FALSE(quor::dispatchPageEvent(&source, quor::ClickEvent(1, 2)).found());
}

// The click at 5, 5 makes the page dispatch a second click to the same source while the first is
// still being tested. If the inner dispatch waited for the outer one, this test would hang instead
// of reporting a failure.
TEST_F(DispatchTest, AReentrantDispatchDoesNotBlock)
{
    TestSource source;
    source.page->reenter = &source;
    // One flag without any content is enough for the result to count as found, so there is no
    // container to perform a hit on.
    source.page->answer.flags[0] = 1;
    quor::HitResult hit = quor::dispatchPageEvent(&source, quor::ClickEvent(5, 5));
    EXPECT_TRUE(hit.found());
    EXPECT_EQ(source.page->tests, 2);
    EXPECT_TRUE(source.page->nested.found());
}

// Resources by format.
class ImageForResourceTest : public ActionTest {
protected:
    // An unset format still registers the resource, with a list that lacks the property. That is a
    // different case from an id that was never added.
    void addResource(quorsdk::SymbolID id, const PropertyValue &format)
    {
        SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
        if (!format.isUnset()) list->setProperty(quorsdk::kSym_format, format, false);
        links->links->resources[id] = list;
    }
};

class StubImage : public quor::VariableQualityImage {};

// Resource 800 has the pdf format and must receive the whole sizes structure. Resource 801 is a
// png and gets just the device scale of 2.0. The two stubs are told apart by address.
TEST_F(ImageForResourceTest, PdfMakesATiledImageAndOtherFormatsAVariableQualityImage)
{
    addResource(800, TreeBuilder::symbol(quorsdk::kSym_pdf));
    addResource(801, TreeBuilder::symbol(quorsdk::kSym_png));
    addResource(802, PropertyValue());
    addResource(803, TreeBuilder::symbol(quorsdk::kSym_null));
    quor::TiledImageSizes sizes;
    sizes.deviceScale = 2.0;
    sizes.width = 300;
    auto tiled = std::make_shared<StubImage>();
    auto variable = std::make_shared<StubImage>();
    EXPECT_CALL(fakes.resources, createTiledImage(800, _))
        .WillOnce([&](quorsdk::SymbolID, const quor::TiledImageSizes &given) {
            EXPECT_EQ(given.width, 300);
            return tiled;
        });
    EXPECT_CALL(fakes.resources, createImage(801, 2.0)).WillOnce(Return(variable));
    EXPECT_EQ(quor::createImageForResource(book.get(), 800, sizes), tiled);
    EXPECT_EQ(quor::createImageForResource(book.get(), 801, sizes), variable);

    // No format, the format null, an unknown resource or no book: no image at all.
    EXPECT_CALL(fakes.resources, createImage(_, _)).Times(0);
    EXPECT_CALL(fakes.resources, createTiledImage(_, _)).Times(0);
    EXPECT_EQ(quor::createImageForResource(book.get(), 802, sizes), nullptr);
    EXPECT_EQ(quor::createImageForResource(book.get(), 803, sizes), nullptr);
    EXPECT_EQ(quor::createImageForResource(book.get(), 999, sizes), nullptr);
    EXPECT_EQ(quor::createImageForResource(nullptr, 800, sizes), nullptr);
}

// An ordinal n goes into slot n - 1, and the vector grows when needed. Fractions are cut off
// first, so 1.9 is stored as 1 and 0.5 becomes 0 and is refused. The number 3.0e9 does not fit a
// 32-bit int and must be refused as well.
TEST(OrdinalTest, OrdinalsOutsideOneToTheLimitAreIgnored)
{
    std::vector<SharedPtr<quorsdk::__PropertyList>> order;
    SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
    const struct {
        PropertyValue ordinal;
        bool stored;
        size_t size;
    } cases[] = {
        {PropertyValue::setInteger(3, quorsdk::kUnitNone), true, 3},
        {PropertyValue::setNumber(1.9f, quorsdk::kUnitNone), true, 3},  // truncated to 1
        {PropertyValue::setInteger(0, quorsdk::kUnitNone), false, 3},
        {PropertyValue::setInteger(-7, quorsdk::kUnitNone), false, 3},
        {PropertyValue::setNumber(0.5f, quorsdk::kUnitNone), false, 3},
        {PropertyValue::setInteger(quor::kMaxOrdinal + 1, quorsdk::kUnitNone), false, 3},
        {PropertyValue::setNumber(3.0e9f, quorsdk::kUnitNone), false, 3},
        {PropertyValue::setInteger(2147483647, quorsdk::kUnitNone), false, 3},
        {TreeBuilder::symbol(5), false, 3},
        {PropertyValue(), false, 3},
        {PropertyValue::setInteger(quor::kMaxOrdinal, quorsdk::kUnitNone), true, size_t(quor::kMaxOrdinal)},
    };
    // The rows share one vector, so each size depends on the rows before it. The first row grows
    // it to 3 and it stays there until the limit itself is stored, which is why that row comes
    // last.
    for (const auto &c : cases) {
        EXPECT_EQ(quor::storeOrdinal(order, c.ordinal, list), c.stored) << c.ordinal.getInt();
        EXPECT_EQ(order.size(), c.size) << c.ordinal.getInt();
    }
    // Slot 0 was filled by 1.9, slot 2 by 3 and the last by the limit. No row gave ordinal 2, so
    // slot 1 is an empty gap that readers of the vector must expect.
    EXPECT_TRUE(order[0] && order[2] && order.back());
    EXPECT_FALSE(order[1]);

    // A container's own ordinals go the same way.
    std::unique_ptr<quor::Container> root(TreeBuilder::add(nullptr));
    TreeBuilder::add(root.get(), {{quorsdk::kSym_ordinal, PropertyValue::setInteger(2, quorsdk::kUnitNone)}});
    TreeBuilder::add(root.get(), {{quorsdk::kSym_ordinal, PropertyValue::setInteger(quor::kMaxOrdinal + 1, quorsdk::kUnitNone)}});
    std::vector<SharedPtr<quorsdk::__PropertyList>> collected;
    root->collectOrdinals(collected);
    // Ordinal 2 makes two slots, the first of them empty. Had the child above the limit been
    // taken, the size would be far larger.
    EXPECT_EQ(collected.size(), 2u);
}

}  // namespace
