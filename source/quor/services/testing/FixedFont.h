// A font whose metrics are exact fractions of its size, so that layout geometry can be
// checked by hand: every glyph advances 0.5 em, ascent 0.8 em, descent -0.2 em, x-height
// 0.5 em. The glyph of a character is its code point, except that the font has no glyph
// for U+0000 and the spaces U+2000 to U+200A.
#ifndef QUOR_SERVICES_TESTING_FIXEDFONT_H
#define QUOR_SERVICES_TESTING_FIXEDFONT_H

#include "services/Services.h"

namespace quor {
namespace testing {

class FixedFont : public FontInstance {
public:
    explicit FixedFont(float size) : m_size(size) {}

    float getFontSize() const override { return m_size; }
    float getXHeight() const override { return m_size * 0.5f; }
    float getAscent() const override { return m_size * 0.8f; }
    float getDescent() const override { return m_size * -0.2f; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return m_size * 0.5f; }
    bool equals(const FontInstance &other) const override { return other.getFontSize() == m_size; }
    int32_t getGlyphIndex(char32_t codePoint) const override
    {
        if (codePoint == 0 || (codePoint >= 0x2000 && codePoint <= 0x200A)) return 0;
        return static_cast<int32_t>(codePoint);
    }
    float getGlyphAdvanceX(int32_t) const override { return m_size * 0.5f; }

private:
    float m_size;
};

}  // namespace testing
}  // namespace quor

#endif
