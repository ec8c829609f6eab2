// The markers of a 100,000-item numbered list: each made by its list style from the default
// template "&#. " beside snprintf writing the same texts into a buffer of the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "render/list/ListStyles.h"

namespace {

const int32_t kItems = 100000;

void BM_NumericListStyles(benchmark::State &state)
{
    const quorsdk::ImmutableString markerTemplate(std::string("&#. "));
    size_t bytes = 0;
    for (auto _ : state) {
        for (int32_t number = 1; number <= kItems; ++number) {
            std::shared_ptr<quor::__ListStyleAbstract> style =
                quor::createListStyle(markerTemplate, quorsdk::kSym_numeric, number);
            bytes += static_cast<size_t>(style->getMarkerLength());
            benchmark::DoNotOptimize(style->getMarkerText());
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_NumericListStyles)->Unit(benchmark::kMillisecond);

void BM_NumericSnprintf(benchmark::State &state)
{
    char text[64];
    size_t bytes = 0;
    for (auto _ : state) {
        for (int32_t number = 1; number <= kItems; ++number) {
            const int written = std::snprintf(text, sizeof text, "%d. ", number);
            bytes += static_cast<size_t>(written);
            benchmark::DoNotOptimize(text);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_NumericSnprintf)->Unit(benchmark::kMillisecond);

}  // namespace
