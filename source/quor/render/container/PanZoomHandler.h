// The pan and zoom of one zoomable container: the state shown now (current), the state being
// moved to (target) and the one an animation started from, the zoom limits, the view size,
// and the flags the scroll, scale-to-fit and panel containers set. Layout and drawing run on
// different threads: every operation takes the handler's lock, except the change mark,
// which is atomic.
#ifndef QUOR_RENDER_CONTAINER_PANZOOMHANDLER_H
#define QUOR_RENDER_CONTAINER_PANZOOMHANDLER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "render/container/HitResult.h"
#include "render/container/QuorTransform.h"

namespace quor {

class Container;

// Offset and zoom.
struct PanZoomState {
    double x = 0;
    double y = 0;
    double zoom = 1.0;
};

// A point a scroll settles on: the offset along the scroll axis in the content's own units
// (x for a horizontal scroll, y for a vertical one, the other 0) and the zoom it was made for.
struct PanZoomSnap {
    float x = 0;
    float y = 0;
    double scale = 1.0;
};

class PanZoomHandler {
public:
    // Overscroll modes.
    enum Overscroll : uint8_t { kOverscrollNone = 0, kOverscrollLeft = 1, kOverscrollRight = 2 };

    // The owning container (not owned; may be null).
    explicit PanZoomHandler(Container *container = nullptr);
    virtual ~PanZoomHandler();
    PanZoomHandler(const PanZoomHandler &) = delete;
    PanZoomHandler &operator=(const PanZoomHandler &) = delete;

    // Whether the view changed since the last take; keep leaves the mark set.
    virtual bool takeChanged(bool keep);
    // The maximum zoom; values that are not finite are ignored.
    virtual void setMaxZoom(double zoom);
    // Zooms around the current offset at once, limited to the minimum and maximum zoom.
    virtual void zoomTo(double zoom);
    // The zoom of the reported state.
    virtual double getZoom();
    // The reported state is zoomed or moved.
    virtual bool isZoomedOrPanned();
    // The reported zoom is not 1.
    bool isZoomed();
    // A hit request at the point (in the owner's content coordinates, less its content
    // origin), under the lock: once the view has a size, the pan and zoom gestures answer
    // it (handleGestureLocked); before that the result is empty.
    HitResult handleEvent(const HitRequest &request, const PointF &point);

    // The reported state: current when useCurrent is set, else target.
    PanZoomState getState() const;
    PanZoomState getCurrent() const;
    PanZoomState getTarget() const;
    void setUseCurrent(bool on);
    // current = target.
    void commitTarget();
    // The target zoom limited to the minimum and maximum zoom; clamped: whether the stored
    // value differs from the one asked (a zoom that is not finite leaves the target).
    void setTargetZoom(double zoom, bool *clamped = nullptr);
    void clearTargetOffset();
    void setTargetOffset(double x, double y);
    // The content offset the view size centred.
    void getContentOffset(float &x, float &y) const;

    // value limited to [low, high]; the low bound wins when they cross, and a value that is
    // not a number gives it.
    static double clampRange(double low, double high, double value);
    // from + (to - from) x t, with t limited to [0, 1].
    static double interpolate(double from, double to, double t);

    double getMinZoom() const;
    void setMinZoom(double zoom);
    double getFitZoom() const;
    double getMaxZoom() const;
    // Starts a zoom to the zoom around the point (in view coordinates). Applied at once.
    void zoomAt(double pointX, double pointY, int32_t durationMs, bool flag, double zoom);
    // The largest horizontal offset a pan may reach: the zoomed view width less the view
    // width, or less the owner's margin-box width when the content is measured.
    double getMaxOffsetX() const;
    void setOverscrollMode(uint8_t mode);
    uint8_t getOverscrollMode() const;
    void setBusy(bool on);
    bool isBusy() const;
    bool isZoomAnimating() const;

    // The view size; measureContent: the largest offsets are measured against the owner's
    // margin box.
    void setViewSize(double width, double height, bool measureContent);
    void getViewSize(double &width, double &height) const;
    bool measuresContent() const;
    // The factors and flags the containers set for their gestures.
    void setGestureFactors(float a, float b);
    void setGestureEnabled(bool on);
    bool isGestureEnabled() const;
    void setOverscrollAllowed(bool on);
    bool isOverscrollAllowed() const;
    Container *getContainer() const { return m_container; }

protected:
    // With the lock held and the view sized: the gesture's answer. The base answers none.
    virtual HitResult handleGestureLocked(const HitRequest &request, const PointF &point);
    // With the lock held: the zoom to apply (limited) with its point, at once for now.
    void startZoomLocked(double pointX, double pointY, int32_t durationMs, bool flag, double zoom);
    void markChanged() { m_changed.store(true); }

    mutable std::mutex m_lock;

private:
    const PanZoomState &reportedLocked() const { return m_useCurrent ? m_current : m_target; }
    bool setTargetZoomLocked(double zoom);

    PanZoomState m_current;
    PanZoomState m_target;
    PanZoomState m_start;
    float m_gestureFactorA = 0;
    float m_gestureFactorB = 0;
    bool m_gestureEnabled = false;
    bool m_overscrollAllowed = false;
    bool m_useCurrent = false;
    bool m_measureContent = false;
    Container *m_container;
    double m_viewWidth = 0;
    double m_viewHeight = 0;
    double m_contentOffsetX = 0;
    double m_contentOffsetY = 0;
    double m_minZoom = 1.0;
    double m_fitZoom = 2.0;
    double m_maxZoom = 4.0;
    std::shared_ptr<void> m_runningZoom;
    uint8_t m_overscrollMode = kOverscrollNone;
    bool m_busy = false;
    std::atomic<bool> m_changed{false};
};

// The view transform of the reported state: the zoom, then the offset taken away.
QuorTransform panZoomViewTransform(PanZoomHandler &handler);

}  // namespace quor

#endif
