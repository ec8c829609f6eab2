// Test helpers around the page-transition plug-in: a host with a window size of its own, pixel
// checks, and fixtures that make the plug-in with a manual clock, with or without a pbuffer.
#pragma once

#include "Fakes.h"
#include "SwipeTurnPlugin.h"

#include <Vesk/Core/RenderingStage.h>

#include "GLTestDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace swipetest {

using Vesk::Plugin::SwipeTurnPlugin;

// A host whose window size the test sets, with its bus at hand.
class TestHost : public WindowHost {
public:
    boost::shared_ptr<Vesk::Core::EventHandler> bus() { return getEventHandler().lock(); }
    // Waits until the bus has delivered everything posted so far.
    void flush() { ASSERT_TRUE(bus()->flushMessages(boost::chrono::milliseconds(10000))); }
};

// Columns [first, last] of a row, all of one colour, else the first column that differs.
inline ::testing::AssertionResult uniform(std::vector<RGB> const& row, int first, int last, RGB colour)
{
    if (first < 0 || static_cast<size_t>(last) >= row.size())
        return ::testing::AssertionFailure() << "the row has " << row.size() << " columns";
    for (int x = first; x <= last; ++x)
        if (!(row[static_cast<size_t>(x)] == colour))
            return ::testing::AssertionFailure() << "column " << x << " is " << row[static_cast<size_t>(x)]
                                                 << ", expected " << colour;
    return ::testing::AssertionSuccess();
}

// Runs call on another thread; false when it has not returned within two seconds (it holds a
// lock the caller keeps). The call still completes once the lock is free.
inline bool returnsPromptly(std::function<void()> const& call)
{
    std::future<void> done = std::async(std::launch::async, call);
    return done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

// The plug-in, made in the test with a manual clock, on a host with a navigation handler.
class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = boost::make_shared<TestHost>();
        host->setWindow(Rect25D(0, 0, kWidth, kHeight, 0));
        navigation = boost::make_shared<FakeNavigation>(host);
        host->setNavigationHandler(navigation);
        log = boost::make_shared<EventLog>();
        log->listenTo(host->bus(), log);
        options.clock = clock.function();
    }
    void TearDown() override
    {
        if (plugin)
            plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    }
    // A new plug-in on the host; the one before leaves it.
    void makePlugin(int width = kWidth, int height = kHeight)
    {
        if (plugin)
            plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
        plugin = boost::make_shared<SwipeTurnPlugin>(options);
        plugin->setPluginHost(host);
        plugin->setRect(Rect25D(0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0));
    }
    double progress() const
    {
        double value = -2;
        plugin->getTransitionInfo(&value, nullptr);
        return value;
    }
    int direction() const
    {
        int value = -2;
        plugin->getTransitionInfo(nullptr, &value);
        return value;
    }
    // A touch at x, then drags to each of the points.
    boost::shared_ptr<UIHandle> drag(float from, std::initializer_list<float> to)
    {
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(from, 300, UIData::Touch);
        for (float x : to)
            plugin->UISendEvent(handle, datum(UIData::Drag, x));
        return handle;
    }

    ManualClock clock;
    SwipeTurnPlugin::Options options;
    boost::shared_ptr<TestHost> host;
    boost::shared_ptr<FakeNavigation> navigation;
    boost::shared_ptr<EventLog> log;
    boost::shared_ptr<SwipeTurnPlugin> plugin;
};

// The plug-in drawn on an 800 x 600 pbuffer current on the test thread, which plays the host's
// render thread: each frame runs the pre pass, lets the book paint, draws the plug-in into the
// pbuffer and runs the post pass.
class SlideFixture : public PluginFixture {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        PluginFixture::SetUp();
        m_context.reset(new GLWorks::GLOffscreenContext(kWidth, kHeight, nullptr));
        ASSERT_TRUE(m_context->initialize());
        stage.initOffscreenBuffer(kWidth, kHeight, Vesk::Types::Color::s_white);
    }
    void TearDown() override
    {
        if (plugin && plugin->isGCInitialized())
            plugin->finalizeGC();
        PluginFixture::TearDown();
        plugin.reset();
        stage.releaseOffscreenBuffer();
        if (m_context)
            m_context->finalize();
    }
    // Makes the plug-in and sets up its GL objects as the host would.
    void startPlugin()
    {
        makePlugin();
        plugin->hostSizeChanged(Rect25D(0, 0, kWidth, kHeight, 0));
        plugin->initGC();
    }
    // The book renders the document's page into the stage's buffer and says so on the bus.
    void paintBook()
    {
        stage.activate();
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kWidth, kHeight);
        RGB const colour = pageColour(navigation->offset);
        glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        host->bus()->postEvent(Event(Event::eFrameDrawn));
        host->flush();
    }
    void prePass() { plugin->preRenderLoopPass(&stage, clock.now()); }
    void draw()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kWidth, kHeight);
        plugin->drawFrame(clock.now());
    }
    void postPass()
    {
        plugin->postRenderLoopPass(&stage);
        host->flush();
    }
    void frame(bool paint = true)
    {
        prePass();
        if (paint)
            paintBook();
        draw();
        postPass();
    }
    // Frames 16 ms apart until the transition has finished; the post pass of the last one
    // commits it.
    void runAnimation()
    {
        for (int i = 0; i < 100 && plugin->isTransitionInProgress(); ++i) {
            clock.advanceMilliseconds(16);
            frame();
        }
        ASSERT_FALSE(plugin->isTransitionInProgress());
    }
    std::vector<RGB> row(int y = kHeight / 2)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return readRow(y);
    }

    Vesk::Core::RenderingStage stage;

private:
    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
};

} // namespace swipetest
