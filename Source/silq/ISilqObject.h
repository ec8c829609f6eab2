// The root of the authoring model's wrappers of SDK book objects. A wrapper holds its SDK
// object by a shared pointer and a plain pointer to the book that made it; the book
// outlives it. Every object is handed out in a quorsdk::SharedPtr of its interface.
#ifndef SILQ_ISILQOBJECT_H
#define SILQ_ISILQOBJECT_H

#include "SharedPtr.h"
#include "SilqError.h"

#define SILQ_EXPORT __attribute__((visibility("default")))

namespace quorsdk {
class IUlxObject;
}

namespace silq {

class ISilqObject {
public:
    SILQ_EXPORT virtual ~ISilqObject();
    // Enters the wrapped object into its book's object cache (and marks it changed): 0, or
    // kError_RegisterFailed when the SDK refuses or there is no object.
    SILQ_EXPORT virtual Error registerMe();
    // Marks the wrapped object changed, so that the next save writes it.
    SILQ_EXPORT virtual void markAsDirty();
    // The wrapped object, sharing ownership; empty when there is none.
    virtual quorsdk::SharedPtr<quorsdk::IUlxObject> getUlxObject() = 0;
};

}  // namespace silq

#endif
