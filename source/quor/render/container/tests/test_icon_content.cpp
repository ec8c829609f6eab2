// Icon content: the size of a standard icon, and drawing it at the cumulative scale.
#include <memory>

#include "render/container/IconContent.h"
#include "render/container/tests/RecordingCanvas.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/DrawContext.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::IconContent;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
namespace sym = quorsdk;

namespace {

// A parent whose drawing scale is set by the test.
class ScaledParent : public Container {
public:
    using Container::Container;
    // Stands in for the scale of all ancestors, so a test sets one number instead of laying out
    // scaled containers.
    float getScale() const override { return scale; }
    float scale = 1;
};

class IconTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Every table entry is 32 x 16; 19 and above have no icon.
        ON_CALL(fakes.graphics, getStandardIconSize(_, _, _)).WillByDefault([](int32_t index, float &w, float &h) {
            if (index < 0 || index > 18) return false;
            w = 32;
            h = 16;
            return true;
        });
        // A fixed layout with a 300 x 200 content box; this is the box an icon without a size of
        // its own falls back to.
        parent.reset(TreeBuilder::add<ScaledParent>(nullptr, {{sym::kSym_layout, symbol(sym::kSym_fixed)}}));
        parent->setContentSize(300, 200);
    }
    IconContent *icon(uint32_t index, std::initializer_list<TreeBuilder::Property> properties = {})
    {
        quor::RenderPropertyListPtr list = TreeBuilder::list(properties);
        // The link between the property lists is separate from the link between the containers
        // made below; a content needs both to sit properly under the parent.
        list->setParent(parent->getRenderProperties());
        IconContent *made = new IconContent(index, list);
        made->setParent(parent.get());
        parent->addChild(made);
        return made;
    }
    // Draws with a fresh context and an empty rectangle, and returns the result code of
    // drawChildren, where 1001 means drawn.
    int32_t draw(IconContent &content)
    {
        quor::DrawContext context(&canvas, false);
        return content.drawChildren(&context, 0, quor::Rectangle());
    }
    std::unique_ptr<ScaledParent> parent;
    quor_test::RecordingCanvas canvas;
};

TEST_F(IconTest, AnIconOutsideTheTableHasNoSizeAndDrawsOnlyItsChildren)
{
    // The fake table ends at 18, so 19 is the first index without an icon.
    IconContent *content = icon(19);
    quor_test::CountingChild *child = TreeBuilder::add<quor_test::CountingChild>(content);
    PropertyValue width, height;
    EXPECT_FALSE(content->getIntrinsicSize(width, height));
    // The fixed-frame fallback: the content box of the base layout at scale 1.
    content->layout(300, 200, nullptr, nullptr);
    EXPECT_FLOAT_EQ(content->getIntrinsicWidth(), 300);
    EXPECT_FLOAT_EQ(content->getIntrinsicHeight(), 200);
    EXPECT_FLOAT_EQ(content->getScaleX(), 1);
    // The graphics must not be asked for an icon without a size, and the drawing still counts as
    // complete with 1001.
    EXPECT_CALL(fakes.graphics, drawStandardIcon(_, _, _, _)).Times(0);
    EXPECT_EQ(draw(*content), 1001);
    EXPECT_EQ(child->draws, 1);
    EXPECT_EQ(content->getKind(), 3u);
}

TEST_F(IconTest, TheIconIsDrawnAtTheCumulativeScale)
{
    // The sizes are 32 x 16 times the whole scale. In the last case the own width gives 64 / 32 =
    // 2, which the ancestors double to 4, so the icon is drawn at 128 x 64.
    const struct {
        const char *name;
        float parentScale;
        std::vector<TreeBuilder::Property> properties;
        float width, height;
    } cases[] = {
        {"unscaled", 1, {}, 32, 16},
        {"ancestors at 2", 2, {}, 64, 32},
        {"own width 64 under ancestors at 2", 2, {{sym::kSym_width, PropertyValue::fromDouble(64, 0)}}, 128, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        parent->scale = c.parentScale;
        quor::RenderPropertyListPtr list = TreeBuilder::list();
        for (const auto &p : c.properties) list->setProperty(p.first, p.second);
        list->setParent(parent->getRenderProperties());
        IconContent *content = new IconContent(5, list);
        content->setParent(parent.get());
        parent->addChild(content);
        quor_test::CountingChild *child = TreeBuilder::add<quor_test::CountingChild>(content);
        content->layout(300, 200, nullptr, nullptr);
        // The intrinsic width stays that of the table in all cases; scales change only what is
        // drawn.
        EXPECT_FLOAT_EQ(content->getIntrinsicWidth(), 32);
        // The expectation is verified and cleared at the end of the round, since the next round
        // expects another size on the same fake.
        EXPECT_CALL(fakes.graphics, drawStandardIcon(_, 5, c.width, c.height)).Times(1);
        // The canvas is shared by the rounds, so calls logged by an earlier one must not count.
        canvas.log.clear();
        EXPECT_EQ(draw(*content), 1001);
        ::testing::Mock::VerifyAndClearExpectations(&fakes.graphics);
        EXPECT_EQ(child->draws, 1);
        // The children are not drawn through the scale.
        EXPECT_EQ(canvas.count("scale"), 0u);
    }
}

}  // namespace
