// The application's event dispatcher: forwards each operation to a QEventDispatcher
// created with it (on the creating thread, which should be the GUI thread) and deleted
// later by that thread's event loop when the adapter goes.
#ifndef TOMEQT_QTEVENTDISPATCHER_H
#define TOMEQT_QTEVENTDISPATCHER_H

#include "EventDispatcher.h"
#include "QtObject.h"

namespace tomeqt {

class QEventDispatcher;

class QtEventDispatcher : public QtObject, public tomecore::EventDispatcher {
public:
    QtEventDispatcher();
    ~QtEventDispatcher() override;

    void publishEvent(const quorsdk::SharedPtr<tomecore::Event> &aEvent) override;
    void subscribe(int aEventId, tomecore::EventHandler *aHandler) override;
    void unsubscribe(int aEventId, tomecore::EventHandler *aHandler) override;
    void registerHandler(tomecore::EventHandler *aHandler) override;
    void unregisterHandler(tomecore::EventHandler *aHandler) override;

private:
    QEventDispatcher *engine() const;
};

}  // namespace tomeqt

#endif
