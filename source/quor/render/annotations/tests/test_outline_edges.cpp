// Outline edges moved at either end and the corner points between consecutive edges.
#include <gtest/gtest.h>

#include "render/annotations/OutlineEdges.h"

namespace quor {
namespace {

TEST(OutlineEdges, APositiveAmountLengthensAnEdgeAtEitherEnd)
{
    struct Case {
        OutlineEdge edge;
        OutlineEdge lengthened;  // by 2 at both ends
    } cases[] = {
        {{0, 10, 0, 0, kOutlineUp}, {0, 12, 0, -2, kOutlineUp}},
        {{0, 0, 0, 10, kOutlineDown}, {0, -2, 0, 12, kOutlineDown}},
        {{10, 5, 0, 5, kOutlineLeft}, {12, 5, -2, 5, kOutlineLeft}},
        {{0, 5, 10, 5, kOutlineRight}, {-2, 5, 12, 5, kOutlineRight}},
    };
    for (const Case &c : cases) {
        OutlineEdge edge = c.edge;
        moveOutlineEdgeEnd(edge, false, 2);
        moveOutlineEdgeEnd(edge, true, 2);
        EXPECT_FLOAT_EQ(edge.x1, c.lengthened.x1) << c.edge.direction;
        EXPECT_FLOAT_EQ(edge.y1, c.lengthened.y1) << c.edge.direction;
        EXPECT_FLOAT_EQ(edge.x2, c.lengthened.x2) << c.edge.direction;
        EXPECT_FLOAT_EQ(edge.y2, c.lengthened.y2) << c.edge.direction;
        // A negative amount takes it back.
        moveOutlineEdgeEnd(edge, false, -2);
        moveOutlineEdgeEnd(edge, true, -2);
        EXPECT_FLOAT_EQ(edge.y1, c.edge.y1);
        EXPECT_FLOAT_EQ(edge.x2, c.edge.x2);
    }
    OutlineEdge unknown{1, 2, 3, 4, 7};
    moveOutlineEdgeEnd(unknown, true, 5);
    EXPECT_FLOAT_EQ(unknown.x2, 3);
    EXPECT_FLOAT_EQ(unknown.y2, 4);
}

TEST(OutlineEdges, ACornerPointLiesOutwardOfItsTurn)
{
    struct Case {
        int32_t in, out;
        float x, y;
        int32_t code;
    } cases[] = {
        {kOutlineUp, kOutlineRight, 4, 4, kCornerUpLeft},      {kOutlineLeft, kOutlineDown, 4, 4, kCornerUpLeft},
        {kOutlineUp, kOutlineLeft, 6, 4, kCornerUpRight},      {kOutlineRight, kOutlineDown, 6, 4, kCornerUpRight},
        {kOutlineDown, kOutlineLeft, 6, 6, kCornerDownRight},  {kOutlineRight, kOutlineUp, 6, 6, kCornerDownRight},
        {kOutlineDown, kOutlineRight, 4, 6, kCornerDownLeft},  {kOutlineLeft, kOutlineUp, 4, 6, kCornerDownLeft},
    };
    for (const Case &c : cases) {
        OutlineVertex vertex{5, 5, c.out};
        OutlineCornerPoint corner;
        corner.code = -1;
        OutlineCornerPoint &answer = outlineCorner(vertex, c.out, corner, c.in, 1);
        EXPECT_EQ(&answer, &corner);
        EXPECT_FLOAT_EQ(corner.x, c.x) << c.in << " " << c.out;
        EXPECT_FLOAT_EQ(corner.y, c.y) << c.in << " " << c.out;
        EXPECT_EQ(corner.code, c.code) << c.in << " " << c.out;
    }
    // No turn: the vertex itself, the code untouched.
    const int32_t straight[][2] = {{kOutlineUp, kOutlineUp}, {kOutlineLeft, kOutlineRight}, {kOutlineDown, 9}};
    for (const auto &pair : straight) {
        OutlineVertex vertex{5, 5, pair[1]};
        OutlineCornerPoint corner;
        corner.code = 42;
        outlineCorner(vertex, pair[1], corner, pair[0], 1);
        EXPECT_FLOAT_EQ(corner.x, 5);
        EXPECT_FLOAT_EQ(corner.y, 5);
        EXPECT_EQ(corner.code, 42);
    }
}

}  // namespace
}  // namespace quor
