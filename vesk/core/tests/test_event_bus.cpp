#include <Vesk/Core/EventHandler.h>
#include <Vesk/Utils/SynchronizationCondition.h>
#include <Vesk/Utils/ThreadSafeQueue.h>

#include "ThreadNames.h"

#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

using namespace Vesk::Core;

namespace {

// Records, in one shared journal, the name of every observer that got an event.
class Journal {
public:
    void add(std::string const& entry)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    mutable boost::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class Recorder : public EventObserver {
public:
    Recorder(Journal& journal, std::string const& name, std::function<void(Event const&)> action = {})
        : m_journal(journal), m_name(name), m_action(action)
    {
    }
    void notifyEvent(Event const& event) override
    {
        m_journal.add(m_name + ":" + std::to_string(static_cast<int>(event.getType())));
        if (m_action)
            m_action(event);
    }

private:
    Journal& m_journal;
    std::string m_name;
    std::function<void(Event const&)> m_action;
};

Event::EventType const kTest = static_cast<Event::EventType>(42);

std::vector<std::string> list(std::initializer_list<char const*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

} // namespace

TEST(VeskEventBus, ChannelObserversThenTypeObserversNeverOtherChannels)
{
    Journal journal;
    {
        EventHandler bus;
        auto pages = boost::make_shared<Recorder>(journal, "pages");
        auto type = boost::make_shared<Recorder>(journal, "type");
        auto other = boost::make_shared<Recorder>(journal, "other");
        auto unnamed = boost::make_shared<Recorder>(journal, "unnamed");
        bus.registerListener(kTest, type);
        bus.registerListener("pages", pages);
        bus.registerListener("other", other);
        bus.registerListener("", unnamed);
        EXPECT_TRUE(bus.isRegisteredListener("pages", pages));
        EXPECT_FALSE(bus.isRegisteredListener("pages", other));
        EXPECT_TRUE(bus.isRegisteredListener(kTest, type));
        bus.postEvent("pages", Event(kTest));
        bus.postEvent(Event(Event::eFrameDrawn));
        EXPECT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    }
    EXPECT_EQ(list({"pages:42", "type:42", "unnamed:2"}), journal.entries());
}

TEST(VeskEventBus, DoubleRegistrationDeliversOnceAndDeregistrationRemovesIt)
{
    Journal journal;
    EventHandler bus;
    auto observer = boost::make_shared<Recorder>(journal, "o");
    bus.registerListener(kTest, observer);
    bus.registerListener(kTest, observer);
    bus.postEvent(Event(kTest));
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_EQ(list({"o:42"}), journal.entries());

    bus.deregisterListener(kTest, observer);
    bus.deregisterListener("never", observer); // not registered: nothing happens
    EXPECT_FALSE(bus.isRegisteredListener(kTest, observer));
    bus.postEvent(Event(kTest));
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_EQ(1u, journal.entries().size());
}

TEST(VeskEventBus, SynchronousPostFromAnotherThreadWaitsForEveryObserver)
{
    Journal journal;
    EventHandler bus;
    std::atomic<int> finished(0);
    auto slow = [&finished](Event const&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++finished;
    };
    bus.registerListener("pages", boost::make_shared<Recorder>(journal, "channel", slow));
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "type", slow));
    std::thread poster([&bus] { bus.postEvent("pages", Event(kTest, 5, true)); });
    poster.join();
    EXPECT_EQ(2, finished.load());
}

TEST(VeskEventBus, ThrowingObserverIsReportedAndTheRestStillRun)
{
    Journal journal;
    EventHandler bus;
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "thrower", [](Event const&) {
                             throw std::runtime_error("observer broke");
                         }));
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "odd", [](Event const&) { throw 7; }));
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "after"));
    testing::internal::CaptureStdout();
    // Synchronous, so a thrower must not leave the poster waiting.
    std::future<void> done = std::async(std::launch::async, [&bus] { bus.postEvent(Event(kTest, {}, true)); });
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
    bus.postEvent(Event(kTest));
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("ERROR:  Event observer failed on event 42: observer broke\n"));
    EXPECT_NE(std::string::npos, out.find("ERROR:  Event observer failed on event 42: unknown exception\n"));
    EXPECT_EQ(list({"thrower:42", "odd:42", "after:42", "thrower:42", "odd:42", "after:42"}), journal.entries());
}

TEST(VeskEventBus, SynchronousPostOnTheBusThreadIsDeliveredInline)
{
    Journal journal;
    EventHandler bus;
    Event::EventType const kInner = static_cast<Event::EventType>(43);
    bus.registerListener(kInner, boost::make_shared<Recorder>(journal, "inner"));
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "outer", [&bus, &journal, kInner](Event const&) {
                             bus.postEvent(Event(kInner, {}, true));
                             journal.add("after inner");
                         }));
    std::future<void> done = std::async(std::launch::async, [&bus] { bus.postEvent(Event(kTest, {}, true)); });
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(list({"outer:42", "inner:43", "after inner"}), journal.entries());
}

TEST(VeskEventBus, ChangesDuringADeliveryAreSafe)
{
    Journal journal;
    EventHandler bus;
    auto late = boost::make_shared<Recorder>(journal, "late");
    auto victim = boost::make_shared<Recorder>(journal, "victim");
    boost::shared_ptr<Recorder> self;
    self = boost::make_shared<Recorder>(journal, "self", [&](Event const&) {
        bus.deregisterListener(kTest, self);   // itself
        bus.deregisterListener(kTest, victim); // a later observer of the same list
        bus.registerListener(kTest, late);     // appended: gets this event too
        bus.registerListener("fresh", late);   // a new key while the lists are walked
    });
    bus.registerListener(kTest, self);
    bus.registerListener(kTest, victim);
    bus.postEvent(Event(kTest));
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_EQ(list({"self:42", "late:42"}), journal.entries());
    EXPECT_FALSE(bus.isRegisteredListener(kTest, self));
    EXPECT_FALSE(bus.isRegisteredListener(kTest, victim));
    EXPECT_TRUE(bus.isRegisteredListener(kTest, late));

    // Clearing everything from inside a delivery.
    auto clearer = boost::make_shared<Recorder>(journal, "clearer", [&bus](Event const&) { bus.removeAllListeners(); });
    bus.registerListener("c", clearer);
    bus.postEvent("c", Event(kTest));
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_EQ("clearer:42", journal.entries().back());
    EXPECT_FALSE(bus.isRegisteredListener(kTest, late));
    bus.postEvent("c", Event(kTest));
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_EQ(3u, journal.entries().size()); // the clearer itself is gone too
}

// An observer that takes a lock of its own while another thread, holding that lock,
// registers with the bus: the delivery holds no lock of the bus while the observer runs, so
// neither waits for the other. (Delivering under the bus's lock, the registration waited for
// the observer and the observer for the lock: here the observer gives up after a time-out.)
TEST(VeskEventBus, AnObserverMayWaitForALockHeldByAThreadThatRegisters)
{
    Journal journal;
    EventHandler bus;
    std::mutex own;
    std::promise<void> entered;
    std::atomic<bool> gotLock{false};
    auto waiter = boost::make_shared<Recorder>(journal, "waiter", [&](Event const&) {
        entered.set_value();
        // Polled: ThreadSanitizer does not see timed locks.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!gotLock && std::chrono::steady_clock::now() < end) {
            if (own.try_lock()) {
                gotLock = true;
                own.unlock();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    auto other = boost::make_shared<Recorder>(journal, "other");
    bus.registerListener(kTest, waiter);
    {
        std::unique_lock<std::mutex> held(own);
        bus.postEvent(Event(kTest));
        entered.get_future().wait();
        auto const start = std::chrono::steady_clock::now();
        bus.registerListener(kTest, other);
        bus.registerListener("channel", other);
        auto const waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(waited.count(), 4000) << "the registration waited for the observer";
    }
    ASSERT_TRUE(bus.flushMessages(boost::chrono::milliseconds(10000)));
    EXPECT_TRUE(gotLock.load());
    // Appended during the delivery: it got the event too.
    EXPECT_EQ(list({"waiter:42", "other:42"}), journal.entries());
}

TEST(VeskEventBus, DestructorDeliversTheQueueAndCountsBuses)
{
    Journal journal;
    int const before = EventHandler::s_count.load();
    {
        EventHandler bus;
        EXPECT_EQ(before + 1, EventHandler::s_count.load());
        bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "o", [](Event const&) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
                             }));
        for (int i = 0; i < 20; ++i)
            bus.postEvent(Event(kTest));
    }
    EXPECT_EQ(20u, journal.entries().size());
    EXPECT_EQ(before, EventHandler::s_count.load());
}

TEST(VeskEventBus, FlushWithZeroTimeOut)
{
    EventHandler bus;
    EXPECT_TRUE(bus.flushMessages(boost::chrono::milliseconds(0)));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    Journal journal;
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "held", [gate](Event const&) { gate.wait(); }));
    bus.postEvent(Event(kTest));
    EXPECT_TRUE(bus.hasPendingMessages());
    EXPECT_FALSE(bus.flushMessages(boost::chrono::milliseconds(0)));
    release.set_value();
    EXPECT_TRUE(bus.flushMessages(boost::chrono::milliseconds(5000)));
}

TEST(VeskEventBus, BusDestroyedOnItsOwnThreadLetsTheThreadFinish)
{
    Journal journal;
    int const before = EventHandler::s_count.load();
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    std::promise<void> released;
    std::shared_future<void> gate = released.get_future().share();
    {
        boost::shared_ptr<EventHandler> bus = boost::make_shared<EventHandler>();
        boost::weak_ptr<EventHandler> weak = bus;
        boost::shared_ptr<EventHandler>* holder = new boost::shared_ptr<EventHandler>(bus);
        bus->registerListener(kTest, boost::make_shared<Recorder>(journal, "last", [holder, &destroyed, gate](Event const&) {
                                  gate.wait(); // the poster has dropped its reference
                                  delete holder; // the last reference goes on the bus thread
                                  destroyed.set_value();
                              }));
        bus->registerListener(static_cast<Event::EventType>(44), boost::make_shared<Recorder>(journal, "queued"));
        bus->postEvent(Event(kTest));
        bus->postEvent(Event(static_cast<Event::EventType>(44)));
        bus.reset();
        released.set_value();
    }
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
    for (int i = 0; i < 15000 && journal.entries().size() < 2; ++i)  // 30 s: only a hang ends it
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(list({"last:42", "queued:44"}), journal.entries());
    EXPECT_EQ(before, EventHandler::s_count.load());
}

// The thread of a bus destroyed on that thread is joined before the process ends: what it
// still delivers is delivered, instead of being cut off by the exit or racing its clean-up.
TEST(VeskEventBusDeathTest, BusEndedOnItsOwnThreadFinishesBeforeTheProcessExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again: it takes the parent's path from the environment.
    char const* const given = std::getenv("VESK_TEST_EXIT_MARKER");
    std::string const marker =
        given ? given : ::testing::TempDir() + "vesk_bus_exit_" + std::to_string(getpid());
    setenv("VESK_TEST_EXIT_MARKER", marker.c_str(), 1);
    std::remove(marker.c_str());
    EXPECT_EXIT(
        {
            Journal journal;
            boost::shared_ptr<EventHandler> bus = boost::make_shared<EventHandler>();
            auto* holder = new boost::shared_ptr<EventHandler>(bus);
            std::promise<void> destroyed;
            bus->registerListener(kTest, boost::make_shared<Recorder>(journal, "last", [holder, &destroyed](Event const&) {
                                      delete holder;
                                      destroyed.set_value();
                                  }));
            bus->registerListener(static_cast<Event::EventType>(44),
                                  boost::make_shared<Recorder>(journal, "slow", [marker](Event const&) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                      std::ofstream(marker) << "delivered";
                                  }));
            bus->postEvent(Event(kTest));
            bus->postEvent(Event(static_cast<Event::EventType>(44)));
            bus.reset();
            destroyed.get_future().wait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("VESK_TEST_EXIT_MARKER");
    std::ifstream written(marker);
    std::string text;
    written >> text;
    EXPECT_EQ("delivered", text);
    std::remove(marker.c_str());
}

namespace {

// Where the exiting process writes what is left of the buses and their threads.
char const* g_exitReport = nullptr;
std::atomic<bool> g_exiting{false};

void beginExit() { g_exiting = true; }

void reportWhatIsLeft()
{
    if (FILE* out = std::fopen(g_exitReport, "w")) {
        std::fprintf(out, "buses %d bus threads %d", EventHandler::s_count.load(),
                     countThreadsNamed("Vesk EventHandl"));
        std::fclose(out);
    }
}

} // namespace

// A bus whose last owner lets go while an observer holds it is then let go of on its own
// thread, with nobody left to join it; a bus held by a static is destroyed only after the exit
// has begun to clean up. Either way the exit ends the bus's thread before the clean-up of what
// was made before the bus, instead of leaving it running into the destruction of the statics
// and the libraries' own clean-up.
TEST(VeskEventBusDeathTest, ABusLetGoOnItsThreadOrHeldUntilTheExitEndsItsThreadBeforeTheExitCleansUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string const base = exitReportBase("vesk_bus_left_");
    struct Case {
        bool letGoOnItsThread;
        char const* left;
    } const cases[] = {{true, "buses 0 bus threads 0"}, {false, "buses 1 bus threads 0"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.letGoOnItsThread ? "let go on its thread" : "held until the exit");
        std::string const report = base + (c.letGoOnItsThread ? "_let_go" : "_held");
        std::remove(report.c_str());
        EXPECT_EXIT(
            {
                // Made before the bus, so it is destroyed after the report.
                static boost::shared_ptr<EventHandler> heldUntilExit;
                g_exitReport = report.c_str();
                // Registered before the first bus, so it runs after the exit has ended its thread.
                std::atexit(&reportWhatIsLeft);
                Journal journal;
                {
                    // An earlier bus let go of on its thread: the exit's end of the threads is
                    // set up before this bus.
                    auto* first = new boost::shared_ptr<EventHandler>(boost::make_shared<EventHandler>());
                    std::promise<void> posted;
                    std::promise<void> gone;
                    std::shared_future<void> const gate = posted.get_future().share();
                    (*first)->registerListener(kTest, boost::make_shared<Recorder>(journal, "first", [first, gate, &gone](Event const&) {
                                                   gate.wait();
                                                   delete first;
                                                   gone.set_value();
                                               }));
                    (*first)->postEvent(Event(kTest));
                    posted.set_value();
                    gone.get_future().wait();
                }
                auto bus = boost::make_shared<EventHandler>();
                boost::weak_ptr<EventHandler> const weak = bus;
                std::atomic<bool> holding{false};
                bus->registerListener(kTest, boost::make_shared<Recorder>(journal, "holder", [weak, &holding](Event const&) {
                                          boost::shared_ptr<EventHandler> const held = weak.lock();
                                          holding = true;
                                          for (int i = 0; i < 2000 && !g_exiting; ++i)
                                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      }));
                if (!c.letGoOnItsThread)
                    heldUntilExit = bus;
                bus->postEvent(Event(kTest));
                for (int i = 0; i < 2000 && !holding; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Registered last, so it runs first: the exit has begun when the observer lets go.
                std::atexit(&beginExit);
                bus.reset();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(c.left, takeExitReport(report));
    }
    unsetenv("VESK_TEST_EXIT_REPORT");
}

TEST(VeskEventBus, ThreadIsNamed)
{
    EventHandler bus;
    std::string name;
    Journal journal;
    bus.registerListener(kTest, boost::make_shared<Recorder>(journal, "o", [&name](Event const&) {
                             char buffer[32] = {};
                             pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                             name = buffer;
                         }));
    bus.postEvent(Event(kTest, {}, true));
    EXPECT_EQ("Vesk EventHandl", name);
}

TEST(VeskEventBus, EventCopiesShareTheCompletion)
{
    Event sync(kTest, std::string("data"), true);
    Event copy(sync);
    EXPECT_TRUE(copy.isSynchronous());
    EXPECT_EQ(sync.getCompletion().get(), copy.getCompletion().get());
    EXPECT_TRUE(sync.getCompletion()->isSignalled());
    EXPECT_EQ("data", boost::any_cast<std::string>(copy.getData()));
    EXPECT_FALSE(Event(kTest).isSynchronous());
    EXPECT_STREQ("resize", kResize);
    EXPECT_STREQ("isPortrait", kIsPortraitOrientation);
    EXPECT_STREQ("linkClicked", kLinkClicked);
}

namespace {

// Collects the eContentReady events the amalgamator posts.
struct Amalgamation {
    Amalgamation() : bus(boost::make_shared<EventHandler>()), amalgamator(boost::make_shared<EventAmalgamator>())
    {
        bus->registerListener(Event::eContentReady, boost::make_shared<Recorder>(journal, "ready", [this](Event const& e) {
                                  results.push_back(boost::any_cast<bool>(e.getData()));
                              }));
        amalgamator->setEventHandler(bus);
    }
    void feed(std::initializer_list<std::pair<int, boost::any>> events)
    {
        for (auto const& e : events)
            amalgamator->notifyEvent(Event(static_cast<Event::EventType>(e.first), e.second));
        EXPECT_TRUE(bus->flushMessages(boost::chrono::milliseconds(5000)));
    }
    Journal journal;
    std::vector<bool> results; // written on the bus thread, read after a flush
    boost::shared_ptr<EventHandler> bus;
    boost::shared_ptr<EventAmalgamator> amalgamator;
};

} // namespace

TEST(VeskEventAmalgamator, CombinesTransitionEndsWithADrawnFrame)
{
    Amalgamation a;
    for (int type : {2, 12, 11, 4, 5, 6})
        EXPECT_TRUE(a.bus->isRegisteredListener(static_cast<Event::EventType>(type), a.amalgamator));

    a.feed({{2, {}}}); // the state starts as "ended successfully": the first frame reports
    EXPECT_EQ(std::vector<bool>({true}), a.results);

    a.feed({{5, {}}, {4, true}, {2, {}}});
    EXPECT_EQ(std::vector<bool>({true, true}), a.results);

    a.feed({{12, {}}, {11, false}, {2, {}}});
    EXPECT_EQ(std::vector<bool>({true, true, false}), a.results);

    a.feed({{2, {}}, {2, {}}});
    EXPECT_EQ(3u, a.results.size());

    // The frames drawn meanwhile stay counted. An end that does not match the start under way
    // is ignored; data that is not a bool reads as false.
    a.feed({{6, {}}, {11, true}});
    EXPECT_EQ(3u, a.results.size());
    a.feed({{4, std::string("x")}});
    EXPECT_EQ(std::vector<bool>({true, true, false, false}), a.results);
    a.feed({{2, {}}});
    EXPECT_EQ(4u, a.results.size());
}

TEST(VeskEventAmalgamator, WorksThroughTheBus)
{
    Amalgamation a;
    a.bus->postEvent(Event(Event::eTurnToLeftPageStart));
    a.bus->postEvent(Event(Event::ePageTransitionComplete, true));
    a.bus->postEvent(Event(Event::eFrameDrawn));
    ASSERT_TRUE(a.bus->flushMessages(boost::chrono::milliseconds(5000)));
    // The first frame already reports (initial state), then the turn completes with the next.
    EXPECT_EQ(std::vector<bool>({true}), a.results);
    a.bus->postEvent(Event(Event::eFrameDrawn));
    ASSERT_TRUE(a.bus->flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_EQ(std::vector<bool>({true}), a.results);
}

TEST(VeskThreadSafeQueue, PendingCountsUntilTheItemIsDropped)
{
    Vesk::Utils::ThreadSafeQueue<int> queue;
    EXPECT_TRUE(queue.empty());
    queue.push(1);
    queue.push(2);
    auto first = queue.pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(1, first->get());
    EXPECT_EQ(2, queue.pendingCount());
    first.reset();
    EXPECT_EQ(1, queue.pendingCount());
    queue.stop();
    auto second = queue.pop(); // stopped, but not empty
    ASSERT_TRUE(second);
    EXPECT_EQ(2, second->get());
    second.reset();
    EXPECT_FALSE(queue.pop());
    EXPECT_TRUE(queue.empty());
}

// A wait for an item answers true for one queued before or during it (handed out only by
// pop), false once its deadline passed on an empty queue.
TEST(VeskThreadSafeQueue, AWaitUntilADeadlineEndsWithAnItemOrTheDeadline)
{
    Vesk::Utils::ThreadSafeQueue<int> queue;
    EXPECT_FALSE(queue.waitUntil(boost::chrono::steady_clock::now()));
    queue.push(1);
    EXPECT_TRUE(queue.waitUntil(boost::chrono::steady_clock::now() + boost::chrono::hours(1)));
    EXPECT_EQ(1, queue.pendingCount());
    queue.pop().reset();
    // An item pushed while the wait runs ends it long before its deadline.
    std::thread pusher([&] { queue.push(2); });
    EXPECT_TRUE(queue.waitUntil(boost::chrono::steady_clock::now() + boost::chrono::hours(1)));
    pusher.join();
    auto item = queue.pop();
    ASSERT_TRUE(item);
    EXPECT_EQ(2, item->get());
}

TEST(VeskSynchronizationCondition, RunAndWaitReturnsAfterTheSignal)
{
    auto condition = boost::make_shared<Vesk::Utils::SynchronizationCondition>(true);
    std::thread signaller;
    std::atomic<bool> signalled(false);
    condition->runAndWait(
        [&](boost::any const& argument) {
            EXPECT_EQ(3, boost::any_cast<int>(argument));
            signaller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                signalled = true;
                condition->signal();
            });
        },
        3);
    EXPECT_TRUE(signalled.load());
    EXPECT_TRUE(condition->isSignalled());
    signaller.join();
    EXPECT_THROW(condition->runAndWait(Vesk::Utils::SynchronizationCondition::Action(), boost::any()),
                 boost::bad_function_call);
}
