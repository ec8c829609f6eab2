/*
 * Both steps go by the edges' directions alone: one moves a single coordinate of an edge in place,
 * the other looks a turn up in a table, and neither keeps state between calls.
 */
#include "render/annotations/OutlineEdges.h"

namespace quor {

void moveOutlineEdgeEnd(OutlineEdge &edge, bool secondEnd, float amount)
{
    const int32_t d = edge.direction;
    if (d < kOutlineLeft || d > kOutlineDown) return;
    const bool vertical = d == kOutlineUp || d == kOutlineDown;
    float &coordinate = secondEnd ? (vertical ? edge.y2 : edge.x2) : (vertical ? edge.y1 : edge.x1);
    // The first end moves against the direction, the second with it.
    const bool backwards = d == kOutlineLeft || d == kOutlineUp;
    // A right edge from x1 = 10 to x2 = 30 with amount 5 gets x1 = 5 or x2 = 35; on a left edge
    // both signs flip.
    coordinate += backwards != secondEnd ? amount : -amount;
}

OutlineCornerPoint &outlineCorner(const OutlineVertex &vertex, int32_t outgoing, OutlineCornerPoint &out,
                                  int32_t incoming, float distance)
{
    struct Turn {
        int32_t in, out, code;
        float dx, dy;
    };
    // Each corner is listed twice, once for either sense of walking round the outline; y grows
    // downward, so dy = -1 is up.
    static const Turn kTurns[] = {
        {kOutlineUp, kOutlineRight, kCornerUpLeft, -1, -1},     {kOutlineLeft, kOutlineDown, kCornerUpLeft, -1, -1},
        {kOutlineUp, kOutlineLeft, kCornerUpRight, 1, -1},      {kOutlineRight, kOutlineDown, kCornerUpRight, 1, -1},
        {kOutlineDown, kOutlineLeft, kCornerDownRight, 1, 1},   {kOutlineRight, kOutlineUp, kCornerDownRight, 1, 1},
        {kOutlineDown, kOutlineRight, kCornerDownLeft, -1, 1},  {kOutlineLeft, kOutlineUp, kCornerDownLeft, -1, 1},
    };
    out.x = vertex.x;
    out.y = vertex.y;
    for (const Turn &t : kTurns) {
        if (t.in != incoming || t.out != outgoing) continue;
        out.x = vertex.x + t.dx * distance;
        out.y = vertex.y + t.dy * distance;
        out.code = t.code;
        break;
    }
    return out;
}

}  // namespace quor
