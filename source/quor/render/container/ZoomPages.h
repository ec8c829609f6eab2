// Content actions performed on a page, and the zoom pages they open. zoom_in lays out a copy
// of the page on which its target (a magnified region, hidden on the page) is shown, its
// source hidden and the other members of the page spread dimmed by a backdrop; the set of
// the page keeps the copy under a key {scale-to-fit container of the target, zoom flag}, so
// the view shows it instead of the page. zoom_out goes back. Other actions go to the
// document's action handler.
//
// The copy is laid out from a private copy of the page's structure: the book's structures,
// which other pages and later layouts read, are never changed.
#ifndef QUOR_RENDER_CONTAINER_ZOOMPAGES_H
#define QUOR_RENDER_CONTAINER_ZOOMPAGES_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "IStructure.h"
#include "PropertyValue.h"
#include "render/structure/PageStateSet.h"

namespace quor {

class Container;
class RenderDocPage;

// What an action did: handled, with the key of the page the set shows for it.
struct PageActionResult {
    bool handled = false;
    PageStateSet::StateKey key;
};

// Backdrop defaults, replaced by the fill of a spread member's `backdrop_style`.
const int32_t kBackdropColor = 0x333333;
const double kBackdropOpacity = 0.8;

// Performs the action value (a list whose first entry names the action) on the page; flag
// is the zoom flag of a zoom_in (the caller's ordinal). A value that is no action list
// answers nothing.
PageActionResult performPageAction(RenderDocPage &page, const quorsdk::PropertyValue &action, int32_t flag,
                                   PageStateSet *set);

// Shows element shownId on a zoom page (hiding otherId) and has the set keep it under its
// key; a key the set holds already is answered without laying out again. Nothing without a
// set.
PageActionResult openZoomPage(RenderDocPage &page, PageStateSet *set, int32_t flag, uint32_t shownId,
                              uint32_t otherId, bool zoomIn);

// Depth first from the container (itself first): the first scale-to-fit container that holds
// a container with the position id; null when none.
Container *findScaleFitAncestorOf(Container &container, uint32_t id);

// The children of the container's nearest page-spread or facing-page ancestor, except the
// one the container lies in (and any of the same id); empty without such an ancestor.
std::vector<Container *> collectSpreadSiblings(Container &container);

// Appends a box of the member's margin-box size filled with the backdrop colour and opacity
// to the structure node.
void addBackdrop(RenderDocPage &page, Container &member, const quorsdk::SharedPtr<quorsdk::IStructure> &node);

// Depth first below the root: the first structure with the id; empty when none.
quorsdk::SharedPtr<quorsdk::IStructure> findStructureNode(const quorsdk::SharedPtr<quorsdk::IStructure> &root,
                                                           uint32_t id);

// A copy of the tree with property lists and child lists of its own. A structure met twice
// is copied once (so cycles end); copies records every original with its copy.
typedef std::unordered_map<const quorsdk::IStructure *, quorsdk::SharedPtr<quorsdk::IStructure>> StructureCopies;
quorsdk::SharedPtr<quorsdk::IStructure> copyStructureTree(const quorsdk::SharedPtr<quorsdk::IStructure> &root,
                                                           StructureCopies &copies);

}  // namespace quor

#endif
