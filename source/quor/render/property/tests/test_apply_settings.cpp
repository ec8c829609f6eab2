// View settings written into a root render property list, and the style generation.
#include "PropertyFixture.h"

using quor_test::PropertyTest;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// Each test writes Settings objects into one root node through applySettings, passing the settings
// applied before as the second argument, or null the first time. The return value tells whether
// something visible changed, the property list shows what was written, and the style generation
// shows whether cached metrics were invalidated. The context supplies the book's default style,
// which a relative line height is measured against.
class ApplySettingsTest : public PropertyTest {
protected:
    void SetUp() override
    {
        // The base set-up starts the SDK and installs the fakes, so it has to run before the lists
        // below are created.
        PropertyTest::SetUp();
        context.defaultStyle = quorsdk::__PropertyList::create(nullptr);
        root = quor::__RenderPropertyList::create(nullptr);
        root->setContext(&context);
    }
    // The root keeps a plain pointer to this context. Declared first, the context is destroyed
    // after the root member.
    quor_test::TestContext context;
    quor::RenderPropertyListPtr root;
};

TEST_F(ApplySettingsTest, LineHeightFromTheDefaults)
{
    quor::Settings unset;
    ASSERT_FALSE(unset.lineHeight().isSet);
    EXPECT_TRUE(root->applySettings(unset, nullptr));
    PropertyValue lh = root->getProperty(sym::kSym_line_height);
    EXPECT_EQ(lh.getType(), static_cast<uint32_t>(sym::kFloatEm));
    EXPECT_FLOAT_EQ(lh.getFloat(), 1.3f);

    // A line height in lh multiplies the book's own: 1.5 lh x 1.2 em gives 1.8 em. The comparison
    // below allows a small tolerance because the product is rounded to float.
    context.defaultStyle->setProperty(sym::kSym_line_height, number(1.2, sym::kUnitEm), true);
    quor::Settings multiple;
    multiple.setLineHeight(1.5, quor::kSettingsLh);
    EXPECT_TRUE(root->applySettings(multiple, &unset));
    lh = root->getProperty(sym::kSym_line_height);
    EXPECT_EQ(lh.getType(), static_cast<uint32_t>(sym::kFloatEm));
    EXPECT_NEAR(lh.getFloat(), 1.8f, 1e-5);

    quor::Settings points;
    // An absolute unit bypasses the book's line height: 14 points stay 14 points although the book
    // still says 1.2 em.
    points.setLineHeight(14, quor::kSettingsPoint);
    root->applySettings(points, &multiple);
    lh = root->getProperty(sym::kSym_line_height);
    EXPECT_EQ(lh.getType(), static_cast<uint32_t>(sym::kFloatPoint));
    EXPECT_EQ(lh.getFloat(), 14.0f);
}

TEST_F(ApplySettingsTest, SizeColoursAndColumns)
{
    quor::Settings first;
    first.setWidth(800);
    first.setHeight(600);
    first.setTextColor(0xFF336699u);
    first.setMultiColumn(true);
    // The page margin arrives in the list as padding_left, with its number and unit kept.
    first.setMargin(quor::kMarginLeft, 5, quor::kSettingsPoint);
    first.setTextAlignment(1);
    EXPECT_TRUE(root->applySettings(first, nullptr));
    // The view width is stored twice, as the ordinary width and as the private view width, both as
    // plain integers.
    for (quorsdk::SymbolID id : {sym::kSym_width, sym::kSym_PRIVATE_view_width}) {
        PropertyValue v = root->getProperty(id);
        EXPECT_EQ(v.getType(), static_cast<uint32_t>(sym::kInt));
        EXPECT_EQ(v.getPayload(), 800);
    }
    EXPECT_EQ(root->getProperty(sym::kSym_PRIVATE_view_height).getPayload(), 600);
    // The colour word has its top bit set, so the payload is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(root->getProperty(sym::kSym_PRIVATE_ink_color).getPayload()), 0xFF336699u);
    EXPECT_EQ(root->getProperty(sym::kSym_column_count), PropertyValue::initSymbol(sym::kSym_auto));
    EXPECT_EQ(root->getProperty(sym::kSym_padding_left), number(5, sym::kUnitPoint));
    EXPECT_EQ(root->getProperty(sym::kSym_text_alignment), PropertyValue::initSymbol(sym::kSym_center));

    quor::Settings second = first;
    // Clearing a setting that was applied before must take its entry out of the list, or the old
    // ink colour would linger. Turning columns off instead writes an explicit count of 1 over the
    // former auto.
    second.clearTextColor();
    second.setMultiColumn(false);
    EXPECT_TRUE(root->applySettings(second, &first));
    EXPECT_FALSE(root->getPropertyList()->hasProperty(sym::kSym_PRIVATE_ink_color, false));
    EXPECT_EQ(root->getProperty(sym::kSym_column_count), PropertyValue::setInteger(1, sym::kUnitNone));
}

TEST_F(ApplySettingsTest, GenerationMovesOnceForMetricChanges)
{
    quor::Settings s;
    s.setWidth(800);
    s.setHeight(600);
    EXPECT_TRUE(root->applySettings(s, nullptr));

    quor::Settings same = s;
    // The counter is shared by the whole process and other tests move it too, so only differences
    // from this reading are meaningful.
    int32_t generation = quor::getStyleGeneration();
    EXPECT_FALSE(root->applySettings(same, &s));
    EXPECT_EQ(quor::getStyleGeneration(), generation);

    quor::Settings changed = s;
    // Four changes that affect metrics go in with one call, and the generation moves by 1, not 4,
    // so nodes drop their caches once.
    changed.setDpi(96);
    changed.setFontSize(14, quor::kSettingsPoint);
    changed.setLineHeight(20, quor::kSettingsPixels);
    changed.setDefaultFontFace("Georgia");
    EXPECT_TRUE(root->applySettings(changed, &s));
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);
    EXPECT_EQ(root->getProperty(sym::kSym_font_size), number(14, sym::kUnitPoint));
    EXPECT_STREQ(root->getProperty(sym::kSym_font_family).getCString(root->getStringTable()), "Georgia");

    quor::Settings themed = changed;
    // A new theme is visible, so the call returns true, but it leaves font metrics alone and the
    // generation stays put. The same holds for the content zoom and the style index set below.
    // Each step passes its predecessor as the previous settings, so just one difference is in play
    // at a time.
    themed.setColorTheme(std::make_shared<quor::IColorTheme>());
    EXPECT_TRUE(root->applySettings(themed, &changed));
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);

    quor::Settings zoomed = themed;
    zoomed.setContentZoom(2.0f);
    EXPECT_TRUE(root->applySettings(zoomed, &themed));
    quor::Settings indexed = zoomed;
    indexed.styleIndexSet().insert(4);
    EXPECT_TRUE(root->applySettings(indexed, &zoomed));
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);
}

TEST_F(ApplySettingsTest, RootListMergesTheBookStyle)
{
    context.defaultStyle->setProperty(sym::kSym_font_size, number(11, sym::kUnitPoint), true);
    // Nothing in these settings replaces the top margin, so the book's 3 survives the merge,
    // unlike the font size.
    context.defaultStyle->setProperty(sym::kSym_margin_top, number(3), true);
    quor::Settings s;
    s.setWidth(400);
    s.setHeight(300);
    quor::RenderPropertyListPtr made = quor::createRootPropertyList(s, &context);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getContext(), &context);
    EXPECT_TRUE(made->getProperty(sym::kSym_line_height_fit).isTrue());
    EXPECT_EQ(made->getProperty(sym::kSym_margin_top), number(3));
    // The settings' own size (the SDK default, 12 points) wins over the book's.
    EXPECT_EQ(made->getProperty(sym::kSym_font_size), number(12, sym::kUnitPoint));
    EXPECT_EQ(made->getProperty(sym::kSym_width).getPayload(), 400);
}

}  // namespace
