#include "QtObject.h"

#include <QCoreApplication>
#include <QThread>

namespace tomeqt {

QtObject::QtObject(QObject *aObject) : fObject(aObject) {}

QtObject::~QtObject()
{
    if (!fObject) return;
    // Without an application no event loop will ever delete it: it goes now, on its thread.
    if (!QCoreApplication::instance() && fObject->thread() == QThread::currentThread()) delete fObject.data();
    else fObject->deleteLater();
}

QObject *QtObject::getQObject() const { return fObject.data(); }

}  // namespace tomeqt
