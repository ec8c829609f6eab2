#include <Vesk/Core/EventHandler.h>

#include "EndingThreads.h"

#include <Vesk/Feature/ThreadInfo.h>
#include <Vesk/Utils/ThreadSafeQueue.h>

#include <boost/bind/bind.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <boost/unordered_map.hpp>

#include <cstdio>
#include <exception>
#include <list>
#include <typeinfo>
#include <utility>

namespace Vesk {
namespace Core {

char const* const kTimestamp = "timestamp";
char const* const kMetricName = "name";
char const* const kArticleID = "article";
char const* const kArticleTitle = "title";
char const* const kSegmentIndex = "index";
char const* const kSegmentCount = "count";
char const* const kIsPortraitOrientation = "isPortrait";
char const* const kHasAdvertisement = "hasAd";
char const* const kMediaID = "media";
char const* const kOverlayID = "overlay";
char const* const kTargetURL = "url";
char const* const kPageChanged = "changed";
char const* const kSegmentStart = "segmentStart";
char const* const kSegmentEnd = "segmentEnd";
char const* const kResize = "resize";
char const* const kStartMediaPlayback = "startMedia";
char const* const kEndMediaPlayback = "endMedia";
char const* const kLinkClicked = "linkClicked";

EventObserver::EventObserver() {}
EventObserver::EventObserver(EventObserver const&) {}
EventObserver& EventObserver::operator=(EventObserver const&) { return *this; }
EventObserver::~EventObserver() {}

boost::atomic<int> EventHandler::s_count(0);

namespace {

// What the bus queues for one post.
struct EventPayload {
    std::string channel;
    Event event;
};

void reportObserverFailure(Event const& event, char const* what)
{
    std::printf("ERROR:  Event observer failed on event %d: %s\n", static_cast<int>(event.getType()), what);
    std::fflush(stdout);
}

// The observers registered under one kind of key. Entries deregistered while a delivery walks
// the lists are only marked, and swept once no walk is under way, so the walk's place in a list
// stays valid.
template <typename Key>
class ListenerMap {
public:
    ListenerMap() : m_walking(0), m_dirty(false) {}

    void add(Key const& key, boost::shared_ptr<EventObserver> const& observer)
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
        std::list<Entry>& list = m_lists[key];
        if (find(list, observer))
            return;
        list.push_back(Entry(observer));
    }

    void remove(Key const& key, boost::shared_ptr<EventObserver> const& observer)
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
        typename Lists::iterator it = m_lists.find(key);
        if (it == m_lists.end())
            return;
        for (typename std::list<Entry>::iterator e = it->second.begin(); e != it->second.end();) {
            if (e->observer.get() != observer.get()) {
                ++e;
            } else if (m_walking > 0) {
                e->removed = true;
                m_dirty = true;
                ++e;
            } else {
                e = it->second.erase(e);
            }
        }
    }

    bool contains(Key const& key, boost::shared_ptr<EventObserver> const& observer) const
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
        typename Lists::const_iterator it = m_lists.find(key);
        return it != m_lists.end() && find(it->second, observer);
    }

    void clear()
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
        if (m_walking == 0) {
            m_lists.clear();
            return;
        }
        for (typename Lists::iterator it = m_lists.begin(); it != m_lists.end(); ++it)
            for (typename std::list<Entry>::iterator e = it->second.begin(); e != it->second.end(); ++e)
                e->removed = true;
        m_dirty = true;
    }

    // Notifies the key's observers in list order. The lock is not held while an observer runs:
    // observers take locks of their own and call into the bus (also into the other map), and
    // other threads may hold those locks while they register. Entries stay in the list while a
    // walk is under way, so the walk's place stays valid between observers.
    void deliver(Key const& key, Event const& event)
    {
        boost::unique_lock<boost::recursive_mutex> lock(m_mutex);
        typename Lists::iterator it = m_lists.find(key);
        if (it == m_lists.end())
            return;
        // Elements of an unordered map stay in place when it rehashes, so the list may be kept
        // while observers add keys.
        std::list<Entry>& list = it->second;
        ++m_walking;
        for (typename std::list<Entry>::iterator e = list.begin(); e != list.end(); ++e) {
            if (e->removed)
                continue;
            // Kept alive through the call even when it is deregistered meanwhile.
            boost::shared_ptr<EventObserver> const observer = e->observer;
            lock.unlock();
            try {
                observer->notifyEvent(event);
            } catch (std::exception const& failure) {
                reportObserverFailure(event, failure.what());
            } catch (...) {
                reportObserverFailure(event, "unknown exception");
            }
            lock.lock();
        }
        if (--m_walking == 0 && m_dirty)
            sweep();
    }

private:
    struct Entry {
        explicit Entry(boost::shared_ptr<EventObserver> const& o) : observer(o), removed(false) {}
        boost::shared_ptr<EventObserver> observer;
        bool removed;
    };
    typedef boost::unordered_map<Key, std::list<Entry>> Lists;

    static bool find(std::list<Entry> const& list, boost::shared_ptr<EventObserver> const& observer)
    {
        for (typename std::list<Entry>::const_iterator e = list.begin(); e != list.end(); ++e)
            if (!e->removed && e->observer.get() == observer.get())
                return true;
        return false;
    }

    void sweep()
    {
        for (typename Lists::iterator it = m_lists.begin(); it != m_lists.end(); ++it)
            for (typename std::list<Entry>::iterator e = it->second.begin(); e != it->second.end();)
                e = e->removed ? it->second.erase(e) : ++e;
        m_dirty = false;
    }

    Lists m_lists;
    mutable boost::recursive_mutex m_mutex;
    int m_walking;
    bool m_dirty;
};

} // namespace

// Everything the bus thread uses lives here, shared by the bus and its thread, so that a bus
// destroyed on its own thread leaves the thread a valid state to finish with.
struct EventHandler::State {
    State() : running(true), exitRegistration(0), ownerEnding(false), exitStops(false), exitStopped(false) {}

    void deliver(std::string const& channel, Event const& event)
    {
        channels.deliver(channel, event);
        types.deliver(static_cast<int32_t>(event.getType()), event);
        if (event.getCompletion())
            event.getCompletion()->signal();
    }

    void push(std::string const& channel, Event const& event)
    {
        EventPayload payload = {channel, event};
        payload.event.setTime(Event::Clock::now());
        queue.push(payload);
    }

    static void run(boost::shared_ptr<State> state)
    {
        Feature::ThreadInfo::setCurrentThreadName("Vesk EventHandler Thread");
        for (;;) {
            if (!state->running.load() && state->queue.empty())
                break;
            boost::shared_ptr<Utils::ThreadSafeQueue<EventPayload>::QueueItem> item = state->queue.pop();
            if (!item)
                continue;
            state->deliver(item->get().channel, item->get().event);
        }
    }

    // The owner's end: the thread delivers what is queued and ends. On the thread itself it is
    // handed over; elsewhere it is joined, or waited for when the exit is stopping it.
    void end()
    {
        bool const onThread = boost::this_thread::get_id() == threadId;
        bool join = false;
        {
            boost::unique_lock<boost::mutex> lock(endLock);
            ownerEnding = true;
            running.store(false);
            queue.stop();
            if (exitStops) {
                while (!onThread && !exitStopped)
                    stopped.wait(lock);
            } else if (onThread) {
                handOverEndingThread(std::move(thread));
            } else {
                join = true;
            }
        }
        if (join)
            thread.join();
        unregisterRunningThread(exitRegistration);
    }

    // The exit's end of a bus still owned: false when the owner is ending it already.
    bool endAtExit()
    {
        {
            boost::lock_guard<boost::mutex> lock(endLock);
            if (ownerEnding)
                return false;
            exitStops = true;
            running.store(false);
            queue.stop();
        }
        // Not under the lock: an observer may let the bus go meanwhile, on the thread.
        if (boost::this_thread::get_id() == threadId)
            handOverEndingThread(std::move(thread));
        else
            thread.join();
        {
            boost::lock_guard<boost::mutex> lock(endLock);
            exitStopped = true;
        }
        stopped.notify_all();
        return true;
    }

    ListenerMap<std::string> channels;
    ListenerMap<int32_t> types;
    boost::atomic<bool> running;
    boost::thread thread;
    boost::thread::id threadId;
    Utils::ThreadSafeQueue<EventPayload> queue;
    uint64_t exitRegistration;
    // Between the owner's end and the exit's: whichever comes first ends the thread.
    boost::mutex endLock;
    boost::condition_variable stopped;
    bool ownerEnding;
    bool exitStops;
    bool exitStopped;
};

EventHandler::EventHandler() : m_state(boost::make_shared<State>())
{
    m_state->thread = boost::thread(boost::bind(&State::run, m_state));
    m_state->threadId = m_state->thread.get_id();
    // The bus may be let go of on its thread, or held until the exit: the process ends the
    // thread before it exits.
    boost::weak_ptr<State> const state = m_state;
    m_state->exitRegistration = registerRunningThread([state] {
        boost::shared_ptr<State> const held = state.lock();
        return held && held->endAtExit();
    });
    ++s_count;
}

EventHandler::~EventHandler()
{
    m_state->end();
    --s_count;
}

void EventHandler::registerListener(Event::EventType type, boost::shared_ptr<EventObserver> observer)
{
    if (observer)
        m_state->types.add(static_cast<int32_t>(type), observer);
}

void EventHandler::registerListener(std::string const& channel, boost::shared_ptr<EventObserver> observer)
{
    if (observer)
        m_state->channels.add(channel, observer);
}

void EventHandler::deregisterListener(Event::EventType type, boost::shared_ptr<EventObserver> observer)
{
    m_state->types.remove(static_cast<int32_t>(type), observer);
}

void EventHandler::deregisterListener(std::string const& channel, boost::shared_ptr<EventObserver> observer)
{
    m_state->channels.remove(channel, observer);
}

void EventHandler::postEvent(std::string const& channel, Event const& event)
{
    boost::shared_ptr<Utils::SynchronizationCondition> const& completion = event.getCompletion();
    if (!completion) {
        m_state->push(channel, event);
        return;
    }
    if (boost::this_thread::get_id() == m_state->threadId) {
        // The bus thread cannot wait for itself.
        Event copy(event);
        copy.setTime(Event::Clock::now());
        m_state->deliver(channel, copy);
        return;
    }
    State* state = m_state.get();
    completion->runAndWait([state, &channel, &event](boost::any const&) { state->push(channel, event); },
                           boost::any());
}

void EventHandler::postEvent(Event const& event) { postEvent(std::string(), event); }

bool EventHandler::isRegisteredListener(Event::EventType type, boost::shared_ptr<EventObserver> observer) const
{
    return m_state->types.contains(static_cast<int32_t>(type), observer);
}

bool EventHandler::isRegisteredListener(std::string const& channel, boost::shared_ptr<EventObserver> observer) const
{
    return m_state->channels.contains(channel, observer);
}

bool EventHandler::hasPendingMessages() const { return !m_state->queue.empty(); }

void EventHandler::removeAllListeners()
{
    m_state->channels.clear();
    m_state->types.clear();
}

bool EventHandler::flushMessages(boost::chrono::milliseconds timeout)
{
    Event::Clock::time_point const deadline = Event::Clock::now() + timeout;
    while (hasPendingMessages() && Event::Clock::now() < deadline)
        boost::this_thread::sleep_until(Event::Clock::now() + boost::chrono::milliseconds(1));
    return !hasPendingMessages();
}

// Flag bits of the amalgamator's state.
namespace {
uint32_t const kFrameDrawn = 1;
uint32_t const kTransitionEnded = 2;
uint32_t const kTransitionSucceeded = 4;
uint32_t const kPageTurnUnderWay = 8;
uint32_t const kNavigationUnderWay = 16;

bool boolData(Event const& event)
{
    bool const* value = boost::any_cast<bool>(&event.getData());
    return value && *value;
}
} // namespace

EventAmalgamator::EventAmalgamator() : m_state(kTransitionEnded | kTransitionSucceeded) {}
EventAmalgamator::EventAmalgamator(EventAmalgamator const& other)
    : EventObserver(other), boost::enable_shared_from_this<EventAmalgamator>(other), m_bus(other.m_bus),
      m_state(other.m_state)
{
}
EventAmalgamator& EventAmalgamator::operator=(EventAmalgamator const& other)
{
    m_bus = other.m_bus;
    m_state = other.m_state;
    return *this;
}
EventAmalgamator::~EventAmalgamator() {}

void EventAmalgamator::setEventHandler(boost::weak_ptr<EventHandler> bus)
{
    m_bus = bus;
    if (boost::shared_ptr<EventHandler> handler = bus.lock()) {
        boost::shared_ptr<EventObserver> self = shared_from_this();
        Event::EventType const watched[] = {Event::eFrameDrawn, Event::eNavigationStart, Event::eNavigationEnd,
                                            Event::ePageTransitionComplete, Event::eTurnToLeftPageStart,
                                            Event::eTurnToRightPageStart};
        for (Event::EventType type : watched)
            handler->registerListener(type, self);
    }
}

void EventAmalgamator::notifyEvent(Event const& event)
{
    Event::EventType const type = event.getType();
    if (!(m_state & kNavigationUnderWay) && (type == Event::eTurnToLeftPageStart || type == Event::eTurnToRightPageStart)) {
        m_state |= kPageTurnUnderWay;
    } else if (!(m_state & kPageTurnUnderWay) && type == Event::eNavigationStart) {
        m_state |= kNavigationUnderWay;
    } else if (((m_state & kPageTurnUnderWay) && type == Event::ePageTransitionComplete)
               || ((m_state & kNavigationUnderWay) && type == Event::eNavigationEnd)) {
        m_state |= kTransitionEnded;
        if (boolData(event))
            m_state |= kTransitionSucceeded;
    } else if (type == Event::eFrameDrawn) {
        m_state |= kFrameDrawn;
    }

    uint32_t const decisive = m_state & ~(kTransitionSucceeded | kPageTurnUnderWay | kNavigationUnderWay);
    if (decisive == (kFrameDrawn | kTransitionEnded)) {
        bool const succeeded = (m_state & kTransitionSucceeded) != 0;
        m_state = 0;
        if (boost::shared_ptr<EventHandler> bus = m_bus.lock())
            bus->postEvent(Event(Event::eContentReady, succeeded));
    }
}

} // namespace Core
} // namespace Vesk
