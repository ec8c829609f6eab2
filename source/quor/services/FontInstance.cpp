// The font instance's own behaviour: cached glyph metrics, character widths and baseline
// shifts over the back-end's operations.
#include "services/Services.h"

#include <hb.h>

#include "graphics/AbstractGraphics.h"
#include "render/container/Outline.h"
#include "render/font/Font.h"
#include "services/Canvas.h"

namespace quor {

FontInstance::~FontInstance()
{
    if (hb_font_t *font = m_shapingFont.load(std::memory_order_acquire)) hb_font_destroy(font);
}

uint64_t FontInstance::nextSerial()
{
    static std::atomic<uint64_t> counter{0};
    // Serials start at 1. Relaxed order is enough because only the uniqueness of the number
    // matters.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void FontInstance::holdFace(bool hold)
{
    // Each hold needs a matching release, as this only moves the face's reference count.
    if (!m_face) return;
    if (hold)
        m_face->addRef();
    else
        m_face->release();
}

int32_t FontInstance::getGlyphMetrics(int32_t glyph, GlyphMetrics &metrics)
{
    {
        std::lock_guard<std::mutex> lock(m_metricsMutex);
        auto found = m_metrics.find(glyph);
        if (found != m_metrics.end()) {
            metrics = found->second;
            return 1001;
        }
    }
    // Computed outside the lock: two threads may compute the same glyph, with equal results.
    int32_t result = computeGlyphMetrics(glyph, metrics);
    // Only a 1001 result is cached; any other is returned as it came and computed again on the
    // next call.
    if (result != 1001) return result;
    std::lock_guard<std::mutex> lock(m_metricsMutex);
    m_metrics[glyph] = metrics;
    return 1001;
}

float FontInstance::getBaselineShift(int32_t style) const
{
    if (style == quorsdk::kSym_normal) return 0.0f;
    // With an ascent of 10, superscript gives about -3.3 and every other style except normal about
    // 3.3.
    return float(double(getAscent()) * double(style == quorsdk::kSym_superscript ? -0.33f : 0.33f));
}

int32_t FontInstance::getSpaceGlyph()
{
    int32_t glyph = m_spaceGlyph.load(std::memory_order_relaxed);
    // Zero means not looked up yet, so a font that answers 0 for the space is asked on every call.
    if (glyph == 0) {
        glyph = getGlyphIndex(U' ');
        m_spaceGlyph.store(glyph, std::memory_order_relaxed);
    }
    return glyph;
}

int32_t FontInstance::getEllipsisGlyph()
{
    int32_t glyph = m_ellipsisGlyph.load(std::memory_order_relaxed);
    // Only a negative value triggers the lookup, so glyph 0 is kept as an answer, unlike in
    // getSpaceGlyph.
    if (glyph < 0) {
        glyph = getGlyphIndex(ellipsisCodePoint());
        m_ellipsisGlyph.store(glyph, std::memory_order_relaxed);
    }
    return glyph;
}

float FontInstance::cachedWidth(std::atomic<float> &cache, int32_t glyph)
{
    // If getGlyphAdvance writes nothing, 0 is stored, which the callers read as not cached and try
    // again.
    float width = 0.0f;
    getGlyphAdvance(glyph, &width, nullptr);
    cache.store(width, std::memory_order_relaxed);
    return width;
}

float FontInstance::getSpaceWidth()
{
    float width = m_spaceAdvance.load(std::memory_order_relaxed);
    return width > 0 ? width : cachedWidth(m_spaceAdvance, getSpaceGlyph());
}

float FontInstance::getHyphenWidth()
{
    float width = m_hyphenAdvance.load(std::memory_order_relaxed);
    if (width > 0) return width;
    int32_t glyph = m_hyphenGlyph.load(std::memory_order_relaxed);
    if (glyph == 0) {
        glyph = getGlyphIndex(U'-');
        // Without a hyphen glyph the space stands in, and that substitute is what gets remembered.
        if (glyph == 0) glyph = getSpaceGlyph();
        m_hyphenGlyph.store(glyph, std::memory_order_relaxed);
    }
    return cachedWidth(m_hyphenAdvance, glyph);
}

float FontInstance::getZeroWidth()
{
    float width = m_zeroAdvance.load(std::memory_order_relaxed);
    if (width > 0) return width;
    int32_t glyph = getGlyphIndex(U'0');
    return cachedWidth(m_zeroAdvance, glyph ? glyph : getSpaceGlyph());
}

float FontInstance::getEllipsisWidth()
{
    float width = m_ellipsisAdvance.load(std::memory_order_relaxed);
    if (width > 0) return width;
    // Goes through the glyph metrics cache, where the other widths ask getGlyphAdvance directly.
    width = getGlyphWidth(getEllipsisGlyph());
    m_ellipsisAdvance.store(width, std::memory_order_relaxed);
    return width;
}

float FontInstance::getGlyphWidth(int32_t glyph)
{
    GlyphMetrics metrics;
    // A failed computation may have written part of the metrics, so they are reset and the default
    // advance is returned.
    if (getGlyphMetrics(glyph, metrics) != 1001) metrics = GlyphMetrics();
    return metrics.advance;
}

int32_t FontInstance::drawText(std::shared_ptr<__AbstractCanvas> *canvas, uint32_t color,
                               const GlyphDrawRecord *records, int32_t count, const TextStrokeStyle *stroke)
{
    if (!records || count <= 0) return 1007;
    // Plain text goes straight to the back-end; with a stroke style, all glyph outlines are
    // gathered into one path and drawn in a single call. That branch answers 1001 even when there
    // is no canvas or path to draw with.
    if (!stroke) return drawGlyphs(canvas, color, records, count, 1);
    if (!canvas || !*canvas) return 1001;
    std::shared_ptr<AbstractPath> path = services().graphics->createPath();
    if (!path) return 1001;
    __AbstractCanvas &target = **canvas;
    target.setSourceRGBA(stroke->fillColor, 1.0f);
    // Must follow setSourceRGBA, which sets the stroke colour as well as the fill.
    target.setStrokeColor(stroke->strokeColor);
    Outline outline;
    for (int32_t i = 0; i < count; ++i) {
        // The outline is reused for every glyph; without the reset, a glyph that yields no points
        // could repeat the previous one's shape.
        outline.pointCount = 0;
        outline.contourCount = 0;
        getGlyphOutline(records[i].glyph, outline);
        addOutline(*path, outline, records[i].x, records[i].y, 1.0);
    }
    target.beginPath();
    target.addPath(path.get(), 0, 0);
    target.closePath();
    target.setLineWidth(stroke->lineWidth);
    // The mode is drawPath's: 3 only strokes, so the fill colour goes unused, while 4 fills and
    // strokes.
    target.drawPath(stroke->drawMode);
    return 1001;
}

}  // namespace quor
