// Lengths and attachment: property values to edge lengths and device units, the clamp to
// the view, style resolution in setParent, and the keep and break word.
#include <cmath>
#include <limits>
#include <vector>

#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TableRow.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/resource/VariableQualityImage.h"

using quor::Container;
using quor::EdgeLengths;
using quor::LengthReference;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// The fixture adds value builders on top of the ones it gets from PropertyTest, so that the case
// tables below stay short. The tests follow one pattern: fill a list, wrap it in a Container, call
// setParent, then read what the attachment worked out.
class AttachTest : public quor_test::PropertyTest {
protected:
    static PropertyValue points(double v) { return number(v, quorsdk::kUnitPoint); }
    static PropertyValue integer(int32_t v, int unit = quorsdk::kUnitNone) { return PropertyValue::setInteger(v, unit); }
    // The entries carry no unit. An empty initializer gives an empty vector value, which is
    // different from having no entry; TransformEntries relies on that.
    static PropertyValue vector(std::initializer_list<double> values)
    {
        quorsdk::PropertyVector entries;
        for (double v : values) entries.push_back(number(v));
        return PropertyValue::makeVector(entries);
    }
};

// A layout state that scales margins and paddings.
class ScaledState : public quor_test::TestContext {
public:
    // The scale is fixed for the life of the object. A list reaches it through setContext, which
    // takes its address, so the state has to outlive the lists that use it.
    explicit ScaledState(double scale) : m_scale(scale) {}
    double viewportScale() const override { return m_scale; }

private:
    double m_scale;
};

TEST_F(AttachTest, ConvertAndResolveWithoutAList)
{
    // Each row gives one value read in two ways: `converted` stays in the unit named by `unit`,
    // while `resolved` is in device units. For example 2 em converts to 2 with unit 0x82 and
    // resolves to 24, as an em counts 12 without a list. Gridlines are kept as an edge length but
    // resolve to 0. Unit 0 means no length, which is what `none` and values that are not finite
    // give, whereas `auto` has its own unit, 0x40.
    struct Case {
        PropertyValue value;
        uint8_t unit;
        float converted;
        float resolved;
    } cases[] = {
        {points(10), 0x80, 10, 10},
        {number(2, quorsdk::kUnitEm), 0x82, 2, 24},
        {integer(2, quorsdk::kUnitEm), 0x82, 2, 24},
        {number(50, quorsdk::kUnitPercent), 0x81, 50, 100},  // of the reference 200
        {number(3, quorsdk::kUnitGridlines), 0x87, 3, 0},
        {number(4), 0x80, 4, 4},
        {symbol(sym::kSym_auto), 0x40, 0, 0},
        {symbol(sym::kSym_none), 0, 0, 0},
        {number(10, quorsdk::kUnitVw), 0, 0, 0},  // no view width
        {number(std::nan(""), quorsdk::kUnitPoint), 0, 0, 0},
        {number(std::numeric_limits<double>::infinity()), 0, 0, 0},
        {number(-std::numeric_limits<double>::infinity(), quorsdk::kUnitEm), 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starting at -1 shows that the function writes the output even when it finds no length:
        // the rows expecting 0 would fail if it returned without touching it.
        float out = -1;
        EXPECT_EQ(quor::convertToEdgeLength(c.value, out, nullptr), c.unit) << c.value.getType();
        EXPECT_FLOAT_EQ(out, c.converted) << c.value.getType();
        // The reference has no list, so nothing here depends on a dpi or a view size; the 200
        // matters to the percent row, where 50 percent gives 100.
        EXPECT_FLOAT_EQ(quor::resolveLengthValue(c.value, LengthReference(nullptr, 200)), c.resolved)
            << c.value.getType();
    }
}

TEST_F(AttachTest, ViewUnitsNeedTheViewSize)
{
    auto list = node();
    // Only the width is set at first, so that the units needing one size and those needing both
    // can be told apart.
    list->setProperty(sym::kSym_PRIVATE_view_width, integer(800));
    float out = -1;
    // 10 vw of a view 800 wide is 80. The unit comes back as 0x80, so the view share is worked out
    // during conversion and no view unit is stored in the edge.
    EXPECT_EQ(quor::convertToEdgeLength(number(10, quorsdk::kUnitVw), out, list.get()), 0x80);
    EXPECT_FLOAT_EQ(out, 80);
    // vmin needs both sizes as an edge; resolving takes the absent height as 0.
    EXPECT_EQ(quor::convertToEdgeLength(number(10, quorsdk::kUnitVMin), out, list.get()), 0);
    // The 80 from the conversion above is still in `out`, so this also checks that a failed
    // conversion resets it to 0.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(quor::resolveLengthValue(number(10, quorsdk::kUnitVMin), LengthReference(list.get(), 0)), 0);
    // With the height taken as 0, the larger side is 800, and 10 percent of it is 80; the smaller
    // side is 0, which gives the 0 above.
    EXPECT_FLOAT_EQ(quor::resolveLengthValue(number(10, quorsdk::kUnitVMax), LengthReference(list.get(), 0)), 80);
    list->setProperty(sym::kSym_PRIVATE_view_height, integer(500));
    // Now that both sizes are known the smaller one is 500, so 10 vmin is 50. The same list is
    // used again, so the view size must be read at each conversion.
    EXPECT_EQ(quor::convertToEdgeLength(number(10, quorsdk::kUnitVMin), out, list.get()), 0x80);
    EXPECT_FLOAT_EQ(out, 50);
    // Points at the list's dpi.
    list->setDpi(144);
    // A point is 1/72 inch, so 10 points at dpi 144 are 10 x 144 / 72 = 20 device units.
    EXPECT_FLOAT_EQ(quor::resolveLengthValue(points(10), LengthReference(list.get(), 0)), 20);
}

TEST_F(AttachTest, GroupsResolveInPlace)
{
    EdgeLengths g;
    // Top and left hold the same 10 percent, so that the results show which reference each side
    // uses.
    g.set(EdgeLengths::kTop, 10, quor::kUnitPercentOf);
    g.set(EdgeLengths::kLeft, 10, quor::kUnitPercentOf);
    g.set(EdgeLengths::kRight, 2, quor::kUnitEmSize);
    // The first reference serves the top side and the second the left one: 10 percent of 100 is
    // 10, and 10 percent of 300 is 30. Swapping the two arguments would swap these results.
    quor::resolveEdgeGroup(g, LengthReference(nullptr, 100), LengthReference(nullptr, 300));
    EXPECT_FLOAT_EQ(g.values[EdgeLengths::kTop], 10);
    EXPECT_FLOAT_EQ(g.values[EdgeLengths::kLeft], 30);
    EXPECT_FLOAT_EQ(g.values[EdgeLengths::kRight], 24);
    // Resolving rewrites the unit together with the value. Had the em unit stayed on the 24, a
    // later reader would multiply by the em size again.
    EXPECT_EQ(g.units[EdgeLengths::kRight], 0x80);
    EXPECT_EQ(g.units[EdgeLengths::kBottom], 0);  // unset stays unset
}

TEST_F(AttachTest, ClampKeepsMarginsAndPaddingsWithinTheView)
{
    auto list = node();
    list->setProperty(sym::kSym_PRIVATE_view_height, integer(500));
    list->setProperty(sym::kSym_PRIVATE_view_width, integer(1000));
    Container c(list);
    // The four vertical edges share one budget. Their sum of 300 is brought down to 200, which is
    // 0.4 of the view height of 500.
    const float vertical[4] = {100, 50, 80, 70};  // margin top/bottom, padding top/bottom: 300
    c.margin().setPlain(EdgeLengths::kTop, vertical[0]);
    c.margin().setPlain(EdgeLengths::kBottom, vertical[1]);
    c.padding().setPlain(EdgeLengths::kTop, vertical[2]);
    c.padding().setPlain(EdgeLengths::kBottom, vertical[3]);
    // Left and right have a limit of their own, 0.6 of the view width. 200 + 399 = 599 stays just
    // under 600, so the shrinking of the vertical edges must not spill over to them.
    c.margin().setPlain(EdgeLengths::kLeft, 200);
    c.padding().setPlain(EdgeLengths::kRight, 399);  // 599 < 0.6 x 1000
    c.clampEdgesToView();
    // One factor for the four edges keeps their proportions: 100, 50, 80 and 70 become about 66.7,
    // 33.3, 53.3 and 46.7, which add up to 200.
    const double f = 200.0 / 300.0;
    EXPECT_NEAR(c.margin().values[EdgeLengths::kTop], 100 * f, 1e-4);
    EXPECT_NEAR(c.margin().values[EdgeLengths::kBottom], 50 * f, 1e-4);
    EXPECT_NEAR(c.padding().values[EdgeLengths::kTop], 80 * f, 1e-4);
    EXPECT_NEAR(c.padding().values[EdgeLengths::kBottom], 70 * f, 1e-4);
    // These two are compared exactly, since edges within the limit are left as they are and not
    // multiplied by a factor close to 1.
    EXPECT_EQ(c.margin().values[EdgeLengths::kLeft], 200);
    EXPECT_EQ(c.padding().values[EdgeLengths::kRight], 399);
    EXPECT_EQ(c.margin().units[EdgeLengths::kTop], 0x80);
}

TEST_F(AttachTest, VisibilityFillOpacityAndSizes)
{
    Container root(node());
    // An opacity of 0 stands for no fill: it takes a colour or a gradient to get above it, and an
    // opacity entry alone does not. An integer opacity is a percentage, so 50 gives 0.5, while a
    // number is already the fraction. An opacity that is not a number falls back to 1.
    struct Case {
        std::vector<std::pair<sym::SymbolID, PropertyValue>> properties;
        bool visible;
        float opacity;
    } cases[] = {
        {{}, true, 0.0f},
        {{{sym::kSym_visibility, PropertyValue::makeFalse()}}, false, 0.0f},
        {{{sym::kSym_fill_color, integer(0xFF0000)}}, true, 1.0f},
        {{{sym::kSym_fill_color, integer(0xFF0000)}, {sym::kSym_fill_opacity, integer(50)}}, true, 0.5f},
        {{{sym::kSym_fill_color, integer(0xFF0000)}, {sym::kSym_fill_opacity, number(0.5)}}, true, 0.5f},
        {{{sym::kSym_fill_opacity, number(0.5)}}, true, 0.0f},
        {{{sym::kSym_fill_gradient, integer(1)}}, true, 1.0f},
        {{{sym::kSym_fill_color, integer(1)}, {sym::kSym_fill_opacity, number(std::nan(""))}}, true, 1.0f},
    };
    for (const Case &c : cases) {
        auto list = node();
        for (const auto &p : c.properties) list->setProperty(p.first, p.second);
        Container child(list);
        // -1 marks an opacity that has not been read yet. It differs from 0, the answer for a box
        // without a fill, so the check after setParent proves that attaching did the reading.
        EXPECT_EQ(child.getFillOpacity(), -1.0f);
        child.setParent(&root);
        EXPECT_EQ(child.isVisible(), c.visible);
        EXPECT_FLOAT_EQ(child.getFillOpacity(), c.opacity);
    }

    auto list = node();
    list->setProperty(sym::kSym_width, symbol(sym::kSym_auto));
    list->setProperty(sym::kSym_height, number(50, quorsdk::kUnitPercent));
    Container sized(list);
    sized.setParent(&root);
    // A width of `auto` reads as no width at all, the same as a missing entry.
    EXPECT_TRUE(sized.getWidthValue().isUnset());
    // The height is handed back as the percentage itself. It is not turned into device units on
    // attachment, so it can still follow a reference chosen later.
    EXPECT_EQ(sized.getHeightValue(), number(50, quorsdk::kUnitPercent));
}

TEST_F(AttachTest, BorderSidesNeedAVisibleColour)
{
    Container root(node());
    auto list = node();
    list->setDpi(144);
    list->setProperty(sym::kSym_border_style_left, symbol(sym::kSym_solid));
    // The side has a style but its colour is `none`, which takes the whole side away: the style
    // reads as `none`, the width is 0 and the visible border flag stays off.
    list->setProperty(sym::kSym_border_color_left, symbol(sym::kSym_none));
    Container hidden(list);
    hidden.setParent(&root);
    EXPECT_EQ(hidden.getBorderStyle(EdgeLengths::kLeft), sym::kSym_none);
    EXPECT_EQ(hidden.resolveBorderLeft(), 0);
    EXPECT_FALSE(hidden.getFlags() & Container::kHasVisibleBorder);

    auto opaque = node();
    opaque->setDpi(144);
    opaque->setProperty(sym::kSym_border_style_left, symbol(sym::kSym_solid));
    opaque->setProperty(sym::kSym_border_color_left, integer(0x336699));  // no alpha: opaque
    Container shown(opaque);
    shown.setParent(&root);
    EXPECT_EQ(shown.getBorderStyle(EdgeLengths::kLeft), sym::kSym_solid);
    // No weight is set, so the default of 3 points applies: 3 x 144 / 72 = 6.
    EXPECT_FLOAT_EQ(shown.resolveBorderLeft(), 6);  // 3 points at dpi 144
    EXPECT_TRUE(shown.getFlags() & Container::kHasVisibleBorder);
    EXPECT_EQ(shown.resolveBorderTop(), 0);  // no style
    EXPECT_EQ(shown.getBorderStyle(EdgeLengths::kTop), sym::kSym_none);

    // Weights count only on sides with a style; a second parent reads them again.
    auto weighted = node();
    // No border colour is set on this list, and the right side still gets its width. A missing
    // colour does not hide a side; a colour of `none` does.
    weighted->setProperty(sym::kSym_border_style_right, symbol(sym::kSym_dashed));
    weighted->setProperty(sym::kSym_border_weight_right, points(2));
    weighted->setProperty(sym::kSym_border_weight_bottom, points(4));
    Container framed(weighted);
    framed.setParent(&root);
    EXPECT_FLOAT_EQ(framed.resolveBorderRight(), 2);
    // The bottom side has a weight of 4 points but no style yet, so it takes up no room.
    EXPECT_EQ(framed.resolveBorderBottom(), 0);
    // The entry is added after the first attachment and takes effect through the next setParent,
    // which resolves the borders again from the list.
    weighted->setProperty(sym::kSym_border_style_bottom, symbol(sym::kSym_solid));
    Container other(node());
    framed.setParent(&other);
    EXPECT_FLOAT_EQ(framed.resolveBorderBottom(), 4);
    // Still 2 and not 4: the second attachment replaces the width and does not add to it.
    EXPECT_FLOAT_EQ(framed.resolveBorderRight(), 2);
}

TEST_F(AttachTest, TransformEntries)
{
    Container root(node());
    // The first four entries are the matrix and the next two the move. Entries missing from a
    // vector that has some count as 0, so {2} gives the matrix 2, 0, 0, 0; an empty vector leaves
    // the identity. One bad entry drops the whole transform, as in the row where just the move is
    // infinite.
    struct Case {
        PropertyValue transform;
        float matrix[4];
        float dx, dy;
    } cases[] = {
        {vector({0, 1, -1, 0, 10, 20}), {0, 1, -1, 0}, 10, 20},
        {vector({2}), {2, 0, 0, 0}, 0, 0},
        // Not finite: the identity, no move.
        {vector({1, 0, 0, 1, std::numeric_limits<double>::infinity(), 0}), {1, 0, 0, 1}, 0, 0},
        {vector({std::nan(""), 0, 0, 1}), {1, 0, 0, 1}, 0, 0},
        {vector({}), {1, 0, 0, 1}, 0, 0},
    };
    for (const Case &c : cases) {
        auto list = node();
        list->setProperty(sym::kSym_transform, c.transform);
        Container child(list);
        child.setParent(&root);
        // A container without a usable transform must still answer with a matrix, so ownTransform
        // is read here for the identity rows too.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(child.ownTransform()->matrix[i], c.matrix[i]) << i;
        EXPECT_EQ(child.getPositionX(), c.dx);
        EXPECT_EQ(child.getPositionY(), c.dy);
    }
    // The identity object is shared between containers. The rows above gave some children another
    // matrix, and this checks that they did not write it into the shared one.
    EXPECT_EQ(quor::OwnTransform::sharedIdentity()->matrix[0], 1);

    // Each new parent moves again; a move past the float range is dropped.
    auto far = node();
    // 3e38 still fits a float, whose largest value is about 3.4e38. The second attachment would
    // bring the position to 6e38 and so to infinity; the position keeps its earlier value instead.
    far->setProperty(sym::kSym_transform, vector({1, 0, 0, 1, 3e38, -3e38}));
    Container moved(far);
    moved.setParent(&root);
    Container other(node());
    moved.setParent(&other);
    EXPECT_FLOAT_EQ(moved.getPositionX(), 3e38f);
    EXPECT_FLOAT_EQ(moved.getPositionY(), -3e38f);
}

TEST_F(AttachTest, ViewportScaleAppliesOnceToMarginsAndPaddings)
{
    // Declared before the page and its list, so it is destroyed after them; the list was given its
    // address.
    ScaledState state(0.5);
    auto pageList = node();
    pageList->setContext(&state);
    quor::RenderDocPage page(pageList);
    auto list = node();
    list->setProperty(sym::kSym_margin_top, number(10));
    list->setProperty(sym::kSym_padding_left, number(4, quorsdk::kUnitEm));
    list->setProperty(sym::kSym_top, number(8));
    Container child(list);
    child.setParent(&page);
    // The margin of 10 is multiplied by the scale of 0.5 that the child finds through the page's
    // list.
    EXPECT_FLOAT_EQ(child.resolveMarginTop(), 5);
    // A length in em is scaled too but keeps its unit: 4 em become 2 em, to be resolved later.
    EXPECT_EQ(child.padding().units[EdgeLengths::kLeft], 0x82);
    EXPECT_FLOAT_EQ(child.padding().values[EdgeLengths::kLeft], 2);
    EXPECT_FLOAT_EQ(child.resolveOffsetY(), 8);  // offsets are not scaled
    // Attaching to the same page again must start from the 10 in the list. Scaling the stored 5
    // would give 2.5.
    child.setParent(&page);
    EXPECT_FLOAT_EQ(child.resolveMarginTop(), 5);
}

TEST_F(AttachTest, BackgroundImageComesFromTheResources)
{
    auto image = std::make_shared<quor::VariableQualityImage>();
    // The symbol's id and a scale of 1.0 are what the resources are asked for. WillOnce also
    // limits the request to a single call, so a second one during attachment or in the getter
    // would fail the test.
    EXPECT_CALL(fakes.resources, createImage(412, 1.0)).WillOnce(::testing::Return(image));
    Container root(node());
    auto list = node();
    list->setProperty(sym::kSym_background_image, symbol(412));
    Container child(list);
    child.setParent(&root);
    EXPECT_EQ(child.getBackgroundImage(), image);
    // The new image has nothing loaded yet, and asking it with null arguments must give false, not
    // a crash.
    EXPECT_FALSE(image->isReady(nullptr, nullptr, 0, 0, 0));
}

TEST(AttachDefaultsTest, BackgroundImageWithTheDefaultServices)
{
    // This test runs without the fixture and its fakes, so it has to start and stop the library
    // itself.
    quorsdk::BookFactory::initialize();
    {
        // The inner block ends the lives of the lists and containers before terminate is called,
        // so that no destructor runs after the library has shut down.
        auto list = quor::__RenderPropertyList::create(nullptr);
        list->setProperty(sym::kSym_background_image, PropertyValue::initSymbol(412));
        Container root(quor::__RenderPropertyList::create(nullptr));
        Container child(list);
        child.setParent(&root);
        // The default services supply no image for the symbol. Attachment has to accept that and
        // leave the background image null.
        EXPECT_EQ(child.getBackgroundImage(), nullptr);
    }
    quorsdk::BookFactory::terminate();
}

TEST_F(AttachTest, ListsAndCyclesOnAttach)
{
    Container root(node());
    // A container built without a list gets one when it is attached, and that list is linked under
    // the parent's. Without it the container would have nothing to inherit through.
    Container bare;
    bare.setParent(&root);
    ASSERT_TRUE(bare.getRenderProperties());
    EXPECT_EQ(bare.getRenderProperties()->getParent(), root.getRenderProperties());

    // A list that sits above the parent is not linked under it.
    auto upper = node();
    Container top(upper);
    Container middle(node());
    middle.setParent(&top);
    // The middle list already hangs under `upper`. Linking `upper` under the middle list would
    // close a ring of two lists, so the container is attached while its list stays where it is.
    Container lower(upper);  // shares the upper list
    lower.setParent(&middle);
    EXPECT_EQ(upper->getParent(), nullptr);

    // The container itself or a descendant is refused as the parent; lists stay unlinked.
    Container self(node());
    self.setParent(&self);
    EXPECT_EQ(self.getParent(), nullptr);
    EXPECT_EQ(self.getRenderProperties()->getParent(), nullptr);
    // `lower` is a child of `middle`, so this would turn the tree into a ring. The refused call
    // leaves the earlier parent and list link in place and does not detach the container first.
    middle.setParent(&lower);
    EXPECT_EQ(middle.getParent(), &top);
    EXPECT_EQ(middle.getRenderProperties()->getParent(), upper);
    // Style lookups still end.
    EXPECT_TRUE(middle.getProperty(sym::kSym_visibility, PropertyValue::makeTrue()).isTrue());

    auto shared = node();
    Container a(shared);
    Container b(shared);
    b.setParent(&root);
    // Two containers hold `shared`, so asking for a list of its own makes `a` switch to a copy. A
    // use count of 1 means that no one else holds that copy.
    EXPECT_EQ(a.getUniqueRenderProperties().use_count(), 1);
    EXPECT_NE(a.getRenderProperties(), shared);
}

// Own entries, inherited ones, `inherit` and references read alike whether the list is
// small or crowded with other entries.
TEST_F(AttachTest, OwnInheritedAndRedirectedEntries)
{
    auto upper = node();
    upper->setProperty(sym::kSym_visibility, PropertyValue::makeFalse());
    // With `width` as the base, percentages in the edges refer to the width. The child has no such
    // entry and must take it from here, which shows up as kPercentOfWidth in its flags.
    upper->setProperty(sym::kSym_spacing_percent_base, symbol(sym::kSym_width));
    upper->setProperty(sym::kSym_margin_top, number(7));
    Container root(upper);
    for (int extra : {0, 60}) {
        auto list = node();
        list->setProperty(sym::kSym_margin_top, symbol(sym::kSym_inherit));
        list->setProperty(sym::kSym_margin_right, number(4));
        // This entry holds a reference to another property, not a number: the left padding takes
        // its value from margin_right of the same list, which is 4.
        list->setProperty(sym::kSym_padding_left, PropertyValue::fromPayload(sym::kSym_margin_right, sym::kParamNumber));
        list->setProperty(sym::kSym_width, number(30));
        // Filler entries under ids the test does not read. They change the length of the list and
        // with it the way entries are looked up, but must not change any result.
        for (int i = 0; i < extra; ++i) list->setProperty(static_cast<sym::SymbolID>(700 + i), number(i));
        Container child(list);
        child.setParent(&root);
        EXPECT_FALSE(child.isVisible()) << extra;
        EXPECT_EQ(child.getFlags() & Container::kPercentOfWidth, Container::kPercentOfWidth) << extra;
        // margin_top is not inherited by itself; the 7 arrives because the child's own entry is
        // `inherit`.
        EXPECT_FLOAT_EQ(child.resolveMarginTop(), 7) << extra;
        EXPECT_FLOAT_EQ(child.resolveMarginRight(), 4) << extra;
        EXPECT_FLOAT_EQ(child.resolvePaddingLeft(), 4) << extra;
        EXPECT_EQ(child.getWidthValue(), number(30)) << extra;
        EXPECT_TRUE(child.getHeightValue().isUnset()) << extra;
    }

    // A cell with content takes what its own list lacks from the content; its edge groups
    // come from its own list.
    auto content = node();
    content->setProperty(sym::kSym_visibility, PropertyValue::makeFalse());
    // The content's visibility reaches the cell but this margin does not. Were it copied to the
    // cell, the 5 would count on both boxes.
    content->setProperty(sym::kSym_margin_left, number(5));
    Container top(node());
    quor::TableCell cell(node());
    Container *inner = new Container(content);
    cell.addChild(inner);
    cell.setParent(&top);
    EXPECT_FALSE(cell.isVisible());
    EXPECT_FLOAT_EQ(cell.resolveMarginLeft(), 0);
}

// Inherited entries two and three lists up, in short and long lists (walked or searched),
// and their defaults when no list above holds them.
TEST_F(AttachTest, InheritedEntriesFromListsFurtherUp)
{
    struct Case {
        int holder;  // 0 none, 1 the parent, 2 the grandparent, 3 the one above
        int extra;   // unrelated entries in every list above
        bool visible;
        bool percentOfWidth;
        float fillOpacity;
    } cases[] = {
        {0, 0, true, false, 1.0f},  {0, 40, true, false, 1.0f}, {1, 0, false, true, 0.5f},
        {2, 0, false, true, 0.5f},  {2, 20, false, true, 0.5f}, {3, 0, false, true, 0.5f},
        {3, 40, false, true, 0.5f},
    };
    for (const Case &c : cases) {
        std::vector<quor::RenderPropertyListPtr> lists;
        // Lists are built from the top down, so level 0 is three lists above the child and level 2
        // is its parent. That is why the holder is compared with 3 - level: holder 1 matches level
        // 2.
        for (int level = 0; level < 3; ++level) {
            auto list = node();
            // The ids shift by one per level, so the lists above do not hold exactly the same
            // fillers.
            for (int i = 0; i < c.extra; ++i) list->setProperty(static_cast<sym::SymbolID>(700 + i + level), number(i));
            if (c.holder == 3 - level) {
                list->setProperty(sym::kSym_visibility, PropertyValue::makeFalse());
                list->setProperty(sym::kSym_spacing_percent_base, symbol(sym::kSym_width));
                list->setProperty(sym::kSym_fill_opacity, number(0.5));
            }
            if (!lists.empty()) list->setParent(lists.back());
            lists.push_back(list);
        }
        Container parent(lists.back());
        auto own = node();
        // The child needs a colour of its own, as the opacity would otherwise read 0 in every row
        // and show nothing about inheritance. With no holder it is 1, the default for a filled
        // box.
        own->setProperty(sym::kSym_fill_color, integer(0xFF112233));
        Container child(own);
        child.setParent(&parent);
        EXPECT_EQ(child.isVisible(), c.visible) << c.holder << " " << c.extra;
        EXPECT_EQ((child.getFlags() & Container::kPercentOfWidth) != 0, c.percentOfWidth) << c.holder << " " << c.extra;
        EXPECT_FLOAT_EQ(child.getFillOpacity(), c.fillOpacity) << c.holder << " " << c.extra;
    }
}

// The fill opacity a list above holds counts only for a fill colour, the own one or one an
// own `inherit` entry takes from the parent.
TEST_F(AttachTest, FillOpacityFromAboveNeedsAFillColour)
{
    // The grandparent holds an opacity of 0.5 in every row. The first row shows that a colour on
    // the parent is not enough, because the child does not inherit it unasked. In the last row
    // `inherit` finds no colour on the parent, so there is no fill and the result is 0.
    struct Case {
        PropertyValue ownColor;  // unset: the own list has no fill colour
        bool parentColor;
        float fillOpacity;
    } cases[] = {
        {PropertyValue(), true, 0.0f},
        {PropertyValue(), false, 0.0f},
        {integer(0xFF112233), false, 0.5f},
        {symbol(sym::kSym_inherit), true, 0.5f},
        {symbol(sym::kSym_inherit), false, 0.0f},
    };
    // The values in a row do not print well, so its number identifies it in a failure message.
    int row = 0;
    for (const Case &c : cases) {
        auto grandparent = node();
        grandparent->setProperty(sym::kSym_fill_opacity, number(0.5));
        auto parent = node();
        if (c.parentColor) parent->setProperty(sym::kSym_fill_color, integer(0xFF445566));
        parent->setParent(grandparent);
        Container top(parent);
        auto own = node();
        if (!c.ownColor.isUnset()) own->setProperty(sym::kSym_fill_color, c.ownColor);
        Container child(own);
        child.setParent(&top);
        EXPECT_FLOAT_EQ(child.getFillOpacity(), c.fillOpacity) << row;
        ++row;
    }
}

// An own `inherit` entry reads from the parent list on: the value a list above holds (for a
// property that is not inherited, only the parent's own or redirected one), else the default.
TEST_F(AttachTest, OwnInheritEntriesReadFromTheListsAbove)
{
    const PropertyValue inherit = symbol(sym::kSym_inherit);
    // padding_top and width stop at the parent: a grandparent's 6 is ignored unless the parent's
    // own entry is `inherit` as well, which passes the question on. Visibility is an inherited
    // property, so the grandparent's value gets through a parent without an entry.
    struct Case {
        sym::SymbolID id;
        PropertyValue parent, grandparent;  // unset: the list has no entry
        float padding;                      // padding_top
        bool visible;
        PropertyValue width;
    } cases[] = {
        {sym::kSym_padding_top, number(6), PropertyValue(), 6, true, PropertyValue()},
        {sym::kSym_padding_top, PropertyValue(), PropertyValue(), 0, true, PropertyValue()},
        {sym::kSym_padding_top, PropertyValue(), number(6), 0, true, PropertyValue()},
        {sym::kSym_padding_top, inherit, number(6), 6, true, PropertyValue()},
        {sym::kSym_visibility, PropertyValue(), PropertyValue::makeFalse(), 0, false, PropertyValue()},
        {sym::kSym_visibility, PropertyValue(), PropertyValue(), 0, true, PropertyValue()},
        {sym::kSym_width, number(30), PropertyValue(), 0, true, number(30)},
        {sym::kSym_width, PropertyValue(), number(30), 0, true, PropertyValue()},
    };
    int row = 0;
    for (const Case &c : cases) {
        auto grandparent = node();
        // An unset value in the table means that no entry is made, so the list really lacks the
        // property.
        if (!c.grandparent.isUnset()) grandparent->setProperty(c.id, c.grandparent);
        auto parent = node();
        if (!c.parent.isUnset()) parent->setProperty(c.id, c.parent);
        parent->setParent(grandparent);
        Container top(parent);
        auto own = node();
        own->setProperty(c.id, inherit);
        Container child(own);
        child.setParent(&top);
        // The three results are checked in every row, so a row about one property also shows that
        // the other two keep their defaults.
        EXPECT_FLOAT_EQ(child.resolvePaddingTop(), c.padding) << row;
        EXPECT_EQ(child.isVisible(), c.visible) << row;
        EXPECT_EQ(child.getWidthValue(), c.width) << row;
        ++row;
    }
}

TEST_F(AttachTest, MinAndMaxSizesFromProperties)
{
    Container parent(node());
    // The parent's content size is what the child's percentages refer to: 10 percent of the height
    // of 300 is 30, and 50 percent of the width of 400 is 200.
    parent.setContentSize(400, 300);
    auto list = node();
    list->setProperty(sym::kSym_min_height, number(10, quorsdk::kUnitPercent));
    list->setProperty(sym::kSym_max_width, number(50, quorsdk::kUnitPercent));
    list->setProperty(sym::kSym_max_height, number(std::nan("")));
    Container child(list);
    child.setParent(&parent);
    EXPECT_FLOAT_EQ(child.getMinHeight(), 30);
    EXPECT_EQ(child.getMinWidth(), 0);
    EXPECT_FLOAT_EQ(child.getMaxWidth(), 200);
    // A limit that is not a number counts as no limit, which is infinity for a maximum. For a
    // minimum, no limit is 0, as the width above shows.
    EXPECT_EQ(child.getMaxHeight(), std::numeric_limits<float>::infinity());
    // A reference passed in takes the place of the parent's size, so the same 10 percent now gives
    // 100.
    LengthReference ref(list.get(), 1000);
    EXPECT_FLOAT_EQ(child.getMinHeight(&ref), 100);
}

// Layout reads the limits of lists with few and with many own entries, of an entry that
// takes its parent's value, and answers them again once they are set after a layout.
TEST_F(AttachTest, LayoutHonoursMinAndMaxSizesHoweverTheListHoldsThem)
{
    Container parent(node());
    parent.setContentSize(400, 300);
    // The parent's limit must not reach the child by itself, since max_width is not inherited. It
    // serves the last step, where the child asks for it with `inherit`.
    parent.getRenderProperties()->setProperty(sym::kSym_max_width, number(120));
    for (int extra : {0, 60}) {
        SCOPED_TRACE(extra);
        auto list = node();
        // Entries of no meaning to layout, to make the list long.
        for (int i = 0; i < extra; ++i)
            list->setProperty(static_cast<quorsdk::SymbolID>(700 + i), number(i));
        Container child(list);
        child.setParent(&parent);
        // The first layout runs without limits, so the child takes the full 400 x 300. If the
        // limits were remembered from here, the entries added below would go unnoticed.
        EXPECT_TRUE(child.layout(400, 300, nullptr, nullptr));
        EXPECT_FLOAT_EQ(child.getContentWidth(), 400);
        EXPECT_FLOAT_EQ(child.getContentHeight(), 300);
        EXPECT_EQ(child.getMaxWidth(), std::numeric_limits<float>::infinity());

        list->setProperty(sym::kSym_max_height, number(100));
        list->setProperty(sym::kSym_min_width, number(450));
        EXPECT_FLOAT_EQ(child.getMaxHeight(), 100);
        EXPECT_FLOAT_EQ(child.getMinWidth(), 450);
        bool widthFits = true;
        // The maximum cuts the height from 300 to 100 and the minimum raises the width from 400 to
        // 450. As 450 is more than the 400 on offer, widthFits turns false.
        child.layout(400, 300, &widthFits, nullptr);
        EXPECT_FLOAT_EQ(child.getContentHeight(), 100);
        EXPECT_FLOAT_EQ(child.getContentWidth(), 450);
        EXPECT_FALSE(widthFits);

        // The minimum of 450 has to go first, or it would compete with the maximum of 120 that the
        // next line brings in.
        list->removeProperty(sym::kSym_min_width);
        list->setProperty(sym::kSym_max_width, symbol(sym::kSym_inherit));
        child.layout(400, 300, nullptr, nullptr);
        EXPECT_FLOAT_EQ(child.getContentWidth(), 120);
    }
}

TEST_F(AttachTest, BoxGeometry)
{
    Container c(node());
    c.setContentSize(100, 50);
    // The offsets place the top left corner of the border box. Content lies inward from it by
    // border and padding, the margin box outward by the margin.
    c.setOffsets(7, 3);
    EXPECT_EQ(c.getBorderBoxHeight(), 50);
    c.margin().setPlain(EdgeLengths::kTop, 2);
    c.margin().setPlain(EdgeLengths::kBottom, 4);
    c.margin().setPlain(EdgeLengths::kLeft, 1);
    c.padding().setPlain(EdgeLengths::kTop, 5);
    c.border().setPlain(EdgeLengths::kBottom, 1);
    c.border().setPlain(EdgeLengths::kLeft, 2);
    // 50 of content + 5 of padding + 1 of border make 56; across, 100 + 2 of border make 102.
    // Margins do not count here.
    EXPECT_EQ(c.getBorderBoxHeight(), 56);
    EXPECT_EQ(c.getBorderBoxWidth(), 102);
    // 3 + 5 of padding is 8 down, and 7 + 2 of border is 9 across.
    EXPECT_EQ(c.getContentTop(), 8);
    EXPECT_EQ(c.getContentLeft(), 9);
    // The margins go the other way: 3 - 2 is 1 and 7 - 1 is 6.
    EXPECT_EQ(c.getMarginBoxTop(), 1);
    EXPECT_EQ(c.getMarginBoxLeft(), 6);
    EXPECT_EQ(c.getBorderBoxBottom(), 59);
    // The border box ends at 3 + 56 = 59, and the bottom margin of 4 brings this to 63. From the
    // margin box top at 1 that is the height of 62 checked below.
    EXPECT_EQ(c.getMarginBoxBottom(), 63);
    EXPECT_EQ(c.getMarginBoxHeight(), 62);
    EXPECT_EQ(c.getMarginBoxWidth(), 103);
    EXPECT_EQ(c.getOuterHeight(), 56);
}

TEST_F(AttachTest, BreakFlags)
{
    // Avoiding a break inside fills the low eight bits, while the settings for before and after
    // get one bit each above them. Values that ask for nothing, such as `auto` and `none`, leave
    // the word at 0.
    struct Case {
        sym::SymbolID id;
        sym::SymbolID value;
        int32_t bits;
    } cases[] = {
        {sym::kSym_break_inside, sym::kSym_avoid, 0xFF},       {sym::kSym_break_inside, sym::kSym_auto, 0},
        {sym::kSym_break_after, sym::kSym_always, 0x1000},     {sym::kSym_break_after, sym::kSym_avoid, 0x200},
        {sym::kSym_break_after, sym::kSym_column, 0x4000},     {sym::kSym_break_before, sym::kSym_always, 0x2000},
        {sym::kSym_break_before, sym::kSym_avoid, 0x100},      {sym::kSym_break_before, sym::kSym_column, 0x8000},
        {sym::kSym_break_before, sym::kSym_none, 0},
    };
    for (const Case &c : cases) {
        auto list = node();
        list->setProperty(c.id, symbol(c.value));
        // -1 has every bit set, so a function that merely added its bits to the old word would
        // fail here.
        int32_t out = -1;
        quor::readBreakFlags(out, *list);
        EXPECT_EQ(out, c.bits) << c.id << " " << c.value;
    }
    auto list = node();
    // keep_together supplies its number as the low bits, and break_after adds its own bit: 0x23 |
    // 0x1000 = 0x1023.
    list->setProperty(sym::kSym_keep_together, integer(0x23));
    list->setProperty(sym::kSym_break_after, symbol(sym::kSym_always));
    int32_t out = 0;
    quor::readBreakFlags(out, *list);
    EXPECT_EQ(out, 0x1023);
}

}  // namespace

// A copy is made only when someone else could see the writes: a structure's list, a node
// two containers share, or a list another list inherits from; a list no one else holds is
// kept as it is.
TEST_F(AttachTest, CopiesOfTheListOnlyWhereWritesWouldReachOthers)
{
    const PropertyValue wide = integer(40);
    // Over a structure's list.
    quorsdk::SharedPtr<quorsdk::__PropertyList> book = quorsdk::__PropertyList::create(nullptr);
    Container overBook(quor::__RenderPropertyList::makeShared(nullptr, book));
    // The caller writes through the returned list, so any copy has to be made before it is handed
    // out; by the time of the write it would be too late.
    overBook.copyRenderProperties()->setProperty(sym::kSym_width, wide);
    EXPECT_NE(overBook.getRenderProperties()->getPropertyList(), book);
    EXPECT_FALSE(book->hasProperty(sym::kSym_width, false));
    // A node two containers share.
    auto shared = node();
    Container first(shared), second(shared);
    first.copyRenderProperties()->setProperty(sym::kSym_width, wide);
    EXPECT_NE(first.getRenderProperties(), shared);
    EXPECT_TRUE(shared->getProperty(sym::kSym_width).isUnset());
    // A list another list inherits from.
    auto upper = node();
    quorsdk::SharedPtr<quorsdk::__PropertyList> lower = quorsdk::__PropertyList::create(nullptr);
    // The link is set on the inner property list directly, so no container and no render list
    // points to this heir. The copy must be triggered by the inheritance alone.
    lower->parent = upper->getPropertyList();
    Container inherited(upper);
    // Dropping the test's own handle leaves the container as the holder of the render list, so the
    // copy cannot be put down to sharing.
    upper.reset();
    inherited.copyRenderProperties()->setProperty(sym::kSym_visibility, PropertyValue::makeFalse());
    EXPECT_TRUE(lower->getPropertyWithDefault(sym::kSym_visibility, PropertyValue()).isUnset());
    // A list of its own is kept, with its entries.
    auto own = node();
    own->setProperty(sym::kSym_height, wide);
    // A plain pointer is kept for the comparison, because a second shared pointer would count as
    // another holder and force the copy this part rules out.
    const quor::__RenderPropertyList *kept = own.get();
    Container alone(own);
    own.reset();
    EXPECT_EQ(alone.copyRenderProperties().get(), kept);
    EXPECT_EQ(alone.getProperty(sym::kSym_height, PropertyValue()).getInt(), 40);
}

namespace {

// A container of a size no other test makes, so that its block cache holds only its own.
class OddSizedContainer : public Container {
public:
    using Container::Container;
    static_assert(sizeof(Container) < 1000, "room for the payload");
    char payload[1000 - sizeof(Container)] = {};
};

TEST(ContainerBlocks, ADroppedContainersBlockMakesTheNextOfItsSize)
{
    // Alignment may round the size up, for example to 1008 with an alignment of 16. The range
    // makes sure that the object still falls into the size class the test counts on.
    static_assert(sizeof(OddSizedContainer) > 992 && sizeof(OddSizedContainer) <= 1008, "one size class");
    Container *first = new OddSizedContainer(quor::__RenderPropertyList::create(nullptr));
    // The address is noted before the delete and is used afterwards for comparison alone.
    const void *block = first;
    // Deleting through the base type needs a virtual destructor, and the block must go back under
    // the size of the derived class for the next allocation to find it.
    delete first;
    Container *second = new OddSizedContainer(quor::__RenderPropertyList::create(nullptr));
    EXPECT_EQ(static_cast<const void *>(second), block);
    // A reused block must not show anything of the container that lived there before: no children,
    // no parent, and an opacity back at its negative unread mark.
    EXPECT_TRUE(second->getChildren().empty());
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_LT(second->getFillOpacity(), 0.0f);
    delete second;
    // The nothrow form comes from the same cache; placement stays placement.
    Container *third = new (std::nothrow) OddSizedContainer(quor::__RenderPropertyList::create(nullptr));
    EXPECT_EQ(static_cast<const void *>(third), block);
    delete third;
    // The storage needs the alignment of the class, which a plain array of bytes would not
    // guarantee.
    alignas(OddSizedContainer) unsigned char storage[sizeof(OddSizedContainer)];
    Container *placed = new (storage) OddSizedContainer(quor::__RenderPropertyList::create(nullptr));
    EXPECT_EQ(static_cast<void *>(placed), static_cast<void *>(storage));
    // The object lives in the array, so just its destructor is called. A delete would hand memory
    // from the stack to the block cache.
    placed->~Container();
}

}  // namespace
