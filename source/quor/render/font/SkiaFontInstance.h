// A face of the font back-end at one size: every glyph lookup, metric and drawing goes
// through the gfx glyph cache of its scale. Glyphs draw as 8-bit masks when the canvas
// transform is a pure translation and as one filled path otherwise. An instance whose size
// is not finite and positive has no cache: it measures nothing and draws nothing. Calls on
// one instance may come from several threads at once.
#ifndef QUOR_RENDER_FONT_SKIAFONTINSTANCE_H
#define QUOR_RENDER_FONT_SKIAFONTINSTANCE_H

#include <atomic>
#include <memory>

#include "gfx/GlyphCache.h"
#include "gfx/Typeface.h"
#include "services/Services.h"

namespace quor {

class AbstractPath;
class Font;

class SkiaFontInstance : public FontInstance {
public:
    SkiaFontInstance(Font *face, const gfx::ScalerRec &rec, std::shared_ptr<gfx::Typeface> typeface,
                     quorsdk::SymbolID baselineStyle);

    bool isValid() const override { return m_cache != nullptr; }
    // Never the same as another: render property lists compare their fonts afresh.
    bool equals(const FontInstance &) const override { return false; }
    int32_t getGlyphIndex(char32_t codePoint) const override;
    void getBoundingBox(int32_t box[4]) const override;
    float getAscent() const override;
    float getDescent() const override;
    using FontInstance::getBaselineShift;
    float getBaselineShift() const override { return getBaselineShift(m_baselineStyle); }
    float getUnderlineThickness() const override;
    float getUnderlinePosition() const override;
    float getStrikethroughThickness() const override { return getUnderlineThickness(); }
    float getStrikethroughPosition() const override;
    float getCapHeight() const override;
    float getXHeight() const override;
    float getFontSize() const override { return m_rec.size; }
    int32_t drawGlyph(std::shared_ptr<__AbstractCanvas> *canvas, const int32_t *glyph, float x, float y,
                      uint32_t color) override;
    int32_t drawGlyphs(std::shared_ptr<__AbstractCanvas> *canvas, uint32_t color, const GlyphDrawRecord *records,
                       int32_t count, int32_t flag) override;
    bool usesIntegralPositions() const override { return true; }
    bool getGlyphOutline(int32_t glyph, Outline &outline) override;
    int32_t computeGlyphMetrics(int32_t glyph, GlyphMetrics &metrics) override;
    void getGlyphAdvance(int32_t glyph, float *x, float *y) const override;
    float getGlyphAdvanceX(int32_t glyph) const override;

    const gfx::ScalerRec &getScalerRec() const { return m_rec; }
    quorsdk::SymbolID getBaselineStyle() const { return m_baselineStyle; }

protected:
    ~SkiaFontInstance() override;

private:
    // Appends the glyph's outline to the path with its pen at (x, y); false when it has none.
    bool addGlyphPath(uint16_t glyph, AbstractPath &path, float x, float y) const;
    void fillPath(__AbstractCanvas &canvas, const AbstractPath &path, uint32_t color) const;
    void drawMask(__AbstractCanvas &canvas, const uint8_t *mask, const gfx::GlyphMetrics &metrics, float x, float y,
                  float opacity) const;

    gfx::ScalerRec m_rec;
    quorsdk::SymbolID m_baselineStyle;
    std::shared_ptr<gfx::Typeface> m_typeface;
    std::shared_ptr<gfx::GlyphCache> m_cache;
    int32_t m_glyphCount;
    mutable std::atomic<float> m_capHeight{0};
};

}  // namespace quor

#endif
