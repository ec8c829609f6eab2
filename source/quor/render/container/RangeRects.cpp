/*
 * Turns a range of positions into rectangles in the coordinates the initial transform leads to.
 * Two point positions are read as the corners of an area; any other range is split by the book's
 * position information into pieces per element. Either way the container tree is walked from the
 * root, each container adding its own transform to the inherited one before its children are
 * visited, so rectangles come out in tree order. Because that need not be position order, the
 * first and last indexes are tracked by position id.
 */
#include "render/container/RangeRects.h"

#include <algorithm>
#include <utility>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "interface/QuorException.h"
#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"

namespace quor {

using quorsdk::Position;

namespace {

const uint32_t kTextLineKind = 10;

// Lets the same walk fill either a plain rectangle list or one that also notes which container
// produced each rectangle. A new record type needs its own specialization.
template <class R>
R record(const Rectangle &rect, const Container *producer);
template <>
Rectangle record<Rectangle>(const Rectangle &rect, const Container *)
{
    return rect;
}
template <>
RectInfo record<RectInfo>(const Rectangle &rect, const Container *producer)
{
    return RectInfo(rect, reinterpret_cast<std::uintptr_t>(producer));
}

// The position information of the book of the container's page; a page without a book counts
// as a book without position information (1).
quorsdk::SharedPtr<quorsdk::IBookPositionInfo> positionInfoOf(Container *container, const char *location)
{
    RenderDocPage *page = container->getPage();
    quorsdk::IDigitalBook *book = page ? page->getBook() : nullptr;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    int code = book ? book->getBookPositionInfo(info) : 1;
    // Success without an object is turned into an error, because callers use the result without
    // testing it.
    if (code == 0 && !info) code = 1;
    throwOnError(location, code);
    return info;
}

uint32_t positionIdOf(quorsdk::IBookPositionInfo &info, uint32_t elementId, uint32_t index, const char *location)
{
    Position position;
    position.elementId = elementId;
    position.value.kind = quorsdk::PositionValue::kOffset;
    position.value.tagged.setWord(index);
    uint32_t id = 0;
    throwOnError(location, info.getPositionIdFromPosition(position, id));
    return id;
}

uint32_t firstIndexOf(const Container &container)
{
    Position p;
    container.getFirstPosition(p);
    return positionIndex(p.value);
}

uint32_t lastIndexOf(const Container &container)
{
    Position p;
    container.getLastPosition(p);
    return positionIndex(p.value);
}

// The point of a point position in percent; 0, 0 when it holds no point.
void percentPoint(const Position &position, double &x, double &y)
{
    x = 0;
    y = 0;
    quorsdk::getPoint(position.value, x, y);
}

QuorTransform combined(const Container &container, const QuorTransform &inherited)
{
    QuorTransform own;
    container.getTransform(own, 1);
    QuorTransform result;
    // The container's own transform applies first, then the inherited one, which leads from its
    // parent outwards.
    QuorTransform::multiply(inherited, own, result);
    return result;
}

}  // namespace

uint32_t positionIndex(const quorsdk::PositionValue &value)
{
    // A value without a word reads as 0, so callers cannot tell it from a real index 0.
    uint32_t word = 0;
    return quorsdk::valueWord(value, word) ? word : 0;
}

template <class R>
ResultCode collectRangeRects(const Position &from, const Position &to, const QuorTransform &initial, Container *root,
                             std::vector<R> &out, int32_t *firstIndex, int32_t *lastIndex)
{
    out.clear();
    if (!root) return kResultSuccess;
    if (from.value.kind == quorsdk::PositionValue::kPair && to.value.kind == quorsdk::PositionValue::kPair) {
        collectAreaRects(root, from, to, initial, out);
        // When the area gives no rectangle, the caller's index values stay as they were.
        if (!out.empty()) {
            if (firstIndex) *firstIndex = 0;
            if (lastIndex) *lastIndex = 0;
        }
        return kResultSuccess;
    }
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfoOf(root, "render\\container\\Container:1092");
    quorsdk::__PositionSet pieces;
    // A range the book cannot split is reported as a result code, whereas missing position
    // information goes through throwOnError.
    if (info->getPositionSetForRange(from, to, pieces) != 0) return kResultFailure;
    RangeIndexes indexes(firstIndex, lastIndex);
    collectContainerRangeRects(root, pieces, initial, out, indexes);
    return kResultSuccess;
}

template <class R>
void collectContainerRangeRects(Container *container, const quorsdk::__PositionSet &pieces,
                                const QuorTransform &inherited, std::vector<R> &out, RangeIndexes &indexes)
{
    QuorTransform transform = combined(*container, inherited);
    if (container->hasContentRects()) {
        auto range = pieces.spansOf(container->getId());
        for (auto it = range.first; it != range.second; ++it) {
            uint32_t count = positionIndex(it->second.extent);
            // Without this skip the subtraction below would step back before the start, or wrap
            // around when the start is 0.
            if (count == 0) continue;  // an empty piece
            uint32_t first = positionIndex(it->second.start.value);
            // Both ends are inclusive: start 5 with extent 3 covers 5 to 7.
            uint32_t last = first + count - 1;
            if (first > last) std::swap(first, last);
            appendPieceRects(container, transform, first, last, out, indexes);
        }
    }
    if (container->getKind() == kTextLineKind) {
        for (Container *child : container->getChildren()) {
            uint32_t anchor = 0;
            if (!container->findInlineAnchor(child->getId(), anchor)) continue;
            auto range = pieces.spansOf(child->getId());
            // A child set inline in the line is represented there by one anchor index. If the
            // range touches the child at all, the line's rectangle for that index is added once,
            // however many spans the child has. The recursion below still visits the child for its
            // own rectangles.
            if (range.first != range.second) appendPieceRects(container, transform, anchor, anchor, out, indexes);
        }
    }
    for (Container *child : container->getChildren()) collectContainerRangeRects(child, pieces, transform, out, indexes);
}

template <class R>
void appendPieceRects(Container *container, const QuorTransform &transform, uint32_t first, uint32_t last,
                      std::vector<R> &out, RangeIndexes &indexes)
{
    // Cuts the end back to the container's last index, but never below first. With a container
    // ending at 40, 3 to 900 becomes 3 to 40, and 50 to 60 becomes 50 to 50.
    last = std::min(last, std::max(first, lastIndexOf(*container)));
    std::vector<Rectangle> rects;
    container->getContentRects(static_cast<int32_t>(first), static_cast<int32_t>(last), rects);
    size_t appended = 0;
    for (const Rectangle &rect : rects) {
        if (rect.width == 0) continue;
        out.push_back(record<R>(transform.mapRect(rect), container));
        ++appended;
    }
    // The id lookups below can throw, so they are made only when the caller wants both indexes and
    // this piece added something.
    if (!indexes.first || !indexes.last || appended == 0) return;

    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfoOf(container, "render\\container\\Container:2951");
    // An index has meaning only within its own element, so pieces of different containers are
    // compared by the book's position ids.
    uint32_t startId = positionIdOf(*info, container->getId(), std::max(first, firstIndexOf(*container)),
                                    "render\\container\\Container:2953");
    uint32_t endId = positionIdOf(*info, container->getId(), std::min(last, lastIndexOf(*container)),
                                  "render\\container\\Container:2954");
    // If out held 4 rectangles and this piece added 3, its first is 7 - 3 = 4 and its last is 6.
    // The comparisons are strict, so on equal ids the piece found earlier keeps its place.
    if (startId < indexes.lowestStart) {
        *indexes.first = static_cast<int32_t>(out.size() - appended);
        indexes.lowestStart = startId;
    }
    if (endId > indexes.highestEnd) {
        *indexes.last = static_cast<int32_t>(out.size() - 1);
        indexes.highestEnd = endId;
    }
}

template <class R>
void collectAreaRects(Container *container, const Position &from, const Position &to, const QuorTransform &inherited,
                      std::vector<R> &out)
{
    QuorTransform transform = combined(*container, inherited);
    // Both points must name the same element, since their percentages are taken of one and the
    // same box.
    if (container->acceptsPointPositions() && from.value.kind == quorsdk::PositionValue::kPair &&
        to.value.kind == quorsdk::PositionValue::kPair && from.elementId == to.elementId) {
        double fx, fy, tx, ty;
        percentPoint(from, fx, fy);
        percentPoint(to, tx, ty);
        long double width = container->getPointBoxWidth();
        long double height = container->getPointBoxHeight();
        // In a box 400 wide, 25 and 75 percent give x1 = 100 and x2 = 300.
        float x1 = static_cast<float>(width * (fx / 100.0L));
        float y1 = static_cast<float>(height * (fy / 100.0L));
        float x2 = static_cast<float>(width * (tx / 100.0L));
        float y2 = static_cast<float>(height * (ty / 100.0L));
        appendAreaRect(transform, x1, y1, x2, y2, out);
    }
    for (Container *child : container->getChildren()) collectAreaRects(child, from, to, transform, out);
}

template <class R>
void appendAreaRect(const QuorTransform &transform, float x1, float y1, float x2, float y2, std::vector<R> &out)
{
    // The corners may come in either order: x1 = 300 and x2 = 100 give left 100 and width 200.
    float left = std::min(x1, x2);
    float width = std::max(x1, x2) - left;
    float top = std::min(y1, y2);
    float height = std::max(y1, y2) - top;
    if (width == 0) return;
    // Area rectangles are recorded without a producer.
    out.push_back(record<R>(transform.mapRect(Rectangle(left, top, width, height)), nullptr));
}

// The templates are defined in this source file, so other files can link only against the record
// types instantiated here. A changed signature above must be changed in this list as well.
#define QUOR_RANGE_RECTS_INSTANCES(R)                                                                             \
    template ResultCode collectRangeRects(const Position &, const Position &, const QuorTransform &, Container *,    \
                                          std::vector<R> &, int32_t *, int32_t *);                                 \
    template void collectContainerRangeRects(Container *, const quorsdk::__PositionSet &, const QuorTransform &,    \
                                             std::vector<R> &, RangeIndexes &);                                    \
    template void appendPieceRects(Container *, const QuorTransform &, uint32_t, uint32_t, std::vector<R> &,        \
                                   RangeIndexes &);                                                                \
    template void collectAreaRects(Container *, const Position &, const Position &, const QuorTransform &,          \
                                   std::vector<R> &);                                                              \
    template void appendAreaRect(const QuorTransform &, float, float, float, float, std::vector<R> &);

QUOR_RANGE_RECTS_INSTANCES(Rectangle)
QUOR_RANGE_RECTS_INSTANCES(RectInfo)

}  // namespace quor
