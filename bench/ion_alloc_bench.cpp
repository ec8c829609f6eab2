// Owner allocation: small bump allocations and whole-owner release.
#include <benchmark/benchmark.h>

#include "ion_alloc.h"

static void BM_OwnerSmallAllocations(benchmark::State &state)
{
    ion_allocation_set_page_size(8192, (SIZE)state.range(1));
    const int count = (int)state.range(0);
    for (auto _ : state) {
        void *owner = ion_allocation_alloc_owner(64);
        for (int i = 0; i < count; i++) benchmark::DoNotOptimize(ion_allocation_alloc_with_owner(owner, 24));
        ion_free_owner(owner);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OwnerSmallAllocations)->Args({100, 0})->Args({10000, 0})->Args({10000, 16});
