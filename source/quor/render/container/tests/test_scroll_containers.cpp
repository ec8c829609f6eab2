// Scroll containers: extents, snap points and markers, gestures, marker reports per view.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Structure.h"
#include "interface/ReaderEvent.h"
#include "render/container/ContentFlow.h"
#include "render/container/FlexContainer.h"
#include "render/container/HitResult.h"
#include "render/container/LayoutResult.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/container/ScrollReports.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakePageSetOwner.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::HitRequest;
using quor::LayoutResult;
using quor::ScrollContainer;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
using ::testing::_;
namespace sym = quorsdk;

namespace scroll_test {

// Braced lists of property id and value, as addScroll, list and TreeBuilder::add take them. An
// initializer_list does not own its elements, so use it only as an argument of the call that reads
// it and never store one.
typedef std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> Properties;
// One call of the view's listener: section key, marker index, reached or left. An index of -1 with
// false stands for all markers of that section, see TheLastReportedSectionIsKeptPerView.
typedef std::tuple<uint32_t, int32_t, bool> Report;

// The content of a book whose resources have the sizes given (resource id to width, height).
class SizedResources : public quorsdk::IBookContent {
public:
    // Gives the same non-zero answer as an unknown resource below and leaves the out parameter
    // alone, so no style is ever handed out.
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &, quorsdk::SymbolID) override { return 2; }
    int getResourceProperties(quorsdk::SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID id) override
    {
        // The lookup must not insert, as operator[] would: ViewPage::addImage derives the next id
        // from the number of entries. An unknown id answers 2 and leaves out unset.
        auto it = sizes.find(id);
        if (it == sizes.end()) return 2;
        out = quorsdk::__PropertyList::create(nullptr);
        out->setProperty(sym::kSym_resource_width, PropertyValue::setInteger(it->second.first, sym::kUnitNone), false);
        out->setProperty(sym::kSym_resource_height, PropertyValue::setInteger(it->second.second, sym::kUnitNone), false);
        return 0;
    }
    std::map<uint32_t, std::pair<int32_t, int32_t>> sizes;
};

// Serves only the content. The storage call answers a non-zero code and both tables are null, so
// code under test can learn nothing from this book but resource sizes.
class SizedBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 15; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        // Hands out the shared object itself, so sizes added after a caller has fetched the
        // content are still seen. The tests need this, as images are added once the page already
        // has its book.
        out = content;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    quorsdk::SharedPtr<SizedResources> content{new SizedResources};
};

// One view's page of one section: the page in a set of the view, a scroll container on it
// and the view's reports.
struct ViewPage {
    // The page has its section and book before the state set is made from it, and the owner can
    // already answer for its reports when the set receives it. The listener captures this, so a
    // ViewPage must stay where it was built and must not be copied or moved.
    ViewPage(quor::IDocument *document, uint32_t sectionKey)
    {
        section = std::make_shared<quor::__RenderDocSection>(document, nullptr, quorsdk::SharedPtr<quorsdk::IDocSection>(),
                                                             sectionKey);
        page = std::make_shared<quor::RenderDocPage>(quor::testing::TreeBuilder::list());
        page->setSection(section);
        page->setBook(&book);
        set = std::static_pointer_cast<quor::PageStateSet>(quor::PageStateSet::create(page, quor::PageStateSet::StateKey()));
        page->setStateSet(set);
        ON_CALL(owner, getScrollReports()).WillByDefault(::testing::Return(&reports));
        set->setOwner(&owner);
        reports.setListener([this](uint32_t key, int32_t marker, bool reached) { heard.emplace_back(key, marker, reached); });
    }
    // The set and the page are released here, while the owner, the reports and the book they were
    // given as plain pointers still exist. Left to the members' reverse order of destruction, the
    // reports and the owner would go before the set and the page.
    ~ViewPage()
    {
        page->setBook(nullptr);
        set.reset();
        page.reset();
    }
    // A scroll container with a viewport of the size on the page.
    ScrollContainer *addScroll(float width, float height, Properties properties = {})
    {
        auto *scroll = quor::testing::TreeBuilder::add<ScrollContainer>(page.get(), properties);
        // The qualified call runs Container's own version whatever ScrollContainer overrides, so
        // the size given is the viewport and not the extent of the scrolled content.
        scroll->Container::setContentSize(width, height);
        LayoutResult out;
        // The iterator has an empty owner, so no block flow stands behind this layout. Tests add
        // their images by hand afterwards and then call afterLayout.
        scroll->doLayout(out, nullptr, std::make_shared<quor::__ContentFlowIterator>(
                                           std::weak_ptr<quor::LayoutFlowOwner>(), quor::kDefaultFlowKey));
        return scroll;
    }
    // An image of the size in the container.
    void addImage(Container *parent, int32_t width, int32_t height)
    {
        // Ids count up from 700, so the first image gets 700 and the second 701. They stay unique
        // because entries are never removed from the map.
        const uint32_t id = 700 + static_cast<uint32_t>(book.content->sizes.size());
        book.content->sizes[id] = std::make_pair(width, height);
        // The resource name is the only link between the container and its size, so the entry goes
        // into the map before the container exists.
        quor::testing::TreeBuilder::add<quor::testing::TestContainer>(
            parent, {{sym::kSym_resource_name, PropertyValue::initSymbol(static_cast<sym::SymbolID>(id))}}, 2u);
    }

    // Declared first and so destroyed last: the page holds only a plain pointer to it.
    SizedBook book;
    std::shared_ptr<quor::__RenderDocSection> section;
    std::shared_ptr<quor::RenderDocPage> page;
    std::shared_ptr<quor::PageStateSet> set;
    ::testing::NiceMock<quor::testing::FakePageSetOwner> owner;
    // One object per view. It remembers which section reported last, and that memory must not be
    // shared between views.
    quor::ScrollReports reports;
    // Grows in the order of the reports and is not cleared by the fixture. A test that looks at
    // one step clears it before that step.
    std::vector<Report> heard;
};

class ScrollTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // The default is metadata that is present but empty, which still lets tallImages produce
        // markers. Tests that need snap points replace it before they build their containers.
        orientations("");
    }
    // The smooth-scrolling words every section's metadata gives.
    void orientations(const std::string &words, bool present = true)
    {
        // The lambda copies both values, since it runs long after this call has returned. A
        // present of false plays a section with no such metadata at all, which is not the same as
        // an empty word list.
        ON_CALL(fakes.containers, getSmoothScrolling(_, _, _))
            .WillByDefault([words, present](quor::IDocument *, uint32_t, std::string &out) {
                out = words;
                return present;
            });
    }
    quor::RenderPropertyListPtr list(Properties properties = {})
    {
        auto l = node();
        for (const auto &p : properties) l->setProperty(p.first, p.second);
        return l;
    }
    std::shared_ptr<quor::__ContentFlowIterator> blocks(int count, double width, double height)
    {
        // An iterator refers to its owner through a weak_ptr, as its construction in addScroll
        // shows, so the fixture must hold the owner while the layout runs. A second call replaces
        // it, so finish with one flow before asking for the next.
        blockOwner = quor_test::BlockFlowOwner::make();
        return quor_test::BlockFlowOwner::flowOfBlocks(blockOwner, count, width, height);
    }
    // A portrait viewport (300 x 400) over two images 300 x 500.
    ScrollContainer *tallImages(ViewPage &view)
    {
        // The viewport is higher than wide, so the word "portrait" applies to it and "landscape"
        // does not. The images stack to 1000 units, which puts the markers at 0, 500 and 1000.
        ScrollContainer *scroll = view.addScroll(300, 400, {{sym::kSym_pan_zoom, symbol(sym::kSym_enabled)}});
        view.addImage(scroll, 300, 500);
        view.addImage(scroll, 300, 500);
        // Markers and snap points are made here from the children present, so the images have to
        // be added first.
        scroll->afterLayout(1.0);
        return scroll;
    }
    // The same pair goes into delta and velocity, so one helper serves drags, which are judged by
    // distance, and swipes, which are judged by speed. The point lies inside all viewports used
    // with gestures here that have a size.
    static HitRequest event(int32_t kind, float dx = 0, float dy = 0)
    {
        HitRequest request;
        request.kind = kind;
        request.positional = true;
        request.point = quor::PointF{10, 10};
        request.delta = quor::PointF{dx, dy};
        request.velocity = quor::PointF{dx, dy};
        return request;
    }
    // The log belongs to the fixture and keeps growing over the cases of a test. Compare counts
    // before and after, or look at the last entry.
    std::vector<quor::testing::PanZoomAnimations::Call> calls() { return fakes.interaction.panZoom.calls(); }

    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::shared_ptr<quor_test::BlockFlowOwner> blockOwner;
};

// An axis with a size offers exactly that extent to the children, and an axis without one offers
// 1000000, in effect no limit. Which axes are bounded also decides how the children are placed.
TEST_F(ScrollTest, WithoutSizesItIsUnboundedBothWaysAndLaidOutFixed)
{
    struct Case {
        const char *name;
        std::vector<std::pair<sym::SymbolID, double>> sizes;
        float width, height;
        // Where the second 50 x 30 block lands. With only the width bounded the blocks stack, so
        // its top is 30. With only the height bounded they run sideways, so its left is 50. With
        // neither bounded both stay at the origin.
        float secondTop, secondLeft;
    } cases[] = {{"no sizes", {}, 1000000, 1000000, 0, 0},
                 {"a fixed width", {{sym::kSym_fixed_width, 300}}, 300, 1000000, 30, 0},
                 {"a resource height", {{sym::kSym_resource_height, 200}}, 1000000, 200, 0, 50},
                 {"a fixed before a resource width", {{sym::kSym_fixed_width, 300}, {sym::kSym_resource_width, 900}}, 300,
                  1000000, 30, 0}};
    for (const Case &c : cases) {
        auto l = list();
        for (const auto &s : c.sizes) l->setProperty(s.first, number(s.second));
        ScrollContainer scroll(l);
        scroll.Container::setContentSize(300, 400);
        LayoutResult out;
        scroll.doLayout(out, nullptr, blocks(2, 50, 30));
        EXPECT_FLOAT_EQ(scroll.getOfferedWidth(), c.width) << c.name;
        EXPECT_FLOAT_EQ(scroll.getOfferedHeight(), c.height) << c.name;
        ASSERT_EQ(scroll.getChildren().size(), 2u) << c.name;
        EXPECT_FLOAT_EQ(scroll.getChildren()[1]->getMarginBoxTop(), c.secondTop) << c.name;
        EXPECT_FLOAT_EQ(scroll.getChildren()[1]->getMarginBoxLeft(), c.secondLeft) << c.name;
        // The box keeps to the viewport.
        EXPECT_LE(scroll.getContentWidth(), 300) << c.name;
        EXPECT_LE(scroll.getContentHeight(), 400) << c.name;
        // The property list never held a clip value; the container provides it itself, because its
        // content may be larger than the box.
        EXPECT_TRUE(scroll.getProperty(sym::kSym_clip, PropertyValue()).isTrue()) << c.name;
    }
}

// Smooth scrolling in the current orientation removes the snap points but keeps the markers, which
// are needed for reports either way. Without any metadata there are neither.
TEST_F(ScrollTest, AlwaysGivesMarkersButNoSnapPoints)
{
    struct Case {
        const char *words;
        bool present;
        // For the portrait viewport of tallImages. Both "always" and "portrait" match, so nothing
        // snaps. "landscape" does not match, so all three points remain. One matching word in a
        // list is enough, and "portraits" shows that words are compared whole.
        size_t snapPoints, markers;
    } cases[] = {{"always", true, 0, 3},    {"portrait", true, 0, 3}, {"landscape", true, 3, 3},
                 {"landscape always", true, 0, 3}, {"portraits", true, 3, 3}, {"", false, 0, 0}};
    for (const Case &c : cases) {
        orientations(c.words, c.present);
        // A fresh view for each case, built after the words are set, because the lists are made
        // during the layout.
        ViewPage view(&document, 5);
        ScrollContainer *scroll = tallImages(view);
        EXPECT_TRUE(scroll->isLaidOut()) << c.words;
        EXPECT_EQ(scroll->getSnapPoints().size(), c.snapPoints) << c.words;
        ASSERT_EQ(scroll->getMarkers().size(), c.markers) << c.words;
        if (!c.markers) continue;
        EXPECT_TRUE(scroll->isVertical());
        EXPECT_EQ(scroll->getSectionKey(), 5u);
        // The start of every image and the end of the last, in the images' own units.
        EXPECT_EQ(scroll->getMarkers()[1].offset, 500);
        EXPECT_EQ(scroll->getMarkers()[2].offset, 1000);
        // The last snap point equals the last marker, 500 + 500 = 1000, so a swipe can also reach
        // the end of the last image.
        if (c.snapPoints) {
            EXPECT_EQ(scroll->getSnapPoints()[2].y, 1000);
        }
    }
}

// The middle container names no resource, so its height is unknown and nothing after it can be
// placed. The first image still gives its start 0 and its end 500, hence two entries, and the
// third image adds none.
TEST_F(ScrollTest, AnImageWithoutDataEndsThePoints)
{
    orientations("landscape");
    ViewPage view(&document, 5);
    ScrollContainer *scroll = view.addScroll(300, 400);
    view.addImage(scroll, 300, 500);
    quor::testing::TreeBuilder::add<quor::testing::TestContainer>(scroll, {}, 2u);
    view.addImage(scroll, 300, 500);
    scroll->afterLayout(1.0);
    EXPECT_EQ(scroll->getMarkers().size(), 2u);
    EXPECT_EQ(scroll->getSnapPoints().size(), 2u);
    // Laid out again: the lists are made anew, not appended to.
    scroll->afterLayout(1.0);
    EXPECT_EQ(scroll->getMarkers().size(), 2u);
}

// A touch opens a gesture, and drags are added up until one axis passes the threshold. Across the
// scroll direction the gesture then becomes a snap, along it free scrolling.
TEST_F(ScrollTest, AShortDragNeitherSnapsNorScrolls)
{
    orientations("landscape");
    ViewPage view(&document, 5);
    ScrollContainer *scroll = tallImages(view);
    const std::shared_ptr<quor::PanZoomHandler> &handler = scroll->getPanZoomHandler();
    // 0.04 inch at 72 dpi: 2.88 pixels.
    struct Case {
        // Each axis is judged by itself: (-2.8, 2.8) is nearly 4 pixels long, yet neither part
        // exceeds 2.88, so the gesture stays undecided. A drag of 2.9 on one axis is enough,
        // whatever its sign.
        float dx, dy;
        int32_t mode;
        size_t snaps;
    } cases[] = {{2, 2, ScrollContainer::kClassifying, 0},
                 {-2.8f, 2.8f, ScrollContainer::kClassifying, 0},
                 {2.9f, 0, ScrollContainer::kSnapping, 1},
                 {0, -2.9f, ScrollContainer::kFreeScrolling, 0}};
    size_t snapsBefore = 0;
    for (const Case &c : cases) {
        // The touch must put the mode back to classifying, since the case before may have left it
        // snapping or free scrolling.
        HitRequest touch = event(quor::kEventTouch);
        scroll->hitTestPanZoom(touch);
        EXPECT_EQ(scroll->getGestureMode(), ScrollContainer::kClassifying);
        HitRequest drag = event(quor::kEventDrag, c.dx, c.dy);
        const bool answered = scroll->hitTestPanZoom(drag);
        EXPECT_EQ(scroll->getGestureMode(), c.mode) << c.dx << " " << c.dy;
        // An undecided drag is answered as handled although nothing moves, while the drag that
        // decides for snapping is answered with false.
        if (c.mode == ScrollContainer::kClassifying) {
            EXPECT_TRUE(answered);
        }
        if (c.mode == ScrollContainer::kSnapping) {
            EXPECT_FALSE(answered);
        }
        // Holds for every case: even the drag that decides the mode leaves the handler's state at
        // the origin.
        EXPECT_EQ(handler->getState().x, 0);
        EXPECT_EQ(handler->getState().y, 0);
        size_t snaps = 0;
        for (const auto &call : calls()) snaps += call.kind == quor::testing::PanZoomAnimations::kSnap;
        // The log also holds the snaps of earlier cases, so only the difference counts.
        EXPECT_EQ(snaps - snapsBefore, c.snaps) << c.dx << " " << c.dy;
        snapsBefore = snaps;
    }
    // A short drag made of small steps decides once the sum is past the threshold.
    HitRequest touch = event(quor::kEventTouch);
    scroll->hitTestPanZoom(touch);
    // Two steps sum to 2 pixels, still under 2.88. The third below makes 3 and decides, although
    // no single step is long enough.
    for (int i = 0; i < 2; ++i) {
        HitRequest step = event(quor::kEventDrag, 1.0f, 0);
        EXPECT_TRUE(scroll->hitTestPanZoom(step));
        EXPECT_EQ(scroll->getGestureMode(), ScrollContainer::kClassifying);
    }
    HitRequest last = event(quor::kEventDrag, 1.0f, 0);
    scroll->hitTestPanZoom(last);
    EXPECT_EQ(scroll->getGestureMode(), ScrollContainer::kSnapping);
    // Once snapping, the rest of the gesture is consumed.
    HitRequest swipe = event(quor::kEventSwipe, 0, -1000);
    EXPECT_TRUE(scroll->hitTestPanZoom(swipe));
}

// A fast swipe goes to the next snap point in its direction and stops at the ends; a slow one goes
// to the nearest point. Negative velocity leads to larger offsets.
TEST_F(ScrollTest, ASwipeNeverPassesTheFirstOrLastSnapPoint)
{
    orientations("landscape");
    ViewPage view(&document, 5);
    ScrollContainer *scroll = tallImages(view);
    const std::shared_ptr<quor::PanZoomHandler> &handler = scroll->getPanZoomHandler();
    // Snap points at 0, 500 and 1000; 5 inches a second at 72 dpi is 360.
    struct Case {
        // From 10 at -1000 the target is 500, the next point up; from 490 at 1000 it is 0. From
        // 1200 at -5000 there is nothing further, so it is 1000. The speeds of 100 lie under 360:
        // 260 goes to its nearest point 500, and 250, exactly midway, goes to the lower one, 0.
        double at;
        float velocity;
        float target;
    } cases[] = {{0, 1000, 0},     {0, -1000, 0},    {10, 1000, 0},      {10, -1000, 500}, {490, 1000, 0},
                 {510, -1000, 1000}, {1000, -1000, 1000}, {1200, -5000, 1000}, {990, -1000, 1000}, {990, 1000, 500},
                 {-50, 1000, 0},   {250, 100, 0},    {260, -100, 500}};
    for (const Case &c : cases) {
        // Places the view directly, also outside the content as with -50 and 1200, so that each
        // swipe starts from a known offset.
        handler->setTargetOffset(0, c.at);
        HitRequest touch = event(quor::kEventTouch);
        scroll->hitTestPanZoom(touch);
        HitRequest swipe = event(quor::kEventSwipe, 0, c.velocity);
        EXPECT_TRUE(scroll->hitTestPanZoom(swipe)) << c.at << " " << c.velocity;
        const std::vector<quor::testing::PanZoomAnimations::Call> made = calls();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back().kind, quor::testing::PanZoomAnimations::kSlide);
        EXPECT_EQ(made.back().y, c.target) << c.at << " " << c.velocity;
        EXPECT_EQ(made.back().velocity, c.velocity);
        // Checked apart from the exact target, so the bounds in the test's name also hold for
        // cases added later.
        EXPECT_GE(made.back().y, 0);
        EXPECT_LE(made.back().y, 1000);
    }
    // The slide runs on the view's steps.
    handler->setTargetOffset(0, 10);
    HitRequest touch = event(quor::kEventTouch);
    scroll->hitTestPanZoom(touch);
    HitRequest swipe = event(quor::kEventSwipe, 0, -1000);
    scroll->hitTestPanZoom(swipe);
    // The first step at 1000 starts the clock. 300000 later the slide stands on its target and the
    // step still answers true; only the step after that answers false.
    EXPECT_TRUE(view.page->updateAnimations(1000));
    EXPECT_TRUE(view.page->updateAnimations(301000));
    EXPECT_EQ(handler->getState().y, 500);
    EXPECT_FALSE(view.page->updateAnimations(400000));
}

// Only changes are reported: each marker remembers whether it is reached, and a scroll that alters
// nothing is silent.
TEST_F(ScrollTest, EachMarkerChangeIsReportedOnce)
{
    ViewPage view(&document, 5);
    ScrollContainer *scroll = tallImages(view);
    // Markers at 0, 500 and 1000; 400 of them are seen. A marker is reached while the view
    // shows it and the next one has not come up to the view's start.
    struct Case {
        // At 200 the view spans 200 to 600 and takes in marker 500. At 600 that marker has passed
        // the view's start, so marker 0 is left. Marker 1000 lies exactly on the view's end, 600 +
        // 400, and does not count as seen until 700.
        float y;
        std::vector<Report> reports;
    } cases[] = {{0, {Report(5, 0, true)}},
                 {0, {}},
                 {50, {}},
                 {200, {Report(5, 1, true)}},
                 {250, {}},
                 {600, {Report(5, 0, false)}},
                 {600, {}},
                 {700, {Report(5, 2, true)}},
                 {0, {Report(5, 0, true), Report(5, 1, false), Report(5, 2, false)}}};
    for (const Case &c : cases) {
        view.heard.clear();
        // The last argument forces the report. All calls come from one section, and without it
        // every call after the first would be ignored.
        scroll->onScroll(0, c.y, 1.0f, 0, 1);
        EXPECT_EQ(view.heard, c.reports) << c.y;
    }
    // Unforced, the section reported last is left alone.
    view.heard.clear();
    scroll->onScroll(0, 600, 1.0f, 0, 0);
    EXPECT_TRUE(view.heard.empty());
    // Zoomed 2x: the offset and the view shrink in the content's units.
    scroll->onScroll(0, 1200, 2.0f, 0, 1);
    // 1200 / 2 = 600 and 400 / 2 = 200, so the view spans 600 to 800: marker 0 is passed, 500 is
    // the current one, 1000 is not yet seen.
    EXPECT_EQ(view.heard, (std::vector<Report>{Report(5, 0, false), Report(5, 1, true)}));
    // A zoom that cannot divide counts as 1.
    view.heard.clear();
    scroll->onScroll(0, 0, 0.0f, 0, 1);
    scroll->onScroll(0, 0, std::nanf(""), 0, 1);
    // The zoom of 0 counts as 1 and brings the view back to the start, which gives both reports.
    // The NaN call then finds nothing changed and adds none.
    EXPECT_EQ(view.heard, (std::vector<Report>{Report(5, 0, true), Report(5, 1, false)}));
}

TEST_F(ScrollTest, TheLastReportedSectionIsKeptPerView)
{
    ViewPage first(&document, 5);
    ViewPage second(&document, 7);
    ScrollContainer *a = tallImages(first);
    ScrollContainer *b = tallImages(second);
    a->onScroll(0, 0, 1.0f, 0, 0);
    b->onScroll(0, 0, 1.0f, 0, 0);
    // The other view's section is not reset in either view.
    EXPECT_EQ(first.heard, (std::vector<Report>{Report(5, 0, true)}));
    EXPECT_EQ(second.heard, (std::vector<Report>{Report(7, 0, true)}));
    // In this view section 5 still reported last, so the unforced scroll is ignored even though
    // 600 lies past marker 1. If both views shared one last key, the scroll of section 7 in
    // between would have made this one count.
    a->onScroll(0, 600, 1.0f, 0, 0);
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_TRUE(a->getMarkers()[0].reached);

    // Within one view, a page of another section resets the first section's markers.
    ScrollContainer *next = first.addScroll(300, 400);
    first.addImage(next, 300, 500);
    // The page gets its new section before next is laid out, so next reports under key 9, while
    // the container laid out earlier still belongs to section 5.
    first.section = std::make_shared<quor::__RenderDocSection>(&document, nullptr, quorsdk::SharedPtr<quorsdk::IDocSection>(), 9);
    first.page->setSection(first.section);
    next->afterLayout(1.0);
    first.heard.clear();
    next->onScroll(0, 0, 1.0f, 0, 0);
    // The reset of the old section comes first and is a single report with index -1, not one for
    // each marker.
    EXPECT_EQ(first.heard, (std::vector<Report>{Report(5, -1, false), Report(9, 0, true)}));
    uint32_t key = 0;
    // The key variable is used for both views, so the return value is asserted: a call that found
    // no key would leave the other view's value in it.
    ASSERT_TRUE(first.reports.getLastKey(key));
    EXPECT_EQ(key, 9u);
    ASSERT_TRUE(second.reports.getLastKey(key));
    EXPECT_EQ(key, 7u);
}

// This container never goes through a page or a layout, so it has no section, markers or snap
// points, and its overrides must cope with that.
TEST_F(ScrollTest, BeforeAMagazineLayoutItHandsEventsToTheBase)
{
    ScrollContainer scroll(list({{sym::kSym_pan_zoom, symbol(sym::kSym_enabled)}}));
    // With no scroll container above it the handler allows zooming up to 5.0, while the nested
    // container below gets 4.0 and no gestures.
    scroll.setParent(nullptr);
    EXPECT_EQ(scroll.getPanZoomHandler()->getMaxZoom(), 5.0);
    HitRequest drag = event(quor::kEventDrag, 50, 0);
    EXPECT_FALSE(scroll.hitTestPanZoom(drag));
    EXPECT_EQ(scroll.getGestureMode(), ScrollContainer::kSnapping);
    // Even a forced scroll has nothing to report here and must not invent markers.
    scroll.onScroll(0, 100, 1.0f, 0, 1);
    EXPECT_TRUE(scroll.getMarkers().empty());
    // Nested in another scroll container its handler keeps the plain limits.
    ScrollContainer outer(list({{sym::kSym_pan_zoom, symbol(sym::kSym_enabled)}}));
    auto *inner = new ScrollContainer(list({{sym::kSym_pan_zoom, symbol(sym::kSym_enabled)}}));
    inner->setParent(&outer);
    outer.addChild(inner);
    EXPECT_EQ(inner->getPanZoomHandler()->getMaxZoom(), 4.0);
    EXPECT_FALSE(inner->getPanZoomHandler()->isGestureEnabled());
}

// Viewport and image are both 0 x 0, so ratios of sizes cannot be formed either, on top of scales
// that are zero, negative, not a number or huge.
TEST_F(ScrollTest, HostileScalesAndSizesStayFinite)
{
    orientations("landscape");
    for (double scale : {0.0, -2.0, std::nan(""), 1e300}) {
        ViewPage view(&document, 5);
        ScrollContainer *scroll = view.addScroll(0, 0);
        view.addImage(scroll, 0, 0);
        scroll->afterLayout(scale);
        const quor::PanZoomState state = scroll->getPanZoomHandler()->getState();
        EXPECT_TRUE(std::isfinite(state.zoom)) << scale;
        // Finite is not enough: onScroll divides by the zoom, so it must also be above zero.
        EXPECT_GT(state.zoom, 0) << scale;
        float distance = -1;
        scroll->nearestSnapPoint(distance);
        EXPECT_TRUE(std::isfinite(distance)) << scale;
        scroll->onScroll(0, 0, static_cast<float>(scale), 0, 1);
        HitRequest swipe = event(quor::kEventSwipe, 0, -1000);
        scroll->hitTestPanZoom(swipe);
    }
}

// The same bad value is given for both extents: negative, not a number, far beyond the unbounded
// extent, and zero. The offered width must be finite, and the box must never outgrow the 300 x 400
// viewport.
TEST_F(ScrollTest, HostileExtentsLayOutWithinTheViewport)
{
    for (double width : {-100.0, std::nan(""), 1e30, 0.0}) {
        ScrollContainer scroll(list({{sym::kSym_fixed_width, number(width)}, {sym::kSym_fixed_height, number(width)}}));
        scroll.Container::setContentSize(300, 400);
        LayoutResult out;
        scroll.doLayout(out, nullptr, blocks(3, 50, 30));
        EXPECT_TRUE(std::isfinite(scroll.getOfferedWidth())) << width;
        EXPECT_LE(scroll.getContentWidth(), 300) << width;
        EXPECT_LE(scroll.getContentHeight(), 400) << width;
        // Laid out again, and after a layout of no children, nothing breaks.
        scroll.deleteChildren();
        // A flow of no blocks on a container that was laid out before, so leftovers of the first
        // layout would show up here.
        scroll.doLayout(out, nullptr, blocks(0, 0, 0));
        scroll.afterLayout(1.0);
        HitRequest touch = event(quor::kEventTouch);
        scroll.hitTestPanZoom(touch);
        HitRequest swipe = event(quor::kEventSwipe, 0, -1000);
        scroll.hitTestPanZoom(swipe);
        float distance = -1;
        // With no children there is nothing to snap to, and the index is 0 all the same. An index
        // of 0 therefore does not prove that a snap point exists.
        EXPECT_EQ(scroll.nearestSnapPoint(distance), 0u);
    }
}

}  // namespace scroll_test
