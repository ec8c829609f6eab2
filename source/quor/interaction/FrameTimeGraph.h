// The times of a view's last 180 frames, drawn as a line graph over the page with a reference
// line at 1/60 second. Used on the thread that renders the view.
#ifndef QUOR_INTERACTION_FRAMETIMEGRAPH_H
#define QUOR_INTERACTION_FRAMETIMEGRAPH_H

#include <cstdint>
#include <functional>
#include <vector>

namespace quor {

class __AbstractCanvas;

class FrameTimeGraph {
public:
    // Microseconds of a monotonic clock.
    typedef std::function<int64_t()> Clock;
    static const uint32_t kSampleCount = 180;

    // Times against the steady clock, which the view stamps its frame starts with.
    FrameTimeGraph();
    explicit FrameTimeGraph(Clock clock);

    // Records the time since frameStart (the clock's microseconds) and draws the last frames
    // on the canvas once there are two. A null canvas, or one of 100 pixels or less either way
    // (no room for the plot inside its 50-pixel margins), only records.
    void recordAndDraw(int64_t frameStart, __AbstractCanvas *canvas);

    // In seconds, in the order stored: once full, the next frame overwrites nextIndex.
    const std::vector<float> &samples() const { return m_samples; }
    uint32_t nextIndex() const { return m_nextIndex; }

private:
    void draw(__AbstractCanvas &canvas) const;

    Clock m_clock;
    std::vector<float> m_samples;
    uint32_t m_nextIndex = 0;
};

}  // namespace quor

#endif
