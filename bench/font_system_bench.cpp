// The font registry's answers once cached, beside what fontconfig does for the same question
// each time: 1,000 look-ups an iteration.
//   getFont of three registered DejaVu families (an owner's cached request) beside
//   FcFontMatch of the same family names (substitutions included);
//   getFallbackGlyph hits for five characters beyond ASCII beside FcFontSort of a pattern
//   with that character.
// Compare medians:
//   font_system_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and instruction counts (stable under load):
//   valgrind --tool=callgrind --toggle-collect='*run*Lookups*' font_system_bench
//       --benchmark_filter=BM_CachedGetFont --benchmark_min_time=0.000001
// (one iteration: the count is that of 1,000 look-ups).
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "interface/Quor.h"
#include "render/font/FontSystem.h"
#include "render/font/FontSystemServices.h"
#include "render/property/RenderPropertyList.h"
#include "render/text/LanguageOptions.h"

namespace {

// Times 1,000 font look-ups per iteration, in quor::FontSystem and in fontconfig. The FontSystem
// benchmarks share one Registry, which installs the services, registers three fonts and creates a
// node; each asks its questions once before timing, so the loop repeats requests already made. The
// fontconfig benchmarks build, substitute and destroy a pattern for every look-up. Items processed
// is iterations times kLookups, which makes the rates per look-up.
constexpr int kLookups = 1000;
const char *const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
const char *const kFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};
// Greek, Cyrillic and a symbol.
const char32_t kMissing[] = {0x3B1, 0x431, 0x3A9, 0x436, 0x2603};

// Sets up everything FontSystem needs, in dependency order, and takes it down in reverse. The
// installed services point at the fonts member, which is declared before installer and so outlives
// it.
struct Registry {
    Registry()
    {
        quorsdk::BookFactory::initialize();
        quor::Services s;
        s.fonts = &fonts;
        installer.reset(new quor::ScopedServices(s));
        quor::FontSystem::initialize();
        for (int i = 0; i < 3; ++i) {
            quor::FontFamilyRecord record{};
            // The name field carries the file path, while the family name goes in as an alias, the
            // name getFont is asked for later. The record starts zeroed, so copying at most size -
            // 1 bytes leaves the terminating NUL in place.
            std::strncpy(record.name, kFiles[i], sizeof(record.name) - 1);
            record.attributes[0] = record.attributes[1] = record.attributes[2] = quorsdk::kSym_normal;
            record.aliases[0] = kFamilies[i];
            quor::FontSystem::addGlobalFonts(&record, 1);
        }
        // Comes after the loop because it names a family registered there.
        quor::FontSystem::setDefaultFont(kFamilies[0]);
        // The node whose font asks for the fallback glyphs.
        node = quor::__RenderPropertyList::create(nullptr);
        node->setProperty(quorsdk::kSym_font_family,
                          quorsdk::PropertyValue::makeString(node->getStringTable(), "DejaVu Sans Mono", -1));
        // The result is dropped; whatever the first request for this node's font costs is paid
        // here, not in a timed loop.
        node->getFontInstance();
    }
    ~Registry()
    {
        // The node goes first, while the font system and the factory it was created under are
        // still up.
        node.reset();
        quor::FontSystem::shutdown();
        installer.reset();
        quorsdk::BookFactory::terminate();
    }

    quor::FontSystemServices fonts;
    std::unique_ptr<quor::ScopedServices> installer;
    quor::RenderPropertyListPtr node;
    // Only the address matters: it identifies the owner in getFont, and the warm-up and the timed
    // look-ups must pass the same one to meet the same cached request.
    int owner = 0;
};

Registry &registry()
{
    // Built on the first call, which the benchmarks make before timing, and destroyed at process
    // exit. A run filtered to the fontconfig benchmarks never builds it.
    static Registry r;
    return r;
}

// Each does the 1,000 look-ups of one iteration; out of line so that callgrind can count them.
__attribute__((noinline)) void runRegistryLookups(Registry &r, const quor::FontStyle &style)
{
    for (int i = 0; i < kLookups; ++i)
        benchmark::DoNotOptimize(quor::FontSystem::getFont(style, kFamilies[i % 3], &r.owner, nullptr));
}

__attribute__((noinline)) void runFcMatchLookups()
{
    for (int i = 0; i < kLookups; ++i) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(kFamilies[i % 3]));
        // FcFontMatch expects both substitutions to have been applied to the pattern, so they are
        // part of the cost of each look-up.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        benchmark::DoNotOptimize(match);
        // The match is a new pattern owned by the caller, separate from the query pattern, so both
        // are destroyed.
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
}

__attribute__((noinline)) void runFallbackLookups(Registry &r, const quor::LanguageOptions *language,
                                                  const quor::ScriptOptions *script)
{
    for (int i = 0; i < kLookups; ++i)
        benchmark::DoNotOptimize(
            quor::FontSystem::getFallbackGlyph(kMissing[i % 5], language, script, *r.node, nullptr));
}

__attribute__((noinline)) void runFcSortLookups()
{
    for (int i = 0; i < kLookups; ++i) {
        FcPattern *pattern = FcPatternCreate();
        FcCharSet *set = FcCharSetCreate();
        FcCharSetAddChar(set, FcChar32(kMissing[i % 5]));
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        // The pattern keeps its own reference to the set, so the local one can be dropped at once.
        FcCharSetDestroy(set);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // FcTrue trims the list, leaving out fonts that add no characters to those before them.
        // The returned set is the caller's to destroy.
        FcFontSet *sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        benchmark::DoNotOptimize(sorted);
        if (sorted) FcFontSetDestroy(sorted);
        FcPatternDestroy(pattern);
    }
}

void BM_CachedGetFont(benchmark::State &state)
{
    Registry &r = registry();
    quor::FontStyle style;
    // Asks once for each family with the style and owner used in the loop, so that first-time
    // resolution stays outside the timing.
    for (int i = 0; i < 3; ++i) quor::FontSystem::getFont(style, kFamilies[i], &r.owner, nullptr);
    for (auto _ : state) runRegistryLookups(r, style);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_CachedGetFont);

void BM_FcFontMatch(benchmark::State &state)
{
    // Loads the fontconfig configuration now; otherwise the first look-up, which passes a null
    // configuration, would load it inside the timing.
    FcInit();
    for (auto _ : state) runFcMatchLookups();
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FcFontMatch);

void BM_FallbackGlyphHits(benchmark::State &state)
{
    Registry &r = registry();
    const quor::LanguageOptions *english = quor::LanguageOptions::find("en");
    const quor::ScriptOptions *latin = quor::ScriptOptions::getDefault();
    long found = 0;
    // Both warm-up and check: each character must give a glyph above 0, so all five make found
    // equal 5. If one fails, SkipWithError keeps the timed loop from running.
    for (char32_t c : kMissing) found += quor::FontSystem::getFallbackGlyph(c, english, latin, *r.node, nullptr) > 0;
    if (found != 5) state.SkipWithError("a character has no fallback glyph");
    for (auto _ : state) runFallbackLookups(r, english, latin);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FallbackGlyphHits);

void BM_FcFontSort(benchmark::State &state)
{
    FcInit();
    for (auto _ : state) runFcSortLookups();
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FcFontSort);

}  // namespace

BENCHMARK_MAIN();
