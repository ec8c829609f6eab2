// The concrete colour themes and the preset factory. A custom theme keeps caller-given
// colours (a word without alpha byte stored opaque) and an id; the default theme is the
// custom theme of preset row 0 that adjusts nothing; a contrast theme only adjusts colours
// for readability; a custom contrast theme joins both over the one interface.
#ifndef QUOR_RENDER_CONTAINER_COLORTHEMES_H
#define QUOR_RENDER_CONTAINER_COLORTHEMES_H

#include <cstdint>
#include <memory>

#include "services/ColorTheme.h"

namespace quor {

class CustomColorTheme : public virtual IColorTheme {
public:
    // Eleven words in role order.
    CustomColorTheme(int32_t id, const uint32_t (&colors)[kColorCount]);
    CustomColorTheme(int32_t id, const uint32_t *colors);

    uint32_t getColorWord(int role) const override;
    uint32_t setColorWord(int role, uint32_t word) override;
    int32_t getThemeId() const override { return m_id; }

private:
    int32_t m_id;
    uint32_t m_colors[kColorCount];
};

class DefaultColorTheme : public CustomColorTheme {
public:
    DefaultColorTheme();
    uint32_t &adjustForegroundColor(uint32_t foreground, uint32_t background, uint32_t &out) const override;
    uint32_t &adjustBackgroundColor(uint32_t color, uint32_t background, uint32_t &out) const override;
};

// Foregrounds pushed to a contrast of 4 against the background, backgrounds blended
// towards it and pushed to 2.
class ContrastColorTheme : public virtual IColorTheme {
public:
    uint32_t &adjustForegroundColor(uint32_t foreground, uint32_t background, uint32_t &out) const override;
    uint32_t &adjustBackgroundColor(uint32_t color, uint32_t background, uint32_t &out) const override;
};

class CustomContrastColorTheme : public virtual CustomColorTheme, public virtual ContrastColorTheme {
public:
    // The preset row of that index, under the index as id.
    explicit CustomContrastColorTheme(int32_t index);
    CustomContrastColorTheme(int32_t id, const uint32_t *colors);
};

// 0 the default theme, 1-4 the custom contrast theme of that preset, 6 none; 5 and every
// other index the default theme.
std::shared_ptr<IColorTheme> createColorTheme(int32_t index);

}  // namespace quor

#endif
