// View settings: defaults, validity, unit conversions and zoom accessors.
#include <gtest/gtest.h>

#include <functional>

#include "BookFactory.h"
#include "interface/Settings.h"
#include "services/testing/FakeServices.h"

namespace {

// Width and height are the two values a fresh Settings lacks, so with both set any later refusal
// by isValid comes from the one change a table row makes.
quor::Settings validLandscapeSettings()
{
    quor::Settings s;
    s.setWidth(800);
    s.setHeight(600);
    return s;
}

TEST(Settings, ValidityTable)
{
    quor::Settings fresh;
    EXPECT_FALSE(fresh.isValid());
    fresh.setWidth(800);
    EXPECT_FALSE(fresh.isValid());
    fresh.setHeight(600);
    EXPECT_TRUE(fresh.isValid());

    // Each row makes a single change. Several rows sit in pairs on either side of a limit:
    // alignment 3 passes and 4 fails, margin 0 passes and -1 fails, and a maximum page zoom must
    // be above 1.0, not equal to it.
    struct Case {
        const char *what;
        std::function<void(quor::Settings &)> change;
        bool valid;
    } cases[] = {
        {"width 0", [](quor::Settings &s) { s.setWidth(0); }, false},
        {"height -1", [](quor::Settings &s) { s.setHeight(-1); }, false},
        {"dpi 0", [](quor::Settings &s) { s.setDpi(0); }, false},
        {"fontSize 0", [](quor::Settings &s) { s.setFontSize(0, quor::kSettingsPoint); }, false},
        {"lineHeight 0", [](quor::Settings &s) { s.setLineHeight(0, quor::kSettingsLh); }, false},
        {"alignment 4", [](quor::Settings &s) { s.setTextAlignment(4); }, false},
        {"alignment 3", [](quor::Settings &s) { s.setTextAlignment(3); }, true},
        {"margin -1", [](quor::Settings &s) { s.setMargin(quor::kMarginTop, -1, quor::kSettingsPixels); }, false},
        {"margin 0", [](quor::Settings &s) { s.setMargin(quor::kMarginTop, 0, quor::kSettingsPixels); }, true},
        {"maxPageZoom 1.0", [](quor::Settings &s) { s.setMaxPageZoom(1.0f); }, false},
        {"maxPageZoom 1.01", [](quor::Settings &s) { s.setMaxPageZoom(1.01f); }, true},
        {"contentZoom 0", [](quor::Settings &s) { s.setContentZoom(0.0f); }, false},
    };
    // A new object for each row keeps one row's bad value from failing the next; the label names
    // the row when a check fails.
    for (const Case &c : cases) {
        quor::Settings s = validLandscapeSettings();
        c.change(s);
        EXPECT_EQ(s.isValid(), c.valid) << c.what;
    }
    // A margin index of 4 is refused by the setter itself, through its return value, rather than
    // left for isValid to find.
    EXPECT_FALSE(quor::Settings().setMargin(4, 1, 0));
}

TEST(Settings, DefaultsAndSharedMembersOfACopy)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    auto theme = std::make_shared<quor::IColorTheme>();
    // The answer is prepared before the Settings is built, so it is in place whether the theme is
    // fetched at construction or later.
    ON_CALL(fakes.graphics, createColorTheme(0)).WillByDefault(::testing::Return(theme));
    quor::Settings s;
    EXPECT_EQ(s.getDpi(), 72);
    EXPECT_TRUE(s.getPreloading());
    EXPECT_FALSE(s.getAdaptiveLayout());
    EXPECT_EQ(s.textColor().value, 0xFF000000u);
    // The colour reads as opaque black although nobody set it, so callers must look at isSet to
    // tell a default from a choice.
    EXPECT_FALSE(s.textColor().isSet);
    EXPECT_EQ(s.colorTheme(), theme);
    float zoom = 0;
    EXPECT_TRUE(s.getMaxPageZoom(zoom));
    EXPECT_EQ(zoom, 4.0f);

    EXPECT_EQ(s.setHighlightStyle(2, quorsdk::SharedPtr<quorsdk::__PropertyList>()), 1001);
    quor::Settings copy = s;
    EXPECT_EQ(copy.colorTheme(), s.colorTheme());
    EXPECT_EQ(copy.highlightStyles(), s.highlightStyles());
    // Both objects hold the same container: the style set through the copy raises the size seen
    // through s to 2. Clearing the copy's styles afterwards must still leave s holding a
    // container.
    copy.setHighlightStyle(3, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    EXPECT_EQ(s.highlightStyles()->size(), 2u);
    copy.clearHighlightStyles();
    EXPECT_TRUE(s.highlightStyles());
}

TEST(Settings, TheSdkDefaultStyleGivesFontSizeAndAlignment)
{
    // The library must be up before a Settings is built to read its default style, and the inner
    // block destroys that Settings before terminate runs.
    quorsdk::BookFactory::initialize();
    {
        quor::Settings s;
        ASSERT_TRUE(s.fontSize().isSet);
        EXPECT_EQ(s.fontSize().value.unit, quor::kSettingsPoint);
        EXPECT_EQ(s.fontSize().value.value, 12.0);
        EXPECT_FALSE(s.lineHeight().isSet);  // the default is the symbol auto
        ASSERT_TRUE(s.textAlignment().isSet);
        EXPECT_EQ(s.textAlignment().value, 3);
    }
    quorsdk::BookFactory::terminate();
}

TEST(Settings, Conversions)
{
    quor::Settings s;
    s.setFontSize(12, quor::kSettingsPoint);
    // The dpi changes after the font size was set and still counts, so the size is converted when
    // read: 12 * 144 / 72 = 24 pixels.
    s.setDpi(144);
    double out = 0;
    ASSERT_TRUE(s.getFontSize(quor::kSettingsPixels, out));
    EXPECT_DOUBLE_EQ(out, 24);
    ASSERT_TRUE(s.getFontSize(quor::kSettingsPoint, out));
    EXPECT_DOUBLE_EQ(out, 12);

    s.setDpi(96);
    ASSERT_TRUE(s.convertToPixels(quor::kSettingsPoint, 12, out));
    EXPECT_DOUBLE_EQ(out, 16);
    ASSERT_TRUE(s.convertFromPixels(quor::kSettingsPoint, 16, out));
    EXPECT_DOUBLE_EQ(out, 12);

    s.setWidth(800);
    // Vw is a hundredth of the width: 10 * 800 / 100 = 80, and after the width changes 50 gives
    // 512 of 1024.
    ASSERT_TRUE(s.convertToPixels(quor::kSettingsVw, 10, out));
    EXPECT_DOUBLE_EQ(out, 80);
    ASSERT_TRUE(s.convertFromPixels(quor::kSettingsVw, 80, out));
    EXPECT_DOUBLE_EQ(out, 10);
    s.setWidth(1024);
    ASSERT_TRUE(s.convertLength(50, quor::kSettingsVw, out, quor::kSettingsPixels));
    EXPECT_DOUBLE_EQ(out, 512);
    ASSERT_TRUE(s.convertLength(512, quor::kSettingsPixels, out, quor::kSettingsVw));
    EXPECT_DOUBLE_EQ(out, 50);

    // The -7 is a marker: a refused conversion must leave the output as it was.
    out = -7;
    EXPECT_FALSE(s.convertToPixels(quor::kSettingsLh, 1, out));
    EXPECT_FALSE(s.convertFromPixels(quor::kSettingsLh, 1, out));
    EXPECT_FALSE(s.convertToPixels(9, 1, out));
    EXPECT_EQ(out, -7);
    // Equal units on both sides pass the number through, even for lh, which has just been refused
    // as a conversion to pixels.
    EXPECT_TRUE(s.convertLength(3, quor::kSettingsLh, out, quor::kSettingsLh));
    EXPECT_EQ(out, 3);
    EXPECT_FALSE(s.convertToPixels(quor::kSettingsVh, 1, out));  // no height
}

TEST(Settings, ConversionsRefuseBasesNotAboveZero)
{
    quor::Settings s;
    double out = -7;
    // Each base is zero or negative here. Dividing by a zero dpi or width would give no usable
    // length, so both directions must refuse and leave the marker alone.
    s.setDpi(0);
    s.setWidth(0);
    s.setHeight(-5);
    EXPECT_FALSE(s.convertToPixels(quor::kSettingsPoint, 1, out));
    EXPECT_FALSE(s.convertFromPixels(quor::kSettingsPoint, 1, out));
    EXPECT_FALSE(s.convertFromPixels(quor::kSettingsVw, 1, out));
    EXPECT_FALSE(s.convertToPixels(quor::kSettingsVh, 1, out));
    EXPECT_EQ(out, -7);
}

TEST(Settings, AFontSizeInEmCountsAgainstTwelve)
{
    quor::Settings s;
    s.setFontSize(2, quor::kSettingsEm);
    double out = 0;
    // The font size's own em counts against 12, giving 2 * 12 = 24 pixels at the default 72 dpi.
    // Other em lengths then count against that 24: 1.5 em is 36, and 48 pixels are 2 em.
    ASSERT_TRUE(s.getFontSize(quor::kSettingsPixels, out));
    EXPECT_DOUBLE_EQ(out, 24);
    ASSERT_TRUE(s.convertToPixels(quor::kSettingsEm, 1.5, out));
    EXPECT_DOUBLE_EQ(out, 36);
    ASSERT_TRUE(s.convertFromPixels(quor::kSettingsEm, 48, out));
    EXPECT_DOUBLE_EQ(out, 2);
}

TEST(Settings, ZoomSettersKeepAnEqualValue)
{
    quor::Settings s;
    float zoom = 0;
    EXPECT_TRUE(s.setContentZoom(1.0f));
    ASSERT_TRUE(s.getContentZoom(zoom));
    EXPECT_EQ(zoom, 1.0f);
    EXPECT_TRUE(s.setContentZoom(2.5f));
    ASSERT_TRUE(s.getContentZoom(zoom));
    EXPECT_EQ(zoom, 2.5f);
    EXPECT_STREQ(quor::getRendererVersion(), "unknown");
    EXPECT_STREQ(quor::getRendererCommit(), "unknown");
}

}  // namespace
