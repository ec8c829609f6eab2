// Point distance, rectangle intersection, the rounded-rectangle outline and the shortening
// of line slots around knockout bands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "graphics/Geometry.h"

namespace {

using quor::Rectangle;

quor::PointF point(float x, float y)
{
    quor::PointF p;
    p.x = x;
    p.y = y;
    return p;
}

// The checks are non-fatal, so a wrong rectangle reports each of its four parts that differ and
// the caller's loop still goes on to the next case. The name tells which row of the table failed.
void expectRect(const Rectangle &r, float x, float y, float width, float height, const char *name)
{
    EXPECT_FLOAT_EQ(r.x, x) << name;
    EXPECT_FLOAT_EQ(r.y, y) << name;
    EXPECT_FLOAT_EQ(r.width, width) << name;
    EXPECT_FLOAT_EQ(r.height, height) << name;
}

TEST(PointDistance, AlongAnAxisAndAcross)
{
    EXPECT_EQ(quor::pointDistance(point(3, 5), point(3, 1)), 4);
    // The legs are 4 - 1 = 3 and 5 - 1 = 4, so the distance is sqrt(9 + 16) = 5. Whole results
    // like this one allow an exact comparison.
    EXPECT_EQ(quor::pointDistance(point(1, 1), point(4, 5)), 5);
    EXPECT_EQ(quor::pointDistance(point(-2, 7), point(6, 7)), 8);
    EXPECT_EQ(quor::pointDistance(point(2, 2), point(2, 2)), 0);
}

// The expected rectangle has to hold for both orders of a and b, because the test swaps them.
struct IntersectionCase {
    const char *name;
    Rectangle a, b;
    Rectangle expected;
};

TEST(RectangleIntersection, ByTheNormalisedExtents)
{
    // A negative extent is turned round before the overlap is taken: x 10 with width -6 covers 4
    // to 10, which meets 0 to 5 in 4 to 5, hence x 4 and width 1. Rectangles that merely share an
    // edge give the all-zero rectangle, and so does a width of 0 on either side. A height of 0 is
    // treated differently: the flat rectangle at (2, 5) lies inside the other one and comes back
    // with its place and width kept.
    const std::vector<IntersectionCase> cases = {
        {"overlap", Rectangle(0, 0, 10, 10), Rectangle(5, 2, 10, 4), Rectangle(5, 2, 5, 4)},
        {"shared edge", Rectangle(0, 0, 10, 10), Rectangle(10, 0, 5, 10), Rectangle(0, 0, 0, 0)},
        {"shared bottom edge", Rectangle(0, 0, 10, 10), Rectangle(0, 10, 10, 5), Rectangle(0, 0, 0, 0)},
        {"apart", Rectangle(0, 0, 10, 10), Rectangle(20, 20, 5, 5), Rectangle(0, 0, 0, 0)},
        {"width 0", Rectangle(2, 2, 0, 5), Rectangle(0, 0, 10, 10), Rectangle(0, 0, 0, 0)},
        {"other width 0", Rectangle(0, 0, 10, 10), Rectangle(2, 2, 0, 5), Rectangle(0, 0, 0, 0)},
        {"height 0", Rectangle(2, 5, 4, 0), Rectangle(0, 0, 10, 10), Rectangle(2, 5, 4, 0)},
        {"negative width", Rectangle(10, 0, -6, 10), Rectangle(0, 2, 5, 2), Rectangle(4, 2, 1, 2)},
        {"negative height", Rectangle(0, 10, 10, -10), Rectangle(5, 5, 10, 10), Rectangle(5, 5, 5, 5)},
        {"contained", Rectangle(0, 0, 100, 100), Rectangle(10, 20, 30, 40), Rectangle(10, 20, 30, 40)},
    };
    for (const IntersectionCase &c : cases) {
        expectRect(quor::intersection(c.a, c.b), c.expected.x, c.expected.y, c.expected.width, c.expected.height,
                   c.name);
        // The swapped call shows that the result does not depend on which rectangle is the
        // receiver of the other.
        expectRect(quor::intersection(c.b, c.a), c.expected.x, c.expected.y, c.expected.width, c.expected.height,
                   c.name);
    }
}

TEST(RoundedRectangle, OutlineRunsDownTheLeftSideFirst)
{
    // The canvas writes its commands to this stream through a plain pointer, so the stream is
    // declared first and outlives it.
    std::ostringstream out;
    auto canvas = quor::createCanvas(100, 50, std::make_shared<quor::VectorGC>(&out));
    // Text written while the canvas was being created is dropped, which leaves just the outline to
    // compare.
    out.str("");
    const float radii[4] = {10, 10, 10, 10};
    quor::addRoundedRectanglePath(Rectangle(0, 0, 100, 50), *canvas, radii, radii);
    // The path starts at (10, 0), after the top left corner. The arc from 270 to 180 degrees ends
    // at (0, 10), and the straight part is 50 - 10 - 10 = 30 long. The bottom then takes 100 - 10
    // - 10 = 80, and the last line of -80 leads from (90, 0) back to the start.
    EXPECT_EQ(out.str(),
              "setLineCap:0\nbeginPath\nmoveTo:10.00:0.00\n"
              "addEllipticalArc:10.00:10.00:10.00:10.00:270.00:180.00:1\nrelativeLineTo:0.00:30.00\n"
              "addEllipticalArc:10.00:40.00:10.00:10.00:180.00:90.00:1\nrelativeLineTo:80.00:0.00\n"
              "addEllipticalArc:90.00:40.00:10.00:10.00:90.00:0.00:1\nrelativeLineTo:0.00:-30.00\n"
              "addEllipticalArc:90.00:10.00:10.00:10.00:0.00:-90.00:1\nrelativeLineTo:-80.00:0.00\n");
}

TEST(RoundedRectangle, ANegativeWidthIsNormalisedAndZeroRadiiGiveAPlainRectangle)
{
    std::ostringstream out;
    auto canvas = quor::createCanvas(1, 1, std::make_shared<quor::VectorGC>(&out));
    out.str("");
    const float none[4] = {0, 0, 0, 0};
    // x 30 with width -20 becomes the span 10 to 30. The four arcs are still issued with radius 0,
    // and the sides keep their full lengths of 5 and 20.
    quor::addRoundedRectanglePath(Rectangle(30, 0, -20, 5), *canvas, none, none);
    EXPECT_EQ(out.str(),
              "setLineCap:0\nbeginPath\nmoveTo:10.00:0.00\n"
              "addEllipticalArc:10.00:0.00:0.00:0.00:270.00:180.00:1\nrelativeLineTo:0.00:5.00\n"
              "addEllipticalArc:10.00:5.00:0.00:0.00:180.00:90.00:1\nrelativeLineTo:20.00:0.00\n"
              "addEllipticalArc:30.00:5.00:0.00:0.00:90.00:0.00:1\nrelativeLineTo:0.00:-5.00\n"
              "addEllipticalArc:30.00:0.00:0.00:0.00:0.00:-90.00:1\nrelativeLineTo:-20.00:0.00\n");
}

// The left and right edges are each given by their x at the band's top and at its bottom, so
// unequal values make a slanted edge.
quor::KnockoutBand band(float top, float height, float leftTop, float leftBottom, float rightTop, float rightBottom)
{
    quor::KnockoutBand b;
    b.top = top;
    b.height = height;
    b.leftTop = leftTop;
    b.leftBottom = leftBottom;
    b.rightTop = rightTop;
    b.rightBottom = rightBottom;
    return b;
}

// The flag is what narrowSlot must return, and expected is the slot after the call. Rows that
// report no change expect the slot they started with.
struct SlotCase {
    const char *name;
    quor::KnockoutBand band;
    Rectangle slot;
    bool changed;
    Rectangle expected;
};

// The band blocks the span from its smallest left x to its largest right x, and the slot keeps the
// wider part beside it. For the slanted band that span is 0 to 70, which leaves 70 to 100. A tie
// goes to the left: a band from 40 to 60 leaves 40 on both sides, and the slot keeps 0 to 40. A
// line covered completely ends with width 0 at the band's right edge.
TEST(KnockoutBand, NarrowsTheSlotToThePartClearOfTheBand)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const Rectangle line(0, 0, 100, 10);
    const std::vector<SlotCase> cases = {
        {"centred band keeps the left part", band(-5, 20, 40, 40, 60, 60), line, true, Rectangle(0, 0, 40, 10)},
        {"band over the left part", band(-5, 20, -10, -10, 30, 30), line, true, Rectangle(30, 0, 70, 10)},
        {"band over the right part", band(-5, 20, 70, 70, 200, 200), line, true, Rectangle(0, 0, 70, 10)},
        {"band nearer the left", band(-5, 20, 10, 10, 50, 50), line, true, Rectangle(50, 0, 50, 10)},
        {"band nearer the right", band(-5, 20, 60, 60, 90, 90), line, true, Rectangle(0, 0, 60, 10)},
        {"whole line covered", band(-5, 20, -10, -10, 200, 200), line, true, Rectangle(200, 0, 0, 10)},
        {"slanted edges", band(0, 10, 0, 20, 50, 70), line, true, Rectangle(70, 0, 30, 10)},
        {"touching on the right within 1e-4", band(-5, 20, 100.00005f, 100.00005f, 150, 150), line, false, line},
        {"touching on the left within 1e-4", band(-5, 20, -50, -50, 0.00005f, 0.00005f), line, false, line},
        {"band above", band(-20, 20, 40, 40, 60, 60), line, false, line},
        {"band below", band(10.00005f, 5, 40, 40, 60, 60), line, false, line},
        // Edges are taken within the band's span: a slanted band half as tall as the line
        // does not reach beyond its own edge values (50 here, not 40).
        {"shorter slanted band", band(0, 5, 60, 50, 70, 60), line, true, Rectangle(0, 0, 50, 10)},
        {"height 0 takes the top edges", band(5, 0, 40, 90, 60, 95), line, true, Rectangle(0, 0, 40, 10)},
        {"a NaN edge touches nothing", band(-5, 20, nan, 40, 60, 60), line, false, line},
        {"an infinite height touches nothing", band(-5, inf, 40, 40, 60, 60), line, false, line},
        {"infinite edges of both signs touch nothing", band(-5, 20, -inf, -inf, inf, inf), line, false, line},
        {"a slot of infinite width is left alone", band(-5, 20, 40, 40, 60, 60), Rectangle(0, 0, inf, 10), false,
         Rectangle(0, 0, inf, 10)},
        // Finite values whose sum leaves the float range still count as finite.
        {"the largest edges are finite", band(-5, 20, 40, 40, big, big), line, true, Rectangle(0, 0, 40, 10)},
    };
    for (const SlotCase &c : cases) {
        // narrowSlot changes its argument in place, so it works on a copy of the constant case.
        Rectangle slot = c.slot;
        EXPECT_EQ(c.band.narrowSlot(slot), c.changed) << c.name;
        expectRect(slot, c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.name);
    }
}

}  // namespace

namespace {

// An overload of the six-argument helper with a fixed shape: 10 high, 20 wide, both edges slanting
// by 2. The left value also serves as a tag that tells bands with equal tops apart.
quor::KnockoutBand band(float top, float left)
{
    quor::KnockoutBand b;
    b.top = top;
    b.height = 10;
    b.leftTop = left;
    b.leftBottom = left + 2;
    b.rightTop = left + 20;
    b.rightBottom = left + 22;
    return b;
}

}  // namespace

TEST(KnockoutBands, TranslateMovesEveryBandByTheFirstBandsCorner)
{
    std::vector<quor::KnockoutBand> bands{band(5, 1), band(30, 4)};
    // The first band's corner goes from (1, 5) to (101, 205), a shift of 100 across and 200 down.
    // The second band gets the same shift, so its top becomes 30 + 200 = 230 and its left 4 + 100
    // = 104.
    quor::translateKnockoutBands(bands, 101, 205);
    EXPECT_FLOAT_EQ(205, bands[0].top);
    EXPECT_FLOAT_EQ(101, bands[0].leftTop);
    EXPECT_FLOAT_EQ(103, bands[0].leftBottom);
    EXPECT_FLOAT_EQ(123, bands[0].rightBottom);
    EXPECT_FLOAT_EQ(230, bands[1].top);
    EXPECT_FLOAT_EQ(104, bands[1].leftTop);
    std::vector<quor::KnockoutBand> none;
    // An empty list has no first band to measure the shift from and must simply stay empty.
    quor::translateKnockoutBands(none, 1, 1);
    EXPECT_TRUE(none.empty());
}

TEST(KnockoutBands, MergeSortsByTopKeepingTheOrderOfEqualTops)
{
    std::vector<quor::KnockoutBand> target;
    // The tops are out of order on purpose, to show that the first merge does not sort.
    std::vector<quor::KnockoutBand> first{band(40, 0), band(10, 1)};
    quor::mergeKnockoutBands(first, target);
    ASSERT_EQ(2u, target.size());
    EXPECT_FLOAT_EQ(40, target[0].top);  // an empty target takes the list as it is
    std::vector<quor::KnockoutBand> more{band(10, 2), band(25, 3)};
    quor::mergeKnockoutBands(more, target);
    ASSERT_EQ(4u, target.size());
    // The second merge sorts old and new bands together. Of the two with top 10, the one already
    // in the target (left 1) stays before the added one (left 2).
    const float tops[] = {10, 10, 25, 40};
    const float lefts[] = {1, 2, 3, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(tops[i], target[i].top) << i;
        EXPECT_FLOAT_EQ(lefts[i], target[i].leftTop) << i;
    }
}
