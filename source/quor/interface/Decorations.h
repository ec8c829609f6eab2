// Decorations as the adapter hands them to a document: entries over position ranges, the
// adapter's provider of them, the document's listener for their changes, the listener of
// reader events over them, and the sources of custom decoration styles.
#ifndef QUOR_INTERFACE_DECORATIONS_H
#define QUOR_INTERFACE_DECORATIONS_H

#include <cstdint>

#include "Position.h"
#include "PropertyList.h"
#include "SharedPtr.h"

namespace quor {

struct ContentDecorationEntry {
    char *payload = nullptr;  // may be null
    quorsdk::Position start;
    quorsdk::Position end;
    uint32_t type = 0;
};

class IContentDecorationListener {
public:
    virtual void decorationsChanged(const ContentDecorationEntry *first, int32_t firstCount,
                                    const ContentDecorationEntry *second, int32_t secondCount) = 0;
    virtual void decorationsReset() = 0;

protected:
    virtual ~IContentDecorationListener() {}
};

class IContentDecorationDataProvider {
public:
    virtual ~IContentDecorationDataProvider() {}
    // The decorations of the range as a new array (freed with freeDecorations); the count.
    virtual int32_t getDecorations(const quorsdk::Position &start, const quorsdk::Position &end,
                                   ContentDecorationEntry **out) = 0;
    virtual void setListener(IContentDecorationListener *listener) = 0;
    virtual void freeDecorations(ContentDecorationEntry *entries, int32_t count) = 0;
};

class ReaderEvent;

// Told of the reader events over decorations: true when the event was consumed.
class IContentDecorationEventListener {
public:
    virtual ~IContentDecorationEventListener() {}
    virtual bool onDecorationEvent(const ContentDecorationEntry &decoration, const ReaderEvent &event) = 0;
};

// Where a custom decoration type takes its style from.
class IDecorationStyleSource {
public:
    virtual ~IDecorationStyleSource() {}
    virtual quorsdk::SharedPtr<quorsdk::__PropertyList> getStyle() = 0;
};

}  // namespace quor

#endif
