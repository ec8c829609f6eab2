/*
 * Publishes events that are just an id, and defines the destructors of the event classes with a
 * payload. Under the Itanium C++ ABI these out-of-line definitions anchor each class's vtable and
 * type information in this one object file.
 */
#include "TomeEvents.h"

#include "EventDispatcher.h"

namespace tomecore {

void publishPlainEvent(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher, int aId)
{
    // Without a dispatcher no event is created and the call has no effect.
    if (aDispatcher) aDispatcher->publishEvent(quorsdk::SharedPtr<Event>(new Event(aId)));
}

}  // namespace tomecore

namespace tomeevents {

OpenBookEvent::~OpenBookEvent() {}
MovePageEvent::~MovePageEvent() {}
TogglePagePanelEvent::~TogglePagePanelEvent() {}
PageSelectedEvent::~PageSelectedEvent() {}
ChangeZoomEvent::~ChangeZoomEvent() {}
SaveCompleteEvent::~SaveCompleteEvent() {}
LoadPageEvent::~LoadPageEvent() {}
UnloadPageEvent::~UnloadPageEvent() {}
GotoPageInternalEvent::~GotoPageInternalEvent() {}
PageChangedEvent::~PageChangedEvent() {}
ExportCompleteEvent::~ExportCompleteEvent() {}
ConversionCompleteEvent::~ConversionCompleteEvent() {}
DocChangeInitiatedEvent::~DocChangeInitiatedEvent() {}

}  // namespace tomeevents
