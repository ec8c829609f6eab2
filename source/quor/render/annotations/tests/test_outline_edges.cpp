// Outline edges moved at either end, the corner points between consecutive edges, and the
// outline code's small records and two-visit cursor.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/annotations/OutlineEdges.h"

namespace quor {
namespace {

// Y grows downward, so an upward edge runs from y 10 to y 0. Lengthened by 2 at both ends it runs
// from 12 to -2: the sign of the change depends on the direction and on which end moves.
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
        // False moves the first point of the edge, true the second.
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
    // 7 is none of the four directions, so the edge has to stay as it is.
    OutlineEdge unknown{1, 2, 3, 4, 7};
    moveOutlineEdgeEnd(unknown, true, 5);
    EXPECT_FLOAT_EQ(unknown.x2, 3);
    EXPECT_FLOAT_EQ(unknown.y2, 4);
}

// Each corner is reached by two turns, one for each way round the outline. At vertex (5, 5) with a
// distance of 1, up then right and left then down both give (4, 4), the upper left.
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
        // A value outside the expected codes, so a corner code that was never written would show.
        corner.code = -1;
        OutlineCornerPoint &answer = outlineCorner(vertex, c.out, corner, c.in, 1);
        EXPECT_EQ(&answer, &corner);
        EXPECT_FLOAT_EQ(corner.x, c.x) << c.in << " " << c.out;
        EXPECT_FLOAT_EQ(corner.y, c.y) << c.in << " " << c.out;
        EXPECT_EQ(corner.code, c.code) << c.in << " " << c.out;
    }
    // No turn: the vertex itself, the code untouched.
    const int32_t straight[][2] = {{kOutlineUp, kOutlineUp}, {kOutlineLeft, kOutlineRight}, {kOutlineDown, 9}};
    // Going back along the same axis counts as no turn, and so does a direction that is not one of
    // the four.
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

TEST(OutlineRecords, ReadersGiveWhatTheConstructorsTook)
{
    struct PairCase {
        int32_t a, b;
        uint8_t flag;
    } pairs[] = {{0, 0, 0}, {-3, 7, 1}, {INT32_MAX, INT32_MIN, 0xFF}};
    // The extremes show that nothing is narrowed on the way: 0xFF must come back as 255, not as
    // -1.
    for (const PairCase &c : pairs) {
        const OutlineFlaggedPair pair(c.a, c.b, c.flag);
        EXPECT_EQ(pair.getFlag(), c.flag);
        EXPECT_EQ(pair.first, c.a);
        EXPECT_EQ(pair.second, c.b);
    }
    const int32_t six[][6] = {{1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, -1, INT32_MAX}, {9, 8, 7, 6, INT32_MIN, 0}};
    for (const auto &v : six) {
        const OutlineSixInts record(v[0], v[1], v[2], v[3], v[4], v[5]);
        // The names count from one, so the fifth value is the one at index 4.
        EXPECT_EQ(record.getFifth(), v[4]);
        EXPECT_EQ(record.getSixth(), v[5]);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(record.values[i], v[i]) << i;
    }
}

TEST(OutlineRecords, PairsSwapAndCompareTheirTwoValues)
{
    const std::pair<float, float> floats[] = {{1.5f, -2}, {0, 0}, {3, 3}};
    for (const auto &f : floats) {
        std::pair<float, float> swapped = f;
        swapFloatPair(swapped);
        EXPECT_FLOAT_EQ(swapped.first, f.second);
        EXPECT_FLOAT_EQ(swapped.second, f.first);
    }
    struct Case {
        std::pair<int32_t, int32_t> pair;
        // The last pair would overflow if the two values were compared by subtracting them, and 4
        // with -4 differ only in sign.
        bool equal;
    } ints[] = {{{0, 0}, true}, {{4, 4}, true}, {{4, -4}, false}, {{INT32_MIN, INT32_MAX}, false}};
    for (const Case &c : ints) EXPECT_EQ(isEqualIntPair(c.pair), c.equal) << c.pair.first << " " << c.pair.second;
}

// A cursor starts at phase 2. The first advance stays on the item and goes to phase 3, the second
// moves to the next item and back to phase 2.
TEST(OutlineRecords, TheCursorStopsTwiceOnEveryItem)
{
    int items[3] = {10, 20, 30};
    typedef OutlineTwoVisitCursor<int> Cursor;
    std::vector<std::pair<int, int32_t>> walked;
    // The end is the place past the last item at phase 2, which is exactly where advancing from
    // item 30 at phase 3 arrives.
    for (Cursor at(items); at != Cursor(items + 3); at.advance()) walked.emplace_back(*at.item(), at.phase());
    EXPECT_EQ(walked, (std::vector<std::pair<int, int32_t>>{{10, 2}, {10, 3}, {20, 2}, {20, 3}, {30, 2}, {30, 3}}));

    // Any phase but 2 moves on.
    struct Case {
        int32_t phase;
        int moved;
        int32_t after;
    } cases[] = {{2, 0, 3}, {3, 1, 2}, {0, 1, 2}, {1, 1, 2}, {-1, 1, 2}, {7, 1, 2}};
    // Starting at an odd phase such as 7 is put right by one step: the cursor moves to the next
    // item and is at 2 again.
    for (const Case &c : cases) {
        Cursor at(items, c.phase);
        Cursor &same = at.advance();
        EXPECT_EQ(&same, &at);
        EXPECT_EQ(at.item(), items + c.moved) << c.phase;
        EXPECT_EQ(at.phase(), c.after) << c.phase;
    }
    // Item and phase both count for equality, so the two stops on one item are different places.
    EXPECT_TRUE(Cursor(items, 2) == Cursor(items, 2));
    EXPECT_TRUE(Cursor(items, 2) != Cursor(items, 3));
    EXPECT_TRUE(Cursor(items, 2) != Cursor(items + 1, 2));
}

}  // namespace
}  // namespace quor
