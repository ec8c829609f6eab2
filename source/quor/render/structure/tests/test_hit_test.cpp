// Hit tests: the search's order, depth and visibility, the closest-point, overlap and
// underline predicates across transforms, and the position operations.
#include <gtest/gtest.h>

#include <cmath>

#include <boost/thread/thread.hpp>

#include "HitFixtures.h"
#include "render/structure/DocumentPage.h"

using namespace quor;
using hit_test::Box;
using hit_test::OrderMap;
using hit_test::Tree;
using hit_test::visible;

namespace {

QuorTransform scale(double s) { return QuorTransform::makeScale(s, s); }

TEST(HitTest, OnTheSharedEdgeTheLaterLineWinsAndNestedTheDeepest)
{
    Tree tree;
    Box *upper = tree.add(nullptr, Rectangle(0, 0, 100, 10));
    Box *lower = tree.add(nullptr, Rectangle(0, 10, 100, 10));
    SelectablePredicate edge(50, 10, kNoDistanceLimit);
    HitListPtr hits = hitTest(tree.root, edge);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front(), lower);
    (void)upper;

    Tree nested;
    Box *outer = nested.add(nullptr, Rectangle(0, 0, 100, 100));
    Box *inner = nested.add(outer, Rectangle(10, 10, 20, 20));
    SelectablePredicate point(15, 15, kNoDistanceLimit);
    hits = hitTest(nested.root, point);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front(), inner);
}

TEST(HitTest, AnInvisibleParentHidesItsSubtreeFromEveryPredicate)
{
    Tree tree;
    Box *hidden = tree.add(nullptr, Rectangle(0, 0, 100, 100), true, 7, {visible(false)});
    Box *child = tree.add(hidden, Rectangle(0, 0, 100, 100), true, 7);
    child->pointPositions = true;
    child->getRenderProperties()->setProperty(quorsdk::kSym_visibility, quorsdk::PropertyValue::makeTrue());
    child->getRenderProperties()->setProperty(quorsdk::kSym_layout,
                                              quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit));

    SelectablePredicate selectable(50, 50, kNoDistanceLimit);
    SupportsGHLPredicate ghl(50, 50, kNoDistanceLimit);
    SameContainerPredicate same(50, 50, kNoDistanceLimit, 7);
    IsScale2FitContainerPredicate fit(50, 50, kNoDistanceLimit);
    HitTestRectOverlapPredicate overlap(Rectangle(0, 0, 100, 100), 0.4f, 0.4f);
    UnderlineOverlapPredicate underline(50, 50, Rectangle(0, 0, 100, 100), 0.4f, 0.5f);
    IHitTestPredicate *all[] = {&selectable, &ghl, &same, &fit, &overlap, &underline.search()};
    for (IHitTestPredicate *predicate : all) EXPECT_TRUE(hitTest(tree.root, *predicate)->empty());

    // The same subtree found once the parent is visible.
    hidden->getRenderProperties()->setProperty(quorsdk::kSym_visibility, quorsdk::PropertyValue::makeTrue());
    SelectablePredicate again(50, 50, kNoDistanceLimit);
    EXPECT_EQ(hitTest(tree.root, again)->front(), child);
}

TEST(HitTest, ANodeWithoutVisibilityAnywhereIsSkipped)
{
    Box *orphan = quor::testing::TreeBuilder::add<Box>(nullptr, {}, Rectangle(0, 0, 10, 10), true);
    SelectablePredicate point(5, 5, kNoDistanceLimit);
    EXPECT_TRUE(hitTest(orphan, point)->empty());
    EXPECT_TRUE(hitTest(nullptr, point)->empty());
    delete orphan;
}

TEST(HitTest, TheMaximumDistanceLimitsTheNearestLine)
{
    Tree tree;
    tree.add(nullptr, Rectangle(0, 0, 100, 10));
    Box *near = tree.add(nullptr, Rectangle(0, 30, 100, 10));
    tree.add(nullptr, Rectangle(0, 60, 10, 10), false);  // nearer, but not selectable

    // (50, 25) is 5 away from the lower edge of the first line and the top of the second.
    SelectablePredicate unlimited(50, 25, kNoDistanceLimit);
    HitListPtr hits = hitTest(tree.root, unlimited);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front(), near);
    EXPECT_FLOAT_EQ(unlimited.bestX, 50);
    EXPECT_FLOAT_EQ(unlimited.bestY, 30);
    EXPECT_DOUBLE_EQ(unlimited.bestDistanceSquared, 25);

    SelectablePredicate one(50, 25, 1);
    EXPECT_TRUE(hitTest(tree.root, one)->empty());
}

TEST(HitTest, DistancesUnderAScaledContainerCompareInPageUnits)
{
    struct Case {
        float maxDistance;
        bool found;
    } cases[] = {{5, false}, {7, true}};
    for (const Case &c : cases) {
        Tree tree;
        Box *scaled = tree.add(nullptr, Rectangle(0, 0, 20, 20), false);
        scaled->transform = scale(2);
        Box *line = tree.add(scaled, Rectangle(0, 0, 10, 10));
        // The line covers (0, 0, 20, 20) of the page; (26, 5) lies 6 from it.
        SelectablePredicate predicate(26, 5, c.maxDistance);
        HitListPtr hits = hitTest(tree.root, predicate);
        EXPECT_EQ(!hits->empty(), c.found) << c.maxDistance;
        if (c.found) {
            EXPECT_EQ(hits->front(), line);
            // Back in page units after the search left the container.
            EXPECT_NEAR(predicate.bestDistanceSquared, 36, 1e-3);
            EXPECT_FLOAT_EQ(predicate.workX, 26);
        }
    }
}

QuorTransform affine(double m00, double m01, double m10, double m11, double m20, double m21)
{
    const double m[9] = {m00, m01, 0, m10, m11, 0, m20, m21, 1};
    return QuorTransform::fromCoefficients(m);
}

// Under a rotated or skewed container the nearest line is still the one nearest in page
// units, and the best distance comes back out in page units.
TEST(HitTest, DistancesUnderARotatedOrSkewedContainerCompareInPageUnits)
{
    struct Case {
        const char *name;
        QuorTransform transform;
        Rectangle inner;       // the inner line, in the turned container's coordinates
        float x, y;            // the query point in the page
        Rectangle outer;       // a line of the page, visited first
        double innerDistanceSquared;
    } cases[] = {
        // A quarter turn: page (x, y) = (200 - local y, local x); the inner line covers
        // x 0-100, y 35-45 of the page, 5 below (50, 30); the outer line is 20 above it.
        {"rotated", affine(0, 1, -1, 0, 200, 0), Rectangle(35, 100, 10, 100), 50, 30, Rectangle(0, 0, 100, 10), 25},
        // A skew: page (x, y) = (local x + local y, local y). The inner line is the
        // parallelogram of local x 80-90, y -5-5, whose corner (95, 5) is sqrt(50) from
        // (100, 0), nearer than the outer line 9 away, though its local box is 10 away.
        {"skewed", affine(1, 0, 1, 1, 0, 0), Rectangle(80, -5, 10, 10), 100, 0, Rectangle(109, -10, 100, 20), 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.add(nullptr, c.outer);
        Box *turned = tree.add(nullptr, Rectangle(1000, 1000, 1, 1), false);
        turned->transform = c.transform;
        Box *inner = tree.add(turned, c.inner);
        SelectablePredicate predicate(c.x, c.y, kNoDistanceLimit);
        HitListPtr hits = hitTest(tree.root, predicate);
        ASSERT_EQ(hits->size(), 1u);
        EXPECT_EQ(hits->front(), inner);
        EXPECT_NEAR(predicate.bestDistanceSquared, c.innerDistanceSquared, 1e-3);

        // With a limit just short of the inner line nothing is found; just beyond it, the line.
        const float d = static_cast<float>(std::sqrt(c.innerDistanceSquared));
        Tree alone;
        Box *turnedAlone = alone.add(nullptr, Rectangle(1000, 1000, 1, 1), false);
        turnedAlone->transform = c.transform;
        Box *innerAlone = alone.add(turnedAlone, c.inner);
        SelectablePredicate shortOf(c.x, c.y, d - 0.5f), beyond(c.x, c.y, d + 0.5f);
        EXPECT_TRUE(hitTest(alone.root, shortOf)->empty());
        HitListPtr found = hitTest(alone.root, beyond);
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(found->front(), innerAlone);
    }
}

TEST(HitTest, OverlapRatiosAlongOneAxis)
{
    const Rectangle line(0, 0, 100, 10);
    struct Case {
        Rectangle query;
        float x, y;
        bool accepted;
    } cases[] = {
        {Rectangle(60, -5, 140, 20), 0.4f, 1.0f, true},
        {Rectangle(61, -5, 139, 20), 0.39f, 1.0f, false},
        {Rectangle(0, 5, 100, 0), 1.0f, 1.0f, true},     // a line across the text line
        {Rectangle(0, 12, 100, 0), 1.0f, 0.0f, false},   // below it
        {Rectangle(200, 0, 10, 10), 0.0f, 1.0f, false},  // beside it
        {Rectangle(90, 0, 4, 10), 1.0f, 1.0f, true},     // a small query inside a long line
        {Rectangle(200, 20, -140, -25), 0.4f, 1.0f, true},  // negative extents normalised
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(overlapX(line, c.query), c.x, 1e-6) << c.query.x;
        EXPECT_NEAR(overlapY(line, c.query), c.y, 1e-6) << c.query.y;
        Tree tree;
        Box *box = tree.add(nullptr, line);
        HitTestRectOverlapPredicate predicate(c.query, 0.4f, 0.4f);
        HitListPtr hits = hitTest(tree.root, predicate);
        EXPECT_EQ(hits->size(), c.accepted ? 1u : 0u) << c.query.x << "," << c.query.y;
        if (c.accepted) {
            EXPECT_EQ(hits->front(), box);
        }
    }
}

TEST(HitTest, TheRectangleKeepsEveryLineInTreeOrderAcrossTransforms)
{
    Tree tree;
    Box *a = tree.add(nullptr, Rectangle(0, 0, 100, 10));
    Box *column = tree.add(nullptr, Rectangle(0, 20, 100, 100), false);
    column->transform = QuorTransform::makeTranslate(0, 20);
    Box *b = tree.add(column, Rectangle(0, 0, 100, 10));    // page (0, 20)
    Box *c = tree.add(column, Rectangle(0, 100, 100, 10));  // page (0, 120): outside
    HitTestRectOverlapPredicate predicate(Rectangle(0, 0, 100, 35), 0.4f, 0.4f);
    HitListPtr hits = hitTest(tree.root, predicate);
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ((*hits)[0], a);
    EXPECT_EQ((*hits)[1], b);
    EXPECT_FLOAT_EQ(predicate.work.y, 0);  // moved back out
    (void)c;
}

TEST(HitTest, TheUnderlinePredicateTakesTheLineAboveTheRectangle)
{
    Tree tree;
    Box *first = tree.add(nullptr, Rectangle(0, 0, 100, 10));
    tree.add(nullptr, Rectangle(0, 40, 100, 10));
    // A rectangle just under the first line: its bounds moved down by half a line overlap it.
    Rectangle under(0, 11, 100, 4);
    UnderlineOverlapPredicate predicate(50, 13, under, 0.4f, 0.5f);
    HitListPtr hits = hitTest(tree.root, predicate.search());
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front(), first);
}

TEST(HitTest, TheUnderlinePredicateWantsTheMinimumAcrossAndSomeOverlapDown)
{
    UnderlineOverlapPredicate predicate(50, 13, Rectangle(0, 11, 100, 4), 0.4f, 0.5f);
    struct Case {
        float x, y;
        bool accepted;
    } cases[] = {
        {0.4f, 0.5f, true}, {1.0f, 1.0f, true}, {0.4f, 1e-6f, true},
        {0.4f, 0.0f, false}, {1.0f, -0.1f, false}, {0.39f, 1.0f, false},
    };
    for (const Case &c : cases) EXPECT_EQ(predicate.isOverlapEnough(c.x, c.y), c.accepted) << c.x << " " << c.y;
    // The plain overlap test still takes a vertical overlap of 0 at a minimum of 0.
    HitTestRectOverlapPredicate plain(Rectangle(0, 11, 100, 4), 0.4f, 0.0f);
    EXPECT_TRUE(plain.isOverlapEnough(0.4f, 0.0f));

    // A line whose lowered band ends where the rectangle begins is not under it, even when
    // it is the only line.
    Tree tree;
    tree.add(nullptr, Rectangle(0, 0, 100, 10));
    UnderlineOverlapPredicate touching(50, 17, Rectangle(0, 15, 100, 4), 0.4f, 0.5f);
    EXPECT_TRUE(hitTest(tree.root, touching.search())->empty());
    UnderlineOverlapPredicate overlapping(50, 16, Rectangle(0, 14, 100, 4), 0.4f, 0.5f);
    EXPECT_EQ(hitTest(tree.root, overlapping.search())->size(), 1u);
}

TEST(HitTest, AScaleToFitContainerIsFoundButNotEntered)
{
    Tree tree;
    Box *fit = tree.add(nullptr, Rectangle(0, 0, 100, 100), false, 0,
                        {{quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}});
    Box *deeper = tree.add(fit, Rectangle(0, 0, 50, 50), false, 0,
                           {{quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}});
    IsScale2FitContainerPredicate predicate(10, 10, kNoDistanceLimit);
    HitListPtr hits = hitTest(tree.root, predicate);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front(), fit);
    (void)deeper;
}

TEST(HitTest, ADeepChainStopsAtTheSearchDepthOnASmallStack)
{
    Tree tree;
    quor::Container *parent = tree.root;
    Box *last = nullptr;
    for (int i = 0; i < 10000; ++i) {
        last = tree.add(parent, Rectangle(0, 0, 10, 10), true, 0, {visible()});
        parent = last;
    }
    HitListPtr hits;
    boost::thread::attributes attributes;
    attributes.set_stack_size(256 * 1024);
    boost::thread worker(attributes, [&] {
        SelectablePredicate predicate(5, 5, kNoDistanceLimit);
        hits = hitTest(tree.root, predicate);
    });
    worker.join();
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u);
    // The deepest container reached lies Container::kMaxSearchDepth levels below the root.
    int depth = 0;
    for (quor::Container *c = hits->front(); c && c != tree.root; c = c->getParent()) ++depth;
    const int maxDepth = Container::kMaxSearchDepth;
    EXPECT_EQ(depth, maxDepth);
    (void)last;
}

TEST(HitTest, PositionAtPointInTheFirstContainer)
{
    quorsdk::Position start, end;
    EXPECT_EQ(getPositionAtPoint(1, 1, std::make_shared<HitList>(), start, end), 1005);

    Tree tree;
    Box *column = tree.add(nullptr, Rectangle(0, 0, 100, 100), false);
    column->transform = QuorTransform::makeTranslate(10, 0);
    Box *line = tree.add(column, Rectangle(0, 0, 100, 10), true, 42);
    line->transform = scale(0.5);
    HitListPtr list = std::make_shared<HitList>(HitList{line});
    // Page x 30: 20 in the column, 40 in the line.
    ASSERT_EQ(getPositionAtPoint(30, 2, list, start, end), 1001);
    EXPECT_EQ(start, line->at(40));
    EXPECT_EQ(end, line->at(40));

    line->answersPoints = false;
    ASSERT_EQ(getPositionAtPoint(30, 2, list, start, end), 1001);
    EXPECT_EQ(start, line->at(0));
    EXPECT_EQ(end, line->at(9));
}

TEST(HitTest, FirstAndLastInReadingOrder)
{
    Tree tree;
    Box *b = tree.add(nullptr, Rectangle(), true, 20);
    Box *a = tree.add(nullptr, Rectangle(), true, 10);
    Box *c = tree.add(nullptr, Rectangle(), true, 30);
    OrderMap map;
    Container *first = nullptr, *last = nullptr;

    EXPECT_FALSE(getFirstAndLastInReadingOrder(std::make_shared<HitList>(), &map, first, last));
    ASSERT_TRUE(getFirstAndLastInReadingOrder(std::make_shared<HitList>(HitList{b}), &map, first, last));
    EXPECT_EQ(first, b);
    EXPECT_EQ(last, b);

    HitListPtr list = std::make_shared<HitList>(HitList{b, c, a});
    ASSERT_TRUE(getFirstAndLastInReadingOrder(list, &map, first, last));
    EXPECT_EQ(first, a);
    EXPECT_EQ(last, c);

    map.missing.insert(30);
    EXPECT_FALSE(getFirstAndLastInReadingOrder(list, &map, first, last));
}

}  // namespace

namespace {

// The page's scale-to-fit search: a fit box at x 100..200, a plain box covering the point.
TEST(HitTest, ThePageAnswersThePositionInTheNearestScaleFitContainerWithinTheRadius)
{
    struct Case {
        float x, y, radius;
        bool withFit;
        int32_t result;
    };
    const Case cases[] = {
        {150, 5, 0, true, 1001},   // inside
        {90, 5, 10, true, 1001},   // on the radius from the left edge
        {90, 5, 9.5f, true, 1005}, // just outside it
        {250, 5, 60, true, 1001},  // beyond the right edge
        {150, 5, 1000, false, 1005},
    };
    for (const Case &c : cases) {
        Tree tree;
        tree.add(nullptr, Rectangle(0, 0, 100, 100), false, 3);
        Box *fit = nullptr;
        if (c.withFit)
            fit = tree.add(nullptr, Rectangle(100, 0, 100, 100), false, 9,
                           {{quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit)}});
        quorsdk::Position out;
        EXPECT_EQ(tree.root->hitTestScaleFit(out, PointF{c.x, c.y}, c.radius), c.result) << c.x << " r " << c.radius;
        if (fit && c.result == 1001) {
            // The position the fit box gives at the point itself (its placement is the identity).
            EXPECT_EQ(out, fit->at(static_cast<uint32_t>(c.x))) << c.x;
        }
    }
}

}  // namespace
