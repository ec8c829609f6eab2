// One report that takes the decoded-memory total over its limit, with 10,000 registered
// proxies: the trim reads every key, sorts the list and releases the oldest proxy, which
// brings the total back. Beside it a stable sort of 10,000 floats (the copy of the input
// included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "render/resource/CacheManager.h"

namespace {

const int kProxies = 10000;
const int64_t kHeld = 4096;

class HoldingProxy;
HoldingProxy *g_released = nullptr;

// Holds kHeld bytes until released; a release frees them at once.
class HoldingProxy : public quor::Proxy {
public:
    explicit HoldingProxy(quor::CacheManager &manager) : m_manager(manager) {}
    float getCacheKey() override { return static_cast<float>(stamp); }
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override
    {
        if (memoryBytes) *memoryBytes = static_cast<uint64_t>(held);
        if (textureBytes) *textureBytes = 0;
        return held != 0;
    }
    void releaseMemory() override
    {
        const int64_t freed = held;
        held = 0;
        g_released = this;
        m_manager.adjustUsage(-freed, 0);
    }

    uint32_t stamp = 0;
    int64_t held = 0;

private:
    quor::CacheManager &m_manager;
};

void CacheManagerOverLimitReport(benchmark::State &state)
{
    quor::CacheManager manager;
    manager.setLimits(static_cast<uint64_t>(kProxies * kHeld), 1);
    std::mt19937 random(10000);
    std::vector<std::shared_ptr<HoldingProxy>> proxies;
    for (int i = 0; i < kProxies; ++i) {
        auto proxy = std::make_shared<HoldingProxy>(manager);
        proxy->stamp = quor::Proxy::nextAccessStamp() + static_cast<uint32_t>(random() % 1000);
        proxy->held = kHeld;
        manager.addProxy(proxy);
        manager.adjustUsage(kHeld, 0);
        proxies.push_back(proxy);
    }
    for (auto _ : state) {
        manager.adjustUsage(1, 0);  // one byte over: a trim
        // The released proxy is used again and takes its bytes back, within the limit.
        state.PauseTiming();
        manager.adjustUsage(-1, 0);
        if (HoldingProxy *proxy = g_released) {
            g_released = nullptr;
            proxy->stamp = quor::Proxy::nextAccessStamp() + 1000;
            proxy->held = kHeld;
            manager.adjustUsage(kHeld, 0);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(CacheManagerOverLimitReport);

// Kept out of line so that an instruction count can be taken per sort.
__attribute__((noinline)) void sortKeys(std::vector<float> &keys) { std::stable_sort(keys.begin(), keys.end()); }

void StableSortFloats(benchmark::State &state)
{
    std::mt19937 random(10000);
    std::vector<float> input;
    for (int i = 0; i < kProxies; ++i) input.push_back(static_cast<float>(random() % 100000));
    for (auto _ : state) {
        std::vector<float> keys = input;
        sortKeys(keys);
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(StableSortFloats);

}  // namespace
