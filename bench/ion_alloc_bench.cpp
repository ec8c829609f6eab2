// Owner allocation: small bump allocations and whole-owner release, beside malloc and free
// of the same allocations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "ion_alloc.h"

// Arguments: allocations per owner, pages kept for reuse.
static void BM_OwnerSmallAllocations(benchmark::State &state)
{
    // Only the first setting after a release takes effect.
    ion_allocation_release_pool();
    ion_allocation_set_page_size(8192, (SIZE)state.range(1));
    const int count = (int)state.range(0);
    for (auto _ : state) {
        void *owner = ion_allocation_alloc_owner(64);
        for (int i = 0; i < count; i++) benchmark::DoNotOptimize(ion_allocation_alloc_with_owner(owner, 24));
        ion_free_owner(owner);
    }
    state.SetItemsProcessed(state.iterations() * count);
    ion_allocation_release_pool();
}
BENCHMARK(BM_OwnerSmallAllocations)->Args({100, 0})->Args({10000, 0})->Args({10000, 16});

// Argument: allocations, each freed at the end as the owner frees them.
static void BM_MallocSmallAllocations(benchmark::State &state)
{
    const int count = (int)state.range(0);
    std::vector<void *> blocks((size_t)count);
    for (auto _ : state) {
        for (int i = 0; i < count; i++) benchmark::DoNotOptimize(blocks[(size_t)i] = std::malloc(24));
        for (void *b : blocks) std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MallocSmallAllocations)->Arg(100)->Arg(10000);
