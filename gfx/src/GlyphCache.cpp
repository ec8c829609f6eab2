/*
 * Measures, renders and outlines glyphs for one typeface at one size, scale, skew and weight, and
 * remembers the results by glyph id. make() checks the scale, and init() gives the cache its own
 * FreeType size object on a face that other caches may share. Because of that sharing, lookup()
 * and getOutline() take the face's lock and activate their own size and transform before loading.
 * lookup() serves getMetrics(), getAdvance() and getMask(): it tries the map first, then loads,
 * measures and perhaps renders, then stores. Mask pixels live in blocks that belong to the cache,
 * so a mask pointer must not outlive it.
 */
#include "gfx/GlyphCache.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "FontFace.h"

#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include "gfx/PathSink.h"
#include "gfx/Typeface.h"

namespace gfx {

namespace {

// Masks are cut from blocks of this size; larger ones get a block of their own.
constexpr size_t kMaskBlock = 256 * 1024;
// A request of at most this size moves on to a new shared block when the current one is too full,
// so the tail left behind is smaller than 64 KiB.
constexpr size_t kOwnBlock = 64 * 1024;

// Larger sizes are refused rather than overflowing FreeType's 26.6 arithmetic.
constexpr float kMaxSize = 65535.0f;

// Rounds to 16.16 fixed point: 1.25 becomes 81920.
FT_Fixed toFixed(float value) { return FT_Fixed(std::lround(double(value) * 65536.0)); }

// Under the face's lock: the face set to the size object and transform of one scale.
FT_Face activateScale(Typeface::Impl &impl, void *size, const ScalerRec &rec)
{
    FT_Activate_Size(static_cast<FT_Size>(size));
    // The rows are x' = xScale * x - xSkew * y and y' = y. FreeType's y points up, so a skew of
    // -0.25 gives +16384 here and leans the glyph to the right.
    FT_Matrix matrix = {toFixed(rec.xScale), toFixed(-rec.xSkew), 0, 0x10000};
    FT_Set_Transform(impl.face, &matrix, nullptr);
    return impl.face;
}

// Loads the glyph at the active size and transform, unhinted and from its outline, and
// emboldens it; false when there is no outline (loaded tells whether the glyph loaded).
bool loadOutline(FT_Face face, uint16_t glyph, bool embolden, bool *loaded = nullptr)
{
    if (loaded) *loaded = false;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    if (loaded) *loaded = true;
    FT_GlyphSlot slot = face->glyph;
    // A space loads well but has no contours: the result is false while loaded is true, so the
    // caller can still ask for its advance.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0) return false;
    // The strength is the em size in 26.6 pixels over 24: at 24 pixels the em is 1536, which gives
    // 64, one pixel. This changes the slot's outline in place, so a reused slot must not pass
    // through here a second time.
    if (embolden) FT_Outline_Embolden(&slot->outline, FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
    return true;
}

// Passes FreeType's outline callbacks on to a PathSink, turning 26.6 units into floats and
// flipping y to point down: a y of 128 becomes -2.0. FreeType reports no end of contour, so moveTo
// closes the contour before it and getOutline() closes the last one. The callbacks return 0
// because another value would stop the walk.
struct SinkWalk {
    PathSink &sink;
    bool open = false;
    static float x(const FT_Vector *v) { return float(v->x) / 64.0f; }
    static float y(const FT_Vector *v) { return float(-v->y) / 64.0f; }
    static int moveTo(const FT_Vector *to, void *user)
    {
        SinkWalk &walk = *static_cast<SinkWalk *>(user);
        if (walk.open) walk.sink.close();
        walk.sink.moveTo(x(to), y(to));
        walk.open = true;
        return 0;
    }
    static int lineTo(const FT_Vector *to, void *user)
    {
        static_cast<SinkWalk *>(user)->sink.lineTo(x(to), y(to));
        return 0;
    }
    static int conicTo(const FT_Vector *control, const FT_Vector *to, void *user)
    {
        static_cast<SinkWalk *>(user)->sink.quadTo(x(control), y(control), x(to), y(to));
        return 0;
    }
    static int cubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user)
    {
        static_cast<SinkWalk *>(user)->sink.cubicTo(x(c1), y(c1), x(c2), y(c2), x(to), y(to));
        return 0;
    }
};

}  // namespace

GlyphCache::GlyphCache(std::shared_ptr<Typeface> typeface, const ScalerRec &rec)
    : m_typeface(std::move(typeface)), m_rec(rec)
{
}

// Runs while m_typeface still keeps the face alive. The slot mark is cleared because a later cache
// could be allocated at this same address and take the slot's glyph for its own.
GlyphCache::~GlyphCache()
{
    if (!m_size) return;
    Typeface::Impl &impl = m_typeface->impl();
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.slotOwner == this) impl.slotOwner = nullptr;
    FT_Done_Size(static_cast<FT_Size>(m_size));
}

std::shared_ptr<GlyphCache> GlyphCache::make(std::shared_ptr<Typeface> typeface, const ScalerRec &rec)
{
    // The comparisons are written as !(x > 0) and paired with isfinite, so NaN is refused along
    // with zero and negative values.
    if (!typeface || !std::isfinite(rec.size) || !(rec.size > 0) || rec.size > kMaxSize ||
        !std::isfinite(rec.xScale) || !(rec.xScale > 0) || rec.xScale > 100.0f || !std::isfinite(rec.xSkew) ||
        std::fabs(rec.xSkew) > 100.0f)
        return nullptr;
    std::shared_ptr<GlyphCache> cache(new (std::nothrow) GlyphCache(std::move(typeface), rec));
    // A cache whose init() failed is destroyed here, after init() has released the face's lock,
    // which the destructor takes again.
    if (!cache || !cache->init()) return nullptr;
    return cache;
}

bool GlyphCache::init()
{
    Typeface::Impl &impl = m_typeface->impl();
    std::lock_guard<std::mutex> lock(impl.mutex);
    FT_Face face = impl.face;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return false;
    // Stored before the calls that can still fail, so that the destructor releases the size
    // object.
    m_size = size;
    // The size in 26.6 units, at least 1: 12.5 becomes 800. At 72 dpi a point is a pixel.
    FT_F26Dot6 height = std::max<FT_F26Dot6>(1, FT_F26Dot6(std::lround(double(m_rec.size) * 64.0)));
    if (FT_Activate_Size(size) != 0 || FT_Set_Char_Size(face, 0, height, 72, 72) != 0) return false;

    // Design units to pixels: at size 16 with 2048 units per em, an ascender of 1900 becomes an
    // ascent of -14.84, negative because y points down.
    double scale = double(m_rec.size) / double(face->units_per_EM ? face->units_per_EM : 1000);
    const TT_HoriHeader *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double ascender = face->ascender, descender = face->descender;
    if (hhea && (hhea->Ascender != 0 || hhea->Descender != 0)) {
        ascender = hhea->Ascender;
        descender = hhea->Descender;
    }
    m_fontMetrics.ascent = float(-ascender * scale);
    m_fontMetrics.descent = float(-descender * scale);

    // x-height and cap height from OS/2, else the tops of x and H.
    const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The two heights exist in OS/2 from version 2 on, and FreeType marks a missing table with
    // version 0xFFFF.
    bool hasHeights = os2 && os2->version != 0xFFFF && os2->version >= 2;
    // glyphTop loads into the shared slot, so whatever glyph it held must be forgotten first.
    impl.slotOwner = nullptr;
    auto glyphTop = [&](FT_ULong c) {
        // Drops the transform another cache may have left on the face; activateScale() sets the
        // right one again before the next glyph is loaded.
        FT_Set_Transform(face, nullptr, nullptr);
        FT_UInt g = FT_Get_Char_Index(face, c);
        if (!g || FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return 0.0f;
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        return float(box.yMax) / 64.0f;
    };
    m_fontMetrics.xHeight = hasHeights && os2->sxHeight > 0 ? float(os2->sxHeight * scale) : glyphTop('x');
    m_fontMetrics.capHeight = hasHeights && os2->sCapHeight > 0 ? float(os2->sCapHeight * scale) : glyphTop('H');
    return true;
}

int GlyphCache::glyphCount() const { return m_typeface->glyphCount(); }

uint16_t GlyphCache::charToGlyph(uint32_t codePoint) const { return m_typeface->charToGlyph(codePoint); }

// The map's lock is released before the face's lock is taken, so cached glyphs don't wait for
// FreeType. Two threads may therefore compute the same glyph at once; the insertion at the end
// settles which result stays.
GlyphCache::Entry GlyphCache::lookup(uint16_t glyph, bool wantMask)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_entries.find(glyph);
        // An entry made for metrics alone counts as a miss once a mask is wanted.
        if (found != m_entries.end() && (!wantMask || found->second.maskDone)) return found->second;
    }
    Entry fresh;
    {
        Typeface::Impl &impl = m_typeface->impl();
        std::lock_guard<std::mutex> lock(impl.mutex);
        FT_Face face = activateScale(impl, m_size, m_rec);
        bool loaded = false, outline = false;
        // The slot still holds this glyph at this cache's scale, already emboldened. The owner
        // must match as well as the glyph, since other caches load into the same slot.
        if (impl.slotOwner == this && impl.slotGlyph == glyph) {
            loaded = true;
            outline = face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0;
        } else {
            outline = loadOutline(face, glyph, m_rec.embolden, &loaded);
            impl.slotOwner = loaded ? this : nullptr;
            impl.slotGlyph = glyph;
        }
        // The advance from the design units: FreeType's scaled one is rounded.
        FT_Fixed design = 0;
        // Works in 16.16 pixels: 1229 units of 2048 at size 16 and scale 1 give 9.6015625 pixels,
        // stored as 629248.
        if (loaded && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &design) == 0)
            fresh.metrics.advanceX = int32_t(std::llround(double(design) * m_rec.size * m_rec.xScale * 65536.0 /
                                                           double(face->units_per_EM ? face->units_per_EM : 1000)));
        if (outline) {
            FT_Outline &shape = face->glyph->outline;
            FT_BBox box;
            FT_Outline_Get_CBox(&shape, &box);
            // Rounds outwards to whole pixels: xMin -10 and xMax 650 give left -1, right 11 and a
            // width of 12.
            long left = long(std::floor(double(box.xMin) / 64.0)), right = long(std::ceil(double(box.xMax) / 64.0));
            long bottom = long(std::floor(double(box.yMin) / 64.0)), top = long(std::ceil(double(box.yMax) / 64.0));
            long width = right - left, height = top - bottom;
            // Boxes that don't fit the 16-bit metric fields are left out, and such a glyph then
            // gets no mask either.
            if (width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF && left >= -32768 && left <= 32767 &&
                -top >= -32768 && -top <= 32767) {
                fresh.metrics.left = int16_t(left);
                fresh.metrics.top = int16_t(-top);
                fresh.metrics.width = uint16_t(width);
                fresh.metrics.height = uint16_t(height);
            }
            const GlyphMetrics &m = fresh.metrics;
            if (wantMask && m.width > 0 && m.height > 0 && m.width <= kMaxMaskSide && m.height <= kMaxMaskSide) {
                size_t rowBytes = maskRowBytes(m.width);
                uint8_t *pixels = allocateMask(rowBytes * m.height);
                if (pixels) {
                    // The translation below spoils the outline for reuse, so the slot is given up
                    // first.
                    impl.slotOwner = nullptr;
                    // Moves the box's lower left corner to the bitmap's origin; a left of -1
                    // shifts the outline by +64.
                    FT_Outline_Translate(&shape, -left * 64, -bottom * 64);
                    FT_Bitmap bitmap;
                    FT_Bitmap_Init(&bitmap);
                    bitmap.rows = m.height;
                    bitmap.width = m.width;
                    bitmap.pitch = int(rowBytes);
                    bitmap.buffer = pixels;
                    bitmap.num_grays = 256;
                    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
                    // FreeType draws into the buffer without clearing it, so this relies on the
                    // zeroed memory from allocateMask(). On failure the mask stays null.
                    if (FT_Outline_Get_Bitmap(impl.library, &shape, &bitmap) == 0) fresh.mask = pixels;
                }
            }
        }
        // Set even when no mask came out, so a glyph without one isn't tried again at the next
        // call.
        fresh.maskDone = wantMask;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto inserted = m_entries.emplace(glyph, fresh);
    Entry &slot = inserted.first->second;
    // The entry was there already, from an earlier metrics call or another thread. Its mask is
    // filled in if still undone; otherwise the first mask is kept and this one lies unused in its
    // block.
    if (!inserted.second && wantMask && !slot.maskDone) {
        slot.mask = fresh.mask;
        slot.maskDone = true;
    }
    return slot;
}

GlyphMetrics GlyphCache::getMetrics(uint16_t glyph) { return lookup(glyph, false).metrics; }

void GlyphCache::getAdvance(uint16_t glyph, int32_t &x, int32_t &y)
{
    GlyphMetrics metrics = getMetrics(glyph);
    x = metrics.advanceX;
    y = metrics.advanceY;
}

const uint8_t *GlyphCache::getMask(uint16_t glyph, GlyphMetrics *metrics)
{
    Entry entry = lookup(glyph, true);
    if (metrics) *metrics = entry.metrics;
    return entry.mask;
}

void GlyphCache::FreeBlock::operator()(uint8_t *block) const { std::free(block); }

// Hands out zeroed pixels in multiples of 16 bytes, 100 becoming 112, or null when memory runs
// out. The caller must hold the face's lock, which is what guards the block list and the fill mark
// here; m_mutex does not.
uint8_t *GlyphCache::allocateMask(size_t bytes)
{
    bytes = (bytes + 15) & ~size_t(15);
    bool own = bytes > kOwnBlock;
    if (own || !m_current || m_blockUsed + bytes > kMaskBlock) {
        std::unique_ptr<uint8_t, FreeBlock> block(static_cast<uint8_t *>(std::calloc(1, own ? bytes : kMaskBlock)));
        if (!block) return nullptr;
        uint8_t *pixels = block.get();
        m_blocks.push_back(std::move(block));
        // A large mask leaves the current shared block in place for the smaller ones that follow.
        if (own) return pixels;
        m_current = pixels;
        m_blockUsed = 0;
    }
    uint8_t *pixels = m_current + m_blockUsed;
    m_blockUsed += bytes;
    return pixels;
}

// Sends the glyph's contours to the sink, or returns false without calling it when there is no
// outline. The sink runs under the face's lock, which is not recursive, so it must not ask for a
// glyph of the same face. The loaded glyph stays marked in the slot, ready for lookup().
bool GlyphCache::getOutline(uint16_t glyph, PathSink &sink)
{
    Typeface::Impl &impl = m_typeface->impl();
    std::lock_guard<std::mutex> lock(impl.mutex);
    FT_Face face = activateScale(impl, m_size, m_rec);
    bool loaded = false;
    bool outline = loadOutline(face, glyph, m_rec.embolden, &loaded);
    impl.slotOwner = loaded ? this : nullptr;
    impl.slotGlyph = glyph;
    if (!outline) return false;
    FT_Outline_Funcs funcs = {&SinkWalk::moveTo, &SinkWalk::lineTo, &SinkWalk::conicTo, &SinkWalk::cubicTo, 0, 0};
    SinkWalk walk{sink};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
    if (walk.open) sink.close();
    return true;
}

}  // namespace gfx
