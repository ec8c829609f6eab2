// The rectangles that cover a range of reading positions on a laid-out page. A plain range
// (element id and index at both ends) is turned into content pieces by the book's position
// information; each container whose position id has pieces answers the rectangles of their
// index ranges. An area range (two point positions of one element, in percent of its box)
// gives the one rectangle between the points in every container that takes point positions.
// Rectangles are mapped through the chain of container transforms into the coordinates of
// the initial transform and come out in depth-first pre-order.
//
// One algorithm, two output records (the templates exist for both): Rectangle, and RectInfo
// whose info word holds the producing container (not owned) for plain ranges and 0 for area
// rectangles.
//
// Runs on the thread that owns the page and takes no lock; it changes only the output list
// and the index outputs.
#ifndef QUOR_RENDER_CONTAINER_RANGERECTS_H
#define QUOR_RENDER_CONTAINER_RANGERECTS_H

#include <cstdint>
#include <vector>

#include "Position.h"
#include "interface/ResultCode.h"
#include "render/container/QuorTransform.h"
#include "render/structure/ClientIterator.h"

namespace quor {

class Container;

// The caller's index outputs (each may be null) and the lowest start and highest end
// position ids seen so far. The outputs are written only when both are given.
struct RangeIndexes {
    int32_t *first = nullptr;
    int32_t *last = nullptr;
    uint32_t lowestStart = 0xFFFFFFFFu;
    uint32_t highestEnd = 0;

    RangeIndexes() {}
    RangeIndexes(int32_t *f, int32_t *l) : first(f), last(l) {}
};

// The index a position value holds: the inline word (tag 0) or four owned bytes; 0 for
// anything else.
uint32_t positionIndex(const quorsdk::PositionValue &value);

// Empties out and fills it with the rectangles of the range under root. 1001 on success,
// also when no container answers (the index outputs are then left alone); 1005 when the book
// cannot convert a plain range (out stays empty). Throws QuorException with the book's code
// when the page's book has no position information or a position id cannot be found; out
// keeps what was appended. On an area range each given index output is set to 0 when out is
// not empty.
template <class R>
ResultCode collectRangeRects(const quorsdk::Position &from, const quorsdk::Position &to, const QuorTransform &initial,
                             Container *root, std::vector<R> &out, int32_t *firstIndex, int32_t *lastIndex);

// The plain-range pass over one container and its subtree; pieces map position ids to
// spans (start index, count).
template <class R>
void collectContainerRangeRects(Container *container, const quorsdk::__PositionSet &pieces,
                                const QuorTransform &inherited, std::vector<R> &out, RangeIndexes &indexes);

// The rectangles of indices first..last of one container. last is first clamped to the
// container's last position (never below first): a count from the book cannot ask a
// container for billions of indices.
template <class R>
void appendPieceRects(Container *container, const QuorTransform &transform, uint32_t first, uint32_t last,
                      std::vector<R> &out, RangeIndexes &indexes);

// The area-range pass over one container and its subtree.
template <class R>
void collectAreaRects(Container *container, const quorsdk::Position &from, const quorsdk::Position &to,
                      const QuorTransform &inherited, std::vector<R> &out);

// The rectangle between two points, mapped and appended; nothing when the x values are equal.
template <class R>
void appendAreaRect(const QuorTransform &transform, float x1, float y1, float x2, float y2, std::vector<R> &out);

}  // namespace quor

#endif
