// The render adapter's drawing path beside the view's own draw, and queued page turns:
// - render outside and inside edit mode (uncontended lock) beside renderRect called on the
//   view directly; the difference is the adapter's cost per frame;
// - 1,000 and 10,000 queued left and right turns coalesced and run in one pass (opposite
//   turns cancel, so no page is laid out): the time per turn should not grow with the count.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Event.h>

#include "NavigationHandlerQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"

namespace {

using Vesk::Plugin::NavigationHandlerQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

void BM_ViewRenderRectDirect(benchmark::State &state)
{
    ScriptedRenderView view(std::vector<ScriptedPage>(1));
    Vesk::Plugin::RenderView *face = &view;
    const quor::Rectangle none;
    for (auto _ : state) benchmark::DoNotOptimize(face->renderRect(1, none, none));
}
BENCHMARK(BM_ViewRenderRectDirect);

void BM_AdapterRender(benchmark::State &state)
{
    QuorDocumentRenderAdapter adapter(std::unique_ptr<ScriptedRenderView>(new ScriptedRenderView(std::vector<ScriptedPage>(1))));
    adapter.setEditMode(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(adapter.render(1));
}
BENCHMARK(BM_AdapterRender)->ArgName("edit")->Arg(0)->Arg(1);

void BM_CoalescedTurns(benchmark::State &state)
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = boost::make_shared<QuorDocumentRenderAdapter>(
        std::unique_ptr<ScriptedRenderView>(new ScriptedRenderView(std::vector<ScriptedPage>(3))));
    boost::shared_ptr<NavigationHandlerQuor> handler = NavigationHandlerQuor::create(
        adapter, Vesk::Core::BookInfo::eHorizontalLeftToRight, quorsdk::SharedPtr<quorsdk::IBookLandmarks>());
    const int64_t turns = state.range(0);
    const Vesk::Core::Event run(Vesk::Core::Event::eNavigationRequestsQueued);
    for (auto _ : state) {
        for (int64_t i = 0; i < turns; i += 2) {
            handler->gotoLeftPage(true, 1);
            handler->gotoRightPage(true, 1);
        }
        handler->notifyEvent(run);
        if (handler->isPendingLayout()) state.SkipWithError("turns left in the queue");
    }
    state.SetItemsProcessed(state.iterations() * turns);
}
BENCHMARK(BM_CoalescedTurns)->Arg(1000)->Arg(10000);

}  // namespace
