/*
 * Collects visibility events from callers and hands them to a listener in batches, once per
 * period, on a thread the dispatcher owns. queueEvent only appends to a list, while run() waits
 * and deliver() empties the list in queue order. The queue has its own lock, apart from the one
 * guarding m_running, so callers can add events while the listener is busy.
 */
#include <Vesk/Core/PluginVisibilityLifeCycle.h>

namespace Vesk {
namespace Core {

PluginVisibilityLifeCycleEvent::PluginVisibilityLifeCycleEvent(TimePoint time, int32_t kind,
                                                               std::string const& pluginName)
    : m_time(time), m_kind(kind), m_pluginName(pluginName)
{
}

PluginVisibilityLifeCycleEvent::TimePoint PluginVisibilityLifeCycleEvent::now()
{
    return boost::chrono::time_point_cast<Ticks>(boost::chrono::system_clock::now());
}

PluginVisibilityLifeCycleListener::~PluginVisibilityLifeCycleListener() {}

PluginVisibilityLifeCycleDispatcher::PluginVisibilityLifeCycleDispatcher(
    boost::shared_ptr<PluginVisibilityLifeCycleListener> listener, boost::chrono::milliseconds period)
    : m_running(true), m_period(period), m_listener(listener)
{
    // Started last, once every field it reads exists.
    m_thread = boost::thread(&PluginVisibilityLifeCycleDispatcher::run, this);
}

// Setting the flag under m_lock keeps the wake-up from falling between the thread's check and its
// wait. The last deliver() runs on the destroying thread, after onDispatchThreadStopped.
PluginVisibilityLifeCycleDispatcher::~PluginVisibilityLifeCycleDispatcher()
{
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        m_running = false;
    }
    m_wakeUp.notify_all();
    m_thread.join();
    // Whatever was queued since the last batch still reaches the listener.
    deliver();
}

void PluginVisibilityLifeCycleDispatcher::queueEvent(PluginVisibilityLifeCycleEvent const& event)
{
    boost::lock_guard<boost::mutex> lock(m_queueLock);
    m_queue.push_back(event);
}

void PluginVisibilityLifeCycleDispatcher::run()
{
    m_listener->onDispatchThreadStarted();
    boost::unique_lock<boost::mutex> lock(m_lock);
    while (m_running) {
        // The predicate keeps spurious wake-ups from ending the loop or skipping a period.
        bool const stopped = m_wakeUp.wait_for(lock, m_period, [this] { return !m_running; });
        if (stopped)
            break;
        deliver();
    }
    m_listener->onDispatchThreadStopped();
}

void PluginVisibilityLifeCycleDispatcher::deliver()
{
    std::list<PluginVisibilityLifeCycleEvent> batch;
    {
        boost::lock_guard<boost::mutex> lock(m_queueLock);
        // Swapping empties the queue in one short step, and the listener then runs with
        // m_queueLock free, so it may call queueEvent itself.
        batch.swap(m_queue);
    }
    for (PluginVisibilityLifeCycleEvent const& event : batch)
        m_listener->onPluginVisibilityLifeCycleEvent(event);
}

} // namespace Core
} // namespace Vesk
