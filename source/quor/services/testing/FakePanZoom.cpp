/*
 * Stands in for a real animator: start and slide log the request and leave a Run in m_runs, keyed
 * by the handler's address, and step later works out the view at the time it is given and commits
 * it to the handler. snap drops the run and moves only the target. m_lock guards both the runs and
 * the log. It is not recursive, so handler methods are called outside it, and a handler that calls
 * back in does not deadlock.
 */
#include "services/testing/FakePanZoom.h"

#include <cmath>

namespace quor {
namespace testing {

typedef std::lock_guard<std::mutex> Lock;

// The halves meet at t = 1. From 0 by 100 over 300, elapsed 75 gives t = 0.5 and 12.5, 150 gives
// 50, 225 gives t = 1.5 and 87.5, and 300 gives 100.
double easeInOutQuad(double start, double delta, double elapsed, double duration)
{
    // Written as a negation so that a NaN duration also ends here, along with 0 and negative ones,
    // before the division below.
    if (!(duration > 0) || elapsed >= duration) return start + delta;
    const double t = elapsed / (duration / 2);
    if (t < 1) return start + delta / 2 * t * t;
    return start - delta / 2 * ((t - 1) * (t - 3) - 1);
}

void PanZoomAnimations::apply(PanZoomHandler &handler, const PanZoomState &state)
{
    // Zoom and offset are both set before the one commit, so the handler never commits a new zoom
    // with an old offset.
    handler.setTargetZoom(state.zoom);
    handler.setTargetOffset(state.x, state.y);
    handler.commitTarget();
}

void PanZoomAnimations::begin(PanZoomHandler &handler, const PanZoomState &to, int32_t durationMs)
{
    Run run;
    run.from = handler.getState();
    run.to = to;
    // Widened before multiplying: in 32 bits the product would overflow above 2147483 ms.
    run.durationUs = static_cast<int64_t>(durationMs) * 1000;
    Lock lock(m_lock);
    // Replaces a run already there, so a handler has at most one, and the new run sets out from
    // wherever the old one had brought the view.
    m_runs[&handler] = run;
}

void PanZoomAnimations::start(PanZoomHandler &handler, double x, double y, double zoom, int32_t durationMs)
{
    {
        Lock lock(m_lock);
        // Logs the zoom as asked, before it is limited to the handler's range, and logs requests
        // that are then dropped.
        m_calls.push_back({kStart, &handler, x, y, zoom, durationMs, 0});
        m_runs.erase(&handler);
    }
    // The old run is already gone, so a NaN or infinite request stops the view where it is.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(zoom)) return;
    PanZoomState to;
    to.x = x;
    to.y = y;
    to.zoom = PanZoomHandler::clampRange(handler.getMinZoom(), handler.getMaxZoom(), zoom);
    if (durationMs <= 0) {
        apply(handler, to);
        return;
    }
    begin(handler, to, durationMs);
}

void PanZoomAnimations::slide(PanZoomHandler &handler, double velocity, const PanZoomSnap &snap)
{
    PanZoomState to = handler.getState();
    {
        Lock lock(m_lock);
        // The log keeps the snap point unscaled and is the only place the velocity goes; the run
        // ignores it. A snap x of 100 at zoom 2 is logged as 100 and runs to 200.
        m_calls.push_back({kSlide, &handler, snap.x, snap.y, to.zoom, kSlideMs, velocity});
    }
    to.x = snap.x * to.zoom;
    to.y = snap.y * to.zoom;
    begin(handler, to, kSlideMs);
}

void PanZoomAnimations::snap(PanZoomHandler &handler, const PanZoomSnap &snap)
{
    {
        Lock lock(m_lock);
        m_calls.push_back({kSnap, &handler, snap.x, snap.y, 0, 0, 0});
        m_runs.erase(&handler);
    }
    // Sets the target without committing it, unlike apply.
    handler.setTargetOffset(snap.x, snap.y);
}

bool PanZoomAnimations::step(PanZoomHandler &handler, int64_t timeUs)
{
    PanZoomState now;
    {
        Lock lock(m_lock);
        auto it = m_runs.find(&handler);
        if (it == m_runs.end()) return false;
        Run &run = it->second;
        if (!run.started) {
            run.started = true;
            run.origin = timeUs;
        }
        // A time before the first step counts as 0, so a clock that goes back shows the run's
        // starting state.
        const double elapsed = timeUs > run.origin ? static_cast<double>(timeUs - run.origin) : 0.0;
        const double duration = static_cast<double>(run.durationUs);
        now.x = easeInOutQuad(run.from.x, run.to.x - run.from.x, elapsed, duration);
        now.y = easeInOutQuad(run.from.y, run.to.y - run.from.y, elapsed, duration);
        now.zoom = easeInOutQuad(run.from.zoom, run.to.zoom - run.from.zoom, elapsed, duration);
        // Comes after the last use of run, which refers into the erased entry. This step still
        // applies the end state and returns true; the next one returns false.
        if (elapsed >= duration) m_runs.erase(it);
    }
    apply(handler, now);
    return true;
}

bool PanZoomAnimations::isRunning(const PanZoomHandler &handler) const
{
    Lock lock(m_lock);
    return m_runs.count(&handler) != 0;
}

std::vector<PanZoomAnimations::Call> PanZoomAnimations::calls() const
{
    Lock lock(m_lock);
    return m_calls;
}

}  // namespace testing
}  // namespace quor
