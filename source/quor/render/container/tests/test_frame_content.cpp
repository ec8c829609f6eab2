// Fixed-frame content: fitting a natural size into the offered room, the size limits it
// derives from that size, shrinking to the page, and the anchor regions.
#include <memory>
#include <vector>

#include "PropertyList.h"
#include "render/container/FixedFrameContent.h"
#include "render/container/HitResult.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::FixedFrameContent;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

// A static data member needs exactly one definition in the linked program, so a second source file
// in the same binary must not repeat this line.
int quor_test::SizedFont::alive = 0;

namespace {

// A frame whose resource is a natural size set by the test.
class TestFrame : public FixedFrameContent {
public:
    using FixedFrameContent::FixedFrameContent;
    // Stands in for a real resource load by copying the numbers the test chose into the intrinsic
    // fields. A width of zero or less reports failure and leaves both fields as they were; the
    // height is not checked.
    bool loadResource() override
    {
        // Counted before the early return, so a failed load shows up in the number too.
        ++loads;
        if (naturalWidth <= 0) return false;
        m_intrinsicWidth = PropertyValue::fromDouble(naturalWidth, sym::kUnitNone);
        m_intrinsicHeight = PropertyValue::fromDouble(naturalHeight, sym::kUnitNone);
        return true;
    }
    double naturalWidth = 0;
    double naturalHeight = 0;
    int loads = 0;
};

// A page that records the actions performed on it; a set action is handled.
class RecordingPage : public quor::RenderDocPage {
public:
    using RenderDocPage::RenderDocPage;
    // Clears the result first, so a flag from an earlier action cannot survive into this answer.
    // Unset actions are recorded as well but leave flags[0] alone, which lets a test tell "asked"
    // from "handled". Action and ordinal are pushed together, so equal indexes in the two vectors
    // belong to the same call.
    void performAction(quor::HitResult &out, const PropertyValue &action, int32_t ordinal) override
    {
        out = quor::HitResult();
        actions.push_back(action);
        ordinals.push_back(ordinal);
        if (!action.isUnset()) out.flags[0] = 1;
    }
    std::vector<PropertyValue> actions;
    std::vector<int32_t> ordinals;
};

class FrameTest : public quor_test::PropertyTest {
protected:
    // A frame of the natural size under a parent laying out `layout`.
    TestFrame *frameIn(Container &parent, double width, double height, std::vector<TreeBuilder::Property> properties = {})
    {
        // The properties go into the list before the frame is constructed on it. The frame is then
        // linked twice, once through the property lists and once through the containers; a test
        // that builds a frame by hand needs both links. The returned pointer is for use while the
        // parent lives, and no test deletes it.
        quor::RenderPropertyListPtr list = TreeBuilder::list();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        list->setParent(parent.getRenderProperties());
        TestFrame *frame = new TestFrame(list);
        frame->setParent(&parent);
        parent.addChild(frame);
        // Setting the size after construction is early enough because loadResource() reads it only
        // when a layout needs the natural size.
        frame->naturalWidth = width;
        frame->naturalHeight = height;
        return frame;
    }
    // The 400 x 400 parent that declares a fixed arrangement, under which a frame is scaled to fit
    // its room. Compare plainParent(), where the same frame keeps its natural size.
    std::unique_ptr<Container> fixedParent()
    {
        std::unique_ptr<Container> parent(TreeBuilder::add<Container>(nullptr, {{sym::kSym_layout, symbol(sym::kSym_fixed)}}));
        parent->setContentSize(400, 400);
        return parent;
    }
    std::unique_ptr<Container> plainParent()
    {
        std::unique_ptr<Container> parent(TreeBuilder::add<Container>(nullptr));
        parent->setContentSize(400, 400);
        return parent;
    }
};

// One row of the fit table: the natural size, the frame's own properties, the room offered to
// layout(), and the scale expected on each axis, meaning laid-out size divided by natural size.
struct FitCase {
    const char *name;
    double naturalWidth, naturalHeight;
    std::vector<TreeBuilder::Property> properties;
    float offeredWidth, offeredHeight;
    float scaleX, scaleY;
};

// Without declared sizes, the fit box is the offer capped at natural size times max_auto_grow, and
// the smaller ratio serves both axes. Grow 3 gives min(400, 600) x min(400, 300) = 400 x 300, so
// the scale is min(400 / 200, 300 / 100) = 2. Grow 0 drops the cap: min(400 / 200, 400 / 100) is 2
// again. One declared side sets the scale for both, as in 300 / 200 = 1.5; two declared sides
// scale separately, 300 / 200 and 300 / 100.
TEST_F(FrameTest, FixedArrangementsFitTheNaturalSize)
{
    const FitCase cases[] = {
        {"grow 1 keeps the natural size", 200, 100, {}, 400, 400, 1, 1},
        {"grow 3: fit box 400 x 300", 200, 100, {{sym::kSym_max_auto_grow, number(3)}}, 400, 400, 2, 2},
        {"a declared width scales the height", 200, 100, {{sym::kSym_width, number(300)}}, 400, 400, 1.5f, 1.5f},
        {"a declared height scales the width", 200, 100, {{sym::kSym_height, number(50)}}, 400, 400, 0.5f, 0.5f},
        {"both declared stretch", 200, 100, {{sym::kSym_width, number(300)}, {sym::kSym_height, number(300)}}, 400, 400, 1.5f, 3},
        {"grow 0 sets no limit", 200, 100, {{sym::kSym_max_auto_grow, number(0)}}, 400, 400, 2, 2},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Container> parent = fixedParent();
        TestFrame *frame = frameIn(*parent, c.naturalWidth, c.naturalHeight, c.properties);
        bool fitsWidth = false, fitsHeight = false;
        EXPECT_TRUE(frame->layout(c.offeredWidth, c.offeredHeight, &fitsWidth, &fitsHeight));
        EXPECT_FLOAT_EQ(frame->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(frame->getScaleY(), c.scaleY);
    }
}

// Laying out twice guards against a swap that is written back to the stored size: the second pass
// would then turn 100 x 200 into 200 x 100 again and yield 2 instead of 1.5.
TEST_F(FrameTest, AQuarterTurnSwapsTheNaturalSizeAtEveryPass)
{
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        std::unique_ptr<Container> parent = fixedParent();
        TestFrame *frame = frameIn(*parent, 200, 100, {{sym::kSym_max_auto_grow, number(3)}});
        // This matrix sends the x axis to the y axis and the y axis to negative x, a quarter turn.
        // The frame's box is therefore 100 x 200 for fitting, and 300 / 200 is the tighter ratio.
        if (turned) frame->setOwnMatrix(0, 1, -1, 0);
        // Upright: fit box 400 x 300, scale 2. Turned (100 x 200): fit box 300 x 300, scale 1.5.
        const float expected = turned ? 1.5f : 2.0f;
        for (int pass = 0; pass < 2; ++pass) {
            frame->layout(400, 300, nullptr, nullptr);
            EXPECT_FLOAT_EQ(frame->getScaleX(), expected) << "pass " << pass;
        }
        // The natural size itself is kept.
        EXPECT_FLOAT_EQ(frame->getIntrinsicWidth(), 200);
        EXPECT_FLOAT_EQ(frame->getIntrinsicHeight(), 100);
    }
}

// Minimum is natural size times min_auto_shrink and maximum is natural size times max_auto_grow,
// so 200 x 100 yields 40 x 20 and 200 x 100 by default. A single declared side is enough to switch
// the derivation off for both axes, leaving 0 and infinity.
TEST_F(FrameTest, LimitsFollowTheNaturalSizeOnlyWithoutDeclaredSizes)
{
    struct Case {
        const char *name;
        std::vector<TreeBuilder::Property> properties;
        float minWidth, minHeight, maxWidth, maxHeight;
    } cases[] = {
        {"default shrink 0.2 and grow 1", {}, 40, 20, 200, 100},
        {"min_auto_shrink 0.5", {{sym::kSym_min_auto_shrink, number(0.5)}}, 100, 50, 200, 100},
        {"max_auto_grow 2", {{sym::kSym_max_auto_grow, number(2)}}, 40, 20, 400, 200},
        {"a declared width: the container's own", {{sym::kSym_width, number(300)}}, 0, 0, INFINITY, INFINITY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Container> parent = fixedParent();
        TestFrame *frame = frameIn(*parent, 200, 100, c.properties);
        // The limits are read after a layout because the natural size they derive from is loaded
        // there.
        frame->layout(400, 400, nullptr, nullptr);
        EXPECT_FLOAT_EQ(frame->getMinWidth(), c.minWidth);
        EXPECT_FLOAT_EQ(frame->getMinHeight(), c.minHeight);
        EXPECT_FLOAT_EQ(frame->getMaxWidth(), c.maxWidth);
        EXPECT_FLOAT_EQ(frame->getMaxHeight(), c.maxHeight);
    }
}

// With 400 offered, an excess of 0.014 still fits and one of 0.02 does not, so the tolerance lies
// between the two. Each axis is judged alone: too much width leaves the height flag true, and the
// other way round. Floats near 400 are about 0.00003 apart, fine enough to keep these cases
// distinct.
TEST_F(FrameTest, OverflowWithinTheToleranceKeepsTheFitFlags)
{
    const struct {
        double naturalWidth, naturalHeight;
        bool fitsWidth, fitsHeight;
    } cases[] = {
        {400.01, 100, true, true},
        {400.014, 100, true, true},
        {400.02, 100, false, true},
        {100, 400.01, true, true},
        {100, 400.02, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.naturalWidth << " x " << c.naturalHeight);
        // Outside a fixed arrangement and without a page the object keeps its natural size.
        std::unique_ptr<Container> parent = plainParent();
        TestFrame *frame = frameIn(*parent, c.naturalWidth, c.naturalHeight);
        // Starting from false means that a true seen below was written by layout().
        bool fitsWidth = false, fitsHeight = false;
        frame->layout(400, 400, &fitsWidth, &fitsHeight);
        EXPECT_FLOAT_EQ(frame->getScaleX(), 1);
        EXPECT_EQ(fitsWidth, c.fitsWidth);
        EXPECT_EQ(fitsHeight, c.fitsHeight);
    }
}

TEST_F(FrameTest, ClippedContentNeverClearsItsFlagsForOverflow)
{
    std::unique_ptr<Container> parent = plainParent();
    // The object is twice as wide as its room, yet being clipped it is laid out at its natural
    // size and not scaled down.
    TestFrame *frame = frameIn(*parent, 800, 100, {{sym::kSym_clip, PropertyValue::makeTrue()}});
    bool fitsWidth = false, fitsHeight = false;
    EXPECT_TRUE(frame->layout(400, 400, &fitsWidth, &fitsHeight));
    EXPECT_FLOAT_EQ(frame->getScaleX(), 1);
}

// Half of the 1000 high page is 500. An offer of 600 lies above it, so the frame shrinks by
// min(400 / 800, 600 / 400) = 0.5 and its width fits. An offer of exactly 500 does not count as
// above: the scale stays 1 and 800 overflows the 400 wide room.
TEST_F(FrameTest, ShrinksToThePageOnlyForOffersAboveHalfThePage)
{
    const struct {
        const char *name;
        float offeredHeight;
        float scale;
        bool fitsWidth;
    } cases[] = {
        {"above half the page: shrunk to the room", 600, 0.5f, true},
        {"half the page or less: kept", 500, 1.0f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPage page(TreeBuilder::list());
        page.setContentSize(400, 1000);
        // Here the page itself is the parent, with no fixed arrangement between them, so a scale
        // other than 1 can come only from shrinking to the page.
        TestFrame *frame = frameIn(page, 800, 400);
        bool fitsWidth = false, fitsHeight = false;
        frame->layout(400, c.offeredHeight, &fitsWidth, &fitsHeight);
        EXPECT_FLOAT_EQ(frame->getScaleX(), c.scale);
        EXPECT_EQ(fitsWidth, c.fitsWidth);
    }
}

TEST_F(FrameTest, ShrinkingToThePageNeverEnlarges)
{
    // The minimum width does not fit, so the object would be fitted to the page: the uniform
    // scale of the room (4) is larger than its own (1) and is not taken.
    RecordingPage page(TreeBuilder::list());
    page.setContentSize(400, 1000);
    TestFrame *frame = frameIn(page, 100, 50, {{sym::kSym_min_width, number(450)}, {sym::kSym_height, number(50)}});
    // The width flag starts as true so that the false expected at the end must have been written
    // by layout().
    bool fitsWidth = true, fitsHeight = false;
    frame->layout(400, 600, &fitsWidth, &fitsHeight);
    EXPECT_FLOAT_EQ(frame->getScaleX(), 1);
    EXPECT_FLOAT_EQ(frame->getScaleY(), 1);
    EXPECT_FALSE(fitsWidth);
}

TEST_F(FrameTest, ShrinkingToThePageKeepsAPositiveScale)
{
    const struct {
        const char *name;
        std::vector<TreeBuilder::Property> properties;
        float scaleX, scaleY;
    } cases[] = {
        // Both declared: the stretch is kept and shrunk by min(400 / 800, 600 / 800).
        {"both declared", {{sym::kSym_width, number(800)}, {sym::kSym_height, number(800)}}, 0.5f, 1.0f},
        // Margins wider than the offer leave no room: the scale is not turned negative.
        {"margins wider than the offer", {{sym::kSym_margin_left, number(300)}, {sym::kSym_margin_right, number(300)}},
         1.0f, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPage page(TreeBuilder::list());
        page.setContentSize(400, 1000);
        TestFrame *frame = frameIn(page, 800, 400, c.properties);
        // In the first case the declared sizes give a stretch of 1 x 2, and halving it gives 0.5 x
        // 1. In the second the room is 400 - 600 = -200 wide, which would make the ratio -0.25;
        // the scale has to stay at 1.
        frame->layout(400, 600, nullptr, nullptr);
        EXPECT_FLOAT_EQ(frame->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(frame->getScaleY(), c.scaleY);
    }
}

// When neither properties nor resource supply a size, the laid-out box of 300 x 200 becomes the
// intrinsic size itself, hence scale 1. Storing it also stops later passes from repeating the
// failed load.
TEST_F(FrameTest, WithoutAnySizeTheBaseLayoutBoxIsTakenAtScaleOne)
{
    std::unique_ptr<Container> parent = fixedParent();
    TestFrame *frame = frameIn(*parent, 0, 0);
    frame->layout(300, 200, nullptr, nullptr);
    EXPECT_EQ(frame->loads, 1);
    EXPECT_FLOAT_EQ(frame->getIntrinsicWidth(), 300);
    EXPECT_FLOAT_EQ(frame->getIntrinsicHeight(), 200);
    EXPECT_FLOAT_EQ(frame->getScaleX(), 1);
    // Known now: nothing is loaded again.
    frame->layout(300, 200, nullptr, nullptr);
    EXPECT_EQ(frame->loads, 1);
}

// The sources are consulted separately for each side: fixed_width 120 beats resource_width 10,
// while the height, having no fixed value, falls back to resource_height 60. As both sides are
// found among the properties, loadResource() is not called.
TEST_F(FrameTest, TheNaturalSizeComesFromFixedThenResourceSizes)
{
    std::unique_ptr<Container> parent = fixedParent();
    TestFrame *frame = frameIn(*parent, 0, 0,
                               {{sym::kSym_fixed_width, number(120)}, {sym::kSym_resource_width, number(10)},
                                {sym::kSym_resource_height, number(60)}});
    PropertyValue width, height;
    EXPECT_TRUE(frame->getIntrinsicSize(width, height));
    EXPECT_FLOAT_EQ(width.getFloat(), 120);
    EXPECT_FLOAT_EQ(height.getFloat(), 60);
    EXPECT_EQ(frame->loads, 0);
}

TEST_F(FrameTest, ContentLayoutTakesTheScaledBoxAndRecordsTheId)
{
    std::unique_ptr<Container> parent = fixedParent();
    TestFrame *frame = frameIn(*parent, 200, 100, {{sym::kSym_max_auto_grow, number(3)}});
    frame->setId(42);
    // layout() has to come before doLayout(), since it settles the scale of 2 that turns 200 x 100
    // into the 400 x 200 content box.
    frame->layout(400, 400, nullptr, nullptr);
    quor::LayoutResult result;
    frame->doLayout(result, nullptr, nullptr);
    EXPECT_FLOAT_EQ(frame->getContentWidth(), 400);
    EXPECT_FLOAT_EQ(frame->getContentHeight(), 200);
    // An ASSERT rather than an EXPECT, because the next line dereferences this pointer.
    ASSERT_NE(result.getIntProperty(42), nullptr);
    EXPECT_EQ(*result.getIntProperty(42), 1);
}

// Anchor regions.

uint32_t fixed16(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0)); }

// Builds an anchor in the frame's unscaled coordinates. The end pair carries width and height, not
// an opposite corner, and either may be negative.
quor::FrameAnchor anchor(double x, double y, double w, double h, std::initializer_list<TreeBuilder::Property> properties)
{
    quor::FrameAnchor a;
    a.properties = quorsdk::__PropertyList::create(nullptr);
    for (const auto &p : properties) a.properties->setProperty(p.first, p.second, false);
    a.start.kind = a.end.kind = quorsdk::PositionValue::kPair;
    // Words hold 16.16 fixed point: 20.5 becomes 20.5 * 65536 = 1343488. fixed16() goes through a
    // signed integer first, because converting a negative double straight to unsigned is
    // undefined; -30 becomes 0xFFE20000.
    a.start.tagged.setWords(fixed16(x), fixed16(y));
    a.end.tagged.setWords(fixed16(w), fixed16(h));
    return a;
}

// Sets up page, fixed container and frame in that nesting. The fixed container lets the frame grow
// to scale 2, and the page on top records the actions that hits produce.
class AnchorTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        page.reset(new RecordingPage(TreeBuilder::list()));
        page->setContentSize(400, 400);
        Container *fixed = TreeBuilder::add<Container>(page.get(), {{sym::kSym_layout, symbol(sym::kSym_fixed)}});
        fixed->setContentSize(400, 400);
        frame = frameIn(*fixed, 200, 100, {{sym::kSym_max_auto_grow, number(3)}});
        frame->layout(400, 400, nullptr, nullptr);  // scale 2
    }
    void setAnchors(std::vector<quor::FrameAnchor> anchors)
    {
        frame->setAnchorList(std::make_shared<quor::FrameAnchorList>(std::move(anchors)));
    }
    // Takes the point in scaled units, so an anchor declared at x 50 is hit from x 100 on.
    bool hit(int32_t kind, float x, float y)
    {
        quor::HitRequest request;
        request.kind = kind;
        request.positional = true;
        request.point.x = x;
        request.point.y = y;
        return frame->hitTestContent(request);
    }
    std::unique_ptr<RecordingPage> page;
    TestFrame *frame = nullptr;
};

// The offset anchor in the middle is dropped, so region 1 comes from the third anchor and region
// indexes need not match anchor indexes. Scaling keeps the sign of a width: -30 * 2 = -60.
TEST_F(AnchorTest, RegionsAreScaledAndOnlyCoordinateAnchorsCount)
{
    quor::FrameAnchor offsetAnchor = anchor(1, 1, 1, 1, {});
    offsetAnchor.end.kind = quorsdk::PositionValue::kOffset;
    setAnchors({anchor(10, 20.5, 30, 40, {}), offsetAnchor, anchor(1.5, 0, -30, 4, {})});
    const std::vector<quor::AnchorRegion> &regions = frame->getAnchorRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_FLOAT_EQ(regions[0].x, 20);
    EXPECT_FLOAT_EQ(regions[0].y, 41);
    EXPECT_FLOAT_EQ(regions[0].width, 60);
    EXPECT_FLOAT_EQ(regions[0].height, 80);
    EXPECT_FLOAT_EQ(regions[1].x, 3);
    EXPECT_FLOAT_EQ(regions[1].width, -60);
}

TEST_F(AnchorTest, ANegativeWidthRegionIsHitLeftOfItsX)
{
    // At scale 2: x 100, width -30 covers [40, 100).
    setAnchors({anchor(50, 10, -30, 20, {{sym::kSym_activate, symbol(sym::kSym_zoom_target)}, {sym::kSym_ordinal, number(3)}})});
    // All three points have y 30, inside the region's 20 to 60, so x alone decides. 110 would be a
    // hit if the sign of the width were lost, and 30 lies beyond the left edge at 40.
    EXPECT_TRUE(hit(4, 80, 30));
    ASSERT_FALSE(page->actions.empty());
    EXPECT_EQ(page->actions.back().getPayload(), sym::kSym_zoom_target);
    EXPECT_EQ(page->ordinals.back(), 3);
    // Emptied so that the loop at the end sees only what the two misses produced.
    page->actions.clear();
    EXPECT_FALSE(hit(4, 110, 30));
    EXPECT_FALSE(hit(4, 30, 30));
    // Only the content's own (unset) action was asked for.
    for (const PropertyValue &action : page->actions) EXPECT_TRUE(action.isUnset());
}

TEST_F(AnchorTest, AnUnconfirmedClickOnlyMarksTheHit)
{
    setAnchors({anchor(0, 0, 10, 10, {})});
    // The region spans 0 to 20 at scale 2 and has no properties. For this kind, lying inside is
    // enough for a true answer, and no set action reaches the page.
    EXPECT_TRUE(hit(2, 5, 5));
    for (const PropertyValue &action : page->actions) EXPECT_TRUE(action.isUnset());
    // A tap on a region without an action or a link is not taken.
    EXPECT_FALSE(hit(3, 5, 5));
}

// An ordinal n lands in slot n - 1, and unused slots stay empty: 1 and 4 give four entries with
// holes at 1 and 2. Zero has no slot, and the two huge values must be dropped, since honouring
// 2147483647 would mean growing the vector to that many entries.
TEST_F(AnchorTest, RegionOrdinalsJoinTheTreesAndHugeOnesAreIgnored)
{
    Container *sibling = TreeBuilder::add<Container>(page.get(), {{sym::kSym_ordinal, number(1)}});
    setAnchors({anchor(0, 0, 10, 10, {{sym::kSym_ordinal, number(4)}}),
                anchor(0, 0, 10, 10, {{sym::kSym_ordinal, number(100001)}}),
                anchor(0, 0, 10, 10, {{sym::kSym_ordinal, number(2147483647.0)}}),
                anchor(0, 0, 10, 10, {{sym::kSym_ordinal, number(0)}})});
    std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> out;
    page->collectOrdinals(out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].get(), sibling->getRenderProperties()->getPropertyList().get());
    // Compares addresses: the collected entry is the region's own property list, not a copy.
    EXPECT_EQ(out[3].get(), frame->getAnchorRegions()[0].properties.get());
    EXPECT_FALSE(out[1]);
    EXPECT_TRUE(frame->matchesHitRequest(quor::HitRequest()));
}

}  // namespace
