#include "render/container/PanZoomHandler.h"

#include <cmath>

#include "render/container/Container.h"

namespace quor {

typedef std::lock_guard<std::mutex> Lock;

PanZoomHandler::PanZoomHandler(Container *container) : m_container(container) {}

PanZoomHandler::~PanZoomHandler() {}

bool PanZoomHandler::takeChanged(bool keep) { return keep ? m_changed.load() : m_changed.exchange(false); }

void PanZoomHandler::setMaxZoom(double zoom)
{
    if (!std::isfinite(zoom)) return;
    Lock lock(m_lock);
    m_maxZoom = zoom;
}

void PanZoomHandler::zoomTo(double zoom)
{
    Lock lock(m_lock);
    startZoomLocked(m_current.x, m_current.y, 0, false, zoom);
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

bool PanZoomHandler::isZoomed()
{
    Lock lock(m_lock);
    return reportedLocked().zoom != 1.0;
}

HitResult PanZoomHandler::handleEvent(const HitRequest &request, const PointF &point)
{
    Lock lock(m_lock);
    if (!(m_viewWidth > 0) || !(m_viewHeight > 0)) return HitResult();
    return handleGestureLocked(request, point);
}

HitResult PanZoomHandler::handleGestureLocked(const HitRequest &, const PointF &) { return HitResult(); }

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

bool PanZoomHandler::setTargetZoomLocked(double zoom)
{
    if (std::isfinite(zoom)) m_target.zoom = clampRange(m_minZoom, m_maxZoom, zoom);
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

double PanZoomHandler::clampRange(double low, double high, double value)
{
    if (!(value >= low)) return low;
    return value > high && high >= low ? high : value;
}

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

void PanZoomHandler::startZoomLocked(double pointX, double pointY, int32_t, bool, double zoom)
{
    if (!std::isfinite(zoom) || !std::isfinite(pointX) || !std::isfinite(pointY)) return;
    setTargetZoomLocked(zoom);
    m_target.x = pointX;
    m_target.y = pointY;
    m_start = m_current;
    m_current = m_target;
    markChanged();
}

double PanZoomHandler::getMaxOffsetX() const
{
    Lock lock(m_lock);
    double zoomed = m_viewWidth * m_target.zoom;
    if (m_measureContent && m_container) return zoomed - m_container->getMarginBoxWidth();
    return zoomed - m_viewWidth;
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
    return m_runningZoom != nullptr;
}

void PanZoomHandler::setViewSize(double width, double height, bool measureContent)
{
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    Lock lock(m_lock);
    m_viewWidth = width;
    m_viewHeight = height;
    m_measureContent = measureContent;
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
    m_overscrollAllowed = on;
}

bool PanZoomHandler::isOverscrollAllowed() const
{
    Lock lock(m_lock);
    return m_overscrollAllowed;
}

}  // namespace quor
