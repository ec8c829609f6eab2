// Fakes around the page-transition plug-in, shared by its tests and its benchmark: a navigation
// handler that records the moves, settings, a recorder of bus events, a steady clock the test
// moves, the host's pbuffer that keeps the middle row of each picture, and the book below the
// plug-in, which paints the document's page (red left of the start page, green the start page,
// blue right of it) and posts event 2.
#pragma once

#include "HostPbufferContext.h"
#include "SlideTransitionState.h"
#include "StubNavigationHandler.h"

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Core/VeskPlugin.h>


#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace swipetest {

using Vesk::Core::Event;
using Vesk::Core::UIData;
using Vesk::Core::UIHandle;
using Vesk::Types::Rect25D;
typedef boost::chrono::steady_clock::time_point TimePoint;

int const kWidth = 800;
int const kHeight = 600;

// A host whose window size is set from outside; it needs no GL context of its own. Its render
// thread, which calls its functions, ends before it goes.
class WindowHost : public Vesk::Core::PluginHost {
public:
    ~WindowHost() override { stop(); }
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

private:
    mutable boost::mutex m_mutex;
    Rect25D m_window;
};

// A document of pages left and right of a start page; the offset is where it stands. Moves are
// carried out at once, or, while failing, only recorded; a failure is announced with event 8
// when the test says so.
class FakeNavigation : public folimor_test::StubNavigationHandler {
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

// One row of the bound framebuffer, y counted from the top of a surface height pixels high.
inline std::vector<RGB> readRow(int y, int width = kWidth, int height = kHeight)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * 4);
    glReadPixels(0, height - 1 - y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<RGB> row;
    for (int x = 0; x < width; ++x)
        row.push_back(RGB{bytes[4 * x], bytes[4 * x + 1], bytes[4 * x + 2]});
    return row;
}

// The host's pbuffer of a chosen size. Each presentation is counted and, when asked for, keeps
// the middle row of the picture.
class PresentingContext : public folimor_test::HostPbufferContext {
public:
    PresentingContext(int width, int height, bool keepRow)
        : HostPbufferContext(width, height), m_keepRow(keepRow)
    {
    }
    bool display() const override
    {
        if (m_keepRow) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            std::vector<RGB> line = readRow(getHeight() / 2, getWidth(), getHeight());
            boost::lock_guard<boost::mutex> lock(m_mutex);
            m_row.swap(line);
        }
        bool const shown = HostPbufferContext::display();
        ++frames;
        return shown;
    }

    std::vector<RGB> lastRow() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_row;
    }

    mutable std::atomic<int> frames{0};

private:
    bool const m_keepRow;
    mutable boost::mutex m_mutex;
    mutable std::vector<RGB> m_row;
};

inline UIData datum(int kind, float x, float y = 300, float dx = 0)
{
    return UIData(UIData::Touch, kind, x, y, 0, dx, 0);
}

// The book adapter's part: renders the document's page into its stage's buffer every frame and
// says so on the bus; it takes no gesture of its own.
class Book : public Vesk::Core::GLESPlugin {
public:
    explicit Book(boost::shared_ptr<FakeNavigation> const& navigation) : m_navigation(navigation) {}
    std::string const getName() const override { return "Book"; }
    boost::any const execute(boost::any const&) override { return boost::any(); }
    bool needsRedraw(TimePoint const&) override { return true; }
    void drawFrame(TimePoint const&) override
    {
        RGB const colour = pageColour(m_navigation->offset);
        glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (boost::shared_ptr<Vesk::Core::PluginHost> host = getPluginHost().lock())
            if (boost::shared_ptr<Vesk::Core::EventHandler> bus = host->getEventHandler().lock())
                bus->postEvent(Event(Event::eFrameDrawn));
    }
    boost::shared_ptr<UIHandle> UIStartTransaction(float, float, UIData::TransactionType) override
    {
        return boost::shared_ptr<UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<UIHandle>, UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<UIHandle>) override {}

protected:
    void doInitGC() override {}
    void doFinalizeGC() override {}

private:
    boost::shared_ptr<FakeNavigation> m_navigation;
};

} // namespace swipetest
