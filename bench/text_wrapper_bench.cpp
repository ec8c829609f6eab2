// 100 KB of English in DejaVu Sans at 16 pixels, justified and hyphenated in lines of 300
// pixels, an iteration laying it out once:
//   a text wrapper of the started renderer (its composition root, the resource bundle's
//   hyphenation dictionaries): setText and layout, which shape, break, fill, hyphenate,
//   justify and build every line;
// beside the plain road over the same text: an ICU line break iterator, hb_shape on an hb-ft
// font of the same file and size, and a greedy fill that ends each line at the last break
// that fits.
// Compare medians:
//   quor_text_wrapper_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and instruction counts (stable under load):
//   valgrind --tool=callgrind --toggle-collect='*run*Layout*' quor_text_wrapper_bench
//       --benchmark_filter=BM_WrapperLayout --benchmark_min_time=0.000001
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "interface/Quor.h"
#include "interface/TextWrapper.h"
#include "render/container/TextContent.h"
#include "render/text/TextWrapperImpl.h"
#include "services/Services.h"

namespace {

// Two fixtures hold what each road needs, and each benchmark builds its own outside the timed
// loop, so start-up, font loading and text generation are not measured. A fixture that could not
// get its wrapper or break iterator leaves the pointer null, and the benchmark then skips with an
// error. Otherwise one layout runs untimed as a warm-up, the loop repeats it, and the line count
// is reported at the end.
const char *const kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const float kSize = 16.0f;
const float kWidth = 300.0f;
const size_t kTextLength = 100 * 1024;

// The text holds no newline, so it is one long paragraph. The fixed seed gives both fixtures the
// same words.
std::string englishText()
{
    static const char *const vocabulary[] = {
        "the",       "paragraph",     "breaks",        "into",           "lines",      "where",
        "a",         "word",          "ends,",         "and",            "spaces",     "follow",
        "it.",       "Hyphenation",   "international", "communication",  "of",         "understanding",
        "responsibility", "reader's", "page",          "extraordinary",  "is",         "representation"};
    const int count = static_cast<int>(sizeof vocabulary / sizeof vocabulary[0]);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, count - 1);
    std::string out;
    while (out.size() < kTextLength) {
        if (!out.empty()) out += ' ';
        out += vocabulary[pick(random)];
    }
    return out;
}

// Construction stops at the first step that fails and leaves wrapper null, so callers need to test
// only that pointer.
struct Renderer {
    Renderer() : text(englishText())
    {
        quorsdk::BookFactory::initialize();
        quor::LibraryConfig config{};
        // The copy stops one byte short of the array, which was zeroed above, so a path that is
        // too long is cut but still terminated.
        std::strncpy(config.bundlePath, QUOR_RESOURCE_BUNDLE, sizeof(config.bundlePath) - 1);
        config.cacheBytes = 64 << 20;
        started = quor::initialize(&config) == quor::kResultSuccess;
        if (!started) return;
        wrapper = quor::services().fonts->createTextWrapper();
        if (!wrapper) return;
        wrapper->setProperty(quorsdk::kSym_font_family, std::string("DejaVu Sans"));
        wrapper->setProperty(quorsdk::kSym_text_alignment, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_justify));
        wrapper->setFontSize(kSize);
        // The height is far beyond what the text needs, so it does not limit the number of lines.
        wrapper->setSize(kWidth, 1e8, 96);
    }
    ~Renderer()
    {
        // The wrapper is released while the renderer is still up. The shutdown is skipped if the
        // start failed, but the book factory was initialized in any case and is always terminated.
        wrapper.reset();
        if (started) quor::shutdown();
        quorsdk::BookFactory::terminate();
    }
    size_t lines() const
    {
        // The cast yields null for a missing wrapper or another implementation, and the count is
        // then 0.
        quor::TextWrapperImpl *impl = dynamic_cast<quor::TextWrapperImpl *>(wrapper.get());
        return impl && impl->getContent() ? impl->getContent()->getChildren().size() : 0;
    }

    std::string text;
    bool started = false;
    std::shared_ptr<quor::__TextWrapper> wrapper;
};

struct PlainRoad {
    PlainRoad() : text(icu::UnicodeString::fromUTF8(englishText()))
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFile, 0, &face);
        // A width of 0 tells FreeType to use the height for both, giving 16 by 16 pixels.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kSize));
        // The font takes its own reference to the face, so the destructor must both destroy the
        // font and call FT_Done_Face.
        font = hb_ft_font_create_referenced(face);
        hb_ft_font_set_funcs(font);
        buffer = hb_buffer_create();
        UErrorCode status = U_ZERO_ERROR;
        breaks.reset(icu::BreakIterator::createLineInstance(icu::Locale("en"), status));
        if (U_FAILURE(status)) breaks.reset();
        // One slot per UTF-16 unit, since shaping reports clusters as indexes into the text, plus
        // one spare.
        advances.resize(static_cast<size_t>(text.length()) + 1);
    }
    ~PlainRoad()
    {
        // Taken down in reverse of construction: the font before the face it uses, the face before
        // its library.
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    icu::UnicodeString text;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t *font = nullptr;
    hb_buffer_t *buffer = nullptr;
    std::unique_ptr<icu::BreakIterator> breaks;
    std::vector<float> advances;
};

// Kept out of line so that it remains a function of its own, which the callgrind name pattern
// above can match.
__attribute__((noinline)) void runWrapperLayout(Renderer &r)
{
    r.wrapper->setText(r.text);
    r.wrapper->layout();
    benchmark::ClobberMemory();
}

// The lines of the fill.
__attribute__((noinline)) size_t runPlainLayout(PlainRoad &p)
{
    // Shaping: the advance of each UTF-16 unit's cluster.
    hb_buffer_reset(p.buffer);
    // The reset clears these properties along with the text, so they are set again in each run.
    hb_buffer_set_script(p.buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(p.buffer, hb_language_from_string("en", -1));
    hb_buffer_set_direction(p.buffer, HB_DIRECTION_LTR);
    hb_buffer_add_utf16(p.buffer, reinterpret_cast<const uint16_t *>(p.text.getBuffer()), p.text.length(), 0, -1);
    hb_shape(p.font, p.buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(p.buffer, &count);
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(p.buffer, &count);
    // The vector is reused between runs and the loop below adds to it, so old advances must be
    // cleared first.
    std::fill(p.advances.begin(), p.advances.end(), 0.0f);
    // Positions are in 64ths of a pixel, so 640 is 10 pixels. Glyphs of one cluster add up in its
    // slot, and a ligature's whole advance falls on its first unit, leaving the others 0.
    for (unsigned int i = 0; i < count; ++i) p.advances[infos[i].cluster] += positions[i].x_advance / 64.0f;

    // Greedy fill over the break opportunities.
    p.breaks->setText(p.text);
    size_t lines = 0;
    // The line begins at lineStart, and segmentStart is the last break passed; text between them
    // is already on the line.
    int32_t lineStart = 0, segmentStart = 0;
    float lineWidth = 0;
    for (int32_t end = p.breaks->next(); end != icu::BreakIterator::DONE; end = p.breaks->next()) {
        float segment = 0, trailing = 0;
        for (int32_t i = segmentStart; i < end; ++i) {
            segment += p.advances[static_cast<size_t>(i)];
            // Any other character sets this back to 0, so only the spaces at the segment's end are
            // counted.
            trailing = p.text.charAt(i) == u' ' ? trailing + p.advances[static_cast<size_t>(i)] : 0;
        }
        // Trailing spaces may hang past the edge: at width 280, a segment of 24 with 4 of trailing
        // space comes to exactly 300 and fits. The second test lets a segment wider than a whole
        // line stand alone instead of counting an empty line before it.
        if (lineWidth + segment - trailing > kWidth && lineStart < segmentStart) {
            ++lines;
            lineStart = segmentStart;
            lineWidth = 0;
        }
        // The trailing spaces are included here, because they take up room once another word
        // follows on the line.
        lineWidth += segment;
        segmentStart = end;
    }
    // The loop counts a line only when the next one starts, so the last is added here.
    return lines + 1;
}

void BM_WrapperLayout(benchmark::State &state)
{
    Renderer r;
    if (!r.wrapper) {
        state.SkipWithError("no renderer");
        return;
    }
    runWrapperLayout(r);
    for (auto _ : state) runWrapperLayout(r);
    // Read after the loop from the wrapper's last layout, outside the timed work.
    state.counters["lines"] = static_cast<double>(r.lines());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.text.size()));
}
BENCHMARK(BM_WrapperLayout)->Unit(benchmark::kMillisecond);

void BM_PlainLayout(benchmark::State &state)
{
    PlainRoad p;
    if (!p.breaks) {
        state.SkipWithError("no break iterator");
        return;
    }
    size_t lines = runPlainLayout(p);
    for (auto _ : state) {
        lines = runPlainLayout(p);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextLength));
}
BENCHMARK(BM_PlainLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
