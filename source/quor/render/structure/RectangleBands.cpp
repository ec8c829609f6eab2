/*
 * Turns a set of possibly overlapping rectangles into non-overlapping ones and an outline path
 * around their union. A sweep along x cuts the input into vertical slabs and merges the covered y
 * ranges of each slab into one band. The outline builder then lays directed edges around the
 * bands, cancels what neighbouring bands share, and chains the rest into closed loops by looking
 * up each end point as the next start. The merging entry points may swap x and y before the sweep
 * and swap the results back, while the splitting ones keep the axes. Results are appended to the
 * caller's vectors.
 */
#include "render/structure/RectangleBands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor {

namespace {

// Coordinates closer than this count as equal, both in fuzzyEqual and in FuzzyPointLess. The two
// must agree, or corners joined by one test would not meet in the edge lookup.
const double kTolerance = 0.001;

float sum(float a, float b) { return static_cast<float>(static_cast<double>(a) + static_cast<double>(b)); }
float difference(float a, float b) { return static_cast<float>(static_cast<double>(a) - static_cast<double>(b)); }

// Tests the derived edges, not the raw fields: a NaN or infinite position or size shows up in at
// least one of them. Such a rectangle must stay out of the sweep, since NaN has no place in the
// sort order.
bool isFiniteRect(const Rectangle &r)
{
    return std::isfinite(rectLeft(r)) && std::isfinite(rectTop(r)) && std::isfinite(rectRight(r)) &&
           std::isfinite(rectBottom(r));
}

Rectangle transposed(const Rectangle &r) { return Rectangle(r.y, r.x, r.height, r.width); }

// Sweeps the left and right edges in x order, keeping the rectangles open at the moment in a set.
// Events and set point into the input vector, which must not change during the sweep; the bands
// get rectangles of their own.
void splitRects(const std::vector<Rectangle> &rects, std::vector<RectBand> &bands)
{
    if (rects.empty()) return;
    std::vector<EdgeEvent> events;
    events.reserve(rects.size() * 2);
    for (const Rectangle &r : rects) {
        events.push_back(rectangleEdge(r, 0));
        events.push_back(rectangleEdge(r, 1));
    }
    // Stability matters for zero-width rectangles: the left edge was pushed first and so is
    // inserted before the right edge erases it. The other way round the rectangle would stay
    // active to the end.
    std::stable_sort(events.begin(), events.end(),
                     [](const EdgeEvent &a, const EdgeEvent &b) { return a.x1 < b.x1; });
    std::set<const Rectangle *> active;
    const EdgeEvent *previous = nullptr;
    for (const EdgeEvent &event : events) {
        // The slab is emitted before this event alters the set, so it sees just the rectangles
        // open between the two edges. Edges within the tolerance make no slab of their own.
        if (previous && !fuzzyEqual(previous->x1, event.x1)) appendSlabBand(active, *previous, event, bands);
        if (event.side == 0)
            active.insert(event.rect);
        else
            active.erase(event.rect);
        previous = &event;
    }
}

// Copies the finite rectangles of the walk, transposed when asked.
template <class Walk>
void collectFinite(Walk walk, bool transpose, std::vector<Rectangle> &out)
{
    walk([&](const Rectangle &r) {
        if (isFiniteRect(r)) out.push_back(transpose ? transposed(r) : r);
    });
}

// Whether more finite rectangles are wider than tall than not (raw fields).
template <class Walk>
bool mostlyWide(Walk walk)
{
    size_t wide = 0, narrow = 0;
    walk([&](const Rectangle &r) {
        if (!isFiniteRect(r)) return;
        if (r.width > r.height)
            ++wide;
        else
            ++narrow;
    });
    return wide > narrow;
}

// Sweeps across the shorter side of most rectangles to cut fewer pieces. Take two 100 x 10
// rectangles stacked at x 0 and x 5: sweeping x gives three slabs (0-5, 5-100, 100-105), sweeping
// y gives just the two rows. The walk runs twice, once to count and once to copy, so it must be
// repeatable.
template <class Walk, class Emit>
void mergeWalk(Walk walk, size_t reserve, Emit emit, std::vector<PathPoint> *path)
{
    bool transpose = mostlyWide(walk);
    std::vector<Rectangle> rects;
    rects.reserve(reserve);
    collectFinite(walk, transpose, rects);
    std::vector<RectBand> bands;
    splitRects(rects, bands);
    for (const RectBand &band : bands)
        for (const Rectangle &r : band.rects) emit(transpose ? transposed(r) : r);
    if (path) {
        // The path may already hold points of the caller; only those added from here on are
        // swapped back. Swapping works for relative steps as well, and it reverses the direction
        // of all new loops alike.
        size_t first = path->size();
        buildOutlinePath(bands, *path);
        if (transpose)
            for (size_t i = first; i < path->size(); ++i) std::swap((*path)[i].x, (*path)[i].y);
    }
}

// Points to the caller's iterators, so it is good only while they live. Each run starts from a
// fresh copy of begin, which makes the range walkable more than once.
struct IteratorWalk {
    const ClientIteratorRectInfoImpl *begin;
    const ClientIteratorRectInfoImpl *end;
    template <class F>
    void operator()(F f) const
    {
        ClientIteratorRectInfoImpl it(*begin);
        while (it.differs(*end)) {
            f(*it.get());
            it.next();
        }
    }
};

struct VectorWalk {
    const std::vector<Rectangle> *input;
    template <class F>
    void operator()(F f) const
    {
        for (const Rectangle &r : *input) f(r);
    }
};

}  // namespace

bool fuzzyEqual(float a, float b) { return std::fabs(difference(a, b)) < kTolerance; }

bool fuzzyEqualPoints(const OutlinePoint &a, const OutlinePoint &b) { return fuzzyEqual(a.x, b.x) && fuzzyEqual(a.y, b.y); }

// The four edge functions accept negative sizes: x 10 with width -4 gives left 6 and right 10.
float rectLeft(const Rectangle &r) { return sum(r.x, std::min(r.width, 0.0f)); }
float rectTop(const Rectangle &r) { return sum(r.y, std::min(r.height, 0.0f)); }
float rectRight(const Rectangle &r) { return sum(r.x, std::max(r.width, 0.0f)); }
float rectBottom(const Rectangle &r) { return sum(r.y, std::max(r.height, 0.0f)); }

// Moves the top while the bottom stays, so the height must be worked out before y is overwritten.
// With y 10 and height 20, a top of 15 leaves height 15; a top of 40 lies past the bottom and
// leaves height 0 at y 40.
void setTop(Rectangle &r, float value)
{
    float height = r.height - (value - r.y);
    r.height = height > 0 ? height : 0;
    r.y = value;
}

// Keeps the top. A value above it gives height 0, not a negative one.
void setBottom(Rectangle &r, float value)
{
    float height = value - r.y;
    r.height = height > 0 ? height : 0;
}

// Sides are 0 left, 1 right, 2 top, 3 bottom; another number gives a default event. The event
// keeps the rectangle's address, so the rectangle must outlive it.
EdgeEvent rectangleEdge(const Rectangle &rect, int32_t side)
{
    EdgeEvent e;
    float left = rectLeft(rect), top = rectTop(rect), right = rectRight(rect), bottom = rectBottom(rect);
    switch (side) {
    case 0: e.x1 = left, e.y1 = top, e.x2 = left, e.y2 = bottom; break;
    case 1: e.x1 = right, e.y1 = top, e.x2 = right, e.y2 = bottom; break;
    case 2: e.x1 = left, e.y1 = top, e.x2 = right, e.y2 = top; break;
    case 3: e.x1 = left, e.y1 = bottom, e.x2 = right, e.y2 = bottom; break;
    default: return EdgeEvent();
    }
    e.rect = &rect;
    e.side = side;
    return e;
}

// Orders by x, then by y, with points inside the tolerance on both axes counting as the same key.
// This lets an edge be found although its corner was computed with slightly different rounding.
bool FuzzyPointLess::operator()(const OutlinePoint &a, const OutlinePoint &b) const
{
    if (fuzzyEqual(a.x, b.x)) return b.y > static_cast<double>(a.y) + kTolerance;
    return b.x > static_cast<double>(a.x) + kTolerance;
}

// Merges the y ranges of the active rectangles by counting depth: a range opens when the depth
// reaches 1 and closes when it falls back to 0. Ranges 0-10 and 5-20 give the single range 0-20.
void appendSlabBand(const std::set<const Rectangle *> &active, const EdgeEvent &previous, const EdgeEvent &current,
                    std::vector<RectBand> &bands)
{
    std::vector<EdgeEvent> edges;
    edges.reserve(active.size() * 2);
    for (const Rectangle *r : active) {
        edges.push_back(rectangleEdge(*r, 2));
        edges.push_back(rectangleEdge(*r, 3));
    }
    std::stable_sort(edges.begin(), edges.end(), [](const EdgeEvent &a, const EdgeEvent &b) { return a.y1 < b.y1; });
    RectBand band;
    int depth = 0;
    float start = 0;
    float width = difference(current.x1, previous.x1);
    for (const EdgeEvent &e : edges) {
        if (e.side == 2) {
            if (++depth == 1) start = e.y1;
            continue;
        }
        if (--depth != 0) continue;
        float end = e.y1;
        // Ranges that only touch, such as 0-10 and 10-20, may close and reopen at the shared y,
        // depending on the sort. Extending the last rectangle gives one piece in either case.
        if (!band.rects.empty() && fuzzyEqual(start, rectBottom(band.rects.back()))) {
            Rectangle &last = band.rects.back();
            float height = difference(end, last.y);
            last.height = height > 0 ? height : 0;
        } else {
            band.rects.push_back(Rectangle(previous.x1, start, width, difference(end, start)));
        }
    }
    // A gap in x leaves no band. Since no empty band is stored here, the back() calls below have a
    // rectangle to read, and the band after a gap finds its x apart from the previous right edge
    // and is not joined.
    if (band.rects.empty()) return;
    if (!bands.empty()) {
        const Rectangle &before = bands.back().rects.back();
        band.joinedToPrevious = fuzzyEqual(sum(before.x, before.width), band.rects.back().x);
    }
    bands.push_back(std::move(band));
}

// Merges the top and bottom edges of two neighbouring bands into one list by y. It relies on each
// band's rectangles being disjoint and ordered from top to bottom, as appendSlabBand makes them.
void collectBoundaryEdges(const std::vector<Rectangle> &previous, const std::vector<Rectangle> &current,
                          std::vector<BoundaryEvent> &out)
{
    const float kExhausted = std::numeric_limits<float>::max();
    struct Cursor {
        const std::vector<Rectangle> &rects;
        size_t index = 0;
        int32_t side = 2;
        explicit Cursor(const std::vector<Rectangle> &r) : rects(r) {}
        bool done() const { return index >= rects.size(); }
        EdgeEvent edge() const { return rectangleEdge(rects[index], side); }
        void advance()
        {
            if (side == 2) {
                side = 3;
            } else {
                side = 2;
                ++index;
            }
        }
    };
    Cursor prev(previous), cur(current);
    while (!prev.done() || !cur.done()) {
        float yCur = cur.done() ? kExhausted : cur.edge().y1;
        float yPrev = prev.done() ? kExhausted : prev.edge().y1;
        BoundaryEvent b;
        // A finished cursor has no edge to read, so the done() tests decide, not the placeholder
        // y. The order of equal y values does no harm: the segment between them has no length and
        // addBoundaryEdge drops it.
        Cursor &take = (!cur.done() && (prev.done() || yCur <= yPrev)) ? cur : prev;
        static_cast<EdgeEvent &>(b) = take.edge();
        b.fromPreviousBand = &take == &prev;
        out.push_back(b);
        take.advance();
    }
}

// Adds the vertical segment between the event before the index and the event at it. The caller
// picks indexes where just one of the two bands covers that segment.
void addBoundaryEdge(const std::vector<BoundaryEvent> &list, size_t index, float x, OutlineEdgeMap &edges)
{
    if (index == 0 || index >= list.size()) return;
    const BoundaryEvent &e = list[index];
    float y0 = list[index - 1].y1, y1 = e.y1;
    if (fuzzyEqual(y0, y1)) return;
    // The segment belongs to the current band when that band closes here or the previous one only
    // now opens. It is then a left side and runs upward; otherwise it is a right side of the
    // previous band and runs downward. This fits top edges running right and bottom edges running
    // left.
    bool currentLeftSide = (e.side == 3 && !e.fromPreviousBand) || (e.side == 2 && e.fromPreviousBand);
    if (currentLeftSide)
        edges.insert(std::make_pair(OutlinePoint(x, y1), OutlinePoint(x, y0)));
    else
        edges.insert(std::make_pair(OutlinePoint(x, y0), OutlinePoint(x, y1)));
}

// Writes one absolute start point, then relative steps, consuming each edge it follows. It stops
// on returning to the start, or earlier when no edge begins at the current point.
void traceOutlineLoop(OutlineEdgeMap &edges, const OutlinePoint &start, std::vector<PathPoint> &path)
{
    path.push_back(PathPoint(start.x, start.y, false));
    size_t lastAbsolute = path.size() - 1;
    OutlinePoint current = start;
    FuzzyPointLess less;
    // Every step removes one edge: an open map cannot loop for longer.
    for (size_t steps = edges.size(); steps > 0; --steps) {
        auto found = edges.lower_bound(current);
        if (found == edges.end() || less(current, found->first)) return;
        OutlinePoint next = found->second;
        edges.erase(found);
        float dx = difference(next.x, current.x), dy = difference(next.y, current.y);
        PathPoint &last = path.back();
        // Edges are horizontal or vertical, so an equal dx or dy means the direction axis is
        // unchanged and the steps can be fused: (5, 0) and (3, 0) become (8, 0). The absolute
        // start point is never extended.
        if (path.size() - 1 > lastAbsolute && last.relative && (fuzzyEqual(last.y, dy) || fuzzyEqual(last.x, dx))) {
            last.x += dx;
            last.y += dy;
        } else {
            path.push_back(PathPoint(dx, dy, true));
        }
        current = next;
        if (fuzzyEqualPoints(next, start)) return;
    }
}

void buildOutlinePath(const std::vector<RectBand> &bands, std::vector<PathPoint> &path)
{
    if (bands.empty()) return;
    OutlineEdgeMap edges;
    static const std::vector<Rectangle> kNone;
    std::vector<BoundaryEvent> boundary;
    for (size_t i = 0; i < bands.size(); ++i) {
        const RectBand &band = bands[i];
        if (band.rects.empty()) continue;
        float x = band.rects.back().x;
        // When the next band is joined, its boundary pass below decides which parts of this right
        // side remain visible. Adding them here too would leave edges inside the shape.
        bool closesRight = i + 1 == bands.size() || !bands[i + 1].joinedToPrevious;
        const std::vector<Rectangle> &previous = (band.joinedToPrevious && i > 0) ? bands[i - 1].rects : kNone;
        for (const Rectangle &r : band.rects) {
            float left = rectLeft(r), top = rectTop(r), right = rectRight(r), bottom = rectBottom(r);
            edges.insert(std::make_pair(OutlinePoint(left, top), OutlinePoint(right, top)));
            edges.insert(std::make_pair(OutlinePoint(right, bottom), OutlinePoint(left, bottom)));
            if (closesRight) edges.insert(std::make_pair(OutlinePoint(right, top), OutlinePoint(right, bottom)));
        }
        boundary.clear();
        collectBoundaryEdges(previous, band.rects, boundary);
        // Counts how many of the two bands cover the current y. A segment needs an edge where the
        // count was 1, which is seen when it rises to 2 or falls to 0. Example: previous band
        // 0-10, current band 0-20 gives one edge, from 20 up to 10.
        int counter = 0;
        for (size_t k = 0; k < boundary.size(); ++k) {
            if (boundary[k].side == 2) {
                if (++counter >= 2) addBoundaryEdge(boundary, k, x, edges);
            } else if (--counter == 0) {
                addBoundaryEdge(boundary, k, x, edges);
            }
        }
    }
    const RectBand *first = nullptr;
    for (const RectBand &band : bands)
        if (!band.rects.empty()) {
            first = &band;
            break;
        }
    if (!first) return;
    traceOutlineLoop(edges, OutlinePoint(first->rects.front().x, first->rects.front().y), path);
    // What remains are separate shapes and holes, each traced as a loop with its own absolute
    // start. Holes run opposite to outer loops because their sides belong to the material around
    // them.
    while (!edges.empty()) {
        size_t before = edges.size();
        // A copy: the walk erases the edge whose key this is.
        const OutlinePoint start = edges.begin()->first;
        traceOutlineLoop(edges, start, path);
        // A loop that took no edge would never end the walk.
        if (edges.size() == before) edges.erase(edges.begin());
    }
}

// Bands come out left to right, without the axis swap of mergeRectangleRange.
void splitIntoBands(const ClientIteratorRectInfoImpl &begin, const ClientIteratorRectInfoImpl &end,
                    std::vector<RectBand> &bands)
{
    if (begin.equals(end)) return;
    std::vector<Rectangle> rects;
    collectFinite(IteratorWalk{&begin, &end}, false, rects);
    splitRects(rects, bands);
}

void splitIntoBands(const std::vector<Rectangle> &input, std::vector<RectBand> &bands)
{
    std::vector<Rectangle> rects;
    rects.reserve(input.size());
    collectFinite(VectorWalk{&input}, false, rects);
    splitRects(rects, bands);
}

void mergeRectangleRange(const ClientIteratorRectInfoImpl &begin, const ClientIteratorRectInfoImpl &end,
                         std::vector<RectInfo> *rects, std::vector<PathPoint> *path)
{
    if (!rects && !path) return;
    // Only a size hint for the reserve; a negative distance counts as 0.
    std::ptrdiff_t length = end.distance(begin);
    mergeWalk(IteratorWalk{&begin, &end}, length > 0 ? static_cast<size_t>(length) : 0,
              [&](const Rectangle &r) {
                  if (rects) rects->push_back(RectInfo(r, 0));
              },
              path);
}

// The input is copied before the first result is emitted. With neither output asked for, nothing
// is computed.
void mergeRectangleRange(const std::vector<Rectangle> &input, std::vector<Rectangle> *rects,
                         std::vector<PathPoint> *path)
{
    if (!rects && !path) return;
    mergeWalk(VectorWalk{&input}, input.size(),
              [&](const Rectangle &r) {
                  if (rects) rects->push_back(r);
              },
              path);
}

}  // namespace quor
