/*
 * Logs events by id and ties each handler's registration to its lifetime; with an empty dispatcher
 * pointer, both registration calls are skipped.
 */
#include "Event.h"

#include "EventHandler.h"
#include "Logger.h"

namespace tomecore {

Event::~Event() {}

void Event::log() const { logDebug("Received event: %d", fId); }

EventHandler::EventHandler(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) : fDispatcher(aDispatcher)
{
    if (fDispatcher) fDispatcher->registerHandler(this);
}

EventHandler::~EventHandler()
{
    if (fDispatcher) fDispatcher->unregisterHandler(this);
    fDispatcher.reset();
}

}  // namespace tomecore
