/*
 * Finds the visible containers that a point or rectangle hits and turns those hits into book
 * positions. One recursive search drives a predicate, which decides what is accepted, whether to
 * go deeper and how the children's hits combine with the parent's. The predicate carries the query
 * geometry along: it is mapped into a container's coordinates before the children are tested and
 * mapped back afterwards, so both steps must stay paired. Point predicates keep a running best
 * distance through the walk, while the plain rectangle predicate gathers its matches. The position
 * functions then work on the finished list.
 */
#include "render/structure/HitTest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "BookPositionInfo.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/PageStateSet.h"

namespace quor {
namespace {

struct Span {
    float low;
    float high;
};

// Orders the two ends, so a negative extent still gives low <= high: origin 10 with extent -4
// becomes 6 to 10. The clamping and overlap code relies on that order.
Span span(float origin, float extent) { return Span{std::min(origin, origin + extent), std::max(origin, origin + extent)}; }

void mapPoint(const QuorTransform &t, float &x, float &y)
{
    // Both inputs are copied first because x is overwritten before y is computed from the old
    // pair.
    double px = x, py = y;
    x = static_cast<float>(t.m00 * px + t.m10 * py + t.m20);
    y = static_cast<float>(t.m01 * px + t.m11 * py + t.m21);
}

// The squared distance, in the query's coordinates, from the query point (qx, qy) to the
// box h x v placed there by toQuery (a parallelogram); (x, y) becomes the box's point
// nearest to it, in the box's coordinates. `inside`: the query point lies in the box.
double placedDistanceSquared(const QuorTransform &toQuery, Span h, Span v, double qx, double qy, bool inside,
                             float &x, float &y)
{
    const double det = toQuery.m00 * toQuery.m11 - toQuery.m01 * toQuery.m10;
    // A flat placement has no inside; the query point mapped into it means nothing.
    if (inside && std::fabs(det) >= 1e-12) return 0;
    const double corners[4][2] = {{h.low, v.low}, {h.high, v.low}, {h.high, v.high}, {h.low, v.high}};
    double placed[4][2];
    for (int i = 0; i < 4; ++i) {
        const double cx = corners[i][0], cy = corners[i][1];
        placed[i][0] = toQuery.m00 * cx + toQuery.m10 * cy + toQuery.m20;
        placed[i][1] = toQuery.m01 * cx + toQuery.m11 * cy + toQuery.m21;
    }
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double ex = placed[j][0] - placed[i][0], ey = placed[j][1] - placed[i][1];
        const double length = ex * ex + ey * ey;
        // Projects the query point onto the edge as a fraction of its length. An edge of zero
        // length takes its start corner instead of dividing by zero. The clamp keeps the result on
        // the edge: on an edge from 0 to 10, a projection at 14 gives 1.4 and becomes 1, the far
        // corner.
        double s = length > 0 ? ((qx - placed[i][0]) * ex + (qy - placed[i][1]) * ey) / length : 0;
        s = std::min(std::max(s, 0.0), 1.0);
        const double dx = qx - (placed[i][0] + s * ex), dy = qy - (placed[i][1] + s * ey);
        const double d = dx * dx + dy * dy;
        if (d < best) {  // also skips NaN
            best = d;
            // The placement is affine and keeps ratios along a line, so the same fraction picks
            // the matching point on the unplaced edge.
            x = static_cast<float>(corners[i][0] + s * (corners[j][0] - corners[i][0]));
            y = static_cast<float>(corners[i][1] + s * (corners[j][1] - corners[i][1]));
        }
    }
    return best;
}

// Here a is the container's extent and b the query's; the result is the larger of the two covered
// shares. For a = 0..10 and b = 8..28 the common length is 2, giving max(2/10, 2/20) = 0.2. Taking
// the larger share lets a small container wholly inside a wide query score 1.
float overlap(Span a, Span b)
{
    float queryLength = b.high - b.low;
    // A query without length has no share to divide by, so touching the container counts as full
    // overlap.
    if (queryLength == 0 && a.low <= b.low && b.low <= a.high) return 1.0f;
    float length = std::min(a.high, b.high) - std::max(a.low, b.low);
    // Past this line both lengths are positive, so neither division below can be by zero; NaN also
    // ends here.
    if (!(length > 0)) return 0.0f;
    return std::max(length / (a.high - a.low), length / queryLength);
}

bool isVisible(Container *container)
{
    return container->getProperty(quorsdk::kSym_visibility, quorsdk::PropertyValue::makeFalse()).isTrue();
}

HitListPtr search(Container *container, IHitTestPredicate &predicate, int depth)
{
    HitListPtr list = predicate.createResultList();
    // A hidden container ends the walk for its whole subtree, even if a child is visible.
    if (!container || !isVisible(container)) return list;
    // The container is tested before enter, while the query is still in its parent's coordinates,
    // and is listed before its descendants.
    if (predicate.accept(container)) predicate.addResult(list, container);
    if (!container->getChildren().empty() && depth < Container::kMaxSearchDepth && predicate.descend(container)) {
        predicate.enter(container);
        // The children may not change while the page is searched; iterate a copy of the
        // pointers all the same, a predicate must not be able to break the walk.
        const std::vector<Container *> children = container->getChildren();
        for (Container *child : children) list = predicate.merge(list, search(child, predicate, depth + 1));
        predicate.leave();
    }
    return list;
}

// The page container of a handle, through its page state set.
bool pageHolds(const DocumentPage &page, const quorsdk::Position &position)
{
    std::shared_ptr<PageStateSet> set = page.getPageObject();
    // An empty handle has no set and so holds no position.
    return set && set->containsPosition(position);
}

// Earlier in reading order: the map's id first, then the positions themselves.
bool before(uint32_t idA, const quorsdk::Position &a, uint32_t idB, const quorsdk::Position &b)
{
    if (idA != idB) return idA < idB;
    return quorsdk::lessThan(a.value, b.value);
}

}  // namespace

// Squared in double this is about 1.2e77, still finite, so an infinite distance is refused even
// without a limit.
const float kNoDistanceLimit = FLT_MAX;

// The predicate base.

bool IHitTestPredicate::accept(Container *) { return true; }

bool IHitTestPredicate::descend(Container *) { return true; }

Rectangle IHitTestPredicate::getBounds(Container *container) { return container->getHitBounds(); }

HitListPtr IHitTestPredicate::createResultList() { return std::make_shared<HitList>(); }

void IHitTestPredicate::addResult(const HitListPtr &list, Container *container) { list->push_back(container); }

void IHitTestPredicate::enter(Container *container)
{
    QuorTransform own, inverse;
    container->getTransform(own, 0);
    // Pushed even for an identity transform, so that each leave has one entry to pop.
    outerToQuery.push_back(toQuery);
    if (own.kind != QuorTransform::kIdentity) {
        // The container's transform leads from its own coordinates to its parent's, so the query
        // goes inward through the inverse, while toQuery is extended to lead from the container
        // back to the original query.
        own.inverted(inverse);
        transform(inverse);
        QuorTransform::multiply(toQuery, own, toQuery);
    }
    current = container;
}

void IHitTestPredicate::leave()
{
    if (!current) return;
    QuorTransform own;
    current->getTransform(own, 0);
    transform(own);
    if (!outerToQuery.empty()) {
        // Restoring the saved matrix brings back the exact earlier value, without the rounding
        // that undoing a multiplication would add.
        toQuery = outerToQuery.back();
        outerToQuery.pop_back();
    }
    // Stepping to the parent makes the next leave undo the parent's transform.
    current = current->getParent();
}

// Closest point.

ClosestPointPredicate::ClosestPointPredicate(float x, float y, float maxDistance)
    : IHitTestPointPredicate(x, y),
      maxDistanceSquared(static_cast<double>(maxDistance) * maxDistance),
      bestDistanceSquared(maxDistanceSquared)
{
}

bool ClosestPointPredicate::accept(Container *container)
{
    Rectangle b = getBounds(container);
    Span h = span(b.x, b.width);
    Span v = span(b.y, b.height);
    float cx = std::min(std::max(workX, h.low), h.high);
    float cy = std::min(std::max(workY, v.low), v.high);
    const QuorTransform &toQuery = placement();
    double d;
    // A shift leaves distances unchanged, so they can be measured locally. Other placements may
    // not: under a scale of 2, a local gap of 3 is 6 in the query's coordinates, and the
    // candidates must be compared there.
    if (toQuery.kind == QuorTransform::kIdentity || toQuery.kind == QuorTransform::kTranslate) {
        float dx = workX - cx;
        float dy = workY - cy;
        d = dx * dx + dy * dy;
    } else {
        d = placedDistanceSquared(toQuery, h, v, pointX, pointY, cx == workX && cy == workY, cx, cy);
    }
    // Ties are accepted, so a child that also contains the point (distance 0) replaces its parent,
    // and a later sibling replaces an earlier one. Written as a negation, the test also refuses
    // NaN.
    if (!(d <= bestDistanceSquared)) return false;
    bestX = cx;
    bestY = cy;
    // Tightens the limit for the rest of the walk. The search does not reset it, so a second walk
    // with the same predicate would start from this distance.
    bestDistanceSquared = d;
    return true;
}

HitListPtr ClosestPointPredicate::merge(const HitListPtr &list, const HitListPtr &childList)
{
    // A child is accepted only if it is at least as near as the best so far, so a non-empty child
    // list supersedes what was found before it.
    return childList && !childList->empty() ? childList : list;
}

void ClosestPointPredicate::transform(const QuorTransform &t)
{
    if (t.kind == QuorTransform::kIdentity) return;
    mapPoint(t, workX, workY);
    // The best point moves along with the query point, so both stay in the same coordinates at
    // each level and end in those of the original query.
    mapPoint(t, bestX, bestY);
}

bool SameContainerPredicate::accept(Container *container)
{
    // The filter must come first: the distance test records a new best as it accepts, and an
    // unsuitable container would otherwise shut out suitable ones farther away. The predicates
    // below keep the same order.
    return container->getId() == positionId && ClosestPointPredicate::accept(container);
}

bool SelectablePredicate::accept(Container *container)
{
    return container->isSelectableUnit() && ClosestPointPredicate::accept(container);
}

bool SupportsGHLPredicate::accept(Container *container)
{
    return container->acceptsPointPositions() && ClosestPointPredicate::accept(container);
}

bool IsScale2FitContainerPredicate::accept(Container *container)
{
    return container->isScaleFitLayout() && ClosestPointPredicate::accept(container);
}

// Stops at a scale-fit container even if it was too far away to be accepted, so one nested inside
// another is not found.
bool IsScale2FitContainerPredicate::descend(Container *container) { return !container->isScaleFitLayout(); }

// Rectangles.

void IHitTestRectPredicate::transform(const QuorTransform &t)
{
    if (t.kind == QuorTransform::kIdentity) return;
    float x1 = work.x, y1 = work.y;
    float x2 = work.x + work.width, y2 = work.y + work.height;
    mapPoint(t, x1, y1);
    mapPoint(t, x2, y2);
    // A mirroring transform swaps the corners, so the rectangle is rebuilt with a non-negative
    // size: x from 2 to 5 mirrored to -2 and -5 becomes x = -5, width 3.
    work = Rectangle(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

float overlapX(const Rectangle &a, const Rectangle &b) { return overlap(span(a.x, a.width), span(b.x, b.width)); }

float overlapY(const Rectangle &a, const Rectangle &b) { return overlap(span(a.y, a.height), span(b.y, b.height)); }

bool HitTestRectOverlapPredicate::accept(Container *container)
{
    if (!container->isSelectableUnit()) return false;
    Rectangle bounds = getBounds(container);
    return isOverlapEnough(overlapX(bounds, work), overlapY(bounds, work));
}

HitListPtr HitTestRectOverlapPredicate::merge(const HitListPtr &list, const HitListPtr &childList)
{
    // Appends in walk order, which need not be reading order; getFirstAndLastInReadingOrder sorts
    // that out.
    if (childList) list->insert(list->end(), childList->begin(), childList->end());
    return list;
}

bool HitTestRectOverlapPredicate::isOverlapEnough(float x, float y) { return x >= minOverlapX && y >= minOverlapY; }

UnderlineOverlapPredicate::UnderlineOverlapPredicate(float x, float y, const Rectangle &rect, float minOverlapX,
                                                     float underlineOffset)
    : HitTestRectOverlapPredicate(rect, minOverlapX, 0.0f),
      ClosestPointPredicate(x, y, kNoDistanceLimit),
      underlineOffset(underlineOffset)
{
}

bool UnderlineOverlapPredicate::accept(Container *container)
{
    // Overlap is checked first, so that a container failing it does not tighten the best distance.
    return HitTestRectOverlapPredicate::accept(container) && ClosestPointPredicate::accept(container);
}

Rectangle UnderlineOverlapPredicate::getBounds(Container *container)
{
    Rectangle bounds = container->getHitBounds();
    // Shifts the box by a fraction of its own height: offset 0.5 on a height of 20 moves it by 10.
    bounds.y += underlineOffset * bounds.height;
    return bounds;
}

// The vertical minimum is 0, which the base's >= would meet without any overlap, hence the strict
// comparison.
bool UnderlineOverlapPredicate::isOverlapEnough(float x, float y) { return x >= minOverlapX && y > 0; }

HitListPtr UnderlineOverlapPredicate::merge(const HitListPtr &list, const HitListPtr &childList)
{
    return ClosestPointPredicate::merge(list, childList);
}

void UnderlineOverlapPredicate::transform(const QuorTransform &t)
{
    // The rectangle and the point must change coordinates together, since accept tests both
    // against the same container.
    HitTestRectOverlapPredicate::transform(t);
    ClosestPointPredicate::transform(t);
}

// The search and the positions.

HitListPtr hitTest(Container *container, IHitTestPredicate &predicate) { return search(container, predicate, 0); }

ResultCode getPositionAtPoint(float x, float y, const HitListPtr &list, quorsdk::Position &start,
                              quorsdk::Position &end)
{
    if (!list || list->empty() || !list->front()) return kResultFailure;
    Container *container = list->front();
    PointF local = container->mapToLocal(nullptr, x, y);
    quorsdk::Position found;
    // An exact position gives an empty range with start equal to end; otherwise the range spans
    // the whole container.
    if (container->findPositionAt(local, found)) {
        start = found;
        end = found;
    } else {
        container->getFirstPosition(start);
        container->getLastPosition(end);
    }
    return kResultSuccess;
}

bool getFirstAndLastInReadingOrder(const HitListPtr &list, quorsdk::IBookPositionInfo *map, Container *&first,
                                   Container *&last)
{
    if (!list || list->empty()) return false;
    // A single hit is both ends and needs no map; with more hits a missing map is a failure.
    if (list->size() == 1) {
        first = last = list->front();
        return first != nullptr;
    }
    if (!map) return false;
    Container *earliest = nullptr, *latest = nullptr;
    quorsdk::Position earliestPosition, latestPosition;
    uint32_t earliestId = 0, latestId = 0;
    for (Container *container : *list) {
        if (!container) return false;
        quorsdk::Position a, b;
        container->getFirstPosition(a);
        container->getLastPosition(b);
        uint32_t idA = 0, idB = 0;
        if (map->getPositionIdFromPosition(a, idA) != 0 || map->getPositionIdFromPosition(b, idB) != 0) return false;
        // The earliest is chosen by first position and the latest by last position, so one
        // container can be both: ids 10 to 50 enclose another's 20 to 30.
        if (!earliest || before(idA, a, earliestId, earliestPosition)) {
            earliest = container;
            earliestId = idA;
            earliestPosition = a;
        }
        if (!latest || before(latestId, latestPosition, idB, b)) {
            latest = container;
            latestId = idB;
            latestPosition = b;
        }
    }
    first = earliest;
    last = latest;
    return true;
}

ResultCode getPositionRangeInRect(const Rectangle &rect, const HitListPtr &list, quorsdk::IBookPositionInfo *map,
                                  const DocumentPage &page, quorsdk::Position &start, quorsdk::Position &end)
{
    Container *first = nullptr, *last = nullptr;
    if (!getFirstAndLastInReadingOrder(list, map, first, last)) return kResultFailure;
    PointF topLeft = first->mapToLocal(nullptr, rect.x, rect.y);
    PointF bottomRight = last->mapToLocal(nullptr, rect.x + rect.width, rect.y + rect.height);
    quorsdk::Position a, b;
    if (!first->findPositionAt(topLeft, a) || !last->findPositionAt(bottomRight, b)) return kResultFailure;
    // Both ends must lie on the given page; start and end are written only after the checks pass.
    if (!pageHolds(page, a) || !pageHolds(page, b)) return kResultFailure;
    uint32_t idA = 0, idB = 0;
    bool known = map && map->getPositionIdFromPosition(a, idA) == 0 && map->getPositionIdFromPosition(b, idB) == 0;
    // The corners can resolve in reverse reading order, for example ids 40 and 25, and are then
    // exchanged. Without known ids the order stays as found.
    if (known && before(idB, b, idA, a)) std::swap(a, b);
    start = a;
    end = b;
    return kResultSuccess;
}

}  // namespace quor
