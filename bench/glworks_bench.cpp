// 64 RGBA 256 x 256 uploads through the texture loader (its own thread and context) beside the
// same 64 uploads made synchronously in the calling thread's context, by wall time; and the
// cost of queueing one request with the allocations it makes. Run alone: llvmpipe uses every
// core. Medians of 7 repetitions.
#include <benchmark/benchmark.h>

#include "GLTestDisplay.h"
#include "GLWorks/GLContext.h"
#include "GLWorks/GLTextureLoader.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long> s_allocations{0};

} // namespace

// Counts every allocation of the process, the library's included.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((visibility("default"))) void *operator new(std::size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((visibility("default"))) void operator delete(void *p) noexcept
{
    std::free(p);
}
__attribute__((visibility("default"))) void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using GLWorks::GLTexture;
using GLWorks::GLTextureLoader;

const int kUploads = 64;
const int kSize = 256;

const std::vector<unsigned char> &image()
{
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(kSize * kSize * 4);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<unsigned char>(i * 31 + i / 1024);
        return p;
    }();
    return pixels;
}

// Keeps the results; the first `hold` calls wait until release().
class Collector : public GLWorks::GLTextureReadyListener {
public:
    void onTextureReady(boost::shared_ptr<GLTexture> texture) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        if (m_hold > 0) {
            --m_hold;
            m_changed.wait(lock, [this] { return m_released; });
        }
        m_textures.push_back(std::move(texture));
        // Wake the waiting thread once, when its whole batch is in.
        if (m_textures.size() == m_expected)
            m_changed.notify_all();
    }
    void hold(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = count;
        m_released = false;
        m_entered = 0;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    void waitEntered(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }
    void expect(size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_expected = count;
    }
    void waitTextures()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_textures.size() >= m_expected; });
    }
    // Releases the textures in the calling thread's context.
    size_t clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t made = 0;
        for (const auto &texture : m_textures)
            made += texture ? 1 : 0;
        m_textures.clear();
        return made;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<boost::shared_ptr<GLTexture>> m_textures;
    size_t m_expected = 0;
    int m_hold = 0;
    int m_entered = 0;
    bool m_released = true;
};

// The render context of a benchmark, current on the benchmark's thread.
std::unique_ptr<GLWorks::GLOffscreenContext> renderContext(benchmark::State &state)
{
    std::string reason;
    if (folimor_test::glTestDisplay(reason) == EGL_NO_DISPLAY) {
        state.SkipWithError(reason.c_str());
        return nullptr;
    }
    auto context = std::make_unique<GLWorks::GLOffscreenContext>(16, 16, nullptr);
    if (!context->initialize()) {
        state.SkipWithError("the render context cannot be made current");
        return nullptr;
    }
    return context;
}

void BM_UploadsThroughLoader(benchmark::State &state)
{
    auto context = renderContext(state);
    if (!context)
        return;
    Collector collector;
    GLTextureLoader loader(*context);
    collector.expect(kUploads);
    for (auto _ : state) {
        for (int i = 0; i < kUploads; ++i) {
            if (!loader.createTexture(GL_RGBA, kSize, kSize, image().data(), collector))
                state.SkipWithError("queue full");
        }
        collector.waitTextures();
        if (collector.clear() != kUploads)
            state.SkipWithError("an upload failed");
    }
    state.SetItemsProcessed(state.iterations() * kUploads);
    context->finalize();
}

void BM_UploadsSynchronous(benchmark::State &state)
{
    auto context = renderContext(state);
    if (!context)
        return;
    std::vector<boost::shared_ptr<GLTexture>> textures;
    textures.reserve(kUploads);
    for (auto _ : state) {
        for (int i = 0; i < kUploads; ++i)
            textures.push_back(GLTextureLoader::createTexture(GL_RGBA, kSize, kSize, image().data()));
        glFinish();
        for (const auto &texture : textures)
            if (!texture)
                state.SkipWithError("an upload failed");
        textures.clear();
    }
    state.SetItemsProcessed(state.iterations() * kUploads);
    context->finalize();
}

// The producer's cost of one request (time per iteration / 64, or 1 / items per second): 64 pushes timed while the loader thread is held in
// its first listener, so none of them starts a thread or races an upload.
void BM_QueueOneRequest(benchmark::State &state)
{
    auto context = renderContext(state);
    if (!context)
        return;
    Collector collector;
    GLTextureLoader loader(*context);
    long allocations = 0;
    long pushes = 0;
    collector.expect(kUploads + 1);
    for (auto _ : state) {
        collector.hold(1);
        loader.createTexture(GL_RGBA, 1, 1, nullptr, collector);
        collector.waitEntered(1);
        const long before = s_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kUploads; ++i)
            benchmark::DoNotOptimize(loader.createTexture(GL_RGBA, 1, 1, nullptr, collector));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        allocations += s_allocations.load() - before;
        pushes += kUploads;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        collector.release();
        collector.waitTextures();
        collector.clear();
    }
    state.SetItemsProcessed(pushes);
    state.counters["allocs_per_request"] = static_cast<double>(allocations) / static_cast<double>(pushes ? pushes : 1);
    context->finalize();
}

} // namespace

BENCHMARK(BM_UploadsThroughLoader)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_UploadsSynchronous)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
// Each iteration times 64 pushes; the loader thread's start and drain between them are not
// timed, so the count of iterations is fixed.
BENCHMARK(BM_QueueOneRequest)->Unit(benchmark::kNanosecond)->UseManualTime()->Iterations(300)->Repetitions(7)->ReportAggregatesOnly(true);
