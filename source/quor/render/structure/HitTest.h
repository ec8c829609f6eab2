// Hit tests over the container tree of a laid-out page. The search walks the tree depth
// first with a predicate that decides which containers it keeps, whether to enter a
// container's children, how a child's results join the list, and how its query (a point
// or a rectangle) moves between the coordinates of a container and its children. The
// position operations turn a result list into reading positions.
//
// A container's hit bounds are in its parent's coordinates; entering a container applies
// the inverse of its transform to the query, leaving applies the transform again.
#ifndef QUOR_RENDER_STRUCTURE_HITTEST_H
#define QUOR_RENDER_STRUCTURE_HITTEST_H

#include <memory>
#include <vector>

#include "Position.h"
#include "interface/ResultCode.h"
#include "render/container/Container.h"
#include "render/container/QuorTransform.h"

namespace quorsdk {
class IBookPositionInfo;
}

namespace quor {

class DocumentPage;

typedef std::vector<Container *> HitList;
typedef std::shared_ptr<HitList> HitListPtr;

// The largest float: a maximum distance without limit.
extern const float kNoDistanceLimit;

class IHitTestPredicate {
public:
    virtual ~IHitTestPredicate() {}
    virtual bool accept(Container *container);
    virtual bool descend(Container *container);
    virtual Rectangle getBounds(Container *container);
    virtual HitListPtr merge(const HitListPtr &list, const HitListPtr &childList) = 0;
    virtual HitListPtr createResultList();
    virtual void addResult(const HitListPtr &list, Container *container);
    // Moves the working query by the transform.
    virtual void transform(const QuorTransform &t) = 0;

    // Into the container's space (it becomes the current container) and back out.
    void enter(Container *container);
    void leave();

    Container *current = nullptr;
    // From the current container's coordinates into those of the query: the placements of
    // the containers entered.
    QuorTransform toQuery;

private:
    std::vector<QuorTransform> outerToQuery;
};

class IHitTestPointPredicate : public IHitTestPredicate {
public:
    IHitTestPointPredicate(float x, float y) : pointX(x), pointY(y), workX(x), workY(y) {}

    float pointX, pointY;
    float workX, workY;
};

// Keeps the container nearest to the point within the maximum distance, measured in the
// query's coordinates whatever the containers entered turn, skew or scale; of equally near
// ones the last visited (so, of nested ones, the deepest).
class ClosestPointPredicate : public IHitTestPointPredicate {
public:
    ClosestPointPredicate(float x, float y, float maxDistance);

    bool accept(Container *container) override;
    // The last non-empty child list replaces the list.
    HitListPtr merge(const HitListPtr &list, const HitListPtr &childList) override;
    // Also moves the best point; the best distance stays in the query's units.
    void transform(const QuorTransform &t) override;
    // The placements the search went through (those of the base that runs it).
    virtual const QuorTransform &placement() { return toQuery; }

    double maxDistanceSquared;
    float bestX = 0;
    float bestY = 0;
    double bestDistanceSquared;
};

class SameContainerPredicate : public ClosestPointPredicate {
public:
    SameContainerPredicate(float x, float y, float maxDistance, uint32_t positionId)
        : ClosestPointPredicate(x, y, maxDistance), positionId(positionId)
    {
    }
    bool accept(Container *container) override;

    uint32_t positionId;
};

// Selectable units (text lines).
class SelectablePredicate : public ClosestPointPredicate {
public:
    using ClosestPointPredicate::ClosestPointPredicate;
    bool accept(Container *container) override;
};

// Containers that take point positions (scale-to-fit containers).
class SupportsGHLPredicate : public ClosestPointPredicate {
public:
    using ClosestPointPredicate::ClosestPointPredicate;
    bool accept(Container *container) override;
};

// Scale-to-fit containers; the search does not enter them.
class IsScale2FitContainerPredicate : public ClosestPointPredicate {
public:
    using ClosestPointPredicate::ClosestPointPredicate;
    bool accept(Container *container) override;
    bool descend(Container *container) override;
};

class IHitTestRectPredicate : public IHitTestPredicate {
public:
    explicit IHitTestRectPredicate(const Rectangle &rect) : rect(rect), work(rect) {}
    // The rectangle spanned by the two moved corners.
    void transform(const QuorTransform &t) override;

    Rectangle rect;
    Rectangle work;
};

// Selectable units that overlap the rectangle enough on both axes; all are kept, in tree
// order.
class HitTestRectOverlapPredicate : public IHitTestRectPredicate {
public:
    HitTestRectOverlapPredicate(const Rectangle &rect, float minOverlapX, float minOverlapY)
        : IHitTestRectPredicate(rect), minOverlapX(minOverlapX), minOverlapY(minOverlapY)
    {
    }
    bool accept(Container *container) override;
    HitListPtr merge(const HitListPtr &list, const HitListPtr &childList) override;
    virtual bool isOverlapEnough(float overlapX, float overlapY);

    float minOverlapX;
    float minOverlapY;
};

// A line under the point: its bounds moved down by a fraction of its height must overlap
// the rectangle and be the nearest to the point. The search runs on its first base.
class UnderlineOverlapPredicate : public HitTestRectOverlapPredicate, public ClosestPointPredicate {
public:
    UnderlineOverlapPredicate(float x, float y, const Rectangle &rect, float minOverlapX, float underlineOffset);

    bool accept(Container *container) override;
    bool descend(Container *) override { return true; }
    Rectangle getBounds(Container *container) override;
    HitListPtr merge(const HitListPtr &list, const HitListPtr &childList) override;
    // At least the minimum across and some overlap at all down: a band that only touches the
    // rectangle is not under it.
    bool isOverlapEnough(float overlapX, float overlapY) override;
    HitListPtr createResultList() override { return HitTestRectOverlapPredicate::createResultList(); }
    void addResult(const HitListPtr &list, Container *container) override
    {
        HitTestRectOverlapPredicate::addResult(list, container);
    }
    void transform(const QuorTransform &t) override;
    const QuorTransform &placement() override { return HitTestRectOverlapPredicate::toQuery; }

    IHitTestPredicate &search() { return static_cast<HitTestRectOverlapPredicate &>(*this); }

    float underlineOffset;
};

// The search; a null container gives the empty list. It does not descend below
// Container::kMaxSearchDepth levels.
HitListPtr hitTest(Container *container, IHitTestPredicate &predicate);

// The overlap ratio of two rectangles along one axis (a: a container's bounds, b: the query).
float overlapX(const Rectangle &a, const Rectangle &b);
float overlapY(const Rectangle &a, const Rectangle &b);

// The positions at a point of the page in the first container of the list: 1001, or 1005
// for an empty list.
ResultCode getPositionAtPoint(float x, float y, const HitListPtr &list, quorsdk::Position &start,
                              quorsdk::Position &end);
// The containers of the list whose first position comes first and whose last comes last in
// reading order; false for an empty list or a position the map does not know.
bool getFirstAndLastInReadingOrder(const HitListPtr &list, quorsdk::IBookPositionInfo *map, Container *&first,
                                   Container *&last);
// The range from the rectangle's top-left corner to its bottom-right corner: 1001 when both
// ends have positions on the page, in order; else 1005.
ResultCode getPositionRangeInRect(const Rectangle &rect, const HitListPtr &list, quorsdk::IBookPositionInfo *map,
                                  const DocumentPage &page, quorsdk::Position &start, quorsdk::Position &end);

}  // namespace quor

#endif
