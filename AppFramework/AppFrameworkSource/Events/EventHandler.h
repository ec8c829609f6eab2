// Base of every event receiver. The constructor registers the handler with the
// dispatcher on the constructing thread, which is the thread its handleEvent runs on for
// events published there (others arrive on the dispatcher's thread); the destructor
// unregisters it, after which no queued event reaches it.
#ifndef TOMECORE_EVENTHANDLER_H
#define TOMECORE_EVENTHANDLER_H

#include "Event.h"
#include "EventDispatcher.h"

namespace tomecore {

class EventHandler {
public:
    explicit EventHandler(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher);
    virtual ~EventHandler();
    virtual void handleEvent(quorsdk::SharedPtr<Event> aEvent) = 0;

    quorsdk::SharedPtr<EventDispatcher> getDispatcher() const { return fDispatcher; }

    EventHandler(const EventHandler &) = delete;
    EventHandler &operator=(const EventHandler &) = delete;

private:
    quorsdk::SharedPtr<EventDispatcher> fDispatcher;
};

}  // namespace tomecore

#endif
