/*
 * Keeps recent frame durations in a ring buffer and plots them over the rendered page. Each call
 * measures the time since the frame start, stores it and passes on to draw, which walks the
 * samples from oldest to newest. The frame start must come from the same clock as the one given to
 * the constructor, or the difference means nothing.
 */
#include "interaction/FrameTimeGraph.h"

#include <chrono>
#include <utility>

#include "services/Canvas.h"

namespace quor {
namespace {

const float kMargin = 50;

int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FrameTimeGraph::FrameTimeGraph() : FrameTimeGraph(steadyMicroseconds) {}

FrameTimeGraph::FrameTimeGraph(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) m_clock = steadyMicroseconds;
    m_samples.reserve(kSampleCount);
}

void FrameTimeGraph::recordAndDraw(int64_t frameStart, __AbstractCanvas *canvas)
{
    float seconds = static_cast<float>(static_cast<double>(m_clock() - frameStart) * 1e-6);
    if (m_samples.size() < kSampleCount)
        m_samples.push_back(seconds);
    else
        m_samples[m_nextIndex] = seconds;
    // While the buffer fills, the index equals the sample count; at 180 it wraps to 0, the oldest
    // slot.
    if (++m_nextIndex >= kSampleCount) m_nextIndex = 0;
    if (canvas && m_samples.size() >= 2) draw(*canvas);
}

void FrameTimeGraph::draw(__AbstractCanvas &canvas) const
{
    int32_t width = canvas.getWidth(), height = canvas.getHeight();
    if (width <= 2 * kMargin || height <= 2 * kMargin) return;
    float w = static_cast<float>(width), h = static_cast<float>(height);
    int32_t plotHeight = height - 100;
    float bottom = h - kMargin;

    canvas.setLineWidth(1.0f);
    canvas.setStrokeColor(0xFF00FF00);
    canvas.moveTo(kMargin, bottom);
    canvas.relativeLineTo(w - 2 * kMargin, 0);
    canvas.moveTo(kMargin, bottom);
    canvas.relativeLineTo(0, -static_cast<float>(plotHeight));
    canvas.stroke();

    // 1/60 second halfway up: the plot's top is 1/30 second.
    canvas.setStrokeColor(0xFFFF0000);
    canvas.moveTo(kMargin, bottom - static_cast<float>(plotHeight / 2));
    canvas.relativeLineTo(w - 2 * kMargin, 0);
    canvas.stroke();

    size_t n = m_samples.size();
    bool full = n >= kSampleCount;
    // With a full buffer and m_nextIndex at 5, i = 0 reads slot 5, the oldest, and i = 179 reads
    // slot 4.
    auto sampleAt = [&](size_t i) { return m_samples[full ? (m_nextIndex + i) % kSampleCount : i]; };
    // On a canvas 400 high the plot is 300 high: 1/60 second rises 150, so y = 400 - (150 + 50) =
    // 200, on the red line.
    auto yOf = [&](float s) { return h - (s * 30.0f * static_cast<float>(plotHeight) + kMargin); };
    // The caller ensures at least two samples, so the divisor is 1 or more.
    float step = (w - 2 * kMargin) / static_cast<float>(n - 1);
    canvas.setStrokeColor(0xFF8080FF);
    canvas.moveTo(kMargin, yOf(sampleAt(0)));
    for (size_t i = 1; i < n; ++i) canvas.lineTo(static_cast<float>(i) * step + kMargin, yOf(sampleAt(i)));
    canvas.stroke();
}

}  // namespace quor
