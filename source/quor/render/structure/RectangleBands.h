// Rectangle lists of highlights, selections and squircles turned into bands (the union cut
// into strips at every distinct edge coordinate, each strip holding merged, disjoint
// rectangles) and outline paths (closed axis-parallel loops: an absolute start point, then
// relative moves). Coordinates compare with a tolerance of 0.001.
#ifndef QUOR_RENDER_STRUCTURE_RECTANGLEBANDS_H
#define QUOR_RENDER_STRUCTURE_RECTANGLEBANDS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "render/container/QuorTransform.h"
#include "render/structure/ClientIterator.h"

namespace quor {

// |a - b| < 0.001, the difference in double precision rounded to float.
bool fuzzyEqual(float a, float b);

struct OutlinePoint {
    float x = 0;
    float y = 0;
    OutlinePoint() {}
    OutlinePoint(float x_, float y_) : x(x_), y(y_) {}
};
bool fuzzyEqualPoints(const OutlinePoint &a, const OutlinePoint &b);

// Normalised edges (negative extents accepted).
float rectLeft(const Rectangle &r);
float rectTop(const Rectangle &r);
float rectRight(const Rectangle &r);
float rectBottom(const Rectangle &r);
// Keeps the bottom; the height does not go below 0.
void setTop(Rectangle &r, float value);
void setBottom(Rectangle &r, float value);

struct RectBand {
    std::vector<Rectangle> rects;  // one strip, disjoint, ordered by y
    bool joinedToPrevious = false;
};

struct PathPoint {
    float x = 0;
    float y = 0;
    bool relative = false;
    PathPoint() {}
    PathPoint(float x_, float y_, bool r) : x(x_), y(y_), relative(r) {}
};

// Side 0 left, 1 right, 2 top, 3 bottom.
struct EdgeEvent {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const Rectangle *rect = nullptr;
    int32_t side = 0;
};
struct BoundaryEvent : EdgeEvent {
    bool fromPreviousBand = false;
};
// Any other side gives an all-zero record.
EdgeEvent rectangleEdge(const Rectangle &rect, int32_t side);

struct FuzzyPointLess {
    bool operator()(const OutlinePoint &a, const OutlinePoint &b) const;
};
// Directed outline edges, start to end; equal keys keep insertion order.
typedef std::multimap<OutlinePoint, OutlinePoint, FuzzyPointLess> OutlineEdgeMap;

// Merges the range into band rectangles (info 0) and/or its outline path; the work runs
// along the text lines (transposed when most rectangles are wider than tall). Rectangles
// that are not finite are left out.
void mergeRectangleRange(const ClientIteratorRectInfoImpl &begin, const ClientIteratorRectInfoImpl &end,
                         std::vector<RectInfo> *rects, std::vector<PathPoint> *path);
void mergeRectangleRange(const std::vector<Rectangle> &input, std::vector<Rectangle> *rects,
                         std::vector<PathPoint> *path);

// Appends the bands of the union, left to right.
void splitIntoBands(const ClientIteratorRectInfoImpl &begin, const ClientIteratorRectInfoImpl &end,
                    std::vector<RectBand> &bands);
void splitIntoBands(const std::vector<Rectangle> &input, std::vector<RectBand> &bands);

// Appends the outline loops of the bands' union (clockwise on the page; holes the other way).
void buildOutlinePath(const std::vector<RectBand> &bands, std::vector<PathPoint> &path);

// Internals, open for tests.
void appendSlabBand(const std::set<const Rectangle *> &active, const EdgeEvent &previous,
                    const EdgeEvent &current, std::vector<RectBand> &bands);
void collectBoundaryEdges(const std::vector<Rectangle> &previous, const std::vector<Rectangle> &current,
                          std::vector<BoundaryEvent> &out);
void addBoundaryEdge(const std::vector<BoundaryEvent> &list, size_t index, float x, OutlineEdgeMap &edges);
// Follows edges from start until it is reached again; stops early when no edge starts at
// the current point or after as many steps as the map held edges.
void traceOutlineLoop(OutlineEdgeMap &edges, const OutlinePoint &start, std::vector<PathPoint> &path);

}  // namespace quor

#endif
