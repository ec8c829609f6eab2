// Pan and zoom: view sizes and bounds, requests and their animations, and the reader
// gestures a zoomable container hands its handler.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "interface/Composition.h"
#include "interface/ReaderEvent.h"
#include "render/container/Container.h"
#include "render/container/PanZoomHandler.h"
#include "render/structure/tests/ViewFixtures.h"

namespace {

using quor::HitRequest;
using quor::HitResult;
using quor::PanZoomHandler;
using quor::PointF;

// An owner that records what the handler tells it after each frame.
class Owner : public quor::Container {
public:
    Owner(float width, float height) { setContentSize(width, height); }
    void onScroll(float x, float y, float zoom, float, int32_t animating) override
    {
        scrolls.push_back({x, y, zoom, animating});
    }
    struct Scroll {
        float x, y, zoom;
        int32_t animating;
    };
    std::vector<Scroll> scrolls;
};

HitRequest drag(float dx, float dy)
{
    HitRequest r;
    r.kind = quor::kEventDrag;
    r.delta = PointF{dx, dy};
    return r;
}

HitRequest swipe(float vx, float vy)
{
    HitRequest r;
    r.kind = quor::kEventSwipe;
    r.velocity = PointF{vx, vy};
    return r;
}

HitRequest ofKind(int32_t kind, double scale = 0, double second = 0)
{
    HitRequest r;
    r.kind = kind;
    r.scale = scale;
    r.second = second;
    return r;
}

// A square view over an owner of the same size, zoomed to 2 so that both axes can pan 100.
struct Zoomed {
    Owner owner{100, 100};
    PanZoomHandler handler{&owner};
    Zoomed()
    {
        handler.setViewSize(100, 100, false);
        handler.zoomAt(0, 0, 0, false, 2.0);
    }
    HitResult send(const HitRequest &r, float x = 50, float y = 50) { return handler.handleEvent(r, PointF{x, y}); }
};

TEST(PanZoom, NewHandler)
{
    PanZoomHandler handler;
    const PointF offset = handler.getOffset();
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.0f);
    EXPECT_EQ(handler.getZoom(), 1.0);
    EXPECT_EQ(handler.getMinZoom(), 1.0);
    EXPECT_EQ(handler.getFitZoom(), 2.0);
    EXPECT_EQ(handler.getMaxZoom(), 4.0);
    EXPECT_FALSE(handler.needsRedraw());
    EXPECT_FALSE(handler.isAnimating());
}

TEST(PanZoom, ViewSizeSetsTheFitZoomAndMeasuring)
{
    struct Case {
        float ownerWidth, ownerHeight;
        double viewWidth, viewHeight;
        double fit;
        float x, y;
    } cases[] = {
        {300, 200, 300, 200, 1.0, 0, 0},    // the view fills its owner
        {400, 400, 100, 200, 2.0, -100, 0},  // twice as tall as the view; narrower, it centres
        {200, 100, 100, 100, 1.0, -50, 0},   // narrower content: half the negative maximum
        {400, 400, 50, 50, 8.0, -100, -100},  // fit beyond the maximum zoom: the zoom stops at 4
    };
    for (const Case &c : cases) {
        Owner owner(c.ownerWidth, c.ownerHeight);
        PanZoomHandler handler(&owner);
        handler.setViewSize(c.viewWidth, c.viewHeight, false);
        EXPECT_TRUE(handler.measuresContent());
        EXPECT_DOUBLE_EQ(handler.getMinZoom(), c.fit);
        EXPECT_DOUBLE_EQ(handler.getFitZoom(), 2 * c.fit);
        EXPECT_DOUBLE_EQ(handler.getZoom(), std::min(c.fit, 4.0));
        EXPECT_EQ(handler.getOffset().x, c.x) << c.ownerWidth << "x" << c.ownerHeight;
        EXPECT_EQ(handler.getOffset().y, c.y);
    }
}

TEST(PanZoom, AViewWithoutASizeFitsAtZoomOne)
{
    Owner owner(300, 200);
    PanZoomHandler handler(&owner);
    handler.setViewSize(0, 0, false);
    EXPECT_EQ(handler.getMinZoom(), 1.0);
    EXPECT_EQ(handler.getZoom(), 1.0);
    EXPECT_TRUE(std::isfinite(handler.getOffset().x));
    EXPECT_FALSE(handler.handleEvent(drag(0, 0), PointF{1, 1}).flags[0]);
}

TEST(PanZoom, AnImmediateZoomIsLimitedAndStopsTheAnimations)
{
    Zoomed z;
    z.handler.zoomAt(10, 10, 300, true, 3.0);
    EXPECT_TRUE(z.handler.isAnimating());
    z.handler.zoomAt(0, 0, 0, true, 10.0);
    EXPECT_EQ(z.handler.getZoom(), 4.0);
    EXPECT_FALSE(z.handler.isAnimating());
    EXPECT_FALSE(z.handler.isZoomAnimating());
    // Offsets are kept within what the zoom allows.
    z.handler.panTo(PointF{1000, -20}, 0);
    EXPECT_EQ(z.handler.getOffset().x, 300.0f);
    EXPECT_EQ(z.handler.getOffset().y, 0.0f);
}

TEST(PanZoom, AnimatedZoomRunsFrameByFrameAndTellsTheOwner)
{
    Zoomed z;
    z.handler.zoomTo(3.0, 200);
    EXPECT_TRUE(z.handler.needsRedraw());
    EXPECT_TRUE(z.handler.update(100000));
    EXPECT_GT(z.handler.getZoom(), 2.0);
    EXPECT_LT(z.handler.getZoom(), 3.0);
    EXPECT_TRUE(z.handler.update(100000));
    EXPECT_NEAR(z.handler.getZoom(), 3.0, 1e-9);
    EXPECT_FALSE(z.handler.update(16000));
    EXPECT_FALSE(z.handler.isAnimating());
    ASSERT_EQ(z.owner.scrolls.size(), 3u);
    EXPECT_EQ(z.owner.scrolls[1].animating, 1);
    EXPECT_EQ(z.owner.scrolls[2].animating, 0);
    EXPECT_NEAR(z.owner.scrolls[2].zoom, 3.0f, 1e-6f);
}

TEST(PanZoom, TheCompositionRootRunsTheHandlersOwnAnimationsOnTheFrameClock)
{
    quor::InteractionServices &root = quor::rootInteractionServices();
    Zoomed z;
    root.startPanZoom(z.handler, 0, 0, 3.0, 300);
    // The first step starts the clock; a clock that goes back counts no time.
    EXPECT_TRUE(root.stepPanZoom(z.handler, 5000000));
    EXPECT_EQ(z.handler.getZoom(), 2.0);
    EXPECT_TRUE(root.stepPanZoom(z.handler, 4000000));
    EXPECT_EQ(z.handler.getZoom(), 2.0);
    EXPECT_TRUE(root.stepPanZoom(z.handler, 4150000));
    EXPECT_NEAR(z.handler.getZoom(), 2.5, 1e-9);
    EXPECT_TRUE(root.stepPanZoom(z.handler, 4300000));
    EXPECT_FALSE(root.stepPanZoom(z.handler, 4316000));
    EXPECT_NEAR(z.handler.getZoom(), 3.0, 1e-9);

    // A snap click slides without a velocity to the point times the zoom.
    quor::PanZoomSnap snap;
    snap.x = 40;
    root.slidePanZoom(z.handler, 0, snap);
    for (int64_t t = 4316000; root.stepPanZoom(z.handler, t); t += 100000) {
    }
    EXPECT_NEAR(z.handler.getOffset().x, 120.0f, 0.2f);
    snap.x = 10;
    root.snapPanZoom(z.handler, snap);
    EXPECT_EQ(z.handler.getOffset().x, 30.0f);
}

TEST(PanZoomGestures, DragsMoveTheOffsetAgainstTheFinger)
{
    Zoomed z;
    HitResult still = z.send(drag(0, 0));
    EXPECT_TRUE(still.flags[0]);
    EXPECT_TRUE(still.flags[1]);
    z.handler.takeChanged(false);

    HitResult moved = z.send(drag(-30, -10));
    EXPECT_TRUE(moved.flags[0]);
    EXPECT_EQ(z.handler.getOffset().x, 30.0f);
    EXPECT_EQ(z.handler.getOffset().y, 10.0f);
    EXPECT_TRUE(z.handler.takeChanged(false));

    // Against a hard edge nothing moves: neither handled nor redrawn.
    z.handler.panTo(PointF{0, 0}, 0);
    HitResult stuck = z.send(drag(20, 0));
    EXPECT_FALSE(stuck.flags[0]);
    EXPECT_FALSE(stuck.flags[1]);

    // With panning off in both directions every drag is consumed without moving.
    z.handler.setVerticalPanOnly();
    HitResult sideways = z.send(drag(-20, 0));
    EXPECT_EQ(z.handler.getOffset().x, 0.0f);
    EXPECT_TRUE(sideways.flags[0]);
}

TEST(PanZoomGestures, MovementsThatAreNoNumbersMoveNothing)
{
    const float nan = std::nanf(""), inf = INFINITY;
    Zoomed z;
    z.handler.setTargetOffset(40, 40);
    for (float bad : {nan, inf, -inf}) {
        z.send(drag(bad, 5));
        z.send(swipe(bad, 500));
        z.send(ofKind(quor::kEventPinchSwipe, 1.0, bad));
        z.send(ofKind(quor::kEventPinch, bad));
        while (z.handler.update(16000)) {
        }
        const PointF at = z.handler.getOffset();
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << bad;
        EXPECT_EQ(z.handler.getZoom(), 2.0) << bad;
    }
}

TEST(PanZoomGestures, ADragEndsAnOffsetAnimationAndATouchInterruptsBoth)
{
    Zoomed z;
    z.handler.zoomAt(50, 50, 300, true, 3.0);
    EXPECT_TRUE(z.send(ofKind(quor::kEventTouch)).flags[0]);
    EXPECT_FALSE(z.handler.isAnimating());
    EXPECT_FALSE(z.send(ofKind(quor::kEventTouch)).flags[0]);

    z.handler.zoomAt(50, 50, 300, false, 3.0);
    z.send(ofKind(quor::kEventTouch));
    EXPECT_TRUE(z.handler.isZoomAnimating());
    z.send(drag(-5, 0));
    EXPECT_EQ(z.handler.getTargetOffset().x, z.handler.getOffset().x);
}

TEST(PanZoomGestures, SwipesBounceBackOrFling)
{
    {
        Zoomed z;
        z.handler.setTargetOffset(-30, 0);
        HitResult r = z.send(swipe(800, 800));
        EXPECT_TRUE(r.flags[0]);
        EXPECT_TRUE(z.handler.isBouncing());
        EXPECT_EQ(z.handler.getTargetOffset().x, 0.0f);
        // Bouncing, the offset may stay outside until the 200 ms are over.
        z.handler.update(100000);
        EXPECT_EQ(z.handler.getOffset().x, -15.0f);
        z.handler.update(100000);
        EXPECT_EQ(z.handler.getOffset().x, 0.0f);
        EXPECT_FALSE(z.handler.update(1));
    }
    {
        Zoomed z;
        z.handler.setTargetOffset(50, 50);
        EXPECT_TRUE(z.send(swipe(500, 0.00005f)).flags[0]);
        EXPECT_FALSE(z.handler.isAnimating());
        EXPECT_TRUE(z.send(swipe(-100, -100)).flags[0]);
        EXPECT_TRUE(z.handler.isAnimating());
        EXPECT_FALSE(z.handler.isBouncing());
        // A fling against the finger's velocity: the offset grows, until the edge stops it.
        z.handler.update(100000);
        EXPECT_GT(z.handler.getOffset().x, 50.0f);
        EXPECT_FALSE(z.handler.needsRedraw() && !z.handler.isAnimating());
    }
}

TEST(PanZoomGestures, ElasticEdgesResistByTheCubeOfWhatIsLeft)
{
    struct Case {
        double startX;
        float dx;
        float wantX;
    } cases[] = {
        {-100, 10, -100},  // overshoot equal to the maximum: (1 - 1)^3 = 0
        {-50, 8, -51},     // half of it: the delta times 1/8
        {-50, -8, -42},    // back towards the inside: unchanged
        {150, -8, 151},    // past the far edge
        {0, 10, -10},      // at the edge but not beyond it: unchanged
    };
    for (const Case &c : cases) {
        Zoomed z;
        z.handler.setElastic(true);
        z.handler.setTargetOffset(c.startX, 0);
        z.send(drag(c.dx, 0));
        EXPECT_EQ(z.handler.getOffset().x, c.wantX) << c.startX << " by " << c.dx;
    }
}

TEST(PanZoomGestures, AStickyEdgeHoldsTheFirstFiftyUnits)
{
    Zoomed z;
    z.handler.setElastic(true);
    z.handler.setStickyEdges(PanZoomHandler::kOverscrollLeft);
    z.handler.setTargetOffset(-1, 0);
    z.send(drag(20, 0));
    z.send(drag(20, 0));
    EXPECT_EQ(z.handler.getOffset().x, -1.0f);
    z.send(drag(20, 0));
    EXPECT_EQ(z.handler.getOffset().x, -21.0f);
    // A swipe starts the count again; the right edge is not sticky.
    z.send(swipe(0, 0));
    z.handler.setTargetOffset(-1, 0);
    z.send(drag(20, 0));
    EXPECT_EQ(z.handler.getOffset().x, -1.0f);
    z.handler.setTargetOffset(101, 0);
    z.send(drag(-8, 0));
    EXPECT_GT(z.handler.getOffset().x, 101.0f);
}

TEST(PanZoomGestures, PinchesZoomAroundTheirPointAndFlingsSlide)
{
    Zoomed z;
    HitResult pinch = z.send(ofKind(quor::kEventPinch, 1.5), 20, 40);
    EXPECT_TRUE(pinch.flags[0]);
    EXPECT_TRUE(pinch.flags[1]);
    EXPECT_DOUBLE_EQ(z.handler.getZoom(), 3.0);
    // The content under (20, 40) stays there: (0 + 20) x 1.5 - 20.
    EXPECT_EQ(z.handler.getOffset().x, 10.0f);
    EXPECT_EQ(z.handler.getOffset().y, 20.0f);
    EXPECT_TRUE(z.handler.needsRedraw());

    z.send(ofKind(quor::kEventPinchSwipe, 1.0, 2.0));
    EXPECT_TRUE(z.handler.isZoomAnimating());
    EXPECT_FALSE(z.handler.takeChanged(true));
    // Decelerating at 5 per second squared, a fling at 2 per second adds 0.4.
    while (z.handler.update(16000)) {
    }
    EXPECT_NEAR(z.handler.getZoom(), 3.4, 1e-9);

    // At the maximum a fling up starts nothing; one down does.
    z.handler.zoomAt(0, 0, 0, false, 4.0);
    EXPECT_TRUE(z.send(ofKind(quor::kEventPinchSwipe, 1.0, 2.0)).flags[0]);
    EXPECT_FALSE(z.handler.isZoomAnimating());
    z.send(ofKind(quor::kEventPinchSwipe, 1.0, -2.0));
    EXPECT_TRUE(z.handler.isZoomAnimating());

    // Zoom switched off leaves pinches alone.
    z.handler.disableZoom();
    EXPECT_FALSE(z.send(ofKind(quor::kEventPinch, 0.5)).flags[0]);
}

TEST(PanZoomGestures, DoubleTapsZoomInTheCentralBandAtZoomOne)
{
    Owner owner(300, 400);
    PanZoomHandler handler(&owner);
    handler.setViewSize(300, 400, false);
    handler.enableTapZoom(0.5f, 0.7f);
    // Portrait: the band is the middle half, 75 to 225.
    EXPECT_FALSE(handler.handleEvent(ofKind(quor::kEventDoubleClick), PointF{74, 200}).flags[0]);
    EXPECT_FALSE(handler.isAnimating());
    EXPECT_FALSE(handler.handleEvent(ofKind(quor::kEventUnconfirmedClick), PointF{300, 200}).flags[0]);
    EXPECT_TRUE(handler.handleEvent(ofKind(quor::kEventUnconfirmedClick), PointF{100, 200}).flags[0]);

    EXPECT_TRUE(handler.handleEvent(ofKind(quor::kEventDoubleClick), PointF{150, 200}).flags[0]);
    EXPECT_TRUE(handler.isZoomAnimating());
    handler.update(100000);
    EXPECT_LT(handler.getZoom(), 2.0);
    handler.update(100000);
    EXPECT_NEAR(handler.getZoom(), 2.0, 1e-9);
    EXPECT_EQ(handler.getOffset().x, 150.0f);
    EXPECT_EQ(handler.getOffset().y, 200.0f);
    while (handler.update(16000)) {
    }

    // Zoomed in, a double tap anywhere goes back to the minimum over 200 ms.
    EXPECT_TRUE(handler.handleEvent(ofKind(quor::kEventDoubleClick), PointF{5, 5}).flags[0]);
    handler.update(200000);
    EXPECT_NEAR(handler.getZoom(), 1.0, 1e-9);
    handler.update(1);
    EXPECT_EQ(handler.getOffset().x, 0.0f);

    // Without tap zoom a double tap is not the handler's.
    PanZoomHandler plain(&owner);
    plain.setViewSize(300, 400, false);
    EXPECT_FALSE(plain.handleEvent(ofKind(quor::kEventDoubleClick), PointF{150, 200}).flags[0]);
}

TEST(PanZoomGestures, ZoomingOutOfAnUnmeasuredViewReachesTheCentringOffsetAtTheMinimum)
{
    // A view as large as its owner's padding leaves no centring room: it is not measured.
    Owner owner(20, 20);
    for (int e = 0; e < 4; ++e) owner.padding().setPlain(e, 10);
    PanZoomHandler handler(&owner);
    handler.setViewSize(20, 20, false);
    ASSERT_FALSE(handler.measuresContent());
    handler.zoomAt(30, 30, 0, false, 3.0);
    // The offset follows the zoom on a line from where the zoom-out began to (0, 0) at 1,
    // within what each zoom allows.
    struct Step {
        double factor;
        double zoom;
        float x;
    } steps[] = {{0.5, 1.5, 10}, {0.8, 1.2, 4}, {1 / 1.2, 1.0, 0}};
    for (const Step &st : steps) {
        EXPECT_TRUE(handler.handleEvent(ofKind(quor::kEventPinch, st.factor), PointF{5, 5}).flags[0]);
        EXPECT_NEAR(handler.getZoom(), st.zoom, 1e-9);
        EXPECT_NEAR(handler.getOffset().x, st.x, 1e-4f) << st.zoom;
        EXPECT_NEAR(handler.getOffset().y, st.x, 1e-4f) << st.zoom;
    }
}

TEST(PanZoomGestures, LockedHandlersIgnorePansButStillZoom)
{
    Zoomed z;
    z.handler.setLocked(true);
    EXPECT_FALSE(z.send(drag(-10, 0)).flags[0]);
    EXPECT_EQ(z.handler.getOffset().x, 0.0f);
    EXPECT_TRUE(z.send(ofKind(quor::kEventPinch, 1.5)).flags[0]);
    z.handler.setLocked(false);
    EXPECT_TRUE(z.send(drag(-10, 0)).flags[0]);
    // A handler without a view size answers nothing.
    PanZoomHandler unsized;
    EXPECT_FALSE(unsized.handleEvent(drag(0, 0), PointF{0, 0}).flags[0]);
}

TEST(PanZoomGestures, AViewsPageWorkSeesItsSnapshotWhileGesturesMoveOn)
{
    Zoomed z;
    z.handler.setTargetOffset(10, 0);
    z.handler.beginSnapshot(true);
    z.send(drag(-20, -5));
    EXPECT_EQ(z.handler.getOffset().x, 10.0f);
    EXPECT_EQ(z.handler.getTarget().x, 30);
    z.handler.endSnapshot();
    EXPECT_EQ(z.handler.getOffset().x, 30.0f);
    // Without taking, the snapshot stays the one taken before.
    z.handler.beginSnapshot(false);
    EXPECT_EQ(z.handler.getOffset().x, 10.0f);
    z.handler.endSnapshot();
}

TEST(PanZoomGestures, TheViewAsksWhileGesturesAndFramesRunOnAnotherThread)
{
    Zoomed z;
    std::atomic<bool> stop{false};
    std::thread view([&] {
        while (!stop.load()) {
            z.handler.needsRedraw();
            const PointF at = z.handler.getTargetOffset();
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
            EXPECT_TRUE(z.handler.getZoom() >= 1.0 && z.handler.getZoom() <= 4.0);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        z.send(ofKind(quor::kEventTouch));
        z.send(drag(-3, -2));
        z.send(swipe(-300, -200));
        if (i % 3 == 0) z.handler.zoomTo(1.0 + (i % 30) / 10.0, 50);
        z.handler.update(16000);
    }
    stop = true;
    view.join();
}

// A handler whose owner belongs to a document view.
class ViewOwner : public Owner {
public:
    explicit ViewOwner(quor::DocRenderImpl *view) : Owner(100, 100), m_view(view) {}
    quor::DocRenderImpl *getDocRender() override { return m_view; }

private:
    quor::DocRenderImpl *m_view;
};

class CapabilityBook : public view_test::Book {
public:
    int getCategorisedMetadata(const char *name, quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        if (std::string(name) != "ovello_capability_metadata") return 13;
        out = category;
        return 0;
    }
    quorsdk::SharedPtr<quor::testing::Category> category{new quor::testing::Category};
};

class PanZoomViewTest : public view_test::ViewTest {
protected:
    PanZoomViewTest()
    {
        capabilities = new CapabilityBook;
        book = quorsdk::SharedPtr<view_test::Book>(capabilities);
    }
    CapabilityBook *capabilities = nullptr;
};

TEST_F(PanZoomViewTest, AHorizontalDragAgainstAnEdgeIsLeftForPageTurnsInBooksWithGraphicalHighlights)
{
    for (bool highlights : {false, true}) {
        if (highlights) {
            capabilities->category->values["graphical_highlights"] =
                quorsdk::PropertyValue::fromDouble(1, quorsdk::kUnitNone);
        }
        ViewOwner owner(&makeView());
        PanZoomHandler handler(&owner);
        handler.setViewSize(100, 100, false);
        handler.zoomAt(0, 0, 0, false, 2.0);
        handler.setElastic(true);
        const HitResult r = handler.handleEvent(drag(10, 2), PointF{50, 50});
        EXPECT_EQ(r.flags[0], highlights ? 0 : 1) << highlights;
        EXPECT_TRUE(r.flags[1]);
        EXPECT_EQ(handler.getOffset().x, -10.0f);
        // A vertical drag at the edge stays the handler's.
        handler.panTo(PointF{0, 50}, 0);
        EXPECT_TRUE(handler.handleEvent(drag(2, 10), PointF{50, 50}).flags[0]);
        views.clear();
        document->close();
        document = nullptr;
    }
}

}  // namespace

namespace {

TEST_F(PanZoomViewTest, AnOpenComponentViewerTakesEveryGesture)
{
    quor::DocRenderImpl &view = makeView();
    ViewOwner owner(&view);
    PanZoomHandler handler(&owner);
    handler.setViewSize(100, 100, false);
    handler.zoomAt(0, 0, 0, false, 2.0);
    view.setViewer(new quor::DocRenderImpl(view_test::validSettings(), *document, document->getReadingOrder()));
    EXPECT_FALSE(handler.handleEvent(drag(-10, 0), PointF{50, 50}).flags[0]);
    EXPECT_FALSE(handler.handleEvent(ofKind(quor::kEventPinch, 1.5), PointF{50, 50}).flags[0]);
    EXPECT_EQ(handler.getOffset().x, 0.0f);
    EXPECT_EQ(handler.getZoom(), 2.0);
    view.closeViewer();
    EXPECT_TRUE(handler.handleEvent(drag(-10, 0), PointF{50, 50}).flags[0]);
    EXPECT_EQ(handler.getOffset().x, 10.0f);
}

}  // namespace
