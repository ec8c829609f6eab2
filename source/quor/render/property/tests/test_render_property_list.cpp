// Render property lists: lookups, the border and colour rules, cached font metrics and the
// style generation.
#include "PropertyFixture.h"
#include "SymbolTable.h"

using quor_test::PropertyTest;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

// One count of live fonts is shared by the tests of this program, so a test compares it with the
// value at its start and not with zero.
int quor_test::SizedFont::alive = 0;

namespace {

TEST_F(PropertyTest, AFreshListIsUnsetWithRootFontSizeTwelve)
{
    auto n = node();
    for (quorsdk::SymbolID id : {sym::kSym_font_size, sym::kSym_line_height, sym::kSym_margin_top, sym::kSym_language,
                                 sym::kSym_fill_color, sym::kSym_width})
        EXPECT_TRUE(n->getProperty(id).isUnset()) << id;
    EXPECT_EQ(n->getRootFontSize(), 12.0f);
    // The reference width follows the root font size: 12 times 11.93 is about 143.16.
    EXPECT_FLOAT_EQ(n->getReferenceWidth(), 12.0f * 11.93f);

    quor_test::TestContext context;
    context.settings.reset(new quor::Settings);
    // Ten points at 144 dpi are 10 * 144 / 72 = 20 pixels. The node takes both the dpi and the
    // root font size from the settings of its context.
    context.settings->setDpi(144);
    context.settings->setFontSize(10, quor::kSettingsPoint);
    auto withSettings = node();
    withSettings->setContext(&context);
    EXPECT_EQ(withSettings->getRootFontSize(), 20.0f);
    EXPECT_EQ(withSettings->getDpi(), 144);
}

TEST_F(PropertyTest, MakeSharedMirrorsTheSdkChain)
{
    auto top = quorsdk::__PropertyList::create(nullptr);
    auto middle = quorsdk::__PropertyList::create(nullptr);
    auto bottom = quorsdk::__PropertyList::create(nullptr);
    // The SDK lists are linked by hand and only the bottom one is passed on. makeShared has to
    // follow the parent links itself and build one render node per list, up to a top node without
    // a parent.
    middle->parent = top;
    bottom->parent = middle;
    quor_test::TestContext context;
    auto n = quor::__RenderPropertyList::makeShared(&context, bottom);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->getPropertyList(), bottom);
    ASSERT_TRUE(n->getParent());
    EXPECT_EQ(n->getParent()->getPropertyList(), middle);
    ASSERT_TRUE(n->getParent()->getParent());
    EXPECT_EQ(n->getParent()->getParent()->getPropertyList(), top);
    EXPECT_FALSE(n->getParent()->getParent()->getParent());
    // The context reaches the topmost node too, not just the one that was asked for.
    EXPECT_EQ(n->getParent()->getParent()->getContext(), &context);
    // A null SDK list gives a null node, not an empty one.
    EXPECT_FALSE(quor::__RenderPropertyList::makeShared(&context, quorsdk::SharedPtr<quorsdk::__PropertyList>()));
}

TEST_F(PropertyTest, CloneKeepsTheDpiAndResetsTheMetrics)
{
    auto parent = node();
    auto n = child(parent);
    n->setProperty(sym::kSym_font_size, number(10, sym::kUnitPoint));
    n->setDpi(144);
    // Ten points at 144 dpi give 20. Asking here also resolves the original's font, so the clone
    // has a cached font it could wrongly share.
    EXPECT_EQ(n->getFontSize(), 20.0f);
    auto copy = n->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getDpi(), 144);
    EXPECT_EQ(n->createChild()->getDpi(), 144);
    EXPECT_EQ(copy->getParent(), parent);
    // The clone has an SDK list of its own under the same parent list. Without that, the new size
    // set on the clone below would also change the original.
    EXPECT_NE(copy->getPropertyList(), n->getPropertyList());
    EXPECT_EQ(copy->getPropertyList()->parent, parent->getPropertyList());
    EXPECT_NE(copy->getFontInstance(), n->getFontInstance());  // resolved afresh
    EXPECT_EQ(copy->getFontSize(), 20.0f);
    // Twenty points at 144 dpi are 40 pixels, while the original stays at 20.
    copy->setProperty(sym::kSym_font_size, number(20, sym::kUnitPoint));
    EXPECT_EQ(copy->getFontSize(), 40.0f);
    EXPECT_EQ(n->getFontSize(), 20.0f);
}

TEST_F(PropertyTest, MoveBoxPropertiesMovesOnlyOwnEntries)
{
    auto parent = node();
    // The padding sits on the parent, so a move that looked entries up through inheritance would
    // wrongly carry it over or take it from the parent.
    parent->setProperty(sym::kSym_padding_left, number(4));
    auto from = child(parent);
    from->setProperty(sym::kSym_fill_color, PropertyValue::setInteger(0x123456, 0));
    from->setProperty(sym::kSym_margin_top, number(7));
    // The font size is not a box property: it has to stay behind, and it does not make the source
    // count as holding box properties after the move.
    from->setProperty(sym::kSym_font_size, number(9));
    auto to = node();
    EXPECT_TRUE(from->holdsBoxProperties());
    EXPECT_FALSE(to->holdsBoxProperties());
    to->moveBoxProperties(from);
    EXPECT_TRUE(to->holdsBoxProperties());
    // Entries of the parent are not the node's own.
    EXPECT_FALSE(from->holdsBoxProperties());
    EXPECT_EQ(to->getProperty(sym::kSym_fill_color).getPayload(), 0x123456);
    EXPECT_EQ(to->getProperty(sym::kSym_margin_top).getFloat(), 7.0f);
    EXPECT_FALSE(to->getPropertyList()->hasProperty(sym::kSym_padding_left, false));
    EXPECT_FALSE(to->getPropertyList()->hasProperty(sym::kSym_font_size, false));
    EXPECT_FALSE(from->getPropertyList()->hasProperty(sym::kSym_fill_color, false));
    EXPECT_FALSE(from->getPropertyList()->hasProperty(sym::kSym_margin_top, false));
    EXPECT_TRUE(from->getPropertyList()->hasProperty(sym::kSym_font_size, false));
    EXPECT_TRUE(parent->getPropertyList()->hasProperty(sym::kSym_padding_left, false));
    // A null source has to be accepted.
    to->moveBoxProperties(quor::RenderPropertyListPtr());
}

TEST_F(PropertyTest, FontSizeUnits)
{
    // A root whose font is already resolved at 20, holding 1.5em itself.
    auto root = node();
    // If the root's size were computed from this entry, it would differ from 20. The answer 20
    // shows that the font given to initMetrics is what counts.
    root->setProperty(sym::kSym_font_size, number(1.5, sym::kUnitEm));
    quor_test::SizedFont *twenty = new quor_test::SizedFont(20);
    root->initMetrics(twenty, 24, false);
    // The test gives up its own reference; from here on the list keeps the font.
    twenty->release();
    EXPECT_EQ(root->getFontSize(), 20.0f);

    auto own = child(root);
    own->setProperty(sym::kSym_font_size, number(1.5, sym::kUnitEm));
    // An em is measured against the parent's resolved size: 1.5 * 20 = 30.
    EXPECT_EQ(own->getFontSize(), 30.0f);
    auto inherited = child(root);
    // The child inherits the resolved 20 and not the entry of 1.5em, which would be applied a
    // second time and give 30.
    EXPECT_EQ(inherited->getFontSize(), 20.0f);

    auto sixteen = node();
    sixteen->setProperty(sym::kSym_font_size, number(16));
    auto percent = child(sixteen);
    percent->setProperty(sym::kSym_font_size, number(150, sym::kUnitPercent));
    // A percentage also refers to the parent's size: 150 percent of 16 is 24.
    EXPECT_EQ(percent->getFontSize(), 24.0f);

    auto rem = node();
    rem->setProperty(sym::kSym_font_size, number(2, sym::kUnitRem));
    // A rem refers to the root font size, 12 without settings, so 2rem is 24.
    EXPECT_EQ(rem->getFontSize(), 24.0f);
}

TEST_F(PropertyTest, FontScaleEntersTwiceOnTheComputedPath)
{
    auto n = node();
    n->setProperty(sym::kSym_font_size, number(10, sym::kUnitPoint));
    n->setProperty(sym::kSym_font_scale, PropertyValue::setInteger(2, 0));
    n->setDpi(72);
    // Ten points at 72 dpi are 10 pixels, and the scale of 2 is applied twice: 10 * 2 * 2 = 40.
    EXPECT_EQ(n->computeFontSize(), 40.0);
    // Through the font system the scale counts once.
    auto m = node();
    m->setProperty(sym::kSym_font_size, number(10, sym::kUnitPoint));
    m->setProperty(sym::kSym_font_scale, PropertyValue::setInteger(2, 0));
    EXPECT_EQ(m->getFontSize(), 20.0f);

    // Scaled with an image: divided by the parent image's scale only when switched off.
    m->setProperty(sym::kSym_PRIVATE_parent_image_scale, number(4));
    // With no scale_with_image entry the parent image's scale of 4 is left out, just as when the
    // entry is true.
    EXPECT_EQ(m->computeFontScale(), 2.0);
    m->setProperty(sym::kSym_scale_with_image, PropertyValue::makeTrue());
    EXPECT_EQ(m->computeFontScale(), 2.0);
    m->setProperty(sym::kSym_scale_with_image, PropertyValue::makeFalse());
    // Switched off, the font scale is divided by the image's: 2 / 4 = 0.5.
    EXPECT_EQ(m->computeFontScale(), 0.5);
    // A parent image scale of 0 must not be divided by; the plain font scale of 2 is answered.
    m->setProperty(sym::kSym_PRIVATE_parent_image_scale, number(0));
    EXPECT_EQ(m->computeFontScale(), 2.0);
}

TEST_F(PropertyTest, DpiChangesMoveTheGenerationAndNodesRefresh)
{
    auto n = node();
    n->setProperty(sym::kSym_font_size, number(10, sym::kUnitPoint));
    auto other = node();
    other->setProperty(sym::kSym_font_size, number(10, sym::kUnitPoint));
    other->setDpi(144);
    // Both nodes are asked before the change so that their metrics are cached and the refresh
    // afterwards can be seen.
    EXPECT_EQ(n->getFontSize(), 10.0f);
    EXPECT_EQ(other->getFontSize(), 20.0f);
    int32_t generation = quor::getStyleGeneration();
    // Setting the dpi a node already has must not move the generation, since a move makes other
    // nodes refresh as well.
    n->setDpi(n->getDpi());
    EXPECT_EQ(quor::getStyleGeneration(), generation);
    // Set after the first asks, so that only later font lookups count. Two are allowed, one for
    // each node; the third ask below has to be served from the cache.
    EXPECT_CALL(fakes.fonts, getFontInstance(::testing::_)).Times(2);
    n->setDpi(144);
    // The generation is shared by all nodes. The other node looks its font up again although its
    // own dpi and size stay the same.
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);
    EXPECT_EQ(n->getFontSize(), 20.0f);
    EXPECT_EQ(other->getFontSize(), 20.0f);  // refreshed too
    EXPECT_EQ(other->getFontSize(), 20.0f);  // once
}

TEST_F(PropertyTest, FontInstancesAreReleased)
{
    int before = quor_test::SizedFont::alive;
    {
        // The nodes live in a block of their own, so that they are gone before the live fonts are
        // counted again.
        auto a = node();
        auto b = node();
        a->setProperty(sym::kSym_font_size, number(12));
        b->setProperty(sym::kSym_font_size, number(12));
        EXPECT_TRUE(quor::__RenderPropertyList::sameFont(*a, *b));
        // Taking over the metrics twice must not add a reference twice. The shared font ends with
        // a count of 2, one for each node.
        b->copyMetrics(*a);
        b->assignMetrics(*a);
        EXPECT_EQ(a->getFontInstance(), b->getFontInstance());
        EXPECT_EQ(a->getFontInstance()->getReferenceCount(), 2);
        // A new size on one node is enough for the two to stop counting as the same font.
        a->setProperty(sym::kSym_font_size, number(14));
        EXPECT_FALSE(quor::__RenderPropertyList::sameFont(*a, *b));
    }
    EXPECT_EQ(quor_test::SizedFont::alive, before);
}

TEST_F(PropertyTest, LineHeightRules)
{
    auto twenty = node();
    twenty->setProperty(sym::kSym_font_size, number(20));
    twenty->setProperty(sym::kSym_line_height, number(150, sym::kUnitPercent));
    // A percentage refers to the node's own font size: 150 percent of 20 is 30.
    EXPECT_EQ(twenty->getLineHeight(), 30.0f);
    auto inheritsPercent = child(twenty);
    EXPECT_EQ(inheritsPercent->getLineHeight(), 30.0f);

    auto points = node();
    points->setDpi(144);
    points->setProperty(sym::kSym_font_size, number(12));
    points->setProperty(sym::kSym_line_height, number(10, sym::kUnitPoint));
    // The line height in points is scaled by the dpi, 10 * 144 / 72 = 20, while the font size of
    // 12 without a unit is not.
    EXPECT_EQ(points->getLineHeight(), 20.0f);

    auto automatic = node();
    automatic->setProperty(sym::kSym_font_size, number(16));
    automatic->setProperty(sym::kSym_line_height, symbol(sym::kSym_auto));
    EXPECT_EQ(automatic->getLineHeight(), 21.0f);
    EXPECT_TRUE(automatic->isLineHeightAuto());

    auto ten = node();
    ten->setProperty(sym::kSym_line_height, number(10));
    auto fitted = child(ten);
    fitted->setProperty(sym::kSym_font_size, number(16));
    // An inherited line height is kept from falling below 1.2 times the font size. The 10 from the
    // parent is too small for size 16, so the floor 16 * 1.2 = 19.2 applies and is answered as the
    // whole number 19.
    EXPECT_EQ(fitted->getLineHeight(), 19.0f);  // floor 19.2
    ten->setProperty(sym::kSym_font_size, number(16));
    EXPECT_EQ(ten->getLineHeight(), 16.0f);     // set here: the floor is the font size

    auto lh = node();
    lh->setProperty(sym::kSym_font_size, number(16));
    // A line height given in lh cannot be measured against itself. Without a default style, 1lh
    // comes out as the font size, 16.
    lh->setProperty(sym::kSym_line_height, number(1, sym::kUnitLh));
    EXPECT_EQ(lh->getLineHeight(), 16.0f);
    quor_test::TestContext context;
    context.defaultStyle = quorsdk::__PropertyList::create(nullptr);
    context.defaultStyle->setProperty(sym::kSym_line_height, number(1.5), true);
    lh->setContext(&context);
    // With a context, the default style's line height is the measure: 1.5 times the font size 16
    // is 24.
    EXPECT_EQ(lh->computeLhUnit(1), 24.0);
}

TEST_F(PropertyTest, BorderWeightsFollowTheirStyle)
{
    auto n = node();
    // Entries are written straight into the map, without setProperty, so that the rule is seen at
    // work when a weight is read. The stored weight stays 3 throughout; only the answer changes.
    auto &own = n->getPropertyList()->properties;
    own[sym::kSym_border_weight_left] = number(3);
    own[sym::kSym_border_style_left] = symbol(sym::kSym_none);
    own[sym::kSym_border_style] = symbol(sym::kSym_solid);
    // The left style is none but the general style is solid, and one visible style is enough for
    // the weight to stand.
    EXPECT_EQ(n->getProperty(sym::kSym_border_weight_left).getFloat(), 3.0f);
    own[sym::kSym_border_style] = symbol(sym::kSym_none);
    // Now both styles are none, so the read gives a value of type 256 holding 0 in place of the
    // stored 3.
    PropertyValue zero = n->getProperty(sym::kSym_border_weight_left);
    EXPECT_EQ(zero.getType(), 256u);
    EXPECT_EQ(zero.getFloat(), 0.0f);
    // The other way round works too: a solid left style keeps the weight although the general
    // style is none.
    own[sym::kSym_border_style_left] = symbol(sym::kSym_solid);
    EXPECT_EQ(n->getProperty(sym::kSym_border_weight_left).getFloat(), 3.0f);
    EXPECT_EQ(n->getProperty(sym::kSym_border_weight_top).getFloat(), 0.0f);  // no style at all
}

TEST_F(PropertyTest, SettledValuesAreWhatGetPropertyAnswers)
{
    // The table below rests on these two facts; if the symbol table changed, its expectations
    // would no longer fit, so the test stops here.
    ASSERT_FALSE(quorsdk::SymbolTable::isInheritable(sym::kSym_margin_top));
    ASSERT_TRUE(quorsdk::SymbolTable::isInheritable(sym::kSym_font_size));
    auto parent = node();
    parent->setProperty(sym::kSym_font_size, number(20));
    auto n = child(parent);
    auto &own = n->getPropertyList()->properties;
    own[sym::kSym_margin_left] = number(4);
    own[sym::kSym_margin_right] = symbol(sym::kSym_inherit);
    auto lone = node();
    lone->getPropertyList()->properties[sym::kSym_border_style_left] = symbol(sym::kSym_solid);
    lone->getPropertyList()->properties[sym::kSym_border_weight_left] = number(2);
    // One lookup and whether settledValue is expected to answer it. A null answer is valid and
    // means that the value has to be read with getProperty.
    struct Case {
        quor::RenderPropertyListPtr list;
        quorsdk::SymbolID id;
        bool settled;
    };
    const Case cases[] = {
        {n, sym::kSym_margin_top, true},            // absent and not inherited
        {n, sym::kSym_margin_left, false},          // an own value
        {n, sym::kSym_margin_right, false},         // inherit
        {n, sym::kSym_font_size, false},            // inherited from the parent
        {lone, sym::kSym_font_size, true},          // nothing above
        {lone, sym::kSym_border_weight_top, true},  // no style: 0
        {lone, sym::kSym_border_weight_left, false},
    };
    // The fallback 7 differs from the 0 of a border without a style, so the two kinds of settled
    // answer cannot be confused.
    const PropertyValue fallback = number(7);
    for (const Case &c : cases) {
        const PropertyValue *settled = c.list->settledValue(c.id, fallback);
        EXPECT_EQ(settled != nullptr, c.settled) << c.id;
        if (!settled) continue;
        // A settled answer has to agree with getProperty for the same fallback, in type as well as
        // in value. Otherwise a caller would get different results depending on which of the two
        // it asks.
        const PropertyValue read = c.list->getProperty(c.id, fallback);
        EXPECT_EQ(settled->getType(), read.getType()) << c.id;
        EXPECT_EQ(settled->getFloat(), read.getFloat()) << c.id;
    }
}

TEST_F(PropertyTest, ColoursAndShadows)
{
    auto n = node();
    // Zero alpha becomes opaque and any other alpha is kept, so 0x80FF0000 stays as it is. The
    // number 255.7 is cut to 255, which is 0xFF in the blue byte and opaque. None gives 0, and a
    // value that is no colour, such as true, gives opaque black.
    struct Case {
        PropertyValue value;
        uint32_t expected;
    } cases[] = {
        {PropertyValue::setInteger(0x00FF00, 0), 0xFF00FF00u},
        {PropertyValue::setInteger(static_cast<int32_t>(0x80FF0000u), 0), 0x80FF0000u},
        {symbol(sym::kSym_none), 0u},
        {number(255.7), 0xFF0000FFu},
        {PropertyValue::makeTrue(), 0xFF000000u},
    };
    for (const Case &c : cases) {
        n->setProperty(sym::kSym_fill_color, c.value);
        EXPECT_EQ(n->getColor(sym::kSym_fill_color, PropertyValue()), c.expected);
    }
    // With neither an entry nor a usable fallback the answer is opaque black.
    EXPECT_EQ(n->getColor(sym::kSym_text_background_color, PropertyValue()), 0xFF000000u);

    quor::Shadow shadow;
    // With nothing set there is still a shadow, because the default blur of 0.5 is not zero.
    EXPECT_TRUE(n->getShadow(shadow));
    EXPECT_EQ(shadow.blur, 0.5f);
    EXPECT_EQ(shadow.color, 0x55000000u);
    // Without blur and without offsets nothing of a shadow would show, so there is none. One
    // offset, set next, is enough to bring it back.
    n->setProperty(sym::kSym_blur, number(0));
    EXPECT_FALSE(n->getShadow(shadow));
    n->setProperty(sym::kSym_vertical_offset, number(2));
    EXPECT_TRUE(n->getShadow(shadow));
    n->setProperty(sym::kSym_color, PropertyValue::setInteger(0, 0));
    EXPECT_TRUE(n->getShadow(shadow));  // a zero alpha counts as opaque
    n->setProperty(sym::kSym_color, symbol(sym::kSym_none));
    EXPECT_FALSE(n->getShadow(shadow));
}

TEST_F(PropertyTest, RebaseKeepsOwnEntriesOverTheBase)
{
    auto base = quorsdk::__PropertyList::create(nullptr);
    base->setProperty(sym::kSym_margin_top, number(1), true);
    base->setProperty(sym::kSym_font_size, number(10), true);
    auto n = node();
    n->setProperty(sym::kSym_font_size, number(12));
    // The node's own 12 wins over the base's 10, and the margin it lacks comes from the base. The
    // base itself is neither adopted nor changed, so other users of it see no difference.
    n->rebase(base);
    EXPECT_NE(n->getPropertyList(), base);
    EXPECT_EQ(n->getProperty(sym::kSym_font_size), number(12));
    EXPECT_EQ(n->getProperty(sym::kSym_margin_top), number(1));
    EXPECT_EQ(base->getProperty(sym::kSym_font_size), number(10));
    // The margin taken from the base is now an entry of the node and can be removed once; the
    // second call finds nothing and says so.
    EXPECT_TRUE(n->removeProperty(sym::kSym_margin_top));
    EXPECT_FALSE(n->removeProperty(sym::kSym_margin_top));
}

// The cached font size and line height follow what they are computed from: a new parent,
// a rebase, a merge and an own value each give the new value on the next ask.
TEST_F(PropertyTest, CachedMetricsFollowTheParentTheBaseAndOwnValues)
{
    auto small = node();
    small->setProperty(sym::kSym_font_size, number(10));
    small->setProperty(sym::kSym_line_height, number(12));
    auto large = node();
    large->setProperty(sym::kSym_font_size, number(20));
    large->setProperty(sym::kSym_line_height, number(30));

    auto n = child(small);
    // These first asks fill the cache. Without them the values after setParent would be computed
    // fresh and a stale cache would go unnoticed.
    EXPECT_EQ(n->getFontSize(), 10.0f);
    EXPECT_EQ(n->getLineHeight(), 12.0f);
    n->setParent(large);
    EXPECT_EQ(n->getFontSize(), 20.0f);
    EXPECT_EQ(n->getLineHeight(), 30.0f);
    n->setParent(large);  // the same parent keeps the cache
    EXPECT_EQ(n->getFontSize(), 20.0f);
    // Without a parent nothing supplies the 30 any more, so the cached value must not survive.
    n->setParent(nullptr);
    EXPECT_NE(n->getLineHeight(), 30.0f);

    auto base = quorsdk::__PropertyList::create(nullptr);
    base->setProperty(sym::kSym_font_size, number(16), true);
    base->setProperty(sym::kSym_line_height, number(40), true);
    auto rebased = child(small);
    // Asked before the rebase for the same reason: the 12 from the parent is cached and has to
    // give way to the base's 40.
    EXPECT_EQ(rebased->getLineHeight(), 12.0f);
    rebased->rebase(base);
    EXPECT_EQ(rebased->getFontSize(), 16.0f);
    EXPECT_EQ(rebased->getLineHeight(), 40.0f);

    auto merged = child(small);
    EXPECT_EQ(merged->getFontSize(), 10.0f);
    // The merged entry becomes the node's own and so wins over the 10 inherited from the parent.
    merged->mergeProperties(base.get());
    EXPECT_EQ(merged->getFontSize(), 16.0f);
    merged->setProperty(sym::kSym_line_height, number(50));
    EXPECT_EQ(merged->getLineHeight(), 50.0f);
}

TEST_F(PropertyTest, XHeightZeroWidthAndLocaleComeFromTheFontSystem)
{
    auto n = node();
    n->setProperty(sym::kSym_font_size, number(20));
    EXPECT_EQ(n->getExSize(false), -1.0f);  // no font yet and no refresh allowed
    EXPECT_EQ(n->getExSize(true), 10.0f);
    // The ask before this one was allowed to refresh and left a font behind, so an answer now
    // comes without permission to refresh.
    EXPECT_EQ(n->computeChSize(false), 11.0f);

    // The test only compares these two pointers, so all they need is to be different.
    auto english = reinterpret_cast<const quor::LanguageOptions *>(0x10);
    auto german = reinterpret_cast<const quor::LanguageOptions *>(0x20);
    // Each language may be looked up once. A second lookup would fail the test, so the second
    // getLocale has to come from the cache. The first node has no language set and falls back to
    // "en".
    EXPECT_CALL(fakes.fonts, findLanguage(::testing::StrEq("en"))).WillOnce(::testing::Return(english));
    EXPECT_CALL(fakes.fonts, findLanguage(::testing::StrEq("de"))).WillOnce(::testing::Return(german));
    EXPECT_EQ(n->getLocale(), english);
    EXPECT_EQ(n->getLocale(), english);  // cached
    auto d = node();
    d->setProperty(sym::kSym_language, PropertyValue::makeString(d->getStringTable(), "de", -1));
    EXPECT_EQ(d->getLocale(), german);
}

TEST(OrderedListStyles, NumericRomanAndAlpha)
{
    EXPECT_FALSE(quor::isOrderedListStyle(342));
    // The ordered styles are the ids 343 to 347, both included; the neighbours 342 and 348 check
    // the two ends.
    for (quorsdk::SymbolID s = 343; s <= 347; ++s) EXPECT_TRUE(quor::isOrderedListStyle(s));
    EXPECT_FALSE(quor::isOrderedListStyle(348));
}

}  // namespace
