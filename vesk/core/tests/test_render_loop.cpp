// The host's render thread over a real GL ES context: context hand-over, pause and resume,
// redraws, frame records, and failures that must not end the thread.
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Core/VeskPlugin.h>

#include <GLWorks/GLContext.h>

#include "GLTestDisplay.h"
#include "ThreadNames.h"

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Vesk::Core;
using Vesk::Types::Rect25D;

namespace {

// What happened, in order, across the render thread and the test.
class Journal {
public:
    void add(std::string const& entry)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> take()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        std::vector<std::string> entries;
        entries.swap(m_entries);
        return entries;
    }

private:
    boost::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A context that counts its calls over an off-screen context made on the render thread. Its
// reported size is set by the test, down to 0 x 0.
class RecordingContext : public GLWorks::GLContextInterface {
public:
    explicit RecordingContext(Journal& journal, int width = 64, int height = 64)
        : m_journal(journal), width(width), height(height)
    {
    }
    bool initialize() override
    {
        ++initializes;
        if (failInitialize)
            return false;
        m_inner.reset(new GLWorks::GLOffscreenContext(64, 64, nullptr));
        return m_inner->initialize();
    }
    void finalize() override
    {
        ++finalizes;
        if (m_inner)
            m_inner->finalize();
        m_inner.reset();
    }
    // Keeps a presented pixel near the top-left corner (inside the probes) as 0xRRGGBBAA.
    bool display() const override
    {
        m_journal.add("display");
        uint8_t pixel[4] = {0, 0, 0, 0};
        glReadPixels(1, 62, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        shown = uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | pixel[3];
        return m_inner && m_inner->display();
    }
    unsigned int getError() const override { return 0; }
    int getWidth() const override { return width; }
    int getHeight() const override { return height; }
    bool isInitialized() const override { return m_inner && m_inner->isInitialized(); }
    bool refreshContext(::HWND window) override
    {
        ++refreshes;
        m_journal.add(window ? "refresh window" : "refresh null");
        return true;
    }
    std::string getContextInfo() const override { return std::string(); }
    int getVisualId() const override { return 0; }

    Journal& m_journal;
    std::unique_ptr<GLWorks::GLOffscreenContext> m_inner;
    std::atomic<int> width, height;
    std::atomic<int> initializes{0}, finalizes{0}, refreshes{0};
    mutable std::atomic<uint32_t> shown{0};
    bool failInitialize = false;
};

Event::EventType const kPostedAtExit = static_cast<Event::EventType>(77);

class Probe : public GLESPlugin {
public:
    Probe(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name))
    {
        setRect(Rect25D(0, 0, 32, 32, 0));
    }
    std::string const getName() const override { return m_name; }
    boost::any const execute(boost::any const& argument) override { return argument; }
    bool needsRedraw(TimePoint const&) override { return wants.load(); }
    void drawFrame(TimePoint const&) override
    {
        ++draws;
        if (journalDraws)
            m_journal.add("draw " + m_name);
        if (paintRed) {
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        if (boost::shared_ptr<PluginHost> host = getPluginHost().lock())
            safeGL = host->isSafeToCallGL();
        if (dropOwner.exchange(false)) {
            m_journal.add("dropped");
            owner.reset();
        }
        if (holdUntilExit.exchange(false)) {
            boost::shared_ptr<PluginHost> const held = getPluginHost().lock();
            holding = true;
            for (int i = 0; i < 2000 && !s_exiting; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (boost::shared_ptr<EventHandler> bus = held->getEventHandler().lock())
                bus->postEvent(Event(kPostedAtExit));
        }
        if (throwOnDraw)
            throw std::runtime_error("draw refused");
        if (stopHost)
            if (boost::shared_ptr<PluginHost> host = getPluginHost().lock())
                host->stop();
    }
    boost::shared_ptr<UIHandle> UIStartTransaction(float, float, UIData::TransactionType) override
    {
        return boost::shared_ptr<UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<UIHandle>, UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<UIHandle>) override {}
    void onPause() override
    {
        m_journal.add("pause " + m_name);
        dropOwnerIn(kDropInPause);
    }
    void onResume() override
    {
        m_journal.add("resume " + m_name);
        dropOwnerIn(kDropInResume);
    }
    void hostSizeChanged(Rect25D const& rect) override
    {
        m_journal.add("size " + m_name + " " + std::to_string(rect.getWidth()));
        GLESPlugin::hostSizeChanged(rect);
    }

    std::atomic<int> draws{0};
    std::atomic<bool> wants{false}, safeGL{false}, throwOnDraw{false}, stopHost{false}, paintRed{false},
        journalDraws{false}, dropOwner{false};
    // Set before a draw: the plug-in holds its host through that draw until the process begins
    // to exit (s_exiting), and sets holding meanwhile; then it posts kPostedAtExit to the host's
    // bus.
    std::atomic<bool> holdUntilExit{false}, holding{false};
    static std::atomic<bool> s_exiting;
    // Set before dropOwner: the reference the plug-in lets go of while it draws.
    boost::shared_ptr<PluginHost> owner;
    // Where the plug-in lets go of owner instead, once the test has let go of its own
    // reference (released): in onPause, onResume or initGC.
    enum { kDropNowhere, kDropInPause, kDropInResume, kDropInInitGC };
    std::atomic<int> dropIn{kDropNowhere};
    std::atomic<bool> released{false}, journalInits{false};

protected:
    void doInitGC() override
    {
        if (journalInits)
            m_journal.add("init " + m_name);
        dropOwnerIn(kDropInInitGC);
    }
    void dropOwnerIn(int where)
    {
        if (dropIn != where)
            return;
        dropIn = kDropNowhere;
        for (int i = 0; i < 2000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_journal.add("dropped");
        owner.reset();
    }
    void doFinalizeGC() override {}

private:
    Journal& m_journal;
    std::string m_name;
};

std::atomic<bool> Probe::s_exiting{false};

bool contains(std::vector<std::string> const& entries, std::string const& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Whether the render thread is gone within about two seconds.
bool renderThreadEnds()
{
    for (int i = 0; i < 400; ++i) {
        if (!contains(threadNames(), "Vesk Render Thr"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits, up to tries times 5 ms, until count hosts exist.
void waitForHostCount(int count, int tries)
{
    for (int i = 0; i < tries && PluginHost::s_count != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void drainMetrics()
{
    while (!PerformanceLogger::isEmpty())
        PerformanceLogger::popMetric();
}

class RenderLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        host = boost::make_shared<PluginHost>();
        context = boost::make_shared<RecordingContext>(journal);
    }
    boost::shared_ptr<Probe> addProbe(int stage, std::string const& name)
    {
        auto probe = boost::make_shared<Probe>(journal, name);
        host->getRootContainer(stage)->addPlugin(probe);
        return probe;
    }
    // Lets the loop run ten frames and apply what is queued. The deadline only ends a hang;
    // a loaded machine may take long, and running on unsettled would test nothing.
    void settle()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (host->hasUnprocessedMessages()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "queued changes were not applied";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Journal journal;
    boost::shared_ptr<PluginHost> host;
    boost::shared_ptr<RecordingContext> context;
};

} // namespace

// A host class of its own whose constructor takes a while after the base has started the
// render thread; the loop asks the frame period of every frame.
class SlowlyBuiltHost : public PluginHost {
public:
    SlowlyBuiltHost()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        built = true;
    }
    ~SlowlyBuiltHost() override { stop(); }
    unsigned int getMicroSecondsPerFrame() override
    {
        (built ? callsAfter : callsDuring)++;
        return PluginHost::getMicroSecondsPerFrame();
    }
    std::atomic<bool> built{false};
    std::atomic<int> callsDuring{0};
    std::atomic<int> callsAfter{0};
};

// The render thread leaves a host alone until the host is complete and first used: before, it
// called the virtual functions of an object still being built.
TEST(RenderThreadStart, TheLoopWaitsUntilTheHostIsBuiltAndFirstUsed)
{
    auto host = boost::make_shared<SlowlyBuiltHost>();
    EXPECT_EQ(0, host->callsDuring.load());
    host->redraw(false);
    for (int i = 0; i < 400 && host->callsAfter.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(host->callsAfter.load(), 0);
    EXPECT_EQ(0, host->callsDuring.load());
    host.reset();
}

// A host whose frame period is two minutes: after its first frame the loop sleeps.
class SlowFrameHost : public PluginHost {
public:
    ~SlowFrameHost() override { stop(); }
    unsigned int getMicroSecondsPerFrame() override
    {
        ++frames;
        return 120u * 1000u * 1000u;
    }
    std::atomic<int> frames{0};
};

// A pause, a resume and a stop posted while the loop sleeps out its frame period are taken
// during that sleep: a caller waiting on a handshake does not wait for the next frame.
TEST(RenderThreadSleep, MessagesPostedWhileTheLoopSleepsAreHandledInThatSleep)
{
    auto host = boost::make_shared<SlowFrameHost>();
    host->redraw(false);
    for (int i = 0; i < 2000 && host->frames.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(1, host->frames.load());
    // The bound only ends a hang: the loop would sleep four times as long.
    std::future<void> paused = std::async(std::launch::async, [&host] { host->pause(false); });
    EXPECT_EQ(std::future_status::ready, paused.wait_for(std::chrono::seconds(30)));
    paused.get();
    host->resume(false);
    std::future<void> stopped = std::async(std::launch::async, [&host] { host->stop(); });
    EXPECT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(30)));
    stopped.get();
    EXPECT_EQ(1, host->frames.load());
}

TEST_F(RenderLoop, ANewHostRunsItsNamedThreadWithoutContext)
{
    int const before = PluginHost::s_count;
    // The thread names itself as it starts.
    bool named = false;
    for (int i = 0; i < 5000 && !named; ++i) {
        named = contains(threadNames(), "Vesk Render Thr");
        if (!named)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(host->getPluginOrder(0).empty());
    EXPECT_FALSE(host->getRenderLoopContext());
    EXPECT_FALSE(host->isSafeToCallGL());
    EXPECT_EQ(Rect25D(), host->getRect());
    host.reset();
    EXPECT_EQ(before - 1, PluginHost::s_count);
}

TEST_F(RenderLoop, AFailingContextIsFinalisedAndDropped)
{
    context->failInitialize = true;
    testing::internal::CaptureStdout();
    host->setGLContext(context);
    std::string const output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("ERROR:  gl context failed to initialize. there is nothing we can do\n"));
    EXPECT_EQ(1, context->initializes);
    EXPECT_EQ(1, context->finalizes);
    EXPECT_FALSE(host->getRenderLoopContext());
}

TEST_F(RenderLoop, TheContextInUseSetAgainIsRefreshedAndEveryRootResized)
{
    auto first = addProbe(1, "a");
    auto second = addProbe(2, "b");
    host->setGLContext(context);
    ASSERT_EQ(context, host->getRenderLoopContext());
    EXPECT_EQ(Rect25D(0, 0, 64, 64, 0), host->getRect());
    context->width = 48;
    journal.take();
    host->setGLContext(context);
    EXPECT_EQ(1, context->initializes);
    EXPECT_EQ(1, context->refreshes);
    EXPECT_EQ(48u, host->getRootContainer(1)->getRect().getWidth());
    EXPECT_EQ(48u, host->getRootContainer(2)->getRect().getWidth());
    EXPECT_TRUE(contains(journal.take(), "refresh null"));
}

TEST_F(RenderLoop, PauseClearsPresentsThenPausesOnce)
{
    auto probe = addProbe(1, "a");
    host->setGLContext(context);
    probe->paintRed = true;
    host->redraw(true);
    settle();
    EXPECT_EQ(0xff0000ffu, context->shown.load());
    journal.take();
    host->pause(true);
    // Without a settings handler the background is white.
    EXPECT_EQ(0xffffffffu, context->shown.load());
    std::vector<std::string> const paused = journal.take();
    auto display = std::find(paused.begin(), paused.end(), "display");
    auto pause = std::find(paused.begin(), paused.end(), "pause a");
    ASSERT_NE(paused.end(), display);
    ASSERT_NE(paused.end(), pause);
    EXPECT_LT(display - paused.begin(), pause - paused.begin());

    host->pause(true);
    EXPECT_TRUE(journal.take().empty());

    // An update while paused runs with the loop awake and leaves it paused again.
    context->width = 40;
    host->updateGraphicsContext(nullptr);
    std::vector<std::string> const updated = journal.take();
    std::vector<std::string> const expected = {"resume a", "refresh null", "size a 40", "pause a"};
    std::vector<std::string> seen;
    for (std::string const& entry : updated)
        if (contains(expected, entry))
            seen.push_back(entry);
    EXPECT_EQ(expected, seen);

    host->notifyMemoryLow(VeskPlugin::eMemoryWarningLow);
    host->resume(false);
    settle();
    EXPECT_TRUE(contains(journal.take(), "resume a"));
}

TEST_F(RenderLoop, WithoutContextUpdatesAndWarningsReturn)
{
    host->updateGraphicsContext(nullptr);
    host->notifyMemoryLow(VeskPlugin::eMemoryWarningCritical);
    host->pause(false);
    host->updateGraphicsContext(nullptr);
    host->notifyMemoryLow(VeskPlugin::eMemoryWarningCritical);
    host->resume(false);
    EXPECT_EQ(0, context->refreshes);
}

TEST_F(RenderLoop, RedrawDrawsStagesThatNeedItOrAllWhenForced)
{
    auto wanting = addProbe(1, "a");
    auto idle = addProbe(2, "b");
    host->setGLContext(context);
    settle();
    EXPECT_TRUE(wanting->safeGL);
    EXPECT_FALSE(host->isSafeToCallGL());

    wanting->draws = 0;
    idle->draws = 0;
    wanting->wants = true;
    host->redraw(false);
    settle();
    wanting->wants = false;
    settle();
    EXPECT_GT(wanting->draws, 0);
    EXPECT_EQ(0, idle->draws);

    wanting->draws = 0;
    drainMetrics();
    host->redraw(true);
    settle();
    EXPECT_EQ(1, wanting->draws);
    EXPECT_EQ(1, idle->draws);
    std::vector<int> ids;
    while (!PerformanceLogger::isEmpty()) {
        auto item = PerformanceLogger::popMetric();
        ids.push_back(item->get().getId());
        EXPECT_EQ(0, item->get().getCount());
    }
    EXPECT_EQ((std::vector<int>{17, 19, 18}), ids);
}

TEST_F(RenderLoop, ThePageTransitionStageAloneDrawsNothing)
{
    auto probe = addProbe(2147483597, "turn");
    host->setGLContext(context);
    probe->wants = true;
    host->redraw(true);
    settle();
    EXPECT_EQ(0, probe->draws);
}

TEST_F(RenderLoop, FrameRateAndRestart)
{
    host->setFrameRate(30);
    EXPECT_EQ(33333u, host->getMicroSecondsPerFrame());
    host->setFrameRate(0);
    EXPECT_EQ(33333u, host->getMicroSecondsPerFrame());

    host->setGLContext(context);
    host->stop();
    EXPECT_FALSE(host->getRenderLoopContext());
    EXPECT_EQ(1, context->finalizes);
    host->start();
    EXPECT_EQ(context, host->getRenderLoopContext());
    EXPECT_EQ(2, context->initializes);
}

TEST_F(RenderLoop, AZeroSizeContextAndAThrowingPlugInDoNotEndTheThread)
{
    context->width = 0;
    context->height = 0;
    auto under = addProbe(1, "a");
    auto over = addProbe(2, "b");
    over->throwOnDraw = true;
    testing::internal::CaptureStdout();
    host->setGLContext(context);
    host->redraw(true);
    settle();
    std::string const output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("ERROR:  ")) << output;

    over->throwOnDraw = false;
    context->width = 64;
    context->height = 64;
    host->updateGraphicsContext(nullptr);
    settle();
    EXPECT_GT(under->draws, 0);
    under->draws = 0;
    host->redraw(true);
    settle();
    EXPECT_EQ(1, under->draws);
    EXPECT_EQ(16666u, boost::make_shared<PluginHost>()->getMicroSecondsPerFrame());
}

TEST_F(RenderLoop, AStopOnTheRenderThreadEndsItWithoutJoiningItself)
{
    auto probe = addProbe(1, "a");
    host->setGLContext(context);
    settle();
    probe->stopHost = true;
    host->redraw(true);
    EXPECT_TRUE(renderThreadEnds());
    EXPECT_FALSE(host->getRenderLoopContext());
    EXPECT_EQ(1, context->finalizes);
    // The host can be started again from outside.
    probe->stopHost = false;
    host->start();
    EXPECT_EQ(context, host->getRenderLoopContext());
}

TEST_F(RenderLoop, APlugInLettingGoOfTheLastOwnerMidWalkEndsTheHostSafely)
{
    auto first = addProbe(1, "a");
    auto second = addProbe(2, "b");
    host->setGLContext(context);
    settle();
    int const before = PluginHost::s_count;
    first->owner = host;
    host.reset();
    second->journalDraws = true;
    first->wants = true;
    second->wants = true;
    first->dropOwner = true;
    waitForHostCount(before - 1, 400);
    EXPECT_EQ(before - 1, PluginHost::s_count);
    EXPECT_TRUE(renderThreadEnds());
    EXPECT_EQ(1, context->finalizes);
    // The walk ends with the host: the stage after the plug-in is not drawn again.
    std::vector<std::string> const entries = journal.take();
    auto dropped = std::find(entries.begin(), entries.end(), "dropped");
    ASSERT_NE(entries.end(), dropped);
    EXPECT_EQ(entries.end(), std::find(dropped, entries.end(), "draw b"));
}

// The same inside the message handlers' own walks: a plug-in that lets go of the last owner
// in initGC (a resumed host given a new context) or in onResume ends the host; the walk stops
// there and nothing of the host is touched after it.
TEST_F(RenderLoop, APlugInLettingGoOfTheLastOwnerInAMessageWalkEndsTheHostSafely)
{
    for (int where : {Probe::kDropInInitGC, Probe::kDropInResume}) {
        SCOPED_TRACE(where == Probe::kDropInInitGC ? "initGC" : "onResume");
        if (!host) {
            host = boost::make_shared<PluginHost>();
            context = boost::make_shared<RecordingContext>(journal);
        }
        auto first = addProbe(1, "a");
        auto second = addProbe(2, "b");
        host->setGLContext(context);
        settle();
        host->pause(false);
        auto next = boost::make_shared<RecordingContext>(journal);
        host->setGLContext(next);   // paused: kept for the resume
        int const before = PluginHost::s_count;
        journal.take();
        second->journalInits = true;
        first->owner = host;
        first->dropIn = where;
        host->resume(true);
        host.reset();
        first->released = true;
        waitForHostCount(before - 1, 2000);
        EXPECT_EQ(before - 1, PluginHost::s_count);
        EXPECT_TRUE(renderThreadEnds());
        // The walk ends with the host: the stage after the plug-in is not reached.
        std::vector<std::string> const entries = journal.take();
        auto dropped = std::find(entries.begin(), entries.end(), "dropped");
        ASSERT_NE(entries.end(), dropped);
        EXPECT_EQ(entries.end(), std::find(dropped, entries.end(), "init b"));
        EXPECT_EQ(entries.end(), std::find(dropped, entries.end(), "resume b"));
    }
}

namespace {

// Where the exiting process writes what is left of the hosts and their threads.
char const* g_exitReport = nullptr;
std::atomic<int> g_deliveredAtExit{0};
// A host held until the process ends, never destroyed.
boost::shared_ptr<PluginHost>* g_heldHost = nullptr;

class DeliveryCounter : public EventObserver {
public:
    void notifyEvent(Event const&) override { ++g_deliveredAtExit; }
};

void beginExit() { Probe::s_exiting = true; }

void reportWhatIsLeft()
{
    if (FILE* out = std::fopen(g_exitReport, "w")) {
        std::fprintf(out, "hosts %d render threads %d bus threads %d delivered %d", PluginHost::s_count.load(),
                     countThreadsNamed("Vesk Render Thr"), countThreadsNamed("Vesk EventHandl"),
                     g_deliveredAtExit.load());
        std::fclose(out);
    }
}

} // namespace

// A host whose last owner lets go while its render thread holds it is then let go of on that
// thread, with nobody left to join it; a host still owned when the process exits keeps its
// threads running. Either way the exit ends the host's threads before the clean-up of what was
// made before them: none runs on into the destruction of the statics and the libraries' own
// clean-up (where Mesa's thread data was freed twice, or a destroyed mutex was locked). The
// render thread ends before its bus, which still delivers what the last frame posts.
TEST(RenderLoopDeathTest, AHostLetGoWhileItsThreadHoldsItOrHeldUntilTheExitEndsBeforeTheExitCleansUp)
{
    FOLIMOR_REQUIRE_GL_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string const base = exitReportBase("vesk_host_exit_");
    struct Case {
        bool letGo;
        char const* left;
    } const cases[] = {{true, "hosts 0 render threads 0 bus threads 0 delivered 1"},
                       {false, "hosts 1 render threads 0 bus threads 0 delivered 1"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.letGo ? "let go while its thread holds it" : "held until the exit");
        std::string const report = base + (c.letGo ? "_let_go" : "_held");
        std::remove(report.c_str());
        EXPECT_EXIT(
            {
                g_exitReport = report.c_str();
                // Registered before the first host, so it runs after the exit has ended the threads.
                std::atexit(&reportWhatIsLeft);
                Journal journal;
                auto host = boost::make_shared<PluginHost>();
                host->getEventHandler().lock()->registerListener(kPostedAtExit, boost::make_shared<DeliveryCounter>());
                auto probe = boost::make_shared<Probe>(journal, "a");
                host->getRootContainer(1)->addPlugin(probe);
                host->setGLContext(boost::make_shared<RecordingContext>(journal));
                probe->wants = true;
                probe->holdUntilExit = true;
                for (int i = 0; i < 2000 && !probe->holding; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!c.letGo)
                    g_heldHost = new boost::shared_ptr<PluginHost>(host);
                // Registered last, so it runs first: the exit has begun when the thread lets go.
                std::atexit(&beginExit);
                host.reset();
                probe.reset();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(c.left, takeExitReport(report));
    }
    unsetenv("VESK_TEST_EXIT_REPORT");
}

// A child made by fork has none of its parent's render threads: its exit neither stops nor
// waits for them (it would wait for good for a thread that is not there). The host has no
// context: the GL driver's own threads would not be there either.
using RenderLoopForkDeathTest = RenderLoop;

TEST_F(RenderLoopForkDeathTest, AForkedChildExitsWithoutThreadsOfItsParent)
{
    addProbe(1, "a");
    settle();
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    // The parent's thread runs on.
    host->setGLContext(context);
    EXPECT_EQ(1, context->initializes);
}
