// The pan and zoom handler's gestures and animations: drags, swipes, pinches and double taps
// move the offset and zoom, and zoom and offset animations carry them on frame by frame.
#include <cmath>
#include <cstdint>

#include "interaction/Animation.h"
#include "interface/Document.h"
#include "interface/ReaderEvent.h"
#include "render/container/Container.h"
#include "render/container/PanZoomHandler.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/DocRenderImpl.h"

namespace quor {

typedef std::lock_guard<std::mutex> Lock;

namespace {

// Zoom factors and offsets closer than this are equal.
const double kTolerance = 0.0001;
const int64_t kTapZoomMs = 200;
const int64_t kBounceMicros = 200000;
const int64_t kSlideMicros = 1000000;
// A pinch fling's deceleration, in zoom units per second squared.
const double kPinchDeceleration = 5.0;
// A fling's time constant (seconds) and the distance (inches) at which it rests.
const double kFlingTimeConstant = 0.25;
const float kFlingStopInches = 0.1f;
// Drag distance a sticky edge holds.
const double kStickyDistance = 50;

PointF pointOf(double x, double y) { return PointF{static_cast<float>(x), static_cast<float>(y)}; }

// Input that is not a number moves nothing.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

// Only the upper end is checked, because startZoomLocked calls this with a duration above 0.
int64_t millisToMicros(int64_t ms)
{
    if (ms > INT64_MAX / 1000) return INT64_MAX;
    return ms * 1000;
}

// The delta scaled by the cube of what is left before the maximum overshoot.
double resisted(double delta, double over, double maximum)
{
    // At 100 of 200, left is 0.5 and a delta of 16 shrinks to 2; at the full maximum nothing
    // moves. The callers keep over within 0 to maximum and maximum above 0, so left stays between
    // 0 and 1 and never turns the direction round.
    const double left = 1 - over / maximum;
    return delta * left * left * left;
}

}  // namespace

bool PanZoomHandler::viewerOpen() const
{
    DocRenderImpl *view = m_container ? m_container->getDocRender() : nullptr;
    return view && view->getViewer();
}

bool PanZoomHandler::supportsGraphicalHighlights() const
{
    DocRenderImpl *view = m_container ? m_container->getDocRender() : nullptr;
    Document *document = view ? view->getDocument() : nullptr;
    return document && document->supportsGraphicalHighlights();
}

float PanZoomHandler::dpi() const
{
    if (m_container && m_container->getRenderProperties())
        return static_cast<float>(m_container->getRenderProperties()->getDpi());
    return 72.0f;
}

// The point is an offset in zoomed units, and the caller holds m_lock. Input that is not finite
// leaves everything as it was, running animations included. Otherwise the call either jumps to the
// clamped state or starts a zoom and an offset animation of equal length from the target state.
// The ends of the animations are not clamped here; the steps clamp what they apply.
void PanZoomHandler::startZoomLocked(double pointX, double pointY, int64_t durationMs, bool interruptible, double zoom)
{
    if (!std::isfinite(zoom) || !std::isfinite(pointX) || !std::isfinite(pointY)) return;
    if (durationMs <= 0) {
        m_target.zoom = clampRange(m_minZoom, m_maxZoom, zoom);
        m_target.x = pointX;
        m_target.y = pointY;
        clampOffset();
        m_zoomAnimation.reset();
        m_positionAnimation.reset();
        // A jump is shown at once.
        m_current = m_target;
        markChanged();
    } else {
        const int64_t micros = millisToMicros(durationMs);
        m_zoomAnimation = std::make_shared<FixedDurationAnimation<double>>(micros, m_target.zoom, zoom);
        m_positionAnimation = std::make_shared<FixedDurationAnimation<PointF>>(
            micros, pointOf(m_target.x, m_target.y), pointOf(pointX, pointY));
        m_zoomAnimation->setInterruptible(interruptible);
        m_positionAnimation->setInterruptible(interruptible);
    }
    // Steps of a bounce skip clamping, so the flag must be cleared for the new offset animation to
    // stay within bounds.
    m_bouncing = false;
}

void PanZoomHandler::panTo(const PointF &target, int64_t durationMs)
{
    Lock lock(m_lock);
    startZoomLocked(target.x, target.y, durationMs, true, m_target.zoom);
}

void PanZoomHandler::centerOn(const PointF &point, int64_t durationMs)
{
    Lock lock(m_lock);
    // The offset belongs to the owner's top left corner, so half the owner's size comes off: x 500
    // in an owner 400 wide gives offset 300. The point is taken in zoomed units, as nothing scales
    // it here.
    startZoomLocked(point.x - ownerWidth() * 0.5, point.y - ownerHeight() * 0.5, durationMs, true, m_target.zoom);
}

void PanZoomHandler::slideTo(const PointF &velocity, const PointF &target)
{
    Lock lock(m_lock);
    // Target and velocity come in unzoomed units while the offset is kept in zoomed ones: a target
    // of 100 at zoom 2 is the offset 200.
    const float z = static_cast<float>(m_target.zoom);
    m_positionAnimation = std::make_shared<TargetPositionSlide<PointF>>(pointOf(m_target.x, m_target.y), target * z,
                                                                        velocity * z, kSlideMicros);
}

void PanZoomHandler::snapTo(const PanZoomSnap &snap)
{
    Lock lock(m_lock);
    // A position animation left in place would overwrite the new offset on its next step.
    m_positionAnimation.reset();
    m_target.x = snap.x * m_target.zoom;
    m_target.y = snap.y * m_target.zoom;
    markChanged();
}

bool PanZoomHandler::stepTo(int64_t time)
{
    int64_t step = 0;
    {
        Lock lock(m_lock);
        // The first call just starts the clock and steps by 0, and so does a time that went back.
        if (m_clockStarted && time > m_clock) {
            // Unsigned subtraction gives the right distance even where the signed one would
            // overflow, such as from a large negative clock to a large positive time.
            const uint64_t passed = static_cast<uint64_t>(time) - static_cast<uint64_t>(m_clock);
            step = passed > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(passed);
        }
        m_clockStarted = true;
        m_clock = time;
    }
    // The block above has released the lock by now: update takes the same mutex, and locking it
    // twice on one thread would hang.
    return update(step);
}

bool PanZoomHandler::update(int64_t step)
{
    bool animating = false;
    PanZoomState now;
    {
        Lock lock(m_lock);
        // Zoom goes before position: a zoom step also moves the offset, and a running position
        // animation then replaces that offset with its own. The frame on which an animation
        // reaches its end still counts as animating; the next one finds it finished and drops it.
        if (m_zoomEnabled && m_zoomAnimation) {
            if (advanceZoomAnimation(step))
                animating = true;
            else
                m_zoomAnimation.reset();
        }
        if (m_positionAnimation) {
            if (advancePositionAnimation(step))
                animating = true;
            else
                m_positionAnimation.reset();
        }
        now = m_target;
    }
    // The owner hears of the state outside the lock: it may ask the handler again.
    if (m_container)
        m_container->onScroll(static_cast<float>(now.x), static_cast<float>(now.y), static_cast<float>(now.zoom), 0,
                              animating ? 1 : 0);
    return animating;
}

bool PanZoomHandler::advanceZoomAnimation(int64_t step)
{
    const std::shared_ptr<Animation<double>> animation = m_zoomAnimation;
    if (animation->isFinished()) return false;
    animation->advance(step);
    if (m_target.zoom > 0) {
        bool clamped = false;
        // The animation yields an absolute zoom and applyZoomFactor wants a ratio: a value of 3 at
        // zoom 2 passes 1.5. Since the ratio is taken against the zoom actually reached, steps too
        // small to apply add up instead of getting lost. A zoom cut at a limit ends the animation
        // early.
        applyZoomFactor(animation->getValue() / m_target.zoom, m_zoomAnchor, &clamped);
        if (clamped) m_zoomAnimation.reset();
    }
    return true;
}

bool PanZoomHandler::advancePositionAnimation(int64_t step)
{
    const std::shared_ptr<Animation<PointF>> animation = m_positionAnimation;
    if (animation->isFinished()) return false;
    animation->advance(step);
    const PointF at = animation->getValue();
    m_target.x = at.x;
    m_target.y = at.y;
    // A bounce starts out of bounds and has to glide back, so its values are applied unclamped.
    // Other animations are clamped, and stop early when both axes were cut; with one axis cut, the
    // other carries on along the edge.
    if (!m_bouncing) {
        clampOffset();
        // It ran into a corner.
        if (std::fabs(m_target.x - at.x) >= kTolerance && std::fabs(m_target.y - at.y) >= kTolerance)
            m_positionAnimation.reset();
    }
    return true;
}

// Multiplies the target zoom within its limits and moves the offset to match. At zoom 2 with a
// maximum of 4, a factor of 3 gives 4 and sets clamped. A factor that is not finite, or is close
// to 0 or 1, returns before clamped is written, so the caller must initialise it.
void PanZoomHandler::applyZoomFactor(double factor, const PointF &anchor, bool *clamped)
{
    if (!std::isfinite(factor) || std::fabs(factor) < kTolerance || std::fabs(factor - 1) < kTolerance) return;
    const double old = m_target.zoom;
    const double asked = old * factor;
    m_target.zoom = clampRange(m_minZoom, m_maxZoom, asked);
    if (clamped) *clamped = m_target.zoom != asked;
    // The clamped flag is written before this test, so an animation pushing against a limit still
    // learns of it and ends.
    if (std::fabs(old - m_target.zoom) < kTolerance) return;
    const double zoom = m_target.zoom;
    // Zooming out of a view that is not measured moves the offset linearly with the zoom, so
    // that it reaches the centring offset exactly at the minimum zoom.
    if (old > zoom && !m_measureContent) {
        bool tracking = m_zoomOutTracking;
        // The line is fixed on the first step out and kept until tracking ends. A step that lands
        // straight on the minimum would divide by about 0, so it takes the anchor path below.
        if (!tracking && std::fabs(m_minZoom - zoom) >= kTolerance) {
            tracking = m_zoomOutTracking = true;
            // With offset 100 at zoom 3, minimum zoom 1 and centring offset 0, the slope is -(0 -
            // 100) / (1 - 3) = -50. Zoom 2 then gives 1 * -50 + 100 = 50, and zoom 1 gives 0.
            m_zoomOutSlopeX = -(m_contentOffsetX - m_target.x) / (m_minZoom - zoom);
            m_zoomOutSlopeY = -(m_contentOffsetY - m_target.y) / (m_minZoom - zoom);
            m_start.x = m_target.x;
            m_start.y = m_target.y;
            m_start.zoom = zoom;
        }
        if (tracking) {
            m_target.x = (m_start.zoom - zoom) * m_zoomOutSlopeX + m_start.x;
            m_target.y = (m_start.zoom - zoom) * m_zoomOutSlopeY + m_start.y;
            clampOffset();
            return;
        }
    }
    // The content under the anchor stays under it.
    m_zoomOutTracking = false;
    // From zoom 1 to 2, offset 100 and anchor 50 give 200 + (100 - 50) = 250. The content point
    // under the anchor was (100 + 50) / 1 = 150 and is still (250 + 50) / 2 = 150.
    const double r = zoom / old;
    m_target.x = m_target.x * r + (static_cast<float>(anchor.x * r) - anchor.x);
    m_target.y = m_target.y * r + (static_cast<float>(anchor.y * r) - anchor.y);
    clampOffset();
}

// Weakens, in place, a move that leads further out of bounds and leaves one that leads back at
// full size. Here dx and dy are changes of the offset, so their signs are opposite to the
// finger's.
void PanZoomHandler::resistEdges(double &dx, double &dy)
{
    const bool posX = dx > 0, posY = dy > 0;
    double cx = 0, cy = 0;
    const bool out = isOutOfBounds(cx, cy);
    const double maxX = getMaxOffsetXLocked();
    // An axis with no room to scroll stays put; written this way, the test also catches a maximum
    // that is not a number.
    if (!(maxX > 0)) {
        dx = 0;
    } else if (out) {
        const double over = clampRange(0, maxX, std::fabs(cx - m_target.x));
        if ((posX && m_target.x >= cx) || (!posX && m_target.x <= cx)) {
            if (m_overscrollMode & (posX ? kOverscrollRight : kOverscrollLeft)) {
                // A sticky edge swallows moves until their sum reaches 50, then lets them through
                // without resistance: three moves of 20 give 0, 0 and 20. A swipe sets the sum
                // back to 0.
                m_overscroll += std::fabs(dx);
                if (m_overscroll < kStickyDistance) dx = 0;
            } else {
                dx = resisted(dx, over, maxX);
            }
        }
    }
    const double maxY = getMaxOffsetYLocked();
    if (!(maxY > 0)) {
        dy = 0;
    } else if (out) {
        const double over = clampRange(0, maxY, std::fabs(cy - m_target.y));
        if ((posY && m_target.y > cy) || (!posY && m_target.y < cy)) dy = resisted(dy, over, maxY);
    }
}

void PanZoomHandler::handlePanGesture(const HitRequest &request, HitResult &result)
{
    switch (request.kind) {
    case kEventTouch:
        m_zoomOutTracking = false;
        // The touch is claimed even when the animation may not be interrupted and runs on;
        // flags[0] then keeps handleZoomGesture from acting on it.
        if (m_zoomAnimation || m_positionAnimation) result.flags[0] = 1;
        if (m_positionAnimation && m_positionAnimation->isInterruptible()) m_positionAnimation.reset();
        if (m_zoomAnimation && m_zoomAnimation->isInterruptible()) m_zoomAnimation.reset();
        break;
    case kEventDrag: {
        m_zoomOutTracking = false;
        const double dx = m_panX ? finiteOr0(request.delta.x) : 0;
        const double dy = m_panY ? finiteOr0(request.delta.y) : 0;
        // Stays true for a drag without distance, or one along an axis with panning off, so such a
        // drag is claimed too.
        bool moved = true;
        bool passOn = false;
        if (dx != 0 || dy != 0) {
            const double maxX = getMaxOffsetXLocked();
            // Dragging left raises the offset, so a negative dx points outward at the maximum and
            // a positive one at offset 0.
            const bool atEdge =
                (std::fabs(m_target.x - maxX) < kTolerance && dx < 0) || (std::fabs(m_target.x) < kTolerance && dx > 0);
            const double oldX = m_target.x, oldY = m_target.y;
            // The content follows the finger.
            double mx = -dx, my = -dy;
            if (m_overscrollAllowed) resistEdges(mx, my);
            m_target.x += mx;
            m_target.y += my;
            if (!m_overscrollAllowed) clampOffset();
            moved = std::fabs(static_cast<float>(m_target.x - oldX)) >= kTolerance ||
                    std::fabs(static_cast<float>(m_target.y - oldY)) >= kTolerance;
            // A horizontal drag against an edge is left for turning the page.
            passOn = atEdge && std::fabs(dx) > std::fabs(dy) && supportsGraphicalHighlights();
        }
        if (moved) markChanged();
        m_positionAnimation.reset();
        result.flags[0] = moved && !passOn ? 1 : 0;
        result.flags[1] = moved ? 1 : 0;
        break;
    }
    case kEventSwipe: {
        m_overscroll = 0;
        m_zoomOutTracking = false;
        double cx = 0, cy = 0;
        const PointF from = pointOf(m_target.x, m_target.y);
        const double vx = finiteOr0(request.velocity.x), vy = finiteOr0(request.velocity.y);
        // Out of bounds, the bounce back takes precedence over any fling, whatever the velocity.
        if (isOutOfBounds(cx, cy)) {
            m_positionAnimation =
                std::make_shared<FixedDurationAnimation<PointF>>(kBounceMicros, from, pointOf(cx, cy));
            m_bouncing = true;
        } else if (std::fabs(vx) < kTolerance || std::fabs(vy) < kTolerance) {
            m_positionAnimation.reset();
        } else {
            // The offset runs against the finger, hence the signs. The whole travel is velocity
            // times 0.25 s, so 1000 units per second carry it 250 units; at 72 dpi the fling ends
            // with less than 7.2 left.
            m_positionAnimation = std::make_shared<ExponentialDecaySlide<PointF>>(
                from, pointOf(-vx, -vy), dpi() * kFlingStopInches, kFlingTimeConstant);
            m_bouncing = false;
        }
        m_changed.store(false);
        result.flags[0] = 1;
        break;
    }
    default: break;
    }
}

void PanZoomHandler::handleZoomGesture(const HitRequest &request, HitResult &result, const PointF &point)
{
    if (!m_zoomEnabled || result.flags[0]) return;
    if (request.kind == kEventPinch || request.kind == kEventPinchSwipe) {
        // The pinch itself zooms around point; m_zoomAnchor serves the animation steps, and a
        // pinch fling below sets it to point.
        if (!(m_target.zoom > m_minZoom)) m_zoomAnchor = pointOf(m_target.x, m_target.y);
        applyZoomFactor(request.scale, point);
        result.flags[1] = 1;
        m_zoomAnimation.reset();
        if (request.kind == kEventPinchSwipe) {
            const double v = finiteOr0(request.second);
            if ((v > 0 && m_maxZoom > m_target.zoom) || (v < 0 && m_target.zoom > m_minZoom)) {
                // A speed of 2 stops after 2 / 5 = 0.4 s and adds 0.4 to the zoom, less if a limit
                // comes first.
                m_zoomAnimation = std::make_shared<KinematicSlide<double>>(m_target.zoom, v, kPinchDeceleration);
                m_zoomAnchor = point;
            }
            m_changed.store(false);
        } else {
            markChanged();
        }
        result.flags[0] = 1;
        return;
    }
    if (!m_gestureEnabled) return;
    const float width = ownerWidth(), height = ownerHeight();
    if (std::fabs(m_target.zoom - 1) < kTolerance) {
        // At zoom 1 only the central band of the owner zooms.
        const float band = width > height ? m_gestureFactorB : m_gestureFactorA;
        // A band of 0.5 in an owner 400 wide leaves margins of 100, so taps from x 100 to 300
        // count and others stay unclaimed.
        const float bandWidth = band * width;
        const float margin = (width - bandWidth) * 0.5f;
        if (!(margin <= point.x && point.x <= margin + bandWidth)) return;
    }
    if (request.kind == kEventDoubleClick) {
        if (!(m_target.zoom > m_minZoom)) {
            m_zoomAnchor = pointOf(m_target.x, m_target.y);
            // From offset 0 at zoom 1 to a fit zoom of 2, a tap at 150 ends at offset 150: (150 +
            // 150) / 2 = 150 is still under the finger, unless clamping shifts it.
            startZoomLocked(point.x + m_target.x, point.y + m_target.y, kTapZoomMs, true, m_fitZoom);
        } else {
            // Back to the minimum around the middle of what is shown.
            auto back = [this](double offset, double view, double owner) {
                if (std::fabs(view - owner) < kTolerance) return 0.0;
                // Offset 300 in an owner 400 wide at zoom 2 gives (300 + 200) / 2 - 200 = 50,
                // which keeps content position 250 in the middle at zoom 1. The next line caps
                // this at the view's far edge.
                const double t = (offset + owner / 2) / m_target.zoom - owner / 2;
                return t > view - owner ? view - owner : t;
            };
            double tx = back(m_target.x, m_viewWidth, width);
            double ty = back(m_target.y, m_viewHeight, height);
            // An animated startZoomLocked does not clamp its end, so the end is clamped
            // beforehand.
            clampOffset(tx, ty);
            startZoomLocked(tx, ty, kTapZoomMs, true, m_minZoom);
        }
        result.flags[0] = 1;
    } else if (request.kind == kEventUnconfirmedClick) {
        result.flags[0] = 1;
    }
}

// Changes the target and the animations without locking, so the caller must hold m_lock. Panning
// goes first, and once it sets flags[0] the zoom gestures leave the event alone. With m_locked
// set, panning is skipped while zooming still works.
HitResult PanZoomHandler::handleGestureLocked(const HitRequest &request, const PointF &point)
{
    HitResult result;
    if (viewerOpen()) return result;
    if (!m_locked) handlePanGesture(request, result);
    if (m_zoomEnabled) handleZoomGesture(request, result, point);
    return result;
}

}  // namespace quor
