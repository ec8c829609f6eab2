// Publishes events to the handlers subscribed to their ids. Every operation may be called
// from any thread, also from inside a handler. Handlers are not owned: a handler
// registers itself when it is built and unregisters itself when it goes (EventHandler).
#ifndef TOMECORE_EVENTDISPATCHER_H
#define TOMECORE_EVENTDISPATCHER_H

#include "Event.h"

namespace tomecore {

class EventHandler;

class EventDispatcher {
public:
    virtual ~EventDispatcher() {}
    virtual void publishEvent(const quorsdk::SharedPtr<Event> &aEvent) = 0;
    virtual void subscribe(int aEventId, EventHandler *aHandler) = 0;
    virtual void unsubscribe(int aEventId, EventHandler *aHandler) = 0;
    virtual void registerHandler(EventHandler *aHandler) = 0;
    virtual void unregisterHandler(EventHandler *aHandler) = 0;
};

}  // namespace tomecore

#endif
