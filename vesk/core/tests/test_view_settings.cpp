/*
 * Pins the default values of ViewSettings and the way its comparison, copying and setters behave.
 * The first test fixes the state of a new object, and the other two start from that state. The
 * second applies one setter at a time to a fresh copy and expects comparison to notice it and
 * assignment to carry it over. The last marks the limit of colour comparison and shows that a
 * margin's number and unit are set together, for one side only.
 */
#include <Vesk/Core/ViewSettings.h>

#include <gtest/gtest.h>

using Vesk::Core::ViewSettings;
using Vesk::Types::Color;

TEST(VeskViewSettings, Defaults)
{
    ViewSettings s;
    EXPECT_EQ(600, s.getWidth());
    EXPECT_EQ(400, s.getHeight());
    EXPECT_EQ(4, s.getTextAlignment());
    EXPECT_EQ(0.0f, s.getLeftMargin());
    EXPECT_EQ(0.0f, s.getRightMargin());
    EXPECT_EQ(50.0f, s.getTopMargin());
    EXPECT_EQ(50.0f, s.getBottomMargin());
    EXPECT_EQ(0.0f, s.getLineSpacing());
    EXPECT_EQ(20.0f, s.getFontSize());
    EXPECT_EQ(4.0f, s.getMaxPageZoom());
    EXPECT_EQ(1.0f, s.getContentZoom());
    // The loop compares against plain 0, which is eUnitPixels: the last test expects that name for
    // the untouched bottom margin unit, which is 0 here.
    for (ViewSettings::ePropertyUnit u : {s.getLeftMarginUnit(), s.getRightMarginUnit(), s.getTopMarginUnit(),
                                          s.getBottomMarginUnit(), s.getLineSpacingUnit(), s.getFontSizeUnit()})
        EXPECT_EQ(0, u);
    EXPECT_EQ(0, s.getSectionLayoutMode());
    EXPECT_EQ(72.0f, s.getDPI());
    EXPECT_EQ("", s.getDefaultFontFace());
    EXPECT_EQ("", s.getDefaultSansSerifFontFace());
    EXPECT_EQ("", s.getDefaultMonospaceFontFace());
    EXPECT_EQ("", s.getDefaultFallbackFontFace());
    EXPECT_TRUE(s.getTextColor() == Color::s_black);
    EXPECT_TRUE(s.getBackgroundColor() == Color::s_white);
    EXPECT_TRUE(s.getLinkColor() == Color::s_blue);
    EXPECT_EQ(1, s.getColumnCount());
    EXPECT_EQ(0, s.getSpaceBetweenColumns());
    EXPECT_EQ(1.0f, s.getBackingScaleFactor());
    EXPECT_EQ(0, s.getTopTapThresholdForChrome());
    EXPECT_TRUE(s.getPageTransitionPluginStatus());
    EXPECT_TRUE(s.getMarginalPluginStatus());
    EXPECT_TRUE(s.getSelectionMode());
}

// Each entry makes one setter call that must leave the object different from the defaults. Several
// change only the unit: setLeftMargin(0.0f, eUnitEm) keeps the default number 0, so a comparison
// of numbers alone would miss it. 72.00001f is the next float above 72, so DPI has to be compared
// without a tolerance. A new setting needs its own entry, with a value that is not its default.
TEST(VeskViewSettings, EqualityCoversEveryField)
{
    // Lambdas without captures convert to this plain function pointer, so an entry must not
    // capture anything.
    typedef void (*Change)(ViewSettings&);
    Change const changes[] = {
        [](ViewSettings& s) { s.setWidth(601); },
        [](ViewSettings& s) { s.setHeight(1); },
        [](ViewSettings& s) { s.setTextAlignment(ViewSettings::eTextAlignJustify); },
        [](ViewSettings& s) { s.setLeftMargin(0.0f, ViewSettings::eUnitEm); },
        [](ViewSettings& s) { s.setRightMargin(1.0f, ViewSettings::eUnitPixels); },
        [](ViewSettings& s) { s.setTopMargin(50.0f, ViewSettings::eUnitPoints); },
        [](ViewSettings& s) { s.setBottomMargin(49.0f, ViewSettings::eUnitPixels); },
        [](ViewSettings& s) { s.setLineSpacing(0.0f, ViewSettings::eUnitEm); },
        [](ViewSettings& s) { s.setFontSize(20.0f, ViewSettings::eUnitPoints); },
        [](ViewSettings& s) { s.setMaxPageZoom(4.5f); },
        [](ViewSettings& s) { s.setContentZoom(1.0001f); },
        [](ViewSettings& s) { s.setSectionLayoutMode(ViewSettings::eSectionLayout2); },
        [](ViewSettings& s) { s.setDPI(72.00001f); },
        [](ViewSettings& s) { s.setDefaultFontFace("serif"); },
        [](ViewSettings& s) { s.setDefaultSansSerifFontFace("sans"); },
        [](ViewSettings& s) { s.setDefaultMonospaceFontFace("mono"); },
        [](ViewSettings& s) { s.setDefaultFallbackFontFace("fallback"); },
        [](ViewSettings& s) { s.setTextColor(Color(0.0f, 0.0f, 1e-6f, 1.0f)); },
        [](ViewSettings& s) { s.setBackgroundColor(Color::s_red); },
        [](ViewSettings& s) { s.setLinkColor(Color::s_green); },
        [](ViewSettings& s) { s.setColumnCount(2); },
        [](ViewSettings& s) { s.setSpaceBetweenColumns(3); },
        [](ViewSettings& s) { s.setBackingScaleFactor(2.0f); },
        [](ViewSettings& s) { s.setTopTapThresholdForChrome(5); },
        [](ViewSettings& s) { s.setPageTransitionPlugin(false); },
        [](ViewSettings& s) { s.setMarginalPlugin(false); },
        [](ViewSettings& s) { s.setSelectionMode(false); },
    };
    ViewSettings const base;
    int i = 0;
    for (Change change : changes) {
        // A fresh copy for each entry keeps the changes apart; on a shared object, the first
        // difference would hide a later setter that comparison ignores.
        ViewSettings copy(base);
        EXPECT_TRUE(copy == base);
        change(copy);
        // Both operators are checked, and the index in the message counts from 0, so "change 3" is
        // the left margin entry.
        EXPECT_TRUE(copy != base) << "change " << i;
        EXPECT_FALSE(copy == base) << "change " << i;
        // The target starts with defaults, so an assignment that skipped the changed field would
        // leave the default there and compare unequal.
        ViewSettings assigned;
        assigned = copy;
        EXPECT_TRUE(assigned == copy) << "change " << i;
        ++i;
    }
}

TEST(VeskViewSettings, ColourToleranceAndUnitsTravelWithNumbers)
{
    ViewSettings a, b;
    // A blue of 1e-8 still equals black's 0, while the 1e-6 in the previous test must not, so the
    // colour tolerance lies between the two.
    b.setTextColor(Color(0.0f, 0.0f, 1e-8f, 1.0f));
    EXPECT_TRUE(a == b);

    a.setTopMargin(12.5f, ViewSettings::eUnitPercentHeight);
    EXPECT_EQ(12.5f, a.getTopMargin());
    EXPECT_EQ(ViewSettings::eUnitPercentHeight, a.getTopMarginUnit());
    // The bottom margin shares the top margin's default of 50 pixels, so a setter writing to both
    // sides would show up here.
    EXPECT_EQ(ViewSettings::eUnitPixels, a.getBottomMarginUnit());
    EXPECT_EQ(50.0f, a.getBottomMargin());
    EXPECT_EQ(ViewSettings::eUnitPixels, a.getLeftMarginUnit());
}
