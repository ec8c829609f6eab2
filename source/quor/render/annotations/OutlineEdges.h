// Two steps of the outline drawn around a selection or highlight, a closed path of
// axis-parallel edges: moving an end of an edge along it, and the corner point where one
// edge turns into the next, pushed outward by a distance.
#ifndef QUOR_RENDER_ANNOTATIONS_OUTLINEEDGES_H
#define QUOR_RENDER_ANNOTATIONS_OUTLINEEDGES_H

#include <cstdint>

namespace quor {

// The direction an outline edge runs in.
enum OutlineDirection : int32_t {
    kOutlineLeft = 0,   // towards smaller x
    kOutlineUp = 1,     // towards smaller y
    kOutlineRight = 2,  // towards larger x
    kOutlineDown = 3,   // towards larger y
};

// Where a corner point lies from its vertex.
enum OutlineCornerCode : int32_t {
    kCornerUpLeft = 0,
    kCornerDownLeft = 1,
    kCornerDownRight = 2,
    kCornerUpRight = 3,
};

struct OutlineEdge {
    float x1 = 0, y1 = 0;
    float x2 = 0, y2 = 0;
    int32_t direction = kOutlineLeft;
};

// A point of the outline and the direction of the edge that leaves it.
struct OutlineVertex {
    float x = 0, y = 0;
    int32_t direction = kOutlineLeft;
};

struct OutlineCornerPoint {
    float x = 0, y = 0;
    int32_t code = kCornerUpLeft;
};

// Moves the first end (or the second) along the edge's axis: a positive amount lengthens
// the edge, a negative one shortens it. An unknown direction moves nothing.
void moveOutlineEdgeEnd(OutlineEdge &edge, bool secondEnd, float amount);

// The vertex's point moved diagonally outward by the distance where the incoming edge turns
// into the outgoing one, and the code of that corner. Two edges that do not turn (or an
// unknown direction) give the vertex's own point and leave the code as it was.
OutlineCornerPoint &outlineCorner(const OutlineVertex &vertex, int32_t outgoing, OutlineCornerPoint &out,
                                  int32_t incoming, float distance);

}  // namespace quor

#endif
