// Touch gestures turned into text selection on the view's selection handler: a hold starts
// a selection (or moves a grabbed handle), drags extend it, a touch on a handle grabs it.
// While a selection is dragged into a corner zone of the view and held there, tick answers
// a page turn every time the dwell time passes: forward in the far corner, backward in the
// corner at the view origin. One thread (the view's) at a time.
#ifndef QUOR_RENDER_CONTAINER_SELECTIONGESTUREHANDLER_H
#define QUOR_RENDER_CONTAINER_SELECTIONGESTUREHANDLER_H

#include <cstdint>
#include <memory>

#include "services/Interaction.h"

namespace quor {

class __SelectionGestureHandler : public SelectionGestureHandler {
public:
    // Zones of the view's corners.
    enum Zone : int32_t { kNoZone = 0, kFarCorner = 1, kOriginCorner = 2 };

    // The handler is kept alive; the edge distance is the radius of the corner zones in
    // inches, the dwell time in the units tick receives.
    __SelectionGestureHandler(const std::shared_ptr<SelectionHandler> &handler, float edgeDistance,
                              uint32_t dwellTime);

    // True when the event was consumed.
    bool handleEvent(const ReaderEvent &event, const Settings &settings) override;
    // 0 nothing, 1 turn forward, 2 turn backward.
    int32_t tick(int32_t elapsed) override;

    // The corner zone of a point of the view at the settings' dpi and view size.
    int32_t getEdgeZone(float x, float y, const Settings &settings) const;
    int32_t getCurrentZone() const { return m_edgeZone; }
    bool isHandleGrabbed() const { return m_handleGrabbed; }

private:
    std::shared_ptr<SelectionHandler> m_selectionHandler;
    float m_edgeDistance;
    uint32_t m_dwellTime;
    uint32_t m_dwellElapsed = 0;
    int32_t m_edgeZone = kNoZone;
    bool m_handleGrabbed = false;
};

}  // namespace quor

#endif
