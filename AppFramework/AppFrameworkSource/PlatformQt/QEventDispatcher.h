// The engine of the application's event dispatch. It keeps the subscriptions and, for
// each registered handler, the thread it registered on. A handler registered on the
// publishing thread is called at once; any other handler gets the event through a queued
// signal on the engine's own thread (the GUI thread), and only while the same
// registration still stands: a handler that unregistered, or another handler built
// later at the same address, never gets it. One plain mutex guards both maps; it is never
// held while a handler runs, so handlers may publish, subscribe and unregister freely.
#ifndef TOMEQT_QEVENTDISPATCHER_H
#define TOMEQT_QEVENTDISPATCHER_H

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <QMetaType>
#include <QObject>
#include <QThread>

#include "Event.h"
#include "EventHandler.h"

Q_DECLARE_METATYPE(quorsdk::SharedPtr<tomecore::Event>)
Q_DECLARE_METATYPE(tomecore::EventHandler *)

namespace tomeqt {

class QEventDispatcher : public QObject {
    Q_OBJECT

public:
    QEventDispatcher();
    ~QEventDispatcher() override;

    virtual void publishEvent(quorsdk::SharedPtr<tomecore::Event> aEvent);
    // A handler must be registered before it subscribes; others are ignored.
    virtual void subscribe(int aEventId, tomecore::EventHandler *aHandler);
    virtual void unsubscribe(int aEventId, tomecore::EventHandler *aHandler);
    // Registering again starts a new registration without subscriptions.
    virtual void registerHandler(tomecore::EventHandler *aHandler);
    virtual void unregisterHandler(tomecore::EventHandler *aHandler);

signals:
    void qtPublishEvent(quorsdk::SharedPtr<tomecore::Event> aEvent, tomecore::EventHandler *aEventHandler,
                        quint64 aRegistration);

public slots:
    void receiveEvent(quorsdk::SharedPtr<tomecore::Event> aEvent, tomecore::EventHandler *aEventHandler,
                      quint64 aRegistration);

private:
    struct EventHandlerData {
        Qt::HANDLE threadId;
        quint64 serial;
        std::set<int> ids;
    };

    void dropSubscriptions(tomecore::EventHandler *aHandler, const EventHandlerData &aData);

    std::mutex fMutex;
    std::map<int, std::set<tomecore::EventHandler *>> fSubscriptions;
    std::map<tomecore::EventHandler *, std::shared_ptr<EventHandlerData>> fRegistrations;
    quint64 fNextSerial = 1;
};

}  // namespace tomeqt

#endif
