#include "QtObject.h"

namespace tomeqt {

QtObject::QtObject(QObject *aObject) : fObject(aObject) {}

QtObject::~QtObject()
{
    if (fObject) fObject->deleteLater();
}

QObject *QtObject::getQObject() const { return fObject.data(); }

}  // namespace tomeqt
