// Vector image content: growth, clip rules, paths from command vectors and the element list.
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/SkiaGraphics.h"
#include "graphics/VectorCanvas.h"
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
    // No space follows the Z, so two closes in a row read "ZZ" and a move after a close reads
    // "ZM". The expected texts of the clip path tests depend on this.
    void close() override { text += "Z"; }
    // The control points are dropped and the end point alone is written. A test that compares the
    // text therefore cannot notice a wrong control point.
    void quadTo(float, float, float x, float y) override { add("Q", x, y); }
    void cubicTo(float, float, float, float, float x, float y) override { add("C", x, y); }
    // Clears the text but keeps the count. A path that was rebuilt with the same segments can thus
    // be told from one that was left alone.
    void reset() override
    {
        text.clear();
        ++resets;
    }
    std::string text;
    int resets = 0;

private:
    void add(const char *op, float x, float y)
    {
        // The cast cuts the fraction towards zero, so 1.7 is written as 1. Expected texts should
        // use whole coordinates, and each segment ends with a space.
        text += op + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " ";
    }
};

quorsdk::SharedPtr<quorsdk::__PropertyList> listOf(std::initializer_list<TreeBuilder::Property> properties)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
    for (const auto &p : properties) list->setProperty(p.first, p.second, false);
    return list;
}

// Each value goes in as a double without a unit, even 0 or 1. A test that needs an integer as the
// first value has to build its vector by hand, since a shape's path is read differently then.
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
    // Returns the same 1001 that the tests expect from drawChildren, and leaves the canvas alone,
    // so a recorded log holds just the calls made around the child.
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
    // Builds a drawing under one shared 400 x 400 parent, which is made at the first call and
    // reused by later ones. Calls in a loop therefore add siblings to the same parent. The
    // returned pointer is for use within the test, which does not delete it.
    SVGContent *drawing(std::vector<TreeBuilder::Property> properties)
    {
        if (!parent) {
            parent.reset(TreeBuilder::add<Container>(nullptr, {{sym::kSym_layout, symbol(sym::kSym_fixed)}}));
            parent->setContentSize(400, 400);
        }
        quor::RenderPropertyListPtr list = TreeBuilder::list();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        // The list gets its parent before the content is constructed from it, so a lookup that
        // goes up the property lists can already reach the parent's values.
        list->setParent(parent->getRenderProperties());
        SVGContent *made = new SVGContent(list);
        made->setParent(parent.get());
        parent->addChild(made);
        return made;
    }
    // Empty until drawing() is first called. The test framework makes a new fixture for each test,
    // so no tree carries over from one test to the next.
    std::unique_ptr<Container> parent;
};

// even_odd reads as 2 and non_zero as 1. A missing value or one that is no symbol falls back to 1,
// while a symbol that names neither rule gives 0, so the two kinds of bad input are told apart.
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
        // An unset value leaves the property out of the list altogether, so the last case covers
        // an absent key and not a key holding an empty value.
        auto list = c.value.isUnset() ? listOf({}) : listOf({{sym::kSym_clip_rule, c.value}});
        EXPECT_EQ(SVGContent::getClipRule(*list), c.rule);
    }
}

// The scale is the smaller of the two ratios, capped by the limit: 400 / 100 = 4 and 400 / 50 = 8
// give 4. A limit of 2 or 0.5 lies below that and wins. Without the property the limit reads as
// 1000, so the room decides.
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
        // The scale is read after layout because layout is given the room it depends on. Width and
        // height stay at the unscaled 100 x 50, so code that needs the size on screen has to
        // multiply by the scale itself.
        content->layout(400, 400, nullptr, nullptr);
        EXPECT_FLOAT_EQ(content->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(content->getWidth(), 100);
        EXPECT_FLOAT_EQ(content->getHeight(), 50);
        EXPECT_EQ(content->getKind(), 4u);
    }
}

TEST_F(SvgTest, AShortPathAfterALongOneUsesOnlyItsOwnValues)
{
    // The same content and path serve all four calls on purpose: values left from the ten-value
    // vector would show up in the three-value one.
    SVGContent *content = drawing({});
    TextPath path;
    // Move 0,0; line 10,10; line 20,20; close.
    EXPECT_TRUE(content->buildPathFromProperty(&path, *listOf({{sym::kSym_path, vectorOf({0, 0, 0, 1, 10, 10, 1, 20, 20, 4})}})));
    EXPECT_EQ(path.text, "M0,0 L10,10 L20,20 Z");
    EXPECT_TRUE(content->buildPathFromProperty(&path, *listOf({{sym::kSym_path, vectorOf({0, 5, 5})}})));
    // The opcode 0 takes two values, giving one move and nothing more. The earlier segments are
    // gone as well, so the path is reset before it is filled. No close is added here, unlike for
    // the pieces of a clip path.
    EXPECT_EQ(path.text, "M5,5 ");
    // A value that is not a vector and a missing property both report false, so a caller can tell
    // that there was no path to build.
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
    // Five entries make three elements: the text entry and the bare number are skipped and take no
    // index. The container entry for source 12 is fourth in the vector but becomes element 1, and
    // the one for source 99 becomes element 2.
    quorsdk::PropertyVector entries;
    entries.push_back(shape({}));
    entries.push_back(PropertyValue::makePropertyList(other));
    entries.push_back(number(7));
    entries.push_back(containerShape(12, 0));
    entries.push_back(containerShape(99, 5));
    SVGContent *content = drawing({{sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
    Container *text = TreeBuilder::add<Container>(content);
    // The id equals the source of the first container entry, which is how that entry finds its
    // child.
    text->setId(12);
    auto clip = std::make_unique<TextPath>();
    // The raw pointer is taken before the move, because clip no longer holds the path afterwards
    // and the test still has to compare it.
    TextPath *clipPath = clip.get();
    content->addClipPath(std::move(clip));

    // An assertion that stops the test, since the casts further down would work on elements that
    // do not exist if the count were lower.
    ASSERT_EQ(content->getElementCount(), 3);
    EXPECT_NE(content->getShapeStyle(0), nullptr);
    EXPECT_FLOAT_EQ(content->getShapeScale(0), 1);
    // Element 1 is a container, so it has no shape style and its scale reads as -1. Indices
    // outside the list, here 3 and -1, give the same answers, so callers have to check for null or
    // -1 and cannot tell the two situations apart.
    EXPECT_EQ(content->getShapeStyle(1), nullptr);
    EXPECT_FLOAT_EQ(content->getShapeScale(1), -1);
    EXPECT_EQ(content->getShapeStyle(3), nullptr);
    EXPECT_FLOAT_EQ(content->getShapeScale(-1), -1);

    auto *found = static_cast<quor::ContainerShape *>(content->getElement(1));
    EXPECT_EQ(found->getContainer(), text);
    EXPECT_EQ(found->getClipPath(), clipPath);
    EXPECT_EQ(found->getClipRule(), 2);
    auto *missing = static_cast<quor::ContainerShape *>(content->getElement(2));
    // Source 99 names no child and clip index 5 is past the single clip path. The element is still
    // kept, with null for both, so drawing code has to cope with a container shape that has no
    // container.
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
    // The cast turns the pointer into its base type first, so both sides compare as the same kind
    // of pointer.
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
    // Layout has to come before drawing, or the scale of 4 expected in the log would not be set:
    // 400 / 100 = 4 is smaller than 400 / 50 = 8.
    content->layout(400, 400, nullptr, nullptr);  // scale 4

    quor_test::RecordingCanvas canvas;
    quor::DrawContext context(&canvas, false);
    EXPECT_EQ(content->drawChildren(&context, 0, quor::Rectangle()), 1001);
    EXPECT_EQ(child->draws, 1);
    // The order matters: the clip comes after the scale, so the clip path is in the drawing's own
    // units and grows with it, and the restore undoes both. The 2 is the even-odd rule.
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"save", "antialias", "scale 4 4", "clip path 2 0", "restore"}));
    // Emptied so that the restore counted below comes from the background pass and not from the
    // drawing before it.
    canvas.log.clear();
    content->drawBackground(&canvas, quor::Rectangle());
    EXPECT_EQ(child->backgrounds, 1);
    EXPECT_EQ(canvas.count("restore"), 1u);
}

// A clip_path_list entry over the pieces; a shape piece over its command values.
PropertyValue clipEntry(std::initializer_list<PropertyValue> pieces)
{
    quorsdk::PropertyVector vector(pieces);
    return PropertyValue::makePropertyList(listOf({{sym::kSym_clip_path, PropertyValue::makeVector(vector)}}));
}

PropertyValue shapePiece(std::initializer_list<double> values)
{
    return PropertyValue::makePropertyList(
        listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_shape)}, {sym::kSym_path, vectorOf(values)}}));
}

// The index is passed as a property value and not as an int, so that a test can hand in a NaN. The
// source is fixed at 12, so a test needs a child with that id if the container is to be found.
PropertyValue containerEntry(PropertyValue clipIndex)
{
    return PropertyValue::makePropertyList(listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_container)},
                                                   {sym::kSym_source, PropertyValue::setInteger(12, sym::kUnitNone)},
                                                   {sym::kSym_clip_path_index, clipIndex}}));
}

TEST_F(SvgTest, ClipPathIndicesCountOnlyTheClipPathsBuilt)
{
    // Set before the content is made, so that its clip paths are text paths. The lambda returns a
    // new object per call, which lets the tests compare paths by address.
    ON_CALL(fakes.graphics, createPath()).WillByDefault([] { return std::make_shared<TextPath>(); });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Six entries build three paths. The empty piece list, the list without clip_path and the
    // number build nothing and take no index, so the fifth entry is clip path 1 and the sixth is
    // clip path 2.
    quorsdk::PropertyVector clips;
    clips.push_back(clipEntry({shapePiece({0, 0, 0, 1, 24, 0, 1, 24, 24, 1, 0, 24, 4})}));
    clips.push_back(clipEntry({}));
    clips.push_back(PropertyValue::makePropertyList(listOf({})));
    clips.push_back(number(3));
    clips.push_back(clipEntry({shapePiece({0, 5, 5, 1, 6, 6, 4})}));
    // A command array of the book may hold a NaN opcode: it ends that piece.
    clips.push_back(clipEntry({shapePiece({0, 1, 1, nan, 2, 2}), number(1), shapePiece({0, 3, 3})}));
    quorsdk::PropertyVector entries;
    // Indices 0 to 2 exist, 3 is one past the end, and the two negative ones check that the lower
    // bound is tested too, down to the smallest integer.
    for (int32_t index : {0, 1, 2, 3, -1, INT32_MIN})
        entries.push_back(containerEntry(PropertyValue::setInteger(index, sym::kUnitNone)));
    entries.push_back(containerEntry(number(nan)));
    SVGContent *content = drawing({{sym::kSym_clip_path_list, PropertyValue::makeVector(clips)},
                                   {sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
    TreeBuilder::add<Container>(content)->setId(12);

    ASSERT_EQ(content->getElementCount(), 7);
    ASSERT_EQ(content->getClipPathCount(), 3);
    auto text = [&](int32_t i) { return static_cast<TextPath *>(content->getClipPath(i))->text; };
    // The first Z comes from the command 4 in the values, the second from the close that is added
    // after each piece.
    EXPECT_EQ(text(0), "M0,0 L24,0 L24,24 L0,24 ZZ");
    // Only its own 7 values, though the buffer still holds the first path's 13.
    EXPECT_EQ(text(1), "M5,5 L6,6 ZZ");
    // The NaN stops the first piece after its move, so the 2, 2 is lost, but the piece still gets
    // its close. The number between the pieces is skipped without a close, and the last piece
    // starts fresh with its own opcode.
    EXPECT_EQ(text(2), "M1,1 ZM3,3 Z");
    auto clipOf = [&](int32_t element) {
        return static_cast<quor::ContainerShape *>(content->getElement(element))->getClipPath();
    };
    EXPECT_EQ(clipOf(0), content->getClipPath(0));
    EXPECT_EQ(clipOf(1), content->getClipPath(1));
    EXPECT_EQ(clipOf(2), content->getClipPath(2));
    EXPECT_EQ(clipOf(3), nullptr);
    EXPECT_EQ(clipOf(4), nullptr) << "a negative index gives no clip";
    EXPECT_EQ(clipOf(5), nullptr);
    EXPECT_EQ(clipOf(6), content->getClipPath(0)) << "NaN reads as 0";
}

// A container piece adds the glyph outlines of its child's text; a child whose text is not
// laid out adds nothing yet but its close, and the path is built again, the same object, at
// each drawing until there is text. A source that names no child adds only the close.
TEST_F(SvgTest, ATextPieceWaitsForItsChildsText)
{
    ON_CALL(fakes.graphics, createPath()).WillByDefault([] { return std::make_shared<TextPath>(); });
    auto textPiece = [](int32_t source) {
        return PropertyValue::makePropertyList(
            listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_container)},
                    {sym::kSym_source, PropertyValue::setInteger(source, sym::kUnitNone)}}));
    };
    quorsdk::PropertyVector clips;
    clips.push_back(clipEntry({shapePiece({0, 0, 0, 1, 24, 0, 4}), textPiece(12)}));
    clips.push_back(clipEntry({textPiece(99)}));
    SVGContent *content = drawing({{sym::kSym_clip_path_list, PropertyValue::makeVector(clips)}});
    Container *box = TreeBuilder::add<Container>(content);
    box->setId(12);
    TreeBuilder::add<Container>(box);

    ASSERT_EQ(content->getElementCount(), 0);
    ASSERT_EQ(content->getClipPathCount(), 2);
    auto *waiting = static_cast<TextPath *>(content->getClipPath(0));
    auto *unnamed = static_cast<TextPath *>(content->getClipPath(1));
    // Three closes: the command 4, the end of the shape piece and the end of the text piece that
    // has no outlines yet.
    EXPECT_EQ(waiting->text, "M0,0 L24,0 ZZZ");
    EXPECT_EQ(unnamed->text, "Z");
    quor_test::RecordingCanvas canvas;
    quor::DrawContext context(&canvas, false);
    // The first build does not count as a reset, so the count equals the number of drawings. The
    // pointer has to stay the same because others may hold it. The path whose source names no
    // child is not rebuilt, as there is no text to wait for.
    for (int draws = 1; draws <= 2; ++draws) {
        content->drawChildren(&context, 0, quor::Rectangle());
        EXPECT_EQ(content->getClipPath(0), waiting);
        EXPECT_EQ(waiting->resets, draws);
        EXPECT_EQ(waiting->text, "M0,0 L24,0 ZZZ");
        EXPECT_EQ(unnamed->resets, 0);
    }
}

// Books write colours as integers.
PropertyValue argb(uint32_t color) { return PropertyValue::setInteger(static_cast<int32_t>(color), sym::kUnitNone); }

TEST_F(SvgTest, ShapesWithoutColoursPaintInTheTextColour)
{
    // A colour whose top byte is 0 is taken as opaque: 0x123456 becomes 0xFF123456, while
    // 0x40123456 is kept. An integer can therefore not say "fully transparent"; the symbol none
    // does that.
    const struct {
        const char *name;
        std::vector<TreeBuilder::Property> properties;
        uint32_t color;
    } cases[] = {
        {"nothing set: the ink colour's default", {}, 0xFF000000u},
        {"no text colour: the ink colour", {{sym::kSym_PRIVATE_ink_color, argb(0x00FF00u)}}, 0xFF00FF00u},
        {"another symbol: the ink colour",
         {{sym::kSym_text_color, symbol(sym::kSym_fixed)}, {sym::kSym_PRIVATE_ink_color, argb(0x80112233u)}},
         0x80112233u},
        {"a colour without alpha", {{sym::kSym_text_color, argb(0x123456u)}}, 0xFF123456u},
        {"a colour with alpha", {{sym::kSym_text_color, argb(0x40123456u)}}, 0x40123456u},
        {"none: transparent", {{sym::kSym_text_color, symbol(sym::kSym_none)}}, 0u},
        {"not a colour: black", {{sym::kSym_text_color, PropertyValue::makeTrue()}}, 0xFF000000u},
    };
    for (const auto &c : cases) EXPECT_EQ(drawing(c.properties)->resolvePaintColor(), c.color) << c.name;
}

// A shape_list entry of type shape with the properties.
PropertyValue shapeEntry(std::vector<TreeBuilder::Property> properties)
{
    auto list = listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_shape)}});
    for (const auto &p : properties) list->setProperty(p.first, p.second, false);
    return PropertyValue::makePropertyList(list);
}

TEST_F(SvgTest, AShapesPaintModeFollowsItsColoursRuleAndWidth)
{
    const PropertyValue green = argb(0x00FF00u), red = argb(0x80FF0000u), two = number(2);
    // The mode combines fill and stroke: 0 paints nothing, 1 fills non-zero, 2 fills even-odd, and
    // a stroke adds 3, giving 3, 4 or 5. The width switches the stroke on, not the colour. A
    // stroke colour alone still counts as a named colour and so keeps the default fill away, which
    // leaves mode 0.
    const struct {
        const char *name;
        std::vector<TreeBuilder::Property> properties;
        int mode;
        bool strokeFromText, fillFromText;
        uint32_t stroke, fill;
    } cases[] = {
        {"fill colour alone: non-zero", {{sym::kSym_fill_color, green}}, 1, false, false, 0, 0xFF00FF00u},
        {"and even_odd", {{sym::kSym_fill_color, green}, {sym::kSym_fill_rule, symbol(sym::kSym_even_odd)}}, 2,
         false, false, 0, 0xFF00FF00u},
        {"and none", {{sym::kSym_fill_color, green}, {sym::kSym_fill_rule, symbol(sym::kSym_none)}}, 0, false, false,
         0, 0xFF00FF00u},
        {"and another symbol", {{sym::kSym_fill_color, green}, {sym::kSym_fill_rule, symbol(sym::kSym_fixed)}}, 1,
         false, false, 0, 0xFF00FF00u},
        {"fill and stroke", {{sym::kSym_fill_color, green}, {sym::kSym_stroke_color, red}, {sym::kSym_stroke_width, two}},
         4, false, false, 0x80FF0000u, 0xFF00FF00u},
        {"even-odd fill and stroke",
         {{sym::kSym_fill_color, green}, {sym::kSym_fill_rule, symbol(sym::kSym_even_odd)},
          {sym::kSym_stroke_color, red}, {sym::kSym_stroke_width, two}},
         5, false, false, 0x80FF0000u, 0xFF00FF00u},
        {"a width without colours strokes in the text colour", {{sym::kSym_stroke_width, two}}, 3, true, false,
         0xFF000000u, 0xFFFFFFFFu},
        {"no colours, no width: filled in the text colour", {}, 1, false, true, 0, 0xFFFFFFFFu},
        {"a stroke colour without width neither strokes nor fills", {{sym::kSym_stroke_color, argb(0xFF0000u)}}, 0,
         false, false, 0xFFFF0000u, 0xFFFFFFFFu},
        {"fill_rule none with a stroke", {{sym::kSym_stroke_width, two}, {sym::kSym_fill_rule, symbol(sym::kSym_none)}},
         3, true, false, 0xFF000000u, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        quorsdk::PropertyVector entries;
        entries.push_back(shapeEntry(c.properties));
        SVGContent *content = drawing({{sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
        ASSERT_EQ(content->getElementCount(), 1);
        const quor::QshShapeStyle *style = content->getShapeStyle(0);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->paintMode, c.mode);
        EXPECT_EQ(style->strokeColor, c.stroke);
        EXPECT_EQ(style->fillColor, c.fill);
        auto *shape = static_cast<quor::SVGShape *>(content->getElement(0));
        // The flags, not the stored colours, say that the text colour applies: a shape filled in
        // the text colour still stores white, 0xFFFFFFFF, as its fill.
        EXPECT_EQ(shape->strokesInTextColor(), c.strokeFromText);
        EXPECT_EQ(shape->fillsInTextColor(), c.fillFromText);
    }
}

TEST_F(SvgTest, AShapeReadsItsLineStyleDashAndClip)
{
    ON_CALL(fakes.graphics, createPath()).WillByDefault([] { return std::make_shared<TextPath>(); });
    quorsdk::PropertyVector clips;
    clips.push_back(clipEntry({shapePiece({0, 0, 0, 1, 5, 5})}));
    quorsdk::PropertyVector entries;
    // Expected codes: square cap and bevel join read as 2, round cap and round join as 1. The clip
    // index is given as a double here and still finds path 0.
    entries.push_back(shapeEntry({{sym::kSym_stroke_linecap, symbol(sym::kSym_square)},
                                  {sym::kSym_stroke_linejoin, symbol(sym::kSym_bevel)},
                                  {sym::kSym_stroke_dasharray, vectorOf({3, 1.5})},
                                  {sym::kSym_stroke_dashoffset, number(0.5)},
                                  {sym::kSym_stroke_miterlimit, number(7)},
                                  {sym::kSym_clip_path_index, number(0)},
                                  {sym::kSym_clip_rule, symbol(sym::kSym_even_odd)}}));
    entries.push_back(shapeEntry({{sym::kSym_stroke_linecap, symbol(sym::kSym_round)},
                                  {sym::kSym_stroke_linejoin, symbol(sym::kSym_round)},
                                  {sym::kSym_clip_path_index, number(-1)}}));
    SVGContent *content = drawing({{sym::kSym_clip_path_list, PropertyValue::makeVector(clips)},
                                   {sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
    ASSERT_EQ(content->getElementCount(), 2);
    const quor::QshShapeStyle &first = *content->getShapeStyle(0);
    EXPECT_EQ(first.lineCap, 2);
    EXPECT_EQ(first.lineJoin, 2);
    // Stops the test before the dash is dereferenced, since a shape without a dash array, like the
    // second one, has none.
    ASSERT_TRUE(first.dash);
    ASSERT_EQ(first.dash->count, 2);
    EXPECT_FLOAT_EQ(first.dash->intervals[0], 3);
    EXPECT_FLOAT_EQ(first.dash->intervals[1], 1.5f);
    EXPECT_FLOAT_EQ(first.dash->phase, 0.5f);
    EXPECT_FLOAT_EQ(first.miterLimit, 7);
    EXPECT_EQ(first.clipPath, content->getClipPath(0));
    EXPECT_EQ(first.clipRule, 2);
    const quor::QshShapeStyle &second = *content->getShapeStyle(1);
    EXPECT_EQ(second.lineCap, 1);
    EXPECT_EQ(second.lineJoin, 1);
    EXPECT_FALSE(second.dash);
    EXPECT_EQ(second.clipPath, nullptr) << "a negative index gives no clip";
}

// The kinds of the segments of a shape's built path.
std::vector<int32_t> segmentsOf(const quor::QshShapeStyle &style)
{
    std::vector<int32_t> kinds;
    // A shape without a built path gives an empty list, so check for null separately where that
    // difference matters.
    const quor::SkiaPath *path = style.path.getSkiaPath();
    if (!path) return kinds;
    // The callback captures nothing and gets the vector through the untyped pointer. The const is
    // cast away for the call, as the style is handed in as const.
    const_cast<quor::SkiaPath *>(path)->forEachSegment(&kinds, [](void *out, int32_t kind, const float *) {
        static_cast<std::vector<int32_t> *>(out)->push_back(kind);
    });
    return kinds;
}

TEST_F(SvgTest, AShapesPathTakesFloatsOrWholeNumbersByItsFirstValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first value is an integer, so the whole path is cut to whole numbers towards zero: 1.7
    // becomes 1, 3.9 becomes 3 and -4.6 becomes -4. The entry whose first value is a double keeps
    // 1.5 and 2.5.
    quorsdk::PropertyVector whole;
    whole.push_back(PropertyValue::setInteger(0, sym::kUnitNone));
    for (double v : {1.7, 2.2, 1.0, 3.9, -4.6}) whole.push_back(number(v));
    quorsdk::PropertyVector entries;
    entries.push_back(shapeEntry({{sym::kSym_path, vectorOf({0, 1.5, 2.5, 1, 3, 4})}}));
    entries.push_back(shapeEntry({{sym::kSym_path, PropertyValue::makeVector(whole)}}));
    entries.push_back(shapeEntry({{sym::kSym_path, vectorOf({0, 1, 1})}}));
    entries.push_back(shapeEntry({{sym::kSym_path, vectorOf({0, 1, 1, 1, 2, 2, nan, 3, 3, 1, 4, 4})}}));
    entries.push_back(shapeEntry({{sym::kSym_path, vectorOf({0, 1, 1, 1, 2, 2, 9, 3, 3})}}));
    SVGContent *content = drawing({{sym::kSym_shape_list, PropertyValue::makeVector(entries)}});
    ASSERT_EQ(content->getElementCount(), 5);
    auto commands = [&](int32_t i) {
        auto *shape = static_cast<quor::SVGShape *>(content->getElement(i));
        std::shared_ptr<quor::PathCommands> values = shape->style().path.getCommands();
        // A shape without commands is shown as an empty list, which lets the three-value path be
        // checked without a null test. The same three values do build a move when they are a piece
        // of a clip path.
        return values ? *values : quor::PathCommands();
    };
    EXPECT_EQ(commands(0), (quor::PathCommands{0, 1.5f, 2.5f, 1, 3, 4}));
    EXPECT_EQ(commands(1), (quor::PathCommands{0, 1, 2, 1, 3, -4}));
    EXPECT_TRUE(commands(2).empty()) << "three values are ignored";
    EXPECT_EQ(content->getShapeStyle(2)->path.getSkiaPath(), nullptr);
    // A NaN or unknown opcode ends the path where it stands.
    EXPECT_EQ(segmentsOf(*content->getShapeStyle(3)), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(segmentsOf(*content->getShapeStyle(4)), (std::vector<int32_t>{0, 1}));
}

TEST_F(SvgTest, ShapesDrawInTheirPaintAndTheTextColourWhereTheyNameNone)
{
    // Four entries, three elements, two of them painted: the image entry is skipped, and the
    // container finds no child and writes nothing to the expected output.
    quorsdk::PropertyVector entries;
    entries.push_back(shapeEntry({{sym::kSym_stroke_width, number(2)}, {sym::kSym_path, vectorOf({0, 0, 0, 1, 5, 5})}}));
    entries.push_back(
        PropertyValue::makePropertyList(listOf({{sym::kSym_type, PropertyValue::initSymbol(sym::kSym_image)}})));
    entries.push_back(shapeEntry({{sym::kSym_path, vectorOf({0, 0, 0, 1, 5, 5})}}));
    entries.push_back(containerEntry(number(0)));  // source 12: no such child
    // Both cases begin with the stroked shape, whose unset fill is written as white although mode
    // 3 does not fill. Cap 0, join 0 and miter limit 4 are the values of a shape that names none.
    const std::string strokeLines = "saveFrame\nsaveFrame\nsetFillColor:1.00:1.00:1.00:1.00\nsetLineCap:0\n"
                                    "setLineJoin:0\nsetMiterLimit:4.00\n";
    // The text colour 0x123456 is written as fractions of 255: 18 / 255 = 0.07, 52 / 255 = 0.20
    // and 86 / 255 = 0.34, with the added alpha as 1.00. With none, the stroke colour and line
    // width are not written, yet the path is still drawn with mode 3. The number after drawPath is
    // the paint mode.
    const struct {
        const char *name;
        PropertyValue textColor;
        std::string expected;
    } cases[] = {
        {"a text colour", argb(0x123456u),
         strokeLines +
             "setStrokeColor:0.07:0.20:0.34:1.00\nsetLineWidth:2.00\nbeginPath\naddPath:0.00:0.00\ndrawPath:3\n"
             "restoreFrame\nrestoreFrame\n"
             "saveFrame\nsaveFrame\nsetFillColor:0.07:0.20:0.34:1.00\nsetLineCap:0\nsetLineJoin:0\n"
             "setMiterLimit:4.00\nbeginPath\naddPath:0.00:0.00\ndrawPath:1\nrestoreFrame\nrestoreFrame\n"},
        {"none: transparent", symbol(sym::kSym_none),
         strokeLines +
             "beginPath\naddPath:0.00:0.00\ndrawPath:3\nrestoreFrame\nrestoreFrame\n"
             "saveFrame\nsaveFrame\nsetFillColor:0.00:0.00:0.00:0.00\nsetLineCap:0\nsetLineJoin:0\n"
             "setMiterLimit:4.00\nbeginPath\naddPath:0.00:0.00\ndrawPath:1\nrestoreFrame\nrestoreFrame\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SVGContent *content = drawing({{sym::kSym_shape_list, PropertyValue::makeVector(entries)},
                                       {sym::kSym_text_color, c.textColor}});
        EXPECT_EQ(content->getElementCount(), 3) << "the image entry is not an element";
        std::ostringstream out;
        auto canvas = quor::createVectorCanvas(100, 100, std::make_shared<quor::VectorGC>(&out));
        // Drops whatever was written while the canvas was made, so the comparison covers the
        // drawing alone.
        out.str(std::string());
        quor::DrawContext context(canvas.get(), false);
        EXPECT_EQ(content->drawChildren(&context, 0, quor::Rectangle()), 1001);
        EXPECT_EQ(out.str(), c.expected);
    }
}

}  // namespace
