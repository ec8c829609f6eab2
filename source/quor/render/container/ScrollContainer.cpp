/*
 * Shows content larger than its viewport through a pan and zoom handler and steers gestures
 * towards snap points at the image boundaries. doLayout stores the viewport and the full extents,
 * and afterLayout sets up the zoom and rebuilds the snap points and markers. Until afterLayout has
 * run, hitTestPanZoom leaves events to the base and onScroll does nothing. Snap points and markers
 * are offsets at zoom 1, so handler positions are divided by the zoom before they are compared.
 * onScroll reports marker changes through the ScrollReports of the page's owner, which also tells
 * it whether another section reported last.
 */
#include <cmath>
#include <string>

#include "interface/Document.h"
#include "interface/ReaderEvent.h"
#include "render/container/ContainerIterator.h"
#include "render/container/ContentNode.h"
#include "render/container/FlexContainer.h"
#include "render/container/RenderDocPage.h"
#include "render/container/ScrollReports.h"
#include "render/structure/PageSetOwner.h"
#include "render/structure/RenderDocSection.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;

namespace {

// Image contents.
const uint32_t kImageKind = 2;

// A drag shorter than this (inches) each way is not classified yet.
const float kDragThreshold = 0.04f;
// A swipe faster than this (inches per second) moves to the neighbouring snap point.
const float kSwipeVelocity = 5.0f;

// The list holds the word as a whole word.
bool holdsWord(const std::string &list, const char *word)
{
    // A letter or digit on either side rules a match out, so "portrait" is not found in
    // "portraits", but it is in "portrait,always". The search resumes one character further on, so
    // a rejected match does not hide a later one.
    const std::string w(word);
    for (size_t at = list.find(w); at != std::string::npos; at = list.find(w, at + 1)) {
        const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(list[at - 1]));
        const size_t end = at + w.size();
        const bool endsWord = end == list.size() || !std::isalnum(static_cast<unsigned char>(list[end]));
        if (startsWord && endsWord) return true;
    }
    return false;
}

ScrollReports *reportsOf(Container &container)
{
    // Null at any step means there is nobody to report to, and onScroll then stops.
    RenderDocPage *page = container.getPage();
    PageSetOwner *owner = page ? page->getOwner() : nullptr;
    return owner ? owner->getScrollReports() : nullptr;
}

HitResult consumed()
{
    HitResult out;
    out.flags[0] = out.flags[1] = 1;
    return out;
}

// A zoom that cannot divide an offset counts as 1.
double usableZoom(double zoom) { return zoom > 0 && std::isfinite(zoom) ? zoom : 1.0; }

}  // namespace

ScrollContainer::ScrollContainer(const RenderPropertyListPtr &properties) : FlexContainer(properties)
{
    // Attached whatever the properties say, since scrolling needs the handler too; setParent only
    // decides about the zoom gestures.
    attachPanZoomHandler();
}

void ScrollContainer::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    Container::setParent(parent, inheritFrom);
    const bool enabled = getSymbolProperty(quorsdk::kSym_pan_zoom, quorsdk::kSym_disabled) == quorsdk::kSym_enabled;
    const bool nested = parent && (parent->isScrollOrScaleContainer() || parent->isInsideScrollOrScaleContainer());
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!enabled || nested || !handler) return;
    handler->setMaxZoom(5.0);
    handler->setGestureFactors(0.5f, 0.7f);
    handler->setGestureEnabled(true);
}

void ScrollContainer::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                               const std::shared_ptr<__ContentFlowIterator> &flow)
{
    bool given = false;
    // Extents found by an earlier layout stay.
    if (!(m_offeredWidth > 0))
        m_offeredWidth = readContentExtent(*this, quorsdk::kSym_fixed_width, quorsdk::kSym_resource_width,
                                           getContentWidth(), given);
    if (!(m_offeredHeight > 0))
        m_offeredHeight = readContentExtent(*this, quorsdk::kSym_fixed_height, quorsdk::kSym_resource_height,
                                            getContentHeight(), given);
    // Must come before setContentSize, which limits the content size to these values.
    m_viewportWidth = getContentWidth();
    m_viewportHeight = getContentHeight();
    setContentSize(m_offeredWidth, m_offeredHeight);
    layoutByExtents(out, state, this, flow, m_offeredWidth, m_offeredHeight, true);
}

void ScrollContainer::setContentSize(float width, float height)
{
    m_outerWidth = width;
    m_outerHeight = height;
    // The box stays within the viewport while the handler gets the full size: 300 by 2000 in a
    // viewport of 300 by 600 gives a box of 300 by 600 and a view size of 300 by 2000.
    Container::setContentSize(std::min(width, m_viewportWidth), std::min(height, m_viewportHeight));
    if (const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler()) handler->setViewSize(width, height, false);
}

bool ScrollContainer::alignChild(Container *target, float, float, quorsdk::SymbolID axis, bool keepFloat)
{
    if (!target) return false;
    // The sizes passed in are ignored. A child 200 wide in a viewport of 300 is aligned within
    // 300, while one 500 wide gets exactly its own width and so has no room to shift.
    return Container::alignChild(target, std::max(target->getMarginBoxWidth(), m_viewportWidth),
                                 std::max(target->getMarginBoxHeight(), m_viewportHeight), axis, keepFloat);
}

void ScrollContainer::afterLayout(double scale)
{
    Container::afterLayout(scale);
    m_laidOut = true;
    // From here on the outer size is the viewport's, no longer the full extent doLayout passed.
    setContentSize(m_viewportWidth, m_viewportHeight);
    // A scale that is not a positive number leaves the content unscaled.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    if (const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler()) {
        handler->setViewSize(m_outerWidth, m_outerHeight, false);
        handler->setMinZoom(scale);
        handler->zoomTo(scale);
        handler->setOverscrollAllowed(false);
    }

    std::shared_ptr<__RenderDocSection> section = getSection();
    if (!section) return;
    std::string orientations;
    // Without smooth scrolling settings the section gets no new snap points or markers; the zoom
    // set above still holds.
    if (!services().containers->getSmoothScrolling(section->getDocument(), section->getKey(), orientations)) return;
    // A square viewport counts as horizontal.
    m_vertical = m_viewportHeight > m_viewportWidth;
    // Snapping is on unless the settings name the current orientation or "always": "landscape"
    // alone leaves a portrait viewport snapping.
    const bool snapping =
        !holdsWord(orientations, m_vertical ? "portrait" : "landscape") && !holdsWord(orientations, "always");
    m_sectionKey = section->getKey();
    // Both lists are made anew for the page just laid out.
    m_snapPoints.clear();
    m_markers.clear();
    // The start of the content is a marker of its own, so n images give n + 1 markers, the last at
    // the end of the last image.
    m_markers.push_back(Marker{0, false});
    if (snapping) m_snapPoints.push_back(PanZoomSnap{0, 0, scale});

    std::shared_ptr<ContainerIterator> images;
    if (RenderDocPage *page = getPage()) images = page->createChildIterator();
    if (!images) return;
    double sumX = 0, sumY = 0;
    for (ContentNodePtr node = images->nextOfKind(kImageKind); node && !node->isNull();
         node = images->nextOfKind(kImageKind)) {
        std::shared_ptr<const ImageData> data = node->getImageData();
        // The points stand as far as they were found.
        if (!data) return;
        sumX += data->width;
        sumY += data->height;
        // Image sizes add up along the scroll axis: two images 800 high in a vertical view give
        // offsets 0, 800 and 1600.
        const float offset = static_cast<float>(m_vertical ? sumY : sumX);
        m_markers.push_back(Marker{offset, false});
        if (snapping) m_snapPoints.push_back(PanZoomSnap{m_vertical ? 0 : offset, m_vertical ? offset : 0, scale});
    }
}

float ScrollContainer::axisOffset(const PanZoomState &state) const
{
    // The handler's position includes the zoom: 1000 at zoom 2 is offset 500.
    return static_cast<float>((m_vertical ? state.y : state.x) / usableZoom(state.zoom));
}

size_t ScrollContainer::nearestSnapPoint(float &distance) const
{
    distance = 0;
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    // With fewer than two points the answer is index 0 at distance 0, even for an empty list, so
    // callers must check the list before indexing.
    if (m_snapPoints.size() < 2 || !handler) return 0;
    const float at = axisOffset(handler->getState());
    auto offsetOf = [this](size_t i) { return m_vertical ? m_snapPoints[i].y : m_snapPoints[i].x; };
    size_t best = 0;
    distance = std::fabs(offsetOf(0) - at);
    for (size_t i = 1; i < m_snapPoints.size(); ++i) {
        const float d = std::fabs(offsetOf(i) - at);
        // Offsets ascend, so the search ends once the distance stops shrinking. For points 0, 800
        // and 1600 and a view at 900 the distances are 900, 100 and 700, which gives index 1. A
        // tie keeps the earlier point.
        if (!(d < distance)) break;
        distance = d;
        best = i;
    }
    return best;
}

bool ScrollContainer::hitTestPanZoom(HitRequest &request)
{
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!m_laidOut || !handler) return Container::hitTestPanZoom(request);
    InteractionServices &interaction = *services().interaction;
    auto answer = [&request](const HitResult &result) {
        request.result = result;
        return result.found();
    };
    if (request.kind == kEventTouch) {
        // A new gesture is classified afresh: what an undecided drag left does not count.
        m_gestureMode = kClassifying;
        m_dragX = m_dragY = 0;
        // Remembered for the clicks that may end this gesture, which are answered according to it.
        m_gestureConsumed = Container::hitTestPanZoom(request);
        return m_gestureConsumed;
    }
    // A drag that snapped holds the rest of its gesture.
    if (m_gestureMode == kSnapping) return answer(consumed());
    const float dpi = m_renderProperties ? static_cast<float>(m_renderProperties->getDpi()) : 72.0f;
    switch (request.kind) {
    case kEventDrag:
        if (m_gestureMode != kClassifying) break;
        m_dragX += request.delta.x;
        m_dragY += request.delta.y;
        {
            // At 160 dpi this is 6.4 pixels. The deltas are summed over events, so a slow drag is
            // classified as well.
            const float threshold = kDragThreshold * dpi;
            const bool acrossX = std::fabs(m_dragX) > threshold, acrossY = std::fabs(m_dragY) > threshold;
            // Still undecided: the drag is held back from the base, so the content does not move
            // yet.
            if (!acrossX && !acrossY) return answer(consumed());
            m_dragX = m_dragY = 0;
            float distance = 0;
            const size_t nearest = nearestSnapPoint(distance);
            // A sideways drag snaps only when the view already rests within 1 of a snap point, or
            // when there are none. The drag that decides this is answered as not found; those
            // after it are consumed.
            if (acrossX && (m_snapPoints.empty() || distance < 1)) {
                if (!m_snapPoints.empty()) interaction.snapPanZoom(*handler, m_snapPoints[nearest]);
                m_gestureMode = kSnapping;
                return answer(HitResult());
            }
            m_gestureMode = kFreeScrolling;
        }
        break;
    case kEventUnconfirmedClick: {
        request.result = consumed();
        // The result says consumed either way; only the return value depends on the touch.
        return m_gestureConsumed;
    }
    case kEventClick:
        if (!m_gestureConsumed) return answer(HitResult());
        m_gestureConsumed = false;
        if (!m_snapPoints.empty()) {
            float distance = 0;
            // Zero velocity: a click merely settles the view on the nearest point.
            interaction.slidePanZoom(*handler, 0, m_snapPoints[nearestSnapPoint(distance)]);
        }
        return answer(consumed());
    case kEventSwipe: {
        if (m_snapPoints.size() < 2) break;
        float distance = 0;
        size_t i = nearestSnapPoint(distance);
        const float velocity = m_vertical ? request.velocity.y : request.velocity.x;
        const float fast = kSwipeVelocity * dpi;
        const float at = axisOffset(handler->getState());
        auto offsetOf = [this](size_t k) { return m_vertical ? m_snapPoints[k].y : m_snapPoints[k].x; };
        // A neighbour is taken only if the nearest point lies against the swipe. With points 0,
        // 800 and 1600 and the view at 700, a fast positive swipe goes from 800 to 0, while a fast
        // negative one stays with 800, which is already ahead.
        if (velocity > fast && i > 0 && at < offsetOf(i))
            --i;
        else if (velocity < -fast && i + 1 < m_snapPoints.size() && at > offsetOf(i))
            ++i;
        interaction.slidePanZoom(*handler, velocity, m_snapPoints[i]);
        return answer(consumed());
    }
    default: break;
    }
    const bool found = Container::hitTestPanZoom(request);
    // A free drag counts as consumed even if the base found nothing to move.
    if (m_gestureMode == kFreeScrolling && request.kind == kEventDrag) return answer(consumed());
    return found;
}

void ScrollContainer::onScroll(float x, float y, float zoom, float, int32_t force)
{
    if (!m_laidOut) return;
    ScrollReports *reports = reportsOf(*this);
    if (!reports) return;
    uint32_t last = 0;
    const bool reported = reports->getLastKey(last);
    // Without force, only a change of section, or the first report of all, gets past this.
    if (!force && reported && last == m_sectionKey) return;
    if (reported && last != m_sectionKey) {
        reports->report(last, -1, false);
        // Forgetting the old states makes every marker now in view count as a change and be
        // reported again.
        for (Marker &marker : m_markers) marker.reached = false;
    }
    const double z = usableZoom(zoom);
    const double at = (m_vertical ? y : x) / z;
    // The last visible unit, so a marker exactly at the lower edge is not reached yet: at 0 with
    // 800 visible this is 799, short of a marker at 800.
    const double viewEnd = at + (m_vertical ? getOuterHeight() : getOuterWidth()) / z - 1;
    for (size_t j = 0; j < m_markers.size(); ++j) {
        const bool final = j + 1 == m_markers.size();
        // A marker is reached while the stretch up to the next one overlaps the view. With markers
        // 0, 800 and 1600, a view from 400 to 1199 reaches the first two.
        const bool reached = (final || m_markers[j + 1].offset > at) && viewEnd >= m_markers[j].offset;
        if (reached == m_markers[j].reached) continue;
        m_markers[j].reached = reached;
        reports->report(m_sectionKey, static_cast<int32_t>(j), reached);
    }
    reports->setLastKey(m_sectionKey);
}

}  // namespace quor
