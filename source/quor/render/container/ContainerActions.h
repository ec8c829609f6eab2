// Reader events turned into actions on the content, and the images contents show: the
// action key of an event for a container, following a container's link, one reader event
// dispatched to a page under the page's lock, and the image object made for a resource.
#ifndef QUOR_RENDER_CONTAINER_CONTAINERACTIONS_H
#define QUOR_RENDER_CONTAINER_CONTAINERACTIONS_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "render/container/HitResult.h"

namespace quorsdk {
class IDigitalBook;
class __PropertyList;
}

namespace quor {

class Container;
class ReaderEvent;
class RenderDocPage;
class VariableQualityImage;
struct TiledImageSizes;

// The property an event asks of a container. Callers compare keys by identity: the
// activate key names `activate`; the left-zone, right-zone and no-action keys name no
// property (0), so a look-up with them finds nothing.
struct EventActionKey {
    quorsdk::SymbolID property;
};
const EventActionKey &activateActionKey();
const EventActionKey &leftZoneActionKey();
const EventActionKey &rightZoneActionKey();
const EventActionKey &noActionKey();

// A tap (kind 3) whose event point lies in the left or right quarter of the container's
// page gives that zone's key, elsewhere (or off a page) none; a double tap (kind 4) activate; another event with
// a direction the zone its horizontal move comes from (left for a move to the right).
const EventActionKey &getEventActionProperty(const HitRequest &request, const Container &container);

// Ordinals above this are ignored: a crafted one must not size a vector.
const int32_t kMaxOrdinal = 100000;
// Stores the value at entry n - 1 of the reading order of ordinals (grown to n
// entries when shorter) for an ordinal n (a number, truncated) from 1 to kMaxOrdinal;
// false, and nothing changes, for any other value.
template <class T>
bool storeOrdinal(std::vector<T> &out, const quorsdk::PropertyValue &ordinal, const T &value)
{
    if (!ordinal.isNumeric()) return false;
    const int32_t n = ordinal.getInt();
    if (n < 1 || n > kMaxOrdinal) return false;
    const size_t index = static_cast<size_t>(n) - 1;
    if (index >= out.size()) out.resize(index + 1);
    out[index] = value;
    return true;
}

// What following a link gave: handled is 1 when the link went somewhere.
struct LinkResult {
    uint32_t words[2] = {0, 0};
    uint8_t handled = 0;
    uint8_t flags[3] = {0, 0, 0};

    // As a hit to merge: found when handled, naming no content.
    HitResult asHitResult() const;
};

// The request follows links: a single tap. The touch, the clicks of a double tap, holds,
// drags and hovers over a link do not follow it (again).
bool followsLinks(const HitRequest &request);
// Follows the container's `link_to` (inherited values count) for a request that follows
// links; all zero without one or for any other request.
LinkResult activateLink(Container &container, const HitRequest &request);
// Resolves the target (an anchor id) in the container's book: an anchor with a position
// moves the container's view there (handled: the view's answer); one without a position
// hands its `uri` unchanged to the view's link callbacks (before, then go; handled 1).
// Nothing is handled for an unknown anchor, an anchor without either, or a container off
// a view.
LinkResult followLink(Container &container, const quorsdk::PropertyValue &target);

// The object behind a document page that reader events are dispatched to: its page
// container, a recursive lock around the page's hit tests, a busy byte, the page record's
// flag byte and the object that performs a hit.
class PageEventSource {
public:
    virtual ~PageEventSource() {}
    virtual std::shared_ptr<RenderDocPage> getPageContainer() = 0;
    std::recursive_mutex &pageLock() { return m_lock; }
    std::atomic<uint8_t> &busyFlag() { return m_busy; }
    // The record's flag byte takes the value.
    virtual void setRecordFlag(uint8_t value) = 0;
    // Performs the hit's object with its word.
    virtual void performHit(Container &object, uint32_t word) = 0;

private:
    std::recursive_mutex m_lock;
    std::atomic<uint8_t> m_busy{0};
};

// The event as a hit request on the page: a positional event at its point (a double tap on
// a page with a pan/zoom container at the content point under it), any other on the
// page's content. True when something answered.
bool hitTestPageEvent(RenderDocPage &page, const ReaderEvent &event, HitRequest &request);

// Hit-tests the event under the source's lock, then, with the lock released, applies the
// hit's requests: a redraw clears the busy byte and refreshes the page's render image, the
// second flag gives the record the third, a named object is performed. Empty without a
// source or a page.
HitResult dispatchPageEvent(PageEventSource *source, const ReaderEvent &event);

// The image object of the book's resource: none for the format `null` (the default), a
// tiled image for `pdf`, else a variable-quality image at the device scale.
std::shared_ptr<VariableQualityImage> createImageForResource(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource,
                                                             const TiledImageSizes &sizes);

}  // namespace quor

#endif
