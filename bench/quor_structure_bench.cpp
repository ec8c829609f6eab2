// Freeing a chain of 100,000 page state sets (the first set frees the rest one by one)
// beside freeing 100,000 lone shared pointers of the same sets.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/structure/PageStateSet.h"

namespace {

const int kSets = 100000;

void DestroyChain(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<quor::PageObjectBase> head = std::make_shared<quor::PageStateSet>();
        {
            std::shared_ptr<quor::PageObjectBase> tail = head;
            for (int i = 1; i < kSets; ++i) {
                std::shared_ptr<quor::PageObjectBase> set = std::make_shared<quor::PageStateSet>();
                tail->setNextLink(set);
                set->setPreviousLink(tail);
                tail = set;
            }
        }
        state.ResumeTiming();
        head.reset();
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(DestroyChain)->Unit(benchmark::kMillisecond);

void DestroyLoneSets(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<quor::PageObjectBase>> sets;
        sets.reserve(kSets);
        for (int i = 0; i < kSets; ++i) sets.push_back(std::make_shared<quor::PageStateSet>());
        state.ResumeTiming();
        for (std::shared_ptr<quor::PageObjectBase> &set : sets) set.reset();
        state.PauseTiming();
        sets.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(DestroyLoneSets)->Unit(benchmark::kMillisecond);

}  // namespace
