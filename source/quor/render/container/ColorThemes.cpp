/*
 * Stores theme colours by role and adjusts foreground and background words for contrast, with a
 * factory that picks the concrete theme. The palette and the adjustment are separate halves over
 * one shared virtual interface, so a theme can take either or both. Adjusting does not read the
 * palette: it works on the two colours passed in, writes the result to the caller's variable and
 * returns a reference to that same variable.
 */
#include "render/container/ColorThemes.h"

#include "graphics/ColorUtilities.h"

namespace quor {

CustomColorTheme::CustomColorTheme(int32_t id, const uint32_t (&colors)[kColorCount])
    : CustomColorTheme(id, static_cast<const uint32_t *>(colors))
{
}

CustomColorTheme::CustomColorTheme(int32_t id, const uint32_t *colors) : m_id(id)
{
    for (int i = 0; i < kColorCount; ++i) m_colors[i] = applyAlphaRule(colors[i]);
}

uint32_t CustomColorTheme::getColorWord(int role) const
{
    return role >= 0 && role < kColorCount ? m_colors[role] : 0;
}

uint32_t CustomColorTheme::setColorWord(int role, uint32_t word)
{
    // The word is stored as it comes, without the constructor's alpha rule, and is returned even
    // when the role is out of range and nothing is stored.
    if (role >= 0 && role < kColorCount) m_colors[role] = word;
    return word;
}

DefaultColorTheme::DefaultColorTheme() : CustomColorTheme(0, colorThemePreset(0)) {}

uint32_t &DefaultColorTheme::adjustForegroundColor(uint32_t foreground, uint32_t, uint32_t &out) const
{
    return out = foreground;
}

uint32_t &DefaultColorTheme::adjustBackgroundColor(uint32_t color, uint32_t, uint32_t &out) const
{
    return out = color;
}

uint32_t &ContrastColorTheme::adjustForegroundColor(uint32_t foreground, uint32_t background, uint32_t &out) const
{
    return out = ensureContrast(foreground, background, 4.0f);
}

// A quarter of the colour over three quarters of the background, then pushed to a
// contrast of 2 against the background.
uint32_t &ContrastColorTheme::adjustBackgroundColor(uint32_t color, uint32_t background, uint32_t &out) const
{
    uint32_t blend = color & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        double c = (color >> shift) & 0xFF;
        double b = (background >> shift) & 0xFF;
        // The cast truncates: a channel of 255 over a background of 0 gives 63.75 and is stored as
        // 63.
        blend |= static_cast<uint32_t>(0.25 * c + 0.75 * b) << shift;
    }
    if ((blend >> 24) == 0) blend |= 0xFF000000u;
    return out = ensureContrast(blend, background, 2.0f);
}

CustomContrastColorTheme::CustomContrastColorTheme(int32_t index)
    : CustomColorTheme(index, colorThemePreset(index))
{
}

CustomContrastColorTheme::CustomContrastColorTheme(int32_t id, const uint32_t *colors) : CustomColorTheme(id, colors)
{
}

std::shared_ptr<IColorTheme> createColorTheme(int32_t index)
{
    if (index == 6) return nullptr;
    if (index >= 1 && index <= 4) return std::make_shared<CustomContrastColorTheme>(index);
    return std::make_shared<DefaultColorTheme>();
}

}  // namespace quor
