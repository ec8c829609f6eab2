// A page of 501 text lines with 500 highlights, each over two lines (from the middle of one
// line to the middle of the next): the page's decoration map built from a provider beside
// the range rectangles of the same 500 ranges collected one by one, as a client asks for
// them. The map should cost little more than the rectangles it is made of.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/annotations/DecorationMap.h"
#include "render/annotations/tests/DecorationPage.h"
#include "render/container/RangeRects.h"

namespace {

const int32_t kHighlights = 500;
const uint32_t kFirstElement = 10;

struct HighlightedPage {
    HighlightedPage() : lines(kFirstElement, kHighlights + 1)
    {
        for (int32_t i = 0; i < kHighlights; ++i) {
            const uint32_t element = kFirstElement + static_cast<uint32_t>(i);
            provider.add(3, quor_test::plain(element, 5), quor_test::plain(element + 1, 4));
        }
        source.provider = &provider;
        first = quor_test::plain(kFirstElement, 0);
        last = quor_test::plain(kFirstElement + kHighlights, 9);
    }

    quor_test::LinePage lines;
    quor_test::ListProvider provider;
    quor::DecorationSource source;
    quorsdk::Position first, last;
};

void DecorationMapOfThePage(benchmark::State &state)
{
    HighlightedPage page;
    size_t rects = 0;
    for (auto _ : state) {
        std::shared_ptr<quor::DecorationInfoMap> map =
            quor::buildDecorationMap(*page.lines.page, page.source, page.first, page.last);
        for (const std::shared_ptr<quor::DecorationInfoMap::Item> &item : map->items) rects += item->rects.size();
        page.provider.made.clear();
        page.provider.freed.clear();
    }
    benchmark::DoNotOptimize(rects);
    state.SetItemsProcessed(state.iterations() * kHighlights);
}
BENCHMARK(DecorationMapOfThePage)->Unit(benchmark::kMillisecond);

void RangeRectsOfEachHighlight(benchmark::State &state)
{
    HighlightedPage page;
    size_t rects = 0;
    for (auto _ : state) {
        for (const quor::ContentDecorationEntry &entry : page.provider.records) {
            std::vector<quor::RectInfo> out;
            quor::collectRangeRects(entry.start, entry.end, quor::QuorTransform(), page.lines.page.get(), out, nullptr,
                                    nullptr);
            rects += out.size();
        }
    }
    benchmark::DoNotOptimize(rects);
    state.SetItemsProcessed(state.iterations() * kHighlights);
}
BENCHMARK(RangeRectsOfEachHighlight)->Unit(benchmark::kMillisecond);

}  // namespace
