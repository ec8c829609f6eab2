/*
 * Passes each call on to the engine that the constructor hands to QtObject, adding no locking or
 * state of its own. Thread choice and registration rules are therefore the engine's.
 */
#include "QtEventDispatcher.h"

#include "QEventDispatcher.h"

namespace tomeqt {

QtEventDispatcher::QtEventDispatcher() : QtObject(new QEventDispatcher) {}

QtEventDispatcher::~QtEventDispatcher() {}

// The static_cast relies on the constructor having passed a QEventDispatcher. The result may be
// null, so each caller tests it and does nothing without an engine.
QEventDispatcher *QtEventDispatcher::engine() const { return static_cast<QEventDispatcher *>(getQObject()); }

void QtEventDispatcher::publishEvent(const quorsdk::SharedPtr<tomecore::Event> &aEvent)
{
    if (QEventDispatcher *e = engine()) e->publishEvent(aEvent);
}

void QtEventDispatcher::subscribe(int aEventId, tomecore::EventHandler *aHandler)
{
    if (QEventDispatcher *e = engine()) e->subscribe(aEventId, aHandler);
}

void QtEventDispatcher::unsubscribe(int aEventId, tomecore::EventHandler *aHandler)
{
    if (QEventDispatcher *e = engine()) e->unsubscribe(aEventId, aHandler);
}

void QtEventDispatcher::registerHandler(tomecore::EventHandler *aHandler)
{
    if (QEventDispatcher *e = engine()) e->registerHandler(aHandler);
}

void QtEventDispatcher::unregisterHandler(tomecore::EventHandler *aHandler)
{
    if (QEventDispatcher *e = engine()) e->unregisterHandler(aHandler);
}

}  // namespace tomeqt
