/*
 * Shows one piece of a page's content in a zoomable view, or steps through it panel by panel and
 * slides on to the neighbouring page. Input reaches hitTestPanZoom, which lets the pan-zoom
 * handler try first and then applies the view's own rules; moves are started through the
 * interaction service and finished in updateAnimations. Closing is deferred: zoomToFit marks it
 * pending, and updateAnimations tells the host once nothing moves. The host stands between a view
 * and its document and page state set. The functions at the end build views and file them in that
 * set under a state key.
 */
#include "render/container/ContentView.h"

#include <cmath>
#include <limits>

#include "PropertyList.h"
#include "interface/Document.h"
#include "interface/ReaderEvent.h"
#include "render/container/LayoutState.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/ZoomPages.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;

namespace {

// The eased slide animations take microseconds, while moveTo takes milliseconds; both last equally
// long. The cast comes before the product, so the multiplication is done in 64 bits.
const int64_t kMoveMicros = static_cast<int64_t>(ContentView::kMoveMilliseconds) * 1000;

// The document view behind the view's page state set.
class DocumentViewHost : public ContentViewHost {
public:
    // Keeps a plain reference, so the host must not outlive its view.
    explicit DocumentViewHost(RenderDocPage &view) : m_view(view) {}
    // The set shows its whole page again when it showed the view.
    void closeViewer() override
    {
        if (std::shared_ptr<PageStateSet> set = m_view.getStateSet().lock())
            if (set->getPage().get() == &m_view) set->selectState(PageStateSet::StateKey());
        // Runs even when the set was showing something else or is already gone.
        if (DocRenderImpl *render = m_view.getDocRender()) render->closeViewer();
    }
    void requestRedraw() override { m_view.markRenderImageStale(); }
    // The adjacent set's page; a page read panel by panel gives the view of its first
    // (forward) or last panel, made when the set has none yet.
    std::shared_ptr<RenderDocPage> getNeighbourView(bool forward) override
    {
        std::shared_ptr<PageStateSet> set = m_view.getStateSet().lock();
        if (!set) return nullptr;
        // The set hands out its next page as a strong pointer and its previous one as a weak
        // pointer, hence the lock on one side.
        std::shared_ptr<PageObjectBase> next = forward ? set->getNext(PageObjectBase::kLayoutAndCross)
                                                       : set->getPrevious(PageObjectBase::kLayoutAndCross).lock();
        VirtualPanelPageStateSet *panels = dynamic_cast<VirtualPanelPageStateSet *>(next.get());
        if (!panels) return next ? next->getPage() : nullptr;
        // Going forward enters at the first panel, going back at the last, so reading continues
        // where the neighbour adjoins this page.
        PageStateSet::StateKey key = forward ? panels->getFirstPanelKey() : panels->getLastPanelKey();
        if (!key.isWholePage() && !panels->hasPage(key))
            if (std::shared_ptr<RenderDocPage> whole = panels->getPageForKey(PageStateSet::StateKey()))
                key = createVirtualPanelView(*whole, forward, panels);
        // A key that still means the whole page says that no panel view exists or could be made;
        // the set's current page is then returned instead.
        std::shared_ptr<RenderDocPage> view = key.isWholePage() ? nullptr : panels->getPageForKey(key);
        return view ? view : panels->getPage();
    }
    void prepareNeighbour(bool forward) override
    {
        if (DocRenderImpl *render = m_view.getDocRender()) render->prepareNeighbour(forward);
    }
    void releaseNeighbour() override
    {
        if (DocRenderImpl *render = m_view.getDocRender()) render->releaseNeighbour();
    }
    void turnPage(bool forward) override
    {
        if (DocRenderImpl *render = m_view.getDocRender()) render->turnPage(true, forward, true, false);
    }

private:
    RenderDocPage &m_view;
};

PropertyValue integerZeroValue() { return PropertyValue::setInteger(0, quorsdk::kUnitNone); }

// A private copy of the structure (the book's own is read by other pages), shown unfloated
// and unshifted.
StructurePtr unplacedCopy(const StructurePtr &structure)
{
    if (!structure) return structure;
    StructureCopies copies;
    StructurePtr copy = copyStructureTree(structure, copies);
    if (!copy || !copy->getPropertyList()) return copy;
    const quorsdk::SymbolID placement[] = {quorsdk::kSym_float, quorsdk::kSym_left, quorsdk::kSym_right,
                                           quorsdk::kSym_top, quorsdk::kSym_bottom};
    // Zero is written over whatever the top structure of the copy held, set or not. Its
    // descendants keep their own placement.
    for (quorsdk::SymbolID id : placement) copy->getPropertyList()->setProperty(id, integerZeroValue(), false);
    return copy;
}

bool panelContainsPoint(const PanelRecord &panel, const PointF &p)
{
    // A negative width or height extends back from the origin: x 100 with width -40 covers 60 to
    // 100. The right and bottom edges are excluded, so a point on the border shared by two
    // adjoining panels belongs to one of them.
    const double left = panel.width < 0 ? static_cast<double>(panel.x) + panel.width : panel.x;
    const double top = panel.height < 0 ? static_cast<double>(panel.y) + panel.height : panel.y;
    const double right = left + std::fabs(panel.width);
    const double bottom = top + std::fabs(panel.height);
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

// The horizontal plus the vertical distance from the point to the panel (0 along an axis
// where the point lies within it).
double panelAxisDistance(const PanelRecord &panel, const PointF &p)
{
    const double left = panel.width < 0 ? static_cast<double>(panel.x) + panel.width : panel.x;
    const double top = panel.height < 0 ? static_cast<double>(panel.y) + panel.height : panel.y;
    const double right = left + std::fabs(panel.width);
    const double bottom = top + std::fabs(panel.height);
    // For a panel covering 0 to 100 across and 0 to 50 down, the point (130, 60) gives 30 + 10 =
    // 40. Points on an edge or inside give 0.
    const double dx = p.x < left ? left - p.x : p.x > right ? p.x - right : 0.0;
    const double dy = p.y < top ? top - p.y : p.y > bottom ? p.y - bottom : 0.0;
    return dx + dy;
}

HitResult handledHit()
{
    HitResult result;
    result.flags[0] = 1;
    return result;
}

// The draw codes of two pages: waiting for a resource outranks not ready, which outranks
// drawn, so that a page that still has to be drawn is drawn again.
int32_t combineDrawCodes(int32_t a, int32_t b)
{
    // For example 1002 with 1004 gives 1004. A pair holding neither of the two codes counts as
    // drawn.
    if (a == 1004 || b == 1004) return 1004;
    if (a == 1002 || b == 1002) return 1002;
    return 1001;
}

}  // namespace

std::shared_ptr<ContentViewHost> createDocumentViewHost(RenderDocPage &view)
{
    return std::make_shared<DocumentViewHost>(view);
}

EventZone getEventZone(const HitRequest &request, const Container &container)
{
    if (request.kind == kEventClick) {
        const RenderDocPage *page = container.getPage();
        if (!page) return EventZone::None;
        // Clicks count in the outer quarters of the page. At a width of 800, x below 200 is left
        // and x above 600 is right; 200 and 600 themselves fall in the neutral middle.
        const double quarter = page->getMarginBoxWidth() / 4.0;
        if (request.point.x < quarter) return EventZone::Left;
        if (request.point.x > 3 * quarter) return EventZone::Right;
        return EventZone::None;
    }
    // A drag moves the view, never a step: its many events would each step a panel.
    if (request.kind == kEventSwipe || (request.hasDirection && request.kind != kEventDrag)) {
        // The velocity decides where the delta has no horizontal part. A movement to the right
        // acts like a click on the left side, as it pulls in what lies there; a purely vertical
        // movement falls through to None.
        const float dx = request.delta.x != 0 ? request.delta.x : request.velocity.x;
        if (dx > 0) return EventZone::Left;
        if (dx < 0) return EventZone::Right;
    }
    return EventZone::None;
}

// --- content view ---------------------------------------------------------------------------

ContentView::ContentView(const std::shared_ptr<__RenderDocSection> &section, const StructurePtr &structure)
    : RenderDocPage(true, section)
{
    // Attached before any of the early returns below, and needed by the setViewSize call at the
    // end.
    attachPanZoomHandler();
    if (section && section->getDocument()) setRightToLeft(section->getDocument()->isRightToLeft());
    StructurePtr shown = unplacedCopy(structure);
    std::shared_ptr<__LayoutState> state = section ? section->createLayoutState() : nullptr;
    std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
    // From here on a return leaves a view without children, which is why the other methods test
    // m_children before using the content.
    if (!paginator || !shown) return;
    // A view that keeps no box of its own is laid out at the view's size.
    if (getContainingWidth() <= 0 && getContentWidth() <= 0)
        setContentSize(state->getAvailableWidth(), state->getAvailableHeight());
    setBook(state->getBook().get());
    std::unique_ptr<Container> root = paginator->layoutIntoPage(*this, shown);
    if (!root) return;
    // The raw pointer passes from the unique_ptr to the page's child list; nothing may return
    // between the release and addChild.
    Container *content = root.release();
    addChild(content);
    // The handler measures the laid-out content's margin box, not the box of the page around it.
    getPanZoomHandler()->setViewSize(content->getMarginBoxWidth(), content->getMarginBoxHeight(), false);
}

ContentView::~ContentView() {}

ContentViewHost &ContentView::host()
{
    // Made on first use, so a host already stored in m_host is kept.
    if (!m_host) m_host = createDocumentViewHost(*this);
    return *m_host;
}

double ContentView::currentZoom() const
{
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    return handler ? handler->getState().zoom : 1.0;
}

void ContentView::moveTo(double x, double y, double zoom, int32_t durationMs)
{
    // Without a handler the request is dropped silently. A duration of 0 makes the move at once.
    if (const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler())
        services().interaction->startPanZoom(*handler, x, y, zoom, durationMs);
}

PointF ContentView::toContent(const PointF &point) const
{
    // Undoes the drawing steps in reverse: first the offset of the content box, then pan and zoom
    // through the inverse transform. The point travels as a rectangle of no size because mapRect
    // takes rectangles. The result is in the coordinates the panel records use.
    PointF p = point;
    p.x -= getContentLeft();
    p.y -= getContentTop();
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!handler) return p;
    QuorTransform inverse;
    panZoomViewTransform(*handler).inverted(inverse);
    const Rectangle mapped = inverse.mapRect(Rectangle(p.x, p.y, 0, 0));
    p.x = mapped.x;
    p.y = mapped.y;
    return p;
}

float ContentView::contentBoxWidth() const
{
    // The last child is the content laid out by the constructor, the same one drawChildren draws.
    return m_children.empty() ? 0.0f : m_children.back()->getMarginBoxWidth();
}

bool ContentView::handleGesture(HitRequest &request)
{
    // Cleared before the handler test, so a request that carried an earlier result does not keep
    // it when there is no handler.
    request.result = HitResult();
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!handler) return false;
    request.result = services().interaction->handlePanZoomEvent(*handler, request, request.point.x - getContentLeft(),
                                                                request.point.y - getContentTop());
    return request.result.found();
}

void ContentView::initializeView(const HitRequest &request)
{
    // The zoom on opening becomes the level that fitting returns to, and a double click goes to
    // twice that: from 1.0 to 2.0. Both must be set before the opening event is replayed below, as
    // the gesture code compares against them.
    m_baseZoom = currentZoom();
    m_tapZoom = 2 * m_baseZoom;
    if (m_children.empty()) return;
    // The event that opened the view is replayed on a copy, leaving the caller's result alone.
    // hitTestPanZoom is virtual, so a panel view handles the event by its own rules; in a plain
    // view an opening double click zooms in at its point.
    HitRequest opening = request;
    opening.result = HitResult();
    hitTestPanZoom(opening);
}

void ContentView::zoomToFit()
{
    // Fitting also means leaving, unless m_keepOpen is set. The close itself waits for
    // updateAnimations, so that the move back can be seen first.
    if (!m_keepOpen) m_closePending = true;
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!handler) return;
    const double zoom = handler->getState().zoom;
    // A zoom already within kZoomTolerance above the base has nothing worth animating, so the move
    // is immediate.
    const int32_t duration = zoom < m_baseZoom + kZoomTolerance ? 0 : kMoveMilliseconds;
    float x = 0, y = 0;
    handler->getContentOffset(x, y);
    moveTo(x, y, m_baseZoom, duration);
}

void ContentView::resetZoom(bool keep)
{
    if (keep) return;
    // Unlike zoomToFit this closes straight away. The pending mark is cleared so that a later
    // updateAnimations does not close a second time.
    moveTo(0, 0, m_baseZoom, 0);
    m_closePending = false;
    host().closeViewer();
}

bool ContentView::updateAnimations(int64_t time)
{
    // Closing may let the last other reference to the view go.
    const std::shared_ptr<RenderDocPage> keep = weak_from_this().lock();
    // The zoom is read on both sides of the step so that the fit starts when this step itself
    // brought the zoom to 1.0 or below, not on each later tick spent there.
    const double before = currentZoom();
    const bool changed = RenderDocPage::updateAnimations(time);
    const double after = currentZoom();
    if (after != before && after <= 1.0) zoomToFit();
    if (!isAnimating() && !hasActiveAnimation() && m_closePending) {
        // Cleared before the call, so the host is told once even if it comes back into this view.
        m_closePending = false;
        host().closeViewer();
    }
    return changed;
}

bool ContentView::hitTestPanZoom(HitRequest &request)
{
    handleGesture(request);
    // The flags set below are added to whatever the handler found, and the sum is written back at
    // the end.
    HitResult result = request.result;
    if (request.kind == kEventDoubleClick) {
        // A double click toggles: at or below the base zoom it enlarges around the point, above it
        // the view returns to the base and closes.
        if (currentZoom() <= m_baseZoom)
            moveTo(request.point.x, request.point.y, m_tapZoom, kMoveMilliseconds);
        else
            zoomToFit();
        result.flags[0] = 1;
    } else if (request.kind == kEventUnconfirmedClick) {
        result.flags[0] = 1;
    } else if (request.kind == kEventPinchSwipe && request.scale < 1.0) {
        const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
        // Pinching inwards closes the view once it is at its base zoom, but not while the handler
        // is still animating a zoom.
        if (currentZoom() <= m_baseZoom && !(handler && handler->isZoomAnimating())) zoomToFit();
        result.flags[0] = 1;
    }
    request.result = result;
    return result.found();
}

// --- virtual-panel view ---------------------------------------------------------------------

VirtualPanelContentView::VirtualPanelContentView(const std::shared_ptr<__RenderDocSection> &section,
                                                 const StructurePtr &structure)
    : ContentView(section, structure)
{
    // The base constructor has attached the handler by now. Overscroll has to be allowed because
    // dragPastEdge recognises a page change by an offset beyond the normal range.
    if (const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler()) {
        handler->setMaxZoom(kMaxZoom);
        handler->setOverscrollAllowed(true);
    }
}

VirtualPanelContentView::~VirtualPanelContentView() {}

bool VirtualPanelContentView::computePanels()
{
    m_panels.clear();
    // -1 stands for no current panel; stepping forward from it starts at the first panel and
    // stepping back at the last.
    m_currentPanel = -1;
    if (m_children.empty() || !m_children.front()) return false;
    m_forwardIsNext = !isRightToLeft();
    // Horizontal writing is assumed unless the section leads to a Document that states its own
    // mode.
    quorsdk::SymbolID mode = quorsdk::kSym_horizontal_tb;
    if (std::shared_ptr<__RenderDocSection> section = getSection())
        if (Document *document = dynamic_cast<Document *>(section->getDocument())) mode = document->getWritingMode();
    PanelRequest request;
    // The qualifier is needed: inside the class the plain name finds the member function. True is
    // returned even if the list comes out empty, so callers test m_panels.
    quor::computePanels(request, m_panels, *m_children.front(), Rectangle(0, 0, getContentWidth(), getContentHeight()),
                        mode, m_forwardIsNext);
    return true;
}

void VirtualPanelContentView::selectPanel(size_t index)
{
    if (index >= m_panels.size()) return;
    // Recorded before the move starts, so a further step made during the animation counts from the
    // panel being approached.
    m_currentPanel = static_cast<int32_t>(index);
    const PanelRecord &panel = m_panels[index];
    moveTo(panel.targetX, panel.targetY, panel.zoom, kMoveMilliseconds);
}

void VirtualPanelContentView::selectEdgePanel(bool first)
{
    // Views opened at an edge panel get no opening event and so do not pass through
    // initializeView; the base zoom is taken here in its place.
    m_baseZoom = currentZoom();
    computePanels();
    if (!m_panels.empty()) selectPanel(first ? 0 : m_panels.size() - 1);
}

void VirtualPanelContentView::initializeView(const HitRequest &request)
{
    // Panels must exist first, because the base class replays the opening event and stepPanel
    // searches them for the tapped one.
    computePanels();
    ContentView::initializeView(request);
}

void VirtualPanelContentView::stopSlide()
{
    // Returns all slide state to rest but keeps the panel list. The direction and the pending
    // close are wiped too, so a caller that needs either must read it before or set it afterwards.
    m_currentPanel = -1;
    m_closePending = false;
    m_slideDirection = kNoSlide;
    m_neighbour.reset();
    m_offsetAnimation.reset();
    m_zoomAnimation.reset();
    m_notifyNeighbourOnIdle = false;
    m_neighbourPrepared = false;
    m_gapEnabled = false;
    m_needsPanelSync = false;
    m_slideStartZoom = 0;
}

void VirtualPanelContentView::resetPanelView()
{
    stopSlide();
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!handler) return;
    // Keeps the present offset and drops to the handler's smallest zoom without animation.
    float x = 0, y = 0;
    handler->getContentOffset(x, y);
    moveTo(x, y, handler->getMinZoom(), 0);
}

void VirtualPanelContentView::resetZoom(bool keep)
{
    // Differs from the base class: the panel view is reset in place and the host is not asked to
    // close.
    if (!keep) resetPanelView();
}

void VirtualPanelContentView::zoomToFit()
{
    // The order matters: the neighbour is reset while still held, stopSlide then lets it go and
    // clears the pending close, and the base class sets that mark again last.
    if (m_neighbour) m_neighbour->resetPanelView();
    stopSlide();
    ContentView::zoomToFit();
}

bool VirtualPanelContentView::hasActiveAnimation() const
{
    // Counting the slide here holds back the pending close and the neighbour's release in
    // updateAnimations until the slide has ended.
    return m_offsetAnimation || m_zoomAnimation || ContentView::hasActiveAnimation();
}

bool VirtualPanelContentView::hitTestPanZoom(HitRequest &request)
{
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    // The handler is marked busy just for the length of this call, while a close is pending or a
    // slide is running.
    const bool busy = handler && (m_closePending || isSliding());
    if (busy) handler->setBusy(true);
    bool found = handleGesture(request);
    HitResult result = request.result;
    // A drag on an enlarged view counts as handled even if the handler did not claim it, so it
    // goes on to the edge check rather than to panel stepping.
    if (request.kind == kEventDrag && handler && currentZoom() > handler->getMinZoom()) {
        result.flags[0] = 1;
        found = true;
    }
    if (found) {
        // A gesture may have moved the view away from m_currentPanel. The next step then looks up
        // the nearest panel again before counting on.
        if (!(handler && handler->isZoomAnimating())) m_needsPanelSync = true;
        afterGesture(request);
    } else {
        result.merge(stepPanel(request));
    }
    if (busy) handler->setBusy(false);
    request.result = result;
    return result.found();
}

size_t VirtualPanelContentView::nearestPanelTo(const PointF &point) const
{
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const PanelRecord &p = m_panels[i];
        // Compares squared distances between centres, which order the same as real ones. Half of a
        // negative size still leads to the centre. On a tie the lower index wins, and an empty
        // list gives 0, so callers check for panels first.
        const double cx = p.x + p.width / 2.0 - point.x;
        const double cy = p.y + p.height / 2.0 - point.y;
        const double d = cx * cx + cy * cy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

HitResult VirtualPanelContentView::stepPanel(HitRequest &request)
{
    if (request.kind == kEventUnconfirmedClick) return handledHit();
    if (request.kind == kEventDoubleClick) {
        if (currentZoom() > m_baseZoom) {
            zoomToFit();
            return handledHit();
        }
        m_closePending = false;
        m_slideDirection = kNoSlide;
        if (m_panels.empty()) return handledHit();
        const PointF p = toContent(request.point);
        // A point that is no number is near no panel.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return handledHit();
        // The list's size serves as the mark for nothing chosen. The first panel containing the
        // point wins where panels overlap; if none does, the closest by axis distance is taken.
        size_t chosen = m_panels.size();
        for (size_t i = 0; i < m_panels.size() && chosen == m_panels.size(); ++i)
            if (panelContainsPoint(m_panels[i], p)) chosen = i;
        if (chosen == m_panels.size()) {
            double bestDistance = std::numeric_limits<double>::infinity();
            for (size_t i = 0; i < m_panels.size(); ++i) {
                const double d = panelAxisDistance(m_panels[i], p);
                if (d < bestDistance) {
                    bestDistance = d;
                    chosen = i;
                }
            }
        }
        if (chosen < m_panels.size()) selectPanel(chosen);
        return handledHit();
    }
    const EventZone zone = getEventZone(request, *this);
    // An empty result leaves the event unhandled, as when a click lands in the middle of the page.
    if (zone == EventZone::None || m_closePending) return HitResult();
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (m_needsPanelSync && handler && !m_panels.empty()) {
        double width = 0, height = 0;
        handler->getViewSize(width, height);
        const PanZoomState state = handler->getState();
        const double zoom = state.zoom != 0 ? state.zoom : 1.0;
        PointF centre;
        // Turns the middle of the visible area into content coordinates: offset 300, view width
        // 400 and zoom 2 give (300 + 200) / 2 = 250. The substitute of 1.0 above avoids dividing
        // by a zoom of zero.
        centre.x = static_cast<float>((state.x + width / 2) / zoom);
        centre.y = static_cast<float>((state.y + height / 2) / zoom);
        m_currentPanel = static_cast<int32_t>(nearestPanelTo(centre));
        host().requestRedraw();
        m_needsPanelSync = false;
    }
    // During a slide the step is swallowed: reported as handled, but without effect.
    if (!isSliding()) {
        const bool forward = zone == (m_forwardIsNext ? EventZone::Right : EventZone::Left);
        const int32_t count = static_cast<int32_t>(m_panels.size());
        if (forward) {
            // With three panels and the last one current, next is 3, which equals the count, so
            // the page slides on. Where no neighbour can be had, the view fits and closes instead.
            const int32_t next = m_currentPanel < 0 ? 0 : m_currentPanel + 1;
            if (next < count) selectPanel(static_cast<size_t>(next));
            else if (!beginPageSlide(true)) zoomToFit();
        } else {
            // From panel 0, or with no panels at all, going back means the previous page; with no
            // current panel it means the last panel of this page.
            if (m_currentPanel > 0) selectPanel(static_cast<size_t>(m_currentPanel - 1));
            else if (m_currentPanel < 0 && count > 0) selectPanel(static_cast<size_t>(count - 1));
            else if (!beginPageSlide(false)) zoomToFit();
        }
    }
    return handledHit();
}

void VirtualPanelContentView::afterGesture(const HitRequest &request)
{
    if (request.kind == kEventDrag) {
        dragPastEdge();
    } else if (request.kind == kEventSwipe) {
        // A swipe ends a drag: the view either snaps back or goes on to the neighbour.
        releaseDrag();
    } else if (request.kind == kEventPinchSwipe) {
        const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
        if (currentZoom() <= m_baseZoom && !(handler && handler->isZoomAnimating())) zoomToFit();
    }
}

bool VirtualPanelContentView::takeNeighbour(bool forward)
{
    // A neighbour already held is returned whatever the direction asked for, so callers must reset
    // it when the direction changes.
    if (!m_neighbour) m_neighbour = host().getNeighbourView(forward);
    return m_neighbour != nullptr;
}

// Left is where going back lies in left-to-right books and where going forward lies in
// right-to-left ones. The answer has meaning once a slide direction is set.
bool VirtualPanelContentView::neighbourOnLeft() const { return (m_slideDirection == kSlideForward) == isRightToLeft(); }

void VirtualPanelContentView::dragPastEdge()
{
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!handler) return;
    const double x = handler->getState().x;
    uint8_t mode = PanZoomHandler::kOverscrollNone;
    bool forward = false;
    // An offset below 0 uncovers the space to the left, one above the maximum the space to the
    // right; the reading direction decides which of them is forward.
    if (x < 0) {
        mode = PanZoomHandler::kOverscrollLeft;
        forward = !m_forwardIsNext;
    } else if (x > handler->getMaxOffsetX()) {
        mode = PanZoomHandler::kOverscrollRight;
        forward = m_forwardIsNext;
    }
    handler->setOverscrollMode(mode);
    if (mode == PanZoomHandler::kOverscrollNone) return;
    const int32_t direction = forward ? kSlideForward : kSlideBackward;
    // The held neighbour belongs to the other side, so it is dropped and the new one has to be
    // prepared afresh.
    if (direction != m_slideDirection) {
        m_neighbour.reset();
        m_neighbourPrepared = false;
    }
    if (!takeNeighbour(forward)) {
        // With no page beyond this edge, overscroll is switched off again.
        handler->setOverscrollMode(PanZoomHandler::kOverscrollNone);
        return;
    }
    m_gapEnabled = true;
    m_slideDirection = direction;
    // The gap is 6 percent of both widths together, in unzoomed units: two pages of 600 give 72.
    // Drawing applies the zoom to it.
    m_slideGap = 0.06 * (static_cast<double>(m_neighbour->getMarginBoxWidth()) + contentBoxWidth());
    if (!m_neighbourPrepared) {
        host().prepareNeighbour(forward);
        m_neighbourPrepared = true;
    }
}

void VirtualPanelContentView::releaseDrag()
{
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!m_neighbour || !handler) return;
    const double x = handler->getState().x;
    const double third = getContentWidth() / 3.0;
    // Up to a third of the width past either edge the page returns: at width 600 and a largest
    // offset of 300, that is from -200 to 500. Beyond that the slide starts.
    if (-third <= x && x <= handler->getMaxOffsetX() + third) {
        // The handler snaps back by itself.
        if (m_neighbourPrepared) m_notifyNeighbourOnIdle = true;
        m_neighbourPrepared = false;
        return;
    }
    startSlide();
}

bool VirtualPanelContentView::beginPageSlide(bool forward)
{
    if (m_slideDirection != (forward ? kSlideForward : kSlideBackward)) {
        m_neighbour.reset();
        m_neighbourPrepared = false;
    }
    if (!takeNeighbour(forward)) return false;
    if (!m_neighbourPrepared) {
        host().prepareNeighbour(forward);
        m_neighbourPrepared = true;
    }
    // Pages reached by stepping slide edge to edge; the gap belongs to dragging.
    m_gapEnabled = false;
    m_slideDirection = forward ? kSlideForward : kSlideBackward;
    startSlide();
    return true;
}

void VirtualPanelContentView::startSlide()
{
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (!handler || !m_neighbour) return;
    const PanZoomState state = handler->getState();
    const double z = state.zoom;
    PointF target;
    VirtualPanelContentView *panels = m_neighbour->getKind() == 11
                                          ? dynamic_cast<VirtualPanelContentView *>(m_neighbour.get())
                                          : nullptr;
    m_zoomAnimation.reset();
    // A neighbour without panels is entered at its origin with zoom 1.0. Otherwise the slide ends
    // on the offset and zoom of its entry panel, so the new page is already in place when it takes
    // over.
    if (!panels || panels->getPanels().empty()) {
        m_zoomAnimation.reset(new EasedAnimation<double>(z, 1.0, kMoveMicros));
    } else {
        const PanelRecord &edge = m_slideDirection == kSlideForward ? panels->getPanels().front() : panels->getPanels().back();
        target.x = edge.targetX;
        target.y = edge.targetY;
        if (edge.zoom != z) m_zoomAnimation.reset(new EasedAnimation<double>(z, edge.zoom, kMoveMicros));
    }
    const double s = m_zoomAnimation ? m_zoomAnimation->getEnd() : z;
    const double gap = m_gapEnabled ? m_slideGap * s : 0.0;
    PointF from;
    from.x = static_cast<float>(state.x);
    from.y = static_cast<float>(state.y);
    // Offsets are measured from the left edge of the left page. With the neighbour on the left,
    // the start is pushed right by its width; with it on the right, the target is. For example an
    // own width of 600, an end zoom of 2, no gap and a panel target of 100 end at 1300.
    if (neighbourOnLeft()) {
        from.x = static_cast<float>(state.x + m_neighbour->getMarginBoxWidth() * z + gap);
    } else {
        target.x = static_cast<float>(target.x + contentBoxWidth() * s + gap);
    }
    m_offsetAnimation.reset(new EasedAnimation<PointF>(from, target, kMoveMicros));
    // The zoom drawChildren uses when the slide has no zoom animation to read.
    m_slideStartZoom = z;
    // At once, ending the handler's own move: the slide's animations drive the drawing.
    moveTo(state.x, state.y, handler->getMinZoom(), 0);
}

bool VirtualPanelContentView::updateAnimations(int64_t time)
{
    // Turning the page or closing may let the last other reference to the view go.
    const std::shared_ptr<RenderDocPage> keep = weak_from_this().lock();
    bool moved = false;
    if (m_offsetAnimation) {
        moved = true;
        if (m_zoomAnimation && m_zoomAnimation->isFinished()) m_zoomAnimation.reset();
        if (m_zoomAnimation) m_zoomAnimation->step(time);
        if (m_offsetAnimation->step(time)) {
            // Read before stopSlide wipes it. The slide state is cleared before the page turns, so
            // the host meets a view at rest.
            const bool forward = m_slideDirection == kSlideForward;
            stopSlide();
            host().turnPage(forward);
        }
    }
    const double before = currentZoom();
    // Calls the page's version and skips ContentView's, whose fit and close checks are made below
    // in this class's own form. The step comes first in the expression so that it runs even when
    // the slide has already moved.
    const bool changed = RenderDocPage::updateAnimations(time) || moved;
    if (m_notifyNeighbourOnIdle && !hasActiveAnimation()) {
        m_notifyNeighbourOnIdle = false;
        host().releaseNeighbour();
    }
    const double after = currentZoom();
    if (after != before && after <= 1.0) zoomToFit();
    if (!isAnimating() && !hasActiveAnimation() && m_closePending) {
        m_closePending = false;
        m_slideDirection = kNoSlide;
        host().closeViewer();
    }
    return changed;
}

int32_t VirtualPanelContentView::drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    // Without a neighbour to show beside it, the content is drawn the ordinary way.
    if (!m_neighbour || !context || !context->canvas || m_children.empty() || m_neighbour->getChildren().empty())
        return ContentView::drawChildren(context, pass, clip);
    __AbstractCanvas &canvas = *context->canvas;
    const bool onLeft = neighbourOnLeft();
    canvas.saveFrame();
    const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
    if (m_offsetAnimation) {
        canvas.resetCachedState(0);
        const PointF at = m_offsetAnimation->getValue();
        const double zoom = m_zoomAnimation ? m_zoomAnimation->getValue() : m_slideStartZoom;
        // The offset is already in zoomed units, so the translation has to come before the
        // scaling.
        canvas.translate(-at.x, -at.y);
        canvas.scale(static_cast<float>(zoom), static_cast<float>(zoom));
    } else if (handler) {
        const PanZoomState state = handler->getState();
        const double gap = m_gapEnabled ? m_slideGap : 0.0;
        // Moves the origin to the left page. With a neighbour of 600 on the left, a gap of 72 and
        // zoom 2, d is 1344; at an offset of -50 the own page then starts 50 to the right, just as
        // far as it was dragged.
        const double d = onLeft ? (m_neighbour->getMarginBoxWidth() + gap) * state.zoom : 0.0;
        canvas.translate(static_cast<float>(-(state.x + d)), static_cast<float>(-state.y));
        canvas.scale(static_cast<float>(state.zoom), static_cast<float>(state.zoom));
    }
    Container *own = m_children.back();
    Container *other = m_neighbour->getChildren().back();
    // Applied after the scaling, so it is in unzoomed units: the width of the left page plus the
    // gap.
    const float shift = static_cast<float>((onLeft ? other : own)->getMarginBoxWidth() + (m_gapEnabled ? m_slideGap : 0.0));
    Container *firstDrawn = onLeft ? other : own;
    Container *secondDrawn = onLeft ? own : other;
    // The left page is drawn first because the shift carries the canvas on to the right one. Both
    // are drawn in each pass, and the less finished of the two codes is reported.
    const int32_t first = firstDrawn->draw(context, pass, clip);
    canvas.translate(shift, 0);
    const int32_t second = secondDrawn->draw(context, pass, clip);
    canvas.restoreFrame();
    return combineDrawCodes(first, second);
}

// --- opening views --------------------------------------------------------------------------

PageStateSet::StateKey createContentView(RenderDocPage &page, const HitRequest &request, const PointF &point,
                                         const StructurePtr &structure)
{
    std::shared_ptr<PageStateSet> set = page.getStateSet().lock();
    std::shared_ptr<__RenderDocSection> section = page.getSection();
    // The whole-page key doubles as the sign of failure; callers test it with isWholePage.
    if (!set || !section || !structure) return PageStateSet::StateKey();
    PropertyValue panel = structure->getPropertyList()
                              ? structure->getPropertyList()->getPropertyWithDefault(
                                    quorsdk::kSym_virtual_panel, PropertyValue::initSymbol(quorsdk::kSym_disabled))
                              : PropertyValue();
    std::shared_ptr<ContentView> view;
    // Anything but an explicit enabled symbol, a missing property list included, gives the plain
    // view.
    if (panel.isSymbol() && static_cast<quorsdk::SymbolID>(panel.getPayload()) == quorsdk::kSym_enabled)
        view = std::make_shared<VirtualPanelContentView>(section, structure);
    else
        view = std::make_shared<ContentView>(section, structure);
    // Set before the opening event is replayed, because the default host finds neighbours and
    // closes the view through this set.
    view->setStateSet(set);
    HitRequest opening = request;
    opening.point = point;
    view->initializeView(opening);
    PageStateSet::StateKey key(static_cast<int32_t>(structure->getId()), 0);
    // The view is filed here but not shown; selecting the key is left to the caller.
    set->addPage(key, view);
    return key;
}

PageStateSet::StateKey createVirtualPanelView(RenderDocPage &page, bool fromFirst, PageStateSet *given)
{
    std::shared_ptr<PageStateSet> set = page.getStateSet().lock();
    // The given set takes precedence over the page's own, so the new view is filed where the
    // caller will look for it.
    if (given && set.get() != given) {
        // The view keeps a weak reference: the set must be held by a shared pointer.
        std::shared_ptr<PageObjectBase> held = given->weak_from_this().lock();
        set = held ? std::static_pointer_cast<PageStateSet>(held) : nullptr;
        if (!set) return PageStateSet::StateKey();
    }
    std::shared_ptr<__RenderDocSection> section = page.getSection();
    if (!set || !section) return PageStateSet::StateKey();
    Container *panel = fromFirst ? page.findFirstVirtualPanel() : page.findLastVirtualPanel();
    if (!panel) return PageStateSet::StateKey();
    quorsdk::SharedPtr<quorsdk::__StructureIterator> iterator;
    // The panel container leads back to its source structure through an iterator; without a bound
    // structure there is nothing to lay out.
    panel->createStructureIterator(iterator);
    StructurePtr structure = iterator ? iterator->getBoundStructure() : StructurePtr();
    if (!structure) return PageStateSet::StateKey();
    std::shared_ptr<VirtualPanelContentView> view = std::make_shared<VirtualPanelContentView>(section, structure);
    view->setStateSet(set);
    // There is no opening event to replay here, so the view is placed directly on its first or
    // last panel, which also gives startSlide the panel list it reads.
    view->selectEdgePanel(fromFirst);
    PageStateSet::StateKey key(static_cast<int32_t>(panel->getId()), 0);
    set->addPage(key, view);
    return key;
}

void RenderDocPage::navigateVirtualPanel(const HitRequest &request, Container *container, const PointF &point)
{
    if (!container) return;
    StructurePtr structure;
    container->getStructure(structure);
    PageStateSet::StateKey key = createContentView(*this, request, point, structure);
    // On failure the set keeps showing what it showed; a null structure ends here as well.
    if (key.isWholePage()) return;
    if (std::shared_ptr<PageStateSet> set = getStateSet().lock()) set->selectState(key);
}

}  // namespace quor
