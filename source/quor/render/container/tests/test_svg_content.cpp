// Vector image content: growth, clip rules, paths from command vectors and the element list.
#include <memory>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "graphics/AbstractGraphics.h"
#include "render/container/ContentNode.h"
#include "render/container/SVGContent.h"
#include "render/container/tests/RecordingCanvas.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/DrawContext.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::SVGContent;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// A path that writes its segments as text.
class TextPath : public quor::AbstractPath {
public:
    void moveTo(float x, float y) override { add("M", x, y); }
    void lineTo(float x, float y) override { add("L", x, y); }
    void close() override { text += "Z"; }
    void quadTo(float, float, float x, float y) override { add("Q", x, y); }
    void cubicTo(float, float, float, float, float x, float y) override { add("C", x, y); }
    void reset() override { text.clear(); }
    std::string text;

private:
    void add(const char *op, float x, float y)
    {
        text += op + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " ";
    }
};

quorsdk::SharedPtr<quorsdk::__PropertyList> listOf(std::initializer_list<TreeBuilder::Property> properties)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
    for (const auto &p : properties) list->setProperty(p.first, p.second, false);
    return list;
}

PropertyValue vectorOf(std::initializer_list<double> values)
{
    quorsdk::PropertyVector vector;
    for (double v : values) vector.push_back(PropertyValue::fromDouble(v, sym::kUnitNone));
    return PropertyValue::makeVector(vector);
}

// A child that counts its draws and backgrounds.
class ShapeChild : public Container {
public:
    using Container::Container;
    int32_t draw(quor::DrawContext *, int32_t, const quor::Rectangle &) override
    {
        ++draws;
        return 1001;
    }
    void drawBackground(quor::__AbstractCanvas *, const quor::Rectangle &) override { ++backgrounds; }
    int draws = 0;
    int backgrounds = 0;
};

class SvgTest : public quor_test::PropertyTest {
protected:
    SVGContent *drawing(std::vector<TreeBuilder::Property> properties)
    {
        if (!parent) {
            parent.reset(TreeBuilder::add<Container>(nullptr, {{sym::kSym_layout, symbol(sym::kSym_fixed)}}));
            parent->setContentSize(400, 400);
        }
        quor::RenderPropertyListPtr list = TreeBuilder::list();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        list->setParent(parent->getRenderProperties());
        SVGContent *made = new SVGContent(list);
        made->setParent(parent.get());
        parent->addChild(made);
        return made;
    }
    std::unique_ptr<Container> parent;
};

TEST_F(SvgTest, ClipRulesFromTheirSymbols)
{
    const struct {
        const char *name;
        PropertyValue value;
        int32_t rule;
    } cases[] = {
        {"even_odd", symbol(sym::kSym_even_odd), 2},
        {"non_zero", symbol(sym::kSym_non_zero), 1},
        {"another symbol", symbol(sym::kSym_fixed), 0},
        {"not a symbol", number(2), 1},
        {"missing", PropertyValue(), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto list = c.value.isUnset() ? listOf({}) : listOf({{sym::kSym_clip_rule, c.value}});
        EXPECT_EQ(SVGContent::getClipRule(*list), c.rule);
    }
}

TEST_F(SvgTest, ADrawingGrowsToItsRoomUnlessTheBookLimitsIt)
{
    const struct {
        const char *name;
        PropertyValue grow;
        float maxAutoGrow;
        float scale;
    } cases[] = {
        // 100 x 50 in 400 x 400: the room allows 4.
        {"no max_auto_grow", PropertyValue(), 1000, 4},
        {"max_auto_grow 1 written in the book", number(1), 1, 1},
        {"max_auto_grow 0.5", number(0.5), 0.5f, 0.5f},
        {"max_auto_grow 2", number(2), 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TreeBuilder::Property> properties = {{sym::kSym_fixed_width, number(100)},
                                                         {sym::kSym_fixed_height, number(50)}};
        if (!c.grow.isUnset()) properties.push_back({sym::kSym_max_auto_grow, c.grow});
        SVGContent *content = drawing(properties);
        EXPECT_FLOAT_EQ(content->getMaxAutoGrow(), c.maxAutoGrow);
        content->layout(400, 400, nullptr, nullptr);
        EXPECT_FLOAT_EQ(content->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(content->getWidth(), 100);
        EXPECT_FLOAT_EQ(content->getHeight(), 50);
        EXPECT_EQ(content->getKind(), 4u);
    }
}

TEST_F(SvgTest, AShortPathAfterALongOneUsesOnlyItsOwnValues)
{
    SVGContent *content = drawing({});
    TextPath path;
    // Move 0,0; line 10,10; line 20,20; close.
    EXPECT_TRUE(content->buildPathFromProperty(&path, *listOf({{sym::kSym_path, vectorOf({0, 0, 0, 1, 10, 10, 1, 20, 20, 4})}})));
    EXPECT_EQ(path.text, "M0,0 L10,10 L20,20 Z");
    EXPECT_TRUE(content->buildPathFromProperty(&path, *listOf({{sym::kSym_path, vectorOf({0, 5, 5})}})));
    EXPECT_EQ(path.text, "M5,5 ");
    EXPECT_FALSE(content->buildPathFromProperty(&path, *listOf({{sym::kSym_path, number(3)}})));
    EXPECT_FALSE(content->buildPathFromProperty(&path, *listOf({})));
}

TEST_F(SvgTest, TheElementListComesFromShapeListEntries)
{
    auto shape = [](std::initializer_list<TreeBuilder::Property> more) {
        auto list = listOf(more);
        list->setProperty(sym::kSym_type, PropertyValue::initSymbol(sym::kSym_shape), false);
        return PropertyValue::makePropertyList(list);
    };
    auto containerShape = [](int32_t source, int32_t clipIndex) {
        auto list = listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_container)},
                            {sym::kSym_source, PropertyValue::setInteger(source, sym::kUnitNone)},
                            {sym::kSym_clip_path_index, PropertyValue::setInteger(clipIndex, sym::kUnitNone)},
                            {sym::kSym_clip_rule, PropertyValue::initSymbol(sym::kSym_even_odd)}});
        return PropertyValue::makePropertyList(list);
    };
    auto other = listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_text)}});
    quorsdk::PropertyVector entries;
    entries.push_back(shape({}));
    entries.push_back(PropertyValue::makePropertyList(other));
    entries.push_back(number(7));
    entries.push_back(containerShape(12, 0));
    entries.push_back(containerShape(99, 5));
    SVGContent *content = drawing({{sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
    Container *text = TreeBuilder::add<Container>(content);
    text->setId(12);
    auto clip = std::make_unique<TextPath>();
    TextPath *clipPath = clip.get();
    content->addClipPath(std::move(clip));

    ASSERT_EQ(content->getElementCount(), 3);
    EXPECT_NE(content->getShapeStyle(0), nullptr);
    EXPECT_FLOAT_EQ(content->getShapeScale(0), 1);
    EXPECT_EQ(content->getShapeStyle(1), nullptr);
    EXPECT_FLOAT_EQ(content->getShapeScale(1), -1);
    EXPECT_EQ(content->getShapeStyle(3), nullptr);
    EXPECT_FLOAT_EQ(content->getShapeScale(-1), -1);

    auto *found = static_cast<quor::ContainerShape *>(content->getElement(1));
    EXPECT_EQ(found->getContainer(), text);
    EXPECT_EQ(found->getClipPath(), clipPath);
    EXPECT_EQ(found->getClipRule(), 2);
    auto *missing = static_cast<quor::ContainerShape *>(content->getElement(2));
    EXPECT_EQ(missing->getContainer(), nullptr);
    EXPECT_EQ(missing->getClipPath(), nullptr);
}

TEST_F(SvgTest, ContentNodesHandOutTheShapesOfVectorImagesOnly)
{
    std::shared_ptr<Container> owner(TreeBuilder::add<Container>(nullptr));
    auto *content = new SVGContent(TreeBuilder::list());
    content->setParent(owner.get());
    owner->addChild(content);
    quor::ContentNodePtr node = quor::ContentNodeImpl::create(content, owner);
    EXPECT_EQ(node->getQshObject(), static_cast<quor::QshObject *>(content));
    EXPECT_EQ(quor::ContentNodeImpl::create(owner)->getQshObject(), nullptr);
    // A detached node holds nothing.
    owner.reset();
    EXPECT_EQ(node->getQshObject(), nullptr);
}

TEST_F(SvgTest, AContainerShapeDrawsItsChildAtTheScaleInsideItsClipPath)
{
    auto list = listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_container)},
                        {sym::kSym_source, PropertyValue::setInteger(12, sym::kUnitNone)},
                        {sym::kSym_clip_path_index, PropertyValue::setInteger(0, sym::kUnitNone)},
                        {sym::kSym_clip_rule, PropertyValue::initSymbol(sym::kSym_even_odd)}});
    quorsdk::PropertyVector entries;
    entries.push_back(PropertyValue::makePropertyList(list));
    SVGContent *content = drawing({{sym::kSym_fixed_width, number(100)}, {sym::kSym_fixed_height, number(50)},
                                   {sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
    ShapeChild *child = TreeBuilder::add<ShapeChild>(content);
    child->setId(12);
    content->addClipPath(std::make_unique<TextPath>());
    content->layout(400, 400, nullptr, nullptr);  // scale 4

    quor_test::RecordingCanvas canvas;
    quor::DrawContext context(&canvas, false);
    EXPECT_EQ(content->drawChildren(&context, 0, quor::Rectangle()), 1001);
    EXPECT_EQ(child->draws, 1);
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"save", "antialias", "scale 4 4", "clip path 2 0", "restore"}));
    canvas.log.clear();
    content->drawBackground(&canvas, quor::Rectangle());
    EXPECT_EQ(child->backgrounds, 1);
    EXPECT_EQ(canvas.count("restore"), 1u);
}

}  // namespace
