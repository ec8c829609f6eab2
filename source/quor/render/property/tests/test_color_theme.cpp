// The colour theme a node answers, its colour, and shadows read with a reference length.
#include "graphics/ColorUtilities.h"
#include "interface/Composition.h"
#include "render/container/ColorThemes.h"
#include "render/property/tests/PropertyFixture.h"

using ::testing::_;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

class ColorThemeTest : public quor_test::PropertyTest {};

TEST_F(ColorThemeTest, OwnThenParentsThenSettingsThenAFreshDefault)
{
    // The last fallback asks the graphics service for theme 0. The fake builds a new theme on each
    // call, so two asks give different objects that still compare as the same theme.
    ON_CALL(fakes.graphics, createColorTheme(0)).WillByDefault([](int32_t) { return quor::createColorTheme(0); });
    auto root = node();
    auto middle = child(root);
    auto leaf = child(middle);
    auto first = leaf->getColorTheme();
    auto second = leaf->getColorTheme();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isSameTheme(second));

    quor_test::TestContext context;
    context.settings.reset(new quor::Settings);
    auto fromSettings = quor::createColorTheme(3);
    context.settings->setColorTheme(fromSettings);
    // The context is set on the root only. The leaf, two levels below, has to walk up to it to
    // find the theme of its settings.
    root->setContext(&context);
    EXPECT_EQ(leaf->getColorTheme(), fromSettings);

    auto parents = quor::createColorTheme(2);
    // A theme set on a node reaches its descendants but not its ancestors: the leaf now answers it
    // while the root still answers from the settings.
    middle->setColorTheme(parents);
    EXPECT_EQ(leaf->getColorTheme(), parents);
    EXPECT_EQ(root->getColorTheme(), fromSettings);
    auto own = quor::createColorTheme(4);
    leaf->setColorTheme(own);
    EXPECT_EQ(leaf->getColorTheme(), own);
}

TEST_F(ColorThemeTest, ADeepChainAnswersAndUnwinds)
{
    auto root = node();
    auto theme = quor::createColorTheme(2);
    root->setColorTheme(theme);
    quor::RenderPropertyListPtr leaf = root;
    // With 100000 levels, a lookup or a destructor that called itself once per level could exhaust
    // the stack, so both have to loop.
    for (int i = 0; i < 100000; ++i) leaf = child(leaf);
    // Dropping the test's own pointer leaves the root alive through the chain, so the leaf still
    // finds its theme.
    root.reset();
    EXPECT_EQ(leaf->getColorTheme(), theme);
    leaf.reset();  // unwinds the chain one level at a time
}

TEST_F(ColorThemeTest, NodeColour)
{
    auto n = node();
    EXPECT_FALSE(n->hasColor());
    // An unset colour reads as opaque black, so only hasColor tells it from a black that was set.
    EXPECT_EQ(n->getOwnColor(), 0xFF000000u);
    n->setColor(0x80336699u);
    EXPECT_TRUE(n->hasColor());
    EXPECT_EQ(n->getOwnColor(), 0x80336699u);
    EXPECT_FALSE(n->clone()->hasColor());
}

TEST_F(ColorThemeTest, ShadowOffsetsInPercentOfTheReference)
{
    // Forwards to the real length arithmetic, so the percentage below is truly resolved against
    // the reference.
    ON_CALL(fakes.containers, resolveLength(_, _, _))
        .WillByDefault([](const quor::__RenderPropertyList &node, const PropertyValue &v, float reference) {
            return quor::rootContainerServices().resolveLength(node, v, reference);
        });
    auto n = node();
    auto shadow = quorsdk::__PropertyList::create(nullptr);
    shadow->setProperty(sym::kSym_horizontal_offset, number(10, quorsdk::kUnitPercent), true);
    shadow->setProperty(sym::kSym_vertical_offset, number(2, quorsdk::kUnitEm), true);
    quor::Shadow out;
    EXPECT_TRUE(quor::__RenderPropertyList::readShadow(*n, *shadow, out, 200));
    // 10 percent of the reference 200 is 20. Blur and colour were not set on the list, so they
    // come out as the defaults 0.5 and 0x55000000.
    EXPECT_FLOAT_EQ(out.horizontalOffset, 20);
    EXPECT_FLOAT_EQ(out.blur, 0.5f);
    EXPECT_EQ(out.color, 0x55000000u);
    // A colour with zero alpha is taken as opaque: 0x00FF0000 is read as 0xFFFF0000.
    shadow->setProperty(sym::kSym_color, PropertyValue::setInteger(0x00FF0000, 0), true);
    EXPECT_TRUE(quor::__RenderPropertyList::readShadow(*n, *shadow, out, 200));
    EXPECT_EQ(out.color, 0xFFFF0000u);
    // The colour none means no shadow at all, even though both offsets are still set.
    shadow->setProperty(sym::kSym_color, symbol(sym::kSym_none), true);
    EXPECT_FALSE(quor::__RenderPropertyList::readShadow(*n, *shadow, out, 200));
}

TEST_F(ColorThemeTest, BackgroundRecordedFromFillColourAndInherited)
{
    auto root = node();
    auto theme = quor::createColorTheme(0);
    root->setColorTheme(theme);
    theme->setBackgroundColor(0xFF202020);
    auto middle = child(root);
    auto leaf = child(middle);
    uint32_t word = 0;
    // Nothing recorded: the root's theme background all the way down.
    EXPECT_EQ(leaf->getColor(word), 0xFF202020u);

    // The fill has no alpha and is recorded as opaque 0xFF336699. That becomes the node's colour
    // and what the leaf inherits, while the node's own inherited colour still comes from the
    // root's theme.
    middle->setProperty(sym::kSym_fill_color, PropertyValue::setInteger(0x336699, 0));
    EXPECT_EQ(middle->recordBackgroundColor(), 0xFF336699u);
    EXPECT_EQ(middle->getColor(word), 0xFF336699u);
    EXPECT_EQ(leaf->getInheritedColor(word), 0xFF336699u);
    EXPECT_EQ(leaf->getColor(word), 0xFF336699u);
    EXPECT_EQ(middle->getInheritedColor(word), 0xFF202020u);

    // None is recorded as 0, and the leaf gets that 0; it does not fall through to the theme's
    // background.
    middle->setProperty(sym::kSym_fill_color, symbol(sym::kSym_none));
    EXPECT_EQ(middle->recordBackgroundColor(), 0u);
    EXPECT_EQ(leaf->getColor(word), 0u);

    // Auto takes the inherited background again, here 0xFF202020 from the root's theme.
    middle->setProperty(sym::kSym_fill_color, symbol(sym::kSym_auto));
    EXPECT_EQ(middle->recordBackgroundColor(), 0xFF202020u);

    // The own colour wins over the inherited one.
    leaf->setColor(0x11223344);
    EXPECT_EQ(leaf->getColor(word), 0x11223344u);
    EXPECT_EQ(leaf->getInheritedColor(word), 0xFF202020u);
}

TEST_F(ColorThemeTest, RecordedBackgroundGoesThroughTheContrastTheme)
{
    auto root = node();
    root->setColorTheme(quor::createColorTheme(2));  // dark background 0xFF121212
    auto leaf = child(root);
    // The fill equals the theme's background, a contrast ratio of 1. Recording has to move it to a
    // ratio of at least 1.99.
    leaf->setProperty(sym::kSym_fill_color, PropertyValue::setInteger(0x121212, 0));
    uint32_t adjusted = leaf->recordBackgroundColor();
    EXPECT_GE(quor::contrastRatio(adjusted, 0xFF121212), 1.99f);
}

TEST_F(ColorThemeTest, ARootWithoutThemeOrContextInheritsOpaqueWhite)
{
    ON_CALL(fakes.graphics, createColorTheme(0)).WillByDefault([](int32_t) { return quor::createColorTheme(0); });
    auto root = node();
    uint32_t word = 0;
    auto theme = root->getColorTheme();
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->getThemeId(), 0);
    EXPECT_EQ(root->getInheritedColor(word), 0xFFFFFFFFu);
    EXPECT_EQ(root->getColor(word), 0xFFFFFFFFu);
}

TEST_F(ColorThemeTest, ADeepChainInheritsItsBackground)
{
    auto root = node();
    // The colour is set on the root alone, so the answer has to come up through all 100000 levels.
    root->setColor(0xFF445566);
    quor::RenderPropertyListPtr leaf = root;
    for (int i = 0; i < 100000; ++i) leaf = child(leaf);
    uint32_t word = 0;
    EXPECT_EQ(leaf->getColor(word), 0xFF445566u);
    root->setColorTheme(quor::createColorTheme(3));
    // The root's pointer goes first, so that resetting the leaf is what tears down the whole
    // chain.
    root.reset();
    leaf.reset();
}

}  // namespace
