// paintBorderBands over 500 boxes (every border style, widths 1 to 12, square and rounded
// corners) into a canvas that only counts its calls, beside a replay of the line and corner
// primitives the painter made for the same boxes, taken from a prepared list: the painter's
// own work (band splits, shading, side geometry) is the difference. Target: within 2x.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "render/container/BorderPainting.h"
#include "render/graphics/DecorationRender.h"
#include "services/Canvas.h"

namespace {

using quor::BorderSides;
using quor::CornerRadii;
using quor::Rectangle;

// Times the border painter against a bare replay of the primitives it asks for. makeBoxes() yields
// the same seeded boxes for both benchmarks. One sends them through paintBorderBands; the other
// first lets recordCalls() run the painter once with recording primitives, then times the stored
// calls, which go straight to DecorationRender. Both draw into a canvas that raises a counter at
// each drawing call, so canvas_calls_per_run shows whether the two sides issue the same amount of
// drawing.
class CountingCanvas : public quor::__AbstractCanvas {
public:
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return nullptr; }
    int32_t getWidth() const override { return 1000; }
    int32_t getHeight() const override { return 1000; }
    void setSourceRGBA(uint32_t, float) override { ++calls; }
    void setLineWidth(float) override { ++calls; }
    void setLineCap(int32_t) override { ++calls; }
    void setDash(const float *, int32_t, float) override { ++calls; }
    void beginPath() override { ++calls; }
    void closePath() override { ++calls; }
    void addEllipticalArc(float, float, float, float, float, float, int32_t) override { ++calls; }
    void moveTo(float, float) override { ++calls; }
    void lineTo(float, float) override { ++calls; }
    void relativeLineTo(float, float) override { ++calls; }
    void fill() override { ++calls; }
    void stroke() override { ++calls; }

    // Runs on through all iterations without a reset, so the benchmarks divide it by the iteration
    // count before reporting it.
    int64_t calls = 0;
};

struct Box {
    Rectangle rect;
    CornerRadii radii;
    BorderSides sides;
};

// The benchmark names spell out 500, so they have to change together with this number.
const int kBoxes = 500;

std::vector<Box> makeBoxes()
{
    // The list has 11 entries and the style distribution below draws indices 0 to 10, so a style
    // added or removed here needs the upper bound changed as well.
    const quorsdk::SymbolID styles[] = {quorsdk::kSym_solid,      quorsdk::kSym_double,     quorsdk::kSym_dashed,
                                        quorsdk::kSym_dotted,     quorsdk::kSym_thick_thin, quorsdk::kSym_thin_thick,
                                        quorsdk::kSym_groove,     quorsdk::kSym_ridge,      quorsdk::kSym_inset,
                                        quorsdk::kSym_outset,     quorsdk::kSym_none};
    // The fixed seed makes separate calls return equal boxes, which the comparison between the two
    // benchmarks rests on. An extra draw anywhere in the loop shifts the values of everything
    // drawn after it.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> style(0, 10), width(1, 12), size(40, 400), radius(0, 3);
    std::vector<Box> boxes(kBoxes);
    for (Box &b : boxes) {
        b.rect = Rectangle(static_cast<float>(size(rng)), static_cast<float>(size(rng)), static_cast<float>(size(rng)),
                           static_cast<float>(size(rng)));
        for (int s = 0; s < 4; ++s) {
            b.sides.styles[s] = styles[style(rng)];
            b.sides.widths[s] = static_cast<float>(width(rng));
            // Keeps the top byte at FF and takes the low 24 bits from the generator: a draw of
            // 0x12345678 becomes 0xFF345678.
            b.sides.colors[s] = 0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF);
        }
        // A quarter of the boxes square, the others with radii up to 30.
        const int r = radius(rng);
        // One draw serves all four corners and both axes, so r = 2 gives a radius of 20 everywhere
        // and r = 0 gives square corners.
        for (int c = 0; c < 4; ++c) b.radii.horizontal[c] = b.radii.vertical[c] = static_cast<float>(r * 10);
    }
    return boxes;
}

// The primitive calls the painter made, bound to their arguments.
std::vector<std::function<void(quor::__AbstractCanvas *)>> *g_recording = nullptr;

std::vector<std::function<void(quor::__AbstractCanvas *)>> recordCalls(const std::vector<Box> &boxes)
{
    std::vector<std::function<void(quor::__AbstractCanvas *)>> calls;
    // The recorders capture nothing, which lets them convert to plain function pointers, so they
    // reach the list through this global. It must be set before the first box is painted, and two
    // recordings cannot run at the same time.
    g_recording = &calls;
    quor::BorderPrimitives recorders;
    recorders.drawLine = [](quor::__AbstractCanvas *, float x, float y, bool h, float l, float w, const uint32_t &c,
                            const float &a) {
        // The stored call outlives this one, so it keeps its own colour and alpha values instead
        // of relying on the references passed in.
        uint32_t color = c;
        float alpha = a;
        // The canvas is left as a parameter of the stored call: the one seen while recording is
        // ignored, and the replay supplies its own.
        g_recording->push_back([=](quor::__AbstractCanvas *canvas) {
            quor::DecorationRender::drawLine(canvas, x, y, h, l, w, color, alpha);
        });
        // Each recorder answers true whatever the real function would return, so the list holds
        // the path the painter takes on that answer.
        return true;
    };
    // Same pattern as drawLine. A primitive without a recorder would be missing from the replay
    // list.
    recorders.drawDashedLine = [](quor::__AbstractCanvas *, int32_t l, int32_t x, int32_t y, bool h, int32_t w,
                                  int32_t d, int32_t g, const uint32_t &c, const float &a, int32_t e) {
        uint32_t color = c;
        float alpha = a;
        g_recording->push_back([=](quor::__AbstractCanvas *canvas) {
            quor::DecorationRender::drawDashedLine(canvas, l, x, y, h, w, d, g, color, alpha, e);
        });
        return true;
    };
    recorders.drawDottedLine = [](quor::__AbstractCanvas *, float f, int32_t x, int32_t y, bool h, int32_t l,
                                  int32_t e, bool centred, const uint32_t &c, const float &a) {
        uint32_t color = c;
        float alpha = a;
        g_recording->push_back([=](quor::__AbstractCanvas *canvas) {
            quor::DecorationRender::drawDottedLine(canvas, f, x, y, h, l, e, centred, color, alpha);
        });
        return true;
    };
    recorders.drawBorderCorner = [](quor::__AbstractCanvas *, float x, float y, float rx, float ry, float wh, float wv,
                                    float sx, float sy, const uint32_t &c1, const uint32_t &c2, const float &a1,
                                    const float &a2) {
        uint32_t first = c1, second = c2;
        float alpha1 = a1, alpha2 = a2;
        g_recording->push_back([=](quor::__AbstractCanvas *canvas) {
            quor::DecorationRender::drawBorderCorner(canvas, x, y, rx, ry, wh, wv, sx, sy, first, second, alpha1,
                                                     alpha2);
        });
        return true;
    };
    {
        // The braces destroy scoped before g_recording is cleared. The recorders follow that
        // pointer unchecked, so they must not be called afterwards.
        quor::ScopedBorderPrimitives scoped(recorders);
        CountingCanvas canvas;
        for (const Box &b : boxes) quor::paintBorderBands(b.rect, b.radii, canvas, b.sides, 1.0f);
    }
    g_recording = nullptr;
    return calls;
}

void BM_PaintBorderBands500Boxes(benchmark::State &state)
{
    const std::vector<Box> boxes = makeBoxes();
    CountingCanvas canvas;
    for (auto _ : state) {
        for (const Box &b : boxes) quor::paintBorderBands(b.rect, b.radii, canvas, b.sides, 1.0f);
        benchmark::DoNotOptimize(canvas.calls);
    }
    // Each iteration paints the same boxes, so the quotient is the number of canvas calls for one
    // pass over them.
    state.counters["canvas_calls_per_run"] = static_cast<double>(canvas.calls) / state.iterations();
}
BENCHMARK(BM_PaintBorderBands500Boxes);

void BM_ReplayPrimitiveCalls500Boxes(benchmark::State &state)
{
    const std::vector<Box> boxes = makeBoxes();
    // Recording happens before the loop, so neither the painter nor the growth of the list is in
    // the measured time.
    const auto calls = recordCalls(boxes);
    CountingCanvas canvas;
    for (auto _ : state) {
        // Each entry is called through std::function, so that indirection is part of the baseline.
        for (const auto &call : calls) call(&canvas);
        benchmark::DoNotOptimize(canvas.calls);
    }
    state.counters["canvas_calls_per_run"] = static_cast<double>(canvas.calls) / state.iterations();
    // Not divided by the iterations, because the list was recorded once and already describes a
    // single pass.
    state.counters["primitive_calls"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_ReplayPrimitiveCalls500Boxes);

}  // namespace
