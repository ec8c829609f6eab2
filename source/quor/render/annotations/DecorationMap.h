// A page's decoration map: one item per decoration the document's provider gives for the
// page's range, holding what the decoration covers on the page in page coordinates (its pan
// and zoom container's when it has one). Notes become their icon's rectangle after the end of
// their range, or the box of the note marker at that end on an adaptively laid-out page;
// highlights the rectangles of their range (with graphical highlights the union of them and,
// when the style has a border, its outline); squircles one bounding box per group of
// rectangles; type 6 an item without rectangles. Unknown, hidden and unplaceable
// decorations add nothing and report nothing.
//
// The map is built on the thread that lays the page out; afterwards it is only read.
#ifndef QUOR_RENDER_ANNOTATIONS_DECORATIONMAP_H
#define QUOR_RENDER_ANNOTATIONS_DECORATIONMAP_H

#include <cstdint>
#include <memory>

#include "Position.h"
#include "interface/Decorations.h"
#include "services/PageEvents.h"

namespace quor {

class DecorationTypeRegistry;
class IDocument;
class ReaderEvent;
class RenderDocPage;
class Settings;

// The built-in decoration types; every other word is a custom type.
enum : uint32_t {
    kDecorationNote = 1,
    kDecorationSnapshotNote = 2,
    kDecorationHighlight = 3,
    kDecorationUngeometric = 6,
};

// The layout mode of a page laid out without note markers.
const uint32_t kPageWithNoteIcons = 241;

// Where a map takes its decorations and their treatment from.
struct DecorationSource {
    // Null: the map stays empty.
    IContentDecorationDataProvider *provider = nullptr;
    // When set, the map asks its installed provider instead, while it cannot be taken out.
    IDocument *document = nullptr;
    // Empty: every custom type is unknown.
    std::shared_ptr<DecorationTypeRegistry> registry;
    // Its style index set lists the hidden types (a custom word by the category it resolves
    // to). Empty: no type is hidden.
    std::shared_ptr<const Settings> settings;
    bool graphicalHighlights = false;
};

// The provider, registry and highlight mode of the page's document and its section's
// settings; an empty source for a page outside a document.
DecorationSource decorationSourceOf(RenderDocPage &page);

// The map of what the source's provider gives for [first, last] on the page. Decorations
// that start before first or end after last are clipped to them. Throws what the page's range
// rectangles throw (a page whose book has no position information); the partial map goes.
std::shared_ptr<DecorationInfoMap> buildDecorationMap(RenderDocPage &page, const DecorationSource &source,
                                                      const quorsdk::Position &first, const quorsdk::Position &last);

// Hands a reader event over a decoration (hit, null for none) to the listener, remembering in
// last the decoration a hover is over (type 0: none). Hovers notify once per decoration, and
// leaving one sends it a hover release first; an unconfirmed click on a decoration is
// consumed untold. The listener's answer, or whether a hover stayed on a decoration; a null
// listener answers false.
bool dispatchDecorationEvent(const ContentDecorationEntry *hit, ContentDecorationEntry &last,
                             IContentDecorationEventListener *listener, const ReaderEvent &event);

}  // namespace quor

#endif
