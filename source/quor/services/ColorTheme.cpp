/*
 * Answers colours as the default theme and keeps no state: getColorWord takes a word from preset
 * row 0 and passes it through the virtual applyAlphaRule, while the setter and both adjustments
 * hand their input back. A subclass that overrides the alpha rule or the theme id thereby changes
 * getColorWord or isSameTheme too.
 */
#include "services/ColorTheme.h"

namespace quor {
namespace {

// Columns follow the Role enum, so a reordered role must move in every row.
const uint32_t kPresets[5][IColorTheme::kColorCount] = {
    {0x00000000, 0x00ffffff, 0x000055aa, 0x000000ff, 0x00959595, 0xccffffff, 0x00d1d3d4, 0x00414042, 0xcc808285,
     0xcce6e7e8, 0xccacaeb0},
    {0x00000000, 0x00ffffff, 0x000055aa, 0x000000ff, 0x00959595, 0xccffffff, 0x00d1d3d4, 0x00414042, 0xcc808285,
     0xcce6e7e8, 0xccacaeb0},
    {0x00acacac, 0x00121212, 0x008fc0e9, 0x008fc0e9, 0x00959595, 0xb2474a4c, 0x00231f20, 0x00d1d3d4, 0xb2808285,
     0xb2474a4c, 0xb2a3aaad},
    {0x005d4232, 0x00e7dec7, 0x000055aa, 0x000055aa, 0x00959595, 0xccffffff, 0x00d1d3d4, 0x00414042, 0xcc808285,
     0xcce6e7e8, 0xccacaeb0},
    {0x003a4b43, 0x00c5e7ce, 0x000055aa, 0x000055aa, 0x00959595, 0xccffffff, 0x00d1d3d4, 0x00414042, 0xcc808285,
     0xcce6e7e8, 0xccacaeb0},
};

}  // namespace

const uint32_t *colorThemePreset(int32_t row) { return kPresets[row >= 0 && row < 5 ? row : 0]; }

uint32_t IColorTheme::getColorWord(int role) const
{
    if (role < 0 || role >= kColorCount) return 0;
    // Role 1 holds 0x00ffffff and comes back as 0xffffffff; 0xccffffff keeps its alpha.
    return applyAlphaRule(colorThemePreset(0)[role]);
}

uint32_t IColorTheme::setColorWord(int, uint32_t word) { return word; }

uint32_t &IColorTheme::adjustForegroundColor(uint32_t foreground, uint32_t, uint32_t &out) const
{
    return out = foreground;
}

uint32_t &IColorTheme::adjustBackgroundColor(uint32_t color, uint32_t, uint32_t &out) const { return out = color; }

bool IColorTheme::isSameTheme(const std::shared_ptr<IColorTheme> &other) const
{
    return other && other->getThemeId() == getThemeId();
}

}  // namespace quor
