/*
 * Turns lists of rectangles into vertical bands, merged rectangles and outline paths, and compares
 * the results with hand-worked shapes and with Boost.Polygon. Input takes one of two routes:
 * bandsOf followed by buildOutlinePath, or merge, which wraps the list in a begin and end iterator
 * and calls mergeRectangleRange. The iterators behind the second route have tests of their own for
 * counting, distance and stepping. The helpers read a path the same way: a point that is not
 * relative starts a loop, and the points after it are moves from the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <boost/polygon/polygon.hpp>

#include "render/structure/ClientIterator.h"
#include "render/structure/RectangleBands.h"

using namespace quor;

namespace {

struct P {
    float x, y;
    bool relative;
};

void expectPath(const std::vector<PathPoint> &path, std::vector<P> expected)
{
    // A fatal check returns from this helper at once, so the loop never indexes past the shorter
    // list; the calling test itself runs on.
    ASSERT_EQ(path.size(), expected.size());
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_NEAR(path[i].x, expected[i].x, 1e-4) << "point " << i;
        EXPECT_NEAR(path[i].y, expected[i].y, 1e-4) << "point " << i;
        EXPECT_EQ(path[i].relative, expected[i].relative) << "point " << i;
    }
}

void expectRect(const Rectangle &r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.x, x, 1e-4);
    EXPECT_NEAR(r.y, y, 1e-4);
    EXPECT_NEAR(r.width, w, 1e-4);
    EXPECT_NEAR(r.height, h, 1e-4);
}

std::vector<RectInfo> infos(const std::vector<Rectangle> &rects)
{
    std::vector<RectInfo> out;
    for (const Rectangle &r : rects) out.push_back(RectInfo(r, 7));
    return out;
}

// Either output may be null when a test wants only the other. Both iterators point into the
// storage of in, so it has to live until the call returns; for an empty list they hold the same
// pointer.
void merge(const std::vector<RectInfo> &in, std::vector<RectInfo> *rects, std::vector<PathPoint> *path)
{
    ClientIteratorRectInfoImpl begin(in.data()), end(in.data() + in.size());
    mergeRectangleRange(begin, end, rects, path);
}

std::vector<RectBand> bandsOf(const std::vector<Rectangle> &rects)
{
    std::vector<RectBand> bands;
    splitIntoBands(rects, bands);
    return bands;
}

size_t loops(const std::vector<PathPoint> &path)
{
    return std::count_if(path.begin(), path.end(), [](const PathPoint &p) { return !p.relative; });
}

// Shoelace area of all loops (positive for the page-clockwise outer loops).
double signedArea(const std::vector<PathPoint> &path)
{
    // Adds the cross product of each corner with the next, rebuilt from the moves. A loop start
    // only moves the position, so nothing is added between loops, and each loop has to end with
    // the move back to its start. A 10 x 10 square from (0, 0) gives 0, 100, 100 and 0, and half
    // the sum is 100.
    double area = 0, x = 0, y = 0;
    for (const PathPoint &p : path) {
        if (!p.relative) {
            x = p.x;
            y = p.y;
            continue;
        }
        double nx = x + p.x, ny = y + p.y;
        area += x * ny - nx * y;
        x = nx;
        y = ny;
    }
    return area / 2;
}

}  // namespace

TEST(ClientIterator, CountsAndWalks)
{
    std::vector<RectInfo> list = infos({Rectangle(0, 0, 1, 1), Rectangle(1, 1, 1, 1), Rectangle(2, 2, 1, 1)});
    struct Probe : ClientIteratorRectInfoImpl {
        // Lives outside the object, because the test reads it after the last release has destroyed
        // the iterator.
        bool *destroyed;
        Probe(const RectInfo *at, bool *d) : ClientIteratorRectInfoImpl(at), destroyed(d) {}
        ~Probe() override { *destroyed = true; }
    };
    bool destroyed = false;
    Probe *it = new Probe(list.data(), &destroyed);
    EXPECT_EQ(it->count(), 1);
    EXPECT_EQ(it->retain(), 2);
    EXPECT_EQ(it->release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(it->release(), 0);
    EXPECT_TRUE(destroyed);

    ClientIteratorRectInfoImpl emptyBegin(list.data()), emptyEnd(list.data());
    EXPECT_TRUE(emptyBegin.equals(emptyEnd));
    EXPECT_FALSE(emptyBegin.differs(emptyEnd));
    EXPECT_EQ(emptyEnd.distance(emptyBegin), 0);

    ClientIteratorRectInfoImpl begin(list.data()), end(list.data() + list.size());
    EXPECT_EQ(end.distance(begin), 3);
    EXPECT_EQ(begin.distance(end), -3);
    ClientIteratorRectInfoImpl walk(begin);
    EXPECT_EQ(walk.get()->x, 0);
    // next moves walk itself and returns it, so the two steps leave it on element 2 and the later
    // one brings it to end. get hands out the address inside the list, not a copy.
    EXPECT_EQ(walk.next()->next()->get(), &list[2].rect);
    EXPECT_EQ(walk.pointer(), walk.get());
    EXPECT_TRUE(walk.next()->equals(end));
}

TEST(ClientIterator, SharedPointerItems)
{
    struct Item {
        int kind;
    };
    typedef SharedPtrClientIteratorImpl<Item> ItemIterator;
    std::vector<std::shared_ptr<Item>> items = {std::make_shared<Item>(Item{1}), std::make_shared<Item>(Item{2}),
                                                std::make_shared<Item>(Item{3})};
    struct Probe : ItemIterator {
        bool *destroyed;
        Probe(const std::shared_ptr<Item> *at, bool *d) : ItemIterator(at), destroyed(d) {}
        ~Probe() override { *destroyed = true; }
    };
    bool destroyed = false;
    IClientIterator<Item> *counted = new Probe(items.data(), &destroyed);
    EXPECT_EQ(counted->retain(), 2);
    EXPECT_EQ(counted->release(), 1);
    EXPECT_EQ(counted->get(), items[0].get());
    EXPECT_EQ(counted->release(), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(items[0].use_count(), 1);

    ItemIterator emptyBegin(items.data()), emptyEnd(items.data());
    EXPECT_TRUE(emptyBegin.equals(emptyEnd));
    EXPECT_FALSE(emptyBegin.differs(emptyEnd));

    ItemIterator begin(items.data()), end(items.data() + items.size());
    std::vector<int> kinds;
    for (ItemIterator walk(begin); walk.differs(end); walk.next()) {
        EXPECT_EQ(walk.pointer(), walk.get());
        kinds.push_back(walk.get()->kind);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3}));
    // begin is still on the first item, since the loop above moved its own copy.
    ItemIterator chained(begin);
    EXPECT_EQ(chained.next()->next()->get(), items[2].get());
    EXPECT_TRUE(chained.next()->equals(end));
}

TEST(RectangleBands, EmptyInputsAndAbsentOutputs)
{
    std::vector<RectInfo> none, one = infos({Rectangle(0, 0, 5, 5)});
    std::vector<RectInfo> rects;
    std::vector<PathPoint> path;
    merge(none, &rects, &path);
    merge(one, nullptr, nullptr);
    EXPECT_TRUE(rects.empty());
    EXPECT_TRUE(path.empty());
    std::vector<RectBand> bands;
    buildOutlinePath(bands, path);
    EXPECT_TRUE(path.empty());
}

TEST(RectangleBands, OneRectangleMergedSplitAndNegative)
{
    std::vector<RectInfo> rects;
    std::vector<PathPoint> path;
    merge(infos({Rectangle(10, 20, 30, 5)}), &rects, &path);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0].rect, 10, 20, 30, 5);
    EXPECT_EQ(rects[0].info, 0u);
    // Wider than high, it is banded with x and y exchanged, so the loop runs along y first: (10,
    // 20), (10, 25), (40, 25), (40, 20) and back.
    expectPath(path, {{10, 20, false}, {0, 5, true}, {30, 0, true}, {0, -5, true}, {-30, 0, true}});

    const std::vector<P> untransposed = {{10, 20, false}, {30, 0, true}, {0, 5, true}, {-30, 0, true}, {0, -5, true}};
    // One area written three ways: width -30 from x 40 spans 10 to 40, and height -5 from y 25
    // spans 20 to 25.
    for (Rectangle r : {Rectangle(10, 20, 30, 5), Rectangle(40, 25, -30, -5), Rectangle(40, 20, -30, 5)}) {
        std::vector<RectBand> bands = bandsOf({r});
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_FALSE(bands[0].joinedToPrevious);
        ASSERT_EQ(bands[0].rects.size(), 1u);
        expectRect(bands[0].rects[0], 10, 20, 30, 5);
        path.clear();
        buildOutlinePath(bands, path);
        expectPath(path, untransposed);
    }

    // Raw fields count: -30 x -5 is narrow, so not transposed.
    rects.clear();
    path.clear();
    merge(infos({Rectangle(40, 25, -30, -5)}), &rects, &path);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0].rect, 10, 20, 30, 5);
    expectPath(path, untransposed);
}

TEST(RectangleBands, PiecesOfOneLine)
{
    struct Case {
        // Space between two pieces of one line. 0 and 0.0005 count as touching and 0.002 as apart,
        // in keeping with the 0.001 tolerance checked for fuzzyEqual further down.
        float gap;
        size_t merged;
        bool joined;
    } cases[] = {{0, 1, true}, {0.0005f, 1, true}, {0.002f, 2, false}};
    for (const Case &c : cases) {
        // The second piece loses in width what it gains in x, so the line ends at 20 for each gap:
        // 10.002 + 9.998.
        std::vector<Rectangle> pieces = {Rectangle(0, 0, 10, 5), Rectangle(10 + c.gap, 0, 10 - c.gap, 5)};
        std::vector<RectInfo> rects;
        merge(infos(pieces), &rects, nullptr);
        ASSERT_EQ(rects.size(), c.merged) << c.gap;
        if (c.merged == 1) expectRect(rects[0].rect, 0, 0, 20, 5);

        std::vector<RectBand> bands = bandsOf(pieces);
        // The split keeps both bands even when they touch and records the contact in the flag;
        // joining them into one rectangle is the merge's part.
        ASSERT_EQ(bands.size(), 2u) << c.gap;
        EXPECT_FALSE(bands[0].joinedToPrevious);
        EXPECT_EQ(bands[1].joinedToPrevious, c.joined) << c.gap;
        expectRect(bands[0].rects[0], 0, 0, 10, 5);
        EXPECT_NEAR(bands[1].rects[0].x + bands[1].rects[0].width, 20, 1e-4);
    }

    std::vector<RectInfo> rects;
    merge(infos({Rectangle(0, 0, 12, 5), Rectangle(8, 0, 12, 5)}), &rects, nullptr);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0].rect, 0, 0, 20, 5);
}

TEST(RectangleBands, NestedSquare)
{
    std::vector<Rectangle> rects = {Rectangle(0, 0, 100, 100), Rectangle(20, 20, 10, 10)};
    std::vector<RectBand> bands = bandsOf(rects);
    ASSERT_EQ(bands.size(), 3u);
    // The inner square adds no area, yet its sides cut the outer one at x 20 and 30, giving widths
    // 20, 10 and 70. The outline below shows none of these cuts.
    expectRect(bands[0].rects[0], 0, 0, 20, 100);
    expectRect(bands[1].rects[0], 20, 0, 10, 100);
    expectRect(bands[2].rects[0], 30, 0, 70, 100);
    std::vector<PathPoint> path;
    buildOutlinePath(bands, path);
    expectPath(path, {{0, 0, false}, {100, 0, true}, {0, 100, true}, {-100, 0, true}, {0, -100, true}});
}

TEST(RectangleBands, ThreeLinesMiddleLongest)
{
    std::vector<RectBand> bands =
        bandsOf({Rectangle(50, 0, 50, 10), Rectangle(0, 10, 100, 10), Rectangle(0, 20, 30, 10)});
    ASSERT_EQ(bands.size(), 3u);
    // Cuts fall at x 0, 30, 50 and 100. The lower two lines stack over 0 to 30, the middle one
    // stands alone over 30 to 50, and the upper two stack over 50 to 100.
    expectRect(bands[0].rects[0], 0, 10, 30, 20);
    expectRect(bands[1].rects[0], 30, 10, 20, 10);
    expectRect(bands[2].rects[0], 50, 0, 50, 20);
    EXPECT_FALSE(bands[0].joinedToPrevious);
    EXPECT_TRUE(bands[1].joinedToPrevious);
    EXPECT_TRUE(bands[2].joinedToPrevious);
    std::vector<PathPoint> path;
    buildOutlinePath(bands, path);
    // The union has eight corners, so a start and eight moves; a leftover point on a straight side
    // would raise the count.
    ASSERT_EQ(path.size(), 9u);
    EXPECT_EQ(loops(path), 1u);
    EXPECT_NEAR(signedArea(path), 30 * 20 + 20 * 10 + 50 * 20, 1e-3);
    // No two consecutive moves are collinear.
    for (size_t i = 2; i < path.size(); ++i)
        EXPECT_FALSE((path[i].x == 0) == (path[i - 1].x == 0)) << i;
}

TEST(RectangleBands, RingAroundHole)
{
    std::vector<Rectangle> ring = {Rectangle(0, 0, 30, 10), Rectangle(0, 20, 30, 10), Rectangle(0, 10, 10, 10),
                                   Rectangle(20, 10, 10, 10)};
    // The hole's loop runs the other way round from the outer one, so its area counts as negative:
    // 900 - 100 leaves the 800 the four pieces cover.
    const std::vector<P> expected = {{0, 0, false},   {30, 0, true},  {0, 30, true},  {-30, 0, true}, {0, -30, true},
                                     {10, 10, false}, {0, 10, true},  {10, 0, true},  {0, -10, true}, {-10, 0, true}};
    std::vector<PathPoint> split, merged;
    buildOutlinePath(bandsOf(ring), split);
    expectPath(split, expected);
    merge(infos(ring), nullptr, &merged);
    expectPath(merged, expected);
}

TEST(RectangleBands, SeparateGroupsGiveTwoLoops)
{
    std::vector<PathPoint> path;
    std::vector<RectBand> bands = bandsOf({Rectangle(0, 0, 10, 10), Rectangle(50, 0, 10, 10)});
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_FALSE(bands[1].joinedToPrevious);
    buildOutlinePath(bands, path);
    expectPath(path, {{0, 0, false}, {10, 0, true}, {0, 10, true}, {-10, 0, true}, {0, -10, true},
                      {50, 0, false}, {10, 0, true}, {0, 10, true}, {-10, 0, true}, {0, -10, true}});
}

// A bad transform upstream: non-finite rectangles are dropped before banding.
TEST(RectangleBands, NonFiniteRectanglesAreDropped)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The last rectangle has finite fields, but its right edge, 3e38 + 3e38, overflows a float to
    // infinity, so a test of the fields alone would miss it.
    std::vector<Rectangle> input = {Rectangle(nan, 0, 10, 10), Rectangle(0, 0, inf, 10), Rectangle(10, 20, 30, 5),
                                    Rectangle(0, -inf, 5, 5), Rectangle(3e38f, 0, 3e38f, 1)};
    std::vector<RectBand> bands = bandsOf(input);
    ASSERT_EQ(bands.size(), 1u);
    expectRect(bands[0].rects[0], 10, 20, 30, 5);
    std::vector<RectInfo> rects;
    std::vector<PathPoint> path;
    merge(infos(input), &rects, &path);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0].rect, 10, 20, 30, 5);
    EXPECT_EQ(path.size(), 5u);
    std::vector<Rectangle> plain;
    mergeRectangleRange(input, &plain, nullptr);
    EXPECT_EQ(plain.size(), 1u);
}

// An open edge map: the tracer stops instead of looping or reading past the map.
TEST(RectangleBands, TracerStopsOnOpenEdgeMap)
{
    OutlineEdgeMap edges;
    edges.insert({OutlinePoint(0, 0), OutlinePoint(10, 0)});
    edges.insert({OutlinePoint(10, 0), OutlinePoint(10, 10)});
    std::vector<PathPoint> path;
    traceOutlineLoop(edges, OutlinePoint(0, 0), path);
    expectPath(path, {{0, 0, false}, {10, 0, true}, {0, 10, true}});
    // Each edge is taken out of the map as it is followed, which bounds the walk by the number of
    // edges.
    EXPECT_TRUE(edges.empty());

    // A cycle that never returns to the start.
    edges.insert({OutlinePoint(0, 0), OutlinePoint(5, 0)});
    edges.insert({OutlinePoint(5, 0), OutlinePoint(5, 5)});
    edges.insert({OutlinePoint(5, 5), OutlinePoint(5, 0)});
    edges.insert({OutlinePoint(5, 5), OutlinePoint(5, 0)});
    path.clear();
    traceOutlineLoop(edges, OutlinePoint(0, 0), path);
    // Four edges used at most once each allow the start and four moves, although the walk circles
    // between (5, 0) and (5, 5).
    EXPECT_LE(path.size(), 5u);
}

TEST(RectangleBands, EdgesAndFuzzyOrder)
{
    Rectangle r(10, 20, -4, 6);
    // Width -4 from x 10 spans 6 to 10. Edge 3 is the side at y 20 + 6 = 26 and runs from the
    // smaller x to the larger.
    EdgeEvent e = rectangleEdge(r, 3);
    EXPECT_EQ(e.x1, 6);
    EXPECT_EQ(e.y1, 26);
    EXPECT_EQ(e.x2, 10);
    EXPECT_EQ(e.rect, &r);
    EdgeEvent none = rectangleEdge(r, 4);
    EXPECT_EQ(none.rect, nullptr);
    EXPECT_EQ(none.x2, 0);
    EXPECT_TRUE(fuzzyEqual(1.0f, 1.0009f));
    EXPECT_FALSE(fuzzyEqual(1.0f, 1.0011f));
    FuzzyPointLess less;
    // Neither point comes before the other, so an ordered container using this comparison takes
    // them for one corner.
    EXPECT_FALSE(less(OutlinePoint(5, 5), OutlinePoint(5.0005f, 5.0005f)));
    EXPECT_FALSE(less(OutlinePoint(5.0005f, 5.0005f), OutlinePoint(5, 5)));
    EXPECT_TRUE(less(OutlinePoint(5, 5), OutlinePoint(5.0005f, 6)));
    EXPECT_TRUE(less(OutlinePoint(5, 9), OutlinePoint(6, 0)));
}

// The union of random rectangles against Boost.Polygon.
TEST(RectangleBands, MatchesPolygonSetOracle)
{
    namespace gtl = boost::polygon;
    std::mt19937 random(46);
    for (int round = 0; round < 500; ++round) {
        int n = 1 + static_cast<int>(random() % 12);
        std::vector<int> xs(200), ys(200);
        // No value occurs twice on an axis, so rectangles have no zero side and never share an
        // edge line. Twelve rectangles use at most 24 of the 200 values.
        for (int i = 0; i < 200; ++i) xs[i] = ys[i] = i;
        std::shuffle(xs.begin(), xs.end(), random);
        std::shuffle(ys.begin(), ys.end(), random);
        std::vector<Rectangle> rects;
        gtl::polygon_90_set_data<int> set;
        for (int i = 0; i < n; ++i) {
            int x1 = std::min(xs[2 * i], xs[2 * i + 1]), x2 = std::max(xs[2 * i], xs[2 * i + 1]);
            int y1 = std::min(ys[2 * i], ys[2 * i + 1]), y2 = std::max(ys[2 * i], ys[2 * i + 1]);
            rects.push_back(Rectangle(x1, y1, x2 - x1, y2 - y1));
            gtl::rectangle_data<int> box(x1, y1, x2, y2);
            set.insert(box);
        }
        std::vector<gtl::polygon_90_with_holes_data<int>> polygons;
        set.get(polygons);
        size_t expectedLoops = polygons.size();
        for (const auto &p : polygons) expectedLoops += p.size_holes();
        double expectedArea = static_cast<double>(gtl::area(set));

        std::vector<RectBand> bands = bandsOf(rects);
        double bandArea = 0;
        // Plain areas add up to the union only if no two band rectangles overlap, so this checks
        // both cover and overlap.
        for (const RectBand &b : bands)
            for (const Rectangle &r : b.rects) bandArea += static_cast<double>(r.width) * r.height;
        ASSERT_NEAR(bandArea, expectedArea, 1e-3) << "round " << round;
        std::vector<PathPoint> path;
        buildOutlinePath(bands, path);
        ASSERT_EQ(loops(path), expectedLoops) << "round " << round;
        ASSERT_NEAR(signedArea(path), expectedArea, 1e-3) << "round " << round;

        std::vector<Rectangle> merged;
        std::vector<PathPoint> mergedPath;
        mergeRectangleRange(rects, &merged, &mergedPath);
        double mergedArea = 0;
        for (const Rectangle &r : merged) mergedArea += static_cast<double>(r.width) * r.height;
        ASSERT_NEAR(mergedArea, expectedArea, 1e-3) << "round " << round;
        ASSERT_EQ(loops(mergedPath), expectedLoops) << "round " << round;
        // A merge banded with x and y exchanged traces its loops the other way round, which turns
        // the sign, so only the size is compared.
        ASSERT_NEAR(std::fabs(signedArea(mergedPath)), expectedArea, 1e-3) << "round " << round;
    }
}
