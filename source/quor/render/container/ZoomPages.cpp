/*
 * Runs page actions and builds the zoom pages they ask for. performPageAction reads the first
 * entry of an action list and passes both zoom directions to openZoomPage, with the two ids
 * swapped for zooming out. openZoomPage derives a key, stops if the page set already holds it, and
 * otherwise copies the page's structure tree, edits visibility and backdrops on the copy, lays it
 * out and stores the result. The copying has to come before the edits, and the map it fills leads
 * from the original structures, which the page's containers refer to, to the copies being edited.
 */
#include "render/container/ZoomPages.h"

#include <unordered_set>

#include "PropertyList.h"
#include "Structure.h"
#include "interface/Document.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageSetOwner.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

using quorsdk::IStructure;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;
using quorsdk::SymbolID;

namespace {

typedef SharedPtr<IStructure> StructurePtr;

// A missing or non-numeric id becomes 0, and the lookups then run with 0.
uint32_t idOf(const PropertyValue &value) { return value.isNumeric() ? static_cast<uint32_t>(value.getInt()) : 0; }

PropertyValue integer(int32_t value) { return PropertyValue::setInteger(value, quorsdk::kUnitNone); }

IDocument *documentOf(RenderDocPage &page)
{
    // The section's document is preferred; the page owner is asked only when there is no section
    // or it has no document. The result can be null.
    if (std::shared_ptr<__RenderDocSection> section = page.getSection())
        if (IDocument *document = section->getDocument()) return document;
    PageSetOwner *owner = page.getOwner();
    return owner ? owner->getDocument() : nullptr;
}

// The structure alone: its own property list and child list (the same children).
StructurePtr copyOne(const StructurePtr &original)
{
    original->getId();  // a computed id is kept by the copy
    StructurePtr copy = original->clone();
    if (!copy) return copy;
    if (SharedPtr<quorsdk::__PropertyList> list = original->getPropertyList()) {
        SharedPtr<quorsdk::__PropertyList> own = list->clone();
        // Failing here drops the whole copy, so that no copy is handed out whose property changes
        // could reach the original's list.
        if (!own) return StructurePtr();
        copy->getPropertyList() = own;
    }
    return copy;
}

void setVisible(const StructurePtr &node, bool visible)
{
    // A null node or one without a property list is passed over, so a failed lookup can be handed
    // in directly.
    if (node && node->getPropertyList())
        node->getPropertyList()->setProperty(quorsdk::kSym_visibility,
                                             visible ? PropertyValue::makeTrue() : PropertyValue::makeFalse(), false);
}

bool isSpread(const Container &container)
{
    const SymbolID layout = container.getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null);
    return layout == quorsdk::kSym_page_spread || layout == quorsdk::kSym_facing_page;
}

// The {action zoom_out, target, source} entry that takes a shown element back.
PropertyValue zoomOutAction(quorsdk::IDigitalBook *book, uint32_t target, uint32_t source)
{
    // The ids are stored as in the zoom_in entry, since performPageAction swaps them for zoom_out.
    // After a zoom_in with target 12 and source 7, this entry shows 7 again and hides 12.
    SharedPtr<quorsdk::__PropertyList> entry = quorsdk::__PropertyList::create(book);
    if (!entry) return PropertyValue();
    entry->setProperty(quorsdk::kSym_action, PropertyValue::initSymbol(quorsdk::kSym_zoom_out), false);
    entry->setProperty(quorsdk::kSym_target, integer(static_cast<int32_t>(target)), false);
    entry->setProperty(quorsdk::kSym_source, integer(static_cast<int32_t>(source)), false);
    // Wrapped in a list of one, the only shape performPageAction accepts.
    quorsdk::PropertyVector list;
    list.push_back(PropertyValue::makePropertyList(entry));
    return PropertyValue::makeVector(list);
}

}  // namespace

PageActionResult performPageAction(RenderDocPage &page, const PropertyValue &action, int32_t flag, PageStateSet *set)
{
    quorsdk::PropertyVector *entries = nullptr;
    if (!action.isPropertyVector() || !action.getPropertyVector(&entries) || !entries || entries->empty())
        return PageActionResult();
    const PropertyValue &first = entries->front();
    SharedPtr<quorsdk::__PropertyList> entry = first.isPropertyList() ? first.getPropertyList() : nullptr;
    if (!entry) return PageActionResult();
    const PropertyValue name = entry->getProperty(quorsdk::kSym_action);
    if (!name.isSymbol()) return PageActionResult();
    const uint32_t target = idOf(entry->getProperty(quorsdk::kSym_target));
    const uint32_t source = idOf(entry->getProperty(quorsdk::kSym_source));
    switch (static_cast<SymbolID>(name.getPayload())) {
    case quorsdk::kSym_zoom_in:
        return openZoomPage(page, set, flag, target, source, true);
    case quorsdk::kSym_zoom_out:
        return openZoomPage(page, set, flag, source, target, false);
    default:
        // Reported as not handled even when the document has performed the action: handled here
        // means that a page key was worked out.
        if (IDocument *document = documentOf(page))
            document->performBookAction(static_cast<SymbolID>(name.getPayload()), PropertyValue());
        return PageActionResult();
    }
}

PageActionResult openZoomPage(RenderDocPage &page, PageStateSet *set, int32_t flag, uint32_t shownId,
                              uint32_t otherId, bool zoomIn)
{
    PageActionResult result;
    if (!set) return result;
    // Starts from the page under the default key when there is one, so zooming from a zoom page
    // does not pile its changes onto another copy. The shared pointer also keeps base alive until
    // the function returns.
    const std::shared_ptr<RenderDocPage> whole = set->getPageForKey(PageStateSet::StateKey());
    RenderDocPage &base = whole ? *whole : page;
    Container *scaleFit = findScaleFitAncestorOf(base, shownId);
    // Every later return reports handled together with the key, even if layout produced no page,
    // so a caller still has to check that the set holds it.
    result.handled = true;
    // The flag counts only when zooming in; zooming out uses 0. Without a scale-to-fit container
    // the first part is 0 as well.
    result.key = PageStateSet::StateKey(scaleFit ? static_cast<int32_t>(scaleFit->getId()) : 0, zoomIn ? flag : 0);
    if (set->hasPage(result.key)) return result;

    quorsdk::SharedPtr<quorsdk::__StructureIterator> iterator;
    base.createStructureIterator(iterator);
    const StructurePtr original = iterator ? iterator->getBoundStructure() : StructurePtr();
    std::shared_ptr<__RenderDocSection> section = page.getSection() ? page.getSection() : base.getSection();
    if (!original || !section) return result;
    StructureCopies copies;
    const StructurePtr root = copyStructureTree(original, copies);
    if (!root) return result;

    // Hiding comes before showing, so if both ids name the same structure it ends up visible.
    setVisible(findStructureNode(root, otherId), false);
    if (StructurePtr shown = findStructureNode(root, shownId)) {
        setVisible(shown, true);
        if (scaleFit) {
            for (Container *member : collectSpreadSiblings(*scaleFit)) {
                // The backdrop goes on the structure of the member's first child, or of the member
                // itself when it has no children. That structure is an original, so it is looked
                // up in the map to reach its copy; a member without a copy gets no backdrop.
                Container *first = member->getChildren().empty() ? member : *member->childRangeBegin(false);
                StructurePtr node;
                first->getStructure(node);
                auto copy = node ? copies.find(node.get()) : copies.end();
                if (copy != copies.end()) addBackdrop(base, *member, copy->second);
            }
        }
        // Only a page opened by zoom_in gets the way back; activating the shown element there
        // performs the zoom_out.
        if (zoomIn && shown->getPropertyList())
            shown->getPropertyList()->setProperty(quorsdk::kSym_activate,
                                                  zoomOutAction(base.getBook(), shownId, otherId), false);
    }

    // The layout state is created from a copy of the section, not from the section object the page
    // shares.
    std::shared_ptr<__RenderDocSection> ownSection = std::make_shared<__RenderDocSection>(*section);
    std::shared_ptr<__LayoutState> state = ownSection->createLayoutState();
    std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
    if (!paginator) return result;
    bool finished = false;
    std::shared_ptr<RenderDocPage> zoomed = paginator->layoutPage(finished, root);
    // A page without children is not stored, so repeating the action tries the layout again.
    if (zoomed && !zoomed->getChildren().empty()) {
        zoomed->setOrientationLock(base.getOrientationLock());
        set->addPage(result.key, zoomed);
    }
    return result;
}

Container *findScaleFitAncestorOf(Container &container, uint32_t id)
{
    std::vector<Container *> pending(1, &container);
    while (!pending.empty()) {
        Container *at = pending.back();
        pending.pop_back();
        // A container is tested before its descendants, so of nested scale-to-fit containers
        // around the id the outermost is found.
        if (at->getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null) == quorsdk::kSym_scale_fit &&
            at->findContainer(id))
            return at;
        for (auto it = at->childRangeBegin(true); it != at->childRangeEnd(true); ++it) pending.push_back(*it);
    }
    return nullptr;
}

std::vector<Container *> collectSpreadSiblings(Container &container)
{
    std::vector<Container *> out;
    Container *within = &container;
    // within trails at by one level, so at the spread it is the direct child that holds the
    // container. In spread, page, box, container it ends as the page, and the spread's other
    // children are collected.
    for (Container *at = container.getParent(); at; within = at, at = at->getParent()) {
        if (!isSpread(*at)) continue;
        for (auto it = at->childRangeBegin(false); it != at->childRangeEnd(false); ++it)
            if ((*it)->getId() != within->getId()) out.push_back(*it);
        // Only the nearest spread counts, even if it yields no siblings.
        break;
    }
    return out;
}

void addBackdrop(RenderDocPage &page, Container &member, const StructurePtr &node)
{
    if (!node) return;
    PropertyValue color = integer(kBackdropColor);
    PropertyValue opacity = PropertyValue::fromDouble(kBackdropOpacity, quorsdk::kUnitNone);
    const PropertyValue styleName = member.getProperty(quorsdk::kSym_backdrop_style, PropertyValue());
    IDocument *document = documentOf(page);
    if (document && (styleName.isSymbol() || styleName.isString())) {
        if (SharedPtr<quorsdk::__PropertyList> style = document->getStyle(static_cast<SymbolID>(styleName.getPayload()))) {
            const PropertyValue fill = style->getProperty(quorsdk::kSym_fill_color);
            // Colour and opacity are replaced separately: a style with only a fill colour keeps
            // the default opacity of 0.8.
            if (!fill.isUnset()) color = fill;
            const PropertyValue fillOpacity = style->getProperty(quorsdk::kSym_fill_opacity);
            if (!fillOpacity.isUnset()) opacity = fillOpacity;
        }
    }
    quorsdk::IDigitalBook *book = page.getBook();
    StructurePtr box(new quorsdk::Structure(book, static_cast<SymbolID>(0)));
    box->setType(quorsdk::kSym_container);
    SharedPtr<quorsdk::__PropertyList> list = box->getPropertyList();
    if (!list) return;
    list->setProperty(quorsdk::kSym_fill_color, color, false);
    list->setProperty(quorsdk::kSym_fill_opacity, opacity, false);
    // The cast drops the fraction, so a width of 412.7 becomes 412.
    list->setProperty(quorsdk::kSym_width, integer(static_cast<int32_t>(member.getMarginBoxWidth())), false);
    list->setProperty(quorsdk::kSym_height, integer(static_cast<int32_t>(member.getMarginBoxHeight())), false);
    node->appendChild(box);
}

StructurePtr findStructureNode(const StructurePtr &root, uint32_t id)
{
    if (!root) return StructurePtr();
    // The root is marked as seen from the start and is not compared with the id, so a cycle
    // leading back to it cannot return it.
    std::unordered_set<const IStructure *> seen{root.get()};
    std::vector<StructurePtr> pending;
    const quorsdk::StructureVector &top = root->getChildren();
    // Pushed in reverse so that the first child is popped first and the search follows document
    // order.
    for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back(*it);
    while (!pending.empty()) {
        StructurePtr at = pending.back();
        pending.pop_back();
        if (!at || !seen.insert(at.get()).second) continue;
        if (static_cast<uint32_t>(at->getId()) == id) return at;
        const quorsdk::StructureVector &children = at->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return StructurePtr();
}

StructurePtr copyStructureTree(const StructurePtr &root, StructureCopies &copies)
{
    if (!root) return StructurePtr();
    StructurePtr top = copyOne(root);
    if (!top) return top;
    // Recorded before the children are walked, so a descendant that refers back to the root is
    // pointed at the copy.
    copies[root.get()] = top;
    // Plain pointers are enough here because the copies map owns every structure on the stack.
    std::vector<IStructure *> pending(1, top.get());
    while (!pending.empty()) {
        IStructure *copy = pending.back();
        pending.pop_back();
        // A fresh copy's child list still names the originals. The loop goes by reference and
        // replaces each entry in place, so the copy must have a child list of its own.
        for (StructurePtr &child : copy->getChildren()) {
            if (!child) continue;
            auto known = copies.find(child.get());
            if (known != copies.end()) {
                child = known->second;
                continue;
            }
            StructurePtr made = copyOne(child);
            if (!made) continue;  // left shared
            // The original's address is the key, so this has to happen before child is overwritten
            // with the copy.
            copies[child.get()] = made;
            child = made;
            pending.push_back(made.get());
        }
    }
    return top;
}

}  // namespace quor
