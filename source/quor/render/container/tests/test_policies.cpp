// Linear layout policies: direction, page pairs, per-axis fits and offsets, the choice.
#include "render/container/ContainerPolicy.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::testing::TestContainer;
using quor::testing::TreeBuilder;
namespace sym = quorsdk;

namespace {

// Calls the linear layout policies directly and checks how they read direction, share out space
// and place children. A policy first takes its direction from a container, is then given an
// available size and after that lays out, tests or shifts children one at a time. It keeps state
// between these calls, so a facing-page policy treats its second child differently from its first.
// The test containers record the size they were laid out at, and the checks read it from there.
// The last test lets choosePolicy pick a policy from a box's own properties.
class PolicyTest : public quor_test::PropertyTest {
protected:
    static TreeBuilder::Property is(sym::SymbolID property, sym::SymbolID value)
    {
        return {property, TreeBuilder::symbol(value)};
    }
};

TEST_F(PolicyTest, DirectionFollowsTheLayoutKind)
{
    // Horizontal and vertical boxes go by the direction, so ltr with vertical_rl is not reversed.
    // Fixed boxes and those without a layout go by the writing mode instead, so there rtl has no
    // effect and vertical_rl reverses. A 0 in any column leaves that property unset.
    struct Case {
        sym::SymbolID layout;  // 0: none
        sym::SymbolID direction;
        sym::SymbolID writingMode;
        bool reversed;
    } cases[] = {
        {sym::kSym_horizontal, sym::kSym_rtl, 0, true},
        {sym::kSym_vertical, sym::kSym_rtl, 0, true},
        {sym::kSym_horizontal, sym::kSym_ltr, sym::kSym_vertical_rl, false},
        {sym::kSym_horizontal, 0, 0, false},
        {sym::kSym_facing_page, sym::kSym_rtl, 0, false},
        {sym::kSym_fixed, sym::kSym_rtl, sym::kSym_horizontal_tb, false},
        {sym::kSym_fixed, sym::kSym_ltr, sym::kSym_vertical_rl, true},
        {0, sym::kSym_rtl, 0, false},
        {0, 0, sym::kSym_vertical_rl, true},
    };
    for (const Case &c : cases) {
        std::unique_ptr<Container> box(TreeBuilder::add(nullptr));
        if (c.layout) box->getRenderProperties()->setProperty(sym::kSym_layout, TreeBuilder::symbol(c.layout));
        if (c.direction) box->getRenderProperties()->setProperty(sym::kSym_direction, TreeBuilder::symbol(c.direction));
        if (c.writingMode) box->getRenderProperties()->setProperty(sym::kSym_writing_mode, TreeBuilder::symbol(c.writingMode));
        // The same policy class serves every row, so the differences come from the properties of
        // the box alone.
        quor::VerticalLayoutPolicy policy;
        policy.initDirection(box.get());
        EXPECT_EQ(policy.isReversed(), c.reversed) << c.layout << " " << c.direction << " " << c.writingMode;
    }
}

TEST_F(PolicyTest, PagePairsReadThePageProgression)
{
    quor::RenderDocPage page(TreeBuilder::list());
    // Neither the spread nor the page has a direction property. The answer has to come from the
    // page, which the policy reaches through the spread's parent.
    Container *spread = TreeBuilder::add(&page);
    quor::PageSpreadLayoutPolicy policy;
    policy.initDirection(spread);
    EXPECT_FALSE(policy.isReversed());
    page.setRightToLeft(true);
    // initDirection runs again because it is the step that reads the page's progression.
    policy.initDirection(spread);
    EXPECT_TRUE(policy.isReversed());
    int32_t bits = 5;
    // The bits are changed in place: whatever float was asked for, here 5, comes back as 0.
    policy.adjustFloat(bits);
    EXPECT_EQ(bits, 0);
}

TEST_F(PolicyTest, FacingPagesSplitLandscapeAndStackPortrait)
{
    TestContainer first(TreeBuilder::list()), second(TreeBuilder::list());
    quor::FacingPageLayoutPolicy landscape;
    // Wider than high, so the pages stand side by side and the first gets half of what the gutter
    // leaves: (1000 - 30) / 2 = 485.
    landscape.setAvailableSize(1000, 700);
    landscape.layoutChild(&first, 1000, 700, nullptr, nullptr);
    landscape.layoutChild(&second, 1000, 700, nullptr, nullptr);
    EXPECT_FLOAT_EQ(landscape.getGutter(), 30);
    EXPECT_FLOAT_EQ(first.laidOutWidth, 485);
    EXPECT_FLOAT_EQ(second.laidOutWidth, 1000);  // only the first page is halved
    EXPECT_FLOAT_EQ(first.laidOutHeight, 700);

    quor::FacingPageLayoutPolicy portrait;
    // Higher than wide, so the first page takes the full width of 700 and nothing is left for the
    // second.
    portrait.setAvailableSize(700, 1000);
    portrait.layoutChild(&first, 700, 1000, nullptr, nullptr);
    portrait.layoutChild(&second, 700, 1000, nullptr, nullptr);
    EXPECT_FLOAT_EQ(first.laidOutWidth, 700);
    EXPECT_FLOAT_EQ(second.laidOutWidth, 0);

    // A spread sets no gutter aside, so the first page gets exactly half of 1000.
    quor::PageSpreadLayoutPolicy spread;
    spread.setAvailableSize(1000, 700);
    spread.layoutChild(&first, 1000, 700, nullptr, nullptr);
    EXPECT_FLOAT_EQ(first.laidOutWidth, 500);
}

TEST_F(PolicyTest, FitsAndOffsetsWorkPerAxis)
{
    TestContainer child(TreeBuilder::list());
    // The two minimums differ, so a policy that mixed up its axes would fail both of its checks.
    child.minWidth = 100;
    child.minHeight = 50;
    quor::HorizontalLayoutPolicy h;
    quor::VerticalLayoutPolicy v;
    // (cross available, main available)
    EXPECT_TRUE(h.fits(&child, 50, 100));
    EXPECT_FALSE(h.fits(&child, 100, 50));
    EXPECT_TRUE(v.fits(&child, 100, 50));
    EXPECT_FALSE(v.fits(&child, 50, 100));

    h.addCrossOffset(&child, 7);
    // For a row the cross axis is vertical, and resolveLength is where the vertical offset shows
    // up; x stays at 0.
    EXPECT_EQ(child.resolveLength(), 7);
    EXPECT_EQ(child.resolveOffsetX(), 0);
    EXPECT_EQ(child.offsets().units[quor::EdgeLengths::kLeft], quor::kLengthSet);
    v.addCrossOffset(&child, 4);
    EXPECT_EQ(child.resolveOffsetX(), 4);
    EXPECT_EQ(child.resolveLength(), 7);

    // Main-axis positions, layout arguments and edge marks.
    h.setMainPosition(&child, 30);
    // A main position replaces the offset: x goes from 4 to 30, not to 34.
    EXPECT_EQ(child.resolveOffsetX(), 30);
    EXPECT_EQ(child.resolveLength(), 7);
    // Here the main size comes first and the cross size second, the reverse of fits. A column
    // therefore turns 80, 60 into a height of 80 and a width of 60.
    v.layoutChild(&child, 80, 60, nullptr, nullptr);
    EXPECT_EQ(child.laidOutWidth, 60);
    EXPECT_EQ(child.laidOutHeight, 80);
    h.layoutChild(&child, 80, 60, nullptr, nullptr);
    EXPECT_EQ(child.laidOutWidth, 80);
    EXPECT_EQ(h.getCrossSizePropertyId(), sym::kSym_height);
    EXPECT_EQ(v.getCrossSizePropertyId(), sym::kSym_width);
}

TEST_F(PolicyTest, LayoutCopiesDirectionAndSizeAndMarksEdges)
{
    std::unique_ptr<Container> box(TreeBuilder::add(nullptr, {is(sym::kSym_layout, sym::kSym_horizontal),
                                                               is(sym::kSym_direction, sym::kSym_rtl)}));
    quor::HorizontalLayoutPolicy h;
    // Starting a pass reads the direction and also writes it to the box as a flag. For a row the
    // width of 640 becomes the main size and 480 the cross size.
    h.beginPass(box.get(), 640, 480);
    EXPECT_TRUE(box->getFlags() & Container::kReverseChildren);
    EXPECT_EQ(h.getMainAvailable(), 640);
    EXPECT_EQ(h.getCrossAvailable(), 480);
    TestContainer child(TreeBuilder::list());
    // The row is reversed, so its leading edge is the right one. The marks add up: the trailing
    // edge joins the bit already set.
    h.markLeadingEdge(&child);
    EXPECT_EQ(child.getEdgeBits(), Container::kEdgeRight);
    h.markTrailingEdge(&child);
    EXPECT_EQ(child.getEdgeBits(), Container::kEdgeRight | Container::kEdgeLeft);
}

TEST_F(PolicyTest, ChoiceByLayoutSymbol)
{
    struct Case {
        sym::SymbolID layout;
        bool withWidth;
        bool vertical;
        bool crossUnset;
    } cases[] = {
        {sym::kSym_horizontal, false, false, true},
        {sym::kSym_horizontal, true, false, false},
        {sym::kSym_vertical, true, true, true},  // tests height, not width
        {0, true, true, true},
        {sym::kSym_facing_page, true, false, false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<Container> box(TreeBuilder::add(nullptr));
        if (c.layout) box->getRenderProperties()->setProperty(sym::kSym_layout, TreeBuilder::symbol(c.layout));
        if (c.withWidth) box->getRenderProperties()->setProperty(sym::kSym_width, number(100));
        bool unset = false;
        std::unique_ptr<quor::LinearLayoutPolicy> p = quor::choosePolicy(*box, unset);
        ASSERT_TRUE(p);
        // A box without a layout symbol is treated as vertical.
        EXPECT_EQ(dynamic_cast<quor::VerticalLayoutPolicy *>(p.get()) != nullptr, c.vertical) << c.layout;
        EXPECT_EQ(unset, c.crossUnset) << c.layout;
    }
    std::unique_ptr<Container> fixed(TreeBuilder::add(nullptr, {is(sym::kSym_layout, sym::kSym_fixed)}));
    bool unset = true;
    // A fixed layout has no linear policy, so callers must be ready for a null result.
    EXPECT_FALSE(quor::choosePolicy(*fixed, unset));
}

}  // namespace
