// Block containers by layout kind, the container tree, transforms and hit tests.
#include <cmath>
#include <memory>
#include <vector>

#include "StoryLine.h"
#include "Structure.h"
#include "graphics/Geometry.h"
#include "render/container/ContentFlow.h"
#include "render/container/FlexContainer.h"
#include "render/container/HitResult.h"
#include "render/container/LayoutResult.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::EdgeLengths;
using quor::HitRequest;
using quor::HitResult;
using quor::LayoutResult;
using quor::Rectangle;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

typedef std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> Properties;

typedef quor::testing::RecordingLeaf Block;

// Makes leaves for the flow's items, sized by their width and height.
class BlockOwner : public quor_test::StubFlowOwner {
protected:
    std::unique_ptr<Container> makeContainer(const StructurePtr &, const quor::RenderPropertyListPtr &list) override
    {
        return std::make_unique<Block>(list);
    }
};

class FlexTest : public quor_test::PropertyTest {
protected:
    quor::RenderPropertyListPtr list(Properties properties = {})
    {
        auto l = node();
        for (const auto &p : properties) l->setProperty(p.first, p.second);
        return l;
    }
    // The factory returns a raw pointer, which is wrapped at once so the test owns the container.
    std::unique_ptr<Container> make(sym::SymbolID kind, Properties properties = {})
    {
        return std::unique_ptr<Container>(quor::createLayoutContainer(kind, list(properties)));
    }
    // A child of the parent with its own list, added to it.
    Container *add(Container *parent, Properties properties = {}, uint32_t id = 0)
    {
        auto *c = new Container(list(properties));
        c->setId(id);
        c->setParent(parent);
        parent->addChild(c);
        return c;
    }
    // The offsets place the corner of the border box, while width and height are those of the
    // content. Border and padding therefore shift the content origin and add to the outer size.
    static void box(Container *c, float x, float y, float width, float height)
    {
        c->setOffsets(x, y);
        c->setContentSize(width, height);
    }
    // Builds a flow of equal blocks whose structures have the ids 2000, 2001 and so on. Every call
    // replaces the fixture's owner, so finish with one flow before asking for the next: the
    // fixture no longer keeps the earlier owner alive.
    std::shared_ptr<quor::__ContentFlowIterator> blocks(int count, double width, double height)
    {
        owner = quor_test::StubFlowOwner::create<BlockOwner>();
        StructurePtr root(new quorsdk::Structure(nullptr, 0));
        for (int i = 0; i < count; ++i) {
            StructurePtr s(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(2000 + i)));
            s->setType(sym::kSym_container);
            auto l = list({{sym::kSym_width, number(width)}, {sym::kSym_height, number(height)}});
            s->getPropertyList() = l->getPropertyList();
            root->appendChild(s);
        }
        return std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }

    std::shared_ptr<BlockOwner> owner;
};

TEST_F(FlexTest, LayoutValuesMakeScrollScaleFitOrVerticalContainers)
{
    EXPECT_NE(dynamic_cast<quor::ScrollContainer *>(make(sym::kSym_overflow).get()), nullptr);
    EXPECT_NE(dynamic_cast<quor::Scale2FitContainer *>(make(sym::kSym_scale_fit).get()), nullptr);
    // A symbol that names no layout falls back to a StandardContainer, and its kind is set to
    // vertical rather than left as the symbol that was passed.
    auto unknown = make(sym::kSym_auto);
    auto *standard = dynamic_cast<quor::StandardContainer *>(unknown.get());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->getLayoutKind(), sym::kSym_vertical);
    EXPECT_TRUE(make(sym::kSym_overflow)->isScrollOrScaleContainer());
}

// With a null kind the layout direction comes from the writing mode. In the two vertical modes
// lines follow one another sideways, so the container lays out horizontally; horizontal text
// stacks downwards.
TEST_F(FlexTest, NoLayoutFollowsTheWritingMode)
{
    struct Case {
        sym::SymbolID mode;
        sym::SymbolID kind;
    } cases[] = {{sym::kSym_vertical_rl, sym::kSym_horizontal},
                 {sym::kSym_vertical_lr, sym::kSym_horizontal},
                 {sym::kSym_horizontal_tb, sym::kSym_vertical}};
    for (const Case &c : cases) {
        auto made = make(sym::kSym_null, {{sym::kSym_writing_mode, symbol(c.mode)}});
        EXPECT_EQ(static_cast<quor::StandardContainer *>(made.get())->getLayoutKind(), c.kind) << c.mode;
    }
}

// Both spread kinds fill in float and fit_width as defaults. The second half gives the two
// properties explicitly, one of them as false, to show that a present false is not taken for a
// missing value.
TEST_F(FlexTest, PageSpreadsFloatAndFitWidthUnlessGiven)
{
    auto spread = make(sym::kSym_page_spread);
    EXPECT_EQ(spread->getProperty(sym::kSym_float, PropertyValue()).getPayload(), 68);
    EXPECT_TRUE(spread->getProperty(sym::kSym_fit_width, PropertyValue()).isTrue());
    auto given = make(sym::kSym_facing_page, {{sym::kSym_float, number(1)}, {sym::kSym_fit_width, PropertyValue::makeFalse()}});
    EXPECT_EQ(given->getProperty(sym::kSym_float, PropertyValue()).getInt(), 1);
    EXPECT_FALSE(given->getProperty(sym::kSym_fit_width, PropertyValue()).isTrue());
}

TEST_F(FlexTest, FixedClipsAndFitsUnlessBothSizesAreSet)
{
    // The container keeps its 200 only when width and height are both set. With either one missing
    // it fits its children instead, and as the flow has none the width drops to 0.
    struct Case {
        bool width, height;
        float expectedWidth;
    } cases[] = {{true, true, 200}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
    for (const Case &c : cases) {
        auto l = list();
        if (c.width) l->setProperty(sym::kSym_width, number(200));
        if (c.height) l->setProperty(sym::kSym_height, number(100));
        std::unique_ptr<Container> fixed(quor::createLayoutContainer(sym::kSym_fixed, l));
        // The starting size is set in all four cases, so a width of 0 afterwards shows that the
        // layout changed it.
        fixed->setContentSize(200, 100);
        LayoutResult out;
        // An expired owner and no root structure make a flow without items.
        auto empty = std::make_shared<quor::__ContentFlowIterator>(std::weak_ptr<quor::LayoutFlowOwner>(),
                                                                    quor::kDefaultFlowKey);
        fixed->doLayout(out, nullptr, empty);
        EXPECT_EQ(fixed->getContentWidth(), c.expectedWidth) << c.width << c.height;
        EXPECT_TRUE(fixed->getProperty(sym::kSym_clip, PropertyValue()).isTrue());
    }
    // Clipping is a default too: an explicit false must survive the layout, which here runs
    // without a flow.
    auto unclipped = make(sym::kSym_fixed, {{sym::kSym_clip, PropertyValue::makeFalse()}});
    LayoutResult out;
    unclipped->doLayout(out, nullptr, nullptr);
    EXPECT_FALSE(unclipped->getProperty(sym::kSym_clip, PropertyValue()).isTrue());
}

TEST_F(FlexTest, AMillionIsUnboundedInLayoutByExtents)
{
    // Two 50 x 30 blocks: side by side when only the width is open, stacked when only the
    // height is.
    auto row = make(sym::kSym_horizontal);
    LayoutResult out;
    // A width of exactly 1000000 counts as open while the height of 500 is a real limit, so the
    // second block goes beside the first and starts at 50.
    quor::layoutByExtents(out, nullptr, row.get(), blocks(2, 50, 30), 1000000.0f, 500, false);
    ASSERT_EQ(row->getChildren().size(), 2u) << int(out.flags);
    EXPECT_FLOAT_EQ(row->getChildren()[1]->getMarginBoxLeft(), 50);
    auto column = make(sym::kSym_vertical);
    // 999999 is one short of the mark and is an ordinary width. Only the height is open now, so
    // the second block goes below the first and starts at 30.
    quor::layoutByExtents(out, nullptr, column.get(), blocks(2, 50, 30), 999999.0f, 1000000.0f, false);
    ASSERT_EQ(column->getChildren().size(), 2u);
    EXPECT_FLOAT_EQ(column->getChildren()[1]->getMarginBoxTop(), 30);
}

TEST_F(FlexTest, AMinimumAboveTheOfferGivesAnEmptyResult)
{
    // The minimum of 300 cannot fit in the 100 offered. The caller must get an empty result and
    // find the block still waiting in the flow.
    auto c = make(sym::kSym_vertical, {{sym::kSym_min_height, number(300)}});
    c->setContentSize(100, 100);
    auto flow = blocks(1, 10, 10);
    LayoutResult out;
    // Filled with ones beforehand, so that a zero afterwards proves doLayout resets the result and
    // does not merely leave it alone.
    out.flags = 0xFF;
    c->doLayout(out, nullptr, flow);
    EXPECT_EQ(out.flags, 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(c->getChildren().empty());
    EXPECT_FALSE(flow->isAtEnd());
}

// Tree.

TEST_F(FlexTest, ReversedChildrenIterateInCallOrder)
{
    Container root(list());
    // The flag must be set before the children are added. Each new child then goes to the front,
    // so the ids 1, 2, 3 are stored as 3, 2, 1, and the child range turns them round again. Code
    // that reads getChildren() directly sees the stored order.
    root.setFlag(Container::kReverseChildren, true);
    for (uint32_t id = 1; id <= 3; ++id) add(&root, {}, id);
    EXPECT_EQ(root.getChildren().front()->getId(), 3u);
    std::vector<uint32_t> forward, backward;
    for (auto it = root.childRangeBegin(false); it != root.childRangeEnd(false); ++it) forward.push_back((*it)->getId());
    for (auto it = root.childRangeBegin(true); it != root.childRangeEnd(true); ++it) backward.push_back((*it)->getId());
    EXPECT_EQ(forward, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(backward, (std::vector<uint32_t>{3, 2, 1}));
}

// The search tests a container before its children. With outer and inner sharing the id 7, both
// root and outer itself answer with outer, and inner cannot be reached by id.
TEST_F(FlexTest, FindContainerGivesTheOutermostMatch)
{
    Container root(list());
    Container *outer = add(&root, {}, 7);
    Container *inner = add(outer, {}, 7);
    Container *other = add(&root, {}, 8);
    EXPECT_EQ(root.findContainer(7), outer);
    EXPECT_EQ(outer->findContainer(7), outer);
    EXPECT_EQ(root.findContainer(8), other);
    EXPECT_EQ(root.findContainer(9), nullptr);
    (void)inner;
}

// An ordinal n fills entry n - 1 and the result grows to the largest accepted one. Here 3 gives
// three entries, 1.7 is cut to 1 and fills entry 0, and entry 1 stays null because nobody claims
// it.
TEST_F(FlexTest, OrdinalsFillTheirEntriesAndHugeOnesAreIgnored)
{
    Container root(list());
    Container *third = add(&root, {{sym::kSym_ordinal, number(3)}});
    Container *first = add(&root, {{sym::kSym_ordinal, number(1.7)}});
    // Ordinals start at 1, so 0 has no entry.
    add(&root, {{sym::kSym_ordinal, number(0)}});
    // Accepting this value or the next would grow the vector to that many entries, so ordinals
    // this large are dropped instead of sizing it.
    add(&root, {{sym::kSym_ordinal, number(100001)}});
    add(&root, {{sym::kSym_ordinal, number(2147483647.0)}});
    std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> out;
    root.collectOrdinals(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].get(), third->getRenderProperties()->getPropertyList().get());
    EXPECT_EQ(out[0].get(), first->getRenderProperties()->getPropertyList().get());
    EXPECT_FALSE(out[1]);
}

TEST_F(FlexTest, CompoundPositionsPointIntoTheBorderBox)
{
    Container c(list());
    c.setId(5);
    c.setContentSize(200, 100);
    quorsdk::Position p;
    p.elementId = 5;
    p.value.kind = quorsdk::PositionValue::kPair;
    // The two words are fractions of 65535 along each axis. 32767 / 65535 of 200 is about 99.998,
    // hence the tolerance, and 65535 / 65535 of 100 is exactly the bottom edge.
    p.value.tagged.setWords(32767, 65535);
    quor::PointF point;
    c.getPointForPosition(point, p);
    EXPECT_NEAR(point.x, 100, 0.01);
    EXPECT_FLOAT_EQ(point.y, 100);
    // No element has this id, so the point must be reset. It still holds about 100 from the call
    // before, which makes the 0 meaningful.
    p.elementId = 6;
    c.getPointForPosition(point, p);
    EXPECT_EQ(point.x, 0);
}

// Attaching a handler turns clipping on by itself. Enabling the property and having a handler are
// still not enough for findPanZoomContainer, which gives null when the tree has no document view.
TEST_F(FlexTest, NoPanZoomContainerWithoutADocumentView)
{
    Container root(list({{sym::kSym_pan_zoom, symbol(sym::kSym_enabled)}}));
    Container *child = add(&root, {{sym::kSym_pan_zoom, symbol(sym::kSym_enabled)}});
    child->attachPanZoomHandler();
    EXPECT_TRUE(child->getProperty(sym::kSym_clip, PropertyValue()).isTrue());
    EXPECT_EQ(root.findPanZoomContainer(), nullptr);
}

TEST_F(FlexTest, UpdateAnimationsStepsEveryChild)
{
    Container root(list());
    Container *a = add(&root);
    Container *b = add(&root);
    a->attachPanZoomHandler();
    b->attachPanZoomHandler();
    a->getPanZoomHandler()->zoomTo(2.0);
    b->getPanZoomHandler()->zoomTo(2.0);
    // Every child has to be stepped even once the answer is known to be true. A loop that returned
    // at the first change would leave b's mark set, and the next update would report it late.
    EXPECT_TRUE(root.updateAnimations(0));
    // Both marks were taken, the second after the first had reported.
    EXPECT_FALSE(a->getPanZoomHandler()->takeChanged(false));
    EXPECT_FALSE(b->getPanZoomHandler()->takeChanged(false));
    EXPECT_FALSE(root.updateAnimations(0));
}

// Knockout regions.

TEST_F(FlexTest, KnockoutChildrenMoveTheirRegionsToTheMarginCornerAndStaySorted)
{
    quor::RenderDocPage page(list());
    page.setContentSize(500, 500);
    // Adds a knockout child. Its flag, margins and box are all set before addChild, since the
    // tests read the page's regions straight afterwards with no layout in between.
    auto knockout = [&](float x, float y, float margin) {
        auto *c = new Container(list());
        c->setFlag(Container::kKnockout, true);
        c->setParent(&page);
        for (int e = 0; e < 4; ++e) c->margin().setPlain(e, margin);
        box(c, x, y, 50, 20);
        page.addChild(c);
        return c;
    };
    // The lower child is added first, so the order checked below can come only from sorting by top
    // and not from the order of the calls.
    knockout(0, 100, 0);
    ASSERT_EQ(page.exclusionRegions().size(), 1u);
    knockout(30, 40, 5);
    const auto &regions = page.exclusionRegions();
    ASSERT_EQ(regions.size(), 2u);
    // Content origin (30, 40); margin box corner 5 further up and left.
    EXPECT_FLOAT_EQ(regions[0].top, 35);
    EXPECT_FLOAT_EQ(regions[0].leftTop, 25);
    EXPECT_FLOAT_EQ(regions[1].top, 100);
    // A plain child adds no region.
    add(&page);
    EXPECT_EQ(regions.size(), 2u);
}

// Transforms.

TEST_F(FlexTest, ContentOriginAndBorderBounds)
{
    Container root(list());
    Container *c = add(&root);
    for (int e = 0; e < 4; ++e) {
        c->margin().setPlain(e, 5);
        c->border().setPlain(e, 1);
        c->padding().setPlain(e, 2);
    }
    box(c, 5, 5, 40, 30);
    // The position is added to the offsets. The content origin is then 10 + 5 + 1 + 2 = 18 across
    // and 20 + 5 + 1 + 2 = 28 down: position, offset, border, padding. The margin is not added
    // again, as the offset already reaches the border box.
    c->setPosition(10, 20);
    quor::QuorTransform t;
    c->getTransform(t, 1);
    EXPECT_DOUBLE_EQ(t.m20, 18);
    EXPECT_DOUBLE_EQ(t.m21, 28);
    Rectangle bounds;
    c->getBounds(bounds, sym::kSym_border_bounds);
    EXPECT_FLOAT_EQ(bounds.x, 15);
    EXPECT_FLOAT_EQ(bounds.y, 25);
    // 40 of content plus border and padding on both sides: 40 + 2 * (1 + 2) = 46.
    EXPECT_FLOAT_EQ(bounds.width, 46);
    c->getBounds(bounds, sym::kSym_margin_bounds);
    EXPECT_FLOAT_EQ(bounds.x, 10);
    // A symbol that names no box gives an empty rectangle, and the bounds left from the previous
    // call are overwritten.
    c->getBounds(bounds, sym::kSym_auto);
    EXPECT_EQ(bounds.width, 0);
}

TEST_F(FlexTest, RectanglesMapThroughTheOwnMatrixAndBack)
{
    Container c(list());
    // A quarter turn, which swaps the sides: 10 x 20 becomes 20 x 10. Naming the container as its
    // own ancestor still applies its own matrix, so this test needs no parent.
    c.setOwnMatrix(0, 1, -1, 0);
    Rectangle up, down;
    c.mapRectToAncestor(up, &c, Rectangle(0, 0, 10, 20));
    EXPECT_FLOAT_EQ(up.width, 20);
    EXPECT_FLOAT_EQ(up.height, 10);
    c.mapRectFromAncestor(down, &c, up);
    EXPECT_NEAR(down.x, 0, 1e-5);
    EXPECT_NEAR(down.y, 0, 1e-5);
    EXPECT_NEAR(down.width, 10, 1e-5);
    EXPECT_NEAR(down.height, 20, 1e-5);
}

// An all-zero matrix has no inverse, and dividing by its determinant would give infinities or NaN
// that spread into later geometry. The exact result is left open; it only has to be finite.
TEST_F(FlexTest, SingularMatricesMapToFinitePoints)
{
    Container c(list());
    c.setOwnMatrix(0, 0, 0, 0);
    quor::PointF p;
    c.mapPointFromAncestor(p, &c, 5, 7);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    Rectangle r;
    c.mapRectFromAncestor(r, nullptr, Rectangle(0, 0, 10, 10));
    EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height));
}

// The page covers 0 to 100. A rectangle starting at 100 or ending at -20 + 20 = 0 shares just an
// edge and misses, while one starting at 99 overlaps by 1. The test is against the page, so the
// size of c plays no part.
TEST_F(FlexTest, RectanglesTouchingThePageEdgeMiss)
{
    quor::RenderDocPage page(list());
    page.setContentSize(100, 100);
    Container *c = add(&page);
    EXPECT_FALSE(c->intersectsPage(Rectangle(100, 10, 20, 20)));
    EXPECT_FALSE(c->intersectsPage(Rectangle(10, -20, 20, 20)));
    EXPECT_TRUE(c->intersectsPage(Rectangle(99, 10, 20, 20)));
    // A rectangle without width misses even when it lies inside the page.
    EXPECT_FALSE(c->intersectsPage(Rectangle(10, 10, 0, 20)));
    // Without a page above it there is nothing to intersect, so the answer is false.
    Container orphan(list());
    EXPECT_FALSE(orphan.intersectsPage(Rectangle(0, 0, 10, 10)));
}

// Hits.

class HitTestTest : public FlexTest {
protected:
    // Every call starts from a fresh request, so no answer carries over from an earlier hit. The
    // request stays in the fixture for the test to read its result afterwards.
    bool hit(Container &c, float x, float y, int32_t kind = 2)
    {
        request = HitRequest();
        request.kind = kind;
        request.point.x = x;
        request.point.y = y;
        return c.hitTest(request);
    }
    HitRequest request;
};

TEST_F(HitTestTest, RightAndBottomEdgesAreOutside)
{
    quor::RenderDocPage page(list());
    page.setContentSize(400, 400);
    // A plain container does not answer a kind 2 request; the enabled virtual panel is what makes
    // this one a target.
    Container *c = add(&page, {{sym::kSym_virtual_panel, symbol(sym::kSym_enabled)}});
    box(c, 0, 0, 100, 50);
    // The box takes in its left and top edges but not its right and bottom ones: x from 0 up to
    // but excluding 100, y from 0 up to but excluding 50. Two boxes that share an edge therefore
    // never both claim a point on it.
    struct Case {
        float x, y;
        bool found;
    } cases[] = {{0, 0, true}, {99.5f, 49.5f, true}, {100, 10, false}, {50, 50, false}, {-0.1f, 10, false}};
    for (const Case &k : cases) {
        EXPECT_EQ(hit(page, k.x, k.y), k.found) << k.x << "," << k.y;
        if (k.found) {
            EXPECT_TRUE(request.result.found());
        }
    }
    // The point is put back after the walk.
    hit(page, 30, 20);
    EXPECT_FLOAT_EQ(request.point.x, 30);
}

TEST_F(HitTestTest, OverflowingChildrenAnswer)
{
    quor::RenderDocPage page(list());
    page.setContentSize(400, 400);
    Container *parent = add(&page);
    box(parent, 0, 0, 100, 50);
    Container *child = add(parent, {{sym::kSym_virtual_panel, symbol(sym::kSym_enabled)}});
    // The child spans 150 to 170 while its parent ends at 100. The walk must not skip a subtree
    // because the point lies outside the parent's own box.
    box(child, 150, 0, 20, 20);
    EXPECT_TRUE(hit(page, 155, 5));
    // A hidden container is left out of the walk, though its box still covers the point.
    child->setFlag(Container::kVisible, false);
    EXPECT_FALSE(hit(page, 155, 5));
}

// A candidate replaces the recorded one when its squared distance is smaller. After 25, the 9
// takes over, and the later 16 is turned away even though it beats the first.
TEST_F(HitTestTest, TheNearerMissedCandidateStays)
{
    quor::RenderDocPage page(list());
    Container a(list()), b(list());
    page.recordHitCandidate(&a, 25);
    page.recordHitCandidate(&b, 9);
    page.recordHitCandidate(&a, 16);
    EXPECT_EQ(page.getHitCandidate(), &b);
    EXPECT_EQ(page.getHitCandidateDistance(), 9);

    // Through the walk: a double tap 3 right and 4 below a panel box records d2 25.
    page.clearHitCandidate();
    page.setContentSize(400, 400);
    Container *panel = add(&page, {{sym::kSym_virtual_panel, symbol(sym::kSym_enabled)}});
    box(panel, 0, 0, 100, 50);
    // The nearest point of the box is its corner (100, 50), so the squared distance is 3 * 3 + 4 *
    // 4 = 25. Being outside, the panel becomes a candidate and not a hit.
    hit(page, 103, 54, 4);
    EXPECT_EQ(page.getHitCandidate(), panel);
    EXPECT_DOUBLE_EQ(page.getHitCandidateDistance(), 25);
}

TEST_F(HitTestTest, DoubleTapOnAZoomedHandlerZoomsBackAndAnswersEmpty)
{
    Container c(list());
    c.attachPanZoomHandler();
    c.getPanZoomHandler()->zoomTo(2.0);
    ASSERT_EQ(c.getPanZoomHandler()->getZoom(), 2.0);
    request.kind = 4;
    // False here does not mean that nothing happened: the handler has reset its zoom, and the
    // caller is free to go on looking for a target.
    EXPECT_FALSE(c.hitTestPanZoom(request));
    EXPECT_FALSE(request.result.found());
    EXPECT_EQ(c.getPanZoomHandler()->getZoom(), 1.0);
}

TEST_F(HitTestTest, DoubleTapOnAZoomedHandlerLeavesTheRestOfTheWalk)
{
    // A zoomed page answers the double tap only by zooming back: the panel under the point
    // still answers it afterwards, and the page's handler is back at 1.0.
    quor::RenderDocPage page(list());
    page.setContentSize(400, 400);
    page.attachPanZoomHandler();
    page.getPanZoomHandler()->zoomTo(2.0);
    Container *panel = add(&page, {{sym::kSym_virtual_panel, symbol(sym::kSym_enabled)}});
    box(panel, 0, 0, 100, 50);
    EXPECT_TRUE(hit(page, 10, 10, 4));
    EXPECT_EQ(request.result.content, panel);
    EXPECT_EQ(page.getPanZoomHandler()->getZoom(), 1.0);
}

// Answers the gestures it is handed, and keeps what it was handed.
class GestureHandler : public quor::PanZoomHandler {
public:
    using quor::PanZoomHandler::PanZoomHandler;
    quor::HitResult handleGestureLocked(const HitRequest &request, const quor::PointF &point) override
    {
        kinds.push_back(request.kind);
        points.push_back(point);
        quor::HitResult answer;
        // The first byte marks the result as found, which ends up as the return value of hit().
        // The second lets the test see that this very answer came back through the walk.
        answer.flags[0] = answer.flags[1] = 1;
        return answer;
    }
    std::vector<int32_t> kinds;
    std::vector<quor::PointF> points;
};

class ZoomableContainer : public Container {
public:
    using Container::Container;
    // Installs the recording handler and returns it as a plain pointer. The container holds the
    // shared one, so the pointer is good only while the container lives and keeps this handler.
    GestureHandler *useGestureHandler()
    {
        auto handler = std::make_shared<GestureHandler>(this);
        setPanZoomHandler(handler);
        return handler.get();
    }
};

TEST_F(HitTestTest, RequestsReachTheHandlerAtTheContentOrigin)
{
    quor::RenderDocPage page(list());
    page.setContentSize(400, 400);
    auto *zoomable = new ZoomableContainer(list());
    zoomable->setParent(&page);
    for (int e = 0; e < 4; ++e) zoomable->padding().setPlain(e, 10);
    page.addChild(zoomable);
    box(zoomable, 20, 30, 100, 100);
    GestureHandler *handler = zoomable->useGestureHandler();

    // Before the view has a size the handler answers nothing and the walk goes on.
    EXPECT_FALSE(hit(page, 50, 60, 3));
    EXPECT_TRUE(handler->kinds.empty());

    // From here on the handler has a view and takes requests.
    handler->setViewSize(100, 100, false);
    struct Case {
        int32_t kind;
        bool zoomed;
        bool forwarded;
    } cases[] = {{3, false, true}, {9, false, true}, {4, false, true}, {3, true, true}, {4, true, false}};
    // The first four cases reach the handler once each. The last is a double tap at zoom 2.0,
    // which is used up by zooming back to 1.0 and is never handed on.
    for (const Case &k : cases) {
        handler->kinds.clear();
        handler->points.clear();
        // Set anew for each case, because a zoomed double tap changes the zoom for whatever
        // follows.
        handler->zoomTo(k.zoomed ? 2.0 : 1.0);
        const bool found = hit(page, 50, 60, k.kind);
        EXPECT_EQ(found, k.forwarded) << k.kind << " " << k.zoomed;
        // This has to be an ASSERT, since points[0] is read next. The point is (50 - 30, 60 - 40)
        // = (20, 20) at both zooms, so it is handed over without being divided by the zoom.
        ASSERT_EQ(handler->kinds.size(), k.forwarded ? 1u : 0u) << k.kind << " " << k.zoomed;
        if (k.forwarded) {
            // In the page's coordinates less the container's content origin (30, 40).
            EXPECT_FLOAT_EQ(handler->points[0].x, 20);
            EXPECT_FLOAT_EQ(handler->points[0].y, 20);
            EXPECT_EQ(request.result.flags[1], 1);
        } else {
            EXPECT_EQ(handler->getZoom(), 1.0);
        }
    }
}

TEST_F(HitTestTest, TapTargetsAnswerUnconfirmedClicksAndDoubleTaps)
{
    quor::RenderDocPage page(list());
    page.setContentSize(400, 400);
    Container *c = add(&page);
    box(c, 0, 0, 100, 50);
    EXPECT_FALSE(hit(page, 10, 10, 2));
    // Just the address is used, as a target that is not null. The value is never read here.
    int target = 0;
    c->setTapTarget(&target);
    EXPECT_TRUE(hit(page, 10, 10, 2));
    // The second byte tells the two answers apart: it stays 0 for kind 2 and is 1 for the double
    // tap below.
    EXPECT_EQ(request.result.flags[1], 0);
    // Without a document view the double tap is still answered, found and second bytes.
    EXPECT_TRUE(hit(page, 10, 10, 4));
    EXPECT_EQ(request.result.flags[1], 1);
    EXPECT_FALSE(hit(page, 10, 10, 3));
    // Outside the page nobody answers for the container.
    Container orphan(list());
    orphan.setTapTarget(&target);
    request = HitRequest();
    request.kind = 2;
    EXPECT_FALSE(orphan.hitTestContent(request));
}

// Structure iterators.

class StructureIteratorTest : public FlexTest {
protected:
    StructurePtr structure(uint32_t id)
    {
        StructurePtr s(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(id)));
        s->setType(sym::kSym_container);
        return s;
    }
    // Adds a container with a structure of this id. An id of 0 stands for no structure at all.
    Container *addWith(Container *parent, uint32_t id)
    {
        Container *c = add(parent);
        if (id) c->setStructure(structure(id));
        return c;
    }
    typedef quorsdk::SharedPtr<quorsdk::__StructureIterator> IteratorPtr;
    // The ids of the iterator tree, depth first: an id, then its children in brackets.
    static std::string shape(const IteratorPtr &it)
    {
        if (!it) return "-";
        std::string out = std::to_string(it->getBoundStructure() ? it->getBoundStructure()->getId() : 0);
        if (it->getChildIterators().empty()) return out;
        out += "(";
        for (size_t i = 0; i < it->getChildIterators().size(); ++i)
            out += (i ? " " : "") + shape(it->getChildIterators()[i]);
        return out + ")";
    }
};

TEST_F(StructureIteratorTest, IteratorsMirrorTheContainersWithStructures)
{
    Container root(list());
    IteratorPtr out;
    root.createStructureIterator(out);
    EXPECT_FALSE(out);  // no structure
    root.setStructure(structure(1));
    root.setFlag(Container::kReverseChildren, true);
    Container *a = addWith(&root, 2);
    Container *plain = addWith(&root, 0);
    addWith(&root, 3);
    addWith(a, 4);
    addWith(a, 5);
    // A container without a structure ends its branch, whatever is below it.
    addWith(plain, 6);
    root.createStructureIterator(out);
    // 2 comes before 3 although root stores its children reversed, so the iterators follow the
    // call order. The container without a structure is missing along with the 6 below it.
    EXPECT_EQ(shape(out), "1(2(4 5) 3)");
    // Each iterator walks its structure's children.
    a->createStructureIterator(out);
    ASSERT_TRUE(out);
    // Already at its end, although a has the containers 4 and 5 below it: the position runs over
    // the children of structure 2, and that has none.
    EXPECT_TRUE(out->isAtEnd());
    StructurePtr withChild = structure(7);
    withChild->appendChild(structure(8));
    a->setStructure(withChild);
    a->createStructureIterator(out);
    ASSERT_FALSE(out->isAtEnd());
    EXPECT_EQ(out->getCurrentStructure()->getId(), 8u);
}

TEST_F(StructureIteratorTest, APageAnswersForItsLastChild)
{
    quor::RenderDocPage page(list());
    // Starts out non-null, so the null afterwards shows that an empty page clears the argument.
    IteratorPtr out(new quorsdk::__StructureIterator());
    page.createStructureIterator(out);
    EXPECT_FALSE(out);
    addWith(&page, 10);
    addWith(&page, 11);
    page.createStructureIterator(out);
    // The page adds no level of its own and skips 10; the iterator is the one its last child
    // makes.
    EXPECT_EQ(shape(out), "11");
}

TEST_F(StructureIteratorTest, DeepIteratorTreesAreReleasedWithoutRecursion)
{
    IteratorPtr top(new quorsdk::__StructureIterator(structure(1)));
    IteratorPtr at = top;
    // Builds a chain of 99,999 iterators, each the only child of the one before. Releasing it by
    // nested destructor calls would take stack for every level and could overflow it.
    for (uint32_t i = 2; i < 100000; ++i) {
        IteratorPtr next(new quorsdk::__StructureIterator(structure(i)));
        at->addChildIterator(next);
        at = next;
    }
    at->addChildIterator(at);  // itself: ignored
    EXPECT_TRUE(at->getChildIterators().empty());
    // A child still held elsewhere keeps its own children.
    IteratorPtr kept = top->getChildIterators()[0];
    at.reset();
    // This frees the top iterator alone, because kept still holds the next one. The release has to
    // stop there and leave that iterator's child in place.
    top.reset();
    ASSERT_EQ(kept->getChildIterators().size(), 1u);
    // The deep release happens here: nothing else holds the remaining 99,998 iterators.
    kept.reset();
}

TEST(HitResultTest, MergeOrsBytesAndTakesContent)
{
    // Made without a property list, as only its address is compared.
    Container answering{quor::RenderPropertyListPtr()};
    HitResult a, b;
    a.flags[0] = 1;
    b.flags[1] = 2;
    b.flags[3] = 4;
    b.content = &answering;
    b.word = 9;
    // The flags of both sides are combined, so a keeps its first byte and gains the second. As b
    // has content, that and the word 9 are taken over too.
    a.merge(b);
    EXPECT_EQ(a.flags[0], 1);
    EXPECT_EQ(a.flags[1], 2);
    EXPECT_EQ(a.flags[2], 0);
    EXPECT_EQ(a.flags[3], 4);
    EXPECT_EQ(a.content, &answering);
    EXPECT_EQ(a.word, 9u);

    HitResult c, d;
    c.flags[3] = 1;
    d.flags[2] = 1;
    d.flags[3] = 0;
    c.content = &answering;
    // d has no content, so c keeps its own. Byte 3 is replaced and not combined: d's byte 2 is
    // set, so its 0 overwrites the 1 in c.
    c.merge(d);
    EXPECT_EQ(c.flags[2], 1);
    EXPECT_EQ(c.flags[3], 0);  // the other's byte 4 comes with its byte 3
    EXPECT_EQ(c.content, &answering);
}

}  // namespace
