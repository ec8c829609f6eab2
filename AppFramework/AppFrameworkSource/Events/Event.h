// Application events: an integer id plus the data of a subclass. Events are created with
// new, held by quorsdk::SharedPtr and read-only once published, so that handlers on
// different threads may hold one at the same time.
#ifndef TOMECORE_EVENT_H
#define TOMECORE_EVENT_H

#include "SharedPtr.h"

namespace tomecore {

class Event {
public:
    explicit Event(int aId) : fId(aId) {}
    virtual ~Event();
    // Writes "Received event: <id>" to the log at DEBUG level.
    virtual void log() const;

    int getId() const { return fId; }

private:
    const int fId;
};

typedef quorsdk::SharedPtr<Event> EventPtr;

}  // namespace tomecore

#endif
