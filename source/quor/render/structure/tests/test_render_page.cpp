// The laid-out page over a section of a document, through the composition root's page
// services: its box from the section, its edge positions, position and scale-to-fit
// queries, the pan/zoom carried to a new page, and its decoration map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "interface/ReaderEvent.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Composition.h"
#include "interface/QuorException.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/HitFixtures.h"
#include "render/structure/tests/ViewFixtures.h"
#include "services/FrameInformation.h"
#include "services/PageEvents.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::RenderDocPage;
using quor::testing::ScaleFitDouble;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace {

// The view fixtures' book with capabilities and a position info that can fail.
class Book : public view_test::Book {
public:
    // Answers for one metadata name and returns a non-zero code for others, leaving out untouched.
    int getCategorisedMetadata(const char *name, SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        if (std::string(name) != "ovello_capability_metadata") return 13;
        out = capabilities;
        return 0;
    }
    int getBookPositionInfo(SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        // A non-zero code stands for a failing book: it is returned before the base class is
        // asked, so out is not filled.
        if (positionInfoCode != 0) return positionInfoCode;
        return view_test::Book::getBookPositionInfo(out);
    }
    // Tests change these values through the book pointer. A change after a document exists is
    // followed by closing that document, so that the next page gets one made with the new values.
    SharedPtr<view_test::Category> capabilities{new view_test::Category};
    int positionInfoCode = 0;
};

// A position inside a container: the element id names the container, and the value packs x and y
// in that container's coordinates.
quorsdk::Position point(uint32_t id, double x, double y)
{
    quorsdk::Position p;
    p.elementId = id;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

// A plain position that names an element and keeps the default value, with no point in it.
quorsdk::Position at(uint32_t id)
{
    quorsdk::Position p;
    p.elementId = id;
    return p;
}

// Fixture that runs pages on the composition root's page, container and page event services.
// Interaction calls still go to the base fixture's fakes, so tests can watch them. Pages come from
// page(), which creates the document on first use and shares it with later pages of the test.
class RenderPageTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Fills three entries. The interaction entry is left alone, which keeps the fake in place
        // for the tests that set expectations on it.
        quor::Services s;
        s.pages = &quor::rootPageServices();
        s.containers = &quor::rootContainerServices();
        s.pageEvents = &quor::rootPageEventServices();
        root.reset(new quor::ScopedServices(s));
        settings->setWidth(400);
        settings->setHeight(500);
        // The four margins differ, so a mix-up of sides shows in the sizes. They reappear as page
        // paddings of 30, 20, 10 and 40, which the hit tests below have to add or subtract.
        settings->setMargin(quor::kMarginLeft, 30, quor::kSettingsPixels);
        settings->setMargin(quor::kMarginRight, 20, quor::kSettingsPixels);
        settings->setMargin(quor::kMarginTop, 10, quor::kSettingsPixels);
        settings->setMargin(quor::kMarginBottom, 40, quor::kSettingsPixels);
    }
    void TearDown() override
    {
        // A test that never asked for a page has no document, and one that closed its document
        // sets the pointer to null to avoid a second close here.
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        document = nullptr;
        // The service scopes are nested, so the one opened last in SetUp is undone before the base
        // fixture takes down its own.
        root.reset();
        PropertyTest::TearDown();
    }
    std::shared_ptr<quor::__RenderDocSection> section()
    {
        // Created on the first call and then reused, so capabilities the document should see are
        // set before the first page() of a test.
        if (!document) document = new quor::Document(bookPtr);
        // Each call makes a new section with key 7 over the shared document, without an SDK
        // section behind it.
        return std::make_shared<quor::__RenderDocSection>(document, settings, SharedPtr<quorsdk::IDocSection>(), 7);
    }
    std::shared_ptr<RenderDocPage> page(bool asContentView = false)
    {
        return std::make_shared<RenderDocPage>(asContentView, section());
    }
    // A child of the parent with the id.
    static Container *child(Container *parent, uint32_t id, std::initializer_list<TreeBuilder::Property> p = {})
    {
        // The parent's tree owns the new container. The returned pointer is for use in the test
        // and is not to be deleted.
        Container *c = TreeBuilder::add(parent, p);
        c->setId(id);
        return c;
    }
    // Like child(), but adds the type the page recognises as a scale-to-fit container.
    static ScaleFitDouble *scaleFit(Container *parent, uint32_t id)
    {
        ScaleFitDouble *c = TreeBuilder::add<ScaleFitDouble>(parent);
        c->setId(id);
        return c;
    }

    std::unique_ptr<quor::ScopedServices> root;
    // The raw pointer gives tests access to the double's own fields, while bookPtr below holds the
    // reference. Members are initialised in declaration order, so book has to stay above bookPtr.
    Book *book = new Book;
    SharedPtr<quorsdk::IDigitalBook> bookPtr{book};
    quor::Document *document = nullptr;
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
};

// --- the page's box ---------------------------------------------------------------------------

TEST_F(RenderPageTest, AReflowablePageTakesItsBoxFromTheSectionAndAContentViewOrAFixedBookKeepsItsOwn)
{
    std::shared_ptr<RenderDocPage> reflowable = page();
    EXPECT_FLOAT_EQ(reflowable->getContainingWidth(), 400);
    EXPECT_FLOAT_EQ(reflowable->getContainingHeight(), 500);
    // The margins are taken off the section's size: 400 - 30 - 20 = 350 wide and 500 - 10 - 40 =
    // 450 high.
    EXPECT_FLOAT_EQ(reflowable->getContentWidth(), 400 - 30 - 20);
    EXPECT_FLOAT_EQ(reflowable->getContentHeight(), 500 - 10 - 40);
    EXPECT_EQ(reflowable->getSection()->getKey(), 7u);

    // Nothing of the section's box reaches a content view: no size, no paddings.
    std::shared_ptr<RenderDocPage> view = page(true);
    EXPECT_FLOAT_EQ(view->getContainingWidth(), 0);
    EXPECT_FLOAT_EQ(view->getContentWidth(), 0);
    EXPECT_FLOAT_EQ(view->getContentHeight(), 0);
    EXPECT_FLOAT_EQ(view->resolvePaddingLeft(), 0);

    // Drops the reflowable document so that the next page() makes a new one, which sees the fixed
    // layout capability set below.
    document->close();
    document = nullptr;
    book->capabilities->values["quor_fixed_layout"] = PropertyValue::setInteger(1, quorsdk::kUnitNone);
    std::shared_ptr<RenderDocPage> fixed = page();
    // Confirms that the capability took effect. Otherwise the zero sizes that follow would be
    // checked on the wrong kind of page.
    ASSERT_TRUE(document->isFixedLayout());
    EXPECT_FLOAT_EQ(fixed->getContainingWidth(), 0);
    EXPECT_FLOAT_EQ(fixed->resolvePaddingTop(), 0);
}

// The starting mode follows preloading alone: 0 with it and 1 without it, whether or not the page
// is a content view.
TEST_F(RenderPageTest, APageStartsAtResourceModeOneUnlessItsViewPreloads)
{
    const struct {
        bool preloading;
        bool contentView;
        int32_t mode;
    } cases[] = {{true, false, 0}, {true, true, 0}, {false, false, 1}, {false, true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preloading);
        // The section shares these settings, and the page picks its mode when it is made, so the
        // flag is set before page() is called.
        settings->setPreloading(c.preloading);
        EXPECT_EQ(page(c.contentView)->getResourceMode(), c.mode);
    }
    // Without settings the view's default, preloading, applies.
    std::shared_ptr<RenderDocPage> bare =
        std::make_shared<RenderDocPage>(false, std::make_shared<quor::__RenderDocSection>(
                                                   document, nullptr, SharedPtr<quorsdk::IDocSection>(), 8));
    EXPECT_EQ(bare->getResourceMode(), 0);
    // A request replaces the mode the page started with.
    settings->setPreloading(false);
    std::shared_ptr<RenderDocPage> p = page();
    EXPECT_TRUE(quor::services().pages->prepareContent(*p, 3, false, 1, 1));
    EXPECT_EQ(p->getResourceMode(), 3);
}

// A page without children has to give usable answers: blank, no structure iterator, and the zero
// position at both edges.
TEST_F(RenderPageTest, AnEmptyPageIsBlankWithoutStructuresAndAtTheStartPosition)
{
    std::shared_ptr<RenderDocPage> empty = page();
    EXPECT_TRUE(empty->isBlank());
    quorsdk::SharedPtr<quorsdk::__StructureIterator> structures;
    empty->createStructureIterator(structures);
    EXPECT_FALSE(structures);
    for (bool last : {false, true}) {
        // Starts from element 99, so the zeros checked below must have been written by the call.
        quorsdk::Position p = at(99);
        if (last)
            empty->getLastPosition(p);
        else
            empty->getFirstPosition(p);
        EXPECT_EQ(p.elementId, 0u);
        EXPECT_EQ(p.value.kind, quorsdk::PositionValue::kOffset);
        EXPECT_EQ(p.value.tagged.tag, quorsdk::TaggedValue::kOneWord);
        EXPECT_EQ(p.value.tagged.first, 0u);
    }
    // The first child answers for the page.
    Container *first = child(empty.get(), 10, {{quorsdk::kSym_blank, PropertyValue::makeTrue()}});
    // The second child is not marked blank, yet the page stays blank, since the first child
    // decides.
    child(empty.get(), 11);
    EXPECT_TRUE(empty->isBlank());
    first->getRenderProperties()->setProperty(quorsdk::kSym_blank, PropertyValue::makeFalse());
    EXPECT_FALSE(empty->isBlank());
}

TEST_F(RenderPageTest, EdgePositionsFollowFlowChildrenAndSkipPluginsWithoutStructure)
{
    std::shared_ptr<RenderDocPage> p = page();
    // 10{ plug-in 11{12}, 13{14, 15, 16} } where 13's flow runs from 15 to 14.
    Container *top = child(p.get(), 10);
    // The last argument makes this container a plug-in. It comes first in the tree, so its child
    // 12 would be the first position if plug-ins were not skipped.
    Container *plugin = TreeBuilder::add<quor::testing::TestContainer>(top, {}, 5);
    plugin->setId(11);
    child(plugin, 12);
    Container *text = child(top, 13);
    Container *a = child(text, 14);
    Container *b = child(text, 15);
    child(text, 16);
    quorsdk::Position first, last;
    p->getFirstPosition(first);
    p->getLastPosition(last);
    // With no flow cursors set, the edges are the first and last child in tree order, 14 and 16.
    EXPECT_EQ(first.elementId, 14u);
    EXPECT_EQ(last.elementId, 16u);
    // The cursors override tree order. They point to 15 and 14, so the first position now lies
    // behind the last one in the tree, and 16 is no edge any more.
    text->setFirstFlowChild(b);
    text->setLastFlowChild(a);
    p->getFirstPosition(first);
    p->getLastPosition(last);
    EXPECT_EQ(first.elementId, 15u);
    EXPECT_EQ(last.elementId, 14u);
    // A flow cursor that is no child of its container (here the container itself) is not
    // followed: the search ends.
    text->setFirstFlowChild(text);
    text->setLastFlowChild(top);
    p->getFirstPosition(first);
    p->getLastPosition(last);
    // The result is the same as before a cursor was set. Following text's cursor to itself would
    // never end.
    EXPECT_EQ(first.elementId, 14u);
    EXPECT_EQ(last.elementId, 16u);
}

// --- position and scale-to-fit queries ----------------------------------------------------------

TEST_F(RenderPageTest, APointPositionIsOnThePageUpToItsContainersOuterSize)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *box = child(p.get(), 20, {{quorsdk::kSym_width, PropertyValue::setInteger(100, quorsdk::kUnitNone)},
                                         {quorsdk::kSym_height, PropertyValue::setInteger(50, quorsdk::kUnitNone)}});
    box->setContentSize(100, 50);
    // Nothing is added around the content, so the limits in the table are exactly 100 and 50.
    ASSERT_FLOAT_EQ(box->getOuterWidth(), 100);
    ASSERT_FLOAT_EQ(box->getOuterHeight(), 50);
    // The outer edge belongs to the container: (100, 50) is on the page, while 100.5 or 50.25 is
    // past it. The fractions show that the point is not rounded first.
    quor::PageServices &pages = *quor::services().pages;
    const struct {
        quorsdk::Position position;
        bool on;
    } cases[] = {
        {point(20, 100, 50), true},  {point(20, 0, 0), true},    {point(20, 100.5, 10), false},
        {point(20, 10, 50.25), false}, {point(21, 1, 1), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pages.containsPosition(*p, c.position), c.on) << c.position.elementId;

    // Plain positions are answered by the position set the layout gives the page: without
    // one, not even the id of a container on the page is.
    EXPECT_FALSE(pages.containsPosition(*p, at(20)));
    auto set = std::make_shared<quorsdk::__PositionSet>();
    quorsdk::PositionSpan span;
    // Element 30 has no container on the page, so a positive answer for it can come only from the
    // position set.
    span.start = at(30);
    set->add(span);
    p->setPositionSet(set);
    EXPECT_TRUE(pages.containsPosition(*p, at(30)));
    // The reverse case: container 20 is on the page but not in the set, so its plain position is
    // not found.
    EXPECT_FALSE(pages.containsPosition(*p, at(20)));
    EXPECT_FALSE(pages.containsPosition(*p, at(21)));
    // Point positions are still checked against the container itself, even now that a set without
    // element 20 is attached.
    EXPECT_TRUE(pages.containsPosition(*p, point(20, 5, 5)));
}

// The tree is 1{2}, 3{4}, where 3 is an ordinary container. In tree order the scale-to-fit
// containers are 1, 2 and 4, so moving on from 2 leaves its parent and reaches 4 inside 3.
TEST_F(RenderPageTest, AdjacentScaleFitContainersInTreeOrderAndNoneAtTheEnds)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *outer = scaleFit(p.get(), 1);
    Container *inner = scaleFit(outer, 2);
    Container *plain = child(p.get(), 3);
    Container *last = scaleFit(plain, 4);
    quor::PageServices &pages = *quor::services().pages;
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, outer, true), inner);
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, inner, true), last);
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, last, false), inner);
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, last, true), nullptr);
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, outer, false), nullptr);
    // The start has to be a scale-to-fit container itself. From an ordinary one nothing is found,
    // although container 4 follows inside it.
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, plain, true), nullptr);
    EXPECT_EQ(pages.getAdjacentZoomContainer(*p, nullptr, true), nullptr);
}

TEST_F(RenderPageTest, PageEventsFindContentsAndTheirBorderBoxes)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *top = child(p.get(), 1);
    Container *box = child(top, 20, {{quorsdk::kSym_padding_left, PropertyValue::setInteger(4, quorsdk::kUnitNone)}});
    box->setContentSize(100, 50);
    box->setPosition(10, 30);
    quor::PageEventServices &events = *quor::services().pageEvents;
    EXPECT_EQ(events.findContent(*p, 20), box);
    EXPECT_EQ(events.findContent(*p, 21), nullptr);
    // Id 0 finds no content.
    EXPECT_EQ(events.findContent(*p, 0), nullptr);
    // The border box includes the padding: 100 of content plus 4 on the left gives 104, while the
    // height stays 50.
    quor::Rectangle bounds = events.getBorderBounds(*box);
    quor::Rectangle expected;
    box->getBounds(expected, quorsdk::kSym_border_bounds);
    EXPECT_FLOAT_EQ(bounds.x, expected.x);
    EXPECT_FLOAT_EQ(bounds.y, expected.y);
    EXPECT_FLOAT_EQ(bounds.width, 104);
    EXPECT_FLOAT_EQ(bounds.height, 50);
    // Guards the two comparisons above: if the box's position were ignored on both sides, they
    // would agree at zero.
    EXPECT_GT(bounds.x + bounds.y, 0);
}

TEST_F(RenderPageTest, PositionsAtAPointComeFromTheNearestLine)
{
    std::shared_ptr<RenderDocPage> p = page();
    // The search only looks at containers marked visible.
    p->getRenderProperties()->setProperty(quorsdk::kSym_visibility, PropertyValue::makeTrue());
    // Two lines of height 20 at y 0 and y 100, with ids 10 and 11, leave a gap between them for
    // the query to bridge.
    for (uint32_t i = 0; i < 2; ++i) {
        hit_test::Box *line = TreeBuilder::add<hit_test::Box>(p.get(), {hit_test::visible()},
                                                              quor::Rectangle(0, 100.0f * i, 200, 20), true);
        line->setId(10 + i);
    }
    quor::PageEventServices &events = *quor::services().pageEvents;
    quorsdk::Position out;
    EXPECT_EQ(events.getPositionAt(*p, 80, 105, 0, out), quor::kResultSuccess);
    EXPECT_EQ(out.elementId, 11u);
    // The line's own x: the page's content starts after its left padding.
    EXPECT_EQ(out.value.tagged.first, 50u);
    // Becomes (20, 2) in the content, which lies inside the first line.
    EXPECT_EQ(events.getPositionAt(*p, 50, 12, 0, out), quor::kResultSuccess);
    EXPECT_EQ(out.elementId, 10u);
    std::shared_ptr<RenderDocPage> empty = page();
    // With no line and no scale-to-fit container there is nothing to take a position from, and the
    // query fails.
    EXPECT_EQ(events.getPositionAt(*empty, 5, 5, 0, out), quor::kResultFailure);
}

// Without a line at hand the position comes from the nearest scale-to-fit container; a
// container that only takes point positions is not one.
TEST_F(RenderPageTest, WithoutALineAPositionComesFromTheNearestScaleFitContainer)
{
    struct Case {
        bool line, fit;
        float x, y;
        int32_t result;
        uint32_t id;
    };
    // Points are given on the page. After the paddings 30 and 10 are taken off, y 305 is 295 in
    // the content: inside the fit box, which spans 200 to 400, and 5 above the line at 300. At y
    // 900 the point is 490 below the fit box.
    const Case cases[] = {
        {true, true, 80, 305, 1001, 30},   // the line wins over the fit box under the point
        {false, true, 80, 305, 1001, 20},  // inside the fit box
        {false, true, 80, 900, 1001, 20},  // far below it: no radius limits the view's query
        {false, false, 80, 105, 1005, 0},  // only a point-taking box
    };
    for (const Case &c : cases) {
        std::shared_ptr<RenderDocPage> p = page();
        p->getRenderProperties()->setProperty(quorsdk::kSym_visibility, PropertyValue::makeTrue());
        // Present in every case, so that it could be picked by mistake. In the last row the point
        // is 5 above this box, and the query still fails.
        hit_test::Box *points = TreeBuilder::add<hit_test::Box>(p.get(), {hit_test::visible()},
                                                                quor::Rectangle(0, 100, 200, 20), false);
        points->setId(40);
        points->pointPositions = true;
        if (c.fit) {
            hit_test::Box *fit = TreeBuilder::add<hit_test::Box>(
                p.get(), {hit_test::visible(), {quorsdk::kSym_layout, PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}},
                quor::Rectangle(0, 200, 200, 200), false);
            fit->setId(20);
        }
        if (c.line) {
            hit_test::Box *line = TreeBuilder::add<hit_test::Box>(p.get(), {hit_test::visible()},
                                                                  quor::Rectangle(0, 300, 200, 20), true);
            line->setId(30);
        }
        quorsdk::Position out;
        EXPECT_EQ(quor::services().pageEvents->getPositionAt(*p, c.x, c.y, 0, out), c.result) << c.line << c.fit << c.y;
        // The id means something only when a position was found; the 0 in the failing row is a
        // filler.
        if (c.result == 1001) {
            EXPECT_EQ(out.elementId, c.id) << c.line << c.fit << c.y;
        }
    }
}

TEST_F(RenderPageTest, APageEventIsConsumedWhenItsHitTestAnswers)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *panel = child(p.get(), 1, {{quorsdk::kSym_virtual_panel, TreeBuilder::symbol(quorsdk::kSym_enabled)}});
    panel->setContentSize(100, 100);
    quor::PageEventServices &events = *quor::services().pageEvents;
    // Preset to a value the service does not give here, so the 0 checked afterwards must have been
    // written by the call.
    uint8_t answer = 9;
    // A panel answers an unconfirmed click on it while no view forbids it.
    EXPECT_TRUE(events.handlePageEvent(*p, quor::UnconfirmedClick(50, 50), answer));
    EXPECT_EQ(answer, 0);
    answer = 9;
    // In the content the point is (120, 140), outside the 100 by 100 panel. The answer is reset to
    // 0 although the event is not consumed.
    EXPECT_FALSE(events.handlePageEvent(*p, quor::UnconfirmedClick(150, 150), answer));
    EXPECT_EQ(answer, 0);
    // A plain event without a kind that hit testing handles is not consumed.
    EXPECT_FALSE(events.handlePageEvent(*p, quor::ReaderEvent(), answer));
}

// Shows how page events become hit requests: a drag fills the delta, a swipe fills the velocity,
// and a touch fills neither.
TEST_F(RenderPageTest, DragsAndSwipesReachThePanZoomWithTheirMovement)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *zoomable = child(p.get(), 1);
    zoomable->setContentSize(100, 100);
    zoomable->attachPanZoomHandler();
    std::vector<quor::HitRequest> seen;
    // The fake stores a copy of each request and returns a default result, so the test sees what
    // reached the handler without moving it.
    ON_CALL(fakes.interaction, handlePanZoomEvent(::testing::_, ::testing::_, ::testing::_, ::testing::_))
        .WillByDefault([&seen](quor::PanZoomHandler &, const quor::HitRequest &request, float, float) {
            seen.push_back(request);
            return quor::HitResult();
        });
    quor::PageEventServices &events = *quor::services().pageEvents;
    uint8_t answer = 0;
    // The point (50, 50) is (20, 40) in the content, inside the zoomable container. The same point
    // is used for all three events.
    events.handlePageEvent(*p, quor::DragEvent(50, 50, 3, -4), answer);
    events.handlePageEvent(*p, quor::SwipeEvent(50, 50, -700, 20), answer);
    events.handlePageEvent(*p, quor::TouchEvent(50, 50), answer);
    // Stops the test when a request is missing, since the lines below index into the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, quor::kEventDrag);
    EXPECT_EQ(seen[0].delta.x, 3);
    EXPECT_EQ(seen[0].delta.y, -4);
    EXPECT_EQ(seen[1].kind, quor::kEventSwipe);
    EXPECT_EQ(seen[1].velocity.x, -700);
    EXPECT_EQ(seen[1].velocity.y, 20);
    // Movement of one kind must not leak into the other: the swipe has a velocity but no delta.
    EXPECT_EQ(seen[1].delta.x, 0);
    EXPECT_EQ(seen[2].delta.x, 0);
    EXPECT_EQ(seen[2].velocity.x, 0);
}

// A double tap that misses a panel can still be taken by the closest one. The page keeps that
// panel and its distance as the hit candidate.
TEST_F(RenderPageTest, ADoubleTapBesideAPanelIsAnsweredByTheNearestMissedPanel)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *panel = child(p.get(), 1, {{quorsdk::kSym_virtual_panel, TreeBuilder::symbol(quorsdk::kSym_enabled)}});
    panel->setContentSize(100, 50);
    quor::PageEventServices &events = *quor::services().pageEvents;
    // 3 right of and 4 below the panel, in the page's content (after its paddings 30, 10).
    const float x = 30 + 103, y = 10 + 54;
    uint8_t answer = 0;
    EXPECT_TRUE(events.handlePageEvent(*p, quor::ClickEvent(x, y, 2), answer));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p->getHitCandidate(), panel);
    // The distance is kept squared: 3 * 3 + 4 * 4 = 25, not 5.
    EXPECT_DOUBLE_EQ(p->getHitCandidateDistance(), 25);
    // A single tap asks for no action: the panel does not answer it.
    EXPECT_FALSE(events.handlePageEvent(*p, quor::ClickEvent(x, y, 1), answer));
    // Outside the page nothing is asked.
    EXPECT_FALSE(events.handlePageEvent(*p, quor::ClickEvent(900, 900, 2), answer));
}

// An integer is not an action list, so performing it runs nothing and writes the key for the whole
// page, which is two zeros.
TEST_F(RenderPageTest, AnActionThatIsNoActionListLeavesTheWholePageKey)
{
    std::shared_ptr<RenderDocPage> p = page();
    std::shared_ptr<quor::PageStateSet> set =
        std::dynamic_pointer_cast<quor::PageStateSet>(quor::PageStateSet::create(p, quor::PageStateSet::StateKey()));
    ASSERT_TRUE(set);
    // Starts with values other than zero, so the result shows that both entries were written.
    int32_t key[2] = {5, 6};
    quor::services().pages->performAction(*p, PropertyValue::setInteger(3, quorsdk::kUnitNone), 2, key, *set);
    EXPECT_EQ(key[0], 0);
    EXPECT_EQ(key[1], 0);
}

// --- drawing, animation and readiness ---------------------------------------------------------------

TEST_F(RenderPageTest, APageDrawsOverItsThemeBackgroundAndItsHandlersAnimateIt)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *zoomable = child(p.get(), 1);
    zoomable->setContentSize(50, 50);
    // The vector canvas writes its drawing commands to this stream as text, which lets the test
    // read what was drawn and in which order.
    std::ostringstream out;
    auto canvas = quor::createVectorCanvas(100, 100, std::make_shared<quor::VectorGC>(&out));
    quor::PageServices &pages = *quor::services().pages;
    quor::ContainerServices &containers = *quor::services().containers;
    // Discards what creating the canvas may have written, so that position 0 in the check below is
    // the first output of the draw call.
    out.str(std::string());
    EXPECT_EQ(pages.draw(*p, canvas.get(), 0, nullptr), 1001);
    // Finding the text at position 0, and not merely somewhere, shows that the reset comes before
    // other drawing.
    EXPECT_EQ(out.str().find("resetCanvas:"), 0u) << out.str();

    // A page is drawn from its render image; its own children are not.
    EXPECT_TRUE(containers.usesRenderImage(*p));
    EXPECT_FALSE(containers.usesRenderImage(*zoomable));
    EXPECT_FALSE(containers.isVirtualPanelView(*p));

    // A zoom moves the page for one step; the step after it ends the animation.
    zoomable->attachPanZoomHandler();
    // A handler that is attached but at rest does not keep the page animating.
    EXPECT_FALSE(pages.stepAnimations(*p, nullptr));
    zoomable->getPanZoomHandler()->zoomTo(2.0);
    EXPECT_TRUE(pages.stepAnimations(*p, nullptr));
    EXPECT_TRUE(p->isAnimating());
    EXPECT_TRUE(p->getAnimationFlag());
    // While the page is animating it asks for an update, and it stops asking as soon as the
    // animation ends below.
    EXPECT_TRUE(containers.needsUpdate(*p, false));
    EXPECT_FALSE(pages.stepAnimations(*p, nullptr));
    EXPECT_FALSE(p->isAnimating());
    // The second animation byte stays as it was made.
    EXPECT_TRUE(p->getAnimationFlag());
    EXPECT_FALSE(containers.needsUpdate(*p, false));

    // Nothing to load: ready at once, nothing to draw again.
    bool dirty = true;
    // The flag goes in as true and has to come back false, so the call writes it even when it
    // returns false.
    EXPECT_FALSE(containers.needsRedraw(*p, &dirty));
    EXPECT_FALSE(dirty);
    EXPECT_TRUE(pages.prepareContent(*p, 3, false, 1, 1));
    EXPECT_EQ(p->getResourceMode(), 3);
    // Neither the page nor a plain child has a way to bring a position into view, so both report
    // that nothing was done.
    EXPECT_FALSE(containers.revealPosition(*p, at(1)));
    EXPECT_FALSE(containers.revealPosition(*zoomable, at(1)));
}

// --- pan and zoom carried to a new page ------------------------------------------------------------

TEST_F(RenderPageTest, APageStepsItsPanZoomOnTheFrameClock)
{
    // Opens a further scope that replaces only the interaction entry. This test needs the real
    // pan/zoom stepping, while the page services from SetUp stay in use.
    quor::Services s;
    s.interaction = &quor::rootInteractionServices();
    quor::ScopedServices rootInteraction(s);
    std::shared_ptr<RenderDocPage> p = page();
    Container *zoomable = child(p.get(), 1);
    zoomable->attachPanZoomHandler();
    quor::PanZoomHandler &handler = *zoomable->getPanZoomHandler();
    // Starts a move from zoom 1 to zoom 3 with a duration of 300.
    quor::services().interaction->startPanZoom(handler, 0, 0, 3.0, 300);
    quor::PageServices &pages = *quor::services().pages;
    // The first frame fixes the start time. The frame clock has 1000 steps to one unit of the
    // duration, so 150000 later the move is half done, at 1 + (3 - 1) / 2 = 2, and 300000 later it
    // is complete.
    struct Frame {
        int64_t time;
        double zoom;
    } frames[] = {{7000000, 1.0}, {7150000, 2.0}, {7300000, 3.0}};
    for (const Frame &f : frames) {
        quor::FrameInformation frame;
        frame.time = f.time;
        // The frame that reaches the final zoom still reports movement, because it has to be
        // drawn. The frame after it reports the end.
        EXPECT_TRUE(pages.stepAnimations(*p, &frame)) << f.time;
        EXPECT_NEAR(handler.getZoom(), f.zoom, 1e-9) << f.time;
    }
    quor::FrameInformation last;
    last.time = 7316000;
    EXPECT_FALSE(pages.stepAnimations(*p, &last));
}

TEST_F(RenderPageTest, PanZoomIsCarriedByTheViewWidthsAndItsOffsetScaledWhenCapped)
{
    std::shared_ptr<RenderDocPage> oldPage = page(), newPage = page();
    Container *from = child(oldPage.get(), 1);
    Container *to = child(newPage.get(), 2);
    from->attachPanZoomHandler();
    to->attachPanZoomHandler();
    quor::PanZoomHandler &source = *from->getPanZoomHandler();
    quor::PanZoomHandler &target = *to->getPanZoomHandler();
    // The new view is half as wide as the old one, which is what makes the carried zoom differ
    // from the source's.
    source.setViewSize(400, 300, false);
    target.setViewSize(200, 300, false);

    // Nothing to carry from a handler at rest.
    EXPECT_FALSE(RenderDocPage::transferPanZoom(*to, *from, false, false));
    source.zoomTo(2.0);
    source.setTargetOffset(100, 40);
    EXPECT_TRUE(RenderDocPage::transferPanZoom(*to, *from, false, false));
    // Keeps the width of the zoomed content: 2.0 * 400 / 200 = 4.0. The offset is carried
    // unchanged as long as the zoom is not capped.
    EXPECT_DOUBLE_EQ(target.getZoom(), 4.0);
    EXPECT_DOUBLE_EQ(target.getState().x, 100);
    EXPECT_DOUBLE_EQ(target.getState().y, 40);

    // The carried zoom would again be 4.0 and is now held to 3.0. The target is set back to 1.0
    // first, so the result comes from this transfer.
    target.setMaxZoom(3.0);
    target.zoomTo(1.0);
    EXPECT_TRUE(RenderDocPage::transferPanZoom(*to, *from, false, false));
    EXPECT_DOUBLE_EQ(target.getZoom(), 3.0);
    // The zoomed width actually reached divided by the one wanted: 600 / 800 = 0.75. The offset
    // shrinks with it, from (100, 40) to (75, 30).
    const double factor = (3.0 * 200) / (2.0 * 400);
    EXPECT_DOUBLE_EQ(target.getState().x, 100 * factor);
    EXPECT_DOUBLE_EQ(target.getState().y, 40 * factor);
    // The current state is moved along with the target state, so the new page does not animate
    // towards the carried offset.
    EXPECT_DOUBLE_EQ(target.getCurrent().x, 100 * factor);

    // A root without a parent has nothing to carry, and a page without a view finds no
    // pan/zoom container.
    EXPECT_FALSE(RenderDocPage::transferPanZoom(*to, *oldPage, false, false));
    EXPECT_FALSE(quor::services().pages->transferZoom(*newPage, *oldPage));
}

// The two flags select the direction. One way, the offset loses the content origin of the old
// container; the other way, it gains the content origin of the new one.
TEST_F(RenderPageTest, PanZoomBetweenPortraitAndLandscapeMovesByThePortraitContentOrigin)
{
    std::shared_ptr<RenderDocPage> oldPage = page(), newPage = page();
    const PropertyValue ten = PropertyValue::setInteger(10, quorsdk::kUnitNone);
    Container *from = child(oldPage.get(), 1, {{quorsdk::kSym_padding_left, ten}, {quorsdk::kSym_padding_top, ten}});
    const PropertyValue five = PropertyValue::setInteger(5, quorsdk::kUnitNone);
    Container *to = child(newPage.get(), 2, {{quorsdk::kSym_padding_left, five}, {quorsdk::kSym_padding_top, five}});
    from->attachPanZoomHandler();
    to->attachPanZoomHandler();
    from->getPanZoomHandler()->zoomTo(1.0);
    from->getPanZoomHandler()->setTargetOffset(50, 60);
    const float fromLeft = from->getContentLeft(), fromTop = from->getContentTop();
    const float toLeft = to->getContentLeft(), toTop = to->getContentTop();
    // The shifts would be invisible if the origins were zero, so both are checked before the
    // transfers.
    ASSERT_GT(fromLeft, 0);
    ASSERT_GT(toLeft, 0);

    ASSERT_TRUE(RenderDocPage::transferPanZoom(*to, *from, false, true));
    EXPECT_DOUBLE_EQ(to->getPanZoomHandler()->getZoom(), 1.0);
    EXPECT_DOUBLE_EQ(to->getPanZoomHandler()->getState().x, 50 - fromLeft);
    EXPECT_DOUBLE_EQ(to->getPanZoomHandler()->getState().y, 60 - fromTop);
    // Starts again from the source's offset (50, 60), which the first transfer did not change. The
    // results therefore do not include the earlier subtraction.
    ASSERT_TRUE(RenderDocPage::transferPanZoom(*to, *from, true, false));
    EXPECT_DOUBLE_EQ(to->getPanZoomHandler()->getState().x, 50 + toLeft);
    EXPECT_DOUBLE_EQ(to->getPanZoomHandler()->getState().y, 60 + toTop);
}

// --- decorations ----------------------------------------------------------------------------------

TEST_F(RenderPageTest, TheDecorationMapIsNullUntilAttachedAndClearingWithoutOneDoesNothing)
{
    std::shared_ptr<RenderDocPage> p = page();
    quor::PageServices &pages = *quor::services().pages;
    EXPECT_FALSE(pages.hasDecorationMap(*p));
    EXPECT_EQ(quor::services().pageEvents->getDecorationMap(*p), nullptr);
    // No map is attached yet, so this call must do nothing, not fail.
    p->clearDecorationMap();
    EXPECT_FALSE(p->hasDecorationMap());
    pages.attachDecorations(*p);
    EXPECT_TRUE(pages.hasDecorationMap(*p));
    // Takes a second reference to the map before it is cleared from the page, so the last check
    // can still look at it.
    std::shared_ptr<quor::DecorationInfoMap> map = quor::services().pageEvents->getDecorationMap(*p);
    ASSERT_TRUE(map);
    p->clearDecorationMap();
    EXPECT_FALSE(p->hasDecorationMap());
    EXPECT_TRUE(map->items.empty());  // a reader keeps what it holds
}

TEST_F(RenderPageTest, TheMapIsBuiltForThePageRangeAndAFailedBuildKeepsTheOldOne)
{
    using ::testing::Field;
    using ::testing::Ref;
    std::shared_ptr<RenderDocPage> p = page();
    Container *top = child(p.get(), 1);
    // Elements 10 and 12 are the first and last leaf of the page, and therefore the range the
    // builder is expected to be called with.
    child(top, 10);
    child(top, 12);
    // Given one item so that it differs from an empty default map.
    auto built = std::make_shared<quor::DecorationInfoMap>();
    built->items.push_back(std::make_shared<quor::DecorationInfoMap::Item>());
    // Two calls are expected with the same range: the first succeeds and the second throws.
    EXPECT_CALL(fakes.interaction, buildDecorationMap(Ref(*p), Field(&quorsdk::Position::elementId, 10u),
                                                      Field(&quorsdk::Position::elementId, 12u)))
        .WillOnce(::testing::Return(built))
        .WillOnce(::testing::Throw(std::runtime_error("no provider")));
    p->attachDecorations();
    EXPECT_EQ(quor::services().pageEvents->getDecorationMap(*p), built);
    EXPECT_THROW(p->attachDecorations(), std::runtime_error);
    // The old map is replaced only after the new one has been built, so an exception on the way
    // leaves it attached.
    EXPECT_EQ(p->getDecorationMap(), built);
}

TEST_F(RenderPageTest, WithoutAPositionComparatorAttachThrowsAndKeepsTheOldMap)
{
    // Set before the first page() call, which creates the document. With this capability,
    // attaching decorations needs the book's position info.
    book->capabilities->values["graphical_highlights"] = PropertyValue::setInteger(1, quorsdk::kUnitNone);
    std::shared_ptr<RenderDocPage> p = page();
    child(p.get(), 10);
    p->attachDecorations();
    std::shared_ptr<quor::DecorationInfoMap> before = p->getDecorationMap();
    ASSERT_TRUE(before);
    // Position info works for the first attach and fails from here on, so there is an old map to
    // lose.
    book->positionInfoCode = 23;
    // A try block instead of EXPECT_THROW, because both the code and the text of the exception are
    // checked.
    try {
        p->attachDecorations();
        ADD_FAILURE() << "no exception";
    } catch (const QuorException &e) {
        // The book's failure code is passed on unchanged as the code of the exception.
        EXPECT_EQ(e.getCode(), 23);
        EXPECT_STREQ(e.what(), "render\\container\\RenderDocPage.cpp:682");
    }
    EXPECT_EQ(p->getDecorationMap(), before);

    // A book without graphical highlights never asks for the comparator.
    document->close();
    document = nullptr;
    book->capabilities->values.clear();
    // Position info works while the new document and page are made, and is switched to fail just
    // before the attach. If the attach asked for it, it would throw.
    book->positionInfoCode = 0;
    std::shared_ptr<RenderDocPage> plain = page();
    book->positionInfoCode = 23;
    EXPECT_NO_THROW(plain->attachDecorations());
}

// Positions are compared by element id and not by place in the tree. The leaves give a range from
// 50 to 60, and container 40 lies before it, so the start moves to 40 although the container comes
// after 50 in the tree.
TEST_F(RenderPageTest, TheDecorationRangeWidensToTheScaleFitContainer)
{
    book->capabilities->values["graphical_highlights"] = PropertyValue::setInteger(1, quorsdk::kUnitNone);
    std::shared_ptr<RenderDocPage> p = page();
    // Leaves 50 and 60 around a scale-to-fit container 40 whose own range is {40}; the view
    // fixtures' book orders positions by element id.
    Container *top = child(p.get(), 1);
    child(top, 50);
    Container *fit = scaleFit(top, 40);
    child(fit, 55);
    child(top, 60);
    quorsdk::Position first, last;
    p->getDecorationRange(first, last);
    EXPECT_EQ(first.elementId, 40u);
    EXPECT_EQ(last.elementId, 60u);

    // A fit container inside the range changes nothing.
    fit->setId(52);
    p->getDecorationRange(first, last);
    EXPECT_EQ(first.elementId, 50u);
    EXPECT_EQ(last.elementId, 60u);
    fit->setId(70);
    p->getDecorationRange(first, last);
    EXPECT_EQ(first.elementId, 50u);
    // The widening works at the other end too: 70 lies after 60 and becomes the last position,
    // while the start is back at 50.
    EXPECT_EQ(last.elementId, 70u);
}

// --- the page handle with the real services ---------------------------------------------------------

TEST_F(RenderPageTest, ThePageHandleAnswersPositionsAndDecorationsFromThePage)
{
    std::shared_ptr<RenderDocPage> p = page();
    Container *box = child(p.get(), 20);
    box->setContentSize(100, 50);
    std::shared_ptr<quor::PageStateSet> set =
        std::dynamic_pointer_cast<quor::PageStateSet>(quor::PageStateSet::create(p, quor::PageStateSet::StateKey()));
    ASSERT_TRUE(set);
    // The handle is built on the state set, and the set was created for the page, so changes made
    // to the page afterwards are visible through the handle.
    quor::DocumentPage handle(set);
    auto positions = std::make_shared<quorsdk::__PositionSet>();
    quorsdk::PositionSpan span;
    span.start = at(20);
    positions->add(span);
    p->setPositionSet(positions);
    // Answered by the position set attached above, whereas the point positions that follow are
    // checked against the container's size: x 100 is still on it and 101 is not.
    EXPECT_TRUE(handle.containsPosition(at(20)));
    EXPECT_TRUE(handle.containsPosition(point(20, 100, 50)));
    EXPECT_FALSE(handle.containsPosition(point(20, 101, 50)));
    EXPECT_FALSE(handle.containsPosition(at(21)));
    // No map has been attached yet, so the handle gives null and does not build one on demand.
    EXPECT_EQ(handle.getDecorationMap(), nullptr);
    p->attachDecorations();
    // Both return the same object, so the handle hands out the page's map and not a copy.
    EXPECT_EQ(handle.getDecorationMap(), p->getDecorationMap());
    EXPECT_TRUE(handle.getDecorationMap());
}

}  // namespace
