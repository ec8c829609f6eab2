// Test doubles around the marginals: marginals made by band and placement, a provider that
// answers a scripted list and records the ranges it is asked for, a listener that records the
// clicked marginals, and a content renderer that records its calls and fills the canvas with
// the theme's text colour.
#ifndef QUORADAPTER_TESTS_MARGINALFAKES_H
#define QUORADAPTER_TESTS_MARGINALFAKES_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Marginal.h>

#include "MarginalLayoutManager.h"
#include "PropertyValue.h"
#include "interface/Settings.h"
#include "services/Canvas.h"
#include "services/ColorTheme.h"

namespace quor_adapter_test {

// The text is written into the string that a default-made Marginal already holds, so content must
// not be null after construction.
inline boost::shared_ptr<Vesk::Core::Marginal> makeMarginal(int band, int placement, std::string text = "m")
{
    boost::shared_ptr<Vesk::Core::Marginal> m = boost::make_shared<Vesk::Core::Marginal>();
    m->band = band;
    m->placement = placement;
    *m->content = text;
    return m;
}

inline boost::shared_ptr<Vesk::Core::MarginalList> listOf(std::vector<boost::shared_ptr<Vesk::Core::Marginal>> items)
{
    return boost::make_shared<Vesk::Core::MarginalList>(std::move(items));
}

// Polls until the condition holds; the deadline only ends a hang.
inline bool eventually(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the clock, so one that already holds returns at once without
    // a sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The mutex guards the answer and the range, so the code under test may ask from its own thread
// while the test reads. The count is atomic and can be polled without the lock.
class RecordingProvider : public Vesk::Core::MarginalDataProvider {
public:
    std::atomic<int> calls{0};

    // Replaces the answer for later requests; until the first call here a request gets null.
    void answer(boost::shared_ptr<Vesk::Core::MarginalList> list)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_answer = list;
    }
    std::pair<Vesk::Types::Position, Vesk::Types::Position> lastRange()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_range;
    }
    boost::shared_ptr<Vesk::Core::MarginalList> getMarginals(Vesk::Types::Position const &first,
                                                              Vesk::Types::Position const &last) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The count rises under the same lock that covers the range. A test that sees the new
        // count and then calls lastRange therefore gets the range of that request or of a later
        // one, not an older one.
        ++calls;
        m_range = std::make_pair(first, last);
        return m_answer;
    }

private:
    std::mutex m_mutex;
    boost::shared_ptr<Vesk::Core::MarginalList> m_answer;
    std::pair<Vesk::Types::Position, Vesk::Types::Position> m_range;
};

class RecordingListener : public Vesk::Core::MarginalListener {
public:
    // What every click returns. It is read without the lock, so set it, like the callback below,
    // before clicks can arrive.
    bool consume = true;
    // Runs inside the click, after it was recorded.
    std::function<void()> inside;

    std::vector<boost::shared_ptr<Vesk::Core::Marginal>> clicked()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_clicked;
    }
    bool onMarginalClicked(boost::shared_ptr<Vesk::Core::Marginal> marginal) override
    {
        {
            // The lock ends with this block, before the callback runs. A callback that calls
            // clicked() would otherwise lock the same non-recursive mutex twice.
            std::lock_guard<std::mutex> hold(m_mutex);
            m_clicked.push_back(marginal);
        }
        if (inside) inside();
        return consume;
    }

private:
    std::mutex m_mutex;
    std::vector<boost::shared_ptr<Vesk::Core::Marginal>> m_clicked;
};

// One call of the content renderer, by name with its arguments as text.
class FakeContentRenderer : public Vesk::Plugin::MarginalContentRenderer {
public:
    // Counts finished renders, whereas the "render" entry in the calls is written when one starts.
    std::atomic<int> renders{0};

    // While closed, render waits (the loader thread is held inside it).
    void close()
    {
        // Holds renders that reach the wait from now on; one that has already passed it runs to
        // its end.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }
    // True only while a render is held by the closed gate. With the gate open the flag is set and
    // cleared under one hold of the lock, so it is not seen from outside.
    bool waiting()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_waiting;
    }
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls;
    }
    // Forgets the recorded calls only; the render count, the settings and the gate stay as they
    // are.
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.clear();
    }

    void setPageSize(double width, double height, int dpi) override
    {
        record("page " + num(width) + " " + num(height) + " " + std::to_string(dpi));
    }
    void setFontSize(double size) override { record("font size " + num(size)); }
    int32_t makeString(const char *text, int32_t length) override
    {
        record(std::string("string ") + text + " " + std::to_string(length));
        // Each string gets the same number, so a later property that carries it can be compared as
        // fixed text.
        return 77;
    }
    void setStyleProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value) override
    {
        // A float is written from its float value, any other type from its raw payload as an
        // integer.
        record("property " + std::to_string(property) + " type " + std::to_string(value.getType()) + " " +
               (value.getType() == quorsdk::kFloat ? num(value.getFloat()) : std::to_string(value.getPayload())));
    }
    void setContent(const char *text, int32_t flags) override
    {
        record(std::string("content ") + text + " " + std::to_string(flags));
    }
    void setSettings(const std::shared_ptr<quor::Settings> &settings) override
    {
        // Locks here instead of calling record, which takes the same mutex itself, so that the
        // settings and their entry change together.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_settings = settings;
        m_calls.push_back("settings");
    }
    void layout() override { record("layout"); }
    void render(const std::shared_ptr<quor::__AbstractCanvas> &canvas) override
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_calls.push_back("render");
        m_waiting = true;
        // The wait releases the mutex while the gate is closed, so open(), waiting() and calls()
        // still work from the test's thread.
        m_wake.wait(hold, [this] { return m_open; });
        m_waiting = false;
        // Stays 0 when there are no settings or no theme, and the canvas is then filled with 0.
        uint32_t text = 0;
        if (m_settings && m_settings->colorTheme()) m_settings->colorTheme()->getTextColor(text);
        if (canvas) canvas->resetCanvasToColor(text);
        // Raised last, so a test that waits for the count finds the canvas already filled.
        ++renders;
    }

private:
    // %g drops trailing zeros and keeps six significant digits: 12.0 becomes "12" and 0.5 stays
    // "0.5".
    static std::string num(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    void record(std::string call)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.push_back(std::move(call));
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = true;
    bool m_waiting = false;
    std::vector<std::string> m_calls;
    std::shared_ptr<quor::Settings> m_settings;
};

}  // namespace quor_adapter_test

#endif
