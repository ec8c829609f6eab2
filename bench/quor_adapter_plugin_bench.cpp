// One frame of the adapter plug-in in a host (needsRedraw, then drawFrame: the navigation
// handler asked twice, the renderer's update and draw, the frame event and the drawFrame
// metric) beside the scripted view's update and renderRect called directly; the difference is
// the plug-in's cost per frame. Fixed iteration counts, so that callgrind's counts of one
// benchmark function divide into instructions per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <boost/make_shared.hpp>

#include "NavigationHandlerQuor.h"
#include "PluginHostFakes.h"
#include "QuorAdapter.h"
#include "QuorDocumentRenderAdapter.h"

namespace {

using quor_adapter_test::FakePluginHost;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

const int64_t kFrames = 200000;
const int64_t kFrameMicroseconds = 16667;

void BM_ViewUpdateAndRenderRect(benchmark::State &state)
{
    ScriptedRenderView view(std::vector<ScriptedPage>(1));
    Vesk::Plugin::RenderView *face = &view;
    const quor::Rectangle none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(face->update(kFrameMicroseconds));
        benchmark::DoNotOptimize(face->renderRect(0, none, none));
    }
}
BENCHMARK(BM_ViewUpdateAndRenderRect)->Iterations(kFrames);

void BM_PluginNeedsRedrawAndDrawFrame(benchmark::State &state)
{
    boost::shared_ptr<Vesk::Plugin::QuorAdapter> plugin = boost::make_shared<Vesk::Plugin::QuorAdapter>();
    // No document: the frame does not read it.
    plugin->initializeAdapter(std::shared_ptr<quor::IDocument>(),
                              new Vesk::Plugin::QuorDocumentRenderAdapter(std::unique_ptr<ScriptedRenderView>(
                                  new ScriptedRenderView(std::vector<ScriptedPage>(1)))));
    boost::shared_ptr<FakePluginHost> host = boost::make_shared<FakePluginHost>();
    host->bus->keep = false;
    host->setNavigationHandler(Vesk::Plugin::NavigationHandlerQuor::create(
        plugin->getRenderAdapter(), Vesk::Core::BookInfo::eHorizontalLeftToRight,
        quorsdk::SharedPtr<quorsdk::IBookLandmarks>()));
    plugin->setPluginHost(host);
    Vesk::Core::GLESPlugin::TimePoint now = boost::chrono::steady_clock::now();
    for (auto _ : state) {
        now += boost::chrono::microseconds(kFrameMicroseconds);
        benchmark::DoNotOptimize(plugin->needsRedraw(now));
        plugin->drawFrame(now);
    }
    if (host->bus->postCount != state.iterations()) state.SkipWithError("a frame was not drawn");
    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
}
BENCHMARK(BM_PluginNeedsRedrawAndDrawFrame)->Iterations(kFrames);

}  // namespace
