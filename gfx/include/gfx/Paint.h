// How a drawing is painted: colour, style, stroke settings and effects. A new or reset paint
// is opaque black, fill, width 0 (a one-pixel hairline), butt caps, miter joins with limit 4,
// no anti-aliasing and no effects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Export.h"
#include "gfx/Matrix.h"

namespace gfx {

class Path;

// Dashes in user space: on and off lengths repeated along each contour, starting afresh at
// the phase on every contour.
class GFX_API DashEffect {
public:
    // An odd count drops the last length; a negative length or a zero sum gives none.
    static std::shared_ptr<DashEffect> make(const float *intervals, int count, float phase);
    // The dashed outline of the path (open pieces).
    void apply(const Path &path, Path &out, float tolerance) const;
    const std::vector<float> &intervals() const { return m_intervals; }
    float phase() const { return m_phase; }

private:
    DashEffect(std::vector<float> intervals, float phase, float total)
        : m_intervals(std::move(intervals)), m_phase(phase), m_total(total)
    {
    }
    std::vector<float> m_intervals;
    float m_phase;
    float m_total;
};

// A gradient over user space, clamped beyond its ends.
class GFX_API Gradient {
public:
    enum class Kind { Linear, Radial };
    // Colours are ARGB words; positions 0 to 1 (null spreads them evenly). Empty for fewer
    // than two colours.
    static std::shared_ptr<Gradient> makeLinear(Point from, Point to, const uint32_t *colors,
                                                const float *positions, int count);
    static std::shared_ptr<Gradient> makeRadial(Point centre, float radius, const uint32_t *colors,
                                                const float *positions, int count);
    Kind kind() const { return m_kind; }
    Point start() const { return m_start; }
    Point end() const { return m_end; }
    float radius() const { return m_radius; }
    const std::vector<uint32_t> &colors() const { return m_colors; }
    // Sorted, within 0 to 1.
    const std::vector<float> &positions() const { return m_positions; }

private:
    Gradient() = default;
    bool setStops(const uint32_t *colors, const float *positions, int count);
    Kind m_kind = Kind::Linear;
    Point m_start;
    Point m_end;
    float m_radius = 0;
    std::vector<uint32_t> m_colors;
    std::vector<float> m_positions;
};

// A blurred copy of the drawing under it, offset in device pixels.
struct ShadowEffect {
    float dx = 0;
    float dy = 0;
    float blur = 0;
    uint32_t color = 0;
};

class GFX_API Paint {
public:
    enum class Style { Fill, Stroke, StrokeAndFill };
    enum class Cap { Butt, Round, Square };
    enum class Join { Miter, Round, Bevel };

    void reset() { *this = Paint(); }

    uint32_t getColor() const { return m_color; }
    void setColor(uint32_t argb) { m_color = argb; }
    uint8_t getAlpha() const { return static_cast<uint8_t>(m_color >> 24); }
    void setAlpha(uint8_t alpha) { m_color = (m_color & 0x00FFFFFFu) | (uint32_t(alpha) << 24); }
    Style getStyle() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    float getStrokeWidth() const { return m_strokeWidth; }
    // Negative widths are ignored.
    void setStrokeWidth(float width)
    {
        if (width >= 0) m_strokeWidth = width;
    }
    Cap getStrokeCap() const { return m_cap; }
    void setStrokeCap(Cap cap) { m_cap = cap; }
    Join getStrokeJoin() const { return m_join; }
    void setStrokeJoin(Join join) { m_join = join; }
    float getStrokeMiter() const { return m_miter; }
    void setStrokeMiter(float limit)
    {
        if (limit >= 0) m_miter = limit;
    }
    bool isAntiAlias() const { return m_antiAlias; }
    void setAntiAlias(bool on) { m_antiAlias = on; }
    const std::shared_ptr<DashEffect> &getDash() const { return m_dash; }
    void setDash(std::shared_ptr<DashEffect> dash) { m_dash = std::move(dash); }
    const std::shared_ptr<Gradient> &getShader() const { return m_shader; }
    void setShader(std::shared_ptr<Gradient> shader) { m_shader = std::move(shader); }
    const std::shared_ptr<ShadowEffect> &getShadow() const { return m_shadow; }
    void setShadow(std::shared_ptr<ShadowEffect> shadow) { m_shadow = std::move(shadow); }

private:
    uint32_t m_color = 0xFF000000u;
    Style m_style = Style::Fill;
    float m_strokeWidth = 0;
    Cap m_cap = Cap::Butt;
    Join m_join = Join::Miter;
    float m_miter = 4;
    bool m_antiAlias = false;
    std::shared_ptr<DashEffect> m_dash;
    std::shared_ptr<Gradient> m_shader;
    std::shared_ptr<ShadowEffect> m_shadow;
};

}  // namespace gfx
