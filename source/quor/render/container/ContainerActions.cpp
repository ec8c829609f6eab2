/*
 * Turns reader events into hits on a page and carries out what was hit. dispatchPageEvent takes
 * the page from its source, has hitTestPageEvent translate the event into a HitRequest and test it
 * under the page lock, then acts on the result once the lock is released. The link functions
 * resolve a link target to an anchor, which leads either to a position in the book or to a URI
 * passed to the host's navigation handlers. The rest maps gestures to action keys and chooses an
 * image kind by resource format.
 */
#include "render/container/ContainerActions.h"

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "interface/ReaderEvent.h"
#include "render/container/Container.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/container/SharedResources.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/PageStateSet.h"
#include "services/Services.h"

namespace quor {

const EventActionKey &activateActionKey()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const EventActionKey key{quorsdk::kSym_activate};
    return key;
}

const EventActionKey &leftZoneActionKey()
{
    static const EventActionKey key{0};
    return key;
}

const EventActionKey &rightZoneActionKey()
{
    static const EventActionKey key{0};
    return key;
}

const EventActionKey &noActionKey()
{
    static const EventActionKey key{0};
    return key;
}

const EventActionKey &getEventActionProperty(const HitRequest &request, const Container &container)
{
    if (request.kind == kEventClick) {
        const RenderDocPage *page = container.getPage();
        if (!page) return noActionKey();
        // The outer quarters of the margin box are the zones. With a width of 400, x below 100 is
        // left and x above 300 is right; exactly 100 or 300 gives no action.
        const double quarter = page->getMarginBoxWidth() / 4.0;
        if (request.eventPoint.x < quarter) return leftZoneActionKey();
        if (request.eventPoint.x > 3.0 * quarter) return rightZoneActionKey();
        return noActionKey();
    }
    if (request.kind == kEventDoubleClick) return activateActionKey();
    if (request.hasDirection) {
        // A drag towards larger x selects the left zone, and a purely vertical drag falls through
        // to no action.
        if (request.delta.x > 0) return leftZoneActionKey();
        if (request.delta.x < 0) return rightZoneActionKey();
    }
    return noActionKey();
}

HitResult LinkResult::asHitResult() const
{
    HitResult hit;
    hit.flags[0] = handled;
    // Shifts the link's flags up by one because slot 0 carries handled; flags[0] and flags[1] land
    // in the slots dispatchPageEvent reads as the record flag's trigger and value.
    for (int i = 0; i < 3; ++i) hit.flags[i + 1] = flags[i];
    return hit;
}

bool followsLinks(const HitRequest &request) { return request.kind == kEventClick; }

LinkResult activateLink(Container &container, const HitRequest &request)
{
    if (!followsLinks(request)) return LinkResult();
    const quorsdk::PropertyValue target = container.getProperty(quorsdk::kSym_link_to, quorsdk::PropertyValue());
    if (target.isUnset()) return LinkResult();
    return followLink(container, target);
}

namespace {

// The anchor id a link target names: a symbol or a non-negative integer.
bool anchorIdOf(const quorsdk::PropertyValue &target, uint32_t &id)
{
    if (target.isSymbol()) {
        id = static_cast<uint32_t>(target.getPayload());
        // Zero is refused for symbols as well as integers, so a true return means a nonzero id.
        return id != 0;
    }
    if (target.isIntegerKind() && target.getInt() > 0) {
        id = static_cast<uint32_t>(target.getInt());
        return true;
    }
    return false;
}

}  // namespace

LinkResult followLink(Container &container, const quorsdk::PropertyValue &target)
{
    LinkResult result;
    RenderDocPage *page = container.getPage();
    quorsdk::IDigitalBook *book = page ? page->findBook() : nullptr;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    uint32_t anchorId = 0;
    // The order matters: book must be known non-null before getBookContent is called on it, and a
    // nonzero return there counts as failure.
    if (!book || !anchorIdOf(target, anchorId) || book->getBookContent(content) != 0 || !content) return result;
    quorsdk::AnchorRecord anchor;
    if (content->getAnchor(anchorId, &anchor) != 0) return result;
    DocRenderImpl *view = page->getDocRender();
    // A nonzero element id marks a target inside the book. It takes precedence over any URI, even
    // when there is no view to move.
    if (anchor.position.elementId != 0) {
        if (view) result.handled = view->goToPosition(anchor.position) ? 1 : 0;
        return result;
    }
    if (!anchor.properties || !view) return result;
    const quorsdk::PropertyValue uri = anchor.properties->getProperty(quorsdk::kSym_uri);
    const char *text = uri.isString() ? uri.getCString(book->getStringTable()) : nullptr;
    if (!text || !*text) return result;
    // The host decides what to do with the text: schemes and confirmation are its business.
    const std::shared_ptr<ViewState> &state = view->getState();
    if (!state) return result;
    const DocumentPage handle(page->getStateSet().lock());
    // The host hears beforeGoToLink ahead of goToLink, both with the same page handle. Neither
    // call's outcome is read, so the link counts as handled either way.
    state->navHandlers.beforeGoToLink(handle);
    state->navHandlers.goToLink(handle, text);
    result.handled = 1;
    return result;
}

bool hitTestPageEvent(RenderDocPage &page, const ReaderEvent &event, HitRequest &request)
{
    request.kind = event.getType();
    if (event.isPinch()) request.scale = static_cast<const PinchEvent &>(event).getScale();
    if (event.isPinchSwipe()) request.second = static_cast<const PinchSwipeEvent &>(event).getScaleVelocity();
    if (request.kind == kEventDrag) {
        const DragEvent &drag = static_cast<const DragEvent &>(event);
        request.hasDirection = true;
        request.delta.x = drag.getDistanceX();
        request.delta.y = drag.getDistanceY();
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
        request.eventPoint = request.point;
        // Only a double click is mapped back through the pan and zoom transform. At a plain 2x
        // zoom, a tap at (200, 100) is tested at (100, 50), while eventPoint keeps the reported
        // location.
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
    return found || request.result.found();
}

HitResult dispatchPageEvent(PageEventSource *source, const ReaderEvent &event)
{
    if (!source) return HitResult();
    std::shared_ptr<RenderDocPage> page = source->getPageContainer();
    if (!page) return HitResult();
    HitRequest request;
    {
        // The lock covers the hit test alone; the shared pointer keeps the page alive for the
        // steps that follow.
        std::lock_guard<std::recursive_mutex> lock(source->pageLock());
        hitTestPageEvent(*page, event, request);
    }
    const HitResult hit = request.result;
    // The busy flag is cleared before the hit is performed, and the render image is refreshed
    // last, after performHit has run.
    if (hit.flags[0]) source->busyFlag().exchange(0);
    if (hit.flags[1]) source->setRecordFlag(hit.flags[2]);
    if (hit.content) source->performHit(*hit.content, hit.word);
    if (hit.flags[0]) services().pages->updateRenderImage(*page);
    return hit;
}

std::shared_ptr<VariableQualityImage> createImageForResource(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource,
                                                             const TiledImageSizes &sizes)
{
    const quorsdk::SymbolID symbol = getResourceFormat(book, resource);
    // Callers must expect a null image when the resource has no format.
    if (symbol == quorsdk::kSym_null) return nullptr;
    if (symbol == quorsdk::kSym_pdf) return services().resources->createTiledImage(resource, sizes);
    return services().resources->createImage(resource, sizes.deviceScale);
}

}  // namespace quor
