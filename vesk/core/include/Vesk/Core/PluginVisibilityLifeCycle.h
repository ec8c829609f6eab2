#pragma once

#include <Vesk/Core/Export.h>

#include <boost/chrono/system_clocks.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <list>
#include <string>

namespace Vesk {
namespace Core {

// One change of a plug-in inside a host: added, shown, hidden or removed.
class VESK_CORE_API PluginVisibilityLifeCycleEvent {
public:
    enum Kind : int32_t { eAdded = 0, eShown = 1, eHidden = 2, eRemoved = 3 };
    // 100-nanosecond ticks since 1970-01-01 00:00 UTC.
    typedef boost::chrono::duration<int64_t, boost::ratio<1, 10000000>> Ticks;
    typedef boost::chrono::time_point<boost::chrono::system_clock, Ticks> TimePoint;

    PluginVisibilityLifeCycleEvent(TimePoint time, int32_t kind, std::string const& pluginName);

    // The current system time in the event's resolution.
    static TimePoint now();

    TimePoint getTime() const { return m_time; }
    int32_t getKind() const { return m_kind; }
    std::string const& getPluginName() const { return m_pluginName; }

private:
    TimePoint m_time;
    int32_t m_kind;
    std::string m_pluginName;
};

// Implemented by the client of a host.
class VESK_CORE_API PluginVisibilityLifeCycleListener {
public:
    virtual ~PluginVisibilityLifeCycleListener();
    // On the dispatcher's thread, once, when it starts.
    virtual void onDispatchThreadStarted() = 0;
    virtual void onPluginVisibilityLifeCycleEvent(PluginVisibilityLifeCycleEvent const& event) = 0;
    // On the dispatcher's thread, once, when it leaves its loop.
    virtual void onDispatchThreadStopped() = 0;
};

// Hands queued events to a listener in batches, once per period, on a thread of its own.
// Destruction stops the thread and then delivers what is left, on the destroying thread.
class VESK_CORE_API PluginVisibilityLifeCycleDispatcher {
public:
    explicit PluginVisibilityLifeCycleDispatcher(boost::shared_ptr<PluginVisibilityLifeCycleListener> listener,
                                                 boost::chrono::milliseconds period = boost::chrono::seconds(5));
    ~PluginVisibilityLifeCycleDispatcher();
    PluginVisibilityLifeCycleDispatcher(PluginVisibilityLifeCycleDispatcher const&) = delete;
    PluginVisibilityLifeCycleDispatcher& operator=(PluginVisibilityLifeCycleDispatcher const&) = delete;

    // Appends a copy and returns at once; wakes nobody.
    void queueEvent(PluginVisibilityLifeCycleEvent const& event);

private:
    void run();
    void deliver();

    boost::mutex m_lock;
    boost::condition_variable m_wakeUp;
    bool m_running;
    boost::chrono::milliseconds m_period;
    boost::shared_ptr<PluginVisibilityLifeCycleListener> m_listener;
    boost::mutex m_queueLock;
    std::list<PluginVisibilityLifeCycleEvent> m_queue;
    boost::thread m_thread;
};

} // namespace Core
} // namespace Vesk
