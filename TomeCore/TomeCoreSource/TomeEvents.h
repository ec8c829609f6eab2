// The application's events: the id of every event, and the event classes that carry a
// payload. A plain id travels as a tomecore::Event itself. Events are read-only once
// built; subscribers cast the shared pointer to the class of the id and ignore an event
// of another class.
#ifndef TOMECORE_TOMEEVENTS_H
#define TOMECORE_TOMEEVENTS_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "Event.h"
#include "TomeActionProcessor.h"

namespace tomecore {

namespace metrics {
class ProfilerScope;
}

// The undo and redo availability ids (1002 to 1005) are the action processor's.
enum eEventId {
    kEventExit = 0,
    kEventPackage = 1,
    kEventPreview = 2,
    kEventPreviewerClosed = 3,
    kEventNewBook = 4,
    kEventOpenBook = 5,
    kEventCloseBook = 6,
    kEventSaveBook = 7,
    kEventSaveBookAs = 8,
    kEventAbout = 9,
    kEventUndo = 10,
    kEventRedo = 11,
    kEventAddPages = 12,
    kEventDeletePages = 13,
    kEventMovePage = 14,
    kEventGotoPage = 15,
    kEventTogglePagePanel = 16,
    kEventPageSelected = 17,
    kEventScrollStop = 18,
    kEventChangeZoom = 19,
    kEventNextPage = 20,
    kEventPreviousPage = 21,
    kEventExportComplete = 1001,
    kEventConversionComplete = 1006,
    kEventSaveComplete = 1007,
    kEventLoadPage = 1008,
    kEventUnloadPage = 1009,
    kEventGotoPageInternal = 1010,
    kEventPageChanged = 1011,
    kEventRefreshDocument = 1012,
    kEventZoomIn = 1013,
    kEventZoomOut = 1014,
    kEventFitToWindow = 1015,
    kEventFitToWidth = 1016,
    kEventEditStarted = 1017,
    kEventEditFinished = 1018,
    kEventDocViewNavigated = 1019,
    kEventDocChangeInitiated = 1020,
};

// Publishes a new plain event of the id.
void publishPlainEvent(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher, int aId);

}  // namespace tomecore

namespace tomeevents {

// A path to open (UTF-8); empty asks the user for one.
class OpenBookEvent : public tomecore::Event {
public:
    explicit OpenBookEvent(std::string aPath) : Event(tomecore::kEventOpenBook), fPath(std::move(aPath)) {}
    ~OpenBookEvent() override;
    const std::string fPath;
};

// Events whose payload is one page index, zoom value or flag.
template <int Id, class T>
class ValueEvent : public tomecore::Event {
public:
    explicit ValueEvent(T aValue) : Event(Id), fValue(aValue) {}
    const T fValue;
};

class MovePageEvent : public ValueEvent<tomecore::kEventMovePage, int> {
public:
    using ValueEvent::ValueEvent;
    ~MovePageEvent() override;
};
class TogglePagePanelEvent : public ValueEvent<tomecore::kEventTogglePagePanel, bool> {
public:
    using ValueEvent::ValueEvent;
    ~TogglePagePanelEvent() override;
};
class PageSelectedEvent : public ValueEvent<tomecore::kEventPageSelected, int> {
public:
    using ValueEvent::ValueEvent;
    ~PageSelectedEvent() override;
};
class ChangeZoomEvent : public ValueEvent<tomecore::kEventChangeZoom, int> {
public:
    using ValueEvent::ValueEvent;
    ~ChangeZoomEvent() override;
};
class SaveCompleteEvent : public ValueEvent<tomecore::kEventSaveComplete, int> {
public:
    using ValueEvent::ValueEvent;
    ~SaveCompleteEvent() override;
};
class LoadPageEvent : public ValueEvent<tomecore::kEventLoadPage, int> {
public:
    using ValueEvent::ValueEvent;
    ~LoadPageEvent() override;
};
class UnloadPageEvent : public ValueEvent<tomecore::kEventUnloadPage, int> {
public:
    using ValueEvent::ValueEvent;
    ~UnloadPageEvent() override;
};
class GotoPageInternalEvent : public ValueEvent<tomecore::kEventGotoPageInternal, int> {
public:
    using ValueEvent::ValueEvent;
    ~GotoPageInternalEvent() override;
};
class PageChangedEvent : public ValueEvent<tomecore::kEventPageChanged, int> {
public:
    using ValueEvent::ValueEvent;
    ~PageChangedEvent() override;
};

// Status: the workspace export's result code; path: the package written.
class ExportCompleteEvent : public tomecore::Event {
public:
    ExportCompleteEvent(int aStatus, std::string aPath)
        : Event(tomecore::kEventExportComplete), fStatus(aStatus), fPath(std::move(aPath))
    {
    }
    ~ExportCompleteEvent() override;
    const int fStatus;
    const std::string fPath;
};

// Status 0 with the number of pages converted; 1, 6, 7 or 8 on failure (page count 0).
class ConversionCompleteEvent : public tomecore::Event {
public:
    ConversionCompleteEvent(int aStatus, std::string aPath, int aPageCount)
        : Event(tomecore::kEventConversionComplete), fStatus(aStatus), fPageCount(aPageCount),
          fPath(std::move(aPath))
    {
    }
    ~ConversionCompleteEvent() override;
    const int fStatus;
    const int fPageCount;
    const std::string fPath;
};

// A running metrics timer, or none, handed on to whoever stops it.
class DocChangeInitiatedEvent : public tomecore::Event {
public:
    explicit DocChangeInitiatedEvent(boost::shared_ptr<tomecore::metrics::ProfilerScope> aTimer)
        : Event(tomecore::kEventDocChangeInitiated), fTimer(std::move(aTimer))
    {
    }
    ~DocChangeInitiatedEvent() override;
    const boost::shared_ptr<tomecore::metrics::ProfilerScope> fTimer;
};

}  // namespace tomeevents

#endif
