// Test doubles around the adapter plug-in: a scripted view that records what reaches the
// renderer (elapsed times, reader events, graphics contexts), the host's settings and
// rendering handlers, a page-transition plug-in that records the spinner, a bus that keeps
// what is posted instead of delivering it, and a host that hands out the bus and the
// page-transition plug-in.
#ifndef QUORADAPTER_TESTING_PLUGINHOSTFAKES_H
#define QUORADAPTER_TESTING_PLUGINHOSTFAKES_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContextInterface.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ViewSettings.h>

#include "ScriptedRenderView.h"
#include "graphics/AbstractGraphics.h"
#include "interface/ReaderEvent.h"

namespace quor_adapter_test {

// One reader event as the renderer received it.
struct SentEvent {
    // Fields that the event's class does not supply keep their zeros.
    int32_t type = 0;
    float x = 0, y = 0;
    int32_t clicks = 0;
    // Holds the distance of a drag or the velocity of a swipe; type tells which one was meant.
    float dx = 0, dy = 0;
    double scale = 0, scale2 = 0;
};

// Adds recording to the scripted view. The three lists are guarded by m_mutex and read as copies,
// so a test can inspect them while another thread drives the view; the results and counters are
// atomics and need no lock.
class RecordingRenderView : public ScriptedRenderView {
public:
    using ScriptedRenderView::ScriptedRenderView;

    std::atomic<quor::ResultCode> updateResult{quor::kResultSuccess};
    std::atomic<bool> graphicsContextResult{true};
    std::atomic<int> releaseCalls{0};
    std::atomic<int> pauseCalls{0};

    std::vector<int64_t> elapsed()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_elapsed;
    }
    std::vector<SentEvent> sent()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_sent;
    }
    // The contexts and sizes handed to the view.
    std::vector<std::pair<std::shared_ptr<quor::AbstractGC>, std::pair<int32_t, int32_t>>> contexts()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_contexts;
    }
    // Empties the lists only. releaseCalls, pauseCalls and the counters of the base class run on,
    // so a test compares those with an earlier reading.
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_elapsed.clear();
        m_sent.clear();
        m_contexts.clear();
    }

    quor::ResultCode update(int64_t elapsedMicroseconds) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Recorded before the result is chosen, so an update scripted to fail still shows up in
        // elapsed().
        m_elapsed.push_back(elapsedMicroseconds);
        return updateResult;
    }
    bool handleEvent(const quor::ReaderEvent &event) override
    {
        SentEvent e;
        e.type = event.getType();
        // These casts are separate tests, not an else chain, because one event object may be of
        // several of these classes and each match adds its own fields.
        if (const quor::LocationEvent *at = dynamic_cast<const quor::LocationEvent *>(&event)) {
            e.x = at->getX();
            e.y = at->getY();
        }
        if (const quor::ClickEvent *click = dynamic_cast<const quor::ClickEvent *>(&event))
            e.clicks = click->getClickCount();
        if (const quor::DragEvent *drag = dynamic_cast<const quor::DragEvent *>(&event)) {
            e.dx = drag->getDistanceX();
            e.dy = drag->getDistanceY();
        }
        // Writes the same two fields as the drag branch, so for an event that matched both the
        // velocity would remain.
        if (const quor::SwipeEvent *swipe = dynamic_cast<const quor::SwipeEvent *>(&event)) {
            e.dx = swipe->getVelocityX();
            e.dy = swipe->getVelocityY();
        }
        if (const quor::PinchEvent *pinch = dynamic_cast<const quor::PinchEvent *>(&event)) e.scale = pinch->getScale();
        if (const quor::PinchSwipeEvent *fling = dynamic_cast<const quor::PinchSwipeEvent *>(&event))
            e.scale2 = fling->getScaleVelocity();
        {
            // The lock ends with this inner block, before the base handler runs insideRender. Held
            // any longer, a hook that calls sent() or blocks until another thread has read the
            // record would deadlock, as the mutex is not recursive.
            std::lock_guard<std::mutex> hold(m_mutex);
            m_sent.push_back(e);
        }
        // The base counts the event, runs the hook and supplies the scripted result; the event is
        // already in sent() by then.
        return ScriptedRenderView::handleEvent(event);
    }
    bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t width, int32_t height) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The stored shared pointer keeps the graphics context alive until clear() or the end of
        // the view, which matters to a test that checks when a context is released. Refused
        // contexts are recorded too.
        m_contexts.push_back(std::make_pair(gc, std::make_pair(width, height)));
        return graphicsContextResult;
    }
    void releaseGraphics() override { ++releaseCalls; }
    void pause() override { ++pauseCalls; }

private:
    std::mutex m_mutex;
    std::vector<int64_t> m_elapsed;
    std::vector<SentEvent> m_sent;
    std::vector<std::pair<std::shared_ptr<quor::AbstractGC>, std::pair<int32_t, int32_t>>> m_contexts;
};

// Answers the stored settings for every orientation and records each application.
class FakeSettingsHandler : public Vesk::Core::SettingsHandler {
public:
    typedef std::pair<Vesk::Core::ViewSettings, Vesk::Core::Orientation> Applied;

    // Handed out by reference and not covered by m_mutex, so set it before another thread starts
    // asking for settings.
    Vesk::Core::ViewSettings current;

    std::vector<Applied> applied()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_applied;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_applied.clear();
    }

    Vesk::Core::ViewSettings const &getSettings(Vesk::Core::Orientation) const override { return current; }
    // Only records. current keeps its value, so a test that wants the applied settings read back
    // assigns them to current itself.
    void applySettings(Vesk::Core::ViewSettings const &settings, Vesk::Core::Orientation orientation) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_applied.push_back(Applied(settings, orientation));
    }
    boost::shared_ptr<Vesk::Core::Capabilities> getCapabilities() override
    {
        return boost::shared_ptr<Vesk::Core::Capabilities>();
    }
    void addSettingsChangedListener(boost::shared_ptr<Vesk::Core::SettingsChangedListener>) override {}
    void changeHighlightStyle(boost::shared_ptr<Vesk::Core::DecorationStyle>, Vesk::Types::Color const &,
                              Vesk::Types::Color const &, Vesk::Types::Color const &, float, float) override
    {
    }
    bool setPageZoom(float) override { return false; }

private:
    std::mutex m_mutex;
    std::vector<Applied> m_applied;
};

// Hands out the render-loop context and answers the orientation it is given; everything else
// does nothing.
class FakeRenderingHandler : public Vesk::Core::RenderingHandler {
public:
    boost::shared_ptr<GLWorks::GLContextInterface> context;
    // Atomic, so a test can turn the device while another thread asks for the orientation.
    std::atomic<Vesk::Core::Orientation> orientation{Vesk::Core::eOrientationPortrait};

    void stop() override {}
    void start() override {}
    void pause(bool) override {}
    void redraw(bool) override {}
    void updateGraphicsContext(Vesk::Core::HWND) override {}
    void resume(bool) override {}
    void notifyMemoryLow(Vesk::Core::VeskPlugin::eMemoryWarningLevel) override {}
    void setGLContext(boost::shared_ptr<GLWorks::GLContextInterface>) override {}
    boost::shared_ptr<GLWorks::GLContextInterface> getRenderLoopContext() override { return context; }
    Vesk::Core::Orientation getOrientation() override { return orientation; }
};

// Records the spinner switches.
class FakeTransitionPlugin : public Vesk::Core::PageTransitionPlugin {
public:
    // The switches in call order: enabling and then disabling gives true, false. Repeated equal
    // values are kept, which lets a test spot a redundant switch.
    std::vector<bool> spinner()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_spinner;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_spinner.clear();
    }

    std::string const getName() const override { return "FakeTransition"; }
    boost::any const execute(boost::any const &) override { return boost::any(); }
    void drawFrame(TimePoint const &) override {}
    // Both page turns report success without moving anything or leaving a record.
    bool gotoNextPage() override { return true; }
    bool gotoPreviousPage() override { return true; }
    void setSpinnerEnabled(bool enabled) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_spinner.push_back(enabled);
    }
    // Does not follow setSpinnerEnabled; the switches are read through spinner().
    bool isSpinnerEnabled() const override { return false; }
    bool isWithinTapTransitionRegion(float, float) const override { return false; }
    boost::shared_ptr<Vesk::Core::UIHandle> UIStartTransaction(float, float, Vesk::Core::UIData::TransactionType) override
    {
        return boost::shared_ptr<Vesk::Core::UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>, Vesk::Core::UIData const &) override { return false; }
    void UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>) override {}

protected:
    void doInitGC() override {}
    void doFinalizeGC() override {}

private:
    std::mutex m_mutex;
    std::vector<bool> m_spinner;
};

// Keeps the posted events (when keeping) and the registrations; delivers nothing.
class RecordingBus : public Vesk::Core::EventHandler {
public:
    typedef std::pair<Vesk::Core::Event::EventType, boost::shared_ptr<Vesk::Core::EventObserver>> Registration;

    // Turned off, the bus still counts posts in postCount but stores no events, so a long run does
    // not pile them up.
    std::atomic<bool> keep{true};
    std::atomic<int> postCount{0};

    void postEvent(Vesk::Core::Event const &event) override
    {
        // Counted before the keep test and outside the lock, so postCount may briefly run ahead of
        // posted().
        ++postCount;
        if (!keep) return;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.push_back(event);
    }
    void registerListener(Vesk::Core::Event::EventType type, boost::shared_ptr<Vesk::Core::EventObserver> o) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Duplicates are kept, and the stored shared pointer keeps the observer alive until it is
        // deregistered or the bus goes.
        m_listeners.push_back(Registration(type, o));
    }
    void deregisterListener(Vesk::Core::Event::EventType type, boost::shared_ptr<Vesk::Core::EventObserver> o) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Removes the first registration that matches both type and observer; an unknown pair
        // changes nothing. Registered twice and deregistered once, an observer is still listed
        // once, so unbalanced calls show up in listeners().
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
            if (it->first == type && it->second == o) {
                // Erasing invalidates the iterator, so the loop must end here.
                m_listeners.erase(it);
                return;
            }
    }
    std::vector<Vesk::Core::Event> posted()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_posted;
    }
    std::vector<Registration> listeners()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_listeners;
    }
    // Drops the stored events only; registrations and postCount stay.
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Vesk::Core::Event> m_posted;
    std::vector<Registration> m_listeners;
};

// A host whose bus is the recording bus and whose page-transition plug-in is the given one.
// Its render thread, which calls its functions, ends before it goes.
class FakePluginHost : public Vesk::Core::PluginHost {
public:
    // Stopping has to happen in this destructor. By the time the base destructor runs, bus and
    // transition are already destroyed and calls no longer reach the overrides below.
    ~FakePluginHost() override { stop(); }
    boost::shared_ptr<RecordingBus> bus = boost::make_shared<RecordingBus>();
    // Null until a test sets it, and getPageTransitionPlugin then returns null.
    boost::shared_ptr<Vesk::Core::PageTransitionPlugin> transition;

    // The caller gets a weak reference, so the bus lives as long as the host unless a test keeps
    // its own copy of the pointer.
    boost::weak_ptr<Vesk::Core::EventHandler> getEventHandler() override { return bus; }
    boost::shared_ptr<Vesk::Core::PageTransitionPlugin> getPageTransitionPlugin() override { return transition; }
};

}  // namespace quor_adapter_test

#endif
