// Content views and virtual-panel views: the double-tap zoom and closing, the panel steps,
// slides over to the adjacent page with the page turn after them, drags released past the
// edge, and the draw codes of two pages drawn side by side.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "interface/Composition.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/ContentView.h"
#include "render/container/LayoutState.h"
#include "render/container/PanZoomHandler.h"
#include "services/testing/FakeDocument.h"
#include "render/container/tests/TemplatePage.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/DrawContext.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/Canvas.h"
#include "services/testing/FakePanZoom.h"

using quor::ContentView;
using quor::HitRequest;
using quor::PageStateSet;
using quor::PanelRecord;
using quor::RenderDocPage;
using quor::VirtualPanelContentView;
using quor::testing::PanZoomAnimations;
using quor::testing::FakeDocument;
using quorsdk::PropertyValue;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
using Key = PageStateSet::StateKey;
namespace sym = quorsdk;

namespace {

// What a view asks of the viewer around it, as mocks. The fixture wraps it in NiceMock, so calls
// without an expectation pass quietly and getNeighbourView answers null, which a view takes as
// having no adjacent page.
class FakeViewHost : public quor::ContentViewHost {
public:
    MOCK_METHOD(void, closeViewer, (), (override));
    MOCK_METHOD(void, requestRedraw, (), (override));
    MOCK_METHOD(std::shared_ptr<RenderDocPage>, getNeighbourView, (bool), (override));
    MOCK_METHOD(void, prepareNeighbour, (bool), (override));
    MOCK_METHOD(void, releaseNeighbour, (), (override));
    MOCK_METHOD(void, turnPage, (bool), (override));
};

// A box that answers a fixed draw code.
class DrawCodeBox : public quor::Container {
public:
    // The width is what a neighbour page's content measures in a slide; the height of 10 is the
    // same for every box.
    DrawCodeBox(int32_t code, float width) : quor::Container(quor::__RenderPropertyList::create(nullptr)), m_code(code)
    {
        setSize(width, 10);
    }
    // Paints nothing and ignores the clip, so a draw result can be traced back to the box that
    // gave it.
    int32_t draw(quor::DrawContext *, int32_t, const quor::Rectangle &) override { return m_code; }

private:
    int32_t m_code;
};

// Has no graphics context; it exists to count saved and restored frames, so that a draw which
// leaves a frame open shows as unequal counters.
class CountingCanvas : public quor::__AbstractCanvas {
public:
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return nullptr; }
    int32_t getWidth() const override { return 1000; }
    int32_t getHeight() const override { return 1000; }
    void saveFrame() override { ++saved; }
    void restoreFrame() override { ++restored; }
    int saved = 0;
    int restored = 0;
};

// Ids of the page template and its content.
enum : uint32_t { kPageRoot = 100, kViewedContent = 200, kViewedPicture = 201 };

// In the clock's microseconds: 300000 is 300 ms, the same length as the panel zooms, whose
// recorded calls give it in milliseconds.
const int64_t kSlideDuration = 300000;

// The usual order is layOut, which fills page, set and content, then open, which creates the view
// and gives it the mock host, then send or tap for gestures, and settle to let animations finish.
// Zoom requests are read back from the recorded pan-zoom calls.
class ContentViewTest : public quor_test::TemplatePageTest {
protected:
    static StructurePtr box(uint32_t id, double width, double height, bool panels)
    {
        std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> sized = {
            {sym::kSym_layout, symbol(sym::kSym_fixed)}, {sym::kSym_width, number(width)}, {sym::kSym_height, number(height)}};
        StructurePtr made = quor::testing::makeStructure(nullptr, id, sym::kSym_container, sized);
        // Panels are switched on by a property of the content itself; without it the same content
        // opens as a plain content view.
        if (panels)
            made->getPropertyList()->setProperty(sym::kSym_virtual_panel, symbol(sym::kSym_enabled), false);
        return made;
    }
    // A page of the view's size holding a content box (with a picture) of the given size.
    void layOut(double viewWidth, double viewHeight, double width, double height, bool panels)
    {
        StructurePtr root = box(kPageRoot, viewWidth, viewHeight, false);
        content = box(kViewedContent, width, height, panels);
        content->appendChild(quor::testing::makeStructure(
            nullptr, kViewedPicture, sym::kSym_image, {{sym::kSym_width, number(width)}, {sym::kSym_height, number(height)}}));
        root->appendChild(content);
        // Replaces the page and the state set from an earlier call, so views opened before belong
        // to the old set. The asserts after it leave only this function, so a caller still has to
        // check what it opens.
        layOutTemplate(root, viewWidth, viewHeight);
        ASSERT_TRUE(page);
        ASSERT_TRUE(set);
        // The set is where a new view is stored and later found by its key. A page without a set
        // gets the empty key instead of a view.
        page->setStateSet(set);
    }
    static HitRequest event(int32_t kind, float x, float y)
    {
        // The callers send kind 3 for a tap, 4 for a double tap, 7 for a drag, 8 for a swipe or
        // release and 10 for a pinch. Scale, velocity and delta keep their defaults unless a test
        // sets them afterwards.
        HitRequest request;
        request.kind = kind;
        request.positional = true;
        request.point.x = x;
        request.point.y = y;
        return request;
    }
    template <class View = ContentView> std::shared_ptr<View> open(const HitRequest &request)
    {
        // The view is registered under the content's id with a second part of 0, then fetched from
        // the set and cast. A view of another class than asked for gives null and a failure.
        Key key = quor::createContentView(*page, request, request.point, content);
        EXPECT_EQ(key, Key(kViewedContent, 0));
        std::shared_ptr<View> view = std::dynamic_pointer_cast<View>(set->getPageForKey(key));
        EXPECT_TRUE(view);
        // The host is attached after creation, so what the view does while it opens does not reach
        // the mock.
        if (view) view->setHost(host);
        return view;
    }
    bool send(RenderDocPage &view, int32_t kind, float x, float y)
    {
        HitRequest request = event(kind, x, y);
        return view.hitTest(request);
    }
    // Steps the view every 50 ms until nothing moves.
    void settle(RenderDocPage &view)
    {
        // Forty steps of 50 ms make 2 seconds, well beyond the 300 ms animations. The clock stays
        // advanced, so a later call goes on from there and time does not run backwards within a
        // test.
        for (int i = 0; i < 40; ++i) {
            view.updateAnimations(clock);
            clock += 50000;
        }
    }
    PanZoomAnimations::Call lastStart()
    {
        std::vector<PanZoomAnimations::Call> calls = fakes.interaction.panZoom.calls();
        // Searched from the newest call backwards, skipping records of other kinds. If no zoom was
        // started, the test is marked failed and an empty call is returned.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == PanZoomAnimations::kStart) return *it;
        ADD_FAILURE() << "no zoom started";
        return PanZoomAnimations::Call();
    }
    size_t startCount() const
    {
        size_t n = 0;
        // Adds one for each start record; the other kinds of call add 0. Tests compare the number
        // before and after a gesture to show that it moved nothing.
        for (const PanZoomAnimations::Call &c : fakes.interaction.panZoom.calls()) n += c.kind == PanZoomAnimations::kStart;
        return n;
    }
    // A neighbour page with a box of the width.
    static std::shared_ptr<RenderDocPage> neighbourPage(float width, int32_t code = 1001)
    {
        auto neighbour = std::make_shared<RenderDocPage>();
        // The page takes ownership of the box. The default code 1001 is the one for a finished
        // drawing.
        neighbour->addChild(new DrawCodeBox(code, width));
        return neighbour;
    }

    StructurePtr content;
    std::shared_ptr<NiceMock<FakeViewHost>> host = std::make_shared<NiceMock<FakeViewHost>>();
    // Starts at one second rather than zero; animations take the time of their first step as their
    // origin, so the absolute value does not matter.
    int64_t clock = 1000000;
};

// --- content view -----------------------------------------------------------------------------

TEST_F(ContentViewTest, AViewShowsItsContentAtItsOwnSizeWithAHandlerSizedToIt)
{
    layOut(1000, 600, 400, 600, false);
    std::shared_ptr<ContentView> view = open(event(3, 500, 300));
    ASSERT_TRUE(view && view->getPanZoomHandler());
    EXPECT_EQ(view->getKind(), 11u);
    EXPECT_FALSE(view->hasRenderImage());
    EXPECT_FALSE(view->isVirtualPanelView());
    ASSERT_EQ(view->getChildren().size(), 1u);
    double width = 0, height = 0;
    // The handler works on the content's 400 x 600, not on the 1000 x 600 page around it.
    view->getPanZoomHandler()->getViewSize(width, height);
    EXPECT_DOUBLE_EQ(width, 400);
    EXPECT_DOUBLE_EQ(height, 600);
    EXPECT_DOUBLE_EQ(view->getBaseZoom(), 1.0);
    // The double-tap target is twice the base zoom, here 2 * 1.0.
    EXPECT_DOUBLE_EQ(view->getTapZoom(), 2.0);
    // The book's structure is not touched.
    EXPECT_TRUE(content->getPropertyList()->getProperty(sym::kSym_left).isUnset());
}

TEST_F(ContentViewTest, ADoubleTapAtBaseZoomGoesToTwiceTheBaseAtThePointOver300Ms)
{
    layOut(1000, 600, 400, 600, false);
    // The double tap that opens the view acts on it.
    std::shared_ptr<ContentView> view = open(event(4, 120, 80));
    ASSERT_TRUE(view);
    PanZoomAnimations::Call call = lastStart();
    EXPECT_EQ(call.handler, view->getPanZoomHandler().get());
    EXPECT_DOUBLE_EQ(call.x, 120);
    EXPECT_DOUBLE_EQ(call.y, 80);
    EXPECT_DOUBLE_EQ(call.zoom, 2.0);
    EXPECT_EQ(call.durationMs, 300);
    // The call only records where the zoom is heading; the handler reaches 2.0 after the steps
    // have run.
    settle(*view);
    EXPECT_DOUBLE_EQ(view->getPanZoomHandler()->getZoom(), 2.0);
    EXPECT_FALSE(view->isClosePending());
}

TEST_F(ContentViewTest, ASecondDoubleTapZoomsBackAndThenClosesTheViewUnlessKeptOpen)
{
    for (bool keepOpen : {false, true}) {
        // Each round gets a new page, set and host, since the first round leaves a closed view
        // behind and its expectations must not leak into the second.
        layOut(1000, 600, 400, 600, false);
        host = std::make_shared<NiceMock<FakeViewHost>>();
        std::shared_ptr<ContentView> view = open(event(3, 500, 300));
        ASSERT_TRUE(view);
        view->setKeepOpen(keepOpen);
        EXPECT_CALL(*host, closeViewer()).Times(keepOpen ? 0 : 1);
        EXPECT_TRUE(send(*view, 4, 200, 100));
        // The zoom has to arrive at 2.0 first, because what a double tap does depends on the zoom
        // it finds: at the base it zooms in, above it goes back.
        settle(*view);
        ASSERT_DOUBLE_EQ(view->getPanZoomHandler()->getZoom(), 2.0);
        EXPECT_TRUE(send(*view, 4, 200, 100));
        PanZoomAnimations::Call back = lastStart();
        EXPECT_DOUBLE_EQ(back.zoom, 1.0);
        EXPECT_EQ(back.durationMs, 300);
        // The close is only pending while the zoom runs back; the viewer is closed when the zoom
        // has arrived, after which the mark is cleared. With keepOpen the zoom back is the same
        // but nothing is closed.
        EXPECT_EQ(view->isClosePending(), !keepOpen);
        settle(*view);
        EXPECT_DOUBLE_EQ(view->getPanZoomHandler()->getZoom(), 1.0);
        EXPECT_FALSE(view->isClosePending());
        ::testing::Mock::VerifyAndClearExpectations(host.get());
    }
}

TEST_F(ContentViewTest, ZoomToFitWithinATenThousandthOfTheBaseActsAtOnce)
{
    layOut(1000, 600, 400, 600, false);
    std::shared_ptr<ContentView> view = open(event(3, 500, 300));
    ASSERT_TRUE(view);
    struct Case {
        double zoom;
        // The base is 1.0. At 1.00005 the difference of 0.00005 is within 0.0001 and the duration
        // is 0; at 1.0002 the difference of 0.0002 is outside it and the zoom takes 300 ms.
        int32_t duration;
    } cases[] = {{1.0, 0}, {1.00005, 0}, {1.0002, 300}, {2.0, 300}};
    for (const Case &c : cases) {
        // Puts the handler at the zoom directly, so that zoomToFit starts from a known place; its
        // target is the base zoom 1.0 in all four cases.
        view->getPanZoomHandler()->zoomTo(c.zoom);
        view->zoomToFit();
        PanZoomAnimations::Call call = lastStart();
        EXPECT_EQ(call.durationMs, c.duration) << c.zoom;
        EXPECT_DOUBLE_EQ(call.zoom, 1.0);
    }
}

TEST_F(ContentViewTest, APinchInwardAtBaseZoomZoomsBackToFit)
{
    layOut(1000, 600, 400, 600, false);
    std::shared_ptr<ContentView> view = open(event(3, 500, 300));
    ASSERT_TRUE(view);
    HitRequest outward = event(10, 100, 100);
    // A scale above 1 spreads the fingers and must not close the view; the scale of 0.5 below is
    // the inward pinch that does.
    outward.scale = 1.5;
    view->hitTest(outward);
    EXPECT_FALSE(view->isClosePending());
    HitRequest inward = event(10, 100, 100);
    inward.scale = 0.5;
    EXPECT_TRUE(view->hitTest(inward));
    EXPECT_TRUE(view->isClosePending());
}

// --- virtual panels -----------------------------------------------------------------------------

// A 400 x 600 content in a 1000 x 600 view: the left column's three thirds at zoom 2.5.
class PanelViewTest : public ContentViewTest {
protected:
    std::shared_ptr<VirtualPanelContentView> openThreePanels()
    {
        // The panel zoom fits the content's width to the view: 1000 / 400 = 2.5. A third of the
        // height, 200, then takes 500 of the view's 600.
        layOut(1000, 600, 400, 600, true);
        std::shared_ptr<VirtualPanelContentView> view = open<VirtualPanelContentView>(event(3, 500, 300));
        if (!view) return view;
        EXPECT_TRUE(view->isVirtualPanelView());
        EXPECT_EQ(view->getPanels().size(), 3u);
        // Opening by a tap selects no panel: -1 means none yet, so the first forward step goes to
        // panel 0.
        EXPECT_EQ(view->getCurrentPanel(), -1);
        return view;
    }
    // A tap in the outer quarter of the view's width.
    bool tap(RenderDocPage &view, bool right) { return send(view, 3, right ? 900 : 50, 300); }
};

TEST_F(PanelViewTest, AForwardTapOnTheLastPanelStartsOneEasedSlideAndThenOnePageTurn)
{
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    std::shared_ptr<RenderDocPage> neighbour = neighbourPage(400);
    // The neighbour is asked for once. The three panel steps must not ask for it, nor may the
    // extra tap during the slide.
    EXPECT_CALL(*host, getNeighbourView(true)).Times(1).WillOnce(Return(neighbour));
    EXPECT_CALL(*host, prepareNeighbour(true)).Times(1);
    // The first tap goes from no panel to 0, the next two to 1 and 2. Each starts a 300 ms zoom to
    // the target stored in the panel's record.
    for (int32_t panel = 0; panel < 3; ++panel) {
        EXPECT_TRUE(tap(*view, true));
        EXPECT_EQ(view->getCurrentPanel(), panel);
        const PanelRecord &record = view->getPanels()[static_cast<size_t>(panel)];
        PanZoomAnimations::Call call = lastStart();
        EXPECT_DOUBLE_EQ(call.x, record.targetX);
        EXPECT_DOUBLE_EQ(call.y, record.targetY);
        EXPECT_DOUBLE_EQ(call.zoom, record.zoom);
        EXPECT_EQ(call.durationMs, 300);
    }
    // The fourth tap has no panel left to go to, so the view starts sliding to the neighbour
    // instead.
    EXPECT_TRUE(tap(*view, true));
    ASSERT_TRUE(view->isSliding());
    EXPECT_EQ(view->getSlideDirection(), VirtualPanelContentView::kSlideForward);
    EXPECT_EQ(view->getNeighbour(), neighbour);
    const quor::EasedAnimation<quor::PointF> *slide = view->getOffsetAnimation();
    EXPECT_EQ(slide->getDuration(), kSlideDuration);
    // A tap while sliding starts nothing more.
    EXPECT_TRUE(tap(*view, true));

    EXPECT_CALL(*host, turnPage(true)).Times(1);
    // The first step only fixes the start time of the animation, so the later times count from
    // this clock value.
    view->updateAnimations(clock);
    view->updateAnimations(clock + kSlideDuration / 2);
    // Half way through, half way there.
    const float start = slide->getStart().x, end = slide->getEnd().x;
    EXPECT_NEAR(slide->getValue().x, start + (end - start) / 2, 0.01);
    view->updateAnimations(clock + kSlideDuration / 4 * 3);
    // At three quarters of the time the ease-in-out curve has covered 1 - 2 * 0.25 * 0.25 = 0.875
    // of the way.
    EXPECT_NEAR(slide->getValue().x, start + (end - start) * 0.875, 0.01);
    view->updateAnimations(clock + kSlideDuration);
    EXPECT_FALSE(view->isSliding());
    EXPECT_FALSE(view->getNeighbour());
    // Another step after the end must not turn the page a second time; the expectation above
    // allows one turn.
    view->updateAnimations(clock + 2 * kSlideDuration);
}

TEST_F(PanelViewTest, ABackwardTapOnTheFirstPanelSlidesBack)
{
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    EXPECT_CALL(*host, getNeighbourView(false)).WillOnce(Return(neighbourPage(400)));
    EXPECT_CALL(*host, getNeighbourView(true)).Times(0);
    // Selects panel 0 first, so that the backward tap starts from the first panel rather than from
    // no selection.
    EXPECT_TRUE(tap(*view, true));
    ASSERT_EQ(view->getCurrentPanel(), 0);
    EXPECT_TRUE(tap(*view, false));
    ASSERT_TRUE(view->isSliding());
    EXPECT_EQ(view->getSlideDirection(), VirtualPanelContentView::kSlideBackward);
    EXPECT_CALL(*host, turnPage(false)).Times(1);
    view->updateAnimations(clock);
    view->updateAnimations(clock + kSlideDuration);
    EXPECT_FALSE(view->isSliding());
}

TEST_F(PanelViewTest, AStepBackFromALaterPanelSelectsThePreviousOne)
{
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    EXPECT_CALL(*host, getNeighbourView(_)).Times(0);
    // The taps go to panel 0, then 1, then back to 0. The neighbour is not consulted because a
    // panel exists on that side.
    tap(*view, true);
    tap(*view, true);
    tap(*view, false);
    EXPECT_EQ(view->getCurrentPanel(), 0);
    EXPECT_FALSE(view->isSliding());
}

TEST_F(PanelViewTest, ADoubleTapSelectsThePanelUnderIt_ElseTheNearestBySummedAxisDistance)
{
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    // Thirds of 200 from the top, 400 wide.
    struct Case {
        // A shared edge belongs to the lower panel: y 399 is panel 1, y 400 is panel 2. Outside,
        // the distances on both axes are added: (600, 210) is 200 to the right of every panel but
        // level with panel 1, while (600, 190) is level with panel 0. (5, 900) is 300 below panel
        // 2, the nearest.
        float x, y;
        int32_t panel;
    } cases[] = {{10, 10, 0}, {10, 399, 1}, {399, 400, 2}, {600, 210, 1}, {600, 190, 0}, {-30, 599, 2}, {5, 900, 2}};
    // Asked directly: points off the view's box are not handed on by the page's walk.
    for (const Case &c : cases) {
        HitRequest request = event(4, c.x, c.y);
        EXPECT_TRUE(view->hitTestPanZoom(request));
        EXPECT_EQ(view->getCurrentPanel(), c.panel) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(static_cast<float>(lastStart().zoom), static_cast<float>(view->getPanels()[c.panel].zoom));
    }
    // A point that is no number selects nothing and is still answered.
    const size_t before = startCount();
    // A comparison with NaN is false, so no panel can be found to contain the point or to be the
    // nearest to it.
    HitRequest nowhere = event(4, std::numeric_limits<float>::quiet_NaN(), 10);
    EXPECT_TRUE(view->hitTestPanZoom(nowhere));
    EXPECT_EQ(startCount(), before);
}

TEST_F(PanelViewTest, ADragReleasedAThirdOfTheWidthPastTheEdgeSnapsBackAndBeyondItSlides)
{
    // The handler answers drags and swipes itself.
    ON_CALL(fakes.interaction, handlePanZoomEvent(_, _, _, _))
        .WillByDefault([](quor::PanZoomHandler &, const HitRequest &request, float, float) {
            // The replacement marks drags and swipes as handled but moves nothing, so the test has
            // to place the handler past the edge itself.
            quor::HitResult result;
            result.flags[0] = request.kind == 7 || request.kind == 8;
            return result;
        });
    // The limit is a third of the width, 333.33: exactly there the page snaps back, and 0.01
    // further it slides over. A fresh view is opened for each side of the limit.
    for (bool beyond : {false, true}) {
        std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
        ASSERT_TRUE(view);
        // The view is 1000 wide; the handler's largest offset at zoom 1 is 0.
        const double x = -1000.0 / 3 - (beyond ? 0.01 : 0.0);
        EXPECT_CALL(*host, getNeighbourView(false)).WillOnce(Return(neighbourPage(400)));
        EXPECT_CALL(*host, prepareNeighbour(false)).Times(1);
        // The neighbour is prepared in both rounds. Snapping back has to release it again without
        // a turn, while sliding ends in one page turn.
        EXPECT_CALL(*host, releaseNeighbour()).Times(beyond ? 0 : 1);
        EXPECT_CALL(*host, turnPage(false)).Times(beyond ? 1 : 0);
        // A negative offset is past the left edge, which brings in the previous page, hence the
        // false passed to the host calls.
        view->getPanZoomHandler()->setTargetOffset(x, 0);
        EXPECT_TRUE(send(*view, 7, 100, 100));
        EXPECT_EQ(view->getPanZoomHandler()->getOverscrollMode(), quor::PanZoomHandler::kOverscrollLeft);
        EXPECT_EQ(view->getSlideDirection(), VirtualPanelContentView::kSlideBackward);
        EXPECT_TRUE(send(*view, 8, 100, 100));
        EXPECT_EQ(view->isSliding(), beyond);
        // Runs out either the snap back or the slide; the host expectations are checked after it.
        settle(*view);
        EXPECT_FALSE(view->isSliding());
        ::testing::Mock::VerifyAndClearExpectations(host.get());
    }
}

TEST_F(PanelViewTest, ADragPastTheEdgeWithoutANeighbourOnlyClearsTheOverscroll)
{
    ON_CALL(fakes.interaction, handlePanZoomEvent(_, _, _, _))
        .WillByDefault([](quor::PanZoomHandler &, const HitRequest &, float, float) {
            quor::HitResult result;
            result.flags[0] = 1;
            return result;
        });
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    EXPECT_CALL(*host, prepareNeighbour(_)).Times(0);
    // 500 is more than a third of 1000, so a neighbour would have been slid in on release. The
    // host answers null by default, so the overscroll is dropped as soon as the drag is seen.
    view->getPanZoomHandler()->setTargetOffset(-500, 0);
    EXPECT_TRUE(send(*view, 7, 100, 100));
    EXPECT_EQ(view->getPanZoomHandler()->getOverscrollMode(), quor::PanZoomHandler::kOverscrollNone);
    EXPECT_EQ(view->getSlideDirection(), VirtualPanelContentView::kNoSlide);
    EXPECT_TRUE(send(*view, 8, 100, 100));
    EXPECT_FALSE(view->isSliding());
}

TEST_F(PanelViewTest, WithoutANeighbourAStepPastTheLastPanelZoomsBackToFitAndCloses)
{
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    EXPECT_CALL(*host, getNeighbourView(true)).WillOnce(Return(nullptr));
    EXPECT_CALL(*host, turnPage(_)).Times(0);
    EXPECT_CALL(*host, closeViewer()).Times(1);
    for (int i = 0; i < 3; ++i) tap(*view, true);
    // Lets the zoom onto the last panel finish, so that the tap which follows starts from rest.
    settle(*view);
    EXPECT_TRUE(tap(*view, true));
    EXPECT_FALSE(view->isSliding());
    EXPECT_TRUE(view->isClosePending());
    EXPECT_DOUBLE_EQ(lastStart().zoom, 1.0);
    // The viewer is closed from within these steps, once the zoom has come back to the base; the
    // tap itself only marks the close as pending.
    settle(*view);
    EXPECT_FALSE(view->isClosePending());
}

TEST_F(PanelViewTest, AnUprightRightToLeftComicPageStepsFromTheTopRightToItsFourthPanelThenTurns)
{
    // The reading direction has to be set before the view is created, as the panel order and the
    // meaning of left and right taps depend on it.
    ON_CALL(document, isRightToLeft()).WillByDefault(Return(true));
    layOut(600, 900, 600, 800, true);
    // This call makes a panel view without a gesture; with true it starts on the first panel, so
    // the view already has panel 0 selected and a zoom started.
    Key key = quor::createVirtualPanelView(*page, true);
    ASSERT_EQ(key, Key(kViewedContent, 0));
    auto view = std::dynamic_pointer_cast<VirtualPanelContentView>(set->getPageForKey(key));
    ASSERT_TRUE(view);
    view->setHost(host);
    EXPECT_FALSE(view->isForwardNext());
    // The upright page is cut into halves both ways: 600 x 800 gives four panels of 300 x 400, the
    // right one first in each row.
    ASSERT_EQ(view->getPanels().size(), 4u);
    // Top right, top left, bottom right, bottom left.
    const float origins[4][2] = {{300, 0}, {0, 0}, {300, 400}, {0, 400}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(view->getPanels()[i].x, origins[i][0]);
        EXPECT_FLOAT_EQ(view->getPanels()[i].y, origins[i][1]);
    }
    EXPECT_EQ(view->getCurrentPanel(), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(lastStart().x), view->getPanels()[0].targetX);

    EXPECT_CALL(*host, getNeighbourView(true)).WillOnce(Return(neighbourPage(600)));
    // Right to left: forward is the left side.
    for (int32_t panel = 1; panel <= 3; ++panel) {
        EXPECT_TRUE(tap(*view, false));
        EXPECT_EQ(view->getCurrentPanel(), panel);
    }
    // Counted just before the step past the last panel, so that the one call made for the slide
    // can be told apart from the panel zooms.
    const size_t starts = startCount();
    EXPECT_TRUE(tap(*view, false));
    EXPECT_TRUE(view->isSliding());
    // The handler only jumps to its minimum zoom: the slide moves the drawing.
    EXPECT_EQ(startCount(), starts + 1);
    EXPECT_EQ(lastStart().durationMs, 0);
    EXPECT_DOUBLE_EQ(lastStart().zoom, 1.0);
    // The host is told the reading direction, not the side: the tap was on the left, but it means
    // forward, so the argument is true.
    EXPECT_CALL(*host, turnPage(true)).Times(1);
    view->updateAnimations(clock);
    view->updateAnimations(clock + kSlideDuration);
    EXPECT_FALSE(view->isSliding());
}

TEST_F(PanelViewTest, TwoPagesDrawnSideBySideAnswerTheCodeThatStillNeedsWork)
{
    // Waiting for a resource outranks not ready, which outranks drawn.
    struct Case {
        // Pairs are given in both orders, so the result must not depend on which page is drawn
        // first: 1001 with 1004 and 1004 with 1001 both give 1004.
        int32_t own, other, expected;
    } cases[] = {{1001, 1001, 1001}, {1001, 1002, 1002}, {1002, 1001, 1002}, {1002, 1004, 1004},
                 {1004, 1001, 1004}, {1001, 1004, 1004}};
    for (const Case &c : cases) {
        std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
        ASSERT_TRUE(view);
        EXPECT_CALL(*host, getNeighbourView(true)).WillOnce(Return(neighbourPage(400, c.other)));
        // Three taps go through the panels and the fourth starts the slide, during which the view
        // draws both itself and the neighbour.
        for (int i = 0; i < 4; ++i) tap(*view, true);
        ASSERT_TRUE(view->isSliding());
        // Added after the slide has started, so the view's own side contributes the code under
        // test.
        view->addChild(new DrawCodeBox(c.own, 400));
        CountingCanvas canvas;
        quor::DrawContext context(&canvas, false);
        EXPECT_EQ(view->drawChildren(&context, 0, quor::Rectangle(0, 0, 1000, 600)), c.expected)
            << c.own << " beside " << c.other;
        // Drawing the two pages shifts the canvas for each of them; unequal counts would leave a
        // frame open for whatever is drawn next.
        EXPECT_EQ(canvas.saved, canvas.restored);
        ::testing::Mock::VerifyAndClearExpectations(host.get());
    }
}

TEST_F(PanelViewTest, ViewsThatCannotBeMadeAnswerTheEmptyKey)
{
    layOut(1000, 600, 400, 600, false);
    // The content lacks the panel property, so there is nothing to make a panel view of. The other
    // cases lack the structure or the state set.
    EXPECT_EQ(quor::createVirtualPanelView(*page, true), Key());
    EXPECT_EQ(quor::createContentView(*page, event(3, 0, 0), quor::PointF(), StructurePtr()), Key());
    // Without a set.
    RenderDocPage alone(true, section);
    EXPECT_EQ(quor::createContentView(alone, event(3, 0, 0), quor::PointF(), content), Key());
    EXPECT_EQ(quor::createVirtualPanelView(alone, false), Key());
}

TEST_F(PanelViewTest, AViewWithoutContentHasNoPanelsAndAnswersItsStepsWithoutMoving)
{
    layOut(1000, 600, 400, 600, true);
    // A structure of a type nothing is made for lays out nothing.
    StructurePtr nothing = quor::testing::makeStructure(
        nullptr, 300, sym::kSym_table, {{sym::kSym_virtual_panel, symbol(sym::kSym_enabled)}});
    Key key = quor::createContentView(*page, event(4, 10, 10), quor::PointF(), nothing);
    auto view = std::dynamic_pointer_cast<VirtualPanelContentView>(set->getPageForKey(key));
    ASSERT_TRUE(view);
    view->setHost(host);
    EXPECT_TRUE(view->getChildren().empty());
    // With no laid-out child there is nothing to divide; the call reports false and leaves the
    // panel list empty, so code using the list must not index it unchecked.
    EXPECT_FALSE(view->computePanels());
    EXPECT_TRUE(view->getPanels().empty());
    EXPECT_CALL(*host, getNeighbourView(_)).WillRepeatedly(Return(nullptr));
    // The double tap finds no panel but is still answered, so the gesture is not passed on to
    // something else.
    EXPECT_TRUE(send(*view, 4, 10, 10));
    // No neighbour: back to fit, and closing.
    EXPECT_TRUE(tap(*view, true));
    EXPECT_TRUE(view->isClosePending());
    tap(*view, false);
    // Choosing the last panel of an empty list has to leave the selection at -1.
    view->selectEdgePanel(false);
    EXPECT_EQ(view->getCurrentPanel(), -1);
    CountingCanvas canvas;
    quor::DrawContext context(&canvas, false);
    view->drawChildren(&context, 0, quor::Rectangle(0, 0, 1000, 600));
    // Runs the pending close to its end on a view that has no child.
    settle(*view);
}

}  // namespace

namespace {

TEST_F(PanelViewTest, TheRootBuildsThePanelPageOfAPageAndKnowsItForAPanelView)
{
    layOut(600, 900, 600, 800, true);
    // Filled with -1 so that a call which leaves the key alone can be told from one that writes
    // it.
    int32_t key[2] = {-1, -1};
    // The services write the key of the new view into the array. The flag chooses the starting
    // edge: false selects the last of the four panels, index 3, as when paging backwards into a
    // page.
    quor::rootPageServices().createPanelPage(*page, key, false, *set);
    EXPECT_EQ(key[0], static_cast<int32_t>(kViewedContent));
    EXPECT_EQ(key[1], 0);
    auto view = std::dynamic_pointer_cast<VirtualPanelContentView>(set->getPageForKey(Key(key[0], key[1])));
    ASSERT_TRUE(view);
    // The last panel selected.
    EXPECT_EQ(view->getCurrentPanel(), 3);
    EXPECT_TRUE(quor::rootContainerServices().isVirtualPanelView(*view));
    EXPECT_FALSE(quor::rootContainerServices().isVirtualPanelView(*page));

    // A page without panels gets none.
    layOut(600, 900, 600, 800, false);
    key[0] = key[1] = -1;
    quor::rootPageServices().createPanelPage(*page, key, true, *set);
    // The key is overwritten with 0 and 0, the empty key, rather than left at -1.
    EXPECT_EQ(key[0], 0);
    EXPECT_EQ(key[1], 0);
}

}  // namespace

namespace {

TEST_F(PanelViewTest, ADoubleTapOnAPanelContainerOpensAPanelViewOverItAndShowsIt)
{
    layOut(1000, 600, 400, 600, true);
    HitRequest request = event(4, 100, 100);
    // The event goes to the page, not to a view; the page finds the panel container under the
    // point and opens the view itself.
    EXPECT_TRUE(page->hitTest(request));
    // The bitwise and gives 1 only if each of the four flags has its lowest bit set.
    EXPECT_EQ(request.result.flags[0] & request.result.flags[1] & request.result.flags[2] & request.result.flags[3], 1);
    auto view = std::dynamic_pointer_cast<VirtualPanelContentView>(set->getPageForKey(Key(kViewedContent, 0)));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->getPanels().size(), 3u);
    EXPECT_EQ(set->getPage(), view);
    // Zoomed back to fit, the view closes and the set shows its whole page again.
    view->zoomToFit();
    settle(*view);
    // No mock host is attached here, so closing goes through the set, which returns to the page it
    // showed before.
    EXPECT_EQ(set->getPage(), page);
}

TEST_F(PanelViewTest, ContentOfNoWidthHasNoPanelsAndItsTapsMoveNothing)
{
    // Both no size at all and no width with a real height are tried. The zoom is derived from the
    // width, so a width of 0 must end in no panels instead of a division by zero.
    const double heights[] = {0, 600};
    for (double height : heights) {
        layOut(1000, 600, 0, height, true);
        std::shared_ptr<VirtualPanelContentView> view = open<VirtualPanelContentView>(event(3, 500, 300));
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->getPanels().empty()) << height;
        const size_t before = startCount();
        HitRequest request = event(4, 10, 10);
        EXPECT_TRUE(view->hitTestPanZoom(request));
        EXPECT_EQ(startCount(), before);
        settle(*view);
    }
    // No height, as a wide page: its halves' thirds, all finite.
    layOut(1000, 600, 400, 0, true);
    std::shared_ptr<VirtualPanelContentView> flat = open<VirtualPanelContentView>(event(3, 500, 300));
    ASSERT_TRUE(flat);
    // Two halves of three thirds each give 6 panels. A height of 0 must not put infinities or NaN
    // into the zoom or the targets.
    EXPECT_EQ(flat->getPanels().size(), 6u);
    for (const PanelRecord &panel : flat->getPanels()) {
        EXPECT_TRUE(std::isfinite(panel.zoom) && std::isfinite(panel.targetX) && std::isfinite(panel.targetY));
        EXPECT_FLOAT_EQ(panel.height, 0);
    }
}

}  // namespace

namespace {

TEST_F(PanelViewTest, AfterAFreePanTheNextStepStartsFromThePanelNearestTheViewCentre)
{
    ON_CALL(fakes.interaction, handlePanZoomEvent(_, _, _, _))
        .WillByDefault([](quor::PanZoomHandler &, const HitRequest &request, float, float) {
            quor::HitResult result;
            result.flags[0] = request.kind == 7;
            return result;
        });
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    // The view (400 x 600 at zoom 1) centred on the middle third.
    EXPECT_TRUE(send(*view, 7, 100, 100));
    // The selection is brought in line with the pan on the next step, and that asks for one
    // redraw; the second tap must not ask again.
    EXPECT_CALL(*host, requestRedraw()).Times(1);
    EXPECT_TRUE(tap(*view, true));
    // The view's centre is at y 300, inside the middle third from 200 to 400, so the step starts
    // at panel 1 and goes to 2. Without that it would have gone from no panel to 0.
    EXPECT_EQ(view->getCurrentPanel(), 2);
    // Synchronised once.
    EXPECT_TRUE(tap(*view, false));
    EXPECT_EQ(view->getCurrentPanel(), 1);
}

TEST_F(PanelViewTest, ASwipeStepsByItsDirection)
{
    // The handler leaves every gesture to the panels.
    ON_CALL(fakes.interaction, handlePanZoomEvent(_, _, _, _))
        .WillByDefault([](quor::PanZoomHandler &, const HitRequest &, float, float) { return quor::HitResult(); });
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    HitRequest left = event(8, 500, 300);
    // A swipe to the left, with negative velocity, steps forward: from no panel to 0, then to 1.
    // The positive velocity further down steps back to 0.
    left.velocity.x = -800;
    EXPECT_TRUE(view->hitTest(left));
    EXPECT_EQ(view->getCurrentPanel(), 0);
    view->hitTest(left);
    EXPECT_EQ(view->getCurrentPanel(), 1);
    HitRequest right = event(8, 500, 300);
    right.velocity.x = 800;
    EXPECT_TRUE(view->hitTest(right));
    EXPECT_EQ(view->getCurrentPanel(), 0);
    // No movement: no step; a drag the handler leaves alone steps nothing either.
    HitRequest still = event(8, 500, 300);
    // With zero velocity there is no direction to step in, so the swipe is reported as unhandled.
    EXPECT_FALSE(view->hitTest(still));
    EXPECT_EQ(view->getCurrentPanel(), 0);
    HitRequest drag = event(7, 500, 300);
    drag.delta.x = -40;
    view->hitTest(drag);
    // Sent once without and once with a direction: a drag must not step in either case, even
    // though its delta points left.
    drag.hasDirection = true;
    view->hitTest(drag);
    EXPECT_EQ(view->getCurrentPanel(), 0);
    // This kind carries its direction in the delta instead of the velocity; -40 steps forward as a
    // left swipe does.
    HitRequest directed = event(6, 500, 300);
    directed.hasDirection = true;
    directed.delta.x = -40;
    EXPECT_TRUE(view->hitTest(directed));
    EXPECT_EQ(view->getCurrentPanel(), 1);
}

}  // namespace

namespace {

TEST(EasedAnimationTest, RunsTheEaseInOutCurveOnTheTimesItIsStepped)
{
    quor::EasedAnimation<double> zoom(1.0, 3.0, 300000);
    EXPECT_FALSE(zoom.step(5000000));  // the clock starts here
    EXPECT_DOUBLE_EQ(zoom.getValue(), 1.0);
    struct Case {
        // The first half follows 2 * t * t: at 75000 t is 0.25, which gives 0.125 of the range of
        // 2, so 1.25. The last entry goes back in time to t = 1/3, showing that the value follows
        // from the time alone and not from earlier steps.
        int64_t at;
        double value;
    } cases[] = {{75000, 1.25}, {150000, 2.0}, {225000, 2.75}, {100000, 1.0 + 2.0 / 2 * (2.0 / 3) * (2.0 / 3)}};
    for (const Case &c : cases) {
        EXPECT_FALSE(zoom.step(5000000 + c.at));
        EXPECT_DOUBLE_EQ(zoom.getValue(), c.value) << c.at;
    }
    // A clock that goes back counts no time; the end holds once reached.
    EXPECT_FALSE(zoom.step(0));
    EXPECT_DOUBLE_EQ(zoom.getValue(), 1.0);
    EXPECT_TRUE(zoom.step(5300000));
    EXPECT_DOUBLE_EQ(zoom.getValue(), 3.0);
    // Once the end is reached, even the largest time leaves the value at 3.0.
    EXPECT_TRUE(zoom.step(INT64_MAX));
    EXPECT_DOUBLE_EQ(zoom.getValue(), 3.0);

    quor::EasedAnimation<double> extreme(0.0, 1.0, 300000);
    // The distance from the smallest to the largest time does not fit in 64 signed bits; it still
    // has to count as past the end.
    extreme.step(INT64_MIN);
    EXPECT_TRUE(extreme.step(INT64_MAX));
    EXPECT_DOUBLE_EQ(extreme.getValue(), 1.0);
    quor::EasedAnimation<double> instant(0.0, 1.0, 0);
    // With no duration the animation is finished without a single step, so no division by the
    // duration may be needed to read its value.
    EXPECT_TRUE(instant.isFinished());
    EXPECT_DOUBLE_EQ(instant.getValue(), 1.0);
}

}  // namespace

namespace {

TEST_F(PanelViewTest, AViewWhosePageTurnLetsItsLastReferenceGoFinishesItsStep)
{
    std::shared_ptr<VirtualPanelContentView> view = openThreePanels();
    ASSERT_TRUE(view);
    EXPECT_CALL(*host, getNeighbourView(true)).WillOnce(Return(neighbourPage(400)));
    for (int i = 0; i < 4; ++i) tap(*view, true);
    ASSERT_TRUE(view->isSliding());
    // The raw pointer is used because holding a shared one would keep the view alive and defeat
    // the purpose.
    VirtualPanelContentView *stepped = view.get();
    std::weak_ptr<VirtualPanelContentView> watch = view;
    // From here the state set is the last holder of the view.
    view.reset();
    // The turn drops the set that held the view.
    EXPECT_CALL(*host, turnPage(true)).WillOnce([this](bool) {
        // Destroys the set from inside the view's own step. The view has to stay alive until
        // updateAnimations returns, or the rest of that step would run on freed memory.
        set.reset();
        page.reset();
    });
    stepped->updateAnimations(clock);
    stepped->updateAnimations(clock + kSlideDuration);
    // The view must not outlive the step either: whatever kept it alive during the call is let go
    // by the end.
    EXPECT_TRUE(watch.expired());
}

}  // namespace

namespace {

TEST_F(PanelViewTest, TheDocumentViewsNeighbourReadPanelByPanelSlidesInAtItsFirstPanel)
{
    layOut(1000, 600, 400, 600, true);
    // The next layOut replaces these fixture members, so the second page's set, section and layout
    // state are held here to stay alive as the neighbour.
    std::shared_ptr<RenderDocPage> secondPage = page;
    std::shared_ptr<PageStateSet> second = set;
    std::shared_ptr<quor::__RenderDocSection> secondSection = section;
    std::shared_ptr<quor::__LayoutState> secondState = layoutState;
    layOut(1000, 600, 400, 600, true);
    // The two sets are linked both ways, which is how the view finds its neighbour here: no mock
    // host is attached.
    set->setNextLink(second);
    second->setPreviousLink(set);
    // The view talks to the document view through its own set.
    Key key = quor::createContentView(*page, event(3, 500, 300), quor::PointF(), content);
    auto view = std::dynamic_pointer_cast<VirtualPanelContentView>(set->getPageForKey(key));
    ASSERT_TRUE(view);
    for (int i = 0; i < 4; ++i) tap(*view, true);
    ASSERT_TRUE(view->isSliding());
    auto neighbour = std::dynamic_pointer_cast<VirtualPanelContentView>(view->getNeighbour());
    ASSERT_TRUE(neighbour);
    // The neighbour is a panel view of its own, stored in the second set. Its key equals the first
    // view's because both contents have the same id; the sets keep them apart.
    EXPECT_EQ(second->getPageForKey(Key(kViewedContent, 0)), neighbour);
    ASSERT_FALSE(neighbour->getPanels().empty());
    const PanelRecord &first = neighbour->getPanels().front();
    // Entered going forward, the neighbour starts at its first panel.
    EXPECT_EQ(neighbour->getCurrentPanel(), 0);
    // It lies to the right: the slide ends at its first panel, one content width (at the
    // panel's zoom) further on; the zoom runs to the panel's.
    ASSERT_TRUE(view->getZoomAnimation());
    EXPECT_DOUBLE_EQ(view->getZoomAnimation()->getEnd(), first.zoom);
    // Both contents are 400 wide and the panel zoom is 2.5, so the slide ends 1000 to the right of
    // the first panel's own target; vertically it ends at that target unchanged.
    EXPECT_FLOAT_EQ(view->getOffsetAnimation()->getEnd().x, static_cast<float>(first.targetX + 400 * first.zoom));
    EXPECT_FLOAT_EQ(view->getOffsetAnimation()->getEnd().y, first.targetY);
    view->updateAnimations(clock);
    view->updateAnimations(clock + kSlideDuration);
    EXPECT_FALSE(view->isSliding());
    secondPage.reset();
}

}  // namespace
