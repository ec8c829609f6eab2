/*
 * Runs a small state machine over the reader's events, made of the grabbed handle, the current
 * corner zone and the time spent in it. handleEvent drives the selection handler and sets the zone
 * from the end point of each drag. tick adds up time while a zone is set and asks for a page turn
 * once the dwell time is exceeded. Both consult the selection handler's own state, so a selection
 * ended elsewhere also stops the page turns.
 */
#include "render/container/SelectionGestureHandler.h"

#include <cmath>
#include <limits>

#include "interface/ReaderEvent.h"
#include "interface/ResultCode.h"
#include "interface/Settings.h"
#include "render/container/QuorTransform.h"

namespace quor {

namespace {

// Event kinds of the editable-content layer that act as a touch and as a drag.
const int32_t kEventEditTouch = 11;
// Handled by location alone, without the drag distance that kEventDrag adds.
const int32_t kEventEditDrag = 14;

PointF locationOf(const ReaderEvent &event)
{
    PointF p;
    if (event.isLocation()) {
        const LocationEvent &at = static_cast<const LocationEvent &>(event);
        p.x = at.getX();
        p.y = at.getY();
    }
    return p;
}

}  // namespace

__SelectionGestureHandler::__SelectionGestureHandler(const std::shared_ptr<SelectionHandler> &handler,
                                                     float edgeDistance, uint32_t dwellTime)
    : m_selectionHandler(handler), m_edgeDistance(edgeDistance), m_dwellTime(dwellTime)
{
}

int32_t __SelectionGestureHandler::getEdgeZone(float x, float y, const Settings &settings) const
{
    const double d = static_cast<double>(m_edgeDistance) * settings.getDpi();
    // Truncated as a whole number; a distance that is not a number gives no zone.
    const double threshold = std::trunc(d * d);
    const double px = x, py = y;
    // Tested first, so the origin corner wins where the zones of a small view overlap.
    if (threshold > px * px + py * py) return kOriginCorner;
    const double width = settings.width().isSet ? settings.width().value : 0;
    const double height = settings.height().isSet ? settings.height().value : 0;
    const double fx = width - px, fy = height - py;
    if (threshold > fx * fx + fy * fy) return kFarCorner;
    return kNoZone;
}

int32_t __SelectionGestureHandler::tick(int32_t elapsed)
{
    if (m_edgeZone == kNoZone || !m_selectionHandler) return 0;
    if (!m_selectionHandler->isSelecting()) {
        m_edgeZone = kNoZone;
        return 0;
    }
    // Time only moves forward, and the count stops at its limit rather than wrapping.
    if (elapsed > 0) {
        const uint32_t add = static_cast<uint32_t>(elapsed);
        m_dwellElapsed = add > std::numeric_limits<uint32_t>::max() - m_dwellElapsed
                             ? std::numeric_limits<uint32_t>::max()
                             : m_dwellElapsed + add;
    }
    // The dwell time must be exceeded, not just met: with 500 and ticks of 200 the third tick, at
    // 600, turns the page. The zone stays set, so counting starts over for the next turn.
    if (m_dwellElapsed <= m_dwellTime) return 0;
    m_dwellElapsed = 0;
    return m_edgeZone == kFarCorner ? 1 : 2;
}

bool __SelectionGestureHandler::handleEvent(const ReaderEvent &event, const Settings &settings)
{
    SelectionHandler *handler = m_selectionHandler.get();
    if (!handler) return false;
    const int32_t type = event.getType();
    if (type == kEventHoverB || type == kEventHoverRelease) return false;
    if (handler->isActive() && type == kEventUnconfirmedClick) return true;

    const PointF at = locationOf(event);
    int32_t zone = m_edgeZone;
    bool consumed = false;
    if (type == kEventHold) {
        zone = kNoZone;
        if (m_handleGrabbed) {
            consumed = handler->moveHandle(at.x, at.y) == kResultSuccess;
            m_handleGrabbed = false;
        }
        // A selection already in progress is restarted without clearing; otherwise the start
        // depends on the clearing having succeeded. Its outcome replaces that of a handle move.
        if (handler->isSelecting() || handler->clearSelection() == kResultSuccess)
            consumed = handler->startSelection(at.x, at.y) == kResultSuccess;
    } else if (handler->isSelecting() || m_handleGrabbed) {
        if (type == kEventDrag || type == kEventEditDrag) {
            if (m_handleGrabbed) handler->moveHandle(at.x, at.y);
            PointF end = at;
            if (type == kEventDrag) {
                const DragEvent &drag = static_cast<const DragEvent &>(event);
                end.x += drag.getDistanceX();
                end.y += drag.getDistanceY();
            }
            handler->extendSelection(end.x, end.y);
            const int32_t reached = getEdgeZone(end.x, end.y, settings);
            // Entering or changing a zone starts the dwell time afresh, while moving about within
            // one zone keeps it running.
            if (reached != m_edgeZone) m_dwellElapsed = 0;
            zone = reached;
        } else if (!m_handleGrabbed) {
            // The zone is left as it was; the next tick drops it once the handler no longer
            // reports selecting.
            handler->finishSelection();
        }
        // A grab lasts for one event: further drags extend the selection only while the handler
        // reports selecting.
        m_handleGrabbed = false;
        consumed = true;
    } else {
        if (type == kEventTouch || type == kEventEditTouch) {
            m_handleGrabbed = handler->grabHandle(at.x, at.y);
            // A touch is consumed whether or not it met a handle.
            consumed = true;
        } else if (handler->isActive()) {
            // Any other event while a selection stands dismisses it; with none active the event
            // passes on unconsumed.
            handler->clearSelection();
            m_handleGrabbed = false;
            consumed = true;
        }
        zone = kNoZone;
    }
    m_edgeZone = zone;
    return consumed;
}

}  // namespace quor
