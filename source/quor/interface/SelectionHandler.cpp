/*
 * Turns touches, position ranges and styles into a picture of the selected text or region, and
 * draws it. Event calls change an anchor and a focus position under m_eventLock,
 * recomputeGeometry() derives page rectangles from them, and publish() hands the finished record
 * to the drawing side. Event and drawing code share the records by swapping indices through
 * m_pending, so neither waits for the other. A gesture runs startSelection() or touchHandle(),
 * then updateSelection(), then endSelection(); the listener is told at each stage.
 */
#include "interface/SelectionHandler.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IMetadata.h"
#include "IReadingOrder.h"
#include "PropertyList.h"
#include "SharedUnicodeBuf.h"
#include "ICUWordIterator.h"
#include "Word.h"
#include "graphics/Icon.h"
#include "graphics/StandardIcons.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/graphics/DecorationRender.h"
#include "services/DecorationTypes.h"

namespace quor {

namespace {

// A position that carries an x,y pair marks a point inside an element. When both ends are of this
// sort the selection is a region, otherwise it is text.
bool isCompound(const quorsdk::Position &p) { return p.value.kind == quorsdk::PositionValue::kPair; }

PointF pointOf(const quorsdk::Position &p)
{
    double x = 0, y = 0;
    quorsdk::getPoint(p.value, x, y);
    return PointF{static_cast<float>(x), static_cast<float>(y)};
}

quorsdk::Position compoundAt(uint32_t id, double x, double y)
{
    quorsdk::Position p;
    p.elementId = id;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

// Maps a rectangle of no size and takes its corner, because the transform is used through
// mapRect().
PointF mapPoint(const QuorTransform &t, float x, float y)
{
    Rectangle r = t.mapRect(Rectangle(x, y, 0, 0));
    return PointF{r.x, r.y};
}

QuorTransform inverse(const QuorTransform &t)
{
    QuorTransform out;
    t.inverted(out);
    return out;
}

// Colours without alpha are drawn opaque.
uint32_t opaque(uint32_t color) { return color < 0x1000000u ? (color | 0xFF000000u) : color; }

// Compares edges, not fields, as a width or height may be negative: x 10 with width -4 covers 6 to
// 10, the same as x 6 with width 4.
bool sameRect(const Rectangle &a, const Rectangle &b)
{
    float al = std::min(a.x, a.x + a.width), ar = std::max(a.x, a.x + a.width);
    float at = std::min(a.y, a.y + a.height), ab = std::max(a.y, a.y + a.height);
    float bl = std::min(b.x, b.x + b.width), br = std::max(b.x, b.x + b.width);
    float bt = std::min(b.y, b.y + b.height), bb = std::max(b.y, b.y + b.height);
    return al == bl && ar == br && at == bt && ab == bb;
}

// What a viewer sees: indices, outline and the drawn flag do not count.
bool samePicture(const SelectionDisplayState &a, const SelectionDisplayState &b)
{
    if (a.rects.size() != b.rects.size() || a.loupeVisible != b.loupeVisible || a.color != b.color ||
        a.secondColor != b.secondColor || a.handlesShown != b.handlesShown ||
        a.startHandleOnPage != b.startHandleOnPage || a.endHandleOnPage != b.endHandleOnPage ||
        a.loupeStyle != b.loupeStyle || a.kind != b.kind || a.lineWidth != b.lineWidth)
        return false;
    // Rectangles are compared pairwise, so the same ones in another order count as a new picture.
    for (size_t i = 0; i < a.rects.size(); ++i)
        if (!sameRect(a.rects[i], b.rects[i])) return false;
    return true;
}

// Handed to throwOnError() and QuorException to tell which call failed. Several checks share one
// where they concern the same object.
const char *const kLocationPositions = "interface\\SelectionHandler:95";
const char *const kLocationContent = "interface\\SelectionHandler:98";
const char *const kLocationOrder = "interface\\SelectionHandler:101";
const char *const kLocationIterator = "interface\\SelectionHandler:102";
const char *const kLocationStartTwice = "interface\\SelectionHandler:130";
const char *const kLocationNoGesture = "interface\\SelectionHandler:344";
const char *const kLocationEndWithout = "interface\\SelectionHandler:634";
const char *const kLocationStartOrdinal = "interface\\SelectionHandler:711";
const char *const kLocationEndOrdinal = "interface\\SelectionHandler:712";

// The book's metadata turns selections across pages off.
int32_t readMultiPageMode(quorsdk::IDigitalBook &book)
{
    // Each failure on the way, from a missing category to a value that is not a string, answers 0,
    // which leaves selections across pages allowed. Only the exact text "disabled" gives 1.
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> category;
    if (book.getCategorisedMetadata("ovello_ebook_metadata", category) != 0 || !category) return 0;
    quorsdk::MetadatumVector values;
    if (category->getMetadata("multipage_selection", values) != 0 || values.empty() || !values.front()) return 0;
    quorsdk::PropertyValue value;
    if (values.front()->getValue(value) != 0 || !value.isString()) return 0;
    quorsdk::ImmutableString text = value.getString(book.getStringTable());
    // The null check matters: building a std::string from a null pointer is undefined.
    return std::string(text.c_str() ? text.c_str() : "") == "disabled" ? 1 : 0;
}

}  // namespace

__SelectionHandler::__SelectionHandler(std::unique_ptr<SelectionHost> host, float hitRadiusInches, bool transient)
    : m_host(std::move(host)), m_transient(transient), m_hitRadiusInches(hitRadiusInches)
{
    // The host is used by nearly every method without a further check, so a handler without one is
    // refused here.
    if (!m_host) throw std::invalid_argument("selection handler without a view");
    std::shared_ptr<Settings> settings = m_host->getSettings();
    // 72 dots per inch serve until there are settings. startSelection() reads the value again,
    // since it may have changed by then.
    m_dpi = settings ? static_cast<float>(settings->getDpi()) : 72.0f;
    quorsdk::IDigitalBook *book = m_host->getBook();
    if (!book) throw QuorException(kLocationPositions, kResultNoBook);
    throwOnError(kLocationPositions, book->getBookPositionInfo(m_positions));
    if (!m_positions) throw QuorException(kLocationPositions, 1);
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    throwOnError(kLocationContent, book->getBookContent(content));
    if (!content) throw QuorException(kLocationContent, 1);
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    throwOnError(kLocationOrder, content->getDefaultReadingOrder(order));
    throwOnError(kLocationIterator, content->createWordIterator(order, m_wordIterator, 2));
    if (!m_wordIterator) throw QuorException(kLocationIterator, 1);
    // A borrowed pointer to the iterator owned by m_wordIterator. It is set to null to switch word
    // snapping off and pointed back here to switch it on.
    m_snapIterator = m_wordIterator.get();
    // Comes after the checks above that throw, so a failed one does not leave the host with a
    // pointer to a dead handler. Transient handlers follow no navigation.
    if (!m_transient) m_host->addNavigationHandler(this);
    m_multiPageMode = readMultiPageMode(*book);
    m_liteHandles = m_host->isDarkBackground();
}

__SelectionHandler::~__SelectionHandler() {}

// Publishing.

SelectionDisplayState __SelectionHandler::getPublishedState()
{
    std::lock_guard<std::mutex> hold(m_publishedLock);
    return m_current;
}

// Must come before an edit of the back record: the record that publish() got back in exchange
// holds some older picture. m_current is read without m_publishedLock because its only writer,
// publish(), runs under the same event lock.
void __SelectionHandler::copyCurrentToBack() { m_records[m_back] = m_current; }

// Returns false, and publishes nothing, when a viewer would see no difference. Callers use the
// result to decide whether to notify the listener.
bool __SelectionHandler::publish()
{
    SelectionDisplayState &back = m_records[m_back];
    if (samePicture(back, m_current)) return false;
    // Set before the record is handed over; afterwards it may already belong to the drawing side,
    // which clears the flag once it has drawn.
    back.published = true;
    {
        std::lock_guard<std::mutex> hold(m_publishedLock);
        m_current = back;
    }
    // Swaps the finished record for the one lying in m_pending. With back 0, pending 1 and front
    // 2, pending becomes 0 plus the fresh mark and back becomes 1; the next draw takes 0 and
    // leaves 2. The two sides thus never hold the same record.
    m_back = m_pending.exchange(m_back | kFresh) & kIndexMask;
    return true;
}

// Takes only the short m_publishedLock, so it does not wait for a running event. A gesture counts
// as a selection even before it has rectangles.
bool __SelectionHandler::hasSelection()
{
    if (m_selecting.load()) return true;
    std::lock_guard<std::mutex> hold(m_publishedLock);
    return !m_current.rects.empty();
}

bool __SelectionHandler::isRegionSelection()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    if (!hasSelectionLocked()) return false;
    return m_region.load();
}

void __SelectionHandler::getStateFlags(uint8_t *out)
{
    if (out) *out = hasSelection() ? 1 : 0;
}

// The result is in reading order whichever way the user dragged. Going forward it runs from the
// anchor's start to the focus's end, going backward from the focus's start to the anchor's end.
ResultCode __SelectionHandler::getSelection(quorsdk::Position *start, quorsdk::Position *end)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    if (!hasSelectionLocked()) return kResultNegative;
    if (start) *start = m_forward ? m_anchorStart : m_focusStart;
    if (end) *end = m_forward ? m_focusEnd : m_anchorEnd;
    return kResultSuccess;
}

// Drops the result code: without a selection the two outputs keep what the caller put in them.
void __SelectionHandler::getSelectionRange(quorsdk::Position *start, quorsdk::Position *end)
{
    getSelection(start, end);
}

// The pointer leads into m_textBuffer and holds only until the next call. Regions, empty
// selections and failures all give an empty string, not null.
const char *__SelectionHandler::getSelectedText()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // Taken after m_eventLock. getSelection() below locks m_eventLock again, which works because
    // that mutex is recursive.
    std::lock_guard<std::mutex> text(m_textLock);
    m_textBuffer.clear();
    if (m_region.load() || !hasRects()) return m_textBuffer.c_str();
    try {
        quorsdk::Position start, end;
        if (getSelection(&start, &end) != kResultSuccess) return m_textBuffer.c_str();
        quorsdk::SharedPtr<quorsdk::SharedUnicodeBuf> buffer;
        if (m_wordIterator->getText(start, end, buffer) != 0 || !buffer || buffer->isEmpty())
            return m_textBuffer.c_str();
        m_textBuffer.assign(reinterpret_cast<const char *>(buffer->data()), static_cast<size_t>(buffer->getLength()));
    } catch (const std::exception &) {
        m_textBuffer.clear();
    }
    return m_textBuffer.c_str();
}

uint32_t __SelectionHandler::getSelectionRects(const Rectangle **out)
{
    // Works on a copy of the published picture, so the event lock is not needed. The rectangles
    // are mapped from page to view on the way out.
    SelectionDisplayState state = getPublishedState();
    QuorTransform transform = m_host->getPageTransform();
    std::lock_guard<std::mutex> hold(m_rectsLock);
    m_rectsBuffer.clear();
    for (const Rectangle &r : state.rects) m_rectsBuffer.push_back(transform.mapRect(r));
    // Puts the rectangle with the selection's start first. With index 2 of A, B, C the caller gets
    // C, B, A, so the order of the rest is not kept.
    if (!m_rectsBuffer.empty() && state.startRectIndex != 0 && state.startRectIndex < m_rectsBuffer.size())
        std::swap(m_rectsBuffer[0], m_rectsBuffer[state.startRectIndex]);
    // Points into m_rectsBuffer until the next call; null together with a count of 0 when there
    // are no rectangles.
    if (out) *out = m_rectsBuffer.empty() ? nullptr : m_rectsBuffer.data();
    return static_cast<uint32_t>(m_rectsBuffer.size());
}

bool __SelectionHandler::isImageSelection()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    quorsdk::Position start, end;
    // Both ends must lie in one element; a range that merely contains an image is not an image
    // selection.
    if (getSelection(&start, &end) != kResultSuccess || start.elementId != end.elementId) return false;
    return m_host->isImageElement(start.elementId);
}

// The drawer reads the point on its own: it moves without a new picture.
void __SelectionHandler::setLoupePoint(PointF point)
{
    // m_loupePoint is for the event side. The two atomics after it carry the same point to the
    // drawing side, which does not take the event lock.
    m_loupePoint = point;
    m_drawLoupeX.store(point.x);
    m_drawLoupeY.store(point.y);
}

// Listener.

void __SelectionHandler::notifyStarted()
{
    // The listener is called with m_eventLock held. It may call back into the handler on the same
    // thread, but must not wait for another thread that needs the handler.
    if (m_listener) m_listener->onSelectionStart(this);
}

void __SelectionHandler::notifyChanged()
{
    if (m_listener) m_listener->onSelectionChange(this);
}

void __SelectionHandler::notifyEnded()
{
    if (m_listener) m_listener->onSelectionEnd(this);
}

int32_t __SelectionHandler::setSelectionListener(ISelectionListener *listener)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // The pointer is not owned: a listener has to be removed before it dies.
    m_listener = listener;
    return kResultSuccess;
}

int32_t __SelectionHandler::removeSelectionListener() { return setSelectionListener(nullptr); }

bool __SelectionHandler::hasSelectionListener()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    return m_listener != nullptr;
}

void __SelectionHandler::setAnnotationUI(const std::shared_ptr<AnnotationUI> &ui)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    m_annotationUi = ui;
    // A UI that is not a selection listener, or a null one, gives null here and so also removes
    // the listener set before.
    m_listener = dynamic_cast<ISelectionListener *>(ui.get());
}

// Clearing and styles.

void __SelectionHandler::clearLocked()
{
    // The caller holds m_eventLock. The gesture ends even if there is nothing to clear, but the
    // listener hears of it only when rectangles were removed.
    m_selecting = false;
    copyCurrentToBack();
    SelectionDisplayState &back = m_records[m_back];
    if (!back.rects.empty()) {
        back.rects.clear();
        back.outline.clear();
        back.corners.clear();
        back.loupeVisible = false;
        publish();
        notifyEnded();
    }
    m_pointMoved = false;
}

// Exceptions raised inside become a result code, as the public methods that return one do not let
// them through.
int32_t __SelectionHandler::clearSelection()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    return translateExceptions([&]() -> ResultCode {
        clearLocked();
        return kResultSuccess;
    });
}

void __SelectionHandler::applyStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, int32_t kind,
                                    float lineWidth, bool keepSecond, uint32_t secondColor)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    try {
        copyCurrentToBack();
        SelectionDisplayState &back = m_records[m_back];
        // Kept because it tells whether the copied rectangles are full text boxes or have already
        // been cut down to underline strips.
        const int32_t oldKind = back.kind;
        back.loupeStyle = loupe;
        back.handlesShown = handle != kHandleStyle0;
        // The flag has to be set first, since updateHandleVisibility() does nothing while handles
        // are off.
        if (back.handlesShown) {
            updateHandleVisibility();
        } else {
            back.startHandleOnPage = false;
            back.endHandleOnPage = false;
        }
        back.lineWidth = lineWidth;
        back.color = color;
        // keepSecond set means that the given second colour is stored; otherwise the record keeps
        // the one it had.
        if (keepSecond) back.secondColor = secondColor;
        back.kind = kind;
        if (!back.rects.empty()) {
            if (kind == 1) {
                // Full boxes are cut to strips once only. A box at y 10 with height 20 and weight
                // 2 becomes a strip at y 30; a second pass would push it to 32.
                if (oldKind != 1) applyUnderline();
            } else {
                // The text boxes cannot be recovered from strips, so leaving the underline style
                // means computing them again from the positions.
                recomputeGeometry();
            }
        }
        publish();
    } catch (const std::exception &) {
        // The picture stays as published.
    }
}

void __SelectionHandler::setSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color)
{
    // Kind 0 with line width 0: a plain filled selection. Its outline gets no corners, and an
    // earlier second colour stays in the record.
    applyStyle(handle, loupe, color, 0, 0, false, 0);
}

void __SelectionHandler::setUnderlineSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color,
                                                    float weight)
{
    // Kind 1 makes the weight the height of the strips. The second colour is set to 0 only if the
    // weight is not 0; drawing this kind does not use it.
    applyStyle(handle, loupe, color, 1, weight, weight != 0, 0);
}

void __SelectionHandler::setSquircleSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, float weight)
{
    // Kind 2 keeps the full boxes. With a weight other than 0 the same colour also serves as the
    // second one.
    applyStyle(handle, loupe, color, 2, weight, weight != 0, color);
}

// Transient styles: a missing colour or width is 0.
void __SelectionHandler::setHighlightStyle(const quorsdk::__PropertyList &style)
{
    // The defaults are zeroed first, so that properties missing from the list do not bring in
    // other colours.
    HighlightStyle none;
    none.backgroundColor = none.borderColor = 0;
    HighlightStyle read = readHighlightStyle(&style, none);
    // Handle style 0 hides the handles, and drawSelection() shows no magnifier for loupe style 2.
    applyStyle(kHandleStyle0, kLoupeStyle2, read.backgroundColor, 0, read.borderWeight, true, read.borderColor);
}

void __SelectionHandler::setUnderlineStyle(const quorsdk::__PropertyList &style)
{
    UnderlineStyle read = readUnderlineStyle(&style, UnderlineStyle{0, 0});
    setUnderlineSelectionStyle(kHandleStyle0, kLoupeStyle2, read.color, read.thickness);
}

void __SelectionHandler::setSquircleStyle(const quorsdk::__PropertyList &style)
{
    RoundedSquareStyle read = readUnderlineStyle(&style, RoundedSquareStyle{0, 0});
    setSquircleSelectionStyle(kHandleStyle0, kLoupeStyle2, read.color, read.thickness);
}

void __SelectionHandler::setHighlightRanges(const quorsdk::__PositionSet &ranges)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    translateExceptions([&]() -> ResultCode {
        // The ranges are copied, so the caller may change or drop its set. They are read on each
        // recomputation, but only by a transient handler.
        m_transientRanges = std::make_shared<quorsdk::__PositionSet>(ranges);
        update();
        return kResultSuccess;
    });
}

int32_t __SelectionHandler::clearHighlights()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // Dropped before the picture is cleared, so that a later update() does not bring the
    // highlights back from them.
    m_transientRanges.reset();
    return clearSelection();
}

// Geometry.

bool __SelectionHandler::update()
{
    // Rebuilds the picture from the stored positions and publishes it. Returns whether it changed,
    // so a drag that stays within one word causes no notification.
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    copyCurrentToBack();
    SelectionDisplayState &back = m_records[m_back];
    // The loupe is for text gestures; dragging a region does not show it.
    back.loupeVisible = m_selecting.load() && !(hasSelectionLocked() && m_region.load());
    recomputeGeometry();
    updateHandleVisibility();
    // Runs after the geometry, when the rectangles are full boxes again and can be cut to strips.
    if (back.kind == 1) applyUnderline();
    return publish();
}

// Positions are compared through these whole numbers, which follow the book's order. A position
// that cannot be converted throws with the given location.
uint32_t __SelectionHandler::ordinalOf(const quorsdk::Position &position, const char *location)
{
    uint32_t out = 0;
    throwOnError(location, m_positions->getPositionIdFromPosition(position, out));
    return out;
}

void __SelectionHandler::recomputeGeometry()
{
    SelectionDisplayState &back = m_records[m_back];
    // Without a page there is nothing to measure, so the record keeps the rectangles it was copied
    // with.
    if (!m_host->hasPage()) return;
    if (!m_transient) {
        uint32_t anchorStart = ordinalOf(m_anchorStart, kLocationStartOrdinal);
        uint32_t focusEnd = ordinalOf(m_focusEnd, kLocationEndOrdinal);
        uint32_t anchorEnd = ordinalOf(m_anchorEnd, kLocationEndOrdinal);
        uint32_t focusStart = ordinalOf(m_focusStart, kLocationStartOrdinal);
        // The direction changes only when the two words do not overlap. With the anchor at 10 to
        // 14, a focus at 20 to 25 is forward, as 14 < 20, and one at 3 to 6 is backward, as 6 <
        // 10. A focus at 12 to 16 leaves the direction as it was.
        if (anchorEnd < focusStart)
            m_forward = true;
        else if (focusEnd < anchorStart)
            m_forward = false;
        back.rects.clear();
        back.startRectIndex = 0;
        back.endRectIndex = 0;
        const quorsdk::Position &from = m_forward ? m_anchorStart : m_focusStart;
        const quorsdk::Position &to = m_forward ? m_focusEnd : m_anchorEnd;
        m_host->getRangeRects(from, to, back.rects, back.startRectIndex, back.endRectIndex);
        // A region just begun may have no area yet. An empty rectangle at the touch point stands
        // in for it, so that the selection has something to publish; drawSelection() does not
        // paint a single rectangle of width 0.
        if (back.rects.empty() && m_selecting.load() && m_region.load()) {
            // The loupe point is in view coordinates and the record holds page coordinates, hence
            // the inverse transform.
            PointF at = mapPoint(inverse(m_host->getPageTransform()), m_loupePoint.x, m_loupePoint.y);
            back.rects.push_back(Rectangle(at.x, at.y, 0, 0));
        }
    } else if (m_transientRanges) {
        back.rects.clear();
        back.startRectIndex = 0;
        back.endRectIndex = 0;
        m_host->getRangeSetRects(*m_transientRanges, back.rects);
    }
    // For underlines this is left to applyUnderline(), which builds the outline from the strips
    // and not from the full boxes.
    if (back.kind != 1) rebuildOutline();
}

void __SelectionHandler::rebuildOutline()
{
    SelectionDisplayState &back = m_records[m_back];
    back.outline.clear();
    back.corners.clear();
    // Corners are collected only when there is a line to draw around the shape.
    mergeRectangleRange(back.rects, &back.outline, back.lineWidth > 0 ? &back.corners : nullptr);
}

void __SelectionHandler::applyUnderline()
{
    SelectionDisplayState &back = m_records[m_back];
    for (Rectangle &r : back.rects) {
        // Moves y to the lower edge. With a negative height y already is that edge: y 30 with
        // height -20 spans 10 to 30 and stays at 30.
        if (r.height >= 0) r.y += r.height;
        r.height = back.lineWidth;
    }
    back.outline.clear();
    back.corners.clear();
    mergeRectangleRange(back.rects, &back.outline, nullptr);
}

void __SelectionHandler::updateHandleVisibility()
{
    SelectionDisplayState &back = m_records[m_back];
    // With handles off the two flags are left alone; applyStyle() has set them to false.
    if (!back.handlesShown) return;
    // Uses the same ends as getSelection(), so the start handle sits at the first position in
    // reading order and not always at the anchor.
    back.startHandleOnPage = m_host->pageContains(m_forward ? m_anchorStart : m_focusStart);
    back.endHandleOnPage = m_host->pageContains(m_forward ? m_focusEnd : m_anchorEnd);
}

// Widens start and end to the word at start. Where there is no word it does not fail but collapses
// the range to the single position start, which a gesture can go on with.
void __SelectionHandler::snapToWord(quorsdk::IWordIterator *iterator, quorsdk::Position &start,
                                    quorsdk::Position &end)
{
    if (!iterator) {
        end = start;
        return;
    }
    quorsdk::SharedPtr<quorsdk::IWord> word;
    quorsdk::Position s, t;
    // A word is refused when neither of its ends lies in the element of the given ends: the
    // iterator has then moved on to text elsewhere. One matching end is enough, so a word split
    // over two elements is accepted.
    if (iterator->seek(start) != 0 || iterator->next(word) != 0 || !word || word->getStartPosition(s) != 0 ||
        word->getEndPosition(t) != 0 || (s.elementId != start.elementId && t.elementId != end.elementId)) {
        end = start;
        return;
    }
    start = s;
    end = t;
}

int32_t __SelectionHandler::setSelection(const quorsdk::Position &start, const quorsdk::Position &end)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    return translateExceptions([&]() -> ResultCode {
        // Where the book forbids selections across pages, both ends must be on the current page.
        // The check comes first, so a refusal leaves the old selection alone.
        if (m_multiPageMode == 1 && !(m_host->pageContains(start) && m_host->pageContains(end)))
            return kResultInvalidArgument;
        // Mixed ends, one point and one text position, are treated as text.
        m_region = isCompound(start) && isCompound(end);
        m_anchorStart = start;
        m_focusStart = end;
        // Stops the snapping below, and it stays off until startSelection() or
        // moveSelectionEdgeByWord() restores the iterator.
        if (!m_host->supportsGraphicalHighlights()) m_snapIterator = nullptr;
        if (!m_region.load()) {
            uint32_t first = ordinalOf(start, kLocationStartOrdinal);
            uint32_t last = ordinalOf(end, kLocationEndOrdinal);
            // Callers may pass the ends in either order; afterwards the anchor is the earlier one.
            if (last < first) std::swap(m_anchorStart, m_focusStart);
            // The ends are what the word snap leaves of them.
            m_anchorEnd = m_anchorStart;
            m_focusEnd = m_focusStart;
            // Each end is widened to its own word, so the selection runs from the start of the
            // first word to the end of the last.
            snapToWord(m_snapIterator, m_anchorStart, m_anchorEnd);
            snapToWord(m_snapIterator, m_focusStart, m_focusEnd);
        } else {
            PointF a = pointOf(start), b = pointOf(end);
            // Swapped only when the second point is both left of and above the first: (50,60) and
            // (10,20) change places.
            if (b.x < a.x && b.y < a.y) std::swap(m_anchorStart, m_focusStart);
            m_anchorEnd = m_anchorStart;
            m_focusEnd = m_focusStart;
        }
        m_forward = true;
        update();
        // A call during a gesture is one more change of it; outside a gesture it is a finished
        // selection of its own.
        if (m_selecting.load())
            notifyChanged();
        else
            notifyEnded();
        return kResultSuccess;
    });
}

// Leaves m_forward as it is. Callers have to set it to match, otherwise getSelection() would read
// the wrong ends.
void __SelectionHandler::swapAnchorAndFocus()
{
    std::swap(m_anchorStart, m_focusStart);
    std::swap(m_anchorEnd, m_focusEnd);
}

// Widens p to the part of its word that lies in p's own element. Needs a non-null m_snapIterator
// and, unlike snapToWord(), throws when no word is found.
void __SelectionHandler::wordExtent(quorsdk::Position &p, quorsdk::Position &end)
{
    quorsdk::SharedPtr<quorsdk::IWord> word;
    throwOnError("interface\\SelectionHandler:1138", m_snapIterator->seek(p));
    throwOnError("interface\\SelectionHandler:1139", m_snapIterator->next(word));
    if (!word) throw QuorException("interface\\SelectionHandler:1139", kResultFailure);
    quorsdk::Position s, t;
    throwOnError("interface\\SelectionHandler:1140", word->getStartPosition(s));
    throwOnError("interface\\SelectionHandler:1141", word->getEndPosition(t));
    uint32_t os = ordinalOf(s, kLocationStartOrdinal), ot = ordinalOf(t, kLocationEndOrdinal);
    uint32_t op = ordinalOf(p, kLocationStartOrdinal);
    const uint32_t id = p.elementId;
    end = p;
    // Walks forward one position at a time up to the word's end. With p at 12, the word ending at
    // 15 and 15 in another element, end becomes 14. The test o > op stops the loop if the unsigned
    // counter wraps to 0.
    for (uint32_t o = op + 1; o <= ot && o > op; ++o) {
        quorsdk::Position q;
        if (m_positions->getPositionFromPositionId(o, q) != 0 || q.elementId != id) break;
        end = q;
    }
    quorsdk::Position first = p;
    // Tests before it counts down, so it never passes the word's start and cannot wrap below 0.
    for (uint32_t o = op; o > os;) {
        --o;
        quorsdk::Position q;
        if (m_positions->getPositionFromPositionId(o, q) != 0 || q.elementId != id) break;
        first = q;
    }
    p = first;
}

ResultCode __SelectionHandler::moveSelectionEdgeByWord(bool atEnd, bool backward)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // Three different codes let the caller tell a running gesture, a missing selection and a
    // region apart.
    if (m_selecting.load()) return kResultSelectionRefused;
    if (!hasSelectionLocked()) return kResultSelectionRefused2;
    if (m_region.load()) return kResultSelectionRefused3;
    return translateExceptions([&]() -> ResultCode {
        // Put in forward order first, so that below the anchor is always the start of the
        // selection and the focus its end.
        if (!m_forward) {
            swapAnchorAndFocus();
            m_forward = true;
        }
        // Needed because touchHandle() and setSelection() may have set the iterator to null, and
        // wordExtent() uses it unchecked.
        m_snapIterator = m_wordIterator.get();
        const quorsdk::Position fixed = atEnd ? m_anchorStart : m_focusEnd;
        const uint32_t o = ordinalOf(fixed, kLocationStartOrdinal);
        quorsdk::Position g = atEnd ? m_focusEnd : m_anchorStart, h;
        // The moving edge is measured twice: g and h take the whole word, g2 and h2 only its part
        // within one element. Comparing them shows whether the word goes on in another element.
        quorsdk::Position g2 = g, h2;
        snapToWord(m_snapIterator, g, h);
        wordExtent(g2, h2);
        quorsdk::Position step;
        bool stepped = false;
        // The part reaches the word's edge on the side of travel, so the next step leads to the
        // neighbouring word. Otherwise the step goes to the rest of the same word.
        if (backward ? g2 == g : h2 == h) {
            throwOnError("interface\\SelectionHandler:1297", m_snapIterator->seek(backward ? g2 : h2));
            quorsdk::SharedPtr<quorsdk::IWord> word;
            if (backward) {
                throwOnError("interface\\SelectionHandler:1305", m_snapIterator->previous(word));
                if (!word) throw QuorException("interface\\SelectionHandler:1305", kResultFailure);
                throwOnError("interface\\SelectionHandler:1307", word->getEndPosition(step));
            } else {
                throwOnError("interface\\SelectionHandler:1300", m_snapIterator->next(word));
                // The first next() gives the word just sought, the second the one after it.
                throwOnError("interface\\SelectionHandler:1301", m_snapIterator->next(word));
                if (!word) throw QuorException("interface\\SelectionHandler:1301", kResultFailure);
                throwOnError("interface\\SelectionHandler:1307", word->getStartPosition(step));
            }
            stepped = true;
        }
        if (!stepped) {
            // One position beyond the part: a part covering 10 to 14 leads to 9 going backward and
            // to 15 going forward.
            uint32_t at = backward ? ordinalOf(g2, kLocationStartOrdinal) - 1 : ordinalOf(h2, kLocationEndOrdinal) + 1;
            throwOnError(kLocationStartOrdinal, m_positions->getPositionFromPositionId(at, step));
        }
        g2 = step;
        wordExtent(g2, h2);
        if (m_multiPageMode == 1 && !(m_host->pageContains(g2) && m_host->pageContains(h2)))
            return kResultSelectionRefused3;
        // The moving edge must not pass the fixed one. Positions are stored only after these
        // checks, so a refused step selects the same text as before.
        if (!atEnd && !backward && ordinalOf(g2, kLocationStartOrdinal) > o) return kResultFailure;
        if (atEnd && backward && ordinalOf(h2, kLocationEndOrdinal) < o) return kResultFailure;
        if (atEnd) {
            m_focusStart = g2;
            m_focusEnd = h2;
        } else {
            m_anchorStart = g2;
            m_anchorEnd = h2;
        }
        // Moving an edge is a complete action outside a gesture, so the listener hears of an end,
        // and only if the picture changed.
        if (update()) notifyEnded();
        return kResultSuccess;
    });
}

// Gestures.

uint32_t __SelectionHandler::movingHandleIcon() const
{
    const bool lite = m_liteHandles.load();
    // The moving edge is always the focus: going forward that is the end of the selection, going
    // backward its start.
    if (m_forward) return lite ? DecorationRender::kEndHandleLiteIcon : DecorationRender::kEndHandleIcon;
    return lite ? DecorationRender::kStartHandleLiteIcon : DecorationRender::kStartHandleIcon;
}

// Converts between the finger, which holds the handle's icon, and the spot in the text the handle
// points to. With reverse set it undoes the same shift.
PointF __SelectionHandler::adjustPoint(uint32_t icon, PointF point, bool reverse)
{
    if (!m_adjustForHandle) return point;
    std::shared_ptr<Icon> image = getStandardIcon(icon);
    if (!image) return point;
    double width, height, offsetX, offsetY;
    {
        // The icon is shared, and its scale is changed only to measure it. Scale, sizes and the
        // return to the old scale must therefore happen under one hold of its lock.
        std::lock_guard<std::mutex> hold(image->drawLock());
        double scale = image->getScale();
        // Icons are measured at full size at 240 dpi; at 120 dpi the scale is 0.5.
        image->setScale(m_dpi.load() / 240.0);
        width = image->getWidth();
        height = image->getHeight();
        offsetX = image->getOffsetX();
        offsetY = image->getOffsetY();
        image->setScale(scale);
    }
    // For an icon 40 wide and 40 high without offsets the shift is -20, -30: a finger at (100,100)
    // points at (80,70), and reverse turns (80,70) back into (100,100).
    const float dx = static_cast<float>(-offsetX - width * 0.5);
    const float dy = static_cast<float>(offsetY - height * 0.75);
    if (reverse) return PointF{point.x - dx, point.y - dy};
    return PointF{point.x + dx, point.y + dy};
}

int32_t __SelectionHandler::startSelection(float x, float y)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    return translateExceptions([&]() -> ResultCode {
        if (!m_host->isPageDisplayed()) return kResultNegative;
        // A second start would overwrite the anchor of the running gesture. The throw reaches the
        // caller as a result code.
        if (m_selecting.load()) throw QuorException(kLocationStartTwice, kResultFailure);
        std::shared_ptr<Settings> settings = m_host->getSettings();
        m_dpi = settings ? static_cast<float>(settings->getDpi()) : 72.0f;
        m_snapIterator = m_wordIterator.get();
        // The hit test writes straight into the anchor. The old values are kept so that a miss
        // leaves the former selection in place.
        const quorsdk::Position keptStart = m_anchorStart, keptEnd = m_anchorEnd;
        m_anchorStart = quorsdk::Position();
        m_anchorEnd = quorsdk::Position();
        setLoupePoint(PointF{x, y});
        // The radius is given in inches: 0.25 at 160 dpi is 40 units in the view.
        const float radius = m_hitRadiusInches * m_dpi.load();
        if (m_host->hitTestSelectable(x, y, radius, m_anchorStart, m_anchorEnd) != kResultSuccess) {
            m_anchorStart = keptStart;
            m_anchorEnd = keptEnd;
            return kResultNegative;
        }
        m_region = isCompound(m_anchorStart) && isCompound(m_anchorEnd);
        m_selecting = true;
        m_moved = false;
        m_forward = true;
        // A fresh selection follows the finger itself; only dragging a handle needs the icon's
        // shift.
        m_adjustForHandle = false;
        m_dragMode = kDragBottomRight;
        if (!m_region.load()) snapToWord(m_snapIterator, m_anchorStart, m_anchorEnd);
        // Anchor and focus begin as the same word, and updateSelection() then moves the focus
        // alone.
        m_focusStart = m_anchorStart;
        m_focusEnd = m_anchorEnd;
        // Published before the listener is told, so it can already read the new selection.
        update();
        notifyStarted();
        return kResultSuccess;
    });
}

ResultCode __SelectionHandler::updateSelection(float x, float y)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    return translateExceptions([&]() -> ResultCode {
        if (!m_selecting.load()) throw QuorException(kLocationNoGesture, kResultFailure);
        std::shared_ptr<Settings> settings = m_host->getSettings();
        const float width = settings && settings->width().isSet ? static_cast<float>(settings->width().value) : 0;
        const float height = settings && settings->height().isSet ? static_cast<float>(settings->height().value) : 0;
        // A finger outside the view is pulled to its border: with a width of 600, x 650 becomes
        // 600 and x -5 becomes 0.
        PointF at{std::min(std::max(x, 0.0f), width), std::min(std::max(y, 0.0f), height)};
        // Lets needsRedraw() notice that the loupe moved although the selected words, and with
        // them the picture, stayed the same.
        if (at.x != m_loupePoint.x || at.y != m_loupePoint.y) m_pointMoved = true;
        setLoupePoint(at);
        if (m_region.load()) {
            quorsdk::Position h, unused;
            // The search is limited to the element the region began in, so a region cannot spread
            // to another one. A hit that is not a point is ignored.
            if (m_host->hitTestNearest(at.x, at.y, m_anchorStart.elementId, h, unused) && isCompound(h)) {
                PointF a = pointOf(m_anchorStart), f = pointOf(m_focusEnd), p = pointOf(h);
                const uint32_t id = m_anchorStart.elementId;
                // The anchor holds the left and top edges, the focus the right and bottom ones.
                // Dragging the top right corner of (10,20)-(50,60) to (70,5) gives anchor (10,5)
                // and focus (70,60).
                switch (m_dragMode) {
                case kDragTopLeft: m_anchorStart = compoundAt(id, p.x, p.y); break;
                case kDragBottomRight: m_focusEnd = compoundAt(id, p.x, p.y); break;
                case kDragTopRight:
                    m_anchorStart = compoundAt(id, a.x, p.y);
                    m_focusEnd = compoundAt(id, p.x, f.y);
                    break;
                case kDragBottomLeft:
                    m_anchorStart = compoundAt(id, p.x, a.y);
                    m_focusEnd = compoundAt(id, f.x, p.y);
                    break;
                default: break;
                }
                // The ends of a region are single points, so start and end of each are kept equal.
                m_anchorEnd = m_anchorStart;
                m_focusStart = m_focusEnd;
            }
        } else {
            // The text is looked up where the handle points, not under the finger. The loupe is
            // moved to the same spot.
            PointF adjusted = adjustPoint(movingHandleIcon(), at, false);
            setLoupePoint(adjusted);
            quorsdk::Position s, e;
            if (m_host->hitTestNearest(adjusted.x, adjusted.y, 0, s, e)) {
                m_focusStart = s;
                m_focusEnd = e;
                snapToWord(m_snapIterator, m_focusStart, m_focusEnd);
            }
        }
        if (update()) {
            m_moved = true;
            notifyChanged();
        }
        return kResultSuccess;
    });
}

// Grows a region that is too small and returns whether it did. Region points are percentages of
// the element's size, 0 to 100, while the minimum comes in view units.
bool __SelectionHandler::enforceMinimumRegion(float minWidth, float minHeight, bool moved)
{
    if (!m_region.load()) return false;
    PointF p1 = pointOf(m_anchorStart), p2 = pointOf(m_focusEnd);
    float x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const uint32_t id = m_anchorStart.elementId;
    int32_t w = 0, h = 0;
    QuorTransform toView, zoomed;
    bool isZoomed = false;
    if (!m_host->getElementFrame(id, w, h, toView, zoomed, isZoomed) || w == 0 || h == 0) return false;
    std::shared_ptr<Settings> settings = m_host->getSettings();
    const float W = settings && settings->width().isSet ? static_cast<float>(settings->width().value) : 0;
    const float H = settings && settings->height().isSet ? static_cast<float>(settings->height().value) : 0;
    const QuorTransform fromView = inverse(toView);
    QuorTransform size = toView;
    if (moved && isZoomed) {
        QuorTransform::multiply(zoomed, fromView, size);
        if (W > H && H > 0) {
            const float aspect = static_cast<float>(w) / static_cast<float>(h);
            const float quotient = static_cast<float>(static_cast<int64_t>(W) / static_cast<int64_t>(H));
            const float s = W / (quotient > aspect ? W * aspect : H);
            minWidth *= s;
            minHeight *= s;
        }
    }
    // Two points are mapped and subtracted, so a shift in the transform cancels out and only its
    // scale acts on the size.
    const PointF origin = mapPoint(size, 0, 0), corner = mapPoint(size, minWidth, minHeight);
    // A mapped width of 50 in an element 400 wide is 12.5 percent.
    const float minW = (corner.x - origin.x) * 100.0f / static_cast<float>(w);
    const float minH = (corner.y - origin.y) * 100.0f / static_cast<float>(h);
    const PointF topLeft = mapPoint(fromView, 0, 0), bottomRight = mapPoint(fromView, W, H);
    // The limits are the part of the element within the view, also in percent, so growing does not
    // push an edge out of sight.
    const float left = std::max(0.0f, topLeft.x * 100.0f / static_cast<float>(w));
    const float right = std::min(100.0f, bottomRight.x * 100.0f / static_cast<float>(w));
    const float top = std::max(0.0f, topLeft.y * 100.0f / static_cast<float>(h));
    const float bottom = std::min(100.0f, bottomRight.y * 100.0f / static_cast<float>(h));
    const float O = std::fabs(x2 - x1), Q = std::fabs(y2 - y1);
    if (O >= minW && Q >= minH) return false;
    if (O < minW) {
        // Grows to both sides, then shifts back at a border. With limits 0 to 100, a minimum of 20
        // and a region from 95 to 99, x1 becomes 87 and x2 stops at 100; that is only 13 wide, so
        // x1 moves to 80.
        x1 = std::max(left, x1 - (minW - O) * 0.5f);
        x2 = std::min(right, x1 + minW);
        if (x2 - x1 < minW) x1 = std::max(left, x2 - minW);
    }
    if (Q < minH) {
        y1 = std::max(top, y1 - (minH - Q) * 0.5f);
        y2 = std::min(bottom, y1 + minH);
        if (y2 - y1 < minH) y1 = std::max(top, y2 - minH);
    }
    // Stored with the anchor at the top left and the focus at the bottom right, the order the
    // corner drags rely on.
    m_anchorStart = m_anchorEnd = compoundAt(id, std::min(x1, x2), std::min(y1, y2));
    m_focusStart = m_focusEnd = compoundAt(id, std::max(x1, x2), std::max(y1, y2));
    return true;
}

ResultCode __SelectionHandler::endSelection()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    return translateExceptions([&]() -> ResultCode {
        if (hasSelectionLocked() && m_region.load()) {
            PointF a = pointOf(m_anchorStart), f = pointOf(m_focusEnd);
            const uint32_t id = m_anchorStart.elementId;
            // A drag may have crossed the opposite corner. Sorting the edges makes the anchor top
            // left again before the size is checked.
            m_anchorStart = m_anchorEnd = compoundAt(id, std::min(a.x, f.x), std::min(a.y, f.y));
            m_focusStart = m_focusEnd = compoundAt(id, std::max(a.x, f.x), std::max(a.y, f.y));
            const float dpi = m_dpi.load();
            // A region that was dragged need only be a quarter inch each way. A mere tap grows to
            // 1.5 by 2 inches: 240 by 320 units at 160 dpi.
            const bool grown = m_moved ? enforceMinimumRegion(0.25f * dpi, 0.25f * dpi, true)
                                       : enforceMinimumRegion(1.5f * dpi, 2.0f * dpi, false);
            if (grown) update();
        }
        if (!m_selecting.load()) throw QuorException(kLocationEndWithout, kResultFailure);
        m_selecting = false;
        m_moved = false;
        // Copied again, since an update() above may have published and left an older record at the
        // back.
        copyCurrentToBack();
        m_records[m_back].loupeVisible = false;
        publish();
        // Sent even if nothing new was published: the end of the gesture itself is the event.
        notifyEnded();
        m_pointMoved = false;
        return kResultSuccess;
    });
}

int32_t __SelectionHandler::hitTestHandle(float x, float y)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // Switches on the icon's shift for adjustPoint() below and for the drag that may follow;
    // startSelection() switches it off again.
    m_adjustForHandle = true;
    if (!hasRects() || m_selecting.load()) return 0;
    // Read without m_publishedLock, because m_eventLock keeps out the methods that publish.
    const SelectionDisplayState &state = m_current;
    const float r = m_hitRadiusInches * m_dpi.load();
    const QuorTransform transform = m_host->getPageTransform();
    if (m_region.load()) {
        m_dragMode = kDragNone;
        Rectangle b = transform.mapRect(state.rects.front());
        const float l = std::min(b.x, b.x + b.width), rt = std::max(b.x, b.x + b.width);
        const float t = std::min(b.y, b.y + b.height), bt = std::max(b.y, b.y + b.height);
        // Clockwise from the top left. The index plus 1 is returned, and touchHandle() takes it as
        // the drag mode, so this order must match those constants.
        const PointF corners[4] = {{l, t}, {rt, t}, {rt, bt}, {l, bt}};
        int32_t best = 0;
        // Starting from the radius means that a corner farther away cannot win. The nearest corner
        // does, and of two equally near the earlier one.
        float bestDistance = r;
        for (int32_t i = 0; i < 4; ++i) {
            const float d = std::hypot(corners[i].x - x, corners[i].y - y);
            if (d < bestDistance) {
                bestDistance = d;
                best = i + 1;
            }
        }
        return best;
    }
    // A hit lies less than the radius beside the rectangle's left or right edge, and between its
    // top and bottom widened by the radius. The touch is first shifted to where the icon would
    // point.
    auto near = [&](uint32_t index, bool atRight, uint32_t icon) {
        if (index >= state.rects.size()) return false;
        Rectangle b = transform.mapRect(state.rects[index]);
        const float l = std::min(b.x, b.x + b.width), rt = std::max(b.x, b.x + b.width);
        const float t = std::min(b.y, b.y + b.height), bt = std::max(b.y, b.y + b.height);
        const PointF a = adjustPoint(icon, PointF{x, y}, false);
        return t - r < a.y && a.y < bt + r && std::fabs((atRight ? rt : l) - a.x) < r;
    };
    // The start handle is tested first and wins where the two overlap on a short selection.
    if (state.handlesShown && state.startHandleOnPage && near(state.startRectIndex, false, 0)) return kStartHandle;
    if (state.handlesShown && state.endHandleOnPage && near(state.endRectIndex, true, 1)) return kEndHandle;
    return 0;
}

void __SelectionHandler::beginHandleDrag(PointF point, int32_t which)
{
    m_selecting = true;
    setLoupePoint(adjustPoint(static_cast<uint32_t>(which), point, false));
    // The focus must be the edge that moves. If it is already on the touched side nothing changes;
    // otherwise the roles are swapped and the direction turned with them, which leaves the
    // selected range the same.
    if ((which == 1 && m_forward) || (which == 0 && !m_forward)) return;
    swapAnchorAndFocus();
    m_forward = which == 1;
}

ResultCode __SelectionHandler::touchHandle(float x, float y)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    if (!m_host->isPageDisplayed()) return kResultNegative;
    // On such a host the dragged edge follows the hit position itself without widening to whole
    // words.
    if (!m_host->supportsGraphicalHighlights()) m_snapIterator = nullptr;
    m_adjustForHandle = true;
    if (!hasRects() || m_selecting.load()) return kResultFailure;
    const int32_t h = hitTestHandle(x, y);
    if (h == kStartHandle) {
        beginHandleDrag(PointF{x, y}, 0);
    } else if (h == kEndHandle) {
        beginHandleDrag(PointF{x, y}, 1);
    } else if (h >= kDragTopLeft && h <= kDragBottomLeft) {
        // For a region the hit value names the corner, and updateSelection() moves that one.
        m_dragMode = h;
        m_selecting = true;
    } else {
        return kResultNegative;
    }
    update();
    setLoupePoint(PointF{x, y});
    notifyStarted();
    return kResultSuccess;
}

void __SelectionHandler::continueOnNewPage()
{
    // The stored loupe point already has the icon's shift in it. updateSelection() will add the
    // shift again, so it is taken out first; otherwise the edge would jump at each page turn.
    PointF p = adjustPoint(movingHandleIcon(), m_loupePoint, true);
    updateSelection(p.x, p.y);
}

// Navigation.

void __SelectionHandler::nextPage(const DocumentPage &, const DocumentPage &)
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // A drag carries on over the page turn and finds its new focus on the new page. A finished
    // selection, or a book that forbids several pages, is cleared instead.
    if (m_selecting.load() && m_multiPageMode != 1)
        continueOnNewPage();
    else
        clearSelection();
}

// Turning back is treated the same way: the direction is worked out from the positions, not from
// the turn.
void __SelectionHandler::previousPage(const DocumentPage &from, const DocumentPage &to) { nextPage(from, to); }
// Unlike turning a page, a jump ends the selection even in the middle of a drag.
void __SelectionHandler::goToPage(const DocumentPage &, const DocumentPage &) { clearSelection(); }
void __SelectionHandler::openViewer() { clearSelection(); }
void __SelectionHandler::closeViewer() { clearSelection(); }
void __SelectionHandler::goToLink(const DocumentPage &, const char *) { clearSelection(); }

void __SelectionHandler::refreshTheme()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    m_liteHandles = m_host->isDarkBackground();
    // A running gesture is given up on a change of theme; a finished selection is recomputed and
    // stays.
    if (m_selecting.load()) {
        clearSelection();
    } else if (hasRects()) {
        bool published = false;
        translateExceptions([&]() -> ResultCode {
            published = update();
            return kResultSuccess;
        });
        if (published) notifyEnded();
    }
}

void __SelectionHandler::reapplySelection()
{
    std::lock_guard<std::recursive_mutex> hold(m_eventLock);
    // Computes the rectangles again from the stored positions, for example on a changed page
    // layout. The listener is not told, as the selected text is the same.
    if (!hasRects() && !m_selecting.load()) return;
    translateExceptions([&]() -> ResultCode {
        update();
        return kResultSuccess;
    });
}

// Render thread.

bool __SelectionHandler::needsRedraw()
{
    if (!m_host->hasPage()) return false;
    // A record waiting in m_pending has not been taken by drawSelection() yet.
    if (m_pending.load() & kFresh) return true;
    const SelectionDisplayState &front = m_records[m_front];
    if (front.published) return true;
    // Asks for a redraw when only the loupe moved. The flag is used up by the question, but only
    // while the loupe is visible, as the left side is tested first.
    return front.loupeVisible && m_pointMoved.exchange(false);
}

ResultCode __SelectionHandler::drawSelection()
{
    if (!m_host->hasPage()) return kResultSuccess;
    // Swaps only when something new is waiting. Without the test a second draw would fetch back
    // the older record it had just given away.
    if (m_pending.load() & kFresh) m_front = m_pending.exchange(m_front) & kIndexMask;
    SelectionDisplayState &s = m_records[m_front];
    // A single rectangle of width 0 is skipped: it is the mark recomputeGeometry() puts in for a
    // region without area.
    if (!s.rects.empty() && (s.rects.size() > 1 || s.rects.front().width != 0)) {
        // Made at the first draw that needs it, so a handler that shows nothing creates no drawing
        // resources.
        if (!m_decorationRender) {
            m_decorationRender.reset(new DecorationRender(m_host->getSettings()));
            m_decorationRender->setCanvas(m_canvas ? m_canvas : m_host->getCanvas());
            m_decorationRender->setLiteHandles(m_liteHandles.load());
        }
        const bool underline = s.kind == 1;
        // Underlines have no second colour, so the renderer is given back the one it has.
        m_decorationRender->setColors(opaque(s.color),
                                      underline ? m_decorationRender->getSecondColor() : opaque(s.secondColor));
        m_decorationRender->setLineWidth(underline ? 0 : s.lineWidth);
        m_decorationRender->setDpi(m_dpi.load());
        // Style 2 means no magnifier. The shape is passed on only when the style changes, and
        // m_appliedLoupeStyle remembers the last one.
        if (s.loupeStyle != m_appliedLoupeStyle) {
            m_appliedLoupeStyle = s.loupeStyle;
            if (m_appliedLoupeStyle != 2) m_decorationRender->setMagnifierShape(m_appliedLoupeStyle);
        }
        try {
            m_decorationRender->drawSelection(s, m_region.load(), m_host->getPageTransform());
            if (s.loupeVisible && m_appliedLoupeStyle != 2)
                m_decorationRender->drawMagnifier(m_drawLoupeX.load(), m_drawLoupeY.load());
        } catch (const std::exception &) {
            // A picture that cannot be drawn is dropped.
        }
    }
    // Cleared even when nothing was painted or drawing failed; otherwise needsRedraw() would ask
    // for the same picture again and again.
    s.published = false;
    return kResultSuccess;
}

void __SelectionHandler::releaseDecorationRender()
{
    m_decorationRender.reset();
    // The next renderer starts without a shape, so the remembered style goes back to 2 and the
    // first draw sets the shape again.
    m_appliedLoupeStyle = 2;
}

void __SelectionHandler::setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    // Kept for a renderer made later; one that already exists gets the canvas at once.
    m_canvas = canvas;
    if (m_decorationRender) m_decorationRender->setCanvas(canvas);
}

}  // namespace quor
