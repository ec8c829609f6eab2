// The editor's top-level window. It never closes on a close request: the request becomes
// the exit event, and the controller decides whether and when the program ends.
#ifndef TOMEQT_TOMEMAINWINDOW_H
#define TOMEQT_TOMEMAINWINDOW_H

#include <QMainWindow>

#include "EventDispatcher.h"

namespace tomeqt {

class TomeMainWindow : public QMainWindow {
public:
    explicit TomeMainWindow(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher);
    ~TomeMainWindow() override;

protected:
    void closeEvent(QCloseEvent *aEvent) override;

private:
    quorsdk::SharedPtr<tomecore::EventDispatcher> fDispatcher;
};

}  // namespace tomeqt

#endif
