/*
 * Runs a real visibility dispatcher against a listener that writes down each callback as a string,
 * then compares the whole list, so order and count are checked together. The callbacks arrive
 * while the test thread reads the list, so a mutex guards it and the tests poll for a number of
 * entries before comparing.
 */
#include <Vesk/Core/PluginVisibilityLifeCycle.h>

#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Vesk::Core;

namespace {

class Recorder : public PluginVisibilityLifeCycleListener {
public:
    void onDispatchThreadStarted() override { add("started"); }
    void onPluginVisibilityLifeCycleEvent(PluginVisibilityLifeCycleEvent const& event) override
    {
        // An event named "a" of kind 0 is recorded as "a:0".
        add(event.getPluginName() + ":" + std::to_string(event.getKind()));
    }
    void onDispatchThreadStopped() override { add("stopped"); }

    std::vector<std::string> entries() const
    {
        // The lock lasts until the returned copy is made, so callers compare a snapshot that later
        // callbacks cannot change.
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_entries;
    }
    bool waitFor(size_t count) const
    {
        for (int i = 0; i < 6000; ++i) {  // 30 s: only a hang ends the wait
            // entries() takes the lock itself and boost::mutex is not recursive, so waitFor must
            // not hold it here; the listener can also add entries during the sleep.
            if (entries().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void add(std::string const& entry)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    mutable boost::mutex m_mutex;
    std::vector<std::string> m_entries;
};

PluginVisibilityLifeCycleEvent event(std::string const& name, int kind)
{
    return PluginVisibilityLifeCycleEvent(PluginVisibilityLifeCycleEvent::now(), kind, name);
}

TEST(VisibilityDispatcher, DestroyedWithinItsPeriodStartsStopsThenDeliversInOrder)
{
    auto recorder = boost::make_shared<Recorder>();
    {
        PluginVisibilityLifeCycleDispatcher dispatcher(recorder); // the default five seconds
        // Waiting for "started" ensures that the thread runs before anything is queued. The events
        // then have to be queued and the scope left before the first period ends, or they would be
        // recorded before "stopped".
        ASSERT_TRUE(recorder->waitFor(1));
        dispatcher.queueEvent(event("a", 0));
        dispatcher.queueEvent(event("a", 1));
        dispatcher.queueEvent(event("b", 3));
    }
    // There is no wait here: the destructor must have delivered the three events, after "stopped",
    // by the time it returns.
    EXPECT_EQ((std::vector<std::string>{"started", "stopped", "a:0", "a:1", "b:3"}), recorder->entries());
}

TEST(VisibilityDispatcher, DeliversQueuedEventsOncePerPeriodInPushOrder)
{
    auto recorder = boost::make_shared<Recorder>();
    PluginVisibilityLifeCycleDispatcher dispatcher(recorder, boost::chrono::milliseconds(50));
    ASSERT_TRUE(recorder->waitFor(1));
    dispatcher.queueEvent(event("x", 1));
    dispatcher.queueEvent(event("x", 2));
    ASSERT_TRUE(recorder->waitFor(3));
    // The dispatcher is still alive at this point, so "stopped" is not in the list yet.
    EXPECT_EQ((std::vector<std::string>{"started", "x:1", "x:2"}), recorder->entries());
}

TEST(VisibilityDispatcher, EventCarriesItsTimeInHundredNanosecondTicks)
{
    auto const before = boost::chrono::system_clock::now();
    PluginVisibilityLifeCycleEvent const e = event("p", 2);
    auto const after = boost::chrono::system_clock::now();
    // The lower bound is cut to ticks like the event time. With before at 1050 ns and the event at
    // 1060 ns, the event is stored as 10 ticks, or 1000 ns, which is below the uncut bound. The
    // upper bound needs no cast, since cutting only lowers the event time.
    EXPECT_LE(boost::chrono::time_point_cast<PluginVisibilityLifeCycleEvent::Ticks>(before), e.getTime());
    EXPECT_GE(after, e.getTime());
    EXPECT_EQ(2, e.getKind());
    EXPECT_EQ("p", e.getPluginName());
}

} // namespace
