// Colour words: HSV conversion, luminance and contrast, contrast adjustment and mixing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/ColorUtilities.h"

namespace {

const uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

TEST(Colors, HsvToArgb)
{
    EXPECT_EQ(quor::hsvToArgb(0, 0, 0.5f), 0xFF7F7F7Fu);
    EXPECT_EQ(quor::hsvToArgb(0, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(quor::hsvToArgb(120, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(quor::hsvToArgb(240, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(quor::hsvToArgb(300, 1, 1), 0xFFFF00FFu);
    // Outside 0 to 1 the bytes wrap: the conversion keeps the low 8 bits.
    EXPECT_EQ(quor::hsvToArgb(0, 0, 1.2f), 0xFF323232u);
    // Values an int cannot hold give 0 instead of undefined conversions.
    EXPECT_EQ(quor::hsvToArgb(1e30f, 1, 1), 0xFFFF00FFu);
    EXPECT_EQ(quor::hsvToArgb(0, 0, 1e30f), 0xFF000000u);
    EXPECT_EQ(quor::hsvToArgb(std::numeric_limits<float>::quiet_NaN(), 1, 1), 0xFFFF0000u);
}

TEST(Colors, ArgbToHsvRoundTrips)
{
    quor::HsvColor black = quor::argbToHsv(kBlack);
    EXPECT_EQ(black.hue, -1);
    EXPECT_EQ(black.saturation, 0);
    EXPECT_EQ(black.value, 0);
    quor::HsvColor grey = quor::argbToHsv(0xFF808080);
    EXPECT_TRUE(std::isfinite(grey.hue));
    EXPECT_EQ(grey.saturation, 0);
    quor::HsvColor magenta = quor::argbToHsv(0xFFFF00FF);
    EXPECT_FLOAT_EQ(magenta.hue, 300);
    EXPECT_FLOAT_EQ(magenta.saturation, 1);
    EXPECT_FLOAT_EQ(magenta.value, 1);
    for (uint32_t color : {0xFF336699u, 0xFFC0FFEEu, 0xFF102030u, 0xFFFFFFFFu, 0xFF808080u}) {
        quor::HsvColor hsv = quor::argbToHsv(color);
        uint32_t back = quor::hsvToArgb(hsv.hue, hsv.saturation, hsv.value);
        for (int shift = 0; shift <= 16; shift += 8)
            EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((color >> shift) & 0xFF), 1)
                << std::hex << color;
    }
}

TEST(Colors, LuminanceAndContrast)
{
    EXPECT_FLOAT_EQ(quor::relativeLuminance(kBlack), 0);
    EXPECT_FLOAT_EQ(quor::relativeLuminance(kWhite), 1);
    EXPECT_FLOAT_EQ(quor::contrastRatio(kBlack, kWhite), 21.0f);
    EXPECT_FLOAT_EQ(quor::contrastRatio(kWhite, kBlack), 21.0f);
    EXPECT_FLOAT_EQ(quor::contrastRatio(0xFF777777, 0xFF777777), 1.0f);
    // Rounded to two decimals: 0x777777 on white is 4.478...
    EXPECT_FLOAT_EQ(quor::contrastRatio(0xFF777777, kWhite), 4.48f);
}

TEST(Colors, SmallHelpers)
{
    EXPECT_EQ(quor::rgbToArgb(0x12, 0x34, 0x56), 0xFF123456u);
    EXPECT_TRUE(quor::isDarkColor(0xFF404040));
    EXPECT_FALSE(quor::isDarkColor(0xFFC0C0C0));
    EXPECT_FALSE(quor::isDarkColor(0x00FFFF00));
    EXPECT_FLOAT_EQ(quor::contrastStep(4.5f), 0.45f);
    EXPECT_FLOAT_EQ(quor::contrastStep(5), 0.5f);
    EXPECT_FLOAT_EQ(quor::contrastStep(21), 0.5f);
}

TEST(Colors, MixTakesEachEndsChannelsAndTheSecondsAlpha)
{
    const uint32_t first = 0x80102030, second = 0x40F0E0D0;
    EXPECT_EQ(quor::mixColors(first, second, 0), 0x40102030u);
    EXPECT_EQ(quor::mixColors(first, second, 1), 0x40F0E0D0u);
    EXPECT_EQ(quor::mixColors(first, second, 0.5f), 0x40808080u);
    EXPECT_EQ(quor::mixColors(kBlack, kWhite, 0.25f), 0xFF3F3F3Fu);
}

TEST(EnsureContrast, StartsAStepFromTheBackgroundAndGrowsItUntilMet)
{
    const uint32_t backgrounds[] = {0xFF808080, 0xFF606060, 0xFF9A9A9A, 0xFF40C0FF};
    for (uint32_t background : backgrounds) {
        const uint32_t result = quor::ensureContrast(background, background, 4.5f);
        ASSERT_GE(quor::contrastRatio(result, background), 4.5f) << std::hex << background;

        // The first value 0.45 + k x 0.05 away from the background's (towards the far end)
        // whose colour reaches the ratio.
        quor::HsvColor hsv = quor::argbToHsv(background);
        float step = 0.45f;
        uint32_t expected = 0;
        for (int k = 0; k < 12 && !expected; ++k, step += 0.05f) {
            float v = hsv.value < 0.5f ? hsv.value + step : hsv.value - step;
            uint32_t candidate = quor::hsvToArgb(hsv.hue, hsv.saturation, std::fmin(std::fmax(v, 0), 1));
            if (quor::contrastRatio(candidate, background) >= 4.5f) expected = candidate;
        }
        EXPECT_EQ(result, expected) << std::hex << background;
    }
}

TEST(EnsureContrast, KeepsTheForegroundsAlphaAndAColourThatAlreadyContrasts)
{
    EXPECT_EQ(quor::ensureContrast(0x80000000, kWhite, 4.5f), 0x80000000u);
    EXPECT_EQ(quor::ensureContrast(0x40FFFFFF, kBlack, 7), 0x40FFFFFFu);
    // Already apart by more than the first step but too low: only the restart round runs,
    // and the colour comes back unchanged.
    EXPECT_EQ(quor::ensureContrast(0xFFFF0000, 0xFF404040, 4.5f), 0xFFFF0000u);
}

TEST(EnsureContrast, TheValueStaysWithinZeroToOneInsteadOfWrapping)
{
    // A mid grey cannot reach 7:1: the search runs past value 0 (and past 1 for a dark
    // background). Black and white are the best found, never a wrapped light or dark grey.
    EXPECT_EQ(quor::ensureContrast(0xFF808080, 0xFF808080, 7), kBlack);
    EXPECT_EQ(quor::ensureContrast(0xFF595959, 0xFF595959, 7), kWhite);
    EXPECT_EQ(quor::ensureContrast(0x7F202020, 0xFF202020, 21), 0x7FFFFFFFu);
}

}  // namespace
