// The en-US hyphenation patterns as the renderer gets them, compiled and read from their
// resource bundle's entity stream, beside libhyphen loading them from the pattern text file.
// Each iteration frees the dictionary it made.
#include <benchmark/benchmark.h>

#include <memory>

#include <hyphen.h>

#include "render/container/HyphenDictionary.h"
#include "render/container/tests/HyphenBundle.h"
#include "render/container/tests/HyphenDictionaryFiles.h"

namespace {

const char kPatternFile[] = "/usr/share/hyphen/hyph_en_US.dic";

void BM_CompiledDictionaryFromBundle(benchmark::State &state)
{
    hyphen_test::Bytes compiled = hyphen_test::compilePatternFile(kPatternFile);
    if (compiled.empty()) {
        state.SkipWithError("no pattern file");
        return;
    }
    hyphen_test::DictionaryBundle bundle(compiled);
    for (auto _ : state) {
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream = bundle.open();
        HyphenDict *dictionary = quor::readHyphenDictionary(stream.get());
        if (!dictionary) {
            state.SkipWithError("the compiled dictionary does not read");
            return;
        }
        benchmark::DoNotOptimize(dictionary->states);
        hnj_hyphen_free(dictionary);
    }
    state.counters["file_bytes"] = static_cast<double>(compiled.size());
}
BENCHMARK(BM_CompiledDictionaryFromBundle)->Unit(benchmark::kMicrosecond);

void BM_PatternTextLoad(benchmark::State &state)
{
    for (auto _ : state) {
        HyphenDict *dictionary = hnj_hyphen_load(kPatternFile);
        if (!dictionary) {
            state.SkipWithError("no pattern file");
            return;
        }
        benchmark::DoNotOptimize(dictionary->states);
        hnj_hyphen_free(dictionary);
    }
}
BENCHMARK(BM_PatternTextLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
