// Reader events, hit tests, zoom and component viewers of the document view.
#include "render/structure/DocRenderImpl.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "BookNavigationInfo.h"
#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "ICUWordIterator.h"
#include "IStructure.h"
#include "PropertyList.h"
#include "Word.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "render/container/RangeRects.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/ComponentViewerFactory.h"
#include "render/structure/HitTest.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/DecorationTypes.h"
#include "services/Interaction.h"
#include "services/PageEvents.h"
#include "services/Services.h"

namespace quor {
namespace {

typedef boost::unique_lock<boost::shared_mutex> UniqueHold;

const char *const kEventsLocation = "render\\DocRenderEvents";

// The pointer is atomic, so installing and reading may happen on different threads. It does not
// own the factory, so a factory has to outlive every open call that has already loaded it.
std::atomic<ComponentViewerFactory *> g_viewerFactory{nullptr};

PageEventServices &pageEvents() { return *services().pageEvents; }

// The page container of a handle, through its page state set; empty for the empty handle.
std::shared_ptr<RenderDocPage> containerOf(const DocumentPage &page)
{
    // The shared pointer handed back keeps the container alive while the caller works on it, even
    // if the view moves to another page in the meantime.
    std::shared_ptr<PageStateSet> set = page.getPageObject();
    return set ? set->getPage() : nullptr;
}

// Without settings it falls back to 72, so the quarter inch used as touch radius below (dpi *
// 0.25) becomes 18 units; at 160 dpi it is 40.
float dpiOf(const ViewState &state) { return static_cast<float>(state.settings ? state.settings->getDpi() : 72); }

// Null for an event that carries no place. Callers test the result before they read coordinates.
const LocationEvent *locationOf(const ReaderEvent &event)
{
    return event.isLocation() ? dynamic_cast<const LocationEvent *>(&event) : nullptr;
}

// x in [min(left, left + width), max(...)), the same for y.
bool contains(const Rectangle &r, float x, float y)
{
    // min and max let a rectangle have a negative size: x = 10 with width = -4 covers 6 up to, but
    // not including, 10. The far edge is left out, so two touching rectangles never both claim a
    // point on their common edge, and a rectangle of zero width or height contains nothing.
    return x >= std::min(r.x, r.x + r.width) && x < std::max(r.x, r.x + r.width) &&
           y >= std::min(r.y, r.y + r.height) && y < std::max(r.y, r.y + r.height);
}

// Trimming walks words from offset positions; a pair position, as getRectOfPoints takes, has no
// word to seek to.
bool isPlain(const quorsdk::Position &p) { return p.value.kind == quorsdk::PositionValue::kOffset; }

DecorationItem recordOf(const DecorationInfoMap::Item *item)
{
    // A null item leaves the record as constructed. That is how dispatch learns that no decoration
    // lies under the event.
    DecorationItem record;
    if (item) {
        record.start = item->start;
        record.end = item->end;
        record.reference = item->reference;
        record.type = item->kind;
    }
    return record;
}

bool sameItem(const HoveredDecoration &hovered, const DecorationItem &item)
{
    // The ends are compared along with the reference, so the same reference over another range
    // counts as a new hover and gets its own release and enter.
    return hovered.item == item.reference && hovered.start == item.start && hovered.end == item.end;
}

// The union of the rectangles of a range on the page; false when it has none.
bool rangeBounds(Container *page, const quorsdk::Position &from, const quorsdk::Position &to, Rectangle &out)
{
    std::vector<Rectangle> rects;
    // A failed collection and an empty one both give false, and out is then left as it was.
    if (collectRangeRects(from, to, QuorTransform(), page, rects, nullptr, nullptr) != kResultSuccess || rects.empty())
        return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rectangle &r = rects[i];
        float l = std::min(r.x, r.x + r.width), t = std::min(r.y, r.y + r.height);
        float rr = std::max(r.x, r.x + r.width), b = std::max(r.y, r.y + r.height);
        // The first rectangle seeds the bounds. Starting from the zeros instead would pull the
        // origin into every union. Rectangles (10, 20, 30, 10) and (5, 32, 50, 10) give left 5,
        // top 20, right 55, bottom 42, so the result is (5, 20, 50, 22).
        if (i == 0) {
            left = l, top = t, right = rr, bottom = b;
        } else {
            left = std::min(left, l), top = std::min(top, t), right = std::max(right, rr), bottom = std::max(bottom, b);
        }
    }
    out = Rectangle(left, top, right - left, bottom - top);
    return true;
}

// Rectangle iterators that keep the rectangles they walk alive.
class OwnedRectIterator : public ClientIteratorRectInfoImpl {
public:
    OwnedRectIterator(const std::shared_ptr<std::vector<RectInfo>> &rects, const RectInfo *at)
        : ClientIteratorRectInfoImpl(at), m_rects(rects)
    {
    }

private:
    // The base class is given a bare pointer into this vector. Holding a share here keeps the
    // storage valid until the last iterator of the pair is gone; the vector must not grow once
    // iterators exist, or their pointers would dangle.
    std::shared_ptr<std::vector<RectInfo>> m_rects;
};

}  // namespace

void setComponentViewerFactory(ComponentViewerFactory *factory) { g_viewerFactory.store(factory); }

ComponentViewerFactory *getComponentViewerFactory() { return g_viewerFactory.load(); }

// The steps of event handling, with the view's members at hand.
class DocRenderImpl::Events {
public:
    static bool selectionEvent(DocRenderImpl &view, bool alreadyConsumed, const ReaderEvent &event)
    {
        ViewState &state = *view.m_state;
        // An event that an earlier step consumed skips the gestures and keeps its answer. Without
        // gestures the answer passes through unchanged as well.
        if (alreadyConsumed || !state.selectionGestures) return alreadyConsumed;
        const LocationEvent *location = locationOf(event);
        // A click goes to the annotation UI while text is selected or the UI is showing. It does
        // not consume the event: the selection gestures below still get the same click and decide
        // the answer.
        if (state.annotationUiOn && event.isClick() && location && state.annotationUi &&
            ((state.selection && state.selection->hasSelection()) || state.annotationUi->isVisible()))
            state.annotationUi->click(location->getX(), location->getY(), dpiOf(state) * 0.25f);
        // The settings are dereferenced without a test, so they must be set whenever selection
        // gestures are.
        return state.selectionGestures->handleEvent(event, *state.settings);
    }

    static bool stepZoomTarget(DocRenderImpl &view, bool forward)
    {
        bool selected = false;
        {
            // The page lock spans both the key lookup and the selection, so the key is applied to
            // the page state set it came from. The inner scope releases it before pageShown runs.
            std::lock_guard<std::mutex> hold(view.m_pageMutex);
            std::shared_ptr<PageStateSet> set = view.m_currentPage.getPageObject();
            if (!set) return false;
            PageStateSet::StateKey key = forward ? set->getNextStateKey(true) : set->getPreviousStateKey(true);
            // A container id of 0 means there is no further target in that direction. The step
            // then answers false, and the event goes on to the later stages of handleReaderEvent.
            if (key.containerId != 0) selected = set->selectState(key);
        }
        if (selected) view.pageShown();
        return selected;
    }

    static bool zoomTargetGesture(DocRenderImpl &view, const ReaderEvent &event)
    {
        // Outside zoomed navigation the event is left to the other steps, so this one costs
        // nothing on an ordinary page.
        if (!view.m_zoomedNavigation) return false;
        DocumentPage page = view.copyCurrentPage();
        std::shared_ptr<PageStateSet> set = page.getPageObject();
        std::shared_ptr<RenderDocPage> container = containerOf(page);
        if (!set || !container) return false;
        bool panelPage = services().containers->isVirtualPanelView(*container);
        // With preloading on, a page whose states are not ready swallows the event, so no step is
        // taken over an incomplete set of targets. Virtual panel pages are exempt from the wait.
        if (!panelPage && !set->isReady() && view.m_state->settings->getPreloading()) return true;
        Document *document = view.m_state->document;
        int32_t gesture = pageEvents().getZoomGesture(*container, event);
        bool rightToLeft = document && document->isRightToLeft();
        // The comparison flips the direction for right-to-left documents. A forward gesture gives
        // true != false = true in a left-to-right document and steps forward; in a right-to-left
        // one it gives true != true = false and steps back.
        if (gesture == kZoomGestureForward || gesture == kZoomGestureBackward)
            return stepZoomTarget(view, (gesture == kZoomGestureForward) != rightToLeft);
        if (panelPage || (document && document->hasPublisherPanels())) {
            if (gesture == kZoomGestureLeave) {
                // Leaving resets the page to the default state key and switches zoomed navigation
                // off, so the next event skips this step at its first test.
                set->selectState(PageStateSet::StateKey());
                view.m_zoomedNavigation = false;
                return true;
            }
            // On panel pages an unconfirmed click is held here, so neither selection nor
            // decorations react to it while zoomed navigation is on.
            if (event.getType() == kEventUnconfirmedClick) return true;
        }
        return false;
    }

    static bool dispatch(DocRenderImpl &view, const DecorationInfoMap::Item *item, const ReaderEvent &event)
    {
        Callbacks::Decoration::Handler *callback = view.m_state->decorationCallback;
        // Tells the host's callback about an event on a decoration, or on none when item is null,
        // and keeps track of the hovered one. The answer says whether the event is consumed.
        if (!callback) return false;
        int32_t type = event.getType();
        DecorationItem record = recordOf(item);
        // An unconfirmed click on a decoration is claimed without calling the host. The host hears
        // of the decoration when another event, such as the confirmed click, arrives.
        if (record.reference && type == kEventUnconfirmedClick) return true;
        if (type == kEventHoverB || type == kEventHoverRelease) {
            HoveredDecoration &hovered = view.m_hoveredDecoration;
            // Movement within the decoration that is already hovered is consumed silently, so the
            // host gets one call on entering rather than one per event.
            if (sameItem(hovered, record)) return true;
            bool answer = false;
            // The old decoration gets its release before the new one hears anything, so the host
            // never sees two hovered at once. The release carries the place of the current event,
            // or 0, 0 when it has none.
            if (hovered.item) {
                DecorationItem old;
                old.start = hovered.start;
                old.end = hovered.end;
                old.reference = hovered.item;
                old.type = hovered.type;
                const LocationEvent *location = locationOf(event);
                VortaHoverReleaseEvent release(location ? location->getX() : 0, location ? location->getY() : 0);
                answer = callback->onDecorationEvent(old, release);
            }
            // When the pointer passes straight from one decoration to another, the answer for the
            // new one replaces the answer to the release.
            if (record.reference) answer = callback->onDecorationEvent(record, event);
            // Stored even when the record is empty. That clears the hover, so the release is not
            // sent a second time.
            hovered.start = record.start;
            hovered.end = record.end;
            hovered.item = record.reference;
            hovered.type = record.type;
            return answer;
        }
        return record.reference ? callback->onDecorationEvent(record, event) : false;
    }

    static bool decorationHit(DocRenderImpl &view, bool alreadyConsumed, const ReaderEvent &event, bool final)
    {
        // handleReaderEvent runs this twice. With final set, before the page sees the event, it
        // matches just the area around the end of an unselected decoration of kind 1. Without it,
        // once nothing has consumed the event, it matches whole rectangles or, for one kind, a
        // frame around them.
        if (alreadyConsumed) return true;
        ViewState &state = *view.m_state;
        if (!state.decorationCallback) return false;
        int32_t type = event.getType();
        bool looked = type == kEventUnconfirmedClick || type == kEventHoverA || type == kEventHoverB ||
                      type == kEventHoverRelease;
        if (type == kEventClick) {
            const ClickEvent *click = dynamic_cast<const ClickEvent *>(&event);
            // Double and further clicks are left to others. A click event that does not cast to
            // ClickEvent has no count to read and is treated as a single click.
            looked = !click || click->getClickCount() == 1;
        }
        if (!looked) return false;
        std::shared_ptr<RenderDocPage> container = containerOf(view.copyCurrentPage());
        std::shared_ptr<DecorationInfoMap> map = container ? pageEvents().getDecorationMap(*container) : nullptr;
        // Pages without decorations leave here, before any geometry is worked out.
        if (!map || map->items.empty()) return false;

        const LocationEvent *location = locationOf(event);
        if (location) {
            float x = location->getX(), y = location->getY();
            QuorTransform pageTransform;
            // Item rectangles are in page coordinates and the event's place is in the root's, so
            // each rectangle is mapped through this transform before it is compared.
            container->getTransformToAncestor(pageTransform, nullptr);
            float radius = dpiOf(state) * 0.25f;
            Document *document = state.document;
            for (const std::shared_ptr<DecorationInfoMap::Item> &item : map->items) {
                // Items without rectangles cannot be hit.
                if (!item || item->rects.empty()) continue;
                uint32_t kind = item->kind;
                // Kinds 1 to 6 are used as they stand. Any other value is looked up in this view's
                // own type table, which resetDecorationStyle refreshes, and the tests below see
                // the resolved kind.
                if (kind < 1 || kind > 6) kind = resolveCustomDecorationType(*view.m_decorationTypes, kind);
                if (final) {
                    if (kind != 1 || item->selected) continue;
                    // The target is a disc around the middle of the last rectangle's right edge.
                    // At 160 dpi the radius is 40; for a rectangle (100, 200, 50, 20) the centre
                    // is (150, 210). A click at (170, 240) has dx = 20 and dy = 30, and 400 + 900
                    // = 1300 is within 1600, so it hits. Comparing squares avoids a square root.
                    Rectangle last = pageTransform.mapRect(item->rects.back());
                    float dx = x - (last.x + last.width), dy = y - (last.y + last.height / 2);
                    if (radius * radius >= dx * dx + dy * dy) return dispatch(view, item.get(), event);
                    continue;
                }
                if ((kind == 1 && item->selected) || kind == kDecorationCustom1 || kind == kDecorationCustom3 ||
                    kind == kDecorationCustom4) {
                    // These kinds are hit anywhere inside any of their rectangles, so a decoration
                    // that runs over several lines answers on each of them. The first matching
                    // item in map order wins.
                    for (const Rectangle &rect : item->rects)
                        if (contains(pageTransform.mapRect(rect), x, y)) return dispatch(view, item.get(), event);
                } else if (kind == kDecorationCustom2 && document && document->supportsGraphicalHighlights()) {
                    std::shared_ptr<PanZoomHandler> handler = pageEvents().getPanZoomHandler(*container);
                    // The band grows with the page zoom, because the mapped rectangle does too. A
                    // page without a pan and zoom handler counts as zoom 1.
                    float s = radius * static_cast<float>(handler ? handler->getZoom() : 1.0);
                    Rectangle r = pageTransform.mapRect(item->rects.back());
                    // The hit area is a frame: it reaches s / 2 outside the edge and s inside it.
                    // With s = 40 and a rectangle (100, 100, 200, 100), outer is (80, 80, 240,
                    // 140) and inner is (140, 140, 120, 20), so a click at the centre (200, 150)
                    // misses. If a side is shorter than 2 * s, inner shrinks to nothing and all of
                    // outer hits.
                    Rectangle outer(r.x - s / 2, r.y - s / 2, r.width + s, r.height + s);
                    Rectangle inner(r.x + s, r.y + s, std::max(0.0f, r.width - 2 * s), std::max(0.0f, r.height - 2 * s));
                    if (contains(outer, x, y) && !contains(inner, x, y)) return dispatch(view, item.get(), event);
                }
            }
        }
        // No decoration was hit, or the event has no place. Passing null lets dispatch release a
        // decoration the pointer has left; for a click it simply answers false.
        return dispatch(view, nullptr, event);
    }

    // The page that hit tests work on: the open viewer's, else this view's.
    static DocumentPage hitPage(DocRenderImpl &view)
    {
        // A viewer may have opened a viewer of its own, so the chain is followed to the innermost
        // one.
        DocRenderImpl *target = &view;
        while (target->m_viewer) target = target->m_viewer;
        return target->copyCurrentPage();
    }

    // The range of the hits, trimmed; book errors are thrown with their codes.
    static ResultCode rangeFromHits(DocRenderImpl &view, const DocumentPage &page, const Rectangle &rect,
                                    const HitListPtr &hits, HitTestRectOverlapPredicate &predicate,
                                    quorsdk::Position &from, quorsdk::Position &to)
    {
        Document *document = view.m_state->document;
        quorsdk::IDigitalBook *book = document ? document->getBook() : nullptr;
        if (!book) throw QuorException(kEventsLocation, kResultFailure);
        quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
        throwOnError(kEventsLocation, book->getBookNavigationInfo(navigation));
        // The range is worked out in locals, so the caller's from and to keep their values if
        // measuring or trimming throws.
        quorsdk::Position start, end;
        throwUnlessSuccess(kEventsLocation,
                           getPositionRangeInRect(rect, hits, document->getPositionInfo().get(), page, start, end));
        trimRange(view, containerOf(page).get(), predicate, start, end);
        from = start;
        to = end;
        return kResultSuccess;
    }

    // Moves a word barely touched by the query off either end of the range.
    static void trimRange(DocRenderImpl &view, Container *page, HitTestRectOverlapPredicate &predicate,
                          quorsdk::Position &from, quorsdk::Position &to)
    {
        // Ranges with an end that is not a plain offset are returned as measured.
        if (!isPlain(from) || !isPlain(to)) return;
        Document *document = view.m_state->document;
        quorsdk::IDigitalBook *book = document ? document->getBook() : nullptr;
        quorsdk::IBookContent *content = document ? document->getBookContent() : nullptr;
        if (!book || !content) throw QuorException(kEventsLocation, kResultFailure);
        quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
        throwOnError(kEventsLocation, book->getBookNavigationInfo(navigation));
        quorsdk::SharedPtr<quorsdk::IWordIterator> words;
        // The iterator follows this view's reading order, so the neighbour of a word is the one
        // the reader would meet next.
        throwOnError(kEventsLocation, content->createWordIterator(view.m_readingOrder, words, 0));
        if (!words) throw QuorException(kEventsLocation, kResultFailure);

        const Rectangle &query = predicate.work;
        // A word that cannot be measured counts as properly touched and stays in the range. The
        // test repeats the thresholds of the search against the same query rectangle; naming the
        // class in the call bypasses an override in the predicate that was passed in.
        auto barelyTouched = [&](quorsdk::IWord &word) {
            quorsdk::Position a, b;
            Rectangle bounds;
            if (word.getStartPosition(a) != 0 || word.getEndPosition(b) != 0 || !rangeBounds(page, a, b, bounds))
                return false;
            // Words are measured where they stand, not lowered as an underline search lowers
            // its lines: the plain overlap test, whatever the search accepted lines by.
            return !predicate.HitTestRectOverlapPredicate::isOverlapEnough(overlapX(bounds, query),
                                                                         overlapY(bounds, query));
        };
        // The start moves forward by one word.
        try {
            // The start moves when the word there is barely touched and a following word exists;
            // otherwise from is kept. Trimming is a refinement, so an exception from the iterator
            // leaves the untrimmed end in place instead of failing the whole query.
            quorsdk::SharedPtr<quorsdk::IWord> word, next;
            quorsdk::Position start;
            if (words->seek(from) == 0 && words->next(word) == 0 && word && barelyTouched(*word) &&
                words->next(next) == 0 && next && next->getStartPosition(start) == 0)
                from = start;
        } catch (const std::exception &) {
        }
        // The end moves backward by one word.
        try {
            quorsdk::SharedPtr<quorsdk::IWord> word, previous;
            quorsdk::Position end;
            // The second seek is needed because next has already moved the iterator past the word
            // under test; previous has to start again from the old end to reach the word before
            // it.
            if (words->seek(to) == 0 && words->next(word) == 0 && word && barelyTouched(*word) &&
                words->seek(to) == 0 && words->previous(previous) == 0 && previous &&
                previous->getEndPosition(end) == 0)
                to = end;
        } catch (const std::exception &) {
        }
    }
};

// Events.

bool DocRenderImpl::handleEvent(const ReaderEvent &event)
{
    // The code from translateExceptions is dropped; the answer travels through this variable,
    // which stays false if handling does not finish.
    bool result = false;
    translateExceptions([&]() -> ResultCode {
        // Zoom is sampled before and after the event, and the navigation handlers are told of a
        // change between the two alone. A pinch that takes an already zoomed page further raises
        // no second zoomStarted.
        std::shared_ptr<RenderDocPage> before = containerOf(Events::hitPage(*this));
        bool wasZoomed = before && pageEvents().isZoomed(*before);
        // The viewer is entered through handleReaderEvent rather than handleEvent, so a zoom
        // change is reported once, by this view.
        result = m_viewer ? m_viewer->handleReaderEvent(event) : handleReaderEvent(event);
        // The page is looked up again because the event may have turned it or opened or closed a
        // viewer.
        std::shared_ptr<RenderDocPage> after = containerOf(Events::hitPage(*this));
        bool zoomed = after && pageEvents().isZoomed(*after);
        if (!wasZoomed && zoomed)
            m_state->navHandlers.zoomStarted();
        else if (wasZoomed && !zoomed)
            m_state->navHandlers.zoomEnded();
        return kResultSuccess;
    });
    return result;
}

bool DocRenderImpl::handleReaderEvent(const ReaderEvent &event)
{
    DocumentPage page = copyCurrentPage();
    std::shared_ptr<PageStateSet> set = page.getPageObject();
    // While drawnMark is 0, the event goes to the selection gestures and to no other step: zoom
    // targets, decorations and the page itself are skipped.
    if (set && set->drawnMark == 0) return Events::selectionEvent(*this, false, event);

    int32_t type = event.getType();
    const LocationEvent *location = locationOf(event);
    // The first pinch event fixes the point; later ones of the same gesture leave it alone until
    // the pinch swipe at the end of this method clears the flag.
    if (type == kEventPinch && !m_savedPinchSet && location) {
        m_savedPinchX = location->getX();
        m_savedPinchY = location->getY();
        m_savedPinchSet = true;
    }
    std::shared_ptr<RenderDocPage> container = containerOf(page);
    // Sampled now, because the steps below can change the zoom and the touch test needs the state
    // the event arrived in.
    bool wasZoomed = container && pageEvents().isZoomed(*container);

    // The order sets the priority: zoom targets, then selection, then decoration ends. Each step
    // is handed the answer so far and steps back if it is already true.
    bool consumed = Events::zoomTargetGesture(*this, event);
    consumed = Events::selectionEvent(*this, consumed, event);
    consumed = Events::decorationHit(*this, consumed, event, true);

    // A touch on a zoomed page reaches the page even when an earlier step consumed it, and the
    // page's answer then replaces the earlier one.
    if (!consumed || (type == kEventTouch && wasZoomed)) {
        if (set) {
            uint8_t changed = 0;
            consumed = page.handleEvent(event, &changed);
            // Handling the event changed the page's state, so the view has to show it again.
            if (changed) pageShown();
        }
        if (!consumed && m_zoomedNavigation && type == kEventDrag) {
            const DragEvent *drag = dynamic_cast<const DragEvent *>(&event);
            float dx = drag ? drag->getDistanceX() : 0;
            if (m_state->document && m_state->document->isRightToLeft()) dx = -dx;
            bool hasNext = set && set->getNextStateKey(false).containerId != 0;
            bool hasPrevious = set && set->getPreviousStateKey(false).containerId != 0;
            // In zoomed navigation a drag is consumed unless it pulls towards a side with no
            // target left. A dx of -12 needs a next target and 12 needs a previous one; without it
            // the drag stays unconsumed. Right-to-left documents have dx negated above, so there
            // 12 asks for the next target.
            consumed = (hasNext || dx >= 0) && (hasPrevious || dx <= 0);
        } else if (!consumed && type == kEventDrag) {
            m_gestureActive.exchange(true);
        }
    } else if (type == kEventDrag || type == kEventPinch) {
        // A drag or pinch taken by one of the three steps above still counts as a running gesture,
        // though the page never saw it.
        m_gestureActive.exchange(true);
    }
    // Any event other than a drag or pinch ends the gesture. endGesture clears the same flag from
    // outside.
    if (m_gestureActive.load() && type != kEventDrag && type != kEventPinch) m_gestureActive.exchange(false);

    if (!consumed) {
        // Whole-rectangle hits come after the page has had its turn, so content that reacts to a
        // click wins over a decoration lying on it.
        consumed = Events::decorationHit(*this, false, event, false);
        if (!consumed && (type == kEventDrag || type == kEventSwipe) && container) {
            std::shared_ptr<PanZoomHandler> handler = pageEvents().getPanZoomHandler(*container);
            // On a zoomed or panned page, a drag or swipe that nobody took is still reported as
            // consumed, so the caller does not treat it as free for its own use.
            if (handler && handler->isZoomedOrPanned()) consumed = true;
        }
    }
    if (type == kEventPinchSwipe) m_savedPinchSet = false;
    return consumed;
}

bool DocRenderImpl::isInZoomTarget()
{
    if (!m_zoomedNavigation) return false;
    std::shared_ptr<PageStateSet> set = copyCurrentPage().getPageObject();
    // Zoomed navigation may be on while the page is shown whole, and that does not count as being
    // in a target.
    return set && !set->getCurrentKey().isWholePage();
}

// Hit tests.

ResultCode DocRenderImpl::canSelectAt(float x, float y, const float *radius, quorsdk::Position *start,
                                      quorsdk::Position *end)
{
    return translateExceptions([&]() -> ResultCode {
        if (!radius || !start || !end) return kResultInvalidArgument;
        std::shared_ptr<RenderDocPage> page = containerOf(Events::hitPage(*this));
        if (!page) return kResultFailure;
        // Selectable content is tried first. Graphical highlight points are the fallback, and just
        // for documents that support them.
        SelectablePredicate selectable(x, y, *radius);
        HitListPtr hits = hitTest(page.get(), selectable);
        if (!hits->empty()) {
            getPositionAtPoint(x, y, hits, *start, *end);
            return kResultSuccess;
        }
        Document *document = m_state->document;
        // The codes differ on purpose for the caller: kResultNegative when the document has no
        // graphical highlights to fall back on, kResultFailure when it has them but nothing lies
        // within the radius.
        if (!document || !document->supportsGraphicalHighlights()) return kResultNegative;
        SupportsGHLPredicate points(x, y, *radius);
        hits = hitTest(page.get(), points);
        if (hits->empty()) return kResultFailure;
        getPositionAtPoint(x, y, hits, *start, *end);
        return kResultSuccess;
    });
}

ResultCode DocRenderImpl::getPositionAt(float x, float y, int32_t flags, quorsdk::Position *out)
{
    return translateExceptions([&]() -> ResultCode {
        if (!out) return kResultInvalidArgument;
        // This asks the view's own page even while a viewer is open, unlike canSelectAt and the
        // range queries, which follow the viewer.
        std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
        if (!page) return kResultFailure;
        return pageEvents().getPositionAt(*page, x, y, flags, *out);
    });
}

ResultCode DocRenderImpl::getRangeInRectAlias(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to)
{
    return getRangeInRect(rect, from, to);
}

ResultCode DocRenderImpl::getRangeInRect(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to)
{
    return translateExceptions([&]() -> ResultCode {
        if (!from || !to) return kResultInvalidArgument;
        DocumentPage page = Events::hitPage(*this);
        std::shared_ptr<RenderDocPage> container = containerOf(page);
        if (!container) return kResultFailure;
        // The predicate is used twice: to find the hits, and later in trimRange, to judge the
        // first and last word against the same rectangle.
        HitTestRectOverlapPredicate predicate(rect, 0.4f, 0.4f);
        HitListPtr hits = hitTest(container.get(), predicate);
        if (hits->empty()) return kResultFailure;
        return Events::rangeFromHits(*this, page, rect, hits, predicate, *from, *to);
    });
}

ResultCode DocRenderImpl::getRangeAroundRect(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to)
{
    return translateExceptions([&]() -> ResultCode {
        if (!from || !to) return kResultInvalidArgument;
        DocumentPage page = Events::hitPage(*this);
        std::shared_ptr<RenderDocPage> container = containerOf(page);
        if (!container) return kResultFailure;
        // Besides the rectangle this predicate takes its centre: (10, 20, 100, 40) gives (60, 40).
        // It asks for more vertical overlap than getRangeInRect, 0.5 against 0.4.
        UnderlineOverlapPredicate predicate(rect.x + rect.width / 2, rect.y + rect.height / 2, rect, 0.4f, 0.5f);
        HitListPtr hits = hitTest(container.get(), predicate.search());
        if (hits->empty()) return kResultFailure;
        return Events::rangeFromHits(*this, page, rect, hits, predicate, *from, *to);
    });
}

ResultCode DocRenderImpl::getRangeRects(const quorsdk::Position &from, const quorsdk::Position &to,
                                        IClientIterator<Rectangle> **begin, IClientIterator<Rectangle> **end)
{
    return translateExceptions([&]() -> ResultCode {
        if (!begin || !end) return kResultInvalidArgument;
        std::shared_ptr<RenderDocPage> page = containerOf(Events::hitPage(*this));
        if (!page) return kResultFailure;
        // The vector is shared by both iterators, because the caller may release them in either
        // order and after this call has returned.
        std::shared_ptr<std::vector<RectInfo>> rects = std::make_shared<std::vector<RectInfo>>();
        ResultCode code = collectRangeRects(from, to, QuorTransform(), page.get(), *rects, nullptr, nullptr);
        // Taken after collecting, since adding rectangles could move the storage. Both iterators
        // are made whatever the code says, and the caller takes them over; with no rectangles they
        // start at the same place, so a loop over them ends at once.
        const RectInfo *first = rects->data();
        *begin = new OwnedRectIterator(rects, first);
        *end = new OwnedRectIterator(rects, first + rects->size());
        return code;
    });
}

ResultCode DocRenderImpl::getRectOfPoints(const quorsdk::Position &first, const quorsdk::Position &second,
                                          Rectangle *out)
{
    return translateExceptions([&]() -> ResultCode {
        if (!out) return kResultInvalidArgument;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Both positions must be coordinate pairs; an offset has no place on the page without a
        // layout.
        if (first.value.kind != quorsdk::PositionValue::kPair || second.value.kind != quorsdk::PositionValue::kPair ||
            !quorsdk::getPoint(first.value, x1, y1) || !quorsdk::getPoint(second.value, x2, y2))
            return kResultFailure;
        // The points may come in any order. (30, 5) and (10, 25) give x = 10, y = 5, width = 20
        // and height = 20; two equal points give an empty rectangle and still succeed.
        out->x = static_cast<float>(std::min(x1, x2));
        out->y = static_cast<float>(std::min(y1, y2));
        out->width = static_cast<float>(std::max(x1, x2) - std::min(x1, x2));
        out->height = static_cast<float>(std::max(y1, y2) - std::min(y1, y2));
        return kResultSuccess;
    });
}

bool DocRenderImpl::getContentSize(int32_t *width, int32_t *height)
{
    return translateExceptions([&]() -> ResultCode {
               if (!width || !height) return kResultInvalidArgument;
               std::shared_ptr<RenderDocPage> page = containerOf(Events::hitPage(*this));
               // The size is that of the page's scale-fit container. A page without one gives
               // false. Fractions are cut off, not rounded: 612.9 becomes 612.
               Container *fit = page ? page->findScaleFitContainer() : nullptr;
               if (!fit) return kResultNegative;
               *width = static_cast<int32_t>(fit->getPointBoxWidth());
               *height = static_cast<int32_t>(fit->getPointBoxHeight());
               return kResultSuccess;
           }) == kResultSuccess;
}

bool DocRenderImpl::getContentBounds(Rectangle *out)
{
    return translateExceptions([&]() -> ResultCode {
               if (!out) return kResultInvalidArgument;
               std::shared_ptr<RenderDocPage> page = containerOf(Events::hitPage(*this));
               Container *fit = page ? page->findScaleFitContainer() : nullptr;
               if (!fit) return kResultNegative;
               // The fitted box in its parent's coordinates (the content scaled to fit), then
               // in the root's.
               PointF origin;
               // The box's corner is mapped first, and its size is the content size before the
               // parent's scaling; the step through the parent then brings both into root
               // coordinates.
               fit->mapPointToAncestor(origin, fit, 0, 0);
               Rectangle box(origin.x, origin.y, fit->getContentWidth(), fit->getContentHeight());
               if (Container *parent = fit->getParent()) parent->mapRectToAncestor(box, nullptr, box);
               // Written as a negated comparison so that NaN is refused along with zero and
               // negative sizes. The output is written after this test and keeps its value on
               // failure.
               if (!(box.width > 0) || !(box.height > 0)) return kResultNegative;
               *out = box;
               return kResultSuccess;
           }) == kResultSuccess;
}

ResultCode DocRenderImpl::getElementSize(const quorsdk::Position &position, int32_t *width, int32_t *height)
{
    return translateExceptions([&]() -> ResultCode {
        if (!width || !height) return kResultInvalidArgument;
        std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
        // The element is looked up by the position's element id alone, on this view's own page;
        // the offset plays no part. An element that is not on the current page gives
        // kResultFailure.
        Container *element = page ? page->findContainer(position.elementId) : nullptr;
        if (!element) return kResultFailure;
        *width = static_cast<int32_t>(element->getPointBoxWidth());
        *height = static_cast<int32_t>(element->getPointBoxHeight());
        return kResultSuccess;
    });
}

ResultCode DocRenderImpl::getFixedLayoutSize(int32_t id, int32_t *width, int32_t *height)
{
    return translateExceptions([&]() -> ResultCode {
        if (!width || !height) return kResultInvalidArgument;
        Document *document = m_state->document;
        quorsdk::IBookContent *content = document ? document->getBookContent() : nullptr;
        if (!content) throw QuorException(kEventsLocation, kResultFailure);
        quorsdk::SharedPtr<quorsdk::IStructure> structure;
        // The size is read from the book's structure, so the content does not have to be on the
        // current page.
        throwOnError(kEventsLocation, content->getStructure(structure, id));
        quorsdk::__PropertyList *properties = structure ? structure->getProperties() : nullptr;
        if (!properties) return kResultFailure;
        quorsdk::PropertyValue layout = properties->getPropertyWithDefault(quorsdk::kSym_layout, quorsdk::PropertyValue());
        // A fixed width and height count just for a scale-fit layout; with another layout, or
        // none, the query fails even if both values are present.
        if (!layout.isSymbol() || layout.getPayload() != static_cast<int32_t>(quorsdk::kSym_scale_fit)) return kResultFailure;
        quorsdk::PropertyValue w = properties->getPropertyWithDefault(quorsdk::kSym_fixed_width, quorsdk::PropertyValue());
        quorsdk::PropertyValue h = properties->getPropertyWithDefault(quorsdk::kSym_fixed_height, quorsdk::PropertyValue());
        // A missing or non-numeric value becomes 0 and is refused with the zero and negative ones,
        // so a caller that gets success can divide by either side.
        int32_t fixedWidth = w.isNumeric() ? w.getInt() : 0;
        int32_t fixedHeight = h.isNumeric() ? h.getInt() : 0;
        if (fixedWidth <= 0 || fixedHeight <= 0) return kResultFailure;
        *width = fixedWidth;
        *height = fixedHeight;
        return kResultSuccess;
    });
}

// Selection.

ResultCode DocRenderImpl::createSelectionHandler(ISelectionHandler **out)
{
    return translateExceptions([&]() -> ResultCode {
        if (!out) return kResultInvalidArgument;
        std::shared_ptr<SelectionHandler> handler = services().interaction->createSelectionHandler(this, 0, true);
        if (!handler) return kResultFailure;
        *out = handler.get();
        // Marks the state as having more than one selection; the handler itself joins the shared
        // list below.
        m_state->multiSelectionOn.exchange(true);
        boost::unique_lock<boost::shared_mutex> hold(m_state->selectionLock);
        // The caller receives a bare pointer, and this entry keeps the handler alive behind it.
        // The list belongs to the shared state, hence the exclusive lock.
        m_state->extraSelections.push_back(handler);
        return kResultSuccess;
    });
}

void DocRenderImpl::resetDecorationStyle(int32_t type)
{
    Document *document = m_state->document;
    std::shared_ptr<DecorationTypeTable> table = document ? document->getDecorationTypes() : nullptr;
    // Copies the document's current entry for the type into this view's table, which hit tests use
    // to resolve kinds outside 1 to 6. Without a document table the old entry stays, but the
    // decorations are still rebuilt.
    if (table) m_decorationTypes->add(static_cast<uint32_t>(type), table->find(static_cast<uint32_t>(type)));
    invalidateDecorations();
}

void DocRenderImpl::invalidateDecorations()
{
    {
        // The revision goes up before the decorations are attached again, and the lock is released
        // first, so attaching and showing the page run without it.
        UniqueHold hold(m_viewLock);
        ++m_state->decorationRevision;
    }
    if (m_sections) m_sections->attachDecorationsAll();
    pageShown();
}

// Zoom.

ResultCode DocRenderImpl::setZoom(float zoom)
{
    return translateExceptions([&]() -> ResultCode {
        Document *document = m_state->document;
        // The three zoom methods refuse such documents with the same code before they look at the
        // page.
        if (document && document->supportsContinuousPopupProgression()) return kResultNotSupported;
        std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
        if (!page) return kResultFailure;
        std::shared_ptr<PanZoomHandler> handler = pageEvents().getPanZoomHandler(*page);
        // A missing page gives kResultFailure, a page that cannot zoom gives kResultNoTarget, so
        // callers can tell the two apart.
        if (!handler) return kResultNoTarget;
        float maxZoom = 0;
        // The limit has to be in place before zoomTo, so that the request is judged by the current
        // setting and not by an older one.
        if (m_state->settings && m_state->settings->getMaxPageZoom(maxZoom)) handler->setMaxZoom(maxZoom);
        handler->zoomTo(zoom);
        return kResultSuccess;
    });
}

ResultCode DocRenderImpl::getZoom(float *out)
{
    return translateExceptions([&]() -> ResultCode {
        if (!out) return kResultInvalidArgument;
        Document *document = m_state->document;
        if (document && document->supportsContinuousPopupProgression()) return kResultNotSupported;
        std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
        if (!page) return kResultFailure;
        std::shared_ptr<PanZoomHandler> handler = pageEvents().getPanZoomHandler(*page);
        if (!handler) return kResultNoTarget;
        *out = static_cast<float>(handler->getZoom());
        return kResultSuccess;
    });
}

ResultCode DocRenderImpl::getZoomViewport(int32_t *x, int32_t *y, int32_t *width, int32_t *height)
{
    return translateExceptions([&]() -> ResultCode {
        if (!x || !y || !width || !height) return kResultInvalidArgument;
        Document *document = m_state->document;
        if (document && document->supportsContinuousPopupProgression()) return kResultNotSupported;
        std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
        // Filled in the order x, y, width, height, and copied out after success, so a failed call
        // leaves all four outputs unchanged.
        int32_t viewport[4] = {0, 0, 0, 0};
        if (!page || !pageEvents().getViewport(*page, viewport)) return kResultFailure;
        *x = viewport[0];
        *y = viewport[1];
        *width = viewport[2];
        *height = viewport[3];
        return kResultSuccess;
    });
}

bool DocRenderImpl::openZoomTargetAt(const std::shared_ptr<void> &object, float x, float y)
{
    // Passed down the chain of viewers, so the innermost one looks for the target on its own page.
    if (m_viewer) return m_viewer->openZoomTargetAt(object, x, y);
    DocumentPage page = copyCurrentPage();
    std::shared_ptr<PageStateSet> set = page.getPageObject();
    std::shared_ptr<RenderDocPage> container = containerOf(page);
    int32_t key[2] = {0, 0};
    if (!set || !container || !pageEvents().findZoomTargetAt(*container, x, y, key)) return false;
    // The two numbers found at the point form the state key. The state is selected before the
    // handlers are told, so they find the target already current.
    set->selectState(PageStateSet::StateKey(key[0], key[1]));
    m_state->navHandlers.openViewer();
    return true;
}

void DocRenderImpl::endGesture(bool settle)
{
    // The flag is cleared in either case; settle adds the clean-up of the neighbouring page.
    m_gestureActive.exchange(false);
    if (!settle) return;
    DocumentPage page = copyCurrentPage();
    if (page.isEmpty()) return;
    // The page on the side the reader came from leaves zoomed navigation.
    DocumentPage side = m_lastTurnForward ? page.getPreviousPage() : page.getNextPage(false);
    // The copy of the neighbour's handle shares its state set, so the change reaches the page
    // itself. At the first or last page the handle may be empty and nothing is done.
    if (std::shared_ptr<PageStateSet> set = side.getPageObject()) set->setZoomMode(false, true);
}

// Component viewers.

bool DocRenderImpl::openComponentViewer(int32_t componentId, const Rectangle *sourceRect)
{
    std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
    ComponentViewerFactory *factory = getComponentViewerFactory();
    if (!page || !factory) return false;
    // A viewer shares the state of the view it was opened from, which owns the decorations.
    bool fromViewer = m_state->decorationOwner != this;
    // The viewer gets this view's state and reading order, so settings, selection and callbacks
    // are common to both.
    DocRenderImpl *viewer = factory->createComponentRender(componentId, sourceRect, fromViewer, m_state,
                                                           pageEvents().getPageResource(*page), m_readingOrder);
    if (!viewer) return false;
    // From here on the view owns the viewer; handleEvent and the hit tests go to it while it is
    // set.
    setViewer(viewer);
    return true;
}

bool DocRenderImpl::openImageViewer(int32_t contentId, const Rectangle *startRect, const char *resourceName)
{
    std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
    ComponentViewerFactory *factory = getComponentViewerFactory();
    if (!page || !factory) return false;
    // The factory hands back a viewer that is already initialised, so it can be installed at once.
    DocRenderImpl *viewer = factory->createImageViewer(contentId, resourceName, startRect, m_state, m_readingOrder);
    if (!viewer) return false;
    setViewer(viewer);
    return true;
}

ResultCode DocRenderImpl::openImageAt(int32_t contentId)
{
    return translateExceptions([&]() -> ResultCode {
        std::shared_ptr<RenderDocPage> page = containerOf(copyCurrentPage());
        Container *content = page ? pageEvents().findContent(*page, contentId) : nullptr;
        std::string name;
        // Content without an image resource name cannot be shown in an image viewer. That is
        // reported as kResultNegative, the same code as when no viewer could be made.
        if (!content || !pageEvents().getImageResourceName(*content, name) || name.empty()) return kResultNegative;
        Rectangle bounds = pageEvents().getBorderBounds(*content);
        // bounds and name are locals of this call, so a viewer that needs them later must take its
        // own copies while it is being made.
        return openImageViewer(contentId, &bounds, name.c_str()) ? kResultSuccess : kResultNegative;
    });
}

}  // namespace quor
