// Horizontal rules, lists and list items.
#include "render/container/HorizontalRule.h"
#include "render/property/tests/PropertyFixture.h"

using quor::Container;
using quor::EdgeLengths;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

class HorizontalRuleTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        parent.reset(new Container(node()));
        parent->setContentSize(200, 500);
    }
    std::unique_ptr<quor::HorizontalRule> rule(const quor::RenderPropertyListPtr &list)
    {
        std::unique_ptr<quor::HorizontalRule> made(new quor::HorizontalRule(list));
        made->setParent(parent.get());
        return made;
    }
    std::unique_ptr<Container> parent;
};

TEST_F(HorizontalRuleTest, WithoutPropertiesInsetOneUnitBordersFullWidthCentred)
{
    auto made = rule(node());
    for (int edge = 0; edge < 4; ++edge) EXPECT_EQ(made->getBorderStyle(edge), sym::kSym_inset) << edge;
    EXPECT_FLOAT_EQ(made->resolveBorderTop(), 1.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderLeft(), 1.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderBottom(), 1.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderRight(), 1.0f);
    EXPECT_EQ(made->getWidthValue().getType(), sym::kFloatPercent);
    EXPECT_FLOAT_EQ(made->getWidthValue().getFloat(), 100.0f);
    EXPECT_EQ(made->getSymbolProperty(sym::kSym_box_align, sym::kSym_left), sym::kSym_center);
    EXPECT_EQ(made->getLayoutKind(), sym::kSym_vertical);
    EXPECT_EQ(made->getKind(), 0u);
    // Never blank, though it has no children.
    EXPECT_FALSE(made->isBlank());
    made->layout(200, 100, nullptr, nullptr);
    EXPECT_FLOAT_EQ(made->getBorderBoxWidth(), 200.0f);
}

TEST_F(HorizontalRuleTest, ItsOwnValuesAreKept)
{
    auto list = node();
    list->setProperty(sym::kSym_border_style_top, symbol(sym::kSym_solid));
    list->setProperty(sym::kSym_border_weight_bottom, number(3));
    auto made = rule(list);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kTop), sym::kSym_solid);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kLeft), sym::kSym_inset);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kRight), sym::kSym_inset);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kBottom), sym::kSym_inset);
    EXPECT_FLOAT_EQ(made->resolveBorderBottom(), 3.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderTop(), 1.0f);
}

TEST_F(HorizontalRuleTest, AnInheritedWidthIsIgnored)
{
    auto outer = node();
    outer->setProperty(sym::kSym_width, number(50, sym::kUnitPoint));
    outer->setProperty(sym::kSym_box_align, symbol(sym::kSym_right));
    auto made = rule(child(outer));
    EXPECT_EQ(made->getWidthValue().getType(), sym::kFloatPercent);
    EXPECT_FLOAT_EQ(made->getWidthValue().getFloat(), 100.0f);
    EXPECT_EQ(made->getSymbolProperty(sym::kSym_box_align, sym::kSym_left), sym::kSym_center);
    // The parent's list is not written.
    EXPECT_FALSE(outer->getPropertyList()->hasProperty(sym::kSym_border_style_top, false));
}

}  // namespace
