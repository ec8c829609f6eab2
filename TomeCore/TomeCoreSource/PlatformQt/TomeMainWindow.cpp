/*
 * Publishes the exit event for each close request, ignoring the request first because Qt hides a
 * window whose close event stays accepted.
 */
#include "TomeMainWindow.h"

#include <QCloseEvent>

#include "TomeEvents.h"

namespace tomeqt {

TomeMainWindow::TomeMainWindow(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
    : QMainWindow(nullptr), fDispatcher(aDispatcher)
{
}

TomeMainWindow::~TomeMainWindow() {}

void TomeMainWindow::closeEvent(QCloseEvent *aEvent)
{
    aEvent->ignore();
    tomecore::publishPlainEvent(fDispatcher, tomecore::kEventExit);
}

}  // namespace tomeqt
