/*
 * Acts as the root of a page's container tree: it gives the page its size and inherited
 * properties, answers hit tests and position queries by walking its children, carries pan and zoom
 * over from another page, requests resources and draws. The animating flag ties several of these
 * together: updateAnimations sets it, and drawing, readiness and resource binding behave
 * differently while it is on. The decoration map is the one member guarded by a lock of its own;
 * it is built outside the lock and swapped in whole. Lists of containers kept here point into the
 * tree and do not own it.
 */
#include "render/container/RenderDocPage.h"

#include <cmath>
#include <mutex>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/PageDecorations.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DrawContext.h"
#include "services/Canvas.h"
#include "services/ColorTheme.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/ZoomPages.h"
#include "render/property/BookLayoutLock.h"
#include "render/structure/RenderDocSection.h"
#include "services/PageEvents.h"
#include "services/Services.h"

namespace quor {

namespace {

using quorsdk::PropertyValue;

// The book's reading order of two positions: by position id, then inside one element by
// value. A position the book cannot place is ordered by neither test.
class PositionOrder {
public:
    // Keeps only a reference, so the position information must outlive the order;
    // getDecorationRange holds both on its stack.
    explicit PositionOrder(quorsdk::IBookPositionInfo &info) : m_info(info) {}
    bool less(const quorsdk::Position &a, const quorsdk::Position &b) const
    {
        uint32_t ia = 0, ib = 0;
        if (m_info.getPositionIdFromPosition(a, ia) != 0 || m_info.getPositionIdFromPosition(b, ib) != 0) return false;
        if (ia != ib) return ia < ib;
        // Equal ids in different elements compare as not less in both directions, so neither
        // position replaces the other.
        return a.elementId == b.elementId && quorsdk::lessThan(a.value, b.value);
    }

private:
    quorsdk::IBookPositionInfo &m_info;
};

// A width or height that is not a number counts as 0 when the page sizes itself.
float numberOf(const PropertyValue &value) { return value.isNumeric() ? value.getFloat() : 0.0f; }

// A reflowable page's own entries: its paddings, width and height inherited, made once.
const quorsdk::__PropertyList::PropertyMap &inheritedEntries()
{
    // Initialised on the first call, which C++ guarantees to happen once even between threads.
    // Each page copies the finished map.
    static const quorsdk::__PropertyList::PropertyMap entries = [] {
        quorsdk::__PropertyList::PropertyMap made;
        const PropertyValue inherit = PropertyValue::initSymbol(quorsdk::kSym_inherit);
        for (quorsdk::SymbolID id : {quorsdk::kSym_padding_top, quorsdk::kSym_padding_left, quorsdk::kSym_padding_bottom,
                                     quorsdk::kSym_padding_right, quorsdk::kSym_height, quorsdk::kSym_width})
            made.insert_or_assign(id, inherit);
        return made;
    }();
    return entries;
}

// The section's list becomes the parent, which is where the page's `inherit` entries find their
// values. Without a document the list is created without a book.
RenderPropertyListPtr pageList(const std::shared_ptr<__RenderDocSection> &section)
{
    IDocument *document = section ? section->getDocument() : nullptr;
    RenderPropertyListPtr list = __RenderPropertyList::create(document ? document->getBook() : nullptr);
    if (list && section && section->getPropertyList()) list->setParent(section->getPropertyList());
    return list;
}

}  // namespace

RenderDocPage::RenderDocPage(const RenderPropertyListPtr &properties)
    : Container(properties), m_layoutMode(quorsdk::kSym_representation)
{
}

RenderDocPage::RenderDocPage(bool asContentView, const std::shared_ptr<__RenderDocSection> &section)
    : Container(pageList(section)), m_layoutMode(quorsdk::kSym_representation), m_section(section)
{
    IDocument *document = section ? section->getDocument() : nullptr;
    // Content views and pages of fixed-layout books keep the list as it was created; only
    // reflowable pages get the inherited entries. This has to happen before setParent below, which
    // reads the list.
    if (m_renderProperties && !asContentView && !(document && document->isFixedLayout())) {
        // The new list takes the entries as one block.
        if (const auto &own = m_renderProperties->getPropertyList()) own->properties = inheritedEntries();
    }
    // A view that does not preload starts its pages at resource mode 1; without settings
    // the view's defaults (preloading) apply.
    const Settings *settings = section ? section->getSettings().get() : nullptr;
    if (settings && !settings->getPreloading()) m_resourceMode.store(1);
    setParent(nullptr);
    if (!m_renderProperties) return;
    // The attach above has read the list's width and height.
    const float width = numberOf(getWidthValue()), height = numberOf(getHeightValue());
    setContainingSize(width, height);
    // The content box is the page less its paddings: a width of 600 with paddings of 20 and 30
    // leaves 550.
    setContentSize(width - resolvePaddingLeft() - resolvePaddingRight(),
                   height - resolvePaddingTop() - resolvePaddingBottom());
    // A cast of a null document gives null, so a page without a document simply gets no handler
    // here.
    Document *full = dynamic_cast<Document *>(document);
    if (full && full->hasPublisherPanels()) attachPanZoomHandler();
}

RenderDocPage::~RenderDocPage()
{
    // The map goes first, under its lock. The members then release the rest (the missing
    // queue and set, the note anchors and scale-to-fit list, the exclusion regions, the
    // render image, the section and the set reference) before the base destroys the tree
    // those lists point into.
    clearDecorationMap();
}

void RenderDocPage::recordHitCandidate(Container *container, double distanceSquared)
{
    // The first container is taken at any distance, later ones only when strictly nearer. With
    // squared distances 25, 25 and 16 the first is kept over the second and then replaced by the
    // third.
    if (!m_hitCandidate || distanceSquared < m_hitCandidateDistance) {
        m_hitCandidate = container;
        m_hitCandidateDistance = distanceSquared;
    }
}

void RenderDocPage::createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out)
{
    out.reset();
    // Only the last child is asked; a page without children leaves out empty.
    if (!m_children.empty()) m_children.back()->createStructureIterator(out);
}

void RenderDocPage::performAction(HitResult &out, const quorsdk::PropertyValue &action, int32_t ordinal)
{
    out = HitResult();
    // The state set is held weakly. If it is gone the action is still performed, with a null set.
    std::shared_ptr<PageStateSet> set = m_stateSet.lock();
    if (performPageAction(*this, action, ordinal, set.get()).handled) out.flags[0] = 1;
}

// Hit tests.

bool RenderDocPage::hitTest(HitRequest &request)
{
    if (!request.inWalk) {
        // Only the outermost call starts afresh. Calls made during the walk must keep the
        // candidate recorded so far, because hitTestContent falls back on it.
        clearHitCandidate();
        // A pinch and the pinch-swipe that ends it act where the pinch began.
        DocRenderImpl *view = request.kind == kEventPinch || request.kind == kEventPinchSwipe ? getDocRender() : nullptr;
        if (view) view->getPinchAnchor(request.point);
    }
    return Container::hitTest(request);
}

bool RenderDocPage::hitTestContent(HitRequest &request)
{
    const PointF point = request.point;
    // The fallback below is for a walk on this page in which the normal test found nothing; in
    // other cases the result stands as it is.
    if (Container::hitTestContent(request) || !request.inWalk || request.page != this) return request.result.found();
    Container *candidate = m_hitCandidate;
    // The page itself can be the recorded candidate; testing it again from here would recurse
    // without end.
    if (!candidate || candidate == this) return false;
    Container *parent = candidate->getParent();
    // The candidate is tested with the point in its parent's coordinates. The request is shared
    // with the rest of the walk, so the original point is put back afterwards.
    request.point = parent ? parent->mapToLocal(nullptr, point.x, point.y) : point;
    const bool found = candidate->hitTestContent(request);
    request.point = point;
    return found;
}

// Tree queries.

bool RenderDocPage::isBlank() const { return m_children.empty() || m_children.front()->isBlank(); }

Container *RenderDocPage::findEdgeLeaf(Container *container, bool last)
{
    // Depth first without recursion; children are pushed so that the first (last) one is
    // searched first.
    std::vector<Container *> pending;
    if (container) pending.push_back(container);
    while (!pending.empty()) {
        Container *c = pending.back();
        pending.pop_back();
        // A container of kind 5 without a structure is passed over together with its subtree, and
        // the search goes on with whatever is still pending.
        if (c->getKind() == 5) {
            quorsdk::SharedPtr<quorsdk::IStructure> structure;
            c->getStructure(structure);
            if (!structure) continue;
        }
        // Only a child of the container is followed, so the search always descends.
        Container *flow = last ? c->getLastFlowChild() : c->getFirstFlowChild();
        // Once a flow child is followed, the other children of this container are not searched.
        if (flow && flow->getParent() == c) {
            pending.push_back(flow);
            continue;
        }
        const std::vector<Container *> &children = c->getChildren();
        if (children.empty()) return c;
        // The vector is used as a stack. For children A, B, C the last-leaf search pushes them in
        // order and pops C first; the first-leaf search pushes C, B, A and pops A first.
        if (last)
            pending.insert(pending.end(), children.begin(), children.end());
        else
            pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    // Reached for a null container, or when each branch ended in a container that was passed over.
    return nullptr;
}

void RenderDocPage::getFirstPosition(quorsdk::Position &out) const
{
    // Reset first, so a page with no usable leaf answers a default position and not the caller's
    // old value.
    out = quorsdk::Position();
    if (m_children.empty()) return;
    if (Container *leaf = findEdgeLeaf(const_cast<RenderDocPage *>(this), false)) leaf->getFirstPosition(out);
}

void RenderDocPage::getLastPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    if (m_children.empty()) return;
    if (Container *leaf = findEdgeLeaf(const_cast<RenderDocPage *>(this), true)) leaf->getLastPosition(out);
}

bool RenderDocPage::findPathToPosition(const quorsdk::Position &position, std::vector<Container *> &path)
{
    for (Container *c : m_children)
        if (c->findPathToPosition(position, path)) {
            // The page is added after the entries its child appended, so it closes the path. The
            // first child that knows the position wins.
            path.push_back(this);
            return true;
        }
    return false;
}

bool RenderDocPage::findPathToPosition(const quorsdk::Position &position, std::vector<const Container *> &path)
{
    for (Container *c : m_children)
        if (c->findPathToPosition(position, path)) {
            path.push_back(this);
            return true;
        }
    return false;
}

bool RenderDocPage::containsPosition(const quorsdk::Position &position)
{
    // A pair is a point inside one element, so it is checked against the box of that element's
    // container and not against the position set.
    if (position.value.kind == quorsdk::PositionValue::kPair) {
        Container *container = findContainer(position.elementId);
        double x = 0, y = 0;
        // Without both coordinates there is no point to place.
        if (!container || !quorsdk::getPoint(position.value, x, y)) return false;
        return x <= container->getOuterWidth() && y <= container->getOuterHeight();
    }
    return m_positionSet && m_positionSet->contains(position);
}

std::vector<Container *> &RenderDocPage::scaleFitContainers()
{
    // The flag, not the size of the list, marks it as collected, so a page with no such containers
    // is not walked again on each call.
    if (!m_scaleFitListed) {
        m_scaleFitContainers.clear();
        collectScaleFitContainers(m_scaleFitContainers);
        m_scaleFitListed = true;
    }
    return m_scaleFitContainers;
}

Container *RenderDocPage::getAdjacentScaleFitContainer(Container *container, bool next)
{
    if (!container) return nullptr;
    const std::vector<Container *> &list = scaleFitContainers();
    return next ? nextByPositionId(list, container) : previousByPositionId(list, container);
}

Container *RenderDocPage::findMainScaleFitContainer() const { return findScrollOrZoomTarget(); }

void RenderDocPage::updateScaleFitOffsets()
{
    float x = 0, y = 0;
    if (const Container *main = findMainScaleFitContainer()) {
        QuorTransform total;
        main->composeTransformToAncestor(total, nullptr, false);
        x = static_cast<float>(total.m20);
        y = static_cast<float>(total.m21);
    }
    // The vertical offset fills the first two slots and the horizontal one the last two: a
    // translation of x 12, y 40 gives 40, 40, 12, 12. Without a main container all four are 0.
    m_scaleFitOffsets[0] = m_scaleFitOffsets[1] = y;
    m_scaleFitOffsets[2] = m_scaleFitOffsets[3] = x;
    m_scaleFitOffsetsValid = true;
}

// Pan and zoom.

bool RenderDocPage::transferPanZoom(Container &target, Container &source, bool sourceLandscape, bool targetLandscape)
{
    PanZoomHandler *to = target.getPanZoomHandler().get();
    PanZoomHandler *from = source.getPanZoomHandler().get();
    if (!to || !from || !source.getParent()) return false;
    const PanZoomState state = from->getState();
    const double zoom = state.zoom;
    if (zoom == 1.0 && state.x == 0 && state.y == 0) return false;
    // Only the two widths enter the calculation; h just receives the height each call also
    // returns.
    double ws = 0, wt = 0, h = 0;
    from->getViewSize(ws, h);
    to->getViewSize(wt, h);
    // Without two view widths the zoom is carried as it is.
    if (!(ws > 0) || !(wt > 0)) ws = wt = 1.0;
    // The zoom is scaled by the ratio of the widths to keep the zoomed width: zoom 2 on a view 600
    // wide becomes 1.5 on one 800 wide, 1200 in both. A zoom of exactly 1 stays 1.
    const double asked = zoom == 1.0 ? 1.0 : (ws / wt) * zoom;
    to->zoomTo(asked);
    const double taken = to->getZoom();
    double x = state.x, y = state.y;
    // The target may settle on another zoom than the one asked for, and the offsets then shrink or
    // grow with the zoomed width. If 1.5 was asked and 1.2 taken in the example above, the factor
    // is 960 / 1200 = 0.8 and an x of 100 becomes 80.
    if (std::fabs(taken - asked) >= 0.0001 && zoom != 0) {
        const double factor = (taken * wt) / (zoom * ws);
        x *= factor;
        y *= factor;
    }
    // Between portrait and landscape the offset also moves by a content origin: the source's is
    // subtracted on the way to landscape, the target's added on the way back. Equal orientations
    // need no shift.
    if (!sourceLandscape && targetLandscape) {
        x -= source.getContentLeft();
        y -= source.getContentTop();
    } else if (sourceLandscape && !targetLandscape) {
        x += target.getContentLeft();
        y += target.getContentTop();
    }
    to->setTargetOffset(x, y);
    to->commitTarget();
    return true;
}

bool RenderDocPage::transferPanZoom(RenderDocPage &source)
{
    Container *mine = findPanZoomContainer();
    Container *theirs = source.findPanZoomContainer();
    if (!mine || !theirs) return false;
    // A square page counts as portrait, since the width must be strictly greater.
    const bool sourceLandscape = source.getBorderBoxWidth() > source.getBorderBoxHeight();
    const bool targetLandscape = getBorderBoxWidth() > getBorderBoxHeight();
    return transferPanZoom(*mine, *theirs, sourceLandscape, targetLandscape);
}

// Drawing and readiness.

Rectangle RenderDocPage::getPageRect() const { return Rectangle(0, 0, getBorderBoxWidth(), getBorderBoxHeight()); }

bool RenderDocPage::isReadyToDraw(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait)
{
    // While the page animates, the caller's wish to wait is dropped, so a moving page is not held
    // up by its resources.
    return Container::isReadyToDraw(context, clip, quality, wait && !m_animating.load());
}

bool RenderDocPage::updateAnimations(int64_t time)
{
    const bool moving = Container::updateAnimations(time);
    // exchange also yields the previous state, so the render image is refreshed once more after
    // movement ends. For steps moving, moving, still, still it is refreshed on the first three.
    const bool was = m_animating.exchange(moving);
    if (moving || was) services().pages->updateRenderImage(*this);
    return moving;
}

bool RenderDocPage::locatePosition(const quorsdk::Position &position)
{
    const bool found = Container::locatePosition(position);
    // Refreshed whether or not the position was found.
    services().pages->updateRenderImage(*this);
    return found;
}

int32_t RenderDocPage::draw(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    // The styles drawn from lead into the book's own lists, which layout relinks.
    BookLayoutLock book(m_book);
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    if (canvas) canvas->clearToThemeBackground();
    // An animating page is drawn anew each step: a software canvas keeps nothing from the
    // last one.
    if (canvas && m_animating.load() && canvas->getGraphicsKind() == kGraphicsSkia) canvas->resetCachedState(0);
    int32_t result = Container::draw(context, pass, clip);
    // Drawn after the tree so that the overlay lies on top of the content.
    if (context) drawPageDecorationOverlay(*this, *context);
    return result;
}

void RenderDocPage::requestResources(int32_t mode, int32_t quality, bool bind)
{
    // The mode is stored before preloading starts. Binding is left out while the page animates,
    // even if the caller asks for it.
    m_resourceMode.exchange(mode);
    preloadResources(mode, quality, bind && !m_animating.load());
}

bool RenderDocPage::prepareContent(int32_t mode, bool fullQuality, bool request)
{
    // Full quality is granted only while m_suppress is 0; otherwise both the request and the
    // readiness check use quality 0.
    const int32_t quality = fullQuality && m_suppress == 0 ? 1 : 0;
    if (request) requestResources(mode, quality, true);
    // Answers at once without waiting, so resources requested just above may still make this
    // false.
    return isReadyToDraw(nullptr, getPageRect(), quality, false);
}

void RenderDocPage::preparePage(int32_t flag, bool fullQuality)
{
    const int32_t quality = fullQuality ? 1 : 0;
    // The quality is set before the images are prepared and the resources requested. Unlike
    // prepareContent, this ignores m_suppress.
    setResourceQuality(quality);
    prepareImages(quality);
    requestResources(flag, quality, true);
}

bool RenderDocPage::needsUpdate() { return isVisible() && (m_animating.load() || hasActiveAnimation()); }

bool RenderDocPage::needsRedraw(bool *dirty)
{
    // Readiness is checked at quality 1 over the whole page. An invisible page never asks for a
    // redraw, and dirty receives the same value as the return.
    const bool redraw = isVisible() && !isReadyToDraw(nullptr, getPageRect(), 1, false);
    if (dirty) *dirty = redraw;
    return redraw;
}

bool RenderDocPage::revealPosition(const quorsdk::Position &position)
{
    std::vector<Container *> path;
    if (!findPathToPosition(position, path)) return false;
    // Each container on the path is asked in turn, from the child's entries up to the page, which
    // comes last.
    for (Container *c : path) c->locatePosition(position);
    return true;
}

// Decorations.

void RenderDocPage::getDecorationRange(quorsdk::Position &first, quorsdk::Position &last) const
{
    // The range starts as the page's own first and last leaf positions; the rest of the method can
    // only widen it.
    getFirstPosition(first);
    getLastPosition(last);
    IDocument *document = m_section ? m_section->getDocument() : nullptr;
    if (!document || !document->supportsGraphicalHighlights()) return;
    quorsdk::IDigitalBook *book = document->getBook();
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    // A missing book is treated as code 15, the same code thrown below when the call succeeds but
    // delivers no information.
    const int code = book ? book->getBookPositionInfo(info) : 15;
    throwOnError("render\\container\\RenderDocPage.cpp:682", code);
    if (!info) throw QuorException("render\\container\\RenderDocPage.cpp:682", 15);
    Container *fit = findScaleFitContainer();
    if (!fit) return;
    PositionOrder order(*info);
    quorsdk::Position fitFirst, fitLast;
    fit->getFirstPosition(fitFirst);
    fit->getLastPosition(fitLast);
    // Each end moves only outwards: a page covering ids 100 to 180 with a container covering 90 to
    // 150 gives 90 to 180. A position the book cannot place compares as not less, so that end
    // stays.
    if (order.less(fitFirst, first)) first = fitFirst;
    if (order.less(last, fitLast)) last = fitLast;
}

void RenderDocPage::attachDecorations()
{
    quorsdk::Position first, last;
    // Range and map are made before the lock is taken. Readers are not held up meanwhile, and an
    // exception from here leaves the previous map in place.
    getDecorationRange(first, last);
    std::shared_ptr<DecorationInfoMap> map = services().interaction->buildDecorationMap(*this, first, last);
    // An empty map stands in for none, so hasDecorationMap answers true once decorations were
    // attached, even if there are none to show.
    if (!map) map = std::make_shared<DecorationInfoMap>();
    std::unique_lock<std::shared_mutex> lock(m_decorationLock);
    // After the swap the local pointer holds the old map. It was declared before the lock, so it
    // is released after the lock is, and destroying a map does not block readers.
    m_decorationMap.swap(map);
}

std::shared_ptr<DecorationInfoMap> RenderDocPage::getDecorationMap() const
{
    std::shared_lock<std::shared_mutex> lock(m_decorationLock);
    // The pointer is copied under the lock, so the caller's map stays alive even if another one is
    // swapped in.
    return m_decorationMap;
}

bool RenderDocPage::hasDecorationMap() const
{
    std::shared_lock<std::shared_mutex> lock(m_decorationLock);
    return m_decorationMap != nullptr;
}

void RenderDocPage::clearDecorationMap()
{
    // Declared before the lock for the same reason as in attachDecorations: the old map is
    // released only once the lock is free.
    std::shared_ptr<DecorationInfoMap> old;
    std::unique_lock<std::shared_mutex> lock(m_decorationLock);
    old.swap(m_decorationMap);
}

}  // namespace quor
