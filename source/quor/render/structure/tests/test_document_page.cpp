// Page handles over a view's laid-out sections, and the view's own life with pages and
// component viewers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PageSetBook.h"
#include "ViewFixtures.h"
#include "interface/Composition.h"
#include "render/container/ContainerIterator.h"
#include "render/container/PluginManager.h"
#include "services/EditableDoc.h"
#include "services/testing/FakePageEvents.h"
#include "services/testing/FakeViewObjects.h"
#include "services/testing/TreeBuilder.h"

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::InSequence;
using ::testing::Return;
using quor::DocumentPage;
using quor::PageObjectBase;
using quor::PageStateSet;
using quor::RenderDocPage;
using quor::testing::FakeCanvas;
using quor::testing::FakeGC;
using quor::testing::TreeBuilder;
using quorsdk::SharedPtr;

namespace {

// Deletion log written by ~Viewer. PageTest::SetUp clears it, so each test on that fixture
// compares a list that holds just its own entries, in the order the viewers went.
std::vector<std::string> g_events;

// A view that can put a page on screen.
class ScreenView : public quor::DocRenderImpl {
public:
    using DocRenderImpl::DocRenderImpl;
    // Gives the view a current page. Opening a book shows nothing by itself, so tests that read
    // getCurrentPage() or getCurrentSectionId() call this first.
    bool show(const DocumentPage &page) { return showPage(page, 1, true); }
};

// A component viewer over the state of the view it was opened from.
class Viewer : public quor::DocRenderImpl {
public:
    // Shares the state object of the view it is opened from but gets an empty reading order. A
    // viewer can be opened from another viewer in the same way, which is how the destruction test
    // builds a chain of two.
    Viewer(quor::DocRenderImpl &from, std::string name_)
        : DocRenderImpl(from.getState(), SharedPtr<quorsdk::IReadingOrder>()), name(std::move(name_))
    {
    }
    // The body of this destructor runs before the DocRenderImpl destructor, so the entry is logged
    // before the base class releases anything it holds.
    ~Viewer() override { g_events.push_back(name + " deleted"); }
    // This and isRenderComplete() answer false where a view that shows a page answers true, so a
    // test can tell whether the view or its open viewer gave the answer.
    bool isAvailable() override { return false; }
    bool isRenderComplete() override { return false; }
    // Returns the member itself, not a copy, so a test can compare addresses to see that the view
    // hands out the viewer's own page.
    const DocumentPage &getCurrentPage() override { return page; }

    std::string name;
    DocumentPage page;
};

// A marker address with no object behind it. The fakes return it and the expectations match it by
// value; it must not be dereferenced.
quor::Preloader::AsyncLoader *loader() { return reinterpret_cast<quor::Preloader::AsyncLoader *>(0x20); }

// A document over the scripted book of the page state set tests, and a view of it whose
// loader lays sections and pages out at once.
class PageTest : public ::testing::Test {
protected:
    // Installs the default answers of the fakes before any view exists. The actions capture the
    // fixture and look at its view when they are called, so they work for whichever view open()
    // made last.
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        g_events.clear();
        // The view gets the marker as its preloader, and the later expectations on the same fake
        // check that this value comes back.
        ON_CALL(fakes().resources, createPreloader(_, _)).WillByDefault(Return(loader()));
        // Stands in for the background loader: the section is laid out and put in the view's cache
        // before the request returns, so a page handle can move on to it in the same call.
        ON_CALL(fakes().resources, layoutSection(_, _, _))
            .WillByDefault([this](quor::Preloader::AsyncLoader *, int32_t id, int32_t) {
                std::shared_ptr<quor::__RenderDocSection> s = scripted.section(id);
                // An id outside the script lays out nothing. The view is null while its own
                // constructor runs and again once it is being reset, so requests made at those
                // times are dropped instead of reaching a half-built or dying view.
                if (!s || !view) return;
                std::shared_ptr<quor::__LayoutState> state = fakes().pages.createLayoutState(s);
                std::shared_ptr<PageObjectBase> first = scripted.layOut(quor::testing::unwrap<quor::testing::LayoutDouble>(*state));
                // The first page set keeps the layout state of its section, and layoutPages below
                // passes it on to each page it makes. A set without it would break that chain.
                if (auto set = std::dynamic_pointer_cast<PageStateSet>(first)) set->setLayoutState(state);
                // A section that yields no page leaves no entry in the cache.
                if (first) view->getPageCache()->insert(quor::SectionPageCache::Entry(s, id, first));
            });
        // Lays out one further page per request, whatever number is passed as the last argument,
        // so tests can follow the layout page by page.
        ON_CALL(fakes().resources, layoutPages(_, _, _))
            .WillByDefault([](quor::Preloader::AsyncLoader *, const std::shared_ptr<PageStateSet> &set, int32_t) {
                std::shared_ptr<PageObjectBase> next = set->layoutNextPage();
                // The new page set takes over the state of the one before it, so the next request
                // can go on from there.
                if (auto made = std::dynamic_pointer_cast<PageStateSet>(next)) made->setLayoutState(set->getLayoutState());
            });
    }
    // Undoes open() in reverse: the view goes first, then the document is closed, then the factory
    // is terminated. A test that has already closed its document sets the pointer to null to skip
    // the close here.
    void TearDown() override
    {
        view.reset();
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        quorsdk::BookFactory::terminate();
    }
    quor::testing::FakeServiceSet<::testing::NiceMock> &fakes() { return scripted.fakes; }

    // Sections in reading order with their page counts; blank pages by position id.
    ScreenView &open(const std::vector<std::pair<int32_t, int>> &sections, std::set<int32_t> blanks = {})
    {
        // The order matters: the script is set first, the book's reading order is built from it,
        // the document is made over the book, and the view takes its reading order from the
        // document. Each call replaces the document pointer, so a test that opens twice must close
        // the earlier document itself.
        scripted.setBook(sections, std::move(blanks));
        book->content->order = view_test::readingOrder(scripted.order);
        document = new quor::Document(book);
        view.reset(new ScreenView(view_test::validSettings(), *document, document->getReadingOrder()));
        // The reference is good until the view member is reset or open() is called again.
        return *view;
    }
    // Names a page by a number the tests can read: section id times 1000 plus the page's index in
    // the section. The third page of section 1 is 1002 and the first page of section 2 is 2000.
    int32_t idOf(const DocumentPage &page) { return scripted.pageId(page.getPageObject()); }

    // Declared first and so destroyed last: the fakes inside it outlive the book and the view that
    // use them.
    quor::testing::PageSetBook scripted;
    SharedPtr<view_test::Book> book{new view_test::Book};
    // Plain pointer, ended by close() in TearDown or in the test itself; null means there is
    // nothing to close.
    quor::Document *document = nullptr;
    std::unique_ptr<ScreenView> view;
};

// --- the empty handle -------------------------------------------------------------------------

TEST(EmptyPageTest, AnswersTheNeutralValues)
{
    // This test does not use the PageTest fixture, so it brings its own fake services. No book or
    // view is involved.
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    DocumentPage page;
    quorsdk::Position first = page.getFirstPosition();
    EXPECT_EQ(first.elementId, 0u);
    EXPECT_EQ(first.value.kind, 1);
    EXPECT_EQ(first.value.tagged.tag, 0);
    EXPECT_EQ(first.value.tagged.first, 0u);
    EXPECT_EQ(page.getLastPosition().elementId, 0u);
    EXPECT_EQ(page.getTransform().kind, quor::QuorTransform::kIdentity);
    EXPECT_EQ(page.getTransform().m00, 1.0);
    EXPECT_EQ(page.getPanZoomTransform().kind, quor::QuorTransform::kIdentity);
    // 4 is the answer for a handle without a page, whichever way the flag is set. The walk tests
    // below use it as the value a real page must not give.
    EXPECT_EQ(page.getBoundaryState(false), 4);
    EXPECT_EQ(page.getBoundaryState(true), 4);
    // With no page there is nothing before or after, so the handle counts as both first and last,
    // while every readiness and content query answers false or null.
    EXPECT_TRUE(page.isFirstPage());
    EXPECT_TRUE(page.isLastPage());
    EXPECT_FALSE(page.isReady());
    EXPECT_FALSE(page.isPlaceholder());
    EXPECT_FALSE(page.drawsDirectly());
    EXPECT_FALSE(page.containsPosition(quorsdk::Position()));
    EXPECT_FALSE(page.getRenderDocPage());
    EXPECT_EQ(page.getDocument(), nullptr);
    EXPECT_FALSE(page.getDecorationMap());
    EXPECT_FALSE(page.getContentNode());
    EXPECT_FALSE(page.getChildIterator());

    // Every move on an empty handle fails, and the final check shows that none of them gave it a
    // page.
    EXPECT_FALSE(page.goToFirstSection());
    EXPECT_FALSE(page.goToSection(1));
    EXPECT_FALSE(page.goToSectionIndex(0));
    EXPECT_FALSE(page.goToNextPage(true, true));
    EXPECT_FALSE(page.goToPreviousPage(true, true));
    EXPECT_FALSE(page.goToNextSection());
    EXPECT_FALSE(page.goToPreviousSection());
    EXPECT_FALSE(page.goToPosition(quorsdk::Position()));
    EXPECT_FALSE(page.goToLocation(3));
    EXPECT_TRUE(page.getNextPage(true).isEmpty());

    auto canvas = std::make_shared<FakeCanvas>();
    // 1001 means no redraw is wanted; the update tests below get 1003 when one is.
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1001);
    // Starts as true so that the check after the draw proves the flag was written, not just left
    // alone.
    bool incomplete = true;
    EXPECT_EQ(page.draw(0, canvas, false, &incomplete, true), 1005);
    EXPECT_FALSE(incomplete);
    // The empty handle answers 1005 before it opens a canvas pass, unlike a real page without an
    // image, which answers 1005 after one begin and one end.
    EXPECT_EQ(canvas->begins, 0);
    EXPECT_EQ(page.runIdleWork(true, true, true, canvas), 0);
    EXPECT_TRUE(page.isEmpty());
}

// --- stepping ---------------------------------------------------------------------------------

TEST_F(PageTest, FirstSectionSkipsLeadingBlankPagesAndTheBoundaryLooksAtTheLaidOutChain)
{
    // Section 1 has pages 1000 to 1003 with the first two blank. getPageAtIndex() still returns
    // the blank page 1000; it is goToFirstSection() that walks on to 1002.
    ScreenView &v = open({{1, 4}, {2, 2}}, {1000, 1001});
    DocumentPage page = v.getPageAtIndex(0);
    ASSERT_EQ(idOf(page), 1000);
    ASSERT_TRUE(page.goToFirstSection());
    EXPECT_EQ(idOf(page), 1002);
    EXPECT_FALSE(page.isFirstPage());  // blank pages before it in its section

    // Nothing non-blank laid out on either side, the section neither first nor last here.
    EXPECT_EQ(page.getBoundaryState(false), 3);
    // Laying out page 1003 changes the boundary answer from 3 to 5 although the handle has not
    // moved. The state is read from the pages laid out so far, so it can change as layout goes on.
    ASSERT_TRUE(page.getPageObject()->getNext(PageObjectBase::kLayoutAndCross));  // page 1003
    EXPECT_EQ(page.getBoundaryState(false), 5);
}

// Both the content node and the iterator are compared with the page's root container: the node has
// the same kind and number of children, and the iterator's last() must give a node of the root's
// kind.
TEST_F(PageTest, ContentNodeAndIteratorKeepToThePage)
{
    ScreenView &v = open({{1, 2}});
    DocumentPage page = v.getPageAtIndex(0);
    std::shared_ptr<quor::RenderDocPage> root = page.getRenderDocPage();
    ASSERT_TRUE(root);
    std::shared_ptr<quor::__ContentNode> node = page.getContentNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getKind(), root->getKind());
    EXPECT_EQ(node->getChildCount(), static_cast<int32_t>(root->getChildren().size()));
    std::shared_ptr<quor::ContainerIterator> walk = page.getChildIterator();
    ASSERT_TRUE(walk);
    EXPECT_FALSE(walk->last()->isNull());
    EXPECT_EQ(walk->last()->getKind(), root->getKind());
}

// The first argument of goToNextPage() permits layout. Page ids run 1000, 1001, 2000, and then the
// blank pages 2001 and 2002.
TEST_F(PageTest, SteppingWithoutLayoutStaysInWhatIsLaidOut)
{
    ScreenView &v = open({{1, 2}, {2, 3}}, {2001, 2002});
    DocumentPage page = v.getPageAtIndex(0);
    ASSERT_EQ(idOf(page), 1000);
    // Number of pages laid out before the step. The same number afterwards shows that the refused
    // step did not lay out page 1001 behind the caller's back.
    int laidOut = scripted.laidOut;
    EXPECT_FALSE(page.goToNextPage(false, false));
    EXPECT_EQ(scripted.laidOut, laidOut);
    EXPECT_EQ(idOf(page), 1000);

    ASSERT_TRUE(page.goToNextPage(true, false));
    EXPECT_EQ(idOf(page), 1001);
    ASSERT_TRUE(page.goToNextPage(true, false));  // opens the next section
    EXPECT_EQ(idOf(page), 2000);
    // Pages 2001 and 2002 exist but are blank, so 2000 already counts as the last page.
    EXPECT_TRUE(page.isLastPage());

    // Only blank pages follow: no move.
    EXPECT_FALSE(page.goToNextPage(true, false));
    EXPECT_EQ(idOf(page), 2000);
    EXPECT_TRUE(page.getNextPage(true).isEmpty());

    // Going back needs no layout permission here: 1001 was laid out on the way forward, and the
    // step may cross from section 2 into section 1.
    ASSERT_TRUE(page.goToPreviousPage(false, false));
    EXPECT_EQ(idOf(page), 1001);
    EXPECT_EQ(idOf(page.getPreviousPage()), 1000);
    // 0 is the answer in the middle: page 1000 lies before this one and page 2000 after it, both
    // non-blank and laid out.
    EXPECT_EQ(page.getBoundaryState(true), 0);
}

// Page 2000 is blank, so a step into section 2 lands on 2001 from either side. Stepping back from
// section 3 also goes to the first non-blank page, not to the section's last page 2002.
TEST_F(PageTest, SectionStepsLandOnTheFirstNonBlankPage)
{
    ScreenView &v = open({{1, 2}, {2, 3}, {3, 1}}, {2000});
    DocumentPage page = v.getPageAtIndex(0);
    ASSERT_TRUE(page.goToNextSection());
    EXPECT_EQ(idOf(page), 2001);
    ASSERT_TRUE(page.goToNextSection());
    EXPECT_EQ(idOf(page), 3000);
    // Section 3 is the last one: the step fails and the handle keeps its page.
    EXPECT_FALSE(page.goToNextSection());
    EXPECT_EQ(idOf(page), 3000);
    ASSERT_TRUE(page.goToPreviousSection());
    EXPECT_EQ(idOf(page), 2001);
    ASSERT_TRUE(page.goToSectionIndex(0));
    EXPECT_EQ(idOf(page), 1000);
    EXPECT_TRUE(page.isFirstPage());
    EXPECT_EQ(page.getBoundaryState(true), 1);
}

// The order visits sections 1, 2 and 1 again, and all their pages are blank. A walk that looks for
// a non-blank page finds none and must notice that it has come back, or it would go round for
// ever.
TEST_F(PageTest, AReadingOrderThatComesBackEndsBlankWalks)
{
    ScreenView &v = open({{1, 2}, {2, 2}, {1, 2}}, {1000, 1001, 2000, 2001});
    // The time limit catches a walk that ends only after a great many rounds. One that does not
    // end at all would hang before reaching the check.
    auto start = std::chrono::steady_clock::now();
    DocumentPage page = v.getPageAtIndex(0);
    ASSERT_EQ(idOf(page), 1000);
    EXPECT_FALSE(page.goToFirstSection());
    EXPECT_FALSE(page.goToNextPage(true, false));
    EXPECT_FALSE(page.goToNextSection());
    EXPECT_EQ(idOf(page), 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A reading order that names one section twice crosses from the section's last page into
// its first again: every walk over its blank pages ends, counted in blank tests (a runaway
// walk is cut off by the count).
TEST_F(PageTest, ASectionNamedTwiceEndsEveryWalk)
{
    // The cases are one blank page named twice in a row, a longer section named twice in a row,
    // and a section that returns after another one and is then named again. All their pages are
    // blank.
    struct Case {
        std::vector<std::pair<int32_t, int>> order;
        std::set<int32_t> blanks;
    } cases[] = {
        {{{1, 1}, {1, 1}}, {1000}},
        {{{1, 3}, {1, 3}}, {1000, 1001, 1002}},
        {{{1, 2}, {2, 1}, {1, 2}, {1, 2}}, {1000, 1001, 2000}},
    };
    // From this many tests on, isBlank answers false, so a runaway walk stops at a page it takes
    // for non-blank. The test then fails on its checks instead of hanging.
    const int kCutOff = 100000;
    for (const Case &c : cases) {
        int pages = 0;
        // A section named twice is counted twice. The third case gives 2 + 1 + 2 + 2 = 7 pages and
        // so a bound of 28 blank tests per step.
        for (const auto &s : c.order) pages += s.second;
        const int bound = 4 * pages;
        ScreenView &v = open(c.order, c.blanks);
        int tests = 0;
        // Replaces the default blank test by one that counts. The action refers to the counter of
        // this iteration, so the view is destroyed before the iteration ends.
        ON_CALL(fakes().pages, isBlank(_)).WillByDefault([&](RenderDocPage &page) {
            // The counter goes up first, so every call is counted. A page missing from indexOf
            // counts as non-blank, and testing count() before the lookup keeps operator[] from
            // adding an entry for it.
            return ++tests < kCutOff && scripted.indexOf.count(&page) && scripted.blanks.count(scripted.indexOf[&page]);
        });
        DocumentPage page = v.getPageAtIndex(0);
        ASSERT_EQ(idOf(page), 1000);
        // Each entry is phrased so that false is the right answer. isLastPage() is therefore
        // negated, and the boundary is compared with 4, the value of an empty handle.
        struct Step {
            const char *what;
            std::function<bool(DocumentPage &)> run;
        } steps[] = {
            {"next page", [](DocumentPage &p) { return p.goToNextPage(true, false); }},
            {"next page, laid out only", [](DocumentPage &p) { return p.goToNextPage(false, false); }},
            {"previous page", [](DocumentPage &p) { return p.goToPreviousPage(true, false); }},
            {"previous page, laid out only", [](DocumentPage &p) { return p.goToPreviousPage(false, false); }},
            {"first section", [](DocumentPage &p) { return p.goToFirstSection(); }},
            {"next section", [](DocumentPage &p) { return p.goToNextSection(); }},
            {"previous section", [](DocumentPage &p) { return p.goToPreviousSection(); }},
            {"last page", [](DocumentPage &p) { return !p.isLastPage(); }},
            {"boundary", [](DocumentPage &p) { return p.getBoundaryState(false) == 4; }},
        };
        for (const Step &step : steps) {
            // Each step gets the full bound for itself, so one expensive walk cannot hide behind
            // cheap ones.
            tests = 0;
            // As on the last page: no move.
            EXPECT_FALSE(step.run(page)) << step.what << " over " << c.order.size() << " entries";
            EXPECT_LE(tests, bound) << step.what;
            // A failed walk must leave the handle where it started and not on some blank page it
            // passed.
            EXPECT_EQ(idOf(page), 1000) << step.what;
        }
        // The view's own turns and section steps end the same way.
        tests = 0;
        EXPECT_FALSE(v.goToNextPage(true, false));
        EXPECT_FALSE(v.goToNextSection());
        EXPECT_FALSE(v.goToPreviousPage(true, false));
        // The three calls share one counter, so they share three times the bound: 3 * 28 = 84 in
        // the third case.
        EXPECT_LE(tests, 3 * bound);
        // The next open() overwrites the document pointer, so the view and document of this case
        // are ended here, in the same order as in TearDown. The null pointer left at the end keeps
        // TearDown from closing the last one again.
        view.reset();
        EXPECT_EQ(document->close(), 1001);
        document = nullptr;
    }
}

TEST_F(PageTest, PositionsFindTheirPage)
{
    ScreenView &v = open({{1, 3}});
    DocumentPage page = v.getPageAtIndex(0);
    // Exactly one call is allowed. Finding page 1002 reveals the position; the containsPosition()
    // checks and the failed move to section 7 must not.
    EXPECT_CALL(fakes().containers, revealPosition(_, _)).WillOnce(Return(true));
    EXPECT_TRUE(page.goToPosition(quor::testing::positionOf(1, 2)));
    EXPECT_EQ(idOf(page), 1002);
    EXPECT_TRUE(page.containsPosition(quor::testing::positionOf(1, 2)));
    EXPECT_FALSE(page.containsPosition(quor::testing::positionOf(1, 1)));
    // An unknown section: no move.
    EXPECT_FALSE(page.goToPosition(quor::testing::positionOf(7, 0)));
    EXPECT_EQ(idOf(page), 1002);
    EXPECT_EQ(page.getDocument(), document);

    ::testing::NiceMock<quor::testing::FakePageEventServices> events;
    // A service set with just the page events filled in. The installer is declared after it and
    // after the fake, so it goes out of scope first, while both still exist.
    quor::Services replacement;
    replacement.pageEvents = &events;
    quor::ScopedServices install(replacement);
    auto map = std::make_shared<quor::DecorationInfoMap>();
    // Ref compares addresses: the lookup must be made for this page's own container, not for an
    // equal one.
    EXPECT_CALL(events, getDecorationMap(::testing::Ref(*page.getRenderDocPage()))).WillOnce(Return(map));
    EXPECT_EQ(page.getDecorationMap(), map);
}

// The handle passes the event to the service together with its page, and returns the service's
// verdict and answer byte. The editable model must hold the same page object as the handle.
TEST_F(PageTest, EventsGoToThePageInteractionAndTheEditableModelHoldsThePage)
{
    ScreenView &v = open({{1, 2}});
    DocumentPage page = v.getPageAtIndex(0);
    ::testing::NiceMock<quor::testing::FakePageEventServices> events;
    quor::Services replacement;
    replacement.pageEvents = &events;
    quor::ScopedServices install(replacement);

    quor::ClickEvent tap(3, 4);
    EXPECT_CALL(events, handlePageEvent(::testing::Ref(*page.getRenderDocPage()), ::testing::Ref(tap), _))
        .WillOnce([](RenderDocPage &, const quor::ReaderEvent &, uint8_t &answer) {
            answer = 1;
            return true;
        });
    // Starts at 9, a value neither path writes, so the 1 from the service and the 0 from the empty
    // handle both show up as real writes.
    uint8_t answer = 9;
    EXPECT_TRUE(page.handleEvent(tap, &answer));
    EXPECT_EQ(answer, 1);
    EXPECT_CALL(events, handlePageEvent(_, _, _)).WillOnce(Return(false));
    // The answer byte is optional: a caller that does not need it passes null.
    EXPECT_FALSE(page.handleEvent(tap, nullptr));

    std::shared_ptr<quor::EditableDoc> editable = page.getEditableDoc();
    auto *impl = dynamic_cast<quor::EditableDocImpl *>(editable.get());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->getPage(), page.getRenderDocPage());

    // The empty handle: nothing consumed, answer 0, no model.
    DocumentPage empty;
    answer = 9;
    EXPECT_FALSE(empty.handleEvent(tap, &answer));
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(empty.getEditableDoc());
}

// --- frame update and draw ----------------------------------------------------------------------

TEST_F(PageTest, UpdateAsksForARedrawOnlyWhenThePageFirstBecomesReady)
{
    ScreenView &v = open({{1, 1}});
    DocumentPage page = v.getPageAtIndex(0);
    auto canvas = std::make_shared<FakeCanvas>();
    // Selects the path where the page is prepared as an image, so the updates go through
    // prepareImage.
    ON_CALL(fakes().containers, usesRenderImage(_)).WillByDefault(Return(true));
    // One answer for each of the four updates below. A failed preparation leaves the page not
    // ready (1001), the first success sets ready and asks for a redraw (1003), a repeat changes
    // nothing (1001), and a success after the flag was cleared asks again (1003).
    EXPECT_CALL(fakes().containers, prepareImage(_, &v, false, false))
        .WillOnce(Return(false))
        .WillOnce(Return(true))
        .WillOnce(Return(true))
        .WillOnce(Return(true));
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1001);
    EXPECT_FALSE(page.isReady());
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1003);
    EXPECT_TRUE(page.isReady());
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1001);
    page.getPageObject()->setReady(false);
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1003);

    // A quality step with the page ready redraws too.
    EXPECT_CALL(fakes().containers, prepareImage(_, _, _, _)).WillRepeatedly(Return(true));
    // gmock tries the newest expectation first, so the ones set here take over from the used-up
    // list of four above. The page is ready throughout, so the single true from the quality step
    // is the sole cause of the next 1003; the update after it is back to 1001.
    EXPECT_CALL(fakes().containers, stepImageQuality(_, _, _)).WillOnce(Return(true)).WillRepeatedly(Return(false));
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1003);
    EXPECT_EQ(page.update(nullptr, false, canvas, true), 1001);
}

TEST_F(PageTest, EveryClearOfTheReadyFlagBringsOneRedraw)
{
    // The container observer clears the flag from another thread at any moment, here mostly
    // just after the page was prepared, while the update looks at the flag and sets it: each
    // clear must still give one redraw, and the first update gives one more.
    ScreenView &v = open({{1, 1}});
    DocumentPage page = v.getPageAtIndex(0);
    auto canvas = std::make_shared<FakeCanvas>();
    // Signal from the preparation to the observer thread: a preparation has just run, so the
    // update is about to look at the ready flag.
    std::atomic<bool> prepared{false};
    ON_CALL(fakes().containers, usesRenderImage(_)).WillByDefault(Return(true));
    ON_CALL(fakes().containers, prepareImage(_, _, _, _)).WillByDefault([&](auto &&...) {
        prepared.store(true);
        return true;
    });
    ON_CALL(fakes().containers, stepImageQuality(_, _, _)).WillByDefault(Return(false));
    std::shared_ptr<PageStateSet> set = page.getPageObject();
    ASSERT_TRUE(set);
    // The flag must start cleared, since the extra redraw in the final count comes from this
    // state.
    ASSERT_FALSE(set->isReady());

    std::atomic<bool> stop{false};
    // A plain int is enough: the observer alone writes it, and the test reads it after join().
    int clears = 0;
    std::thread observer([&] {
        // The fixed seed repeats the same series of pauses on each run; the interleaving of the
        // threads still differs.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pause(0, 200);
        while (!stop.load()) {
            // exchange() takes the signal, so one preparation leads to at most one clear. If the
            // flag is not set, clearing it would add to the count without causing a redraw of its
            // own, so that round is skipped.
            if (!prepared.exchange(false) || !set->isReady()) continue;
            // Only this thread clears: the flag stays set until the clear below.
            for (volatile int i = pause(random); i > 0; i = i - 1) {
            }
            // The spin before this line varies the moment of the clear, so it falls before,
            // between and after the steps in which the update reads and sets the flag.
            set->setReady(false);
            ++clears;
        }
    });
    int redraws = 0;
    for (int i = 0; i < 20000; ++i) redraws += page.update(nullptr, false, canvas, true) == 1003 ? 1 : 0;
    stop.store(true);
    observer.join();
    // A clear may come after the last update of the loop. This update, made once the observer has
    // ended, collects the redraw it is owed.
    redraws += page.update(nullptr, false, canvas, true) == 1003 ? 1 : 0;
    // Without at least one clear the equation below would hold without testing the race.
    EXPECT_GT(clears, 0);
    // With 3 clears, 4 redraws are expected. Fewer means that an update overwrote a clear unseen;
    // more means that one clear was answered twice.
    EXPECT_EQ(redraws, clears + 1);
    EXPECT_TRUE(set->isReady());
}

// Each begin on the canvas must be matched by one end, also when the image draw throws. The
// exception must not leave draw(); it turns into the answer 1005.
TEST_F(PageTest, DrawEndsTheCanvasPassExactlyOnceWhateverItAnswers)
{
    ScreenView &v = open({{1, 1}});
    DocumentPage page = v.getPageAtIndex(0);
    ON_CALL(fakes().containers, usesRenderImage(_)).WillByDefault(Return(true));
    struct Case {
        int pending;
        bool image;
        bool throws;
        int32_t expected;
    } cases[] = {
        {1, true, false, 1004},   // still waiting for resources
        {0, false, false, 1005},  // no image
        {0, true, true, 1005},    // the image draw throws
        {0, true, false, 1001},
    };
    for (const Case &c : cases) {
        // A fresh canvas per case keeps the counts at one begin and one end, while the ON_CALLs
        // below replace those of the case before.
        auto canvas = std::make_shared<FakeCanvas>();
        ON_CALL(fakes().containers, recheckPendingResources(_)).WillByDefault(Return(c.pending));
        if (c.throws)
            ON_CALL(fakes().containers, drawImage(_, _, _, _, _, _)).WillByDefault([](auto &, auto *, auto &, auto, auto, bool *) -> bool {
                throw std::runtime_error("image");
            });
        else
            ON_CALL(fakes().containers, drawImage(_, _, _, _, _, _))
                .WillByDefault([c](auto &, auto *, auto &, auto, auto, bool *more) {
                    *more = true;
                    return c.image;
                });
        bool incomplete = false;
        EXPECT_EQ(page.draw(0, canvas, false, &incomplete, true), c.expected) << c.expected;
        EXPECT_EQ(canvas->begins, 1);
        EXPECT_EQ(canvas->ends, 1);
        // The fake reports that more is to come, and a successful draw must pass this on to the
        // caller. The flag is not checked for the other answers.
        if (c.expected == 1001) {
            EXPECT_TRUE(incomplete);
        }
    }
    // Without a canvas nothing is drawn.
    EXPECT_EQ(page.draw(0, nullptr, false, nullptr, true), 1005);
}

// Here no image is used, so the page set draws its containers itself. The canvas and the first
// argument, 7, must reach that draw unchanged, its answer comes back as the page's, and the
// decorations are drawn as well.
TEST_F(PageTest, APageDrawnByItsContainersGoesThroughItsSet)
{
    ScreenView &v = open({{1, 1}});
    DocumentPage page = v.getPageAtIndex(0);
    auto canvas = std::make_shared<FakeCanvas>(std::make_shared<FakeGC>(quor::kGraphicsOpenGL));
    ON_CALL(fakes().containers, usesRenderImage(_)).WillByDefault(Return(false));
    EXPECT_CALL(fakes().pages, draw(_, canvas.get(), 7, _)).WillOnce(Return(1001));
    EXPECT_CALL(fakes().containers, drawDecorations(_, _));
    bool incomplete = false;
    EXPECT_EQ(page.draw(7, canvas, false, &incomplete, true), 1001);
    EXPECT_TRUE(incomplete);  // nothing to redraw: not known to be complete
    EXPECT_EQ(canvas->ends, 1);
    EXPECT_TRUE(page.drawsDirectly());
}

// --- idle work ----------------------------------------------------------------------------------

TEST_F(PageTest, IdleWorkOnAPlaceholderLaysItOutAgainOnce)
{
    ScreenView &v = open({{1, 1}});
    DocumentPage page = v.getPageAtIndex(0);
    std::shared_ptr<RenderDocPage> container = page.getRenderDocPage();
    container->markPlaceholder();
    // Two nested containers carry the ignore property. Both must have it unset afterwards, which
    // shows that the clean-up goes down the tree and does not stop at the direct children.
    quor::Container *a = TreeBuilder::add(container.get(), {{quorsdk::kSym_ignore, quorsdk::PropertyValue::makeTrue()}});
    quor::Container *b = TreeBuilder::add(a, {{quorsdk::kSym_ignore, quorsdk::PropertyValue::makeTrue()}});

    // The request must name this page set, this view and the view's current revision. Kind 1 asks
    // for the page itself again; the preloading test gets kind 2 for the neighbours.
    EXPECT_CALL(fakes().resources, layoutPageFromStructure(loader(), _))
        .WillOnce([&](quor::Preloader::AsyncLoader *, const quor::PageLayoutRequest &request) {
            EXPECT_EQ(request.kind, 1);
            EXPECT_EQ(request.set, page.getPageObject());
            EXPECT_EQ(request.owner, &v);
            EXPECT_EQ(request.revision, v.getRevision().second);
        });
    page.runIdleWork(false, false, true, nullptr);
    EXPECT_TRUE(a->getRenderProperties()->getProperty(quorsdk::kSym_ignore).isUnset());
    EXPECT_TRUE(b->getRenderProperties()->getProperty(quorsdk::kSym_ignore).isUnset());
    ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);

    // With a layout already pending, nothing more is asked.
    page.getPageObject()->setLayoutPending(PageStateSet::StateKey(), true);
    // The pending flag on the page set is what holds the second request back: the container is
    // still marked as a placeholder from above.
    EXPECT_CALL(fakes().resources, layoutPageFromStructure(_, _)).Times(0);
    page.runIdleWork(false, false, true, nullptr);
}

// Opening section 2 directly leaves sections 1 and 3 without layout, so the page has no neighbour
// on either side when the idle work runs.
TEST_F(PageTest, PreloadingWithoutNeighboursAsksOnceForBoth)
{
    ScreenView &v = open({{1, 1}, {2, 1}, {3, 1}});
    DocumentPage page = v.getPageOfSection(2);
    ASSERT_EQ(idOf(page), 2000);
    auto canvas = std::make_shared<FakeCanvas>(std::make_shared<FakeGC>(quor::kGraphicsOpenGL));
    // The canvas is placed in the view's state as well as passed to the idle work.
    v.getState()->canvas = canvas;
    EXPECT_CALL(fakes().resources, layoutPageFromStructure(loader(), _))
        .WillOnce([&](quor::Preloader::AsyncLoader *, const quor::PageLayoutRequest &request) {
            // Both missing sides go into a single request. From the second request below, flags[0]
            // stands for the side after the page and flags[1] for the side before it.
            EXPECT_EQ(request.kind, 2);
            EXPECT_TRUE(request.flags[0]);
            EXPECT_TRUE(request.flags[1]);
            EXPECT_TRUE(request.flags[2]);
            EXPECT_EQ(request.revision, v.getRevision().second);
        });
    page.runIdleWork(true, false, true, canvas);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);

    // With the section before laid out, only the missing side is asked for, and the
    // neighbour is rendered in the background.
    ASSERT_FALSE(v.getPageOfSection(1).isEmpty());
    // Section 1 is laid out now and section 3 is not. The neighbour that exists has its content
    // made active, and the request names just the side after the page.
    EXPECT_CALL(fakes().pages, setContentActive(_, true));
    EXPECT_CALL(fakes().resources, layoutPageFromStructure(_, _))
        .WillOnce([](quor::Preloader::AsyncLoader *, const quor::PageLayoutRequest &request) {
            EXPECT_TRUE(request.flags[0]);
            EXPECT_FALSE(request.flags[1]);
        });
    page.runIdleWork(true, false, true, canvas);
}

// --- the view with pages and viewers --------------------------------------------------------------

TEST_F(PageTest, WithinRadiusMeasuresInSinglePrecision)
{
    ScreenView &v = open({{1, 1}});
    ASSERT_TRUE(v.show(v.getPageAtIndex(0)));
    // The 3-4-5 triangle puts the first point exactly on the radius, and that counts as inside
    // (1001). A distance of 6 is outside (1002), and a null radius is answered with 1007.
    float r = 5;
    EXPECT_EQ(v.isWithinRadius(0, 0, 3, 4, &r), 1001);
    EXPECT_EQ(v.isWithinRadius(0, 0, 0, 6, &r), 1002);
    EXPECT_EQ(v.isWithinRadius(0, 0, 3, 4, nullptr), 1007);
    EXPECT_EQ(v.getCurrentSectionId(), 1);
}

// Checks everything the view must let go of: its observer on the book, the open viewers, the
// preloader, the cached sections and the page on screen.
TEST_F(PageTest, DestroyingTheViewUndoesEverythingInOrder)
{
    ScreenView &v = open({{1, 2}, {2, 1}});
    ASSERT_TRUE(v.show(v.getPageAtIndex(0)));
    ASSERT_FALSE(v.getPageOfSection(2).isEmpty());
    // A weak pointer, so the test does not keep the page alive itself and can see whether the view
    // and the cache have both released it.
    std::weak_ptr<PageStateSet> onScreen = v.getCurrentPage().getPageObject();
    // Holding the cache beyond the view lets the test check that the view emptied it and set its
    // fingerprint back to 0, not merely that it dropped its own reference.
    std::shared_ptr<quor::SectionPageCache> cache = v.getPageCache();
    ASSERT_EQ(cache->size(), 2u);
    ASSERT_NE(cache->getSettingsFingerprint(), 0u);
    EXPECT_EQ(book->notifier->observerCount(), 1u);

    // Viewers are handed over with setViewer() and deleted by whoever holds them: the view deletes
    // outer, and outer's end brings inner's. The test must not delete them.
    auto *outer = new Viewer(v, "outer");
    auto *inner = new Viewer(*outer, "inner");
    outer->setViewer(inner);
    v.setViewer(outer);
    {
        // The sequence requires the preloader to be stopped before it is destroyed.
        InSequence order;
        EXPECT_CALL(fakes().resources, stopPreloader(loader()));
        EXPECT_CALL(fakes().resources, destroyPreloader(loader()));
    }
    view.reset();
    EXPECT_EQ(book->notifier->observerCount(), 0u);
    // The entry is logged before the base destructor runs, so this order requires inner to be
    // deleted before outer's destructor starts. Leaving it to outer's base destructor would log
    // outer first.
    EXPECT_EQ(g_events, (std::vector<std::string>{"inner deleted", "outer deleted"}));
    EXPECT_EQ(cache->size(), 0u);
    EXPECT_EQ(cache->getSettingsFingerprint(), 0u);
    EXPECT_TRUE(onScreen.expired());
}

// While a viewer is open, the view passes queries on to it, and pause and resume reach both. Once
// the viewer is closed the view answers from its own page again.
TEST_F(PageTest, AnOpenViewerAnswersForTheView)
{
    ScreenView &v = open({{1, 1}});
    ASSERT_TRUE(v.show(v.getPageAtIndex(0)));
    EXPECT_TRUE(v.isAvailable());
    EXPECT_TRUE(v.isRenderComplete());
    auto *viewer = new Viewer(v, "viewer");
    v.setViewer(viewer);
    EXPECT_FALSE(v.isAvailable());
    EXPECT_FALSE(v.isRenderComplete());
    EXPECT_TRUE(v.getCurrentPage().isEmpty());
    EXPECT_EQ(&v.getCurrentPage(), &viewer->page);
    v.pause();
    EXPECT_TRUE(v.isPaused());
    EXPECT_TRUE(viewer->isPaused());
    v.resume();
    EXPECT_FALSE(v.isPaused());
    EXPECT_FALSE(viewer->isPaused());
    v.closeViewer();
    EXPECT_EQ(g_events, std::vector<std::string>{"viewer deleted"});
    EXPECT_FALSE(v.getCurrentPage().isEmpty());
}

TEST_F(PageTest, AnAttachOfAContainerOnScreenPreparesThePageAgain)
{
    ScreenView &v = open({{1, 1}});
    DocumentPage page = v.getPageAtIndex(0);
    ASSERT_TRUE(v.show(page));
    quor::Container *child = TreeBuilder::add(page.getRenderDocPage().get());
    // A container that does not belong to the page on screen, used to show that the observer tells
    // the two apart.
    quor::Container elsewhere;
    // Set by hand, because no update has prepared the page and the test needs a flag that can be
    // seen to fall.
    page.getPageObject()->setReady(true);

    // The first event attaches the foreign container and must leave the page ready. The second
    // attaches a child of the page and must clear the flag, so that the next update prepares the
    // page again.
    EXPECT_CALL(fakes().content, attachAvailableContainers(_, _))
        .WillOnce([&](const auto &, std::vector<quor::Container *> &out) { out.push_back(&elsewhere); })
        .WillOnce([&](const auto &, std::vector<quor::Container *> &out) { out.push_back(child); });
    EXPECT_EQ(v.getContainerObserver()->onBookEvent(0, 0), 0);
    EXPECT_TRUE(page.isReady());
    EXPECT_EQ(v.getContainerObserver()->onBookEvent(0, 0), 0);
    EXPECT_FALSE(page.isReady());
}

TEST_F(PageTest, ResetDropsTheSectionsAndThePageButKeepsTheViewer)
{
    ScreenView &v = open({{1, 1}});
    ASSERT_TRUE(v.show(v.getPageAtIndex(0)));
    auto *viewer = new Viewer(v, "viewer");
    v.setViewer(viewer);
    EXPECT_EQ(v.reset(), 1001);
    EXPECT_EQ(v.getViewer(), viewer);
    // The log is still empty, so the reset has not deleted the viewer, while the current section
    // has gone back to 0.
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(v.getCurrentSectionId(), 0);
    // An open viewer answers getCurrentPage() for the view, so it has to be closed before the test
    // can see that the view's own page is gone.
    v.closeViewer();
    EXPECT_TRUE(v.getCurrentPage().isEmpty());
    EXPECT_FALSE(v.getPageCache()->getSection(1, false));
}

// Counts what the view's plug-in manager asks of the one handle it gets.
class CountingPlugins : public quor::Callbacks::Plugin::Handler, public quor::Callbacks::Plugin::Handle {
public:
    // Handler and handle are the same object, so one counter object sees both the creation and
    // every later call on the handle.
    void createPlugin(std::shared_ptr<quor::Callbacks::Plugin::Handle> &out) override
    {
        ++made;
        // Aliasing constructor with an empty owner: the pointer is non-null but owns nothing, so
        // releasing the handle does not try to delete this object, which lives on the test's
        // stack.
        out = std::shared_ptr<quor::Callbacks::Plugin::Handle>(std::shared_ptr<void>(), this);
    }
    void initialize(const quor::Callbacks::Plugin::InitialState &) override {}
    void updateLifecycle(quor::Callbacks::Plugin::Lifecycle::en state) override { lifecycles.push_back(state); }
    void updateQuorPosition(const quorsdk::Position &) override {}
    void updateCoords(double, double, double, double, double) override {}
    void updateScreenZ(unsigned) override {}
    // Counts the calls and ignores the rectangle; the test asks how often the frame was placed,
    // not where.
    void updatePlacement(const quor::Rectangle &) override { ++placed; }
    void getState(std::vector<unsigned char> &) override {}

    int made = 0;
    int placed = 0;
    std::vector<int> lifecycles;
};

// Follows one plug-in frame through the root content services: no handler, no view, shown, hidden
// and placed again after a re-layout.
TEST_F(PageTest, TheRootServesThePageToTheViewsPluginsUnderItsSectionIndex)
{
    ScreenView &v = open({{1, 1}, {2, 1}});
    std::shared_ptr<RenderDocPage> root = v.getPageAtIndex(1).getRenderDocPage();
    ASSERT_TRUE(root);
    const quorsdk::PropertyValue side = quorsdk::PropertyValue::fromDouble(100, quorsdk::kUnitNone);
    auto *frame = TreeBuilder::add<quor::PluginContent>(root.get(), {{quorsdk::kSym_width, side},
                                                                    {quorsdk::kSym_height, side}});
    frame->setId(7);
    // The frame is laid out by hand before any update, because the page script builds no plug-in
    // content of its own.
    frame->layout(600, 800, nullptr, nullptr);
    quor::LayoutResult result;
    frame->doLayout(result, nullptr, nullptr);
    quor::ContentServices &content = quor::rootContentServices();
    CountingPlugins plugins;

    // Nothing before a handler is set, and nothing without a view.
    content.updatePlugins(&v, *root, 600, 800);
    EXPECT_TRUE(v.getState()->plugins->getPlugins().empty());
    // The handler is set after the first update, which found none and so left the manager without
    // plug-ins.
    ASSERT_TRUE(v.setPluginHandler(true, &plugins));
    content.updatePlugins(nullptr, *root, 600, 800);
    // With a handler but no view, still no plug-in is created.
    EXPECT_EQ(plugins.made, 0);

    content.updatePlugins(&v, *root, 600, 800);
    EXPECT_EQ(plugins.made, 1);
    // The first full update creates one plug-in, moves it to lifecycle state 4 and places it once.
    EXPECT_EQ(plugins.lifecycles, std::vector<int>{4});
    EXPECT_EQ(plugins.placed, 1);
    const quor::Plugin::EntryMap &loaded = v.getState()->plugins->getPlugins();
    ASSERT_EQ(loaded.size(), 1u);
    // The index counts from 0 in reading order, so section 2 has index 1 here. It is not the
    // section id.
    EXPECT_EQ(loaded.begin()->second.pageIndex, 1);
    // A negative size is an empty view: the frame is hidden.
    content.updatePlugins(&v, *root, 600, -5);
    // Hiding adds state 1 to the recorded list after the 4 from the time the frame was shown.
    EXPECT_EQ(plugins.lifecycles, (std::vector<int>{4, 1}));
    // After a re-layout the frames are placed again.
    content.reattachPlugins(&v, *root);
    EXPECT_EQ(plugins.placed, 2);
}

}  // namespace
