// The page's reader events and queries in the composition root.
#include "interface/Composition.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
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
    ResultCode getPositionAt(RenderDocPage &page, float x, float y, int32_t flags, quorsdk::Position &out) override
    {
        return base().getPositionAt(page, x, y, flags, out);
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
    bool handlePageEvent(RenderDocPage &page, const ReaderEvent &event, uint8_t &answer) override
    {
        return base().handlePageEvent(page, event, answer);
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
