// Box lengths: edge resolution by unit and reference, the container's small defaults.
#include "render/property/tests/PropertyFixture.h"
#include "render/container/Container.h"
#include "services/Services.h"

using quor::Container;
using quor::EdgeLengths;
using quor::LengthReference;

// Checks how an edge length, made of a value, a unit byte and a reference, is resolved to a
// number, and what a fresh Container reports before anything is laid out. The tests write an edge
// by its EdgeLengths index through margin() and read it back with the matching resolve call, so
// the containing size, a flag or the font size decides the result. The counter defined here is a
// static member of a fixture type, so a program can hold only one such definition.
int quor_test::SizedFont::alive = 0;

namespace {

class BoxLengthTest : public quor_test::PropertyTest {};

TEST_F(BoxLengthTest, AbsentAndAutoEdgesGiveZero)
{
    EdgeLengths g;
    g.values[EdgeLengths::kTop] = 17;  // value without the present bit
    g.values[EdgeLengths::kLeft] = 9;
    // With both bits on, auto wins over the stored 9, so the edge still gives 0.
    g.units[EdgeLengths::kLeft] = quor::kLengthSet | quor::kLengthAuto;
    LengthReference ref(nullptr, 300);
    EXPECT_EQ(quor::resolveEdgeTop(ref, g), 0);
    EXPECT_EQ(quor::resolveEdgeLeft(ref, g), 0);
    EXPECT_EQ(quor::resolveEdgeBottom(ref, g), 0);
}

TEST_F(BoxLengthTest, PercentEdgesReferToWidthOrHeight)
{
    Container c;
    c.setContainingSize(300, 200);
    // Top and bottom percentages refer to the height, 10% of 200 = 20, unless the container
    // carries kPercentOfWidth.
    c.margin().set(EdgeLengths::kTop, 10, quor::kUnitPercentOf);
    c.margin().set(EdgeLengths::kLeft, 10, quor::kUnitPercentOf);
    c.margin().set(EdgeLengths::kRight, 5, quor::kUnitDevice);
    EXPECT_FLOAT_EQ(c.resolveMarginTop(), 20);
    EXPECT_FLOAT_EQ(c.resolveMarginLeft(), 30);
    EXPECT_FLOAT_EQ(c.resolveMarginRight(), 5);
    // The flag moves the top edge to the width, 10% of 300 = 30. Left used the width already, so
    // it stays 30, and the horizontal total is 30 + 5 = 35.
    c.setFlag(Container::kPercentOfWidth, true);
    EXPECT_FLOAT_EQ(c.resolveMarginTop(), 30);
    EXPECT_FLOAT_EQ(c.resolveMarginLeft(), 30);
    EXPECT_FLOAT_EQ(c.getHorizontalEdgeTotal(), 35);
}

TEST_F(BoxLengthTest, FontUnitsUseTheListOrTheDefaults)
{
    auto list = node();
    list->setProperty(quorsdk::kSym_font_size, number(16));
    ASSERT_FLOAT_EQ(list->getFontSize(), 16);
    Container withList(list);
    withList.margin().set(EdgeLengths::kTop, 2, quor::kUnitEmSize);
    EXPECT_FLOAT_EQ(withList.resolveMarginTop(), 32);

    // A container without a list falls back to a font size of 12, so 2 em give 24.
    Container bare;
    bare.margin().set(EdgeLengths::kTop, 2, quor::kUnitEmSize);
    EXPECT_FLOAT_EQ(bare.resolveMarginTop(), 24);
    // rem, lh, ex, ch without a list.
    const float defaults[] = {12, 15.6f, 3.6f, 3.0f};
    // The unit codes from rem to ch must stay consecutive and in table order, because the code
    // minus kUnitRemSize is the index into the defaults.
    for (int unit = quor::kUnitRemSize; unit <= quor::kUnitChSize; ++unit) {
        bare.margin().set(EdgeLengths::kBottom, 2, static_cast<uint8_t>(unit));
        EXPECT_FLOAT_EQ(bare.resolveMarginBottom(), 2 * defaults[unit - quor::kUnitRemSize]) << unit;
    }
    // Codes past ch are plain.
    bare.margin().set(EdgeLengths::kLeft, 7, 7);
    EXPECT_FLOAT_EQ(bare.resolveMarginLeft(), 7);
}

TEST_F(BoxLengthTest, SmallHelpersAndDefaults)
{
    // A negative extent counts as none, so the far edge never lies before the start.
    EXPECT_EQ(quor::farEdge(10, -5), 10);
    EXPECT_EQ(quor::farEdge(10, 5), 15);
    // Halves round away from zero on both sides.
    EXPECT_EQ(quor::roundToInt(2.5f), 3);
    EXPECT_EQ(quor::roundToInt(-2.5f), -3);

    Container c;
    c.setId(77);
    quorsdk::Position first, last;
    c.getFirstPosition(first);
    c.getLastPosition(last);
    EXPECT_EQ(first.elementId, 77u);
    EXPECT_EQ(first.value.kind, 1);
    EXPECT_EQ(first.value.tagged.first, 0u);
    EXPECT_TRUE(first == last);
    EXPECT_TRUE(c.isVisible());
    EXPECT_TRUE(c.isUserFlagSet());
    EXPECT_EQ(c.getKind(), 0u);
    EXPECT_FALSE(c.hasContentRects());
    EXPECT_FALSE(c.acceptsPointPositions());
    EXPECT_FALSE(c.isScrollOrScaleContainer());
    uint32_t in[2] = {3, 4}, out[2] = {0, 0};
    c.mapPosition(out, in);
    EXPECT_EQ(out[1], 4u);
}

TEST_F(BoxLengthTest, OffsetsAddFromZeroAndMarkBothSet)
{
    Container c;
    // The zero for left is still marked as set, so a zero offset differs from an absent one.
    c.addOffset(5, 0);
    EXPECT_EQ(c.offsets().units[EdgeLengths::kTop], quor::kLengthSet);
    EXPECT_EQ(c.offsets().units[EdgeLengths::kLeft], quor::kLengthSet);
    EXPECT_EQ(c.resolveLength(), 5);
    EXPECT_EQ(c.resolveOffsetX(), 0);
}

TEST(ContainerServiceTest, TheDefaultServiceMarksKnockouts)
{
    Container c;
    EXPECT_FALSE(c.getFlags() & Container::kKnockout);
    quor::services().containers->markKnockout(&c);
    // Marking only adds its bit; the two flags a new container starts with stay on.
    EXPECT_EQ(c.getFlags(), Container::kKnockout | Container::kVisible | Container::kUserFlag);
    quor::services().containers->markKnockout(nullptr);
}

}  // namespace
