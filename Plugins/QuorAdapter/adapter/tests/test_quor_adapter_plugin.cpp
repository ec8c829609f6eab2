// The adapter plug-in in a host: frames, rectangles, metrics and the renderer's start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/unordered_map.hpp>

#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Core/PluginContainer.h>

#include "GLTestDisplay.h"
#include "HostPbufferContext.h"
#include "NavigationHandlerQuor.h"
#include "PerformanceMetrics.h"
#include "PluginHostFakes.h"
#include "QuorAdapter.h"
#include "QuorDocumentRenderAdapter.h"
#include "SettingsHandlerQuor.h"
#include "StubNavigationHandler.h"
#include "TextBook.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakeServices.h"

using Vesk::Core::Event;
using Vesk::Plugin::NavigationHandlerQuor;
using Vesk::Plugin::QuorAdapter;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using Vesk::Plugin::QuorRendererLibrary;
using Vesk::Types::Rect25D;
using quor_adapter_test::FakePluginHost;
using quor_adapter_test::FakeRenderingHandler;
using quor_adapter_test::FakeSettingsHandler;
using quor_adapter_test::FakeTransitionPlugin;
using quor_adapter_test::RecordingRenderView;
using quor_adapter_test::ScriptedPage;
using ::testing::_;
using ::testing::Return;

namespace {

typedef boost::chrono::steady_clock::time_point TimePoint;
// any_cast matches exact types only, so this must be the very map type that the plug-in puts into
// its metric events.
typedef boost::unordered_map<std::string, boost::any> MetricMap;

// Tests hand the plug-in made-up times relative to m_t0, so elapsed values can be checked exactly
// and nothing has to sleep.
TimePoint after(TimePoint t, int64_t microseconds) { return t + boost::chrono::microseconds(microseconds); }

quorsdk::Position at(uint32_t element)
{
    quorsdk::Position p;
    p.elementId = element;
    return p;
}

using quor_adapter_test::drainMetrics;

// Puts the plug-in into a fake host with a scripted view of two pages, elements 10 to 11 and
// element 12. There is no graphics context here, and no render loop: a test calls needsRedraw and
// drawFrame itself and then reads what the view, the bus and the handlers recorded.
class QuorAdapterPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<ScriptedPage> pages(2);
        pages[0].first = at(10);
        pages[0].last = at(11);
        pages[1].first = at(12);
        pages[1].last = at(12);
        std::unique_ptr<RecordingRenderView> view(new RecordingRenderView(pages));
        // Taken before the view is moved into the render adapter. The plug-in owns the adapter, so
        // the pointer is valid while m_plugin lives.
        m_view = view.get();
        m_plugin = boost::make_shared<QuorAdapter>();
        m_document = std::make_shared<::testing::NiceMock<quor::testing::FakeDocument>>();
        ASSERT_TRUE(m_plugin->initializeAdapter(m_document, new QuorDocumentRenderAdapter(std::move(view))));
        m_navigation = NavigationHandlerQuor::create(m_plugin->getRenderAdapter(),
                                                     Vesk::Core::BookInfo::eHorizontalLeftToRight,
                                                     quorsdk::SharedPtr<quorsdk::IBookLandmarks>());
        m_host = boost::make_shared<FakePluginHost>();
        m_host->transition = m_transition;
        m_host->setSettingsHandler(m_settings);
        m_host->setRenderingHandler(m_rendering);
        m_host->setNavigationHandler(m_navigation);
        m_plugin->setPluginHost(m_host);
        // Attaching may already have recorded metrics; draining them lets a test compare the
        // complete list that its own calls produce.
        drainMetrics();
    }
    void TearDown() override
    {
        // Detached while the host still exists, so the plug-in can take its listener off the bus.
        // Metrics are collected outside the fixture and would otherwise leak into the next test.
        m_plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
        m_host.reset();
        drainMetrics();
    }

    // Queued turns that cancel out keep the layout pending until the bus runs them.
    void holdLayout()
    {
        // One page left and one page right end on the same page, so the layout is pending without
        // any page change in the end.
        m_navigation->gotoLeftPage(true, 1);
        m_navigation->gotoRightPage(true, 1);
        ASSERT_TRUE(m_navigation->isPendingLayout());
    }
    void releaseLayout()
    {
        // The event is delivered by hand, which lets a test choose exactly when the queued turns
        // run and the layout stops being pending.
        m_navigation->notifyEvent(Event(Event::eNavigationRequestsQueued));
        ASSERT_FALSE(m_navigation->isPendingLayout());
    }
    std::vector<Event> posted(Event::EventType type)
    {
        std::vector<Event> of;
        for (const Event &e : m_host->bus->posted())
            if (e.getType() == type) of.push_back(e);
        return of;
    }
    // Sets the needs-redraw flag: a new rectangle always asks for a frame.
    void dirty() { m_plugin->setRect(Rect25D(0, 0, 10 + m_rects++, 10, 0)); }

    RecordingRenderView *m_view = nullptr;
    boost::shared_ptr<QuorAdapter> m_plugin;
    std::shared_ptr<::testing::NiceMock<quor::testing::FakeDocument>> m_document;
    boost::shared_ptr<NavigationHandlerQuor> m_navigation;
    boost::shared_ptr<FakePluginHost> m_host;
    boost::shared_ptr<FakeTransitionPlugin> m_transition = boost::make_shared<FakeTransitionPlugin>();
    boost::shared_ptr<FakeSettingsHandler> m_settings = boost::make_shared<FakeSettingsHandler>();
    boost::shared_ptr<FakeRenderingHandler> m_rendering = boost::make_shared<FakeRenderingHandler>();
    const TimePoint m_t0 = boost::chrono::steady_clock::now();
    // Counts up so that each dirty() asks for another width: 10, 11, 12 and so on.
    int m_rects = 0;
};

TEST_F(QuorAdapterPluginTest, NamedRegisteredForContentReadyAndEmptyForEveryCommand)
{
    EXPECT_EQ(m_plugin->getName(), "QuorAdapter");
    EXPECT_TRUE(m_plugin->execute(boost::any(std::string("play"))).empty());
    EXPECT_TRUE(m_plugin->execute(boost::any()).empty());
    EXPECT_TRUE(m_plugin->isGLES());
    EXPECT_TRUE(m_plugin->isInteractive());
    ASSERT_EQ(m_host->bus->listeners().size(), 1u);
    EXPECT_EQ(m_host->bus->listeners()[0].first, Event::eContentReady);
    // Compared through the EventObserver base, because the address of a base within an object can
    // differ from the address of the object itself.
    EXPECT_EQ(m_host->bus->listeners()[0].second.get(), static_cast<Vesk::Core::EventObserver *>(m_plugin.get()));

    // Leaving the host takes the listener off its bus again, so the bus keeps no reference to the
    // plug-in.
    m_plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    EXPECT_TRUE(m_host->bus->listeners().empty());
}

TEST_F(QuorAdapterPluginTest, InitializeAdapterNeedsBothAndOwnsTheAdapterEitherWay)
{
    QuorAdapter plugin;
    // The adapter is missing, so the call fails and the document is not kept either.
    EXPECT_FALSE(plugin.initializeAdapter(m_document, nullptr));
    EXPECT_FALSE(plugin.getDocument());

    int destroyed = 0;
    std::unique_ptr<RecordingRenderView> view(new RecordingRenderView);
    // Set while the view is still at hand; after the move below only the adapter can reach it. The
    // count must be 1 when the owner goes: 0 would be a leak.
    view->onDestroy = [&destroyed] { ++destroyed; };
    {
        QuorAdapter owner;
        // The missing document makes the call fail, yet the plug-in has already taken the raw
        // pointer over. A caller must not delete the adapter after a false answer.
        EXPECT_FALSE(owner.initializeAdapter(std::shared_ptr<quor::IDocument>(),
                                             new QuorDocumentRenderAdapter(std::move(view))));
        EXPECT_TRUE(owner.getRenderAdapter());
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(QuorAdapterPluginTest, NeedsRedrawSkipsTheRendererWhileTheLayoutIsPending)
{
    EXPECT_FALSE(m_plugin->needsRedraw(m_t0));  // the first update since construction
    m_view->clear();
    dirty();
    holdLayout();
    // The flag set by dirty() is used up by this call although the answer is false and the
    // renderer was not asked.
    EXPECT_FALSE(m_plugin->needsRedraw(after(m_t0, 5000)));
    EXPECT_TRUE(m_view->elapsed().empty());
    releaseLayout();
    // the flag was cleared, and the time runs from the last update that reached the renderer
    EXPECT_FALSE(m_plugin->needsRedraw(after(m_t0, 9000)));
    // The renderer is told 9000 microseconds, counted from the call at m_t0. The skipped call at
    // 5000 did not move the start, or the value would be 4000.
    EXPECT_EQ(m_view->elapsed(), std::vector<int64_t>({9000}));
}

TEST_F(QuorAdapterPluginTest, ARedrawAnswerHoldsTheFlagWithoutFurtherRendererCalls)
{
    m_plugin->needsRedraw(m_t0);
    m_view->clear();
    m_view->updateResult = quor::kResultRedraw;
    // The renderer's answer sets the flag, and the next two calls return true from the flag alone,
    // so only the first elapsed time of 1000 is recorded.
    EXPECT_TRUE(m_plugin->needsRedraw(after(m_t0, 1000)));
    EXPECT_TRUE(m_plugin->needsRedraw(after(m_t0, 2000)));
    EXPECT_TRUE(m_plugin->needsRedraw(after(m_t0, 3000)));
    EXPECT_EQ(m_view->elapsed(), std::vector<int64_t>({1000}));

    m_plugin->drawFrame(after(m_t0, 3000));
    m_view->updateResult = quor::kResultSuccess;
    EXPECT_FALSE(m_plugin->needsRedraw(after(m_t0, 7500)));
    // 7500 - 1000 = 6500: the time runs from the last call that reached the renderer, not from the
    // calls at 2000 and 3000 that the flag answered and not from the frame.
    EXPECT_EQ(m_view->elapsed(), std::vector<int64_t>({1000, 6500}));
}

TEST_F(QuorAdapterPluginTest, OnlyARedrawAnswerAsksForAFrame)
{
    const quor::ResultCode answers[] = {quor::kResultSuccess, quor::kResultDeferred, quor::kResultFailure,
                                        quor::kResultNegative, quor::kResultNoBook};
    int64_t t = 0;
    for (quor::ResultCode answer : answers) {
        m_view->updateResult = answer;
        // Each answer is followed by another renderer call, five in all, which shows that none of
        // them left the flag set.
        EXPECT_FALSE(m_plugin->needsRedraw(after(m_t0, t += 100))) << answer;
    }
    EXPECT_EQ(m_view->elapsed().size(), 5u);
}

TEST_F(QuorAdapterPluginTest, WithoutAHostNothingIsAskedOrDrawn)
{
    m_plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    m_view->updateResult = quor::kResultRedraw;
    EXPECT_FALSE(m_plugin->needsRedraw(m_t0));
    // Without a host even the draw metric is left out, whereas a frame skipped because of a
    // pending layout does record one.
    m_plugin->drawFrame(m_t0);
    EXPECT_TRUE(m_view->elapsed().empty());
    EXPECT_EQ(m_view->renderCalls, 0);
    EXPECT_TRUE(drainMetrics().empty());
}

TEST_F(QuorAdapterPluginTest, ANavigationHandlerOfAnotherKindOrNoneNeverHoldsTheLayout)
{
    // A handler that is not a NavigationHandlerQuor, and none at all. Neither can say that a
    // layout is pending, so frames must go ahead.
    const boost::shared_ptr<Vesk::Core::NavigationHandler> others[] = {
        boost::make_shared<folimor_test::StubNavigationHandler>(), boost::shared_ptr<Vesk::Core::NavigationHandler>()};
    m_view->updateResult = quor::kResultRedraw;
    for (const auto &other : others) {
        m_host->setNavigationHandler(other);
        dirty();
        m_plugin->drawFrame(m_t0);
        // The frame before has cleared the flag, so this true comes from the renderer, and one
        // elapsed time per handler is recorded.
        EXPECT_TRUE(m_plugin->needsRedraw(m_t0));
    }
    EXPECT_EQ(m_view->renderCalls, 2);
    EXPECT_EQ(m_view->elapsed().size(), 2u);
}

// One render answer with what must follow from it: the single value given to the transition
// plug-in's spinner and the number of eFrameDrawn events.
struct DrawCase {
    quor::ResultCode render;
    bool spinner;
    size_t frameEvents;
};

TEST_F(QuorAdapterPluginTest, DrawFrameSpinnerAndFrameEventFollowTheRenderAnswer)
{
    // Only a deferred frame gives the spinner false. A failed frame gives true like a successful
    // one but posts no event, so the two signals have to be decided separately.
    const DrawCase cases[] = {
        {quor::kResultSuccess, true, 1}, {quor::kResultDeferred, false, 0}, {quor::kResultFailure, true, 0}};
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(c.render);
        m_host->bus->clear();
        m_transition->clear();
        drainMetrics();
        // Sets the flag first, so that the false from needsRedraw at the end shows that drawFrame
        // cleared it, whatever the renderer answered.
        dirty();
        m_view->renderResult = c.render;
        const int before = m_view->renderCalls;
        m_plugin->drawFrame(m_t0);
        EXPECT_EQ(m_view->renderCalls, before + 1);
        EXPECT_EQ(m_view->lastMode, 0);
        EXPECT_EQ(m_transition->spinner(), std::vector<bool>({c.spinner}));
        EXPECT_EQ(posted(Event::eFrameDrawn).size(), c.frameEvents);
        // The draw is timed exactly once for each answer, also when nothing was drawn.
        EXPECT_EQ(drainMetrics(), std::vector<int>({Vesk::Plugin::kMetricDrawFrame}));
        m_view->updateResult = quor::kResultSuccess;
        EXPECT_FALSE(m_plugin->needsRedraw(m_t0));  // the flag was cleared
    }
}

// In edit mode a go-to laying its page out on another thread holds the render adapter's lock:
// the frame draws nothing and is asked for again, though the page asks for none; once the
// lock is free the next frame draws it.
TEST_F(QuorAdapterPluginTest, AFrameTheBusyLockRefusesIsAskedForAgain)
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = m_plugin->getRenderAdapter();
    adapter->setEditMode(true);
    std::mutex gate;
    // The gate is closed before the thread starts. The thread takes the adapter's lock and then
    // waits at the gate, so the lock stays taken until this test opens it.
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<bool> held{false};
    std::thread navigating([&] {
        // The lock is recursive, so holding it on the test's own thread would not refuse the
        // frame; it takes a second thread.
        boost::lock_guard<boost::recursive_mutex> hold(adapter->lock());
        held = true;
        std::lock_guard<std::mutex> wait(gate);
    });
    while (!held) std::this_thread::yield();
    // Reached only after the thread reports that it holds the lock; otherwise the frame below
    // could win the race and be drawn.
    dirty();
    m_host->bus->clear();
    const int before = m_view->renderCalls;
    testing::internal::CaptureStdout();
    m_plugin->drawFrame(m_t0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:  render QUORR Locked\n");
    EXPECT_EQ(m_view->renderCalls, before);
    EXPECT_TRUE(posted(Event::eFrameDrawn).empty());
    // The renderer would answer that no frame is needed, so the true that follows can come only
    // from the flag that the refused frame left set.
    m_view->updateResult = quor::kResultSuccess;
    EXPECT_TRUE(m_plugin->needsRedraw(m_t0));

    // The join makes sure that the lock is free before the next frame tries it.
    closed.unlock();
    navigating.join();
    m_plugin->drawFrame(m_t0);
    EXPECT_EQ(m_view->renderCalls, before + 1);
    EXPECT_EQ(posted(Event::eFrameDrawn).size(), 1u);
    EXPECT_FALSE(m_plugin->needsRedraw(m_t0));
}

TEST_F(QuorAdapterPluginTest, DrawFrameWithALayoutPendingClearsTheFlagAndDrawsNothing)
{
    dirty();
    holdLayout();
    m_host->bus->clear();
    // The frame is given up before the renderer and the spinner are reached, but it still clears
    // the flag and is still timed.
    m_plugin->drawFrame(m_t0);
    EXPECT_EQ(m_view->renderCalls, 0);
    EXPECT_TRUE(m_transition->spinner().empty());
    EXPECT_TRUE(posted(Event::eFrameDrawn).empty());
    EXPECT_EQ(drainMetrics(), std::vector<int>({Vesk::Plugin::kMetricDrawFrame}));
    releaseLayout();
    EXPECT_FALSE(m_plugin->needsRedraw(m_t0));
}

TEST_F(QuorAdapterPluginTest, DrawFrameWithoutATransitionPluginStillPostsTheFrame)
{
    // No transition plug-in means no spinner to tell; the event does not depend on it.
    m_host->transition.reset();
    m_plugin->drawFrame(m_t0);
    EXPECT_EQ(posted(Event::eFrameDrawn).size(), 1u);
}

// Adds a real context and a backing scale of 2 to the plug-in fixture, so that a rectangle goes
// the whole way: to the view in pixels, to the settings in points, and to the bus as a metric.
class QuorAdapterRectTest : public QuorAdapterPluginTest {
protected:
    void SetUp() override
    {
        QuorAdapterPluginTest::SetUp();
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = boost::make_shared<folimor_test::HostPbufferContext>(600, 800);
        ASSERT_TRUE(m_context->initialize());
        m_rendering->context = m_context;
        m_settings->current.setBackingScaleFactor(2.0f);
    }
    void TearDown() override
    {
        QuorAdapterPluginTest::TearDown();
        // Finalised only after the base has detached the plug-in, which may still use the context
        // until then. The pointer is null when the display requirement ended SetUp early.
        if (m_context) m_context->finalize();
    }
    std::vector<MetricMap> metrics()
    {
        std::vector<MetricMap> maps;
        // any_cast throws if an eMetric event carries anything but this map type, so an unexpected
        // payload ends the test.
        for (const Event &e : posted(Event::eMetric)) maps.push_back(boost::any_cast<MetricMap>(e.getData()));
        return maps;
    }

    boost::shared_ptr<folimor_test::HostPbufferContext> m_context;
};

TEST_F(QuorAdapterRectTest, AppliesTheSizeInPointsThenPostsAResizeMetric)
{
    m_plugin->setRect(Rect25D(0, 0, 600, 800, 0));
    ASSERT_TRUE(m_plugin->hasGraphicsContext());
    auto contexts = m_view->contexts();
    ASSERT_EQ(contexts.size(), 1u);
    auto gc = std::dynamic_pointer_cast<quor::OpenGLGC>(contexts[0].first);
    ASSERT_TRUE(gc);
    EXPECT_EQ(gc->getContext(), m_context);
    // The context is sized in pixels, 600 x 800, while the settings below get points: 600 / 2 =
    // 300 and 800 / 2 = 400.
    EXPECT_EQ(contexts[0].second, std::make_pair(600, 800));

    auto applied = m_settings->applied();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first.getWidth(), 300);
    EXPECT_EQ(applied[0].first.getHeight(), 400);
    EXPECT_EQ(applied[0].second, Vesk::Core::eOrientationCurrent);

    std::vector<MetricMap> maps = metrics();
    ASSERT_EQ(maps.size(), 1u);
    const MetricMap &m = maps[0];
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(boost::any_cast<std::string>(m.at("name")), "resize");
    EXPECT_TRUE(boost::any_cast<bool>(m.at("isPortrait")));
    EXPECT_EQ(boost::any_cast<int>(m.at("count")), 1);
    EXPECT_EQ(boost::any_cast<int>(m.at("index")), 0);
    // A resize carries no time, unlike the metric posted for changed content.
    EXPECT_FALSE(m.count("timestamp"));
    EXPECT_TRUE(m_plugin->needsRedraw(m_t0));

    // the same rectangle again changes nothing
    m_settings->clear();
    m_host->bus->clear();
    // With the context in place an equal rectangle is dropped early, so the view, the settings and
    // the bus all stay untouched.
    m_plugin->setRect(Rect25D(0, 0, 600, 800, 0));
    EXPECT_EQ(m_view->contexts().size(), 1u);
    EXPECT_TRUE(m_settings->applied().empty());
    EXPECT_TRUE(m_host->bus->posted().empty());
}

TEST_F(QuorAdapterRectTest, PortraitExactlyWhenNotWiderThanHigh)
{
    const struct {
        // The square case fixes the border: equal sides count as portrait.
        uint32_t width, height;
        bool portrait;
    } cases[] = {{600, 800, true}, {700, 700, true}, {800, 600, false}};
    for (const auto &c : cases) {
        m_host->bus->clear();
        m_plugin->setRect(Rect25D(0, 0, c.width, c.height, 0));
        std::vector<MetricMap> maps = metrics();
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_EQ(boost::any_cast<bool>(maps[0].at("isPortrait")), c.portrait) << c.width << "x" << c.height;
    }
}

TEST_F(QuorAdapterRectTest, ScalesThatCannotDivideCountAsOneAndSizesStayInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Points are cut and not rounded: 601 / 1.5 = 400.67 gives 400 and 800 / 1.5 = 533.33 gives
    // 533. Zero, negative, NaN and infinite scales count as 1. At scale 0.5 a width of 4000000000
    // would be 8000000000 points and is held at INT_MAX, as is the context's width in pixels.
    const struct {
        float scale;
        uint32_t width, height;
        int viewWidth, viewHeight;
        int32_t gcWidth;
    } cases[] = {
        {2.0f, 600, 800, 300, 400, 600},
        {1.5f, 601, 800, 400, 533, 601},
        {0.0f, 600, 800, 600, 800, 600},
        {-2.0f, 600, 800, 600, 800, 600},
        {nan, 600, 800, 600, 800, 600},
        {std::numeric_limits<float>::infinity(), 600, 800, 600, 800, 600},
        {0.5f, 4000000000u, 800, INT_MAX, 1600, INT_MAX},
        {1.0f, UINT32_MAX, 1, INT_MAX, 1, INT_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        m_settings->clear();
        m_view->clear();
        m_settings->current.setBackingScaleFactor(c.scale);
        // Several rows use the same 600 x 800 rectangle. Dropping the context makes the plug-in
        // take it up again; with the context kept, the repeated rectangle would be ignored.
        m_plugin->finalizeGC();
        m_plugin->setRect(Rect25D(0, 0, c.width, c.height, 0));
        auto applied = m_settings->applied();
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].first.getWidth(), c.viewWidth);
        EXPECT_EQ(applied[0].first.getHeight(), c.viewHeight);
        ASSERT_EQ(m_view->contexts().size(), 1u);
        EXPECT_EQ(m_view->contexts()[0].second.first, c.gcWidth);
    }
}

TEST_F(QuorAdapterRectTest, ARefusedContextIsReportedAndChangesNothingElse)
{
    // Once the view refuses the context, the resize stops there: one line on standard output, no
    // settings change and no metric.
    m_view->graphicsContextResult = false;
    ::testing::internal::CaptureStdout();
    m_plugin->setRect(Rect25D(0, 0, 600, 800, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR:  setGraphicsContext Failed!\n");
    EXPECT_TRUE(m_settings->applied().empty());
    EXPECT_TRUE(m_host->bus->posted().empty());
}

TEST_F(QuorAdapterRectTest, AfterTheContextWentTheSameRectangleMakesANewOne)
{
    m_plugin->setRect(Rect25D(0, 0, 600, 800, 0));
    m_plugin->finalizeGC();
    EXPECT_EQ(m_view->releaseCalls, 1);
    EXPECT_FALSE(m_plugin->hasGraphicsContext());
    // No new setRect is needed: the plug-in still knows its rectangle and applies it again. The
    // view gets a new context object, and the settings are applied a second time.
    m_plugin->initGC();
    EXPECT_TRUE(m_plugin->hasGraphicsContext());
    ASSERT_EQ(m_view->contexts().size(), 2u);
    EXPECT_NE(m_view->contexts()[0].first, m_view->contexts()[1].first);
    EXPECT_EQ(m_settings->applied().size(), 2u);
}

TEST_F(QuorAdapterRectTest, AHostResizeIsTimed)
{
    m_plugin->hostSizeChanged(Rect25D(0, 0, 600, 800, 0));
    EXPECT_EQ(m_plugin->getRect(), Rect25D(0, 0, 600, 800, 0));
    std::vector<int> kinds = drainMetrics();
    // Counted and not compared as a list, because the same call may record other metrics besides
    // the host resize.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Vesk::Plugin::kMetricHostResize), 1);
}

// A host has no size before its GL context: its rectangle then reaches neither the renderer
// nor the settings, which would refuse it.
TEST_F(QuorAdapterRectTest, ARectangleWithoutAreaIsNoSizeYet)
{
    ::testing::internal::CaptureStdout();
    // No width, no height, and neither of them. One side of 0 is enough for the rectangle to be
    // held back without a message.
    for (const Rect25D &empty : {Rect25D(), Rect25D(0, 0, 0, 800, 0), Rect25D(0, 0, 600, 0, 0)})
        m_plugin->setRect(empty);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The plug-in has its context already, although the view has not been given one; that waits
    // for a rectangle with an area.
    EXPECT_TRUE(m_plugin->hasGraphicsContext());
    EXPECT_TRUE(m_view->contexts().empty());
    EXPECT_TRUE(m_settings->applied().empty());
    // The first size hands the context over.
    m_plugin->setRect(Rect25D(0, 0, 600, 800, 0));
    ASSERT_EQ(m_view->contexts().size(), 1u);
    EXPECT_EQ(m_view->contexts()[0].second, std::make_pair(600, 800));
    ASSERT_EQ(m_settings->applied().size(), 1u);
    EXPECT_EQ(m_settings->applied()[0].first.getWidth(), 300);
    // A pixel that the backing scale leaves no point of reaches the renderer alone.
    m_settings->clear();
    // One pixel at scale 2 is half a point, which is cut to 0. The view can still draw 1 x 1, but
    // a size of 0 must not reach the settings.
    m_plugin->setRect(Rect25D(0, 0, 1, 1, 0));
    ASSERT_EQ(m_view->contexts().size(), 2u);
    EXPECT_EQ(m_view->contexts()[1].second, std::make_pair(1, 1));
    EXPECT_TRUE(m_settings->applied().empty());
}

TEST_F(QuorAdapterPluginTest, ResizesAndFramesOnTwoThreadsShareTheRedrawFlag)
{
    const int kRounds = 500;
    std::thread resizer([this] {
        // The width alternates between 600 and 601, so that consecutive rectangles differ while
        // the other thread reads and clears the flag.
        for (int i = 0; i < kRounds; ++i) m_plugin->setRect(Rect25D(0, 0, 600 + i % 2, 800, 0));
    });
    for (int i = 0; i < kRounds; ++i) {
        m_plugin->needsRedraw(after(m_t0, i));
        m_plugin->drawFrame(after(m_t0, i));
    }
    resizer.join();
    // Without a graphics context no rectangle is skipped, so all 500 arrive at the settings.
    EXPECT_EQ(m_settings->applied().size(), size_t(kRounds));
    // the last resize asked for a frame unless a frame came after it
    m_plugin->setRect(Rect25D(0, 0, 640, 480, 0));
    // The resizer has ended and no frame follows the last rectangle, so the flag has to be set,
    // whatever the order was during the race.
    EXPECT_TRUE(m_plugin->needsRedraw(after(m_t0, kRounds)));
}

TEST_F(QuorAdapterPluginTest, WithoutARenderLoopContextEveryRectangleIsAppliedAgain)
{
    m_settings->current.setBackingScaleFactor(2.0f);
    // An equal rectangle is dropped only when a context exists. Without one both calls reach the
    // settings, at 600 / 2 = 300 points, and both post a metric.
    for (int i = 0; i < 2; ++i) m_plugin->setRect(Rect25D(0, 0, 600, 800, 0));
    EXPECT_FALSE(m_plugin->hasGraphicsContext());
    EXPECT_TRUE(m_view->contexts().empty());
    auto applied = m_settings->applied();
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[1].first.getWidth(), 300);
    EXPECT_EQ(posted(Event::eMetric).size(), 2u);
}

// The current section of a small book.
class QuorAdapterMetricTest : public QuorAdapterPluginTest {
protected:
    void SetUp() override
    {
        QuorAdapterPluginTest::SetUp();
        // The lambda reads m_book.book at each call. The book is opened later, in the test body,
        // so a pointer taken here would be out of date.
        ON_CALL(*m_document, getBook()).WillByDefault([this] { return m_book.book.get(); });
        // Makes the adapter take up the positions of the current page, elements 10 to 11, which
        // the section is looked up from.
        m_plugin->getRenderAdapter()->updateVisiblePositions();
    }
    // The section s1 holds the elements of both scripted pages. Its metadata is left to the test,
    // since a section may come without any.
    bool open(const std::string &metadata)
    {
        return m_book.open("position_map::[{section_name:s1, contains:[10, 11, 12]}]\n"
                           "position_id_map::[{pid:0, eid:10}, 7, 3, 2]\n" +
                           metadata);
    }
    MetricMap changed()
    {
        std::vector<Event> events = posted(Event::eMetric);
        // Anything but exactly one metric gives an empty map, so the size check in the calling
        // test fails and no wrong event is examined.
        return events.size() == 1 ? boost::any_cast<MetricMap>(events[0].getData()) : MetricMap();
    }

    quor_adapter_test::TextBook m_book{"folimor-quor-adapter-plugin"};
};

TEST_F(QuorAdapterMetricTest, ContentReadyPostsTheSectionOfTheCurrentPage)
{
    ASSERT_TRUE(open("section_metadata::{section_name:s1, section_title:\"Intro\", is_advertisement:true}\n"));
    Event ready(Event::eContentReady, true);
    // The timestamp in the metric must be the event's own time and not the time at which it is
    // handled.
    ready.setTime(after(m_t0, 42));
    m_plugin->notifyEvent(ready);
    MetricMap m = changed();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(boost::any_cast<std::string>(m.at("name")), "changed");
    EXPECT_EQ(boost::any_cast<TimePoint>(m.at("timestamp")), after(m_t0, 42));
    EXPECT_TRUE(boost::any_cast<bool>(m.at("hasAd")));
    EXPECT_EQ(boost::any_cast<std::string>(m.at("title")), "Intro");
    EXPECT_EQ(boost::any_cast<std::string>(m.at("article")), "s1");
}

TEST_F(QuorAdapterMetricTest, ASectionWithoutMetadataGivesItsIdentifierOnly)
{
    ASSERT_TRUE(open(""));
    m_plugin->notifyEvent(Event(Event::eContentReady, true));
    MetricMap m = changed();
    // Two entries fewer than with metadata: hasAd and title are left out and not filled with
    // defaults, while the article still names the section.
    EXPECT_EQ(m.size(), 6u);
    EXPECT_FALSE(m.count("hasAd"));
    EXPECT_FALSE(m.count("title"));
    EXPECT_EQ(boost::any_cast<std::string>(m.at("article")), "s1");
}

TEST_F(QuorAdapterMetricTest, OnlyReadyContentThatChangedCounts)
{
    ASSERT_TRUE(open(""));
    // The payload has to be a bool and true. False, the integer 1, a missing payload and another
    // event type must each pass without a metric or an exception.
    const Event ignored[] = {Event(Event::eContentReady, false), Event(Event::eContentReady, 1),
                             Event(Event::eContentReady), Event(Event::eFrameDrawn, true)};
    for (const Event &e : ignored) m_plugin->notifyEvent(e);
    EXPECT_TRUE(m_host->bus->posted().empty());
}

TEST_F(QuorAdapterMetricTest, WithoutABookTheSectionEntriesAreLeftOut)
{
    ON_CALL(*m_document, getBook()).WillByDefault(Return(nullptr));
    m_plugin->notifyEvent(Event(Event::eContentReady, true));
    // Without a book the article is missing too, which leaves 5 of the 8 entries.
    EXPECT_EQ(changed().size(), 5u);
}

TEST_F(QuorAdapterPluginTest, PauseAndMemoryWarningsReachTheRenderer)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    // One release for each of the two warnings, low and critical alike. The exact count also shows
    // that the pause after them releases nothing.
    EXPECT_CALL(fakes.resources, releaseAllCaches()).Times(2);
    m_plugin->lowMemoryWarning(Vesk::Core::VeskPlugin::eMemoryWarningLow);
    m_plugin->lowMemoryWarning(Vesk::Core::VeskPlugin::eMemoryWarningCritical);
    m_plugin->onPause();
    EXPECT_EQ(m_view->pauseCalls, 1);
}

// Keeps the types of the events a real bus delivers.
class TypeLog : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Event const &event) override
    {
        // The events arrive on the bus's thread while the test polls seen() from its own, so both
        // sides take the mutex.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_types.push_back(event.getType());
    }
    bool seen(Event::EventType type)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return std::find(m_types.begin(), m_types.end(), type) != m_types.end();
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_types;
};

// Polls until the condition holds; the deadline only ends a hang.
bool waitFor(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tried before the deadline is looked at, so one that already holds returns
    // at once. It is called over and over and must be cheap and free of side effects.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The plug-in in a real host on a 600 x 800 pbuffer, its render loop and bus running.
class QuorAdapterHosted : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When no display is available SetUp ends here with the host still null, which is why
        // TearDown asks for it.
        FOLIMOR_REQUIRE_GL_DISPLAY();
        std::unique_ptr<RecordingRenderView> owned(new RecordingRenderView(std::vector<ScriptedPage>(1)));
        view = owned.get();
        plugin = boost::make_shared<QuorAdapter>();
        plugin->initializeAdapter(std::make_shared<::testing::NiceMock<quor::testing::FakeDocument>>(),
                                  new QuorDocumentRenderAdapter(std::move(owned)));
        host = boost::make_shared<Vesk::Core::PluginHost>();
        host->setNavigationHandler(NavigationHandlerQuor::create(plugin->getRenderAdapter(),
                                                                 Vesk::Core::BookInfo::eHorizontalLeftToRight,
                                                                 quorsdk::SharedPtr<quorsdk::IBookLandmarks>()));
        // Registered before the plug-in joins the host, so that the first eFrameDrawn cannot be
        // missed.
        host->getEventHandler().lock()->registerListener(Event::eFrameDrawn, log);
    }
    void TearDown() override
    {
        // Takes the plug-in out before the test gives up the host, so that the root container does
        // not go on holding it.
        if (host) host->getRootContainer(0)->removePlugin(plugin);
        host.reset();
    }
    // Gives the host its context and the plug-in; true once a frame was drawn.
    bool start()
    {
        // The context comes first here, so the plug-in meets a host that already has its size.
        host->setGLContext(boost::make_shared<folimor_test::HostPbufferContext>(600, 800));
        host->getRootContainer(0)->addPlugin(plugin);
        return waitFor([&] { return log->seen(Event::eFrameDrawn); });
    }
    // The view got the host's context at its size.
    void expectHostContext()
    {
        auto contexts = view->contexts();
        // A failing ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_FALSE(contexts.empty());
        auto gc = std::dynamic_pointer_cast<quor::OpenGLGC>(contexts.back().first);
        ASSERT_TRUE(gc);
        EXPECT_EQ(gc->getContext(), host->getRenderLoopContext());
        EXPECT_EQ(contexts.back().second, std::make_pair(600, 800));
        EXPECT_GT(view->renderCalls, 0);
    }

    RecordingRenderView *view = nullptr;
    boost::shared_ptr<QuorAdapter> plugin;
    boost::shared_ptr<Vesk::Core::PluginHost> host;
    boost::shared_ptr<TypeLog> log = boost::make_shared<TypeLog>();
};

TEST_F(QuorAdapterHosted, TheRenderLoopSetsItUpDrawsItAndRoutesTouchesToIt)
{
    boost::shared_ptr<FakeSettingsHandler> settings = boost::make_shared<FakeSettingsHandler>();
    // The host is 600 x 800 pixels, so the settings must end at 300 x 400 points.
    settings->current.setBackingScaleFactor(2.0f);
    host->setSettingsHandler(settings);
    ASSERT_TRUE(start()) << "no frame was drawn";
    expectHostContext();
    auto applied = settings->applied();
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().first.getWidth(), 300);
    EXPECT_EQ(applied.back().first.getHeight(), 400);

    boost::shared_ptr<Vesk::Core::UIHandle> touch = host->UIStartTransaction(100, 200, Vesk::Core::UIData::Touch);
    host->UIEndTransaction(touch);
    std::vector<int32_t> types;
    for (const auto &e : view->sent()) types.push_back(e.type);
    // The order matters: starting the transaction sends the touch, and ending it sends the
    // release. No other event may appear in between.
    EXPECT_EQ(types, std::vector<int32_t>({quor::kEventTouch, quor::kEventHoldRelease}));
}

// Added before the host has its context, the plug-in is set up at the host's size only.
TEST_F(QuorAdapterHosted, AddedBeforeTheHostsContextItGetsTheHostsSizeOnly)
{
    boost::shared_ptr<FakeSettingsHandler> settings = boost::make_shared<FakeSettingsHandler>();
    host->setSettingsHandler(settings);
    host->getRootContainer(0)->addPlugin(plugin);
    // Waits until the queued addition has been carried out. Otherwise the context could be there
    // first, and the test would repeat the usual order.
    ASSERT_TRUE(waitFor([&] { return !host->getRootContainer(0)->hasUnprocessedMessages(); }));
    host->setGLContext(boost::make_shared<folimor_test::HostPbufferContext>(600, 800));
    ASSERT_TRUE(waitFor([&] { return log->seen(Event::eFrameDrawn); })) << "no frame was drawn";
    expectHostContext();
    // Every context handed over is checked and not just the last, so that a temporary wrong size
    // before the host's own would be found.
    for (const auto &context : view->contexts()) EXPECT_EQ(context.second, std::make_pair(600, 800));
    auto applied = settings->applied();
    ASSERT_FALSE(applied.empty());
    for (const auto &change : applied) EXPECT_EQ(change.first.getWidth(), 600);
}

// The settings change that the render thread makes while it sets the plug-in up is applied on
// the bus, and the render thread waits for it.
TEST_F(QuorAdapterHosted, TheBooksSettingsHandlerTakesTheSizeOnTheBusBeforeTheFirstFrame)
{
    Vesk::Core::ViewSettings initial;
    // A size that differs from the expected 300 x 400, so the values read at the end can come only
    // from the resize.
    initial.setWidth(10);
    initial.setHeight(20);
    initial.setBackingScaleFactor(2.0f);
    boost::shared_ptr<Vesk::Plugin::SettingsHandlerQuor> settings =
        Vesk::Plugin::SettingsHandlerQuor::create(host->getRenderingHandler(), plugin->getRenderAdapter(), initial);
    ASSERT_TRUE(settings);
    settings->setEventHandler(host->getEventHandler());
    // The handler applies a change when this event reaches it. Without the registration the change
    // that the render thread waits for would not be delivered to it.
    host->getEventHandler().lock()->registerListener(Event::eApplySettings, settings);
    host->setSettingsHandler(settings);
    // Set before the render thread can draw and kept: the hook may run until the host is gone.
    auto widthAtFirstDraw = std::make_shared<std::atomic<int>>(-1);
    // The hook is kept by the view, so a strong pointer here would hold the handler for as long as
    // the view lives.
    boost::weak_ptr<Vesk::Plugin::SettingsHandlerQuor> watched = settings;
    view->insideRender = [widthAtFirstDraw, watched] {
        boost::shared_ptr<Vesk::Plugin::SettingsHandlerQuor> live = watched.lock();
        // The exchange succeeds only while the stored value is still -1, so the width seen at the
        // first draw is kept and later draws change nothing.
        int unset = -1;
        if (live)
            widthAtFirstDraw->compare_exchange_strong(unset,
                                                      live->getSettings(Vesk::Core::eOrientationPortrait).getWidth());
    };
    ASSERT_TRUE(start()) << "no frame was drawn";
    expectHostContext();
    // 600 pixels / 2 = 300. A value of 10 would mean that the first frame was drawn before the new
    // size had been applied, and -1 that the hook never ran.
    EXPECT_EQ(*widthAtFirstDraw, 300);
    EXPECT_EQ(settings->getSettings(Vesk::Core::eOrientationPortrait).getWidth(), 300);
    EXPECT_EQ(settings->getSettings(Vesk::Core::eOrientationPortrait).getHeight(), 400);
}

// The renderer's start through the plug-in.
class InitializeQuorTest : public ::testing::Test {
protected:
    // The started renderer outlasts a test, so it is stopped here, while the fake services, which
    // are members, still exist.
    void TearDown() override { QuorRendererLibrary::stop(); }
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
};

TEST_F(InitializeQuorTest, StartsOnceThenAnswersWithoutTheRenderer)
{
    ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillByDefault(Return(1001));
    // The budget is given in MiB and reaches the cache as bytes: 64 << 20 = 67108864, for both
    // limits.
    EXPECT_CALL(fakes.resources, setCacheLimits(64 << 20, 64 << 20)).Times(1);
    EXPECT_CALL(fakes.fonts, addGlobalFonts(_, _)).Times(1);
    EXPECT_CALL(fakes.fonts, setDefaultFont(_)).Times(1);
    EXPECT_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).Times(1);
    EXPECT_TRUE(QuorAdapter::initializeQuor(64));
    // The second call returns true as well, but the Times(1) expectations fail if it reaches the
    // cache or font services again.
    EXPECT_TRUE(QuorAdapter::initializeQuor(64));
    EXPECT_TRUE(QuorRendererLibrary::isStarted());
}

TEST_F(InitializeQuorTest, BudgetsOutsideTheRecordAreClamped)
{
    ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillByDefault(Return(1001));
    // A negative budget becomes 0. Larger ones stop at 2047 MiB = 2146435072 bytes, because 2048
    // MiB would be one byte more than a signed 32-bit number holds.
    const struct {
        int mib;
        int64_t bytes;
    } cases[] = {{-1, 0}, {4096, int64_t(2047) << 20}, {INT_MAX, int64_t(2047) << 20}};
    for (const auto &c : cases) {
        EXPECT_CALL(fakes.resources, setCacheLimits(c.bytes, c.bytes)).Times(1);
        EXPECT_TRUE(QuorAdapter::initializeQuor(c.mib)) << c.mib;
        // Without the stop the next call would find the renderer started and set no limits. The
        // expectations are then verified and cleared, so each row is checked on its own.
        QuorRendererLibrary::stop();
        ::testing::Mock::VerifyAndClearExpectations(&fakes.resources);
    }
}

}  // namespace
