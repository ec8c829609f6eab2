// Document views frame by frame: drawing, the update with its page turns and viewers, the
// drawing surface, the loader's results, settings and the idle re-render.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FrameFixtures.h"
#include "TestTempDir.h"
#include "BookFactory.h"
#include "interface/Log.h"
#include "services/FrameInformation.h"

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::Field;
using ::testing::NiceMock;
using ::testing::Return;
using frame_test::FrameTest;
using frame_test::TestView;
using quor::DocumentPage;
using quor::Rectangle;
using quor::testing::FakeCanvas;
using quor::testing::FakeGC;
using quor::testing::FakeSelectionGestureHandler;
using quor::testing::FakeSelectionHandler;
typedef std::vector<std::string> Events;

namespace {

// --- drawing ----------------------------------------------------------------------------

TEST_F(FrameTest, RenderDrawsTheWholePageUnlessBothClipSizesAreSet)
{
    // The fixture takes a section id with its number of pages. A page's name is the id times 1000
    // plus its index, so the pages here are 11000 and 11001.
    TestView &view = open({{11, 2}});
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    struct Case {
        Rectangle clip;
        bool whole;
    } cases[] = {
        {Rectangle(), true},
        {Rectangle(5, 5, 0, 40), true},
        {Rectangle(5, 5, 40, 0), true},
        {Rectangle(5, 5, 40, 30), false},
    };
    // One zero side is enough to make a clip count as unset: 0x40 and 40x0 draw the whole page
    // once and give 1001. Only 40x30 takes the region path, which must not reach the page draw and
    // gives 1005.
    for (const Case &c : cases) {
        EXPECT_CALL(fakes().pages, draw(_, _, _, _)).Times(c.whole ? 1 : 0);
        // The region draw looks for a PDF image on the page; this page has none.
        EXPECT_EQ(view.render(0, Rectangle(), c.clip), c.whole ? 1001 : 1005) << c.clip.width << "x" << c.clip.height;
        ::testing::Mock::VerifyAndClearExpectations(&fakes().pages);
    }
    // Checked after all four rows, so the region draw that ended with 1005 must also have closed
    // the canvas it began.
    EXPECT_EQ(canvas->begins, canvas->ends);
}

// A target of a size of its own (a thumbnail's bitmap) gets the view of the settings' 600 x 800
// scaled to fit, undistorted, at the target's corner; an empty target or one of the view's
// size draws unscaled.
TEST_F(FrameTest, ATargetOfItsOwnSizeGetsTheViewScaledToFit)
{
    TestView &view = open({{11, 1}});
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    // Scales and moves are lists of recorded calls. An empty list therefore demands that no call
    // was made at all, which a single scale of 1 would not satisfy.
    struct Case {
        Rectangle target;
        std::vector<std::vector<float>> scales, moves;
    } const cases[] = {
        {Rectangle(0, 0, 150, 200), {{0.25f, 0.25f}}, {{0, 0}}},
        {Rectangle(10, 20, 300, 200), {{0.25f, 0.25f}}, {{10, 20}}},
        {Rectangle(0, 0, 1200, 2000), {{2, 2}}, {{0, 0}}},
        {Rectangle(), {}, {}},
        {Rectangle(5, 5, 0, 200), {}, {}},
        {Rectangle(0, 0, 600, 800), {}, {}},
    };
    // The scale is the smaller of width/600 and height/800. 300x200 gives min(0.5, 0.25) = 0.25
    // and the view sits at 10,20 without being centred in the spare width; 1200x2000 gives min(2,
    // 2.5) = 2.
    for (const Case &c : cases) {
        // The fake canvas adds to these lists on each draw, so without clearing them a row would
        // be compared with the calls of the rows before it.
        canvas->scales.clear();
        canvas->moves.clear();
        // The page is drawn once whatever the target: a 0x200 rectangle counts as no target and
        // does not suppress the draw.
        EXPECT_CALL(fakes().pages, draw(_, _, _, _)).Times(1);
        EXPECT_EQ(view.render(0, c.target, Rectangle()), 1001);
        ::testing::Mock::VerifyAndClearExpectations(&fakes().pages);
        EXPECT_EQ(canvas->scales, c.scales) << c.target.width << "x" << c.target.height;
        EXPECT_EQ(canvas->moves, c.moves) << c.target.width << "x" << c.target.height;
        EXPECT_EQ(canvas->begins, canvas->ends);
    }
}

// A canvas is set in both halves, so 1002 can only come from the page: first no navigation has
// taken place, then the page shown holds a newly made state set with nothing laid out in it.
TEST_F(FrameTest, RenderWithoutAPageOrItsContainerGivesNoPage)
{
    TestView &view = open({{11, 1}});
    view.setCanvas(canvas);
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1002);
    // The view accepts such a page, so render has to check for the container itself and cannot
    // rely on show to refuse it.
    ASSERT_TRUE(view.show(DocumentPage(std::make_shared<quor::PageStateSet>())));
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1002);
}

// A render and the later drawOverlays are tied together by the mark on the page's state set. A
// draw that gives 1001 leaves the mark at 1 and the overlays may follow; a draw that gives 1005
// puts it back to 0, and drawOverlays then returns 1005 without touching the selection.
TEST_F(FrameTest, TheDrawnMarkFollowsTheLastDrawAndGuardsTheOverlays)
{
    quor::Settings settings = view_test::validSettings();
    settings.setSeparateOverlays(1);
    settings.setSelectionMode(1);
    auto selection = std::make_shared<NiceMock<FakeSelectionHandler>>();
    // Installed before the view is opened, so that a handler requested while the view is being
    // built is already this fake.
    ON_CALL(fakes().interaction, createSelectionHandler(_, _, _)).WillByDefault(Return(selection));
    TestView &view = open({{11, 1}}, {}, settings);
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    std::shared_ptr<quor::PageStateSet> set = view.getCurrentPage().getPageObject();

    // With separate overlays the render leaves them to drawOverlays.
    EXPECT_CALL(*selection, draw()).Times(0);
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1001);
    EXPECT_EQ(set->drawnMark, 1);
    ::testing::Mock::VerifyAndClearExpectations(selection.get());
    EXPECT_CALL(*selection, draw()).Times(1);
    EXPECT_EQ(view.drawOverlays(), 1001);
    ::testing::Mock::VerifyAndClearExpectations(selection.get());

    // The earlier successful draw left the mark at 1, so the check below proves that a failing
    // draw resets it and does not merely leave it alone.
    ON_CALL(fakes().pages, draw(_, _, _, _)).WillByDefault(Return(1005));
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1005);
    EXPECT_EQ(set->drawnMark, 0);
    EXPECT_CALL(*selection, draw()).Times(0);
    EXPECT_EQ(view.drawOverlays(), 1005);
}

// --- the update -------------------------------------------------------------------------

class Delegate : public quor::TurnDelegate {
public:
    void turnForward() override { ++forward; }
    void turnBackward() override { ++backward; }
    int forward = 0;
    int backward = 0;
};

// Opens a three-page section with selection mode 1 and hands the view two fakes that the fixture
// also keeps. Tests script the fakes through these members while the view calls the same objects.
class GestureTest : public FrameTest {
protected:
    TestView &openWithGestures()
    {
        quor::Settings settings = view_test::validSettings();
        settings.setSelectionMode(1);
        ON_CALL(fakes().interaction, createSelectionHandler(_, _, _)).WillByDefault(Return(selection));
        ON_CALL(fakes().interaction, createSelectionGestureHandler(_, _, _)).WillByDefault(Return(gestures));
        TestView &v = open({{11, 3}}, {}, settings);
        v.setCanvas(canvas);
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(v.goToFirstSection());
        return v;
    }
    std::shared_ptr<NiceMock<FakeSelectionHandler>> selection = std::make_shared<NiceMock<FakeSelectionHandler>>();
    std::shared_ptr<NiceMock<FakeSelectionGestureHandler>> gestures =
        std::make_shared<NiceMock<FakeSelectionGestureHandler>>();
};

// The fake page service records the time it is given on each update, which makes the view's
// running clock visible from outside. A missing frame is recorded as -1, so it fails the
// comparison instead of crashing the test.
TEST_F(FrameTest, ThePageAnimationsRunOnTheFramesClock)
{
    TestView &view = open({{11, 3}});
    view.setCanvas(canvas);
    EXPECT_TRUE(view.goToFirstSection());
    std::vector<int64_t> times;
    ON_CALL(fakes().pages, stepAnimations(_, _))
        .WillByDefault([&times](quor::RenderDocPage &, const quor::FrameInformation *frame) {
            times.push_back(frame ? frame->time : -1);
            return false;
        });
    // Steps add up; one that goes back counts nothing, and the clock never wraps.
    for (int64_t step : std::vector<int64_t>{16000, 17000, -5000, 0, INT64_MAX, 1000}) view.update(step);
    // 16000 + 17000 = 33000; -5000 and 0 leave it there. Adding INT64_MAX to 33000 would overflow,
    // so the clock stops at INT64_MAX, and the last 1000 cannot move it either.
    EXPECT_EQ(times, (std::vector<int64_t>{16000, 33000, 33000, 33000, INT64_MAX, INT64_MAX}));
}

// The handler's tick result decides the turn: 1 is forward, 2 is backward. When the view turns the
// page itself, update returns 1003 at once and the plugins are not updated in that frame.
TEST_F(GestureTest, AForwardTickTurnsThePageUnlessADelegateTakesIt)
{
    TestView &view = openWithGestures();
    EXPECT_CALL(*gestures, tick(16)).WillOnce(Return(1));
    EXPECT_CALL(fakes().content, updatePlugins(_, _, _, _)).Times(0);
    EXPECT_EQ(view.update(16000), 1003);
    EXPECT_EQ(onScreen(), 11001);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().content);

    // A delegate turns instead, and the frame goes on to the page's own update.
    Delegate delegate;
    view.setTurnDelegate(&delegate);
    // The results are used in order, one per update: the first frame reports forward and the
    // second backward, so each counter of the delegate ends at 1.
    EXPECT_CALL(*gestures, tick(16)).WillOnce(Return(1)).WillOnce(Return(2));
    EXPECT_CALL(fakes().content, updatePlugins(&view, _, 600, 800)).Times(2);
    view.update(16000);
    view.update(16000);
    EXPECT_EQ(delegate.forward, 1);
    EXPECT_EQ(delegate.backward, 1);
    // The delegate only counts, so the page is still the one the first turn reached. Had the view
    // turned as well, the name would differ after the forward tick.
    EXPECT_EQ(onScreen(), 11001);
}

TEST_F(GestureTest, ABackwardTickTurnsBackAndNoTickWhileTheSelectionIsInItsFirstState)
{
    TestView &view = openWithGestures();
    // Starts from the second page, because a backward turn from the first would have no earlier
    // page in this section to show.
    ASSERT_TRUE(view.goToNextPage(true, true));
    EXPECT_CALL(*gestures, tick(_)).WillOnce(Return(2));
    EXPECT_EQ(view.update(1000), 1003);
    EXPECT_EQ(onScreen(), 11000);

    ON_CALL(*selection, getState()).WillByDefault(Return(1));
    // GoogleMock tries the newest matching expectation first, so this one takes over from the
    // used-up one above and makes a tick in this state an error.
    EXPECT_CALL(*gestures, tick(_)).Times(0);
    view.update(1000);
}

// A selection that stands still costs no frames; one published picture costs one, and a
// running gesture one per frame. A transient highlighter is polled the same way.
TEST_F(GestureTest, ASelectionAsksForAFrameWhileDraggedAndOncePerPublishedPicture)
{
    TestView &view = openWithGestures();
    // A first update of no length takes up whatever opening the page left to redraw, so the codes
    // below depend on the selection alone.
    view.update(0);
    ON_CALL(*selection, hasSelection()).WillByDefault(Return(true));
    ON_CALL(*selection, isActive()).WillByDefault(Return(true));
    EXPECT_EQ(view.update(1000), 1001);

    // The flag is true for one poll and false afterwards, as if one picture had been published.
    // That gives 1003 for one frame and 1001 for the next, although the selection still exists and
    // is active.
    EXPECT_CALL(*selection, needsRedraw()).WillOnce(Return(true)).WillRepeatedly(Return(false));
    EXPECT_EQ(view.update(1000), 1003);
    EXPECT_EQ(view.update(1000), 1001);
    ::testing::Mock::VerifyAndClearExpectations(selection.get());

    // The flag is polled on every frame, even one the gesture already redraws.
    ON_CALL(*selection, isSelecting()).WillByDefault(Return(true));
    // Exactly two polls are required for two updates. Code that tested isSelecting first and
    // skipped the poll when it was true would return the right codes but fail here.
    EXPECT_CALL(*selection, needsRedraw()).Times(2).WillRepeatedly(Return(false));
    EXPECT_EQ(view.update(1000), 1003);
    EXPECT_EQ(view.update(1000), 1003);
    ::testing::Mock::VerifyAndClearExpectations(selection.get());
    // With the gesture over, the selection asks for nothing more, and any 1003 below must come
    // from the highlighter.
    ON_CALL(*selection, isSelecting()).WillByDefault(Return(false));

    auto highlighter = std::make_shared<NiceMock<FakeSelectionHandler>>();
    // The arguments 0 and true belong to the transient request. This expectation takes precedence
    // over the fixture's default, so the view gets a second handler and not the shared selection
    // again.
    EXPECT_CALL(fakes().interaction, createSelectionHandler(&view, 0, true)).WillOnce(Return(highlighter));
    quor::ISelectionHandler *out = nullptr;
    ASSERT_EQ(view.createSelectionHandler(&out), 1001);
    ON_CALL(*highlighter, isActive()).WillByDefault(Return(true));
    EXPECT_EQ(view.update(1000), 1001);
    EXPECT_CALL(*highlighter, needsRedraw()).WillOnce(Return(true)).WillRepeatedly(Return(false));
    EXPECT_EQ(view.update(1000), 1003);
    EXPECT_EQ(view.update(1000), 1001);
}

// Elapsed microseconds are limited to the 32-bit range before they are divided by 1000, and the
// division drops the remainder: 999 gives 0. 2^31 + 5000 becomes 2147483647 and then 2147483;
// dividing first would give 2147488. Cutting 2^32 + 1000 down to its low 32 bits would give 1, and
// a negative step counts as 0.
TEST_F(GestureTest, TheTickGetsClampedMilliseconds)
{
    TestView &view = openWithGestures();
    struct Case {
        int64_t elapsed;
        int32_t milliseconds;
    } cases[] = {
        {16000, 16},
        {999, 0},
        {(int64_t(1) << 31) + 5000, 2147483},
        {(int64_t(1) << 32) + 1000, 2147483},
        {-5000, 0},
    };
    for (const Case &c : cases) {
        // The exact argument matters even on a NiceMock: once a method has an expectation, a call
        // with another value is reported as a failure.
        EXPECT_CALL(*gestures, tick(c.milliseconds)).WillOnce(Return(0));
        view.update(c.elapsed);
        ::testing::Mock::VerifyAndClearExpectations(gestures.get());
    }
}

// Shared by the viewers and, in one test, by the navigation handler, so that their calls can be
// compared in one order. It outlives the tests, and viewers destroyed by an earlier test leave
// entries in it, so a test that reads it clears it first.
std::vector<std::string> g_viewerLog;

// A component viewer over the view's state, with a state of its choosing.
class Viewer : public quor::DocRenderImpl {
public:
    // Shares the state object of the view it is made from and gets an empty reading order, so it
    // has no sections of its own to move through.
    Viewer(quor::DocRenderImpl &from, int32_t state_)
        : DocRenderImpl(from.getState(), quorsdk::SharedPtr<quorsdk::IReadingOrder>()), state(state_)
    {
    }
    // Logged from the destructor, so the entry marks the moment the view really destroys the
    // viewer and not just when it stops using it.
    ~Viewer() override { g_viewerLog.push_back("viewer closed"); }
    quor::ResultCode update(int64_t) override { return 1003; }
    int32_t getViewerState() override { return state; }
    bool goToNextPage(bool, bool) override
    {
        g_viewerLog.push_back("viewer turned");
        return true;
    }
    int32_t state;
};

// On update the view asks its viewer for its state. 4 and 2 both close it, but only 4 stays
// readable from the view afterwards; with 1 the viewer stays open and the view itself still
// reports 0.
TEST_F(FrameTest, AViewerInStateFourOrTwoIsClosedAndOnlyFourIsKept)
{
    open({{11, 1}});
    struct Case {
        int32_t viewerState;
        bool closed;
        int32_t kept;
    } cases[] = {{4, true, 4}, {2, true, 0}, {1, false, 0}};
    for (const Case &c : cases) {
        // A new view for each row, since a state of 4 kept from the first row would otherwise show
        // up in the next.
        TestView fresh(view_test::validSettings(), *document, document->getReadingOrder());
        // The view takes ownership of the raw pointer: the test never deletes it, and closing the
        // viewer runs its destructor.
        fresh.setViewer(new Viewer(fresh, c.viewerState));
        EXPECT_EQ(fresh.update(1000), 1003);
        EXPECT_EQ(fresh.getViewer() == nullptr, c.closed) << c.viewerState;
        EXPECT_EQ(fresh.getViewerState(), c.kept) << c.viewerState;
    }
}

TEST_F(FrameTest, AnOpenViewerTurnsItsOwnPageAndAJumpClosesItFirst)
{
    g_viewerLog.clear();
    TestView &view = open({{11, 2}});
    // The handler writes to the same log as the viewer, which is what allows the test to check
    // that the viewer is gone before the handlers hear of the jump.
    frame_test::RecordingHandler handler([this](const DocumentPage &p) { return nameOf(p); }, &g_viewerLog);
    view.addNavigationHandler(&handler);
    view.setViewer(new Viewer(view, 1));
    EXPECT_TRUE(view.goToNextPage(true, true));
    EXPECT_TRUE(view.goToSection(11));
    EXPECT_EQ(view.getViewer(), nullptr);
    // The turn produces no navigation event of the view, because the viewer took it. The dash
    // stands for no page: the view had not shown one before the jump.
    EXPECT_EQ(g_viewerLog, (std::vector<std::string>{"viewer turned", "viewer closed", "beforeGoToPage(-)",
                                                     "goToPage(-,11000)"}));
}

// --- the drawing surface and the loader's results ----------------------------------------

TEST_F(FrameTest, TheSameContextAndSizeMakeNoSecondCanvas)
{
    TestView &view = open({{11, 1}});
    auto gc = std::make_shared<FakeGC>();
    auto made = std::make_shared<NiceMock<FakeCanvas>>(gc, 600, 800);
    // WillOnce allows a single creation, so the repeated call with the same context and size must
    // find the canvas it already has.
    EXPECT_CALL(fakes().graphics, createCanvas(std::shared_ptr<quor::AbstractGC>(gc), 600, 800)).WillOnce(Return(made));
    EXPECT_TRUE(view.setGraphicsContext(gc, 600, 800));
    EXPECT_TRUE(view.setGraphicsContext(gc, 600, 800));
    EXPECT_EQ(view.getCanvas(), made);
    // The view made this canvas itself from the context, and the mark records that;
    // releaseResources later relies on it to tell such a canvas from one passed to setCanvas.
    EXPECT_TRUE(view.getState()->ownsCanvas);

    // Another size is another canvas; none made is no canvas.
    EXPECT_CALL(fakes().graphics, createCanvas(_, 300, 400)).WillOnce(Return(nullptr));
    // When no canvas can be made the call fails and the old one is gone too, so a caller must not
    // go on drawing after a false result.
    EXPECT_FALSE(view.setGraphicsContext(gc, 300, 400));
    EXPECT_FALSE(view.getCanvas());
}

TEST_F(FrameTest, AnOpenGLContextGoesToTheLoader)
{
    TestView &view = open({{11, 1}});
    auto gc = std::make_shared<FakeGC>(quor::kGraphicsOpenGL);
    ON_CALL(fakes().graphics, createCanvas(_, _, _)).WillByDefault(Return(std::make_shared<NiceMock<FakeCanvas>>(gc)));
    // Matching on the shared pointer demands that the loader gets this same context object. The
    // flag is false when a context is handed over and true when it is taken back.
    EXPECT_CALL(fakes().resources, setPreloaderGLContext(frame_test::loader(), false, std::shared_ptr<quor::AbstractGC>(gc)));
    EXPECT_TRUE(view.setGraphicsContext(gc, 600, 800));
}

// Setting a canvas raises the view's revision by one, and update compares it with the revision
// stamped on each finished result. A page laid out before the change therefore never enters the
// cache.
TEST_F(FrameTest, AResultOfTheRevisionBeforeASetCanvasIsDropped)
{
    TestView &view = open({{11, 1}, {22, 1}});
    auto resultFor = [&](int32_t id) {
        quor::LoaderResult result;
        result.section = scripted.section(id);
        result.sectionId = id;
        result.set = quor::PageStateSet::create(std::make_shared<quor::RenderDocPage>(), quor::PageStateSet::StateKey());
        result.owner = &view;
        // Read when the lambda is called, not when it is defined: the first result carries the
        // revision from before setCanvas, the second the current one. Nothing else differs between
        // them.
        result.revision = view.getRevision().second;
        return result;
    };
    finished.push_back(resultFor(22));
    view.setCanvas(canvas);
    view.update(1000);
    EXPECT_FALSE(view.getPageCache()->getSection(22, false));

    finished.push_back(resultFor(22));
    view.update(1000);
    EXPECT_TRUE(view.getPageCache()->getSection(22, false));
}

// One thread removes and inserts cached sections while the other keeps changing the canvas, which
// releases cached pages. Both paths need the cache, so locks taken in opposite orders would block
// them. Such a fault shows as a hang, not as a failed check.
TEST_F(FrameTest, ACanvasChangeNeverDeadlocksAgainstSectionInserts)
{
    TestView &view = open({{11, 1}, {22, 1}, {33, 1}, {44, 1}});
    ASSERT_TRUE(view.goToFirstSection());
    // OpenGL canvases over different contexts: each change releases the cached pages.
    std::vector<std::shared_ptr<quor::__AbstractCanvas>> canvases;
    for (int i = 0; i < 4; ++i)
        canvases.push_back(std::make_shared<NiceMock<FakeCanvas>>(std::make_shared<FakeGC>(quor::kGraphicsOpenGL)));
    // Atomic because one thread writes it while the other reads it in the loop condition; a plain
    // bool would be a data race.
    std::atomic<bool> done{false};
    std::thread inserts([&] {
        // Section 11 is left out because its page is on screen, which is why the final check can
        // still expect 11000.
        int32_t ids[] = {22, 33, 44};
        for (int round = 0; round < 200; ++round) {
            int32_t id = ids[round % 3];
            view.getPageCache()->removeSection(id);
            view.getPageCache()->insert(quor::SectionPageCache::Entry(
                scripted.section(id), id,
                quor::PageStateSet::create(std::make_shared<quor::RenderDocPage>(), quor::PageStateSet::StateKey())));
        }
        done = true;
    });
    // Runs at least 200 changes and goes on until the inserts are finished, so the inserting
    // thread has canvas changes against it for its whole run, whichever side is faster.
    for (int round = 0; round < 200 || !done; ++round) view.setCanvas(canvases[round % canvases.size()]);
    inserts.join();
    EXPECT_EQ(onScreen(), 11000);
}

// Off the loader thread each of the three requests goes to its own service once. On the loader
// thread they must be performed directly, because a thread that waits for work queued to itself
// would wait for ever.
TEST_F(FrameTest, WaitedForLoaderWorkRunsInlineOnTheLoaderThread)
{
    TestView &view = open({{11, 2}});
    ASSERT_TRUE(view.goToFirstSection());
    std::shared_ptr<quor::PageStateSet> set = view.getCurrentPage().getPageObject();
    std::function<void()> requests[] = {
        [&] { view.requestLayoutPages(set); },
        [&] { view.requestLayoutFromStructure(nullptr, set, 1, false, false, false, &view, 0); },
        [&] { view.requestPrepareState(set, quor::PageStateSet::StateKey(5, 1)); },
    };
    for (bool onLoader : {false, true}) {
        ON_CALL(fakes().resources, isLoaderThread(frame_test::loader())).WillByDefault(Return(onLoader));
        int posted = onLoader ? 0 : 1;
        EXPECT_CALL(fakes().resources, layoutPages(_, set, 0)).Times(posted);
        EXPECT_CALL(fakes().resources, layoutPageFromStructure(_, Field(&quor::PageLayoutRequest::kind, 1))).Times(posted);
        EXPECT_CALL(fakes().resources, layoutAndRenderState(_, Field(&quor::PageLayoutRequest::kind, 3))).Times(posted);
        // With posted at 1 this is 3 - 3 = 0 direct runs; with posted at 0 it is 3, one for each
        // request in the table.
        EXPECT_CALL(fakes().resources, performNow(_)).Times(3 - posted * 3);
        for (auto &request : requests) request();
        ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);
    }
}

// --- settings ------------------------------------------------------------------------------

TEST_F(FrameTest, InvalidSettingsAreRefusedAndChangeNothing)
{
    TestView &view = open({{11, 1}});
    std::shared_ptr<quor::Settings> before = view.getSettings();
    int32_t revision = view.getRevision().second;
    // The settings must be checked before anything is stopped, since a refused change has to leave
    // a running loader alone.
    EXPECT_CALL(fakes().resources, stopPreloader(_)).Times(0);
    quor::Settings bad;
    bad.setWidth(600);
    EXPECT_EQ(view.setSettings(bad), 1012);
    // Compares the pointers, so even replacing the settings by an equal copy would fail.
    EXPECT_EQ(view.getSettings(), before);
    EXPECT_EQ(view.getRevision().second, revision);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);
}

TEST_F(FrameTest, AFontSizeChangeLaysOutAgainAtTheSameReadingPosition)
{
    TestView &view = open({{11, 3}});
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    frame_test::RecordingHandler &handler = record();
    // Moves only the reading position; page 11000 stays on screen. The new layout is expected to
    // show 11001, which proves that the page is found from the position and not from the page
    // shown before.
    view.position() = quor::testing::positionOf(11, 1);
    quorsdk::Position saved = view.position();
    int32_t revision = view.getRevision().second;

    quor::Settings bigger = view_test::validSettings();
    bigger.setFontSize(30, quor::kSettingsPixels);
    bigger.setColorTheme(std::make_shared<quor::IColorTheme>());
    EXPECT_EQ(view.setSettings(bigger), 1001);
    EXPECT_EQ(handler.events(), (std::vector<std::string>{"beforeRelayout(11000)", "relayoutPage(11000,11001)"}));
    EXPECT_EQ(view.getRevision().second, revision + 1);
    EXPECT_EQ(onScreen(), 11001);
    EXPECT_EQ(view.position().elementId, saved.elementId);
    double size = 0;
    EXPECT_TRUE(view.getSettings()->getFontSize(quor::kSettingsPixels, size));
    EXPECT_EQ(size, 30);

    // Settings that change nothing visible lay nothing out but are the view's from now on.
    handler.events().clear();
    // Copied from the settings already in use, so preloading is the only difference and neither
    // the font size nor the theme can cause a layout.
    quor::Settings same = bigger;
    same.setPreloading(true);
    EXPECT_EQ(view.setSettings(same), 1001);
    EXPECT_EQ(handler.events(), Events());
    EXPECT_TRUE(view.getSettings()->getPreloading());
}

// --- the idle re-render --------------------------------------------------------------------

TEST_F(FrameTest, TheIdleWorkRunsOnceAfterTheTimeoutWithoutAPendingRedraw)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    TestView &view = open({{11, 2}}, {}, settings);
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    EXPECT_EQ(view.idleTimeout(), 200000);

    // While the page keeps changing, the timer never fires.
    ON_CALL(fakes().containers, needsUpdate(_, _)).WillByDefault(Return(true));
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1001);
    EXPECT_CALL(fakes().containers, needsRedraw(_, _)).Times(0);
    // Ten steps of 100000 make 1000000 microseconds, five times the timeout, yet the idle check is
    // not reached because each update still reports a pending change.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(view.update(100000), 1003);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().containers);

    // Still: 200000 microseconds from the next draw do not fire; one more does, once, and
    // preloads the neighbours.
    ON_CALL(fakes().containers, needsUpdate(_, _)).WillByDefault(Return(false));
    view.update(0);
    // Goes to the next page and back, so the view is on page 11000 again; the update of no length
    // that follows lets no time pass before the draw that starts the count.
    view.goToNextPage(true, true);
    view.goToPreviousPage(true, true);
    view.update(0);
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1001);
    EXPECT_CALL(fakes().containers, needsRedraw(_, _)).Times(0);
    // Two steps reach 200000 exactly, which is not yet past the limit. The later step of 1 makes
    // 200001 and fires.
    EXPECT_EQ(view.update(100000), 1001);
    EXPECT_EQ(view.update(100000), 1001);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().containers);
    // The single call has to cover both updates below: the extra 500000 is well over another
    // timeout and would fire a second time if the timer simply started again.
    EXPECT_CALL(fakes().containers, needsRedraw(_, _)).Times(1);
    EXPECT_CALL(fakes().pages, setContentActive(_, true)).Times(::testing::AtLeast(1));
    view.update(1);
    view.update(500000);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().containers);
    ::testing::Mock::VerifyAndClearExpectations(&fakes().pages);
}

// The same steps as above with preloading off: 1000000 microseconds after a draw is far past the
// 200000 of the other test, and still no idle check is made.
TEST_F(FrameTest, WithoutPreloadingTheTimerNeverRuns)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    TestView &view = open({{11, 1}}, {}, settings);
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1001);
    EXPECT_CALL(fakes().containers, needsRedraw(_, _)).Times(0);
    view.update(1000000);
}

// A fixed-layout text book without graphical highlights, read by the SDK itself.
TEST(FrameBookTest, AFixedLayoutBookWaitsLongerAndSaysSo)
{
    // Stands apart from the fixture because the book is a real file opened by the SDK. The fakes
    // are declared first and so are destroyed last, after everything that may call them.
    quor::testing::FakeServiceSet<NiceMock> fakes;
    quorsdk::BookFactory::initialize();
    folimor_test::TempDir dir("folimor-frame-book");
    std::string path = dir.file("book.ion");
    folimor_test::TempDir::write(path,
                                 "ZunaroDigitalBook\n"
                                 "metadata::{title:\"Fixed\", reading_orders:[{sections:[s1, s2]}]}\n"
                                 "book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", "
                                 "metadata:[{key:\"quor_fixed_layout\", value:1}]}]}\n");
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
    {
        // The inner block destroys both views and the document before the book is released, and
        // the book is released before the SDK is terminated. Another order would leave objects
        // using a library that has already shut down.
        quor::Document document(book);
        ASSERT_TRUE(document.isFixedLayout());
        // The log level is shared by the whole process, so it is saved here and restored right
        // after the one construction that needs the detailed output.
        int level = quor::getLogLevel();
        quor::setLogLevel(6);
        ::testing::internal::CaptureStdout();
        // The message is printed by the constructor, so the level and the capture must both be in
        // place before the view is made.
        TestView view(view_test::validSettings(), document, document.getReadingOrder());
        std::string printed = ::testing::internal::GetCapturedStdout();
        quor::setLogLevel(level);
        EXPECT_EQ(printed, "QUOR-VERBOSE: DocRenderImpl::setupPreloader - Idle timeout set to 300 ms\n");
        EXPECT_EQ(view.idleTimeout(), 300000);
        EXPECT_EQ(view.getSectionCount(), 2);

        // At the usual level nothing is printed.
        ::testing::internal::CaptureStdout();
        TestView quiet(view_test::validSettings(), document, document.getReadingOrder());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    book.reset();
    quorsdk::BookFactory::terminate();
}

}  // namespace

namespace {

// What counts is the context beneath the canvas, not the canvas. If the context stays the same, or
// neither side uses OpenGL, the registry is only refreshed; otherwise its graphics are dropped and
// the icon cache is emptied. Going from or to no canvas counts as a change when the other side is
// OpenGL.
TEST_F(FrameTest, ACanvasChangeKeepsTheGraphicsOnlyForTheSameContext)
{
    TestView &view = open({{11, 1}});
    auto gl = std::make_shared<FakeGC>(quor::kGraphicsOpenGL);
    auto otherGL = std::make_shared<FakeGC>(quor::kGraphicsOpenGL);
    auto plain = std::make_shared<FakeGC>(1);
    // Makes a new canvas on each call, so two uses over one context give different canvases that
    // share it.
    auto over = [](const std::shared_ptr<FakeGC> &gc) { return std::make_shared<NiceMock<FakeCanvas>>(gc); };
    struct Case {
        std::shared_ptr<quor::__AbstractCanvas> from;
        std::shared_ptr<quor::__AbstractCanvas> to;
        bool kept;
    } cases[] = {
        {over(gl), over(gl), true},        // another canvas over the same GL context
        {over(gl), over(otherGL), false},  // another GL context
        {over(gl), nullptr, false},
        {nullptr, over(gl), false},
        {over(plain), over(plain), true},  // no GL on either side
        {nullptr, over(plain), true},
    };
    for (const Case &c : cases) {
        // Set before the expectations, so the calls caused by reaching the starting canvas are not
        // counted for the row.
        view.setCanvas(c.from);
        EXPECT_CALL(fakes().content, refreshContainerRegistry(_)).Times(c.kept ? 1 : 0);
        EXPECT_CALL(fakes().content, dropRegistryGraphics(_)).Times(c.kept ? 0 : 1);
        EXPECT_CALL(fakes().graphics, emptyIconCache()).Times(c.kept ? 0 : 1);
        int32_t revision = view.getRevision().second;
        // The result tells whether there is a canvas now, not whether the change was made: setting
        // none returns false, yet the revision still goes up.
        EXPECT_EQ(view.setCanvas(c.to), c.to != nullptr);
        EXPECT_EQ(view.getRevision().second, revision + 1);
        ::testing::Mock::VerifyAndClearExpectations(&fakes().content);
        ::testing::Mock::VerifyAndClearExpectations(&fakes().graphics);
    }
}

// Only a move from one GL context to another makes the cached textures stale.
TEST_F(FrameTest, MovingToAnotherGLContextMarksTheCachedTexturesStale)
{
    TestView &view = open({{11, 1}});
    auto gl = std::make_shared<FakeGC>(quor::kGraphicsOpenGL);
    auto otherGL = std::make_shared<FakeGC>(quor::kGraphicsOpenGL);
    auto plain = std::make_shared<FakeGC>(1);
    auto over = [](const std::shared_ptr<FakeGC> &gc) { return std::make_shared<NiceMock<FakeCanvas>>(gc); };
    // The condition is narrower than the one for dropping graphics: going from OpenGL to no canvas
    // drops them in the test above but marks nothing here, as there is no second OpenGL context.
    struct Case {
        std::shared_ptr<quor::__AbstractCanvas> from;
        std::shared_ptr<quor::__AbstractCanvas> to;
        int marks;
    } cases[] = {
        {over(gl), over(otherGL), 1},
        {over(gl), over(gl), 0},
        {over(gl), over(plain), 0},
        {over(plain), over(gl), 0},
        {nullptr, over(gl), 0},
        {over(gl), nullptr, 0},
    };
    for (const Case &c : cases) {
        view.setCanvas(c.from);
        EXPECT_CALL(fakes().resources, markTexturesStale()).Times(c.marks);
        view.setCanvas(c.to);
        ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);
    }
}

// Ownership decides what a release does to the canvas: one the view made from a context is dropped
// and the mark cleared, while one passed to setCanvas is kept. The running loader is told to give
// up its context both times, even when the view keeps its canvas.
TEST_F(FrameTest, ReleasingResourcesDropsAnOwnCanvasAndTheLoadersContext)
{
    TestView &view = open({{11, 1}});
    auto gc = std::make_shared<FakeGC>(quor::kGraphicsOpenGL);
    ON_CALL(fakes().graphics, createCanvas(_, _, _)).WillByDefault(Return(std::make_shared<NiceMock<FakeCanvas>>(gc)));
    ASSERT_TRUE(view.setGraphicsContext(gc, 600, 800));
    // Makes the fake loader report that it is running, the condition under which a release has to
    // take its context away.
    ON_CALL(fakes().resources, isPreloaderRunning(frame_test::loader())).WillByDefault(Return(true));
    // Each release lets the running loader give its context up.
    EXPECT_CALL(fakes().resources, setPreloaderGLContext(frame_test::loader(), true, std::shared_ptr<quor::AbstractGC>()))
        .Times(2);
    EXPECT_CALL(fakes().graphics, flushGLResources()).Times(::testing::AtLeast(1));
    view.releaseResources();
    EXPECT_FALSE(view.getCanvas());
    EXPECT_FALSE(view.getState()->ownsCanvas);

    // A canvas handed in by the caller stays.
    view.setCanvas(canvas);
    view.releaseResources();
    EXPECT_EQ(view.getCanvas(), canvas);
}

TEST_F(FrameTest, TheOverlayIconIsDrawnAtItsSizeForTheDpi)
{
    quor::Settings settings = view_test::validSettings();
    settings.setOverlayIcon(true);
    settings.setDpi(200);
    TestView &view = open({{11, 1}}, {}, settings);
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    // The last two values are floats that the view computes, so they are compared with a small
    // tolerance, while the size before them must be exactly 10.
    EXPECT_CALL(fakes().graphics, drawStandardIcon(_, 10, ::testing::FloatEq(10), ::testing::FloatEq(10)));
    EXPECT_EQ(view.render(0, Rectangle(), Rectangle()), 1001);
}

TEST_F(FrameTest, LeavingTheZoomOfThePageIsTold)
{
    TestView &view = open({{11, 1}});
    view.setCanvas(canvas);
    ASSERT_TRUE(view.goToFirstSection());
    frame_test::RecordingHandler &handler = record();
    // The first update sees the page zoomed and the second sees it no longer zoomed. The event
    // belongs to that change, so it appears once, and nothing is reported while the zoom lasts.
    EXPECT_CALL(fakes().containers, isPageZoomed(_)).WillOnce(Return(true)).WillOnce(Return(false))
        .WillRepeatedly(Return(false));
    view.update(1000);
    view.update(1000);
    EXPECT_EQ(handler.events(), (Events{"zoomEnded"}));
}

TEST_F(FrameTest, SettingsStartAndStopTheLoader)
{
    quor::Settings on = view_test::validSettings();
    on.setPreloading(true);
    TestView &view = open({{11, 1}}, {}, on);
    EXPECT_FALSE(view.isPaused());
    // Copied so that preloading is the only difference, which leaves the loader as the only thing
    // the change has to affect.
    quor::Settings off = on;
    off.setPreloading(false);
    // Stopping the loader through the settings also pauses the view. Turning preloading on again
    // undoes only the first of the two, so a caller has to resume the view itself.
    EXPECT_CALL(fakes().resources, stopPreloader(frame_test::loader()));
    EXPECT_EQ(view.setSettings(off), 1001);
    EXPECT_TRUE(view.isPaused());
    ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);

    // On again: the loader runs, the view stays paused until it is resumed.
    EXPECT_CALL(fakes().resources, startPreloader(frame_test::loader()));
    EXPECT_EQ(view.setSettings(on), 1001);
    EXPECT_TRUE(view.isPaused());
    ::testing::Mock::VerifyAndClearExpectations(&fakes().resources);
}

}  // namespace
