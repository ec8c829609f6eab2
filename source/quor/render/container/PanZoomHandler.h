// The pan and zoom of one zoomable container: the state the document view copied for its
// page work (current), the live offset and zoom (target), the state a zoom-out track began
// at (start), the zoom limits, the view size, and the flags the scroll, scale-to-fit and
// panel containers set. Reader gestures and requests change it, through at most one zoom and
// one offset animation that each frame's step advances. The offset is the view's top-left
// corner in zoomed content coordinates: content point c shows at c x zoom - offset. Layout
// and drawing run on different threads: every operation takes the handler's lock, except the
// change mark, which is atomic, and the operations that say the caller holds it.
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
template <class T> class Animation;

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
    // A gesture is changing the view, or an animation runs.
    virtual bool needsRedraw();
    // The maximum zoom; values that are not finite are ignored.
    virtual void setMaxZoom(double zoom);
    // Zooms around the current offset at once, limited to the minimum and maximum zoom.
    virtual void zoomTo(double zoom);
    // The same over the duration (ms), interruptible.
    void zoomTo(double zoom, int64_t durationMs);
    // The zoom of the reported state.
    virtual double getZoom();
    // The reported state is zoomed or moved.
    virtual bool isZoomedOrPanned();
    // The reported zoom is not 1.
    bool isZoomed();
    // A hit request at the point (in the owner's content coordinates, less its content
    // origin), under the lock: once the view has a size, the pan and zoom gestures answer
    // it (handleGestureLocked); before that the result is empty. Flags: handled, redraw.
    HitResult handleEvent(const HitRequest &request, const PointF &point);

    // The reported offset and zoom.
    void getPosition(float &x, float &y, double &zoom) const;
    PointF getOffset() const;
    // Where the offset animation ends, else the reported offset.
    PointF getTargetOffset() const;
    // The content point shown at the view point.
    PointF viewToContent(float x, float y) const;
    // The zoom, then the offset taken away.
    QuorTransform getTransform() const;
    // The middle of the owner's box in zoomed content coordinates, and in content ones.
    PointF getViewCenter() const;
    PointF getViewCenterInContent() const;

    // The offset moved to the target over the duration (ms) at the current zoom, and the
    // view centred on the point; both interruptible.
    void panTo(const PointF &target, int64_t durationMs);
    void centerOn(const PointF &point, int64_t durationMs);
    // A one-second slide to the target times the current zoom, entered at the velocity
    // times the zoom (only its magnitude counts).
    void slideTo(const PointF &velocity, const PointF &target);
    // The offset put on the snap point times the current zoom; the offset animation ends.
    void snapTo(const PanZoomSnap &snap);
    // One frame of the step (microseconds): the animations advance and the owner hears of
    // the new state (onScroll with x, y, zoom, 0 and whether anything animates). True while
    // anything animates.
    bool update(int64_t step);
    // update with the time passed since the last call (microseconds of a running clock);
    // the first call, and a clock that went back, count no time.
    bool stepTo(int64_t time);

    // The reported state: current when useCurrent is set, else target.
    PanZoomState getState() const;
    PanZoomState getCurrent() const;
    PanZoomState getTarget() const;
    void setUseCurrent(bool on);
    // current = target.
    void commitTarget();
    // Around a view's page work, which gestures on another thread must not tear: the
    // reported state becomes the current one, first taken from the target when take is set;
    // endSnapshot reports the target again.
    void beginSnapshot(bool take);
    void endSnapshot() { setUseCurrent(false); }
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
    // width, or less the owner's margin-box width when the content is measured; the same
    // vertically.
    double getMaxOffsetX() const;
    double getMaxOffsetY() const;
    void setOverscrollMode(uint8_t mode);
    uint8_t getOverscrollMode() const;
    void setBusy(bool on);
    bool isBusy() const;
    bool isZoomAnimating() const;
    // A zoom or offset animation is set.
    bool isAnimating() const;
    // An out-of-bounds offset is moving back in.
    bool isBouncing() const;
    void disableZoom();
    // Taps at zoom 1 zoom in within the central fraction of the owner's width: portrait
    // when it is not wider than tall, landscape otherwise.
    void enableTapZoom(float portraitBand, float landscapeBand);
    void setElastic(bool on);
    void setVerticalPanOnly();
    // Bits of kOverscrollLeft and kOverscrollRight: edges that hold a drag for its first
    // units.
    void setStickyEdges(uint8_t bits) { setOverscrollMode(bits); }
    // While set, pan gestures are ignored.
    void setLocked(bool on);
    void getCenteringOffset(float &x, float &y) const { getContentOffset(x, y); }
    // Back to the fit zoom at the centring offset, at once.
    void resetToFit();

    // The view size: the centring offset is half of what the view leaves of the owner's
    // edges; content wider or taller than that, or measureContent, turns measuring on for
    // good (the offsets count from 0), otherwise the offset goes to the centring one. The fit
    // zoom makes the view fill the owner (at least 1); the minimum and the zoom become it and
    // the tap zoom twice it; the offset is clamped.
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
    // With the lock held and the view sized: the pan gesture, then the zoom gesture.
    virtual HitResult handleGestureLocked(const HitRequest &request, const PointF &point);
    // With the lock held: a zoom to the zoom with the offset going to the point (zoomed
    // content coordinates). A duration of 0 applies it at once, limited; otherwise both
    // animations start, interruptible as the flag says.
    void startZoomLocked(double pointX, double pointY, int64_t durationMs, bool interruptible, double zoom);
    void markChanged() { m_changed.store(true); }

    mutable std::mutex m_lock;

private:
    const PanZoomState &reportedLocked() const { return m_useCurrent ? m_current : m_target; }
    bool setTargetZoomLocked(double zoom);

    // The rest run with the lock held.
    double getMaxOffsetXLocked() const;
    double getMaxOffsetYLocked() const;
    // x and y limited to the offsets the zoom allows; content smaller than the view centres.
    void clampOffset(double &x, double &y) const;
    void clampOffset() { clampOffset(m_target.x, m_target.y); }
    // A clamped copy of the offset differs from it.
    bool isOutOfBounds(double &x, double &y) const;
    // The zoom times the factor (limited) around the anchor, a view point.
    void applyZoomFactor(double factor, const PointF &anchor, bool *clamped = nullptr);
    bool advanceZoomAnimation(int64_t step);
    bool advancePositionAnimation(int64_t step);
    // The deltas about to be added to the offset, resisted past the edges.
    void resistEdges(double &dx, double &dy);
    void handlePanGesture(const HitRequest &request, HitResult &result);
    void handleZoomGesture(const HitRequest &request, HitResult &result, const PointF &point);
    bool viewerOpen() const;
    bool supportsGraphicalHighlights() const;
    float dpi() const;
    float ownerWidth() const;
    float ownerHeight() const;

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
    uint8_t m_overscrollMode = kOverscrollNone;
    bool m_busy = false;
    bool m_zoomEnabled = true;
    bool m_panX = true;
    bool m_panY = true;
    bool m_bouncing = false;
    bool m_zoomOutTracking = false;
    bool m_locked = false;
    double m_zoomOutSlopeX = 0;
    double m_zoomOutSlopeY = 0;
    PointF m_zoomAnchor;
    double m_overscroll = 0;
    std::shared_ptr<Animation<double>> m_zoomAnimation;
    std::shared_ptr<Animation<PointF>> m_positionAnimation;
    bool m_clockStarted = false;
    int64_t m_clock = 0;
    std::atomic<bool> m_changed{false};
};

// The view transform of the reported state: the zoom, then the offset taken away.
QuorTransform panZoomViewTransform(PanZoomHandler &handler);

}  // namespace quor

#endif
