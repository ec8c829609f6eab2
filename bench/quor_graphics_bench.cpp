// The renderer's texture uploads beside raw glTexImage2D of the same BGRA pixels (a single
// 2048 x 2048 texture; an 8192 x 4096 picture, which the renderer splits into 4096 x 4096
// tiles and GL takes whole), each finished with glFinish; and 4 threads pushing 1,000,000
// items each onto the hand-over queue beside the same pushes onto a std::deque under a
// mutex. Run alone: llvmpipe uses every core. Medians of 5 repetitions.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <GLWorks/GLContext.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QuorGLBenchContext.h"
#include "core/MultithreadStructures.h"
#include "graphics/GLResources.h"
#include "graphics/OpenGLGraphics.h"

namespace {

const std::vector<uint8_t> &pixels(int32_t width, int32_t height)
{
    static std::vector<uint8_t> bytes;
    const size_t size = static_cast<size_t>(width) * height * 4;
    if (bytes.size() < size) {
        bytes.resize(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 4096);
    }
    return bytes;
}

using BenchContext = quor_bench::GLBenchContext;

// Times upload(width, height, pixels) for the benchmark's size, each finished with glFinish.
template <class Upload>
void timeUploads(benchmark::State &state, Upload upload)
{
    BenchContext context(state);
    if (!context.ready()) return;
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    const std::vector<uint8_t> &source = pixels(width, height);
    for (auto _ : state) {
        upload(width, height, source.data());
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * 4);
}

void BM_RendererTexture(benchmark::State &state)
{
    timeUploads(state, [](int32_t width, int32_t height, const uint8_t *source) {
        std::unique_ptr<quor::Texture> texture = quor::createTexture(width, height, source, 0, 0, false);
        benchmark::DoNotOptimize(texture.get());
    });
}

void BM_RawTexImage2D(benchmark::State &state)
{
    timeUploads(state, [](int32_t width, int32_t height, const uint8_t *source) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, source);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    });
}

BENCHMARK(BM_RendererTexture)->Args({2048, 2048})->Args({8192, 4096})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawTexImage2D)->Args({2048, 2048})->Args({8192, 4096})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

const int kProducers = 4;
const int kPushes = 1000000;

using Queue = quor::MultipleProducerSingleConsumerQueue;

// Items made before the clock runs: the pushes alone are timed.
std::vector<std::unique_ptr<Queue::Item[]>> makeItems()
{
    std::vector<std::unique_ptr<Queue::Item[]>> items;
    for (int p = 0; p < kProducers; ++p) items.emplace_back(new Queue::Item[kPushes]);
    return items;
}

template <class Push>
void runProducers(Push push, const std::vector<std::unique_ptr<Queue::Item[]>> &items)
{
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            Queue::Item *mine = items[p].get();
            for (int i = 0; i < kPushes; ++i) push(&mine[i]);
        });
    for (std::thread &t : threads) t.join();
}

void BM_HandOverQueuePush(benchmark::State &state)
{
    const auto items = makeItems();
    for (auto _ : state) {
        Queue queue;
        runProducers([&](Queue::Item *item) { queue.push(item); }, items);
        state.PauseTiming();
        Queue::Item *chain = queue.takeAll();  // not deleted: the items belong to the arrays
        benchmark::DoNotOptimize(chain);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kPushes);
}

void BM_MutexDequePush(benchmark::State &state)
{
    const auto items = makeItems();
    for (auto _ : state) {
        std::mutex mutex;
        std::deque<Queue::Item *> queue;
        runProducers(
            [&](Queue::Item *item) {
                std::lock_guard<std::mutex> hold(mutex);
                queue.push_back(item);
            },
            items);
        state.PauseTiming();
        benchmark::DoNotOptimize(queue.size());
        queue = std::deque<Queue::Item *>();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kPushes);
}

BENCHMARK(BM_HandOverQueuePush)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MutexDequePush)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
