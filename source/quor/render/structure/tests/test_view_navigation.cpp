// Document views moving between pages: turns from no page, jumps and their callbacks,
// pending callbacks of placeholder pages, positions and refresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "FrameFixtures.h"
#include "render/resource/LoaderRuns.h"
#include "render/structure/AdaptiveLayoutState.h"

using ::testing::_;
using ::testing::Return;
using frame_test::FrameTest;
using frame_test::RecordingHandler;
using frame_test::TestView;
using quor::DocumentPage;
// Callback texts in the order they were delivered, with "-" for no page. The tests compare whole
// lists, so an extra, missing or reordered callback fails them.
typedef std::vector<std::string> Events;

namespace {

// The before callback goes out although the turn then fails, and no after callback follows it. The
// events are read before goToPreviousSection, so only its failure is checked, not its callbacks.
TEST_F(FrameTest, BackwardFromNoPageSendsItsBeforeCallbackAndFails)
{
    TestView &view = open({{11, 2}});
    RecordingHandler &handler = record();
    EXPECT_FALSE(view.goToPreviousPage(true, true));
    EXPECT_EQ(handler.events(), (Events{"beforePreviousPage(-)"}));
    EXPECT_TRUE(view.getCurrentPage().isEmpty());
    EXPECT_FALSE(view.goToPreviousSection());
}

// A page number is the section id times 1000 plus the index in the section: {11, 2} gives 11000
// and 11001, {22, 1} gives 22000. The before callback carries "-" in all cases, so the first page
// serves as a starting point without being announced as shown.
TEST_F(FrameTest, ForwardFromNoPageStepsOnceFromTheFirstPage)
{
    struct Case {
        std::set<int32_t> blanks;
        int32_t shown;
    } cases[] = {
        {{}, 11001},        // the first page is not blank: its successor
        {{11000}, 11001},   // the first page is blank: the first non-blank one
        {{11000, 11001}, 22000},
    };
    for (const Case &c : cases) {
        TestView &view = open({{11, 2}, {22, 1}}, c.blanks);
        RecordingHandler &handler = record();
        EXPECT_TRUE(view.goToNextPage(true, true));
        EXPECT_EQ(onScreen(), c.shown);
        EXPECT_EQ(handler.events(), (Events{"beforeNextPage(-)", "nextPage(-," + std::to_string(c.shown) + ")"}));
        // Each case opens its own document, so the previous one is taken down here. The local
        // reference hides the fixture's member, hence this->view, and must not be used once that
        // member is reset.
        view.reset();
        this->view.reset();
        EXPECT_EQ(document->close(), 1001);
        document = nullptr;
    }
}

// Section 11 stands twice in the reading order. A search that finds its place by section id alone
// would go 11, 22, 11, 22 without end, because no page is ever non-blank.
TEST_F(FrameTest, AllBlankPagesOverAReadingOrderThatComesBackEndTheTurn)
{
    TestView &view = open({{11, 1}, {22, 1}, {11, 1}}, {11000, 22000});
    // A steady clock is not moved by changes of the system time, so the limit measures elapsed
    // time only.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(view.goToNextPage(true, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(view.getCurrentPage().isEmpty());
}

TEST_F(FrameTest, TurnsTellTheHandlersAndStopAtTheEnds)
{
    TestView &view = open({{11, 2}, {22, 1}});
    // The handler is recorded after this jump, which keeps the jump's own callbacks out of the
    // expected list.
    ASSERT_TRUE(view.goToFirstSection());
    RecordingHandler &handler = record();
    EXPECT_TRUE(view.goToNextPage(true, true));
    EXPECT_TRUE(view.goToNextPage(true, true));
    // The third turn starts on 22000, the last page. It still sends beforeNextPage(22000), but
    // nextPage is missing from the list because nothing was shown.
    EXPECT_FALSE(view.goToNextPage(true, true));
    EXPECT_TRUE(view.goToPreviousPage(true, true));
    EXPECT_EQ(onScreen(), 11001);
    EXPECT_EQ(handler.events(),
              (Events{"beforeNextPage(11000)", "nextPage(11000,11001)", "beforeNextPage(11001)", "nextPage(11001,22000)",
                      "beforeNextPage(22000)", "beforePreviousPage(22000)", "previousPage(22000,11001)"}));
}

TEST_F(FrameTest, SectionStepsGoFromSectionToSection)
{
    TestView &view = open({{11, 2}, {22, 1}, {33, 1}});
    RecordingHandler &handler = record();
    // From no page the first section is the start.
    EXPECT_TRUE(view.goToNextSection());
    // The step from no page counts from section 11, so it lands on 22. Its before callback already
    // names 11000, and no separate jump to 11000 is reported.
    EXPECT_EQ(onScreen(), 22000);
    EXPECT_TRUE(view.goToNextSection());
    EXPECT_TRUE(view.goToPreviousSection());
    EXPECT_EQ(onScreen(), 22000);
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(11000)", "goToPage(11000,22000)", "beforeGoToPage(22000)",
                                        "goToPage(22000,33000)", "beforeGoToPage(33000)", "goToPage(33000,22000)"}));
}

TEST_F(FrameTest, ASecondJumpDeliversTheFirstJumpsPendingCallbackFirst)
{
    // Section 11 first gets a placeholder page, which holds back the goToPage callback of a jump
    // to it. The next jump has to deliver that callback before its own beforeGoToPage, so handlers
    // still see every before callback followed by its after callback.
    placeholders = {11};
    TestView &view = open({{11, 1}, {22, 1}});
    RecordingHandler &handler = record();
    EXPECT_TRUE(view.goToSection(11));
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(-)"}));
    EXPECT_TRUE(view.goToSection(22));
    EXPECT_EQ(handler.events(),
              (Events{"beforeGoToPage(-)", "goToPage(-,11000)", "beforeGoToPage(11000)", "goToPage(11000,22000)"}));

    // A jump that fails leaves the page and sends no after callback.
    handler.events().clear();
    // The scripted sections are 11 and 22, so 99 cannot be shown.
    EXPECT_FALSE(view.goToSection(99));
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(22000)"}));
    EXPECT_EQ(onScreen(), 22000);
}

TEST_F(FrameTest, ThePlaceholdersLayoutFromTheStructureDeliversTheCallbackItHeldBack)
{
    placeholders = {11};
    TestView &view = open({{11, 1}, {22, 1}});
    RecordingHandler &handler = record();
    EXPECT_TRUE(view.goToSection(11));
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(-)"}));
    // This is the set the view's current page refers to. Handing the same object to the loader
    // below is what connects the finished layout with the callback the view holds back.
    std::shared_ptr<quor::PageStateSet> set = view.getCurrentPage().getPageObject();
    ASSERT_NE(nullptr, set);

    // The loader lays the page out properly and stores it in the page's set.
    std::shared_ptr<quor::RenderDocPage> laidOut;
    ON_CALL(fakes().pages, createStructureLayout(_, _))
        .WillByDefault([](const std::shared_ptr<quor::__LayoutState> &, const std::shared_ptr<quor::__RenderDocSection> &) {
            return std::make_shared<quor::__AdaptiveLayoutState>(nullptr);
        });
    // The action captures laidOut by reference, so it may run only while this test body does. The
    // new page is registered as 11000 because that is the number the delivered callback must show.
    ON_CALL(fakes().pages, layoutPageFromStructure(_)).WillByDefault([&](quor::__AdaptiveLayoutState &) {
        laidOut = std::make_shared<quor::RenderDocPage>();
        scripted.indexOf[laidOut.get()] = 11000;
        return laidOut;
    });
    quor::Preloader::AsyncLoader loader(&view, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                        quor::Preloader::PreloaderRuns::instance());
    quor::Preloader::LayoutItem item;
    item.startPages = set;
    item.structure = scripted.section(11);
    // The run is called directly, so the page is in the set and the callback delivered by the time
    // it returns.
    quor::Preloader::PreloaderRuns::instance().runLayoutPageFromStructure(loader, item);
    EXPECT_EQ(laidOut, set->getPage());
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(-)", "goToPage(-,11000)"}));
    // Delivered once: the next jump sends only its own callbacks.
    EXPECT_TRUE(view.goToSection(22));
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(-)", "goToPage(-,11000)", "beforeGoToPage(11000)",
                                        "goToPage(11000,22000)"}));
    std::vector<quor::Preloader::PageResult> results;
    const int32_t key[2] = {0, 0};
    loader.takePageResults(results, key);
}

TEST_F(FrameTest, AHandlerAddedDuringADeliveryGetsTheNextOne)
{
    TestView &view = open({{11, 3}});
    RecordingHandler &first = record();
    Events late;
    RecordingHandler second([this](const DocumentPage &p) { return nameOf(p); }, &late);
    bool added = false;
    // The flag keeps the second handler from being registered again if the hook runs more than
    // once. The goToPage being delivered at that moment must not reach it, so late stays empty
    // until the turn.
    first.onGoToPage = [&] {
        if (!added) view.addNavigationHandler(&second);
        added = true;
    };
    EXPECT_TRUE(view.goToFirstSection());
    EXPECT_TRUE(late.empty());
    EXPECT_TRUE(view.goToNextPage(true, true));
    EXPECT_EQ(late, (Events{"beforeNextPage(11000)", "nextPage(11000,11001)"}));
}

TEST_F(FrameTest, AHandlerMayNavigateFromInsideItsCallback)
{
    TestView &view = open({{11, 3}});
    RecordingHandler &handler = record();
    bool turned = false;
    // The nested turn sends nextPage, not goToPage, so it does not enter this hook again. The
    // outer jump still returns true although the page on screen is by then 11001, and the
    // callbacks of the two moves do not interleave.
    handler.onGoToPage = [&] {
        if (!turned) {
            EXPECT_TRUE(view.goToNextPage(true, true));
        }
        turned = true;
    };
    EXPECT_TRUE(view.goToFirstSection());
    EXPECT_EQ(onScreen(), 11001);
    EXPECT_EQ(handler.events(),
              (Events{"beforeGoToPage(-)", "goToPage(-,11000)", "beforeNextPage(11000)", "nextPage(11000,11001)"}));
}

TEST_F(FrameTest, APositionShowsThePageThatHoldsIt)
{
    TestView &view = open({{11, 3}, {22, 1}});
    // Only plain positions are held by a page.
    ON_CALL(fakes().pages, containsPosition(_, _))
        .WillByDefault([this](quor::RenderDocPage &page, const quorsdk::Position &p) {
            // The count check comes before the lookup because operator[] would insert an entry of
            // 0 for an unknown page.
            return p.value.kind == quorsdk::PositionValue::kOffset && scripted.indexOf.count(&page) &&
                   scripted.indexOf[&page] == static_cast<int32_t>(p.elementId);
        });
    RecordingHandler &handler = record();
    quorsdk::Position compound = quor::testing::positionOf(11, 2);
    // As a pair the position is held by no page under the rule above, yet the jump must still land
    // on 11002.
    compound.value.kind = quorsdk::PositionValue::kPair;
    compound.value.tagged.setWords(7, 9);
    EXPECT_TRUE(view.goToPosition(compound));
    EXPECT_EQ(onScreen(), 11002);
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(-)", "beforeGoToPosition(11002)", "goToPage(-,11002)"}));

    // Unknown positions: with a page on screen nothing moves.
    EXPECT_FALSE(view.goToPosition(quor::testing::positionOf(99, 0)));
    EXPECT_EQ(onScreen(), 11002);
}

// The same unknown position that moves nothing when a page is on screen leads to the first section
// here, and the jump counts as a success.
TEST_F(FrameTest, AnUnknownPositionWithNoPageShowsTheFirstSection)
{
    TestView &view = open({{11, 2}, {22, 1}});
    EXPECT_TRUE(view.goToPosition(quor::testing::positionOf(99, 0)));
    EXPECT_EQ(onScreen(), 11000);
}

TEST_F(FrameTest, RefreshShowsTheSectionAgainOrNothingWhenItLeftTheReadingOrder)
{
    TestView &view = open({{11, 2}, {22, 1}});
    // Without a page refresh stays without.
    view.refresh();
    EXPECT_TRUE(view.getCurrentPage().isEmpty());

    ASSERT_TRUE(view.goToFirstSection());
    ASSERT_TRUE(view.goToNextPage(true, true));
    // Holding the old set keeps it alive, so the new set cannot get the same address and the
    // comparison below is meaningful.
    std::shared_ptr<quor::PageStateSet> before = view.getCurrentPage().getPageObject();
    view.refresh();
    // Refresh goes back to the start of the section: the view was on 11001 and shows 11000
    // afterwards.
    EXPECT_EQ(onScreen(), 11000);
    EXPECT_NE(view.getCurrentPage().getPageObject(), before);

    // A section the reading order does not hold.
    scripted.pageCounts[99] = 1;
    ASSERT_TRUE(view.goToSection(99));
    EXPECT_EQ(onScreen(), 99000);
    view.refresh();
    EXPECT_TRUE(view.getCurrentPage().isEmpty());
}

TEST_F(FrameTest, ForgettingTheSectionOnScreenReleasesThePage)
{
    TestView &view = open({{11, 1}, {22, 1}});
    ASSERT_TRUE(view.goToSection(22));
    // Forgetting a section that is not on screen must leave the view alone. Forgetting the shown
    // one empties the page, and the section id then reads 0.
    view.forgetSection(11);
    EXPECT_EQ(onScreen(), 22000);
    view.forgetSection(22);
    EXPECT_TRUE(view.getCurrentPage().isEmpty());
    EXPECT_EQ(view.getCurrentSectionId(), 0);
}

TEST_F(FrameTest, EveryJumpCancelsTheQueuedWork)
{
    TestView &view = open({{11, 2}, {22, 1}});
    // Set after open and before the moves, so the four cancellations belong to the four calls
    // below: two jumps, a page turn and a section step.
    EXPECT_CALL(fakes().resources, cancelQueuedWork(frame_test::loader())).Times(4);
    view.goToSection(11);
    view.goToNextPage(true, true);
    view.goToNextSection();
    view.goToPosition(quor::testing::positionOf(11, 0));
}

}  // namespace

namespace {

TEST_F(FrameTest, AnUnknownLocationMovesNothing)
{
    // The stand-in book knows no location; it accepts every position.
    TestView &view = open({{11, 1}});
    RecordingHandler &handler = record();
    EXPECT_FALSE(view.goToLocation(5));
    EXPECT_FALSE(view.goToLocation(-1));
    // Both failed jumps send their before callback and nothing else, and the second again starts
    // from no page.
    EXPECT_EQ(handler.events(), (Events{"beforeGoToPage(-)", "beforeGoToPage(-)"}));
    EXPECT_TRUE(view.getCurrentPage().isEmpty());
    EXPECT_TRUE(view.isPositionValid(quor::testing::positionOf(11, 0)));
}

}  // namespace
