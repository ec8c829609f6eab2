// The page's reader events and queries in the composition root.
#include "interface/Composition.h"
#include "render/container/PanZoomHandler.h"
#include "interface/ReaderEvent.h"
#include "render/container/ContainerActions.h"
#include "render/container/HitResult.h"
#include "render/container/ImageContent.h"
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
        ImageContent *image = dynamic_cast<ImageContent *>(&content);
        return image && image->getResourceNameText(out);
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
    // A hit refreshes the page's render image.
    bool handlePageEvent(RenderDocPage &page, const ReaderEvent &event, uint8_t &answer) override
    {
        answer = 0;
        HitRequest request;
        if (!hitTestPageEvent(page, event, request)) return false;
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
