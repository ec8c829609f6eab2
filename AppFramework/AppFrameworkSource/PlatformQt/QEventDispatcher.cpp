/*
 * Routes events to subscribed handlers by thread: publishEvent calls those of its own thread
 * directly and emits a signal for the others, which receiveEvent checks against the registration
 * before calling. The subscriptions map event ids to handlers, while each registration holds the
 * reverse set of ids, so both sides must change together under the mutex.
 */
#include "QEventDispatcher.h"

namespace tomeqt {

using tomecore::Event;
using tomecore::EventHandler;

QEventDispatcher::QEventDispatcher() : QObject(nullptr)
{
    // A queued connection copies its arguments through Qt's meta-type system, so both types must
    // be registered under the names used in the signal.
    qRegisterMetaType<quorsdk::SharedPtr<tomecore::Event>>("quorsdk::SharedPtr<tomecore::Event>");
    qRegisterMetaType<tomecore::EventHandler *>("tomecore::EventHandler*");
    // The choice falls at each emit: from another thread receiveEvent is queued to this object's
    // thread, from this object's own thread it runs at once.
    connect(this, &QEventDispatcher::qtPublishEvent, this, &QEventDispatcher::receiveEvent, Qt::AutoConnection);
}

QEventDispatcher::~QEventDispatcher() {}

void QEventDispatcher::publishEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent) return;
    aEvent->log();
    std::unique_lock<std::mutex> lock(fMutex);
    const auto found = fSubscriptions.find(aEvent->getId());
    if (found == fSubscriptions.end()) return;
    // Iterates over a copy, since a handler may change the subscriptions while the lock is
    // released.
    const std::set<EventHandler *> handlers = found->second;
    const Qt::HANDLE current = QThread::currentThreadId();
    for (EventHandler *handler : handlers) {
        const auto reg = fRegistrations.find(handler);
        if (reg == fRegistrations.end()) continue;  // unregistered meanwhile
        const Qt::HANDLE thread = reg->second->threadId;
        const quint64 serial = reg->second->serial;
        // The mutex is not recursive: a handler that subscribes or publishes from handleEvent
        // would deadlock if it were still held.
        lock.unlock();
        if (thread == current) handler->handleEvent(aEvent);
        else emit qtPublishEvent(aEvent, handler, serial);
        lock.lock();
    }
}

void QEventDispatcher::receiveEvent(quorsdk::SharedPtr<Event> aEvent, EventHandler *aEventHandler,
                                    quint64 aRegistration)
{
    {
        std::lock_guard<std::mutex> lock(fMutex);
        const auto reg = fRegistrations.find(aEventHandler);
        // The serial tells apart two registrations at one address: an event emitted for serial 4
        // is dropped if the handler has since registered again as 9.
        if (reg == fRegistrations.end() || reg->second->serial != aRegistration) return;
    }
    aEventHandler->handleEvent(aEvent);
}

void QEventDispatcher::subscribe(int aEventId, EventHandler *aHandler)
{
    std::lock_guard<std::mutex> lock(fMutex);
    const auto reg = fRegistrations.find(aHandler);
    if (reg == fRegistrations.end()) return;
    fSubscriptions[aEventId].insert(aHandler);
    reg->second->ids.insert(aEventId);
}

void QEventDispatcher::unsubscribe(int aEventId, EventHandler *aHandler)
{
    std::lock_guard<std::mutex> lock(fMutex);
    const auto found = fSubscriptions.find(aEventId);
    if (found != fSubscriptions.end()) {
        found->second.erase(aHandler);
        if (found->second.empty()) fSubscriptions.erase(found);
    }
    const auto reg = fRegistrations.find(aHandler);
    if (reg != fRegistrations.end()) reg->second->ids.erase(aEventId);
}

// The caller must hold the mutex and then replace or erase the registration, because its id set is
// left as it was.
void QEventDispatcher::dropSubscriptions(EventHandler *aHandler, const EventHandlerData &aData)
{
    for (int id : aData.ids) {
        const auto found = fSubscriptions.find(id);
        if (found == fSubscriptions.end()) continue;
        found->second.erase(aHandler);
        if (found->second.empty()) fSubscriptions.erase(found);
    }
}

void QEventDispatcher::registerHandler(EventHandler *aHandler)
{
    std::lock_guard<std::mutex> lock(fMutex);
    const auto old = fRegistrations.find(aHandler);
    // Has to come before the new data goes in, whose empty id set could no longer lead to the old
    // subscriptions.
    if (old != fRegistrations.end()) dropSubscriptions(aHandler, *old->second);
    auto data = std::make_shared<EventHandlerData>();
    data->threadId = QThread::currentThreadId();
    data->serial = fNextSerial++;
    fRegistrations[aHandler] = data;
}

void QEventDispatcher::unregisterHandler(EventHandler *aHandler)
{
    std::lock_guard<std::mutex> lock(fMutex);
    const auto reg = fRegistrations.find(aHandler);
    if (reg == fRegistrations.end()) return;
    dropSubscriptions(aHandler, *reg->second);
    fRegistrations.erase(reg);
}

}  // namespace tomeqt
