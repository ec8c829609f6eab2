// What a document view's reader events and queries ask of the page on screen: its pan and
// zoom handler, zoom targets, viewport, contents, position queries and decoration map. The
// defaults answer that the page has none of them.
#ifndef QUOR_SERVICES_PAGEEVENTS_H
#define QUOR_SERVICES_PAGEEVENTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Position.h"
#include "interface/Decorations.h"
#include "interface/ResultCode.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/QuorTransform.h"
#include "render/structure/ClientIterator.h"
#include "render/structure/RectangleBands.h"

namespace quor {

class Container;
class DecorationCollection;
class DecorationTypeRegistry;
class PageResource;
class ReaderEvent;
class RenderDocPage;
class Settings;

// The decorations laid over a page, in order: each with its kind (1-6, or a custom type
// word), whether it is selected, its rectangles in page coordinates before the page's
// transform, its range and the item the adapter gave it (null when none). A note may carry
// text and be attached to a container (then it shows no icon); a rounded-square item keeps
// its rectangles in groups; infoKind is the kind of the item's information record (2: a
// plain highlight rectangle).
//
// A map built from a provider's answers keeps those answers (collections) for as long as it
// lives: each item's decoration points into one of them, and its reference is that record,
// sharing the answer's ownership, so a record handed on stays valid after the map goes. The members go in the order
// settings, page, items, registry, collections, so that the provider's arrays are handed
// back last. A map is filled on the thread that lays its page out and only read afterwards.
class DecorationInfoMap {
public:
    // What an item was made as (infoKind).
    enum ItemKind : int32_t {
        kItemNone = 0,
        // A note's icon or marker rectangle: only its origin follows a transform.
        kItemNote = 1,
        // Rectangles as collected, or none.
        kItemPlain = 2,
        // The union of a graphical highlight's rectangles, with its outline when bordered.
        kItemHighlight = 3,
        // One bounding box per group of a squircle's rectangles, each box its own group.
        kItemSquircle = 4,
    };

    struct Item {
        uint32_t kind = 0;
        bool selected = false;
        std::vector<Rectangle> rects;
        quorsdk::Position start;
        quorsdk::Position end;
        std::shared_ptr<void> reference;
        bool attached = false;
        bool hasText = false;
        std::string text;
        int32_t infoKind = 0;
        std::vector<std::vector<Rectangle>> groups;
        // The provider's record the item was made from, inside one of the map's collections;
        // null for an item made otherwise.
        const ContentDecorationEntry *decoration = nullptr;
        // The container each rectangle was taken from, by index (not owned); rectangles the
        // map computed (unions, bounds, icons) have none, nor do those past the list's end.
        std::vector<const Container *> sources;
        // A bordered highlight's outline: per loop an absolute start point, then relative
        // steps.
        std::vector<PathPoint> outline;

        const ContentDecorationEntry *getDecoration() const { return decoration; }
        const std::vector<Rectangle> &getRects() const { return rects; }

        // New iterators at the first and past the last rectangle, each with one reference that
        // the caller releases; the item must outlive them.
        IClientIterator<Rectangle> *rectsBegin() const { return new ArrayClientIteratorImpl<Rectangle>(rects.data()); }
        IClientIterator<Rectangle> *rectsEnd() const
        {
            return new ArrayClientIteratorImpl<Rectangle>(rects.data() + rects.size());
        }
        // Both corners through the transform; a note moves only its origin, so that its icon
        // keeps its size under zoom.
        Rectangle transformRect(const Rectangle &rect, const QuorTransform &transform) const
        {
            Rectangle mapped = transform.mapRect(rect);
            if (infoKind == kItemNote) mapped.width = rect.width, mapped.height = rect.height;
            return mapped;
        }
        // The rectangle under one of the item's rectangle iterators, through transformRect.
        Rectangle getRect(const IClientIterator<Rectangle> &at, const QuorTransform &transform) const
        {
            return transformRect(*at.get(), transform);
        }
    };

    // Every provider answer the items point into.
    std::vector<std::shared_ptr<DecorationCollection>> collections;
    // The document's custom styles.
    std::shared_ptr<DecorationTypeRegistry> registry;
    std::vector<std::shared_ptr<Item>> items;
    // The page the map was built for; not counted.
    RenderDocPage *page = nullptr;
    std::shared_ptr<const Settings> settings;

    // New iterators at the first and past the last item, each with one reference that the
    // caller releases; callers keep the map alive while they iterate.
    IClientIterator<Item> *begin() const { return new SharedPtrClientIteratorImpl<Item>(items.data()); }
    IClientIterator<Item> *end() const
    {
        return new SharedPtrClientIteratorImpl<Item>(items.data() + items.size());
    }
};

// Zoom gestures of an event over a page.
enum ZoomGesture : int32_t { kZoomGestureNone = 0, kZoomGestureForward = 1, kZoomGestureBackward = 2, kZoomGestureLeave = 3 };

class PageEventServices {
public:
    virtual ~PageEventServices() {}
    // The pan/zoom handler of the page or of a container in it is active.
    virtual bool isZoomed(RenderDocPage &page) = 0;
    // The handler of the page's pan/zoom container; empty without either.
    virtual std::shared_ptr<PanZoomHandler> getPanZoomHandler(RenderDocPage &page) = 0;
    // Which zoom gesture the event is over the page's tree, in left-to-right reading.
    virtual int32_t getZoomGesture(RenderDocPage &page, const ReaderEvent &event) = 0;
    // False when the page holds no viewport.
    virtual bool getViewport(RenderDocPage &page, int32_t out[4]) = 0;
    // A renderer code.
    virtual ResultCode getPositionAt(RenderDocPage &page, float x, float y, int32_t flags,
                                     quorsdk::Position &out) = 0;
    // The content with the id; null when none.
    virtual Container *findContent(RenderDocPage &page, int32_t contentId) = 0;
    // An image content with its resource name set: the name.
    virtual bool getImageResourceName(Container &content, std::string &out) = 0;
    virtual Rectangle getBorderBounds(Container &content) = 0;
    // The key ({container id, ordinal}) of the zoom target under the point.
    virtual bool findZoomTargetAt(RenderDocPage &page, float x, float y, int32_t key[2]) = 0;
    // Empty when the page has no decoration map.
    virtual std::shared_ptr<DecorationInfoMap> getDecorationMap(RenderDocPage &page) = 0;
    virtual std::shared_ptr<PageResource> getPageResource(RenderDocPage &page) = 0;
    // Hands a reader event to the page's interaction handler: whether it was consumed, and
    // the handler's answer byte (1: the page changed and is shown again).
    virtual bool handlePageEvent(RenderDocPage &page, const ReaderEvent &event, uint8_t &answer) = 0;
};

class DefaultPageEventServices : public PageEventServices {
public:
    bool isZoomed(RenderDocPage &) override { return false; }
    std::shared_ptr<PanZoomHandler> getPanZoomHandler(RenderDocPage &) override { return nullptr; }
    int32_t getZoomGesture(RenderDocPage &, const ReaderEvent &) override { return kZoomGestureNone; }
    bool getViewport(RenderDocPage &, int32_t *) override { return false; }
    ResultCode getPositionAt(RenderDocPage &, float, float, int32_t, quorsdk::Position &) override
    {
        return kResultFailure;
    }
    Container *findContent(RenderDocPage &, int32_t) override { return nullptr; }
    bool getImageResourceName(Container &, std::string &) override { return false; }
    Rectangle getBorderBounds(Container &) override { return Rectangle(); }
    bool findZoomTargetAt(RenderDocPage &, float, float, int32_t *) override { return false; }
    std::shared_ptr<DecorationInfoMap> getDecorationMap(RenderDocPage &) override { return nullptr; }
    std::shared_ptr<PageResource> getPageResource(RenderDocPage &) override { return nullptr; }
    bool handlePageEvent(RenderDocPage &, const ReaderEvent &, uint8_t &) override { return false; }
};

}  // namespace quor

#endif
