#pragma once

#include <Vesk/Core/Event.h>
#include <Vesk/Core/Export.h>

#include <boost/atomic.hpp>
#include <boost/chrono.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <string>

namespace Vesk {
namespace Core {

// A view's event bus. Events posted from any thread are delivered one at a time, in posting
// order, on the bus's own thread: first to the observers of the event's channel, then to the
// observers of its type, each list in registration order. Observers are compared by pointer.
//
// An observer that throws is reported ("ERROR:  ...") and the delivery goes on. Observers may
// register and deregister from inside notifyEvent: an observer appended to the list being
// delivered gets the event too; one deregistered is not notified again and leaves the list
// after the walk. A synchronous event posted on the bus thread itself is delivered at once.
// The destructor delivers what is queued; run on the bus thread it lets the thread finish on
// its own. The process ends the thread of a bus still owned at exit the same way, and waits
// for one ending on its own thread, before the statics made before the bus are destroyed.
class VESK_CORE_API EventHandler : private boost::noncopyable {
public:
    // The number of live buses.
    static boost::atomic<int> s_count;

    EventHandler();
    virtual ~EventHandler();

    // Registering an observer twice under one key has no effect.
    virtual void registerListener(Event::EventType type, boost::shared_ptr<EventObserver> observer);
    virtual void registerListener(std::string const& channel, boost::shared_ptr<EventObserver> observer);
    virtual void deregisterListener(Event::EventType type, boost::shared_ptr<EventObserver> observer);
    virtual void deregisterListener(std::string const& channel, boost::shared_ptr<EventObserver> observer);
    // Queues the event for the channel's and the type's observers. A synchronous event returns
    // only after every one of them has returned.
    virtual void postEvent(std::string const& channel, Event const& event);
    // The same with the empty channel name.
    virtual void postEvent(Event const& event);
    virtual bool isRegisteredListener(Event::EventType type, boost::shared_ptr<EventObserver> observer) const;
    virtual bool isRegisteredListener(std::string const& channel, boost::shared_ptr<EventObserver> observer) const;
    // True while a posted event has not finished its delivery.
    virtual bool hasPendingMessages() const;
    virtual void removeAllListeners();
    // Waits (polling every millisecond) until nothing is pending or the time-out has passed;
    // true when nothing is pending.
    virtual bool flushMessages(boost::chrono::milliseconds timeout);

    struct State;

private:
    boost::shared_ptr<State> m_state;
};

// Watches for the end of a page turn or navigation together with a drawn frame and then posts
// one eContentReady event. Always held through a shared pointer; holds its bus weakly.
class VESK_CORE_API EventAmalgamator : public EventObserver, public boost::enable_shared_from_this<EventAmalgamator> {
public:
    EventAmalgamator();
    EventAmalgamator(EventAmalgamator const& other);
    EventAmalgamator& operator=(EventAmalgamator const& other);

    void notifyEvent(Event const& event) override;
    ~EventAmalgamator() override;
    // Stores the bus and registers for the types it watches.
    virtual void setEventHandler(boost::weak_ptr<EventHandler> bus);

private:
    boost::weak_ptr<EventHandler> m_bus;
    uint32_t m_state;
};

} // namespace Core
} // namespace Vesk
