// The plug-in host's render loop on the software rasteriser: an 800 x 600 surface and four
// plug-ins that each blend an 800 x 600 texture over all of it, redrawn every frame. In
// milliseconds: the frame period between presentations (mean, 99th percentile), the frame's
// work from the pre-pass start to the end of the presentation (which waits for the
// rasteriser), and the three passes from the loop's own records (17 pre, 19 draw, 18 post);
// the CPU of a host whose plug-ins ask for no frame, in percent of one core; and, in the same
// run, a bare loop that sleeps until 800 microseconds before the next frame is due as the
// host's loop does. Target: mean period 16.67 +- 0.5 ms while the work stays under 15.8 ms,
// idle under 3 %. Run alone: llvmpipe uses every core.
#include <benchmark/benchmark.h>

#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Feature/Image.h>
#include <Vesk/Utils/GLESBoxRenderer.h>

#include "HostPbufferContext.h"

#include "GLBenchDisplay.h"

#include <GLES2/gl2.h>

#include <boost/chrono.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = boost::chrono::steady_clock;
using Vesk::Core::PerformanceLogger;
using Vesk::Core::PluginHost;
using Vesk::Types::Rect25D;

int const kWidth = 800;
int const kHeight = 600;
int const kPlugins = 4;
int const kFrames = 300;

double milliseconds(Clock::duration d) { return boost::chrono::duration<double, boost::milli>(d).count(); }

double mean(std::vector<double> const& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

double p99(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t const index = std::min(values.size() - 1, (values.size() * 99 + 99) / 100 - 1);
    return values[index];
}

// The pbuffer context of the host; its presentation waits for the rasteriser, as a window's
// swap would, and is timed.
class TimedContext : public folimor_test::HostPbufferContext {
public:
    TimedContext() : HostPbufferContext(kWidth, kHeight) {}
    bool display() const override
    {
        Clock::time_point const begin = Clock::now();
        glFinish();
        bool const shown = HostPbufferContext::display();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_presentations.emplace_back(begin, Clock::now());
        return shown;
    }

    std::vector<std::pair<Clock::time_point, Clock::time_point>> take() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::pair<Clock::time_point, Clock::time_point>> taken;
        taken.swap(m_presentations);
        return taken;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_presentations.size();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::pair<Clock::time_point, Clock::time_point>> m_presentations;
};

class Pixels : public Vesk::Feature::ImageContainer {
public:
    explicit Pixels(int seed) : m_bytes(kWidth * kHeight * 4)
    {
        for (size_t i = 0; i < m_bytes.size(); i += 4) {
            unsigned char const alpha = 160;
            m_bytes[i] = static_cast<unsigned char>((i / 4 + seed * 60) % alpha);
            m_bytes[i + 1] = static_cast<unsigned char>((i / 4 / kWidth + seed * 30) % alpha);
            m_bytes[i + 2] = static_cast<unsigned char>(seed * 40 % alpha);
            m_bytes[i + 3] = alpha;
        }
    }
    unsigned char* getPixels() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    unsigned int getWidth() const override { return kWidth; }
    unsigned int getHeight() const override { return kHeight; }
    unsigned int getBytesPerPixel() const override { return 4; }
    unsigned int getPixelFormat() const override { return kPixelFormat32Bit; }

private:
    std::vector<unsigned char> m_bytes;
};

// A full-screen plug-in that blends its texture over the surface whenever it draws.
class FullScreen : public Vesk::Core::GLESPlugin {
public:
    explicit FullScreen(int seed) : m_seed(seed) { setRect(Rect25D(0, 0, kWidth, kHeight, 0)); }
    std::string const getName() const override { return "full screen " + std::to_string(m_seed); }
    boost::any const execute(boost::any const& argument) override { return argument; }
    bool needsRedraw(TimePoint const&) override { return animate.load(); }
    void drawFrame(TimePoint const&) override { m_renderer.draw(0ull); }
    boost::shared_ptr<Vesk::Core::UIHandle> UIStartTransaction(float, float, Vesk::Core::UIData::TransactionType) override
    {
        return boost::shared_ptr<Vesk::Core::UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>, Vesk::Core::UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>) override {}

    std::atomic<bool> animate{true};

protected:
    void doInitGC() override
    {
        m_renderer.initGC(1);
        Pixels const pixels(m_seed);
        m_renderer.loadImageToGPU(const_cast<Pixels*>(&pixels), 0);
    }
    void doFinalizeGC() override { m_renderer.finalizeGC(); }

private:
    int m_seed;
    Vesk::Utils::GLESBoxRenderer m_renderer;
};

struct Scene {
    boost::shared_ptr<PluginHost> host = boost::make_shared<PluginHost>();
    boost::shared_ptr<TimedContext> context = boost::make_shared<TimedContext>();
    std::vector<boost::shared_ptr<FullScreen>> plugins;

    Scene()
    {
        for (int i = 0; i < kPlugins; ++i) {
            plugins.push_back(boost::make_shared<FullScreen>(i));
            host->getRootContainer(1)->addPlugin(plugins.back());
        }
        host->setGLContext(context);
    }
    ~Scene() { host->stop(); }
    void animate(bool on)
    {
        for (auto const& plugin : plugins)
            plugin->animate = on;
    }
};

void drainRecords()
{
    while (!PerformanceLogger::isEmpty())
        PerformanceLogger::popMetric();
}

void BM_RenderLoopFourFullScreenPlugins(benchmark::State& state)
{
    if (!folimor_test::glBenchAvailable(state))
        return;
    Scene scene;
    // Warm up, then measure from a quiet start.
    while (scene.context->count() < 30)
        boost::this_thread::sleep_for(boost::chrono::milliseconds(5));
    scene.host->pause(false);
    drainRecords();
    scene.context->take();

    std::map<int, std::vector<Vesk::Core::PerformanceMetric>> records;
    for (auto _ : state) {
        scene.host->resume(false);
        // The logger keeps at most 401 records: read them while the loop runs.
        while (scene.context->count() <= static_cast<size_t>(kFrames)) {
            if (PerformanceLogger::isEmpty()) {
                boost::this_thread::sleep_for(boost::chrono::milliseconds(2));
                continue;
            }
            Vesk::Core::PerformanceMetric const metric = PerformanceLogger::popMetric()->get();
            records[metric.getId()].push_back(metric);
        }
        scene.host->pause(false);
        while (!PerformanceLogger::isEmpty()) {
            Vesk::Core::PerformanceMetric const metric = PerformanceLogger::popMetric()->get();
            records[metric.getId()].push_back(metric);
        }
    }
    std::vector<std::pair<Clock::time_point, Clock::time_point>> const shown = scene.context->take();

    std::vector<double> periods, work;
    for (size_t i = 1; i < shown.size(); ++i)
        periods.push_back(milliseconds(shown[i].second - shown[i - 1].second));
    std::vector<Vesk::Core::PerformanceMetric> const& pre = records[17];
    for (size_t i = 0; i < shown.size() && i < pre.size(); ++i)
        work.push_back(milliseconds(shown[i].second - pre[i].getStartTime()));
    auto passes = [&](int id) {
        std::vector<double> durations;
        for (auto const& metric : records[id])
            durations.push_back(milliseconds(metric.getEndTime() - metric.getStartTime()));
        return durations;
    };
    std::vector<double> const prePass = passes(17), drawPass = passes(19), postPass = passes(18);

    state.counters["frames"] = static_cast<double>(periods.size());
    state.counters["period_mean_ms"] = mean(periods);
    state.counters["period_p99_ms"] = p99(periods);
    state.counters["work_mean_ms"] = mean(work);
    state.counters["work_p99_ms"] = p99(work);
    state.counters["work_max_ms"] = work.empty() ? 0.0 : *std::max_element(work.begin(), work.end());
    state.counters["pre17_mean_ms"] = mean(prePass);
    state.counters["pre17_p99_ms"] = p99(prePass);
    state.counters["draw19_mean_ms"] = mean(drawPass);
    state.counters["draw19_p99_ms"] = p99(drawPass);
    state.counters["post18_mean_ms"] = mean(postPass);
    state.counters["post18_p99_ms"] = p99(postPass);
}
BENCHMARK(BM_RenderLoopFourFullScreenPlugins)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The whole process while the host waits with a context and nothing to draw.
void BM_RenderLoopIdle(benchmark::State& state)
{
    if (!folimor_test::glBenchAvailable(state))
        return;
    Scene scene;
    scene.animate(false);
    boost::this_thread::sleep_for(boost::chrono::milliseconds(500));
    double percent = 0.0;
    for (auto _ : state) {
        double const cpu = processCpuSeconds();
        Clock::time_point const start = Clock::now();
        boost::this_thread::sleep_for(boost::chrono::seconds(3));
        double const wall = boost::chrono::duration<double>(Clock::now() - start).count();
        percent = 100.0 * (processCpuSeconds() - cpu) / wall;
    }
    state.counters["cpu_percent_of_core"] = percent;
}
BENCHMARK(BM_RenderLoopIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's pacing alone: take the frame time, then sleep until 800 microseconds before the
// next frame is due.
void BM_BareSleepUntilLoop(benchmark::State& state)
{
    boost::chrono::microseconds const period(16666), ahead(800);
    std::vector<double> periods;
    for (auto _ : state) {
        Clock::time_point previous = Clock::now();
        for (int i = 0; i <= kFrames; ++i) {
            Clock::time_point const frameTime = Clock::now();
            if (i > 0)
                periods.push_back(milliseconds(frameTime - previous));
            previous = frameTime;
            boost::this_thread::sleep_until(frameTime + period - ahead);
        }
    }
    state.counters["frames"] = static_cast<double>(periods.size());
    state.counters["period_mean_ms"] = mean(periods);
    state.counters["period_p99_ms"] = p99(periods);
}
BENCHMARK(BM_BareSleepUntilLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
