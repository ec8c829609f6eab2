// The box step and the placement helpers: containing and content sizes with their fit
// flags, relative positioning, content size under a quarter turn, alignment, final offsets
// and knockout regions.
#include <limits>

#include "graphics/Geometry.h"
#include "render/container/Container.h"
#include "render/property/tests/PropertyFixture.h"

using quor::Container;
using quor::EdgeLengths;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// Most tests here lay out a child against a shared parent; those that need other conditions build
// a root container or replace the parent.
class BoxLayoutTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        parent.reset(new Container(node()));
        // The sums in the tests rest on this width of 100: for a child without its own margins, a
        // percentage equals the same number of units.
        parent->setContentSize(100, 500);
    }
    static void edges(EdgeLengths &group, float value)
    {
        // Plain values need no resolving in layout, so the expected sizes follow directly from
        // them.
        for (int e = 0; e < 4; ++e) group.setPlain(e, value);
    }
    // A child of the parent over a list with the properties.
    std::unique_ptr<Container> child(std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties)
    {
        // Each child has a list of its own, so a property set on the parent reaches it by
        // inheritance or not at all.
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        std::unique_ptr<Container> c(new Container(list));
        // The child is linked to the fixture's current parent, so a test that replaces the parent
        // has to do so before it creates the child.
        c->setParent(parent.get());
        return c;
    }
    std::unique_ptr<Container> parent;
};

// Plain edges are kept as they are, relative ones resolved against the containing size and
// the root font, and a plain edge that is not finite counts 0; the border box sums them.
TEST_F(BoxLayoutTest, LayoutResolvesOnlyTheEdgesThatNeedIt)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A root has no parent, so its sizes come from the arguments of layout alone.
    Container root(node());
    root.margin().setPlain(EdgeLengths::kTop, 3);
    root.margin().set(EdgeLengths::kLeft, 10, quor::kUnitPercentOf);
    root.padding().setPlain(EdgeLengths::kTop, inf);
    root.padding().setPlain(EdgeLengths::kBottom, 2);
    // One root font size, which comes to 12 in this fixture, as the check below expects.
    root.border().set(EdgeLengths::kBottom, 1, quor::kUnitRemSize);
    root.layout(200, 100, nullptr, nullptr);
    EXPECT_EQ(root.margin().values[EdgeLengths::kTop], 3.0f);
    // Once resolved, the edge is marked as set and holds a plain length: 10 percent of the offered
    // 200 is 20.
    EXPECT_EQ(root.margin().units[EdgeLengths::kLeft], quor::kLengthSet);
    EXPECT_EQ(root.margin().values[EdgeLengths::kLeft], 20.0f);
    EXPECT_EQ(root.padding().values[EdgeLengths::kTop], 0.0f);
    EXPECT_EQ(root.padding().values[EdgeLengths::kBottom], 2.0f);
    EXPECT_EQ(root.border().values[EdgeLengths::kBottom], 12.0f);
    EXPECT_EQ(root.border().units[EdgeLengths::kBottom], quor::kLengthSet);
    // The sum is 12 of border and 2 of padding. The infinite top padding adds nothing, and the
    // margin of 3 lies outside the border box.
    EXPECT_EQ(root.getBorderBoxHeight(), root.getContentHeight() + 14.0f);
    // Without anything relative the box is the content plus the plain edges.
    Container plain(node());
    plain.padding().setPlain(EdgeLengths::kLeft, 4);
    plain.border().setPlain(EdgeLengths::kRight, inf);
    plain.layout(50, 50, nullptr, nullptr);
    EXPECT_EQ(plain.border().values[EdgeLengths::kRight], 0.0f);
    // The left padding of 4 is the one edge that counts, as the infinite right border has become
    // 0.
    EXPECT_EQ(plain.getBorderBoxWidth(), plain.getContentWidth() + 4.0f);
}

TEST_F(BoxLayoutTest, RootSizesFromTheOffer)
{
    Container root(node());
    edges(root.margin(), 10);
    edges(root.border(), 1);
    edges(root.padding(), 4);
    bool w = false, h = false;
    // The margins come off first, 300 - 20 = 280 and 200 - 20 = 180. Border and padding then take
    // 2 * (1 + 4) = 10 more, which leaves a content of 270 by 170.
    EXPECT_TRUE(root.layout(300, 200, &w, &h));
    EXPECT_TRUE(w && h);
    EXPECT_EQ(root.getContainingWidth(), 280.0f);
    EXPECT_EQ(root.getContainingHeight(), 180.0f);
    EXPECT_EQ(root.getContentWidth(), 270.0f);
    EXPECT_EQ(root.getContentHeight(), 170.0f);

    Container squeezed(node());
    // The margins need 400 of each axis: more than the width of 300, but within the height of
    // 1000. The two flags therefore differ, and the result is false as soon as one axis does not
    // fit.
    edges(squeezed.margin(), 200);
    EXPECT_FALSE(squeezed.layout(300, 1000, &w, &h));
    EXPECT_FALSE(w);
    EXPECT_TRUE(h);
    // The negative rest of 300 - 400 is raised to 1, so the containing width stays positive.
    EXPECT_EQ(squeezed.getContainingWidth(), 1.0f);
    EXPECT_FALSE(squeezed.layout(300, 1000, nullptr, nullptr));  // null out pointers are fine
}

TEST_F(BoxLayoutTest, OverflowingWidths)
{
    // The box is offered 120 and has margins of 10 on both sides, which leaves 100 between them. A
    // width of 120 percent comes to the 120 on offer and ends as a content of 100 that fits,
    // whereas a plain 120 is kept and overflows unless the parent clips. 130 percent exceeds the
    // offer and keeps its 130.
    struct Case {
        PropertyValue width;
        bool clip;
        bool fits;
        float content;
    } cases[] = {
        {number(120, sym::kUnitPercent), false, true, 100},
        {number(120), false, false, 120},
        {number(120), true, true, 120},
        {number(130, sym::kUnitPercent), false, false, 130},
    };
    for (const Case &c : cases) {
        // The parent is shared by the cases, so the property is written each time, also when it is
        // false.
        parent->getRenderProperties()->setProperty(sym::kSym_clip, c.clip ? PropertyValue::makeTrue()
                                                                          : PropertyValue::makeFalse());
        auto box = child({{sym::kSym_width, c.width}});
        box->margin().setPlain(EdgeLengths::kLeft, 10);
        box->margin().setPlain(EdgeLengths::kRight, 10);
        // Starts as the opposite of the expected answer, so a layout that left the flag alone
        // would fail the check.
        bool w = !c.fits;
        box->layout(120, 400, &w, nullptr);
        EXPECT_EQ(w, c.fits) << c.width.getFloat() << " clip " << c.clip;
        EXPECT_FLOAT_EQ(box->getContentWidth(), c.content) << c.width.getFloat();
    }
}

TEST_F(BoxLayoutTest, MinimumHeightAndRelativePosition)
{
    auto unsized = child({{sym::kSym_min_height, number(50)}});
    bool h = true;
    unsized->layout(100, 30, nullptr, &h);
    // The minimum of 50 wins over the offered height of 30, and the box no longer fits.
    EXPECT_EQ(unsized->getContentHeight(), 50.0f);
    EXPECT_FALSE(h);
    auto sized = child({{sym::kSym_min_height, number(50)}, {sym::kSym_height, number(30)}});
    // The flag comes in as false from the layout above, so the true expected below has to be
    // written by this call. The own height of 30 is also raised to 50, but a box with a height of
    // its own is reported as fitting.
    sized->layout(100, 30, nullptr, &h);
    EXPECT_EQ(sized->getContentHeight(), 50.0f);
    EXPECT_TRUE(h);

    auto moved = child({{sym::kSym_position, symbol(sym::kSym_relative)}, {sym::kSym_left, number(10)}});
    // An earlier offset, there to show that layout clears it for a relatively positioned box.
    moved->offsets().setPlain(EdgeLengths::kLeft, 25);
    moved->layout(100, 100, nullptr, nullptr);
    EXPECT_EQ(moved->getPositionX(), 10.0f);
    EXPECT_EQ(moved->offsets().valueOr0(EdgeLengths::kLeft), 0.0f);
    // Relative positioning moves the box without narrowing it: the full 100 remains.
    EXPECT_EQ(moved->getContainingWidth(), 100.0f);
}

// A set width counts the edges its sizing kind names, the container's own kind or its
// parent's; without edges on the axis every kind gives the width itself. A parent's relative
// position does not move its child.
TEST_F(BoxLayoutTest, SizingKindsOwnInheritedAndWithoutEdges)
{
    // The edges on the axis add up to 10 of margin, 4 of border and 6 of padding. From a width of
    // 60 the content keeps 60 for content bounds, 54 for padding bounds, 50 for border bounds and
    // 40 for margin bounds. With no kind set the result is 50, the same as for border bounds.
    struct Case {
        sym::SymbolID kind;  // kNoSymbol: none set
        bool onParent;
        bool edges;
        float content;
    } cases[] = {
        {sym::kNoSymbol, false, true, 50},          {sym::kSym_border_bounds, false, true, 50},
        {sym::kSym_padding_bounds, false, true, 54}, {sym::kSym_margin_bounds, false, true, 40},
        {sym::kSym_content_bounds, false, true, 60}, {sym::kSym_padding_bounds, true, true, 54},
        {sym::kSym_margin_bounds, true, true, 40},   {sym::kSym_margin_bounds, false, false, 60},
        {sym::kSym_margin_bounds, true, false, 60},  {sym::kNoSymbol, false, false, 60},
    };
    for (const Case &c : cases) {
        // A new parent for each case, so a sizing kind set by an earlier row cannot be inherited.
        parent.reset(new Container(node()));
        parent->setContentSize(100, 500);
        if (c.onParent && c.kind != sym::kNoSymbol)
            parent->getRenderProperties()->setProperty(sym::kSym_sizing_bounds, symbol(c.kind));
        // The kind is set on the child or on the parent but not on both, which shows where the
        // answer comes from.
        auto box = (!c.onParent && c.kind != sym::kNoSymbol)
                       ? child({{sym::kSym_width, number(60)}, {sym::kSym_sizing_bounds, symbol(c.kind)}})
                       : child({{sym::kSym_width, number(60)}});
        if (c.edges) {
            box->margin().setPlain(EdgeLengths::kLeft, 5);
            box->margin().setPlain(EdgeLengths::kRight, 5);
            box->border().setPlain(EdgeLengths::kLeft, 2);
            box->border().setPlain(EdgeLengths::kRight, 2);
            box->padding().setPlain(EdgeLengths::kLeft, 3);
            box->padding().setPlain(EdgeLengths::kRight, 3);
        }
        box->layout(100, 100, nullptr, nullptr);
        EXPECT_EQ(box->getContentWidth(), c.content) << c.kind << " parent " << c.onParent << " edges " << c.edges;
    }

    parent->getRenderProperties()->setProperty(sym::kSym_position, symbol(sym::kSym_relative));
    parent->getRenderProperties()->setProperty(sym::kSym_left, number(10));
    // It has a left value but no relative position, so neither its own 7 nor the parent's 10 moves
    // it.
    auto still = child({{sym::kSym_left, number(7)}});
    still->layout(100, 100, nullptr, nullptr);
    EXPECT_EQ(still->getPositionX(), 0.0f);
    auto moved = child({{sym::kSym_position, symbol(sym::kSym_relative)}, {sym::kSym_left, number(7)}});
    moved->layout(100, 100, nullptr, nullptr);
    // The result is 7 and not 17: the parent's shift of 10 is not added to the child's position.
    EXPECT_EQ(moved->getPositionX(), 7.0f);
}

TEST_F(BoxLayoutTest, ContentSizeUnderAQuarterTurn)
{
    Container turned(node());
    // Asking for the own transform gives the container one that can be changed; a container that
    // has not asked uses the shared identity.
    float *m = turned.getOwnTransform()->matrix;
    m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0;
    turned.setContentSize(100, 50);
    // Width and height change places, and the box is moved down by 100 so that the turned content
    // starts inside it.
    EXPECT_EQ(turned.getContentWidth(), 50.0f);
    EXPECT_EQ(turned.getContentHeight(), 100.0f);
    EXPECT_EQ(turned.getPositionY(), 100.0f);
    EXPECT_EQ(turned.getPositionX(), 0.0f);

    Container skewed(node());
    m = skewed.getOwnTransform()->matrix;
    m[1] = 0.5f;  // not axis-aligned: kept as given
    skewed.setContentSize(100, 50);
    EXPECT_EQ(skewed.getContentWidth(), 100.0f);
    EXPECT_EQ(skewed.getContentHeight(), 50.0f);
}

TEST_F(BoxLayoutTest, AlignShrinkAndFinalOffsets)
{
    // The child is 50 wide in 200, so centring moves it by (200 - 50) / 2 = 75. The vertical axis
    // passed below is the one that changes the left offset.
    auto centred = child({{sym::kSym_box_align, symbol(sym::kSym_center)}});
    centred->setContentSize(50, 10);
    centred->offsets().setPlain(EdgeLengths::kLeft, 0);
    EXPECT_TRUE(parent->alignChild(centred.get(), 200, 100, sym::kSym_vertical, false));
    EXPECT_EQ(centred->offsets().values[EdgeLengths::kLeft], 75.0f);

    // Taking 50 from a width of 50 would leave nothing, so the call is refused and changes
    // nothing: the top offset further down is 2 and not 3.
    EXPECT_FALSE(centred->shrinkBy(50, 1));
    EXPECT_TRUE(centred->shrinkBy(5, 2));
    EXPECT_EQ(centred->getContentWidth(), 45.0f);
    EXPECT_EQ(centred->offsets().values[EdgeLengths::kTop], 2.0f);

    // A wider parent for the second half, where the left offset is worked out from the right one.
    parent->setContentSize(300, 200);
    auto right = child({});
    right->setContentSize(100, 40);
    right->offsets().setPlain(EdgeLengths::kRight, 20);
    right->margin().setPlain(EdgeLengths::kRight, 5);
    right->margin().setPlain(EdgeLengths::kTop, 7);
    right->border().setPlain(EdgeLengths::kLeft, 1);
    right->border().setPlain(EdgeLengths::kRight, 2);
    right->finalizeOffsets();
    // From the parent's 300 go the content, the right offset, the right margin and both borders,
    // which leaves 172.
    EXPECT_EQ(right->offsets().values[EdgeLengths::kLeft], 300.0f - 100 - 20 - 5 - 1 - 2);
    // Without a top or bottom offset the box starts at its top margin.
    EXPECT_EQ(right->offsets().values[EdgeLengths::kTop], 7.0f);
}

// The child moves by the free space beside its margin box: its float bits first (kept with
// keepFloat), else box_align along the given axis or, without one, the axis its writing
// mode gives.
TEST_F(BoxLayoutTest, AlignChildByFloatBitsOrBoxAlign)
{
    // Stands for no alignment, no writing mode and no axis alike.
    const sym::SymbolID none = sym::kSym_null;
    // The margin box is 50 by 30 in a space of 200 by 90, so 150 is free across and 60 down. Right
    // therefore moves by 150, bottom by 60, and the centres by 75 and 30. The vertical axis
    // changes left and the horizontal one changes top. A kept float reports true but does not
    // move, and a left float reports false and overrides box_align.
    struct Case {
        sym::SymbolID align;  // kSym_null: unset
        sym::SymbolID mode;   // kSym_null: unset
        sym::SymbolID axis;
        int32_t floatBits;
        bool keepFloat;
        bool answer;
        float top, left;
    } cases[] = {
        {none, none, sym::kSym_vertical, 0, false, true, 0, 0},
        {sym::kSym_left, none, none, 0, false, true, 0, 0},
        {sym::kSym_right, none, sym::kSym_vertical, 0, false, true, 0, 150},
        {sym::kSym_center, none, sym::kSym_horizontal, 0, false, true, 30, 0},
        {sym::kSym_center, none, none, 0, false, true, 30, 0},
        {sym::kSym_center, sym::kSym_horizontal_tb, none, 0, false, true, 0, 75},
        {sym::kSym_right, sym::kSym_horizontal_tb, none, 0, false, true, 0, 150},
        {sym::kSym_center, none, sym::kSym_vertical, Container::kFloatRight, true, true, 0, 0},
        {sym::kSym_center, none, sym::kSym_vertical, Container::kFloatRight | Container::kFloatBottom, false, true,
         60, 150},
        {none, none, sym::kSym_vertical, Container::kFloatHCenter | Container::kFloatVCenter, false, true, 30, 75},
        {sym::kSym_right, none, sym::kSym_vertical, Container::kFloatLeft, false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " mode " << c.mode << " axis " << c.axis
                                        << " float " << c.floatBits);
        // Properties are added to the list when the row names them, so an unset one is really
        // absent and not present with a null value.
        std::unique_ptr<Container> target;
        if (c.align != none && c.mode != none)
            target = child({{sym::kSym_box_align, symbol(c.align)}, {sym::kSym_writing_mode, symbol(c.mode)}});
        else if (c.align != none)
            target = child({{sym::kSym_box_align, symbol(c.align)}});
        else
            target = child({});
        target->setFloatMode(c.floatBits);
        target->setContentSize(40, 30);
        target->margin().setPlain(EdgeLengths::kLeft, 10);
        // The offsets start at 0, so the values compared below are the movement itself.
        target->offsets().setPlain(EdgeLengths::kTop, 0);
        target->offsets().setPlain(EdgeLengths::kLeft, 0);
        // The free space comes from the 200 and 90 passed in, not from the parent's own content
        // size.
        EXPECT_EQ(parent->alignChild(target.get(), 200, 90, c.axis, c.keepFloat), c.answer);
        EXPECT_EQ(target->offsets().values[EdgeLengths::kTop], c.top);
        EXPECT_EQ(target->offsets().values[EdgeLengths::kLeft], c.left);
    }
}

TEST_F(BoxLayoutTest, KnockoutRegionsStaySortedAndNeverFlat)
{
    std::vector<quor::KnockoutBand> regions;
    // Builds a child 30 wide, adds its band to the shared list and drops the child again, so the
    // later checks read what the list itself holds.
    auto add = [&](float top, float height) {
        auto c = child({});
        c->setContentSize(30, height);
        c->offsets().setPlain(EdgeLengths::kTop, top);
        c->offsets().setPlain(EdgeLengths::kLeft, 5);
        c->addKnockoutRegion(regions);
    };
    add(100, 0);
    ASSERT_EQ(regions.size(), 1u);
    // A child of height 0 still gives a band of height 1, which can take up space beside a line.
    EXPECT_EQ(regions[0].height, 1.0f);
    // The band's sides are straight: its left edge is the same at the top and at the bottom.
    EXPECT_EQ(regions[0].leftTop, regions[0].leftBottom);
    EXPECT_EQ(regions[0].rightTop - regions[0].leftTop, 30.0f);
    add(10, 20);
    // This band covers 50 to 130 and so overlaps the one at 100, yet the two stay separate
    // entries.
    add(50, 80);
    add(200, 5);
    std::vector<float> tops;
    for (const auto &r : regions) tops.push_back(r.top);
    // The bands were added at 100, 10, 50 and 200; the list is kept in order of their tops.
    EXPECT_EQ(tops, (std::vector<float>{10, 50, 100, 200}));

    std::vector<quor::Rectangle> rects;
    auto c = child({});
    c->setContentSize(12, 34);
    // A container without children reports one rectangle of its own content size.
    c->appendContentRects(0, 0, 0, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, 12.0f);
    EXPECT_EQ(rects[0].height, 34.0f);
}

TEST_F(BoxLayoutTest, IntrinsicWidthAndTextAlignment)
{
    parent->setContentSize(300, 200);
    auto sized = child({{sym::kSym_width, number(80)}, {sym::kSym_min_width, number(20)}});
    sized->setContentSize(60, 10);
    sized->margin().setPlain(EdgeLengths::kLeft, 5);
    float minimum = -1;
    // The content of 60 and the margin of 5 make 65. The number passed in is a lower bound: 10
    // changes nothing here, while 100 below raises the answer to 100.
    EXPECT_EQ(sized->getIntrinsicWidth(10, minimum), 65.0f);
    EXPECT_EQ(minimum, 80.0f);  // raised by the width
    EXPECT_EQ(sized->getIntrinsicWidth(100, minimum), 100.0f);

    struct Case {
        sym::SymbolID alignment;
        float left;
    } cases[] = {{sym::kSym_right, 200}, {sym::kSym_center, 100}, {sym::kSym_justify, 0}, {sym::kSym_left, 0}};
    // The block of 100 stands in a line of 300, so right gives 300 - 100 = 200 and centre half of
    // that. Justify leaves the block at the left.
    for (const Case &c : cases) {
        auto block = child({});
        // Layout comes first because it establishes the 300 to align in and also sets the content
        // size, which the next line then narrows.
        block->layout(300, 200, nullptr, nullptr);
        block->setContentSize(100, 20);
        block->offsets().setPlain(EdgeLengths::kLeft, 0);
        std::vector<quor::KnockoutBand> none;
        block->applyTextAlignment(none, c.alignment);
        EXPECT_EQ(block->offsets().values[EdgeLengths::kLeft], c.left) << c.alignment;
    }
    // A float on the right narrows the line the block is aligned in.
    auto block = child({});
    block->layout(300, 200, nullptr, nullptr);
    block->setContentSize(100, 20);
    quor::KnockoutBand band;
    // The band covers 250 to 300 from the top down to 50, with straight sides, so it stands beside
    // the whole block.
    band.top = 0, band.height = 50, band.leftTop = band.leftBottom = 250, band.rightTop = band.rightBottom = 300;
    std::vector<quor::KnockoutBand> regions{band};
    block->applyTextAlignment(regions, sym::kSym_right);
    // The line now ends at 250, where the band begins: 250 - 100 = 150.
    EXPECT_EQ(block->offsets().values[EdgeLengths::kLeft], 150.0f);
}

TEST_F(BoxLayoutTest, TransformOriginAgainstTheBorderBox)
{
    auto members = node();
    members->setProperty(sym::kSym_left, number(50, sym::kUnitPercent));
    members->setProperty(sym::kSym_top, number(10));
    const PropertyValue origin = PropertyValue::makePropertyList(members->getPropertyList());
    // Rows for a box with its own transform, one without, and one whose origin is set on the
    // parent alone. The last keeps its origin at 0, 0 because the property is not inherited.
    struct Case {
        bool ownTransform;
        bool inherited;  // set on the parent's list only
        float x, y;
    } cases[] = {{true, false, 50, 10}, {false, false, 0, 0}, {true, true, 0, 0}};
    for (const Case &c : cases) {
        // The parent is shared by the rows, so the value is replaced by an empty one when the
        // origin belongs to the child.
        parent->getRenderProperties()->setProperty(sym::kSym_transform_origin, c.inherited ? origin : PropertyValue());
        auto box = c.inherited ? child({}) : child({{sym::kSym_transform_origin, origin}});
        // Creates the transform before layout, which fills in the origin only if the container
        // already has one.
        if (c.ownTransform) box->getOwnTransform();
        box->padding().setPlain(EdgeLengths::kLeft, 10);  // content 90, border box 100
        box->layout(100, 80, nullptr, nullptr);
        if (!c.ownTransform) {
            // Layout must not write an origin here, because the identity is shared with other
            // containers. The x and y of this row are not read.
            EXPECT_EQ(box->ownTransform(), quor::OwnTransform::sharedIdentity());
            continue;
        }
        // Half of the border box of 100 is 50; half of the content width of 90 would be 45.
        EXPECT_EQ(box->ownTransform()->originX, c.x) << c.inherited;
        EXPECT_EQ(box->ownTransform()->originY, c.y) << c.inherited;
    }
}

}  // namespace
