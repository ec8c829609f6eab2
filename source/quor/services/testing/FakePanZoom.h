// Pan and zoom animations for tests: zooms and slides run with the quadratic ease-in-out of
// the content views, timed only by the steps they are given. A run's clock starts at the
// first step after it begins, so a test sets every instant itself.
#ifndef QUOR_SERVICES_TESTING_FAKEPANZOOM_H
#define QUOR_SERVICES_TESTING_FAKEPANZOOM_H

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "render/container/PanZoomHandler.h"

namespace quor {
namespace testing {

// start + delta at the elapsed part of the duration: t = elapsed / (duration / 2); below 1
// start + delta / 2 x t^2, else start - delta / 2 x ((t - 1)(t - 3) - 1); the end value once
// the duration is over.
double easeInOutQuad(double start, double delta, double elapsed, double duration);

class PanZoomAnimations {
public:
    // How long a slide to a snap point runs.
    static const int32_t kSlideMs = 300;

    enum Kind { kStart, kSlide, kSnap };
    // What each operation was asked.
    struct Call {
        Kind kind;
        PanZoomHandler *handler;
        double x, y, zoom;
        int32_t durationMs;
        double velocity;
    };

    // A duration of 0 or less is applied at once; otherwise the zoom (limited to the
    // handler's range) and the offset run from the reported state.
    void start(PanZoomHandler &handler, double x, double y, double zoom, int32_t durationMs);
    // A run to the snap point times the current zoom over kSlideMs.
    void slide(PanZoomHandler &handler, double velocity, const PanZoomSnap &snap);
    // Ends any run and moves the target offset to the snap point.
    void snap(PanZoomHandler &handler, const PanZoomSnap &snap);
    // The handler's run at the time; true while it moves the view, and at its last step.
    bool step(PanZoomHandler &handler, int64_t timeUs);
    bool isRunning(const PanZoomHandler &handler) const;
    std::vector<Call> calls() const;

private:
    struct Run {
        PanZoomState from;
        PanZoomState to;
        int64_t durationUs = 0;
        int64_t origin = 0;
        bool started = false;
    };
    static void apply(PanZoomHandler &handler, const PanZoomState &state);
    void begin(PanZoomHandler &handler, const PanZoomState &to, int32_t durationMs);

    mutable std::mutex m_lock;
    std::map<const PanZoomHandler *, Run> m_runs;
    std::vector<Call> m_calls;
};

}  // namespace testing
}  // namespace quor

#endif
