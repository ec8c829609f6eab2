// Base of every wrapper of a Qt object: holds the object and, when the wrapper goes, has
// it deleted by its own thread's event loop (deleteLater), never inside a call that may
// still be using it; with no application left, on its own thread, at once.
#ifndef TOMEQT_QTOBJECT_H
#define TOMEQT_QTOBJECT_H

#include <QObject>
#include <QPointer>

namespace tomeqt {

class QtObject {
public:
    explicit QtObject(QObject *aObject);
    virtual ~QtObject();
    // Null once the object has been deleted by someone else.
    virtual QObject *getQObject() const;

    QtObject(const QtObject &) = delete;
    QtObject &operator=(const QtObject &) = delete;

private:
    QPointer<QObject> fObject;
};

}  // namespace tomeqt

#endif
