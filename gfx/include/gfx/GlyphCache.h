// A typeface at one size with its synthesised style, and the glyphs measured, rendered and
// outlined at it. Results are kept for the cache's life, so mask pixels stay valid while the
// cache lives. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gfx/Export.h"

namespace gfx {

class PathSink;
class Typeface;

// How glyphs are scaled: the size in pixels per em, a horizontal scale, a horizontal skew
// per unit of downward y (-0.15 slants to the right) and outline emboldening.
struct ScalerRec {
    float size = 12.0f;
    float xScale = 1.0f;
    float xSkew = 0.0f;
    bool embolden = false;
};

// A glyph's pixel box relative to the pen (top negative above the baseline) and its advance
// in 16.16 pixels.
struct GlyphMetrics {
    int16_t left = 0;
    int16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t advanceX = 0;
    int32_t advanceY = 0;
};

// Vertical metrics in pixels, y downwards: ascent negative, descent positive.
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float xHeight = 0;
    float capHeight = 0;
};

class GFX_API GlyphCache {
public:
    // Masks larger than this on a side are not rendered.
    static constexpr int kMaxMaskSide = 4096;

    // None for a size that is not finite and positive, or that FreeType refuses.
    static std::shared_ptr<GlyphCache> make(std::shared_ptr<Typeface> typeface, const ScalerRec &rec);
    ~GlyphCache();
    GlyphCache(const GlyphCache &) = delete;
    GlyphCache &operator=(const GlyphCache &) = delete;

    const std::shared_ptr<Typeface> &typeface() const { return m_typeface; }
    const ScalerRec &rec() const { return m_rec; }
    int glyphCount() const;
    uint16_t charToGlyph(uint32_t codePoint) const;

    // A glyph that cannot be loaded is empty with no advance.
    GlyphMetrics getMetrics(uint16_t glyph);
    void getAdvance(uint16_t glyph, int32_t &x, int32_t &y);
    const FontMetrics &getFontMetrics() const { return m_fontMetrics; }
    // The glyph's 8-bit coverage, rows of (width + 3) & ~3 bytes from the top; null for an
    // empty glyph, one over kMaxMaskSide a side or when memory runs out.
    const uint8_t *getMask(uint16_t glyph, GlyphMetrics *metrics = nullptr);
    static size_t maskRowBytes(int width) { return (static_cast<size_t>(width) + 3) & ~size_t(3); }
    // Writes the glyph's contours in pixels, y downwards, pen at (0, 0); false when the
    // glyph has no outline.
    bool getOutline(uint16_t glyph, PathSink &sink);

private:
    struct Entry {
        GlyphMetrics metrics;
        const uint8_t *mask = nullptr;
        bool maskDone = false;
    };
    struct FreeBlock {
        void operator()(uint8_t *block) const;
    };

    GlyphCache(std::shared_ptr<Typeface> typeface, const ScalerRec &rec);
    bool init();
    // The glyph's entry, loaded (and with wantMask rendered) when it is not kept yet.
    Entry lookup(uint16_t glyph, bool wantMask);
    // Zeroed memory for a mask, kept for the cache's life; called under the face's lock.
    uint8_t *allocateMask(size_t bytes);

    std::shared_ptr<Typeface> m_typeface;
    ScalerRec m_rec;
    void *m_size = nullptr;  // the FreeType size object of this scale
    FontMetrics m_fontMetrics;
    std::mutex m_mutex;  // guards m_entries
    std::unordered_map<uint16_t, Entry> m_entries;
    // Mask memory, guarded by the face's lock.
    std::vector<std::unique_ptr<uint8_t, FreeBlock>> m_blocks;
    uint8_t *m_current = nullptr;  // the block small masks are cut from
    size_t m_blockUsed = 0;
};

}  // namespace gfx
