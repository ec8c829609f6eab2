/*
 * Puts a try block around Qt's event delivery and routes aboutToQuit through handleAboutToQuit to
 * the virtual shutdown, so an override runs.
 */
#include "QtApplication.h"

#include <QMessageLogger>

namespace tomeqt {

QtApplication::QtApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    connect(this, &QCoreApplication::aboutToQuit, this, &QtApplication::handleAboutToQuit, Qt::AutoConnection);
}

QtApplication::~QtApplication() {}

bool QtApplication::notify(QObject *aReceiver, QEvent *aEvent)
{
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (const std::exception &e) {
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).critical("Exception thrown:%s", e.what());
        // The parameter is a std::exception by value, so an override gets a sliced copy without
        // the derived type; the original's text is logged beforehand.
        handleException(e);
    }
    return false;
}

void QtApplication::handleException(std::exception) {}

void QtApplication::shutdown()
{
    // Objects handed to deleteLater during tear-down go now, while the loop still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtApplication::handleAboutToQuit() { shutdown(); }

}  // namespace tomeqt
