/*
 * Checks the geometry that leads from bands of rectangles to an outline with rounded corners.
 * Bands form runs: a band with joinedToPrevious set continues the run before it, any other starts
 * a new one. A run is straightened or reduced to its bounds, its outline becomes a path of one
 * absolute point and relative moves, outlineSegments cuts the path into sides, and squircleCorners
 * places the corners. The last step also shortens the sides it is given, so their end points mean
 * something different before and after it.
 */
#include <gtest/gtest.h>

#include "render/structure/SquircleGeometry.h"

using namespace quor;

namespace {

RectBand band(std::vector<Rectangle> rects, bool joined)
{
    RectBand b;
    b.rects = std::move(rects);
    b.joinedToPrevious = joined;
    return b;
}

void expectSpan(const RectBand &b, float x, float w, float top, float bottom)
{
    // Stops the helper before rects[0] is read from an empty band. Straightened bands must have a
    // single rectangle; the vertical extent is given as top and bottom, as edges are what
    // neighbours share.
    ASSERT_EQ(b.rects.size(), 1u);
    EXPECT_FLOAT_EQ(b.rects[0].x, x);
    EXPECT_FLOAT_EQ(b.rects[0].width, w);
    EXPECT_FLOAT_EQ(b.rects[0].y, top);
    EXPECT_FLOAT_EQ(b.rects[0].y + b.rects[0].height, bottom);
}

// Tops are 9.5, 10, 10 and 0, bottoms 30, 30, 20.5 and 20.5. The tops that differ by 0.5 are drawn
// together to 9.5, while the real steps, 9.5 to 0 above and 30 to 20.5 below, must survive.
std::vector<RectBand> fourStrips()
{
    return {band({Rectangle(0, 9.5f, 20, 20.5f)}, false), band({Rectangle(20, 10, 10, 20)}, true),
            band({Rectangle(30, 10, 20, 10.5f)}, true), band({Rectangle(50, 0, 50, 20.5f)}, true)};
}

}  // namespace

TEST(SquircleGeometry, StraightensRuns)
{
    std::vector<RectBand> bands = fourStrips();
    straightenBandRuns(bands);
    expectSpan(bands[0], 0, 20, 9.5f, 30);
    expectSpan(bands[1], 20, 10, 9.5f, 30);
    expectSpan(bands[2], 30, 20, 9.5f, 20.5f);
    expectSpan(bands[3], 50, 50, 0, 20.5f);
    EXPECT_FALSE(bands[0].joinedToPrevious);
    EXPECT_TRUE(bands[3].joinedToPrevious);

    // The input of the outline variant stays as it was.
    std::vector<RectBand> input = fourStrips();
    std::vector<PathPoint> path;
    straightenedOutlinePath(input, path);
    EXPECT_FLOAT_EQ(input[1].rects[0].y, 10);
    // The straightened outline has eight corners, two of them from the step above and two from the
    // step below: one starting point and eight moves back to it make 9.
    EXPECT_EQ(path.size(), 9u);
}

TEST(SquircleGeometry, SingleRunsAndGapsInsideBands)
{
    // A one-band run keeps its rectangles (gap included); the next run is straightened alone,
    // its gap filled.
    std::vector<RectBand> bands = {band({Rectangle(0, 0, 10, 5), Rectangle(0, 8, 10, 5)}, false),
                                   band({Rectangle(40, 20, 10, 5), Rectangle(40, 30, 10, 5)}, false),
                                   band({Rectangle(50, 20, 10, 15)}, true)};
    // Straightening works in place, so the bounds further down need this copy of the input.
    std::vector<RectBand> before = bands;
    straightenBandRuns(bands);
    ASSERT_EQ(bands[0].rects.size(), 2u);
    EXPECT_FLOAT_EQ(bands[0].rects[1].y, 8);
    expectSpan(bands[1], 40, 10, 20, 35);
    expectSpan(bands[2], 50, 10, 20, 35);

    std::vector<Rectangle> bounds;
    bandRunBounds(before, bounds);
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_FLOAT_EQ(bounds[0].x, 0);
    EXPECT_FLOAT_EQ(bounds[0].width, 10);
    // From the top of the first rectangle, 0, to the bottom of the second, 8 + 5 = 13: the gap
    // counts as part of the bounds. The second run spans both of its bands, 10 + 10 = 20 wide.
    EXPECT_FLOAT_EQ(bounds[0].height, 13);
    EXPECT_FLOAT_EQ(bounds[1].x, 40);
    EXPECT_FLOAT_EQ(bounds[1].width, 20);
    EXPECT_FLOAT_EQ(bounds[1].y, 20);
    EXPECT_FLOAT_EQ(bounds[1].height, 15);
}

TEST(SquircleGeometry, BoundsPathSegmentsAndCorners)
{
    std::vector<RectBand> run = {band({Rectangle(0, 10, 40, 20)}, false), band({Rectangle(40, 0, 60, 15)}, true)};
    std::vector<PathPoint> path;
    bandRunBoundsPath(run, path);
    ASSERT_EQ(path.size(), 5u);
    // Each row is x, y and a flag for a relative move. The bands unite to 100 x 30 at the origin,
    // although neither of them covers that area.
    const float expected[5][3] = {{0, 0, 0}, {100, 0, 1}, {0, 30, 1}, {-100, 0, 1}, {0, -30, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(path[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(path[i].y, expected[i][1]);
        EXPECT_EQ(path[i].relative, expected[i][2] != 0);
    }

    std::vector<OutlineSegment> segments;
    outlineSegments(path, 4, segments);
    ASSERT_EQ(segments.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The index doubles as the direction: 0 right, 1 down, 2 left, 3 up.
        EXPECT_EQ(segments[i].direction, i);
        EXPECT_TRUE(segments[i].isLong);
        EXPECT_EQ(segments[i].loopStart, i == 0);
    }
    std::vector<CornerPlacement> corners;
    squircleCorners(corners, 4, segments);
    // Corner i lies where side i ends, moved inwards by the radius on both axes: the end (100, 0)
    // gives (96, 4).
    const float places[4][3] = {{96, 4, 1}, {96, 26, 0}, {4, 26, 3}, {4, 4, 2}};
    ASSERT_EQ(corners.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(corners[i].x, places[i][0]);
        EXPECT_FLOAT_EQ(corners[i].y, places[i][1]);
        EXPECT_EQ(corners[i].kind, static_cast<int>(places[i][2]));
    }
    // Each side has lost 4 at both ends to make room for the corners, so the top runs from 4 to
    // 96.
    const float ends[4][4] = {{4, 0, 96, 0}, {100, 4, 100, 26}, {96, 30, 4, 30}, {0, 26, 0, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(segments[i].x1, ends[i][0]);
        EXPECT_FLOAT_EQ(segments[i].y1, ends[i][1]);
        EXPECT_FLOAT_EQ(segments[i].x2, ends[i][2]);
        EXPECT_FLOAT_EQ(segments[i].y2, ends[i][3]);
    }
}

TEST(SquircleGeometry, ShortSegmentsAndEmptyInputs)
{
    // 100 x 6 with radius 4: the short sides get no corner, nothing is shortened.
    std::vector<PathPoint> path = {PathPoint(0, 0, false), PathPoint(100, 0, true), PathPoint(0, 6, true),
                                   PathPoint(-100, 0, true), PathPoint(0, -6, true)};
    std::vector<OutlineSegment> segments;
    outlineSegments(path, 4, segments);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_FALSE(segments[1].isLong);
    std::vector<CornerPlacement> corners;
    squircleCorners(corners, 4, segments);
    EXPECT_TRUE(corners.empty());
    EXPECT_FLOAT_EQ(segments[0].x1, 0);
    EXPECT_FLOAT_EQ(segments[0].x2, 100);
    EXPECT_FLOAT_EQ(segments[1].y2, 6);

    // Two loops: each closes on its own first segment.
    path.insert(path.end(), {PathPoint(200, 0, false), PathPoint(20, 0, true), PathPoint(0, 20, true),
                             PathPoint(-20, 0, true), PathPoint(0, -20, true)});
    // The path now holds both loops, so the sides of the first must go before it is cut again;
    // otherwise they would be counted twice.
    segments.clear();
    outlineSegments(path, 4, segments);
    ASSERT_EQ(segments.size(), 8u);
    EXPECT_TRUE(segments[4].loopStart);
    squircleCorners(corners, 4, segments);
    ASSERT_EQ(corners.size(), 4u);
    // The second loop starts at (200, 0), and its last corner lies at that start, not at the first
    // loop's: 200 + 4 and 0 + 4.
    EXPECT_FLOAT_EQ(corners[3].x, 204);
    EXPECT_FLOAT_EQ(corners[3].y, 4);

    segments.clear();
    outlineSegments({}, 4, segments);
    EXPECT_TRUE(segments.empty());
    squircleCorners(corners, 4, segments);
    // The corners found earlier are still there: the function adds to the list and does not clear
    // it.
    EXPECT_EQ(corners.size(), 4u);
    // Neither a diagonal move nor a point without any movement has one of the four directions.
    EXPECT_EQ(moveDirection(PathPoint(3, 4, true)), -1);
    EXPECT_EQ(moveDirection(PathPoint(0, 0, false)), -1);
}
