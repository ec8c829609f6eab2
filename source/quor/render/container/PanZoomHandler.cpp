/*
 * Holds the zoom and offset of a container's content, their limits, and the conversions between
 * view and content coordinates. Setters work on m_target; commitTarget and beginSnapshot copy it
 * to m_current, and queries such as getZoom and getTransform read whichever state reportedLocked
 * returns. setViewSize derives the limits that the clamping code then applies. m_lock is not
 * recursive: public methods take it once, while the Locked methods, clampOffset, isOutOfBounds,
 * ownerWidth and ownerHeight take no lock and leave that to their caller.
 */
#include "render/container/PanZoomHandler.h"

#include <cmath>

#include "interaction/Animation.h"
#include "render/container/Container.h"

namespace quor {

typedef std::lock_guard<std::mutex> Lock;

PanZoomHandler::PanZoomHandler(Container *container) : m_container(container) {}

PanZoomHandler::~PanZoomHandler() {}

// Without keep, the flag is read and cleared in one atomic step, so a change raised in between is
// not lost.
bool PanZoomHandler::takeChanged(bool keep) { return keep ? m_changed.load() : m_changed.exchange(false); }

bool PanZoomHandler::needsRedraw()
{
    if (m_changed.load()) return true;
    // The animations are replaced on the event thread while the view asks from its own.
    Lock lock(m_lock);
    // A running animation asks for a redraw even when nothing has been flagged as changed yet.
    return m_zoomAnimation || m_positionAnimation;
}

void PanZoomHandler::setMaxZoom(double zoom)
{
    // A NaN limit would make the comparisons in clampRange false and so remove the bound. The
    // target is not clamped again here and may stay above a lowered maximum.
    if (!std::isfinite(zoom)) return;
    Lock lock(m_lock);
    m_maxZoom = zoom;
}

void PanZoomHandler::zoomTo(double zoom) { zoomTo(zoom, 0); }

void PanZoomHandler::zoomTo(double zoom, int64_t durationMs)
{
    Lock lock(m_lock);
    startZoomLocked(m_target.x, m_target.y, durationMs, true, zoom);
}

double PanZoomHandler::getZoom()
{
    Lock lock(m_lock);
    return reportedLocked().zoom;
}

bool PanZoomHandler::isZoomedOrPanned()
{
    Lock lock(m_lock);
    const PanZoomState &s = reportedLocked();
    return s.zoom != 1.0 || s.x != 0 || s.y != 0;
}

// Compared with exactly 1.0, not with m_minZoom: where setViewSize arrives at a fit of 1.5, the
// content counts as zoomed even at its smallest.
bool PanZoomHandler::isZoomed()
{
    Lock lock(m_lock);
    return reportedLocked().zoom != 1.0;
}

HitResult PanZoomHandler::handleEvent(const HitRequest &request, const PointF &point)
{
    Lock lock(m_lock);
    // The negated form turns away NaN as well as zero and negative sizes.
    if (!(m_viewWidth > 0) || !(m_viewHeight > 0)) return HitResult();
    return handleGestureLocked(request, point);
}

PanZoomState PanZoomHandler::getState() const
{
    Lock lock(m_lock);
    return reportedLocked();
}

PanZoomState PanZoomHandler::getCurrent() const
{
    Lock lock(m_lock);
    return m_current;
}

PanZoomState PanZoomHandler::getTarget() const
{
    Lock lock(m_lock);
    return m_target;
}

void PanZoomHandler::setUseCurrent(bool on)
{
    Lock lock(m_lock);
    m_useCurrent = on;
}

void PanZoomHandler::commitTarget()
{
    Lock lock(m_lock);
    m_current = m_target;
}

// Copying and switching under one lock keeps a reader from seeing m_useCurrent set with the old
// m_current. Without take, the state copied earlier stays in use.
void PanZoomHandler::beginSnapshot(bool take)
{
    Lock lock(m_lock);
    if (take) m_current = m_target;
    m_useCurrent = true;
}

bool PanZoomHandler::setTargetZoomLocked(double zoom)
{
    if (std::isfinite(zoom)) m_target.zoom = clampRange(m_minZoom, m_maxZoom, zoom);
    // Tells whether the target differs from the request. With limits 1 and 4, asking for 6 sets 4
    // and gives true, asking for 2 gives false. A NaN or infinite request leaves the target alone
    // and gives true.
    return m_target.zoom != zoom;
}

void PanZoomHandler::setTargetZoom(double zoom, bool *clamped)
{
    Lock lock(m_lock);
    bool differs = setTargetZoomLocked(zoom);
    if (clamped) *clamped = differs;
}

void PanZoomHandler::clearTargetOffset()
{
    Lock lock(m_lock);
    m_target.x = m_target.y = 0;
}

void PanZoomHandler::setTargetOffset(double x, double y)
{
    // One bad coordinate rejects the pair, so the target never gets half an offset. Finite values
    // are stored unclamped; isOutOfBounds can tell afterwards.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    Lock lock(m_lock);
    m_target.x = x;
    m_target.y = y;
}

void PanZoomHandler::getContentOffset(float &x, float &y) const
{
    Lock lock(m_lock);
    x = static_cast<float>(m_contentOffsetX);
    y = static_cast<float>(m_contentOffsetY);
}

// NaN fails the first test and becomes low. An upper limit below the lower one is ignored: limits
// 2 and 1 turn 5 into 5 and 0 into 2.
double PanZoomHandler::clampRange(double low, double high, double value)
{
    if (!(value >= low)) return low;
    return value > high && high >= low ? high : value;
}

// Clamping t stops the value at its ends: from 1 to 3, t of 0.25 gives 1.5 and t of 1.4 gives 3.
double PanZoomHandler::interpolate(double from, double to, double t) { return from + (to - from) * clampRange(0, 1, t); }

double PanZoomHandler::getMinZoom() const
{
    Lock lock(m_lock);
    return m_minZoom;
}

void PanZoomHandler::setMinZoom(double zoom)
{
    if (!std::isfinite(zoom)) return;
    Lock lock(m_lock);
    m_minZoom = zoom;
}

double PanZoomHandler::getFitZoom() const
{
    Lock lock(m_lock);
    return m_fitZoom;
}

double PanZoomHandler::getMaxZoom() const
{
    Lock lock(m_lock);
    return m_maxZoom;
}

void PanZoomHandler::zoomAt(double pointX, double pointY, int32_t durationMs, bool flag, double zoom)
{
    Lock lock(m_lock);
    startZoomLocked(pointX, pointY, durationMs, flag, zoom);
}

double PanZoomHandler::getMaxOffsetX() const
{
    Lock lock(m_lock);
    return getMaxOffsetXLocked();
}

double PanZoomHandler::getMaxOffsetY() const
{
    Lock lock(m_lock);
    return getMaxOffsetYLocked();
}

// Uses the target zoom, so the limit moves with every zoom change. A view 800 wide at zoom 2 is
// 1600: the limit is 800, or 600 when measured against a margin box of 1000. It goes negative when
// the zoomed view is narrower than that box.
double PanZoomHandler::getMaxOffsetXLocked() const
{
    const double zoomed = m_viewWidth * m_target.zoom;
    if (m_measureContent && m_container) return zoomed - m_container->getMarginBoxWidth();
    return zoomed - m_viewWidth;
}

double PanZoomHandler::getMaxOffsetYLocked() const
{
    const double zoomed = m_viewHeight * m_target.zoom;
    if (m_measureContent && m_container) return zoomed - m_container->getMarginBoxHeight();
    return zoomed - m_viewHeight;
}

namespace {
void clampAxis(double &v, double minimum, double maximum)
{
    // Tested before the minimum, because content smaller than its box is centred. 600 in a box of
    // 1000 gives a maximum of -400 and an offset of -200, which getTransform turns into a shift of
    // 200, half the free space.
    if (maximum < 0)
        v = maximum / 2;
    else if (v < minimum)
        v = minimum;
    else if (v > maximum)
        v = maximum;
}
}  // namespace

void PanZoomHandler::clampOffset(double &x, double &y) const
{
    clampAxis(x, m_contentOffsetX, getMaxOffsetXLocked());
    clampAxis(y, m_contentOffsetY, getMaxOffsetYLocked());
}

// Leaves the nearest allowed offset in x and y, whatever it returns, and does not move the target
// itself.
bool PanZoomHandler::isOutOfBounds(double &x, double &y) const
{
    x = m_target.x;
    y = m_target.y;
    clampOffset(x, y);
    return x != m_target.x || y != m_target.y;
}

float PanZoomHandler::ownerWidth() const { return m_container ? m_container->getContentWidth() : 0.0f; }

float PanZoomHandler::ownerHeight() const { return m_container ? m_container->getContentHeight() : 0.0f; }

// All three values come from one state under one lock; separate calls to getOffset and getZoom
// could straddle a change.
void PanZoomHandler::getPosition(float &x, float &y, double &zoom) const
{
    Lock lock(m_lock);
    const PanZoomState &s = reportedLocked();
    x = static_cast<float>(s.x);
    y = static_cast<float>(s.y);
    zoom = s.zoom;
}

PointF PanZoomHandler::getOffset() const
{
    Lock lock(m_lock);
    const PanZoomState &s = reportedLocked();
    return PointF{static_cast<float>(s.x), static_cast<float>(s.y)};
}

PointF PanZoomHandler::getTargetOffset() const
{
    Lock lock(m_lock);
    // While a position animation runs, its end value is the answer, not the offset reached so far.
    if (m_positionAnimation) return m_positionAnimation->getEndValue();
    const PanZoomState &s = reportedLocked();
    return PointF{static_cast<float>(s.x), static_cast<float>(s.y)};
}

// Undoes getTransform: with offset 50 and zoom 2, view x 100 is content x 75, and 75 * 2 - 50 is
// 100 again. The zoom must not be 0.
PointF PanZoomHandler::viewToContent(float x, float y) const
{
    Lock lock(m_lock);
    const PanZoomState &s = reportedLocked();
    return PointF{static_cast<float>((x + s.x) / s.zoom), static_cast<float>((y + s.y) / s.zoom)};
}

QuorTransform PanZoomHandler::getTransform() const
{
    PanZoomState s = getState();
    const double m[9] = {s.zoom, 0, 0, 0, s.zoom, 0, -s.x, -s.y, 1};
    return QuorTransform::fromCoefficients(m);
}

// In zoomed units, since the offset is; getViewCenterInContent divides the zoom out.
PointF PanZoomHandler::getViewCenter() const
{
    Lock lock(m_lock);
    const PanZoomState &s = reportedLocked();
    return PointF{static_cast<float>(s.x + ownerWidth() / 2), static_cast<float>(s.y + ownerHeight() / 2)};
}

PointF PanZoomHandler::getViewCenterInContent() const
{
    // No lock is held here, because getViewCenter and getState each take it themselves.
    const PointF c = getViewCenter();
    const double inverse = 1 / getState().zoom;
    return PointF{static_cast<float>(c.x * inverse), static_cast<float>(c.y * inverse)};
}

void PanZoomHandler::setOverscrollMode(uint8_t mode)
{
    Lock lock(m_lock);
    m_overscrollMode = mode;
}

uint8_t PanZoomHandler::getOverscrollMode() const
{
    Lock lock(m_lock);
    return m_overscrollMode;
}

void PanZoomHandler::setBusy(bool on)
{
    Lock lock(m_lock);
    m_busy = on;
}

bool PanZoomHandler::isBusy() const
{
    Lock lock(m_lock);
    return m_busy;
}

bool PanZoomHandler::isZoomAnimating() const
{
    Lock lock(m_lock);
    return m_zoomAnimation != nullptr;
}

bool PanZoomHandler::isAnimating() const
{
    Lock lock(m_lock);
    return m_zoomAnimation || m_positionAnimation;
}

bool PanZoomHandler::isBouncing() const
{
    Lock lock(m_lock);
    return m_bouncing;
}

void PanZoomHandler::disableZoom()
{
    Lock lock(m_lock);
    m_zoomEnabled = false;
}

// Does the work of setGestureFactors and setGestureEnabled(true) under one lock, so gestures are
// never on with the old factors.
void PanZoomHandler::enableTapZoom(float portraitBand, float landscapeBand)
{
    Lock lock(m_lock);
    m_gestureFactorA = portraitBand;
    m_gestureFactorB = landscapeBand;
    m_gestureEnabled = true;
}

void PanZoomHandler::setElastic(bool on) { setOverscrollAllowed(on); }

void PanZoomHandler::setVerticalPanOnly()
{
    Lock lock(m_lock);
    m_panX = false;
    m_panY = true;
}

void PanZoomHandler::setLocked(bool on)
{
    Lock lock(m_lock);
    m_locked = on;
}

void PanZoomHandler::resetToFit()
{
    Lock lock(m_lock);
    // Goes to m_minZoom, where setViewSize keeps the fit itself; m_fitZoom is twice that.
    startZoomLocked(m_contentOffsetX, m_contentOffsetY, 0, false, m_minZoom);
}

void PanZoomHandler::setViewSize(double width, double height, bool measureContent)
{
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    Lock lock(m_lock);
    m_viewWidth = width;
    m_viewHeight = height;
    const double edgeX = m_container ? m_container->getHorizontalEdgeTotal() : 0;
    const double edgeY = m_container ? m_container->getVerticalEdgeTotal() : 0;
    m_contentOffsetX = (m_viewWidth - edgeX) / 2;
    m_contentOffsetY = (m_viewHeight - edgeY) / 2;
    // The else branch is reached only when neither offset is above 0 and at least one is exactly
    // 0, as when the view's width equals the horizontal edges. An 800 wide view with edges of 20
    // gives 390 and measures content. The mode is not switched off again here.
    if ((m_contentOffsetX < 0 && m_contentOffsetY < 0) || measureContent || m_contentOffsetX > 0 ||
        m_contentOffsetY > 0) {
        m_measureContent = true;
        m_contentOffsetX = m_contentOffsetY = 0;
    } else {
        m_target.x = m_contentOffsetX;
        m_target.y = m_contentOffsetY;
    }
    // A view without a size fills nothing: its ratio counts 1.
    const double sw = width > 0 ? ownerWidth() / width : 1.0;
    const double sh = height > 0 ? ownerHeight() / height : 1.0;
    // The smaller ratio keeps the zoomed view inside the container both ways. A 500 by 600 view in
    // 1000 by 900 has ratios 2 and 1.5, so the minimum zoom is 1.5 and m_fitZoom 3. Ratios below 1
    // count as 1, so the fit never shrinks the content.
    const double m = sw > sh ? sh : sw;
    const double fit = m > 1.0 ? m : 1.0;
    m_fitZoom = 2 * fit;
    m_minZoom = fit;
    // Written out because clampRange ignores a maximum below the minimum; here the maximum wins,
    // so a fit of 1.5 under a maximum of 1.2 gives 1.2.
    m_target.zoom = fit > m_maxZoom ? m_maxZoom : fit;
    // Has to come last, as the offset limits are computed from the target zoom just set.
    clampOffset();
}

void PanZoomHandler::getViewSize(double &width, double &height) const
{
    Lock lock(m_lock);
    width = m_viewWidth;
    height = m_viewHeight;
}

bool PanZoomHandler::measuresContent() const
{
    Lock lock(m_lock);
    return m_measureContent;
}

void PanZoomHandler::setGestureFactors(float a, float b)
{
    Lock lock(m_lock);
    m_gestureFactorA = a;
    m_gestureFactorB = b;
}

void PanZoomHandler::setGestureEnabled(bool on)
{
    Lock lock(m_lock);
    m_gestureEnabled = on;
}

bool PanZoomHandler::isGestureEnabled() const
{
    Lock lock(m_lock);
    return m_gestureEnabled;
}

void PanZoomHandler::setOverscrollAllowed(bool on)
{
    Lock lock(m_lock);
    // Stores the permission only; an offset already outside the limits is not pulled back here.
    m_overscrollAllowed = on;
}

bool PanZoomHandler::isOverscrollAllowed() const
{
    Lock lock(m_lock);
    return m_overscrollAllowed;
}

}  // namespace quor
