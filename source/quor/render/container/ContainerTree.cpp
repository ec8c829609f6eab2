// The container tree: children, positions, pan/zoom and animations; the map from a
// container's content coordinates to its parent's, bounds, and the hit-test walk.
#include <algorithm>
#include <cmath>

#include "graphics/Geometry.h"
#include "render/container/Container.h"
#include "render/container/ContainerActions.h"
#include "render/container/HitResult.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "IDigitalBook.h"
#include "ObjectFactory.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "UlxObject.h"
#include "interface/Document.h"
#include "render/structure/DocRenderImpl.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Points are row vectors, so m20 and m21 hold the shift and x becomes m00 * x + m10 * y + m20.
// With a scale of 2 and a shift of (10, 0), the point (3, 4) maps to (16, 8). The sum is done in
// double and narrowed to float at the end.
PointF apply(const QuorTransform &t, double x, double y)
{
    PointF p;
    p.x = static_cast<float>(t.m00 * x + t.m10 * y + t.m20);
    p.y = static_cast<float>(t.m01 * x + t.m11 * y + t.m21);
    return p;
}

// The box spanned by the two mapped corners.
Rectangle spanned(const PointF &a, const PointF &b)
{
    // Taking the smaller and larger value on each axis keeps the size from going negative when a
    // transform mirrors the corners: a = (5, 0) and b = (2, 4) give x = 2 and a width of 3.
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return Rectangle(left, top, std::max(a.x, b.x) - left, std::max(a.y, b.y) - top);
}

// out, then next.
void then(QuorTransform &out, const QuorTransform &next) { QuorTransform::multiply(next, out, out); }

// The container that starts a hit-test walk looks the page up once and keeps it in the
// request for the walk; it takes it out again when it returns.
class WalkPage {
public:
    // Only the outermost hitTest finds inWalk unset, so it alone looks the page up and clears it
    // again; the nested ones change nothing in the request.
    WalkPage(HitRequest &request, Container &container) : m_request(request), m_starts(!request.inWalk)
    {
        if (!m_starts) return;
        request.inWalk = true;
        request.page = container.getPage();
    }
    ~WalkPage()
    {
        // Running in the destructor covers each return of hitTest, so a page pointer cannot
        // outlive the walk inside a request that is used again.
        if (!m_starts) return;
        m_request.inWalk = false;
        m_request.page = nullptr;
    }
    WalkPage(const WalkPage &) = delete;
    WalkPage &operator=(const WalkPage &) = delete;

private:
    HitRequest &m_request;
    bool m_starts;
};

// The page of a walk, or of the container when it is asked on its own.
RenderDocPage *pageOf(const HitRequest &request, Container &container)
{
    // The flag decides, not the pointer: a walk that found no page answers null here without
    // another lookup.
    return request.inWalk ? request.page : container.getPage();
}

}  // namespace

QuorTransform panZoomViewTransform(PanZoomHandler &handler) { return handler.getTransform(); }

void HitResult::merge(const HitResult &other)
{
    flags[0] |= other.flags[0];
    flags[1] |= other.flags[1];
    // The other result's flag 2 makes its flag 3 final: ours = 1 and theirs = 0 give 0 when their
    // flag 2 is set, but 1 when it is not.
    if (other.flags[2]) flags[3] = other.flags[3];
    else flags[3] |= other.flags[3];
    flags[2] = (flags[2] || other.flags[2]) ? 1 : 0;
    // The first content wins, and word is taken along with it so that the pair stays from one
    // result.
    if (!content) {
        content = other.content;
        word = other.word;
    }
}

bool isZoomInGesture(const HitRequest &request)
{
    // A scale of exactly 1.0 without a direction is no zoom in; with a direction, second must be
    // above zero.
    return request.scale > 1.0 || (request.hasDirection && request.second > 0);
}

// Children.

namespace {

// Only a knockout child adds regions to the page (its band alone is not kept). Out of line,
// so that a plain child's append needs no frame for the scratch list.
__attribute__((noinline)) void addKnockoutRegionsToPage(Container &parent, Container &child)
{
    RenderDocPage *page = parent.getPage();
    if (!page) return;
    std::vector<KnockoutBand> scratch;
    if (child.addKnockoutRegion(scratch) && !scratch.empty()) {
        std::vector<KnockoutBand> &regions = page->exclusionRegions();
        // An empty page list takes the child's regions as they are.
        if (!regions.empty()) {
            // The bands are moved by the position of the child's margin box, mapped through its
            // whole parent chain, before they join bands that are already on the page.
            Rectangle bounds;
            child.getBounds(bounds, quorsdk::kSym_margin_bounds);
            translateKnockoutBands(scratch, bounds.x, bounds.y);
        }
        mergeKnockoutBands(scratch, regions);
    }
}

// addChild's full path: a knockout child's regions, reversed children, a list to grow.
__attribute__((noinline)) void addChildInFull(Container &parent, std::vector<Container *> &children, Container *child)
{
    if (child->getFlags() & Container::kKnockout) addKnockoutRegionsToPage(parent, *child);
    // A reversed parent stores its list backwards: adding A, B, C leaves C, B, A. The child ranges
    // flip their direction for the same flag, so callers still see A, B, C.
    if (parent.getFlags() & Container::kReverseChildren)
        children.insert(children.begin(), child);
    else
        children.push_back(child);
}

}  // namespace

void Container::addChild(Container *child)
{
    // The parent link is not set here, yet a knockout child's bounds are computed through it. Such
    // a child needs its m_parent before this call for its bands to be moved to the right place.
    if (!child) return;
    // Most children are appended to a list with room, which needs no frame.
    if (!(child->m_flags & kKnockout) && !(m_flags & kReverseChildren) && m_children.size() != m_children.capacity())
        m_children.push_back(child);
    else
        addChildInFull(*this, m_children, child);
}

Container::ChildIterator Container::childRangeBegin(bool reverse) const
{
    // The argument and the flag cancel out: asking for the reverse of a reversed list walks the
    // stored order.
    return ChildIterator(&m_children, 0, reverse != ((m_flags & kReverseChildren) != 0));
}

Container::ChildIterator Container::childRangeEnd(bool reverse) const
{
    // The end must be taken with the same reverse value as the beginning, or the two iterators run
    // in different directions.
    return ChildIterator(&m_children, m_children.size(), reverse != ((m_flags & kReverseChildren) != 0));
}

Container *Container::findContainer(uint32_t id)
{
    // The container itself comes first, then its children depth first in stored order, so with
    // duplicate ids the first one met is returned.
    if (m_id == id) return this;
    for (Container *c : m_children)
        if (Container *found = c->findContainer(id)) return found;
    return nullptr;
}

bool Container::isInsideScrollOrScaleContainer() const
{
    // The search starts at the parent, so a container's own scrolling or scaling does not count.
    for (const Container *c = m_parent; c; c = c->m_parent)
        if (c->isScrollOrScaleContainer()) return true;
    return false;
}

Container *Container::findPanZoomContainer()
{
    // These checks run again at each level of the recursion, so a container that fails them hides
    // its whole subtree from the search.
    DocRenderImpl *view = getDocRender();
    if (!view) return nullptr;
    // An unset property counts as disabled; a document with publisher panels is let through all
    // the same.
    if (getSymbolProperty(quorsdk::kSym_pan_zoom, quorsdk::kSym_disabled) != quorsdk::kSym_enabled) {
        Document *document = view->getDocument();
        if (!document || !document->hasPublisherPanels()) return nullptr;
    }
    if (getPanZoomHandler() && !isInsideScrollOrScaleContainer()) return this;
    for (Container *c : m_children)
        if (Container *found = c->findPanZoomContainer()) return found;
    return nullptr;
}

bool Container::hasZoomedHandler() const
{
    // The explicit stack takes the last child first. The order does not matter, since only the
    // existence of one zoomed or panned handler is asked for.
    std::vector<const Container *> pending(1, this);
    while (!pending.empty()) {
        const Container *c = pending.back();
        pending.pop_back();
        if (c->getPanZoomHandler() && c->getPanZoomHandler()->isZoomedOrPanned()) return true;
        pending.insert(pending.end(), c->m_children.begin(), c->m_children.end());
    }
    return false;
}

void Container::attachPanZoomHandler()
{
    setPanZoomHandler(std::make_shared<PanZoomHandler>(this));
    // A container without render properties gets the handler alone; the clip is not set for it.
    if (m_renderProperties) getUniqueRenderProperties()->setProperty(quorsdk::kSym_clip, PropertyValue::makeTrue());
}

bool Container::updateAnimations(int64_t time)
{
    bool changed = false;
    if (const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler()) {
        changed = services().interaction->stepPanZoom(*handler, time);
        // takeChanged stands to the left of the or, so it runs even when the step has already
        // reported a change. With the operands swapped it would be skipped in that case.
        changed = handler->takeChanged(false) || changed;
    }
    // The child is updated before the flag is looked at, for the same reason: one changed child
    // must not stop the animations of its later siblings.
    for (Container *c : m_children) changed = c->updateAnimations(time) || changed;
    return changed;
}

bool Container::hasActiveAnimation() const
{
    if (getPanZoomHandler() && getPanZoomHandler()->isZoomAnimating()) return true;
    // Nothing is stepped here, so unlike updateAnimations the search may end at the first hit.
    for (Container *c : m_children)
        if (c->hasActiveAnimation()) return true;
    return false;
}

void Container::resetZoom(bool keep)
{
    if (!keep && getPanZoomHandler()) getPanZoomHandler()->zoomTo(1.0);
    for (Container *c : m_children) c->resetZoom(keep);
}

namespace {

// Calls visit (container) for each container of the subtree: depth first in stored order,
// without recursion.
template <class Visit>
void visitSubtree(Container *root, Visit visit)
{
    std::vector<Container *> pending(1, root);
    while (!pending.empty()) {
        Container *c = pending.back();
        pending.pop_back();
        // The visit comes before the children are read, so a visitor that changes this container's
        // list decides what is walked next.
        visit(c);
        const std::vector<Container *> &children = c->getChildren();
        // Pushing from the last child to the first leaves the first on top of the stack: for
        // children A and B, A and its whole subtree are visited before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
}

}  // namespace

void Container::collectOrdinals(std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> &out)
{
    visitSubtree(this, [&out](Container *c) { c->addOwnOrdinals(out); });
}

void Container::addOwnOrdinals(std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> &out)
{
    if (m_renderProperties)
        storeOrdinal(out, getProperty(quorsdk::kSym_ordinal, PropertyValue()), m_renderProperties->getPropertyList());
}

void Container::collectOrdinals(std::vector<Container *> &out)
{
    // Unlike the property list form, this one hands over each container of the subtree, also one
    // without render properties.
    visitSubtree(this, [&out](Container *c) { storeOrdinal(out, c->getProperty(quorsdk::kSym_ordinal, PropertyValue()), c); });
}

void Container::createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out)
{
    typedef quorsdk::SharedPtr<quorsdk::__StructureIterator> IteratorPtr;
    // The reset comes first so that a container without a structure answers null and not the
    // caller's old iterator.
    out.reset();
    if (!m_structure) return;
    out.reset(new quorsdk::__StructureIterator(m_structure));
    // One walk, without recursion: each child with a structure adds its iterator to its
    // parent's, in call order; a child without one ends its branch.
    std::vector<std::pair<Container *, IteratorPtr>> pending(1, std::make_pair(this, out));
    while (!pending.empty()) {
        // The stack expands the last branch first, which does not disturb the result: an iterator
        // is already hung on its parent's, in child order, when it is pushed.
        std::pair<Container *, IteratorPtr> at = pending.back();
        pending.pop_back();
        for (auto it = at.first->childRangeBegin(false); it != at.first->childRangeEnd(false); ++it) {
            Container *child = *it;
            if (!child->m_structure) continue;
            IteratorPtr iterator(new quorsdk::__StructureIterator(child->m_structure));
            at.second->addChildIterator(iterator);
            pending.push_back(std::make_pair(child, iterator));
        }
    }
}

quorsdk::SharedPtr<quorsdk::IStructure> Container::makeStructureNode() const
{
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;
    if (!m_structure) return StructurePtr();
    // The book, and through it the object factory, is reached only by way of a UlxObject; a
    // structure of another class gives a null node.
    const quorsdk::UlxObject *source = dynamic_cast<const quorsdk::UlxObject *>(m_structure.get());
    quorsdk::IDigitalBook *book = source ? const_cast<quorsdk::UlxObject *>(source)->getBook() : nullptr;
    quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
    if (!book || book->getObjectFactory(factory) != 0 || !factory) return StructurePtr();
    StructurePtr node = factory->createStructure();
    if (!node) return node;
    node->setType(m_structure->getType());
    // This is a reference to the node's own pointer, so a list created on the next line is
    // attached to the node by the assignment.
    quorsdk::SharedPtr<quorsdk::__PropertyList> &list = node->getPropertyList();
    if (!list) list = quorsdk::__PropertyList::create(book);
    if (!list) return StructurePtr();
    // The source's list becomes the parent of the new one, so the node refers to the source's
    // properties through the chain and only the render properties are merged in.
    list->parent = m_structure->getPropertyList();
    if (m_renderProperties && m_renderProperties->getPropertyList())
        list->merge(m_renderProperties->getPropertyList(), false);
    return node;
}

quorsdk::SharedPtr<quorsdk::IStructure> Container::copyStructure()
{
    quorsdk::SharedPtr<quorsdk::IStructure> node = makeStructureNode();
    if (!node) return node;
    // A child for which no node can be made is left out together with its subtree; only a failure
    // at the top makes the whole copy null.
    for (auto it = childRangeBegin(false); it != childRangeEnd(false); ++it)
        if (quorsdk::SharedPtr<quorsdk::IStructure> child = (*it)->copyStructure()) node->appendChild(child);
    return node;
}

// Positions.

void Container::getPointForPosition(PointF &out, const quorsdk::Position &position)
{
    // A position for another element, or one that is not a pair of words, leaves the point at (0,
    // 0).
    out = PointF();
    double u = 0, v = 0;
    if (position.elementId != m_id || position.value.kind != quorsdk::PositionValue::kPair) return;
    if (position.value.tagged.tag != quorsdk::TaggedValue::kTwoWords) return;
    // The words are fractions of the border box, with 65535 for the far edge. In a box 300 wide,
    // first = 13107 is 0.2 and gives x = 60.
    u = position.value.tagged.first / 65535.0;
    v = position.value.tagged.second / 65535.0;
    out.x = static_cast<float>(u * getBorderBoxWidth());
    out.y = static_cast<float>(v * getBorderBoxHeight());
}

// Transforms.

void Container::setOwnMatrix(float a, float b, float c, float d)
{
    const float *m = m_ownTransform->matrix;
    // Equal values return early only for a matrix of the container's own. While the shared
    // identity is in place even 1, 0, 0, 1 goes on to getOwnTransform, because the write must not
    // land in the shared object.
    if (m_ownTransform != OwnTransform::sharedIdentity() && m[0] == a && m[1] == b && m[2] == c && m[3] == d) return;
    float *own = getOwnTransform()->matrix;
    own[0] = a, own[1] = b, own[2] = c, own[3] = d;
}

void Container::getTransform(QuorTransform &out, int32_t flag) const
{
    // The parts apply to a content point in a fixed order: the pan/zoom view if flag is set, the
    // container's own matrix about its origin, and last this shift into the parent's coordinates.
    // Changing the order would scale the shift as well.
    const double tx = static_cast<double>(getContentLeft()) + m_positionX;
    const double ty = static_cast<double>(getContentTop()) + m_positionY;
    const float *m = m_ownTransform->matrix;
    // An identity matrix is skipped, because the two origin shifts around it would only cancel
    // each other.
    const bool own = m_ownTransform != OwnTransform::sharedIdentity() &&
                     !(m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1);
    out = QuorTransform();
    if (flag && getPanZoomHandler()) out = panZoomViewTransform(*getPanZoomHandler());
    if (own) {
        const double ox = m_ownTransform->originX, oy = m_ownTransform->originY;
        double c[9] = {m[0], m[1], 0, m[2], m[3], 0, 0, 0, 1};
        QuorTransform matrix = QuorTransform::fromCoefficients(c);
        // The origin is moved to zero, the matrix applied and the origin moved back, so the origin
        // stays where it is. With the origin at (50, 50) and a scale of 2, (60, 50) becomes (10,
        // 0), then (20, 0), then (70, 50).
        then(out, QuorTransform::makeTranslate(-ox, -oy));
        then(out, matrix);
        then(out, QuorTransform::makeTranslate(ox, oy));
    }
    then(out, QuorTransform::makeTranslate(tx, ty));
}

void Container::getTransformToAncestor(QuorTransform &out, const Container *ancestor) const
{
    composeTransformToAncestor(out, ancestor, true);
}

void Container::composeTransformToAncestor(QuorTransform &out, const Container *ancestor, bool scaleFitViews) const
{
    out = QuorTransform();
    // The walk stops before the ancestor, so the result is in the ancestor's content coordinates.
    // With null, or an ancestor that is not in the chain, it includes the root's own transform.
    for (const Container *c = this; c && c != ancestor; c = c->m_parent) {
        QuorTransform own;
        // When scaleFitViews is false, only containers with a scale-fit layout lose their pan/zoom
        // view; the others keep theirs.
        c->getTransform(own, scaleFitViews || !c->isScaleFitLayout() ? 1 : 0);
        then(out, own);
    }
}

QuorTransform Container::getTransformToRoot()
{
    // When the subtree holds a pan/zoom container, the transform starts from that one, so its view
    // is part of the result; otherwise it starts from this container.
    Container *zoomed = findPanZoomContainer();
    QuorTransform out;
    (zoomed ? zoomed : this)->getTransformToAncestor(out, nullptr);
    return out;
}

void Container::mapPointToAncestor(PointF &out, const Container *ancestor, float x, float y) const
{
    out.x = x, out.y = y;
    for (const Container *c = this; c; c = c->m_parent) {
        QuorTransform t;
        c->getTransform(t, 1);
        out = apply(t, out.x, out.y);
        // The break comes after the ancestor's own transform was applied, so the point ends up in
        // the coordinates of the ancestor's parent. That is one step further than
        // getTransformToAncestor goes.
        if (c == ancestor) break;
    }
}

void Container::mapRectToAncestor(Rectangle &out, const Container *ancestor, const Rectangle &rect) const
{
    PointF a, b;
    mapPointToAncestor(a, ancestor, rect.x, rect.y);
    mapPointToAncestor(b, ancestor, rect.x + rect.width, rect.y + rect.height);
    out = spanned(a, b);
}

void Container::mapPointFromAncestor(PointF &out, const Container *ancestor, float x, float y) const
{
    out.x = x, out.y = y;
    // From the top down: the ancestor (or the root) first.
    std::vector<const Container *> chain;
    // Parent links lead upwards but the inverses must run downwards, so the chain is collected
    // first. With a parent scaled by 2 and a child shifted by 10, x = 30 becomes 15 and then 5;
    // the other order would give 10.
    for (const Container *c = this; c; c = c->m_parent) {
        chain.push_back(c);
        if (c == ancestor) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QuorTransform t, inverse;
        (*it)->getTransform(t, 1);
        t.inverted(inverse);
        out = apply(inverse, out.x, out.y);
    }
}

void Container::mapRectFromAncestor(Rectangle &out, const Container *ancestor, const Rectangle &rect) const
{
    PointF a, b;
    mapPointFromAncestor(a, ancestor, rect.x, rect.y);
    mapPointFromAncestor(b, ancestor, rect.x + rect.width, rect.y + rect.height);
    out = spanned(a, b);
}

void Container::getBounds(Rectangle &out, SymbolID kind) const
{
    // The content's corner is (0, 0), so the outer boxes start at negative coordinates: a left
    // padding of 5 and a border of 2 put the border box at x = -7.
    const float padLeft = resolvePaddingLeft(), padTop = resolvePaddingTop();
    const float borderLeft = resolveBorderLeft(), borderTop = resolveBorderTop();
    Rectangle r;
    switch (kind) {
    case quorsdk::kSym_content_bounds: r = Rectangle(0, 0, m_contentWidth, m_contentHeight); break;
    case quorsdk::kSym_border_bounds:
        r = Rectangle(-padLeft - borderLeft, -padTop - borderTop, getBorderBoxWidth(), getBorderBoxHeight());
        break;
    case quorsdk::kSym_padding_bounds:
        // The padding box is the border box less the borders on both sides, so its size needs no
        // padding values.
        r = Rectangle(-padLeft, -padTop, getBorderBoxWidth() - borderLeft - resolveBorderRight(),
                      getBorderBoxHeight() - borderTop - resolveBorderBottom());
        break;
    case quorsdk::kSym_margin_bounds:
        r = Rectangle(-padLeft - borderLeft - resolveMarginLeft(), -padTop - borderTop - resolveMarginTop(),
                      getMarginBoxWidth(), getMarginBoxHeight());
        break;
    // A kind that is not one of the four gives an empty rectangle and no transform is computed.
    default: out = Rectangle(); return;
    }
    QuorTransform m;
    getTransformToAncestor(m, nullptr);
    PointF origin = apply(m, r.x, r.y);
    // The size is mapped as a vector, without the shift. A mirrored axis therefore gives a
    // negative size here, while mapRectToAncestor always answers sorted corners.
    out = Rectangle(origin.x, origin.y, static_cast<float>(m.m00 * r.width + m.m10 * r.height),
                    static_cast<float>(m.m01 * r.width + m.m11 * r.height));
}

bool Container::intersectsPage(const Rectangle &rect)
{
    const RenderDocPage *page = getPage();
    if (!page) return false;
    Rectangle mapped, box;
    // The mapping includes the page's own transform, which brings the rectangle into the
    // coordinates that the page's box is given in.
    mapRectToAncestor(mapped, page, rect);
    page->getBoxRect(box);
    if (box.width == 0 || mapped.width == 0) return false;
    // The box's size may be negative, so its edges are sorted before the comparison.
    const float boxLeft = std::min(box.x, box.x + box.width), boxRight = std::max(box.x, box.x + box.width);
    const float boxTop = std::min(box.y, box.y + box.height), boxBottom = std::max(box.y, box.y + box.height);
    // The comparisons are strict: a rectangle that only touches an edge of the page does not
    // intersect it.
    return mapped.x < boxRight && mapped.x + mapped.width > boxLeft && mapped.y < boxBottom &&
           mapped.y + mapped.height > boxTop;
}

void Container::getBoxRect(Rectangle &out) const
{
    out = Rectangle(resolveOffsetX(), resolveOffsetY(), getBorderBoxWidth(), getBorderBoxHeight());
}

// Hit tests.

bool Container::hitTest(HitRequest &request)
{
    // Clearing comes before the visibility check, so a hidden container cannot hand on the answer
    // of an earlier test.
    request.result = HitResult();
    if (!isVisible()) return false;
    WalkPage walk(request, *this);
    Rectangle box;
    getBoxRect(box);
    const float left = std::min(box.x, box.x + box.width), right = std::max(box.x, box.x + box.width);
    const float top = std::min(box.y, box.y + box.height), bottom = std::max(box.y, box.y + box.height);
    const PointF p = request.point;
    // The right and bottom edges are outside. In a box from 0 to 100, x = 100 misses, so two boxes
    // that share an edge do not both claim the point.
    const bool inside = p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    if (!inside && request.page && acceptsHitRequest(request)) {
        // The squared distance to the box is recorded, which orders candidates without a square
        // root. For a right edge at 100, the point x = 110 within the box's height gives 10 * 10 +
        // 0 = 100.
        const double dx = p.x < left ? left - p.x : p.x > right ? p.x - right : 0.0;
        const double dy = p.y < top ? top - p.y : p.y > bottom ? p.y - bottom : 0.0;
        request.page->recordHitCandidate(this, dx * dx + dy * dy);
    }
    // The handler is asked even for a point outside the box, but its answer ends the walk only for
    // a point inside.
    if (hitTestPanZoom(request) && inside) return true;
    QuorTransform t, inverse;
    getTransform(t, 1);
    // The point arrives in the parent's coordinates; the inverse, with the pan/zoom view included,
    // brings it into those of the children.
    t.inverted(inverse);
    const PointF local = apply(inverse, p.x, p.y);
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        // The request is shared by the whole walk, so the local point is set for each child and
        // the container's own is put back at once, also before a successful return.
        request.point = local;
        const bool found = (*it)->hitTest(request);
        request.point = p;
        if (found) return true;
    }
    // The handler may have left an answer for a point outside the box; it is dropped here so that
    // it does not count as a hit.
    request.result = HitResult();
    // The container's own content is asked last, after the children have all declined.
    if (inside) hitTestContent(request);
    return request.result.found();
}

bool Container::hitTestPanZoom(HitRequest &request)
{
    request.result = HitResult();
    if (!getPanZoomHandler()) return false;
    // A double tap on a zoomed view zooms back and is answered by nothing else.
    if (request.kind == 4 && getPanZoomHandler()->isZoomed()) {
        getPanZoomHandler()->zoomTo(1.0);
        return false;
    }
    // The shift is made on a copy, because hitTest still needs request.point in the parent's
    // coordinates afterwards.
    PointF point = request.point;
    offsetPoint(point, -getContentLeft(), -getContentTop());
    request.result = services().interaction->handlePanZoomEvent(*getPanZoomHandler(), request, point.x, point.y);
    return request.result.found();
}

bool Container::hitTestContent(HitRequest &request)
{
    request.result = HitResult();
    // Outside a walk the page is looked up from the container, so this method can also be called
    // on its own.
    RenderDocPage *page = pageOf(request, *this);
    if (!page) return false;
    const SymbolID action = getEventActionProperty(request, *this).property;
    const PropertyValue ordinal = getProperty(quorsdk::kSym_ordinal, PropertyValue::fromDouble(0, quorsdk::kUnitNone));
    HitResult result;
    // The page is asked even without an action, then with an unset value; an ordinal that is not
    // numeric is passed as 0.
    page->performAction(result, action ? getProperty(action, PropertyValue()) : PropertyValue(),
                        ordinal.isNumeric() ? ordinal.getInt() : 0);
    // The link is merged second, so content found by the page's action stays.
    result.merge(activateLink(*this, request).asHitResult());
    if (isVirtualPanelEnabled()) {
        // This condition is repeated in acceptsHitRequest. The two must stay in step, or hitTest
        // would record candidates that do not answer, or miss some that do.
        if (action == quorsdk::kSym_activate || (request.positional && isZoomInGesture(request))) {
            PointF point = request.point;
            offsetPoint(point, -getContentLeft(), -getContentTop());
            page->navigateVirtualPanel(request, this, point);
            result.content = this;
            // Navigation claims the hit entirely: content and all four flags replace whatever the
            // action and the link had merged.
            result.flags[0] = result.flags[1] = result.flags[2] = result.flags[3] = 1;
        } else if (request.kind == 2) {
            DocRenderImpl *view = page->getDocRender();
            if (!view || !view->forbidsUnconfirmedClicks()) result.flags[0] = 1;
        }
    }
    // The tap target is a last resort, used only when neither the action, the link nor the virtual
    // panel has answered. Kind 2 just claims the hit, while kind 4 also hands the target and its
    // border bounds to the view.
    if (!result.found() && getTapTarget()) {
        if (request.kind == 2) {
            result.flags[0] = 1;
        } else if (request.kind == 4) {
            if (DocRenderImpl *view = page->getDocRender()) {
                Rectangle bounds;
                getBounds(bounds, quorsdk::kSym_border_bounds);
                view->receiveTapTarget(getTapTarget(), bounds);
            }
            result.flags[0] = result.flags[1] = 1;
        }
    }
    request.result = result;
    return result.found();
}

bool Container::matchesHitRequest(const HitRequest &request)
{
    const SymbolID action = getEventActionProperty(request, *this).property;
    if (action != 0 && !getProperty(action, PropertyValue()).isUnset()) return true;
    // Only the activate action counts for a virtual panel here; acceptsHitRequest also lets a
    // positional zoom-in gesture through.
    return action == quorsdk::kSym_activate && isVirtualPanelEnabled();
}

bool Container::acceptsHitRequest(const HitRequest &request) const
{
    const SymbolID action = getEventActionProperty(request, *this).property;
    if (action != 0 && !getProperty(action, PropertyValue()).isUnset()) return true;
    if (action == quorsdk::kSym_activate || (request.positional && isZoomInGesture(request)))
        return isVirtualPanelEnabled();
    return false;
}

}  // namespace quor
