// Observers of a book and the notifier that tells them of the book's events.
#ifndef QUORSDK_IBOOKNOTIFIER_H
#define QUORSDK_IBOOKNOTIFIER_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

// Event types with a fixed meaning.
enum {
    kBookEventContainerAttached = 0,  // value: the attach result
    kBookEventAll = 1,                // in an observer's list: every event type
};

class QUORSDK_API IBookObserver {
public:
    virtual ~IBookObserver() {}
    // The answer is not looked at.
    virtual int32_t onBookEvent(int32_t value, int32_t eventType) = 0;
};

class QUORSDK_API IBookNotifier {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IBookNotifier() {}
    // 0; 1 for an empty observer; 3 when the same object is registered already (its first
    // list stays in force).
    virtual int addObserver(SharedPtr<IBookObserver> observer, Vector<int32_t> &eventTypes) = 0;
    // 0; 13 when the object is not registered.
    virtual int removeObserver(SharedPtr<IBookObserver> observer) = 0;
    // Calls each observer whose list holds the type or 1, once, on this thread; 0.
    virtual int notify(int32_t value, int32_t eventType) = 0;
};

}  // namespace quorsdk

#endif
