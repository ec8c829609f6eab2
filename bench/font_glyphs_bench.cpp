// Glyph metrics and masks at 16 px through gfx::GlyphCache beside FreeType alone: the same
// glyphs loaded unhinted from their outlines and rendered to 8-bit coverage. Two glyph lists:
// 10,000 glyphs of English text (a first pass renders each distinct glyph once) and every
// glyph of DejaVu Sans once (a first pass renders them all). Compare medians:
//   font_glyphs_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and instruction counts (stable under load):
//   valgrind --tool=callgrind --toggle-collect='*Pass*' --toggle-collect='*FreeType*' font_glyphs_bench
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "gfx/GlyphCache.h"
#include "gfx/Typeface.h"

namespace {

// Times glyph metrics and masks for a list of glyphs, through gfx::GlyphCache and through plain
// FreeType. The benchmark argument picks the list through glyphsOf; typeface and lists are built
// once, at first use, and shared by the benchmarks. The first-pass benchmark asks for a cache
// inside the timed loop, the second-pass one fills a cache beforehand, and the FreeType one
// renders each list entry again every time. All report glyphs as items, so rates compare across
// lists of different length.
const char *const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 16.0f;
constexpr size_t kTextGlyphs = 10000;

const std::shared_ptr<gfx::Typeface> &typeface()
{
    // First reached from glyphsOf, which the benchmarks call ahead of their timed loops, so
    // opening the font file is not measured.
    static const std::shared_ptr<gfx::Typeface> face = gfx::Typeface::makeFromFile(kFace);
    return face;
}

const std::vector<uint16_t> &textGlyphs()
{
    static const std::vector<uint16_t> glyphs = [] {
        const std::string text =
            "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of "
            "foolishness, it was the epoch of belief, it was the epoch of incredulity, it was the season of Light, "
            "it was the season of Darkness (1859): \"we had everything before us, we had nothing before us\"; ";
        std::vector<uint16_t> out;
        // Repeats the passage until the list is full. The uint8_t cast keeps a character code from
        // going negative where char is signed.
        for (size_t i = 0; out.size() < kTextGlyphs; ++i) out.push_back(typeface()->charToGlyph(uint8_t(text[i % text.size()])));
        return out;
    }();
    return glyphs;
}

const std::vector<uint16_t> &allGlyphs()
{
    static const std::vector<uint16_t> glyphs = [] {
        std::vector<uint16_t> out;
        // The index is an int because a uint16_t would wrap to 0 before reaching a count of
        // 65,536, and the loop would not end.
        for (int g = 0; g < typeface()->glyphCount(); ++g) out.push_back(uint16_t(g));
        return out;
    }();
    return glyphs;
}

const std::vector<uint16_t> &glyphsOf(int list) { return list == 0 ? textGlyphs() : allGlyphs(); }

std::shared_ptr<gfx::GlyphCache> freshCache()
{
    gfx::ScalerRec rec;
    rec.size = kSize;
    return gfx::GlyphCache::make(typeface(), rec);
}

long drawAll(gfx::GlyphCache &cache, const std::vector<uint16_t> &glyphs)
{
    // The sum exists only to use the results: it reads the first byte of each mask, and a null
    // mask adds 0.
    long sum = 0;
    for (uint16_t glyph : glyphs) {
        gfx::GlyphMetrics metrics = cache.getMetrics(glyph);
        const uint8_t *mask = cache.getMask(glyph);
        sum += metrics.advanceX + (mask ? mask[0] : 0);
    }
    return sum;
}

void BM_FirstPass(benchmark::State &state)
{
    const std::vector<uint16_t> &glyphs = glyphsOf(int(state.range(0)));
    for (auto _ : state) {
        std::shared_ptr<gfx::GlyphCache> cache = freshCache();
        benchmark::DoNotOptimize(drawAll(*cache, glyphs));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}

void BM_SecondPass(benchmark::State &state)
{
    const std::vector<uint16_t> &glyphs = glyphsOf(int(state.range(0)));
    std::shared_ptr<gfx::GlyphCache> cache = freshCache();
    // Fills the cache outside the timing, so the loop asks only for glyphs this cache has already
    // been asked for.
    drawAll(*cache, glyphs);
    for (auto _ : state) benchmark::DoNotOptimize(drawAll(*cache, glyphs));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}

void BM_FreeTypeLoadRender(benchmark::State &state)
{
    const std::vector<uint16_t> &glyphs = glyphsOf(int(state.range(0)));
    FT_Library library;
    FT_Face face;
    // Both calls return non-zero on failure, and the || keeps FT_New_Face from running on a
    // library that was not initialised.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFace, 0, &face)) {
        state.SkipWithError("no face");
        return;
    }
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 16 * 64 = 1024 asks for 16 px.
    // Width 0 means the same as the height.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(kSize * 64), 72, 72);
    for (auto _ : state) {
        long sum = 0;
        for (uint16_t glyph : glyphs) {
            // Embedded bitmaps are ignored, so every mask is rasterised from its outline by the
            // next call.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
            sum += face->glyph->advance.x + (face->glyph->bitmap.buffer ? face->glyph->bitmap.buffer[0] : 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
    // The face belongs to the library, so it goes first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Argument 0: the text; 1: every glyph of the face.
BENCHMARK(BM_FirstPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeLoadRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
