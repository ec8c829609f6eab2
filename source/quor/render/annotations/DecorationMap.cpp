/*
 * Turns a provider's decorations over a page's position range into items with the geometry to draw
 * them, and passes reader events on to a decoration listener. decorationSourceOf gathers what a
 * page's document offers, buildDecorationMap queries it, and MapBuilder makes at most one item per
 * entry, in the order answered. Items point into the provider's array, so the map holds the
 * collection that owns it. dispatchDecorationEvent works apart from the building and keeps its
 * hover state in the caller's last entry.
 */
#include "render/annotations/DecorationMap.h"

#include <vector>

#include "interface/Document.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"
#include "render/annotations/DecorationCollection.h"
#include "render/container/RangeRects.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/structure/RectangleBands.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/SquircleGeometry.h"
#include "services/DecorationTypes.h"
#include "services/Services.h"

namespace quor {
namespace {

typedef DecorationInfoMap::Item Item;

enum : int32_t { kNotesIcon = 8, kSnapshotNotesIcon = 9 };
const uint32_t kTextLineKind = 10;

// One pass over a provider's answer for one page.
class MapBuilder {
public:
    MapBuilder(RenderDocPage &page, const DecorationSource &source, const quorsdk::Position &first,
               const quorsdk::Position &last, DecorationInfoMap &map)
        : m_page(page), m_source(source), m_first(first), m_last(last), m_map(map)
    {
        // Rectangles come in the coordinates the page's decorations are drawn from.
        page.getTransformToRoot().inverted(m_toPage);
    }

    void add(const std::shared_ptr<DecorationCollection> &collection)
    {
        for (const ContentDecorationEntry &entry : *collection) addEntry(collection, entry);
    }

private:
    void addEntry(const std::shared_ptr<DecorationCollection> &collection, const ContentDecorationEntry &entry)
    {
        uint32_t type = entry.type;
        // Types 1 to 6 are taken as they are; another, say 7, is resolved through the registry, or
        // becomes 0 without one. Only this local value changes: the item's kind stays the entry's
        // own type.
        if (type < 1 || type > 6) type = m_source.registry ? resolveCustomDecorationType(*m_source.registry, type) : 0;
        // Tested after resolving, so a listed category also drops the custom types that resolve to
        // it.
        if (m_source.settings && m_source.settings->styleIndexSet().count(type)) return;
        std::shared_ptr<Item> item;
        switch (type) {
        case kDecorationNote:
            // In the icon mode the note gets a standard icon beside its end; otherwise it needs a
            // marker on the page at exactly that end and gets no item without one.
            item = m_page.getLayoutMode() == kPageWithNoteIcons ? noteAtIcon(entry, kNotesIcon) : noteAtMarker(entry);
            break;
        case kDecorationSnapshotNote: item = noteAtIcon(entry, kSnapshotNotesIcon); break;
        case kDecorationHighlight:
        case kDecorationCustom1:
        case kDecorationCustom2:
        case kDecorationCustom4: item = highlight(entry); break;
        case kDecorationCustom3: item = squircle(entry); break;
        // Listed in the map without rectangles, since there is nothing to place.
        case kDecorationUngeometric: item = makeItem(DecorationInfoMap::kItemPlain); break;
        default: break;
        }
        if (!item) return;
        item->kind = entry.type;
        item->start = entry.start;
        item->end = entry.end;
        // An address inside the provider's array, not a copy. Calling release on the collection
        // would leave it pointing into an array already handed back, even while the reference
        // below is held.
        item->decoration = &entry;
        // Keeps the record's array for whoever holds on to the item's reference.
        item->reference = std::shared_ptr<void>(collection, const_cast<ContentDecorationEntry *>(&entry));
        m_map.items.push_back(item);
    }

    static std::shared_ptr<Item> makeItem(int32_t kind)
    {
        std::shared_ptr<Item> item = std::make_shared<Item>();
        item->infoKind = kind;
        return item;
    }

    // The range's rectangles with their containers; with clip, ends off the page are moved to
    // the page's range. False unless the page answers them.
    bool collect(const quorsdk::Position &start, const quorsdk::Position &end, bool clip, std::vector<RectInfo> &out)
    {
        // Each end is tested by itself: for a highlight that starts a page earlier and ends here,
        // from becomes m_first and to stays the entry's end. With both ends off the page the whole
        // page range is taken, which relies on the provider answering only decorations that
        // overlap it.
        const quorsdk::Position &from = clip && !m_page.containsPosition(start) ? m_first : start;
        const quorsdk::Position &to = clip && !m_page.containsPosition(end) ? m_last : end;
        return collectRangeRects(from, to, m_toPage, &m_page, out, nullptr, nullptr) == kResultSuccess;
    }

    // withSources is for rectangles straight from collect, whose info is read as a container's
    // address; source i then belongs to rectangle i. Merged rectangles are taken without sources.
    static void takeRects(Item &item, const std::vector<RectInfo> &rects, bool withSources)
    {
        item.rects.reserve(rects.size());
        if (withSources) item.sources.reserve(rects.size());
        for (const RectInfo &r : rects) {
            item.rects.push_back(r.rect);
            if (withSources) item.sources.push_back(reinterpret_cast<const Container *>(r.info));
        }
    }

    std::shared_ptr<Item> highlight(const ContentDecorationEntry &entry)
    {
        std::vector<RectInfo> rects;
        if (!collect(entry.start, entry.end, true, rects)) return nullptr;
        // Plain highlights keep every rectangle separate and need no style, so a missing registry
        // matters only further down.
        if (!m_source.graphicalHighlights) {
            std::shared_ptr<Item> item = makeItem(DecorationInfoMap::kItemPlain);
            takeRects(*item, rects, true);
            return item;
        }
        // The record's own word names its style, not the category it resolved to.
        DecorationTypeRegistry::Style style = m_source.registry ? m_source.registry->find(entry.type)
                                                                : DecorationTypeRegistry::Style();
        // A missing registry ends here too: a graphical highlight without a style gets no item,
        // although its rectangles were found.
        if (!style) return nullptr;
        std::shared_ptr<Item> item = makeItem(DecorationInfoMap::kItemHighlight);
        std::vector<RectInfo> merged;
        const bool bordered = readHighlightStyle(style.get()).borderWeight > 0;
        ClientIteratorRectInfoImpl begin(rects.data()), end(rects.data() + rects.size());
        // The outline is requested only for a style with a border; at weight 0 a null goes in and
        // the item's outline stays as it was made.
        mergeRectangleRange(begin, end, &merged, bordered ? &item->outline : nullptr);
        takeRects(*item, merged, false);
        return item;
    }

    // Reduces the rectangles to bands and the bands to boxes, and draws on the boxes alone. No
    // boxes means no item, whereas a plain highlight gets one even with an empty list of
    // rectangles.
    std::shared_ptr<Item> squircle(const ContentDecorationEntry &entry)
    {
        std::vector<RectInfo> rects;
        if (!collect(entry.start, entry.end, true, rects)) return nullptr;
        std::vector<RectBand> bands;
        ClientIteratorRectInfoImpl begin(rects.data()), end(rects.data() + rects.size());
        splitIntoBands(begin, end, bands);
        std::vector<Rectangle> boxes;
        bandRunBounds(bands, boxes);
        if (boxes.empty()) return nullptr;
        std::shared_ptr<Item> item = makeItem(DecorationInfoMap::kItemSquircle);
        item->rects = boxes;
        // Group i holds just box i, so three boxes give three groups of one.
        for (const Rectangle &box : boxes) item->groups.push_back(std::vector<Rectangle>(1, box));
        return item;
    }

    // The icon after the range's end, its bottom on the end's baseline on a text line when
    // highlights are plain, else its top at the end's top. The standard icons have no
    // offsets of their own.
    std::shared_ptr<Item> noteAtIcon(const ContentDecorationEntry &entry, int32_t icon)
    {
        float width = 0, height = 0;
        if (!services().graphics->getStandardIconSize(icon, width, height)) return nullptr;
        // Only the page that holds the end gets the icon. Clipping the end instead would move it
        // to the page's last position and put an icon on every earlier page the note covers.
        if (!m_page.containsPosition(entry.end)) return nullptr;
        std::vector<RectInfo> rects;
        if (!collect(entry.end, entry.end, false, rects) || rects.empty()) return nullptr;
        const Rectangle &at = rects.back().rect;
        const Container *source = reinterpret_cast<const Container *>(rects.back().info);
        float y = at.y;
        if (!m_source.graphicalHighlights && source && source->getKind() == kTextLineKind) {
            const TextLine *line = dynamic_cast<const TextLine *>(source);
            // For a rectangle at y 100 with height 20 and an icon 12 high this is 100 + 20 - 12 =
            // 108, so the icon's bottom meets the rectangle's at 120 before the superscript offset
            // is added. A failed cast counts as an offset of 0.
            y = at.y + at.height - height + (line ? line->getSuperscriptOffset(entry.end) : 0.0f);
        }
        std::shared_ptr<Item> item = makeItem(DecorationInfoMap::kItemNote);
        item->rects.push_back(Rectangle(at.x + at.width, y, width, height));
        return item;
    }

    // The box of the first note marker at the range's end.
    std::shared_ptr<Item> noteAtMarker(const ContentDecorationEntry &entry)
    {
        for (const NoteAnchor &anchor : m_page.noteAnchors()) {
            if (!anchor.container || !(anchor.position == entry.end)) continue;
            const Container &c = *anchor.container;
            std::shared_ptr<Item> item = makeItem(DecorationInfoMap::kItemNote);
            item->rects.push_back(Rectangle(
                c.resolveOffsetX(), c.resolveOffsetY(),
                c.resolvePaddingLeft() + c.resolvePaddingRight() + c.resolveBorderLeft() + c.resolveBorderRight(),
                c.resolvePaddingTop() + c.resolvePaddingBottom() + c.resolveBorderTop() + c.resolveBorderBottom()));
            // Tells marker items from icon items, which share kItemNote but leave this unset.
            item->attached = true;
            return item;
        }
        return nullptr;
    }

    // These refer to the caller's arguments, so a builder must not outlive them;
    // buildDecorationMap uses it as a temporary.
    RenderDocPage &m_page;
    const DecorationSource &m_source;
    const quorsdk::Position &m_first;
    const quorsdk::Position &m_last;
    DecorationInfoMap &m_map;
    QuorTransform m_toPage;
};

// Unlike equalIgnoringPayload this compares payloads too, by pointer: equal ranges and types with
// payloads at different addresses are different decorations.
bool sameDecoration(const ContentDecorationEntry &a, const ContentDecorationEntry &b)
{
    return a.start == b.start && a.end == b.end && a.type == b.type && a.payload == b.payload;
}

}  // namespace

DecorationSource decorationSourceOf(RenderDocPage &page)
{
    DecorationSource source;
    std::shared_ptr<__RenderDocSection> section = page.getSection();
    IDocument *document = section ? section->getDocument() : nullptr;
    if (!document) return source;
    source.provider = document->getDecorationProvider();
    source.document = document;
    source.graphicalHighlights = document->supportsGraphicalHighlights();
    // Another IDocument implementation leaves the registry unset, so its types outside 1 to 6
    // resolve to 0.
    if (Document *concrete = dynamic_cast<Document *>(document)) source.registry = concrete->getDecorationTypes();
    source.settings = section->getSettings();
    return source;
}

std::shared_ptr<DecorationInfoMap> buildDecorationMap(RenderDocPage &page, const DecorationSource &source,
                                                      const quorsdk::Position &first, const quorsdk::Position &last)
{
    std::shared_ptr<DecorationInfoMap> map = std::make_shared<DecorationInfoMap>();
    map->page = &page;
    map->settings = source.settings;
    map->registry = source.registry;
    // With a document, the provider installed at this moment is asked, even if it was replaced
    // after decorationSourceOf ran; source.provider counts only when no document is set.
    std::shared_ptr<DecorationCollection> collection =
        source.document ? std::make_shared<DecorationCollection>(*source.document, first, last)
                        : std::make_shared<DecorationCollection>(source.provider, first, last);
    map->collections.push_back(collection);
    MapBuilder(page, source, first, last, *map).add(collection);
    return map;
}

bool dispatchDecorationEvent(const ContentDecorationEntry *hit, ContentDecorationEntry &last,
                             IContentDecorationEventListener *listener, const ReaderEvent &event)
{
    const ContentDecorationEntry current = hit ? *hit : ContentDecorationEntry();
    const int32_t kind = event.getType();
    // Answered with true without telling the listener, but only over a decoration.
    if (hit && current.type != 0 && kind == kEventUnconfirmedClick) return true;
    auto tell = [listener](const ContentDecorationEntry &decoration, const ReaderEvent &e) {
        return listener ? listener->onDecorationEvent(decoration, e) : false;
    };
    if (kind == kEventHoverB || kind == kEventHoverRelease) {
        // Staying on one decoration answers true without calling the listener again; staying off
        // all of them answers false.
        if (sameDecoration(current, last)) return current.type != 0;
        bool answer = false;
        if (last.type != 0) {
            const LocationEvent *location = event.isLocation() ? dynamic_cast<const LocationEvent *>(&event) : nullptr;
            // Going from decoration A to B, A first gets this release at the event's point, or at
            // (0, 0) when the event has no location; then B gets the event itself.
            VortaHoverReleaseEvent release(location ? location->getX() : 0, location ? location->getY() : 0);
            answer = tell(last, release);
        }
        // Replaces the answer to the release, so going from A to B returns B's answer, and going
        // from A to nothing returns A's.
        if (current.type != 0) answer = tell(current, event);
        // Stored by value, since the hit's array may be gone by the next event. It is updated
        // without a listener as well, and other kinds of event leave it alone.
        last = current;
        return answer;
    }
    return current.type != 0 ? tell(current, event) : false;
}

}  // namespace quor
