// Pan and zoom frame by frame: a drag gesture ending in a fling that runs until it rests,
// and a double-tap zoom animated to its end, on a zoomed view.
#include <benchmark/benchmark.h>

#include "interface/ReaderEvent.h"
#include "render/container/Container.h"
#include "render/container/PanZoomHandler.h"

namespace {

// Drives a PanZoomHandler with synthetic events and steps its animation until update returns
// false. Both benchmarks build their requests here, with a velocity of 60 times the delta, so a
// drag of -8 carries -480. The handler holds a pointer to its Container, which is therefore
// declared first and outlives it.
quor::HitRequest request(int32_t kind, float dx = 0, float dy = 0)
{
    quor::HitRequest r;
    r.kind = kind;
    r.delta = quor::PointF{dx, dy};
    r.velocity = quor::PointF{dx * 60, dy * 60};
    return r;
}

void DragAndFling(benchmark::State &state)
{
    quor::Container owner;
    owner.setContentSize(600, 800);
    quor::PanZoomHandler handler(&owner);
    handler.setViewSize(600, 800, false);
    const quor::PointF at{300, 400};
    int64_t frames = 0;
    for (auto _ : state) {
        // Repeated in each iteration because the previous drag and fling moved the view. Content
        // and view are both 600 x 800, so the zoom is what gives room to pan.
        handler.zoomAt(600, 800, 0, false, 3.0);
        handler.handleEvent(request(quor::kEventTouch), at);
        for (int i = 0; i < 20; ++i) handler.handleEvent(request(quor::kEventDrag, -8, -6), at);
        handler.handleEvent(request(quor::kEventSwipe, -8, -6), at);
        while (handler.update(16667)) ++frames;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(DragAndFling);

void TapZoom(benchmark::State &state)
{
    quor::Container owner;
    owner.setContentSize(600, 800);
    quor::PanZoomHandler handler(&owner);
    handler.setViewSize(600, 800, false);
    handler.enableTapZoom(0.5f, 0.7f);
    const quor::PointF at{300, 400};
    for (auto _ : state) {
        // The second double tap starts from the zoom that the first one ended at.
        for (int round = 0; round < 2; ++round) {
            handler.handleEvent(request(quor::kEventDoubleClick), at);
            while (handler.update(16667)) {
            }
        }
        benchmark::DoNotOptimize(handler.getZoom());
    }
}
BENCHMARK(TapZoom);

}  // namespace
