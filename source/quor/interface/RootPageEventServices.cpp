// The page's reader events and queries in the composition root.
#include <algorithm>
#include <cmath>
#include <limits>

#include "interface/Composition.h"
#include "render/container/PanZoomHandler.h"
#include "interface/ReaderEvent.h"
#include "render/container/ContainerActions.h"
#include "render/container/HitResult.h"
#include "render/container/ImageContent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/ContentNode.h"
#include "render/structure/HitTest.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "interface/DocumentRender.h"
#include "services/PageEvents.h"

namespace quor {
namespace {

// What a component viewer opened over a page is handed: the page, kept while the viewer
// holds it, and the section it belongs to.
class RootPageResource : public PageResource {
public:
    explicit RootPageResource(RenderDocPage &page) : m_page(page.weak_from_this().lock())
    {
        std::shared_ptr<__RenderDocSection> section = page.getSection();
        m_sectionId = section ? static_cast<int32_t>(section->getKey()) : 0;
    }
    int32_t getSectionId() const override { return m_sectionId; }

private:
    std::shared_ptr<RenderDocPage> m_page;
    int32_t m_sectionId = 0;
};

int32_t roundedCoordinate(double value)
{
    if (!std::isfinite(value)) return 0;
    const double rounded = std::floor(value + 0.5);
    if (rounded <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (rounded >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

bool containsPoint(const Rectangle &r, float x, float y)
{
    const float left = std::min(r.x, r.x + r.width), right = std::max(r.x, r.x + r.width);
    const float top = std::min(r.y, r.y + r.height), bottom = std::max(r.y, r.y + r.height);
    return x >= left && x < right && y >= top && y < bottom;
}

// The innermost visible container under the point (page coordinates) whose activation
// zooms in; null when none.
Container *findZoomActivatorAt(Container &container, float x, float y)
{
    if (!container.isVisible()) return nullptr;
    const std::vector<Container *> &children = container.getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Container *found = *it ? findZoomActivatorAt(**it, x, y) : nullptr) return found;
    if (!hasZoomInAction(container)) return nullptr;
    Rectangle bounds;
    container.getBounds(bounds, quorsdk::kSym_border_bounds);
    return containsPoint(bounds, x, y) ? &container : nullptr;
}

int32_t ordinalOf(const Container &container)
{
    const quorsdk::PropertyValue value = container.getProperty(quorsdk::kSym_ordinal, quorsdk::PropertyValue());
    if (!value.isNumeric()) return 0;
    const double ordinal = value.isFloatKind() ? value.getFloat() : static_cast<double>(value.getInt());
    return std::isfinite(ordinal) && std::fabs(ordinal) < 2147483647.0 ? static_cast<int32_t>(ordinal) : 0;
}

class RootPageEventServices : public PageEventServices {
public:
    bool isZoomed(RenderDocPage &page) override { return page.hasZoomedHandler(); }
    std::shared_ptr<PanZoomHandler> getPanZoomHandler(RenderDocPage &page) override
    {
        Container *holder = page.findPanZoomContainer();
        return holder ? holder->getPanZoomHandler() : nullptr;
    }
    // In left-to-right reading: a tap in the outer quarter of the page steps towards its
    // side and a swipe against its direction steps on, as the page's tap zones do; pinching
    // in on a page at its smallest zoom leaves.
    int32_t getZoomGesture(RenderDocPage &page, const ReaderEvent &event) override
    {
        const int32_t kind = event.getType();
        if (kind == kEventClick && event.isLocation()) {
            const double quarter = page.getMarginBoxWidth() / 4.0;
            const float x = static_cast<const LocationEvent &>(event).getX();
            if (x < quarter) return kZoomGestureBackward;
            if (x > 3.0 * quarter) return kZoomGestureForward;
            return kZoomGestureNone;
        }
        if (kind == kEventSwipe) {
            const SwipeEvent &swipe = static_cast<const SwipeEvent &>(event);
            if (std::fabs(swipe.getVelocityX()) <= std::fabs(swipe.getVelocityY())) return kZoomGestureNone;
            return swipe.getVelocityX() < 0 ? kZoomGestureForward : kZoomGestureBackward;
        }
        if (event.isPinch()) {
            const double scale = static_cast<const PinchEvent &>(event).getScale();
            const double velocity =
                event.isPinchSwipe() ? static_cast<const PinchSwipeEvent &>(event).getScaleVelocity() : 0.0;
            const bool pinchingIn = scale < 1.0 || velocity < 0;
            std::shared_ptr<PanZoomHandler> handler = getPanZoomHandler(page);
            const bool smallest = !handler || !(handler->getZoom() > handler->getMinZoom());
            if (pinchingIn && smallest) return kZoomGestureLeave;
        }
        return kZoomGestureNone;
    }
    // The box of the page's pan/zoom container, where its content is shown, in page
    // coordinates: x, y, width, height rounded to whole units.
    bool getViewport(RenderDocPage &page, int32_t out[4]) override
    {
        Container *holder = page.findPanZoomContainer();
        if (!holder || !holder->getPanZoomHandler()) return false;
        Rectangle box;
        holder->getBounds(box, quorsdk::kSym_content_bounds);
        out[0] = roundedCoordinate(box.x);
        out[1] = roundedCoordinate(box.y);
        out[2] = roundedCoordinate(box.width);
        out[3] = roundedCoordinate(box.height);
        return true;
    }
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
    // The zoom target whose activation lies under the point: its zoom page is built on the
    // page's set (or found there) and its key answered.
    bool findZoomTargetAt(RenderDocPage &page, float x, float y, int32_t key[2]) override
    {
        std::shared_ptr<PageStateSet> set = page.getStateSet().lock();
        Container *target = set ? findZoomActivatorAt(page, x, y) : nullptr;
        if (!target) return false;
        int32_t made[2] = {0, 0};
        const quorsdk::PropertyValue activate = target->getProperty(quorsdk::kSym_activate, quorsdk::PropertyValue());
        services().pages->performAction(page, activate, ordinalOf(*target), made, *set);
        const PageStateSet::StateKey found(made[0], made[1]);
        if (found.isWholePage() || !set->hasPage(found)) return false;
        key[0] = made[0];
        key[1] = made[1];
        return true;
    }
    std::shared_ptr<DecorationInfoMap> getDecorationMap(RenderDocPage &page) override
    {
        return page.getDecorationMap();
    }
    std::shared_ptr<PageResource> getPageResource(RenderDocPage &page) override
    {
        return std::make_shared<RootPageResource>(page);
    }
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
