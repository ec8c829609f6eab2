/*
 * Measures and draws the glyphs of one typeface at one size, through a glyph cache made in the
 * constructor. Glyph metrics, advances and outlines come from that cache, while the bounding box
 * and cap height come from the typeface's own tables. A run is drawn glyph by glyph: a mask goes
 * to the canvas at once as an image, and glyphs that need an outline gather in one path, filled
 * after the loop. The only member written after construction is the cap height, an atomic, so that
 * threads can share an instance.
 */
#include "render/font/SkiaFontInstance.h"

#include <cmath>

#include "gfx/Bitmap.h"
#include "gfx/PathSink.h"
#include "graphics/AbstractGraphics.h"
#include "render/container/Outline.h"
#include "services/Canvas.h"

namespace quor {

namespace {

// Writes an outline into a path, shifted to the pen.
class ShiftedSink : public gfx::PathSink {
public:
    // The outline arrives with its pen at the origin. Control points shift along with end points,
    // or curves would change shape: with the pen at (10, 20), a point (1, -5) lands at (11, 15).
    ShiftedSink(AbstractPath &path, float x, float y) : m_path(path), m_x(x), m_y(y) {}
    void moveTo(float x, float y) override { m_path.moveTo(x + m_x, y + m_y); }
    void lineTo(float x, float y) override { m_path.lineTo(x + m_x, y + m_y); }
    void quadTo(float cx, float cy, float x, float y) override { m_path.quadTo(cx + m_x, cy + m_y, x + m_x, y + m_y); }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        m_path.cubicTo(c1x + m_x, c1y + m_y, c2x + m_x, c2y + m_y, x + m_x, y + m_y);
    }
    void close() override { m_path.close(); }

private:
    AbstractPath &m_path;
    float m_x, m_y;
};

// Writes an outline as points with on-curve flags and contour ends.
class OutlineSink : public gfx::PathSink {
public:
    explicit OutlineSink(Outline &outline) : m_outline(outline) {}
    // A start point is stored just like a line's end; only close() marks where one contour stops
    // and the next begins.
    void moveTo(float x, float y) override { m_outline.addPoint(x, y, 1); }
    void lineTo(float x, float y) override { m_outline.addPoint(x, y, 1); }
    void quadTo(float cx, float cy, float x, float y) override
    {
        m_outline.addPoint(cx, cy, 0);
        m_outline.addPoint(x, y, 1);
    }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        // A cubic leaves two off-curve points in a row where a quadratic leaves one, which is how
        // a reader of the outline can tell them apart.
        m_outline.addPoint(c1x, c1y, 0);
        m_outline.addPoint(c2x, c2y, 0);
        m_outline.addPoint(x, y, 1);
    }
    void close() override { m_outline.closeContour(); }

private:
    Outline &m_outline;
};

// A colour with zero alpha counts as one given without alpha: 0x00FF0000 becomes 0xFFFF0000, while
// 0x80FF0000 stays as it is. So no text is drawn fully transparent.
uint32_t opaqueIfClear(uint32_t color) { return (color >> 24) == 0 ? color | 0xFF000000u : color; }

// The linear part of the canvas transform is the identity within 0.01.
bool drawsMasks(const __AbstractCanvas &canvas)
{
    QuorTransform t = canvas.getTransform();
    const double tolerance = double(0.01f);
    // Translation is not tested, as moving a mask does not distort it. A scale of 1.005 still
    // passes; 1.02 or a slight rotation sends the whole run to the path. A NaN fails each
    // comparison and does the same.
    return std::fabs(t.m00 - 1) < tolerance && std::fabs(t.m11 - 1) < tolerance && std::fabs(t.m01) < tolerance &&
           std::fabs(t.m10) < tolerance;
}

bool isEmpty(const gfx::GlyphMetrics &m) { return m.width == 0 || m.height == 0; }

bool tooLargeForMask(const gfx::GlyphMetrics &m)
{
    // One side over the limit is enough; a side exactly at the limit still gets a mask.
    return m.width > gfx::GlyphCache::kMaxMaskSide || m.height > gfx::GlyphCache::kMaxMaskSide;
}

}  // namespace

// The cache is made from the member m_typeface, since the parameter has been moved from by then.
// This relies on the header declaring m_typeface before m_cache, and m_cache before m_glyphCount.
SkiaFontInstance::SkiaFontInstance(Font *face, const gfx::ScalerRec &rec, std::shared_ptr<gfx::Typeface> typeface,
                                   quorsdk::SymbolID baselineStyle)
    : FontInstance(face), m_rec(rec), m_baselineStyle(baselineStyle), m_typeface(std::move(typeface)),
      m_cache(gfx::GlyphCache::make(m_typeface, rec)), m_glyphCount(m_cache ? m_cache->glyphCount() : 0)
{
}

SkiaFontInstance::~SkiaFontInstance() = default;

int32_t SkiaFontInstance::getGlyphIndex(char32_t codePoint) const
{
    if (!m_cache) return 0;
    int32_t glyph = m_cache->charToGlyph(uint32_t(codePoint));
    // An index at or past the glyph count becomes 0, the missing glyph.
    return glyph < m_glyphCount ? glyph : 0;
}

void SkiaFontInstance::getBoundingBox(int32_t box[4]) const
{
    gfx::AdvancedMetrics metrics;
    // A failed query may leave the struct partly filled, so it is reset and the box takes the
    // default values. The box is not scaled by the font size, unlike the cap height.
    if (!m_typeface || !m_typeface->getAdvancedMetrics(metrics)) metrics = gfx::AdvancedMetrics();
    box[0] = metrics.left;
    box[1] = metrics.top;
    box[2] = metrics.right;
    box[3] = metrics.bottom;
}

float SkiaFontInstance::getAscent() const { return m_cache ? -m_cache->getFontMetrics().ascent : 0.0f; }

// Negated like the ascent: a cache descent of 3 is reported as -3.
float SkiaFontInstance::getDescent() const { return m_cache ? -m_cache->getFontMetrics().descent : 0.0f; }

float SkiaFontInstance::getUnderlineThickness() const
{
    // One eighteenth of the size, but at least 1: size 36 gives 2, size 12 gives 1 rather than
    // 0.67.
    return float(std::max(double(m_rec.size) / 18.0, 1.0));
}

float SkiaFontInstance::getUnderlinePosition() const { return float(-(double(m_rec.size) / 9.0)); }

float SkiaFontInstance::getStrikethroughPosition() const { return float(-(double(getXHeight()) * 0.5)); }

float SkiaFontInstance::getCapHeight() const
{
    // Zero means not yet computed. Relaxed order is enough because the float stands alone, and
    // threads that race here store the same result.
    float cached = m_capHeight.load(std::memory_order_relaxed);
    if (cached != 0) return cached;
    gfx::AdvancedMetrics metrics;
    if (!m_typeface || !m_typeface->getAdvancedMetrics(metrics) || metrics.emSize == 0 || metrics.capHeight == 0)
        return FontInstance::getCapHeight();
    // Scales from em units to the size: 1400 of 2000 units at size 10 gives 7. The base class's
    // fallback above is not stored, so it is asked for afresh on each call.
    cached = float(double(metrics.capHeight) / double(metrics.emSize) * double(m_rec.size));
    m_capHeight.store(cached, std::memory_order_relaxed);
    return cached;
}

float SkiaFontInstance::getXHeight() const { return m_cache ? m_cache->getFontMetrics().xHeight : 0.0f; }

int32_t SkiaFontInstance::computeGlyphMetrics(int32_t glyph, GlyphMetrics &metrics)
{
    metrics = GlyphMetrics();
    if (!m_cache) return 1001;
    gfx::GlyphMetrics m = m_cache->getMetrics(uint16_t(glyph));
    metrics.left = m.left;
    metrics.top = m.top;
    metrics.width = m.width;
    metrics.height = m.height;
    // Advances are 16.16 fixed point: 622592 / 65536 = 9.5.
    metrics.advance = float(m.advanceX) / 65536.0f;
    return 1001;
}

void SkiaFontInstance::getGlyphAdvance(int32_t glyph, float *x, float *y) const
{
    int32_t ax = 0, ay = 0;
    if (m_cache) m_cache->getAdvance(uint16_t(glyph), ax, ay);
    // Either pointer may be null when the caller wants one axis only; without a cache both
    // advances are 0.
    if (x) *x = float(ax) / 65536.0f;
    if (y) *y = float(ay) / 65536.0f;
}

float SkiaFontInstance::getGlyphAdvanceX(int32_t glyph) const
{
    float x = 0;
    getGlyphAdvance(glyph, &x, nullptr);
    return x;
}

bool SkiaFontInstance::getGlyphOutline(int32_t glyph, Outline &outline)
{
    if (!m_cache) return false;
    OutlineSink sink(outline);
    return m_cache->getOutline(uint16_t(glyph), sink);
}

bool SkiaFontInstance::addGlyphPath(uint16_t glyph, AbstractPath &path, float x, float y) const
{
    ShiftedSink sink(path, x, y);
    // Uses m_cache unchecked: the caller must have made sure of it, as drawGlyphs does on entry.
    return m_cache->getOutline(glyph, sink);
}

void SkiaFontInstance::fillPath(__AbstractCanvas &canvas, const AbstractPath &path, uint32_t color) const
{
    canvas.setFillColor(color);
    canvas.beginPath();
    canvas.addPath(&path, 0, 0);
    canvas.closePath();
    canvas.fill();
}

// The glyph's mask at whole pixels: trunc(x) + left, trunc(y) + top.
void SkiaFontInstance::drawMask(__AbstractCanvas &canvas, const uint8_t *mask, const gfx::GlyphMetrics &m, float x,
                                float y, float opacity) const
{
    gfx::Bitmap bitmap;
    // The row stride must be the one the cache lays its masks out with, which can differ from the
    // width.
    if (!bitmap.setConfig(gfx::PixelConfig::A8, m.width, m.height, gfx::GlyphCache::maskRowBytes(m.width))) return;
    bitmap.setPixels(const_cast<uint8_t *>(mask));
    std::shared_ptr<__AbstractImage> image =
        services().graphics->createImageFromBitmap(bitmap, float(m.width), float(m.height), nullptr);
    // Truncation goes towards zero, so x = 10.7 with left 1 draws at 11, and x = -0.5 counts as 0.
    if (image) drawImage(*image, canvas, int32_t(std::trunc(x)) + m.left, int32_t(std::trunc(y)) + m.top, opacity, 0);
}

int32_t SkiaFontInstance::drawGlyph(std::shared_ptr<__AbstractCanvas> *canvas, const int32_t *glyph, float x,
                                    float y, uint32_t color)
{
    const GlyphDrawRecord record = [&] {
        GlyphDrawRecord r;
        r.glyph = glyph ? *glyph : 0;
        r.x = x;
        r.y = y;
        return r;
    }();
    return glyph ? drawGlyphs(canvas, color, &record, 1, 0) : 1001;
}

int32_t SkiaFontInstance::drawGlyphs(std::shared_ptr<__AbstractCanvas> *canvas, uint32_t color,
                                     const GlyphDrawRecord *records, int32_t count, int32_t)
{
    if (!canvas || !*canvas || !m_cache || !records || count <= 0) return 1001;
    __AbstractCanvas &target = **canvas;
    color = opaqueIfClear(color);
    target.setSourceRGBA(color, 1.0f);
    bool masks = drawsMasks(target);
    // Masks carry coverage only, so the colour's alpha is passed apart as opacity: 0x80 gives 128
    // / 255, about 0.5. The path fill takes it within the colour.
    float opacity = float(color >> 24) / 255.0f;
    // Glyphs on the path road: all of them on a transformed canvas, else those too large for
    // a mask. One path, filled once, so that overlapping glyphs fill as one shape.
    std::shared_ptr<AbstractPath> path;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t glyph = uint16_t(records[i].glyph & 0xFFFF);
        gfx::GlyphMetrics m;
        // getMask also fills m when it returns null, and the checks below depend on that to tell
        // an empty glyph from an oversized one.
        const uint8_t *mask = masks ? m_cache->getMask(glyph, &m) : nullptr;
        if (!masks) m = m_cache->getMetrics(glyph);
        if (isEmpty(m)) continue;
        if (mask) {
            drawMask(target, mask, m, records[i].x, records[i].y, opacity);
            continue;
        }
        if (masks && !tooLargeForMask(m)) continue;  // no memory for its mask
        if (!path) path = services().graphics->createPath();
        if (!path) break;
        addGlyphPath(glyph, *path, records[i].x, records[i].y);
    }
    if (path) fillPath(target, *path, color);
    return 1001;
}

}  // namespace quor
