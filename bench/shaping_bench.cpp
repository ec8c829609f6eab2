// One paragraph of 400 Latin characters in DejaVu Sans at 16 pixels with the kerning
// features, an iteration shaping it once:
//   the renderer's shapeRun and copyGlyphs (the font instance answering HarfBuzz's glyph
//   queries through the shaper's cache) beside hb_shape on an hb-ft font of the same file
//   at the same size, reading the glyph positions.
// Compare medians:
//   shaping_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and instruction counts (stable under load):
//   valgrind --tool=callgrind --toggle-collect='*run*Shaping*' shaping_bench
//       --benchmark_filter=BM_ShapeRun --benchmark_min_time=0.000001
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <memory>
#include <string>

#include "BookFactory.h"
#include "graphics/SkiaGraphics.h"
#include "render/container/TextLayout.h"
#include "render/font/SkiaFont.h"
#include "render/text/OpenTypeFeatures.h"
#include "render/text/Shaping.h"
#include "render/text/TextSteps.h"

namespace {

const char *const kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const float kSize = 16.0f;

// The sentence is 67 characters long, so six copies make 402 and the resize cuts the last two;
// five would give only 335 and keep the loop running.
std::u32string paragraph()
{
    const std::u32string words = U"The quick brown fox jumps over the lazy dog; office affine waffle. ";
    std::u32string text;
    while (text.size() < 400) text += words;
    text.resize(400);
    return text;
}

class BenchFonts : public quor::TextSteps<quor::DefaultFontServices> {
public:
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &) override
    {
        return face ? face->getFontInstance(quor::FontStyle(), kSize, quorsdk::kSym_normal) : nullptr;
    }
    quor::Font *face = nullptr;
};

// The services, with their pointer to the fonts member, are installed before the layout globals
// are set up, and the face is in place before the runs are built and transformed.
struct Renderer {
    Renderer()
    {
        quorsdk::BookFactory::initialize();
        quor::Services s;
        s.fonts = &fonts;
        installer.reset(new quor::ScopedServices(s));
        quor::initTextLayoutGlobals();
        face.reset(new quor::SkiaFont(gfx::Typeface::makeFromFile(kFile), false));
        fonts.face = face.get();
        base = quor::__RenderPropertyList::create(nullptr);
        layout.reset(new quor::TextLayout);
        layout->setBaseProperties(base, quor::RenderPropertyListPtr());
        source.text = paragraph();
        layout->buildRuns(source, true);
        layout->transformText();
        // The runs come from buildRuns, so the mask is set after it. It is the same mask
        // FreeTypeFont expands into tags, which keeps both sides on equal features.
        layout->runs().front().featureMask = quor::kKerningFeatures;
    }
    // Members are destroyed after this body has run, so without the resets the layout, properties,
    // source and face would outlive the layout globals and the terminate call.
    ~Renderer()
    {
        layout.reset();
        base.reset();
        source = quor::ParagraphSource();
        face.reset();
        quor::destroyTextLayoutGlobals();
        installer.reset();
        quorsdk::BookFactory::terminate();
    }

    BenchFonts fonts;
    std::unique_ptr<quor::ScopedServices> installer;
    std::unique_ptr<quor::SkiaFont> face;
    quor::RenderPropertyListPtr base;
    quor::ParagraphSource source;
    std::unique_ptr<quor::TextLayout> layout;
};

struct FreeTypeFont {
    FreeTypeFont()
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFile, 0, &face);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kSize));
        font = hb_ft_font_create_referenced(face);
        hb_ft_font_set_funcs(font);
        buffer = hb_buffer_create();
        for (char32_t c : paragraph()) text.push_back(static_cast<uint32_t>(c));
        uint32_t tags[31];
        count = quor::featureTags(quor::kKerningFeatures, tags);
        // Value 1 turns a feature on, and the range from 0 to HB_FEATURE_GLOBAL_END applies it to
        // the whole buffer.
        for (int32_t i = 0; i < count; ++i) features[i] = hb_feature_t{tags[i], 1, 0, HB_FEATURE_GLOBAL_END};
    }
    ~FreeTypeFont()
    {
        // The font holds its own reference on the face, so it goes first; the library goes last
        // because the face belongs to it.
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t *font = nullptr;
    hb_buffer_t *buffer = nullptr;
    std::vector<uint32_t> text;
    hb_feature_t features[31];
    int32_t count = 0;
};

// Staying out of line keeps this a function of its own in the profile, where the callgrind pattern
// finds it by name.
__attribute__((noinline)) void runRendererShaping(Renderer &r)
{
    quor::TextLayout &layout = *r.layout;
    quor::TextRun &run = layout.runs().front();
    quor::Shaper &shaper = quor::Shaper::forThread();
    shaper.attach(layout);
    int32_t last = shaper.shapeRun(run.firstChar, run.lastChar, 0, run);
    // last is an inclusive index, so 399 asks for 400 slots. The count is known only after
    // shapeRun, and the data pointer for copyGlyphs is fetched once the array has been sized.
    layout.reserveGlyphArraySize(last + 1);
    int32_t first = -1, lastMissing = -1;
    shaper.copyGlyphs(layout.chars().data(), run.firstChar, run.lastChar, layout.glyphs().data(), 0, last, first,
                      lastMissing);
    benchmark::DoNotOptimize(layout.glyphs().data());
}

__attribute__((noinline)) void runFreeTypeShaping(FreeTypeFont &f)
{
    // The reset also drops script, language and direction, hence setting them again on each call.
    hb_buffer_reset(f.buffer);
    hb_buffer_set_script(f.buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(f.buffer, hb_language_from_string("en", -1));
    hb_buffer_set_direction(f.buffer, HB_DIRECTION_LTR);
    hb_buffer_add_utf32(f.buffer, f.text.data(), static_cast<int>(f.text.size()), 0, -1);
    hb_shape(f.font, f.buffer, f.features, static_cast<unsigned int>(f.count));
    unsigned int count = 0;
    benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(f.buffer, &count));
}

void BM_ShapeRun(benchmark::State &state)
{
    Renderer r;
    // An untimed pass first, so that the shaper's cache is filled and the glyph array sized before
    // the loop measures.
    runRendererShaping(r);
    for (auto _ : state) runRendererShaping(r);
    // 400 is the length paragraph() cuts to; the two must change together for the rate to stay per
    // character.
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_ShapeRun);

void BM_HbShapeFreeType(benchmark::State &state)
{
    FreeTypeFont f;
    runFreeTypeShaping(f);
    for (auto _ : state) runFreeTypeShaping(f);
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_HbShapeFreeType);

}  // namespace

BENCHMARK_MAIN();
