// The page's reader events and queries in the composition root.
#include "interface/Composition.h"
#include "render/container/PanZoomHandler.h"
#include "interface/ReaderEvent.h"
#include "render/container/HitResult.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/HitTest.h"
#include "services/PageEvents.h"

namespace quor {
namespace {

class RootPageEventServices : public PageEventServices {
public:
    bool isZoomed(RenderDocPage &page) override { return page.hasZoomedHandler(); }
    std::shared_ptr<PanZoomHandler> getPanZoomHandler(RenderDocPage &page) override
    {
        Container *holder = page.findPanZoomContainer();
        return holder ? holder->getPanZoomHandler() : nullptr;
    }
    int32_t getZoomGesture(RenderDocPage &page, const ReaderEvent &event) override
    {
        return base().getZoomGesture(page, event);
    }
    bool getViewport(RenderDocPage &page, int32_t out[4]) override { return base().getViewport(page, out); }
    // The position at the point in the nearest selectable unit, else in the nearest
    // scale-to-fit container.
    ResultCode getPositionAt(RenderDocPage &page, float x, float y, int32_t, quorsdk::Position &out) override
    {
        quorsdk::Position end;
        SelectablePredicate selectable(x, y, kNoDistanceLimit);
        HitListPtr hits = hitTest(&page, selectable);
        if (!hits->empty()) return getPositionAtPoint(x, y, hits, out, end);
        return page.hitTestScaleFit(out, PointF{x, y}, kNoDistanceLimit);
    }
    Container *findContent(RenderDocPage &page, int32_t contentId) override
    {
        return contentId == 0 ? nullptr : page.findContainer(static_cast<uint32_t>(contentId));
    }
    bool getImageResourceName(Container &content, std::string &out) override
    {
        return base().getImageResourceName(content, out);
    }
    Rectangle getBorderBounds(Container &content) override
    {
        Rectangle bounds;
        content.getBounds(bounds, quorsdk::kSym_border_bounds);
        return bounds;
    }
    bool findZoomTargetAt(RenderDocPage &page, float x, float y, int32_t key[2]) override
    {
        return base().findZoomTargetAt(page, x, y, key);
    }
    std::shared_ptr<DecorationInfoMap> getDecorationMap(RenderDocPage &page) override
    {
        return page.getDecorationMap();
    }
    std::shared_ptr<PageResource> getPageResource(RenderDocPage &page) override { return base().getPageResource(page); }
    // The event as a hit request on the page: a positional one at its point (a double tap
    // on a zoomed page at the content point under it), any other on the page's content.
    // A hit refreshes the page's render image.
    bool handlePageEvent(RenderDocPage &page, const ReaderEvent &event, uint8_t &answer) override
    {
        answer = 0;
        HitRequest request;
        request.kind = event.getType();
        if (event.isPinch()) request.scale = static_cast<const PinchEvent &>(event).getScale();
        if (const DragEvent *drag = dynamic_cast<const DragEvent *>(&event)) {
            request.delta.x = drag->getDistanceX();
            request.delta.y = drag->getDistanceY();
        } else if (const SwipeEvent *swipe = dynamic_cast<const SwipeEvent *>(&event)) {
            request.velocity.x = swipe->getVelocityX();
            request.velocity.y = swipe->getVelocityY();
        }
        bool found = false;
        if (event.isLocation()) {
            const LocationEvent &located = static_cast<const LocationEvent &>(event);
            request.positional = true;
            request.point.x = located.getX();
            request.point.y = located.getY();
            Container *holder = request.kind == kEventDoubleClick ? page.findPanZoomContainer() : nullptr;
            if (holder && holder->getPanZoomHandler()) {
                QuorTransform inverse;
                panZoomViewTransform(*holder->getPanZoomHandler()).inverted(inverse);
                const Rectangle mapped = inverse.mapRect(Rectangle(request.point.x, request.point.y, 0, 0));
                request.point.x = mapped.x;
                request.point.y = mapped.y;
            }
            found = page.hitTest(request);
        } else {
            found = page.hitTestContent(request);
        }
        found = found || request.result.found();
        if (!found) return false;
        answer = request.result.flags[1];
        services().pages->updateRenderImage(page);
        return true;
    }

private:
    static PageEventServices &base() { return *defaultServices().pageEvents; }
};

}  // namespace

PageEventServices &rootPageEventServices()
{
    static RootPageEventServices root;
    return root;
}

}  // namespace quor
