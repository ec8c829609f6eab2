// Fakes around the page-transition plug-in: a host with a window size of its own, a navigation
// handler that records the moves, settings, a recorder of bus events, a steady clock the test
// moves, and the book below the plug-in, which paints the document's page into the stage's
// buffer (red left of the start page, green the start page, blue right of it) and posts event 2.
#pragma once

#include "SwipeTurnPlugin.h"

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/RenderingStage.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ViewSettings.h>

#include <GLWorks/GLContext.h>

#include "GLTestDisplay.h"

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace swipetest {

using Vesk::Core::Event;
using Vesk::Core::UIData;
using Vesk::Core::UIHandle;
using Vesk::Plugin::SwipeTurnPlugin;
using Vesk::Types::Rect25D;
typedef boost::chrono::steady_clock::time_point TimePoint;

int const kWidth = 800;
int const kHeight = 600;

// A host whose window size the test sets; it needs no GL context of its own.
class TestHost : public Vesk::Core::PluginHost {
public:
    Rect25D getRect() const override
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_window;
    }
    void setWindow(Rect25D const& window)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_window = window;
    }
    boost::shared_ptr<Vesk::Core::EventHandler> bus() { return getEventHandler().lock(); }
    // Waits until the bus has delivered everything posted so far.
    void flush() { ASSERT_TRUE(bus()->flushMessages(boost::chrono::milliseconds(10000))); }

private:
    mutable boost::mutex m_mutex;
    Rect25D m_window;
};

// A document of pages left and right of a start page; the offset is where it stands. Moves are
// carried out at once, or, while failing, only recorded; a failure is announced with event 8
// when the test says so.
class FakeNavigation : public Vesk::Core::NavigationHandler {
public:
    explicit FakeNavigation(boost::weak_ptr<Vesk::Core::PluginHost> host) : m_host(host) {}

    bool gotoLeftPage(bool queued, unsigned int count) override
    {
        record("left " + std::string(queued ? "queued " : "") + std::to_string(count));
        if (!failing)
            offset -= static_cast<int>(count);
        return true;
    }
    bool gotoRightPage(bool queued, unsigned int count) override
    {
        record("right " + std::string(queued ? "queued " : "") + std::to_string(count));
        if (!failing)
            offset += static_cast<int>(count);
        return true;
    }
    bool gotoPosition(Vesk::Types::Position const& position) override
    {
        record("position " + std::to_string(position.getShortPosition()));
        offset = static_cast<int>(position.getShortPosition());
        if (onGotoPosition)
            onGotoPosition();
        return true;
    }
    Vesk::Types::Position getFirstVisiblePosition() const override
    {
        return Vesk::Types::Position(firstVisible, boost::shared_ptr<std::string>(), 0, 0);
    }
    bool canGotoNextPage() const override { return canNext; }
    bool canGotoPreviousPage() const override { return canPrevious; }
    Vesk::Core::BookInfo::eReadingDirection getReadingDirection() override { return direction; }

    // Posts bus event 8, as the real handler does when a queued move fails.
    void announceFailure()
    {
        if (boost::shared_ptr<Vesk::Core::PluginHost> host = m_host.lock())
            if (boost::shared_ptr<Vesk::Core::EventHandler> bus = host->getEventHandler().lock())
                bus->postEvent(Event(Event::eQueuedNavigationFailed));
    }
    std::vector<std::string> takeCalls()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }

    bool gotoFirstPage() override { return true; }
    bool gotoLastPage() override { return true; }
    bool gotoStartReadingLocation() override { return true; }
    bool gotoCoverPage() override { return true; }
    bool gotoTableOfContentsPage() override { return true; }
    bool gotoLocation(int64_t) override { return true; }
    bool gotoNextPage() override { return true; }
    bool gotoPreviousPage() override { return true; }
    bool gotoNextSection() override { return true; }
    bool gotoPreviousSection() override { return true; }
    bool gotoSection(unsigned int) override { return true; }
    void refresh() override {}
    void setEditMode(bool) override {}
    bool canGotoTOCPage() const override { return false; }
    bool canGotoCoverPage() const override { return false; }
    bool contains(Vesk::Types::Position const&) const override { return false; }
    void addNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener>) override {}
    void removeNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener>) override {}
    Vesk::Types::Position getLastVisiblePosition() const override { return Vesk::Types::Position(); }
    bool openComponentViewer(Vesk::Types::Position const&, Vesk::Types::Position const&) override { return false; }

    std::atomic<int> offset{0};
    std::atomic<bool> failing{false};
    std::atomic<bool> canNext{true}, canPrevious{true};
    std::atomic<Vesk::Core::BookInfo::eReadingDirection> direction{Vesk::Core::BookInfo::eHorizontalLeftToRight};
    int64_t firstVisible = 0;
    // Runs inside gotoPosition, on the caller's thread.
    std::function<void()> onGotoPosition;

private:
    void record(std::string const& call)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }

    boost::weak_ptr<Vesk::Core::PluginHost> m_host;
    boost::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class FakeSettings : public Vesk::Core::SettingsHandler {
public:
    Vesk::Core::ViewSettings const& getSettings(Vesk::Core::Orientation) const override { return settings; }
    void applySettings(Vesk::Core::ViewSettings const&, Vesk::Core::Orientation) override {}
    boost::shared_ptr<Vesk::Core::Capabilities> getCapabilities() override
    {
        return boost::shared_ptr<Vesk::Core::Capabilities>();
    }
    void addSettingsChangedListener(boost::shared_ptr<Vesk::Core::SettingsChangedListener>) override {}
    void changeHighlightStyle(boost::shared_ptr<Vesk::Core::DecorationStyle>, Vesk::Types::Color const&,
                              Vesk::Types::Color const&, Vesk::Types::Color const&, float, float) override
    {
    }
    bool setPageZoom(float) override { return false; }

    Vesk::Core::ViewSettings settings;
};

// The bus events the plug-in posts, as "<type>" or "<type> true|false".
class EventLog : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Event const& event) override
    {
        std::string entry = std::to_string(static_cast<int>(event.getType()));
        if (bool const* changed = boost::any_cast<bool>(&event.getData()))
            entry += *changed ? " true" : " false";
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
    void listenTo(boost::shared_ptr<Vesk::Core::EventHandler> const& bus, boost::shared_ptr<EventLog> const& self)
    {
        for (Event::EventType type :
             {Event::ePageTransitionComplete, Event::eTurnToLeftPageStart, Event::eTurnToRightPageStart})
            bus->registerListener(type, self);
    }

private:
    boost::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A steady clock that moves only when the test moves it.
class ManualClock {
public:
    // Far from the clock's epoch by default, as a machine's uptime is.
    explicit ManualClock(int64_t startNanoseconds = int64_t(1000) * 1000 * 1000 * 1000)
        : m_nanoseconds(startNanoseconds)
    {
    }
    TimePoint now() const { return TimePoint(boost::chrono::nanoseconds(m_nanoseconds.load())); }
    void advance(boost::chrono::nanoseconds step) { m_nanoseconds += step.count(); }
    void advanceMilliseconds(int64_t ms) { advance(boost::chrono::milliseconds(ms)); }
    void advanceMicroseconds(int64_t us) { advance(boost::chrono::microseconds(us)); }
    Vesk::Plugin::SlideTransitionState::Clock function() const
    {
        return [this] { return now(); };
    }

private:
    std::atomic<int64_t> m_nanoseconds;
};

struct RGB {
    int r, g, b;
    bool operator==(RGB const& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& out, RGB const& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

RGB const kRed = {255, 0, 0};
RGB const kGreen = {0, 255, 0};
RGB const kBlue = {0, 0, 255};
RGB const kSlideBackground = {111, 113, 121};
RGB const kWhite = {255, 255, 255};

// The colour the book paints for a page: left of the start page, the start page, right of it.
inline RGB pageColour(int offset) { return offset < 0 ? kRed : (offset == 0 ? kGreen : kBlue); }

// One row of the bound framebuffer, y counted from the top of a kHeight-high surface.
inline std::vector<RGB> readRow(int y, int width = kWidth)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * 4);
    glReadPixels(0, kHeight - 1 - y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<RGB> row;
    for (int x = 0; x < width; ++x)
        row.push_back(RGB{bytes[4 * x], bytes[4 * x + 1], bytes[4 * x + 2]});
    return row;
}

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

inline UIData datum(int kind, float x, float y = 300, float dx = 0)
{
    return UIData(UIData::Touch, kind, x, y, 0, dx, 0);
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
