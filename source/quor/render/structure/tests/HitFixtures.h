// Containers with chosen hit bounds, transforms and positions, for hit tests and the
// view's queries, and a position map that orders element ids.
#ifndef QUOR_STRUCTURE_TESTS_HITFIXTURES_H
#define QUOR_STRUCTURE_TESTS_HITFIXTURES_H

#include <memory>
#include <set>

#include "BookPositionInfo.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/HitTest.h"
#include "services/testing/FakePositionInfo.h"
#include "services/testing/TreeBuilder.h"

namespace hit_test {

using quor::testing::TreeBuilder;

inline TreeBuilder::Property visible(bool on = true)
{
    return {quorsdk::kSym_visibility, on ? quorsdk::PropertyValue::makeTrue() : quorsdk::PropertyValue::makeFalse()};
}

// A box hit over its bounds (in its parent's coordinates), placed by its transform; a
// line is a selectable unit whose positions are its id with offsets 0 (first) and 9
// (last); a position at a point is the x value truncated, unless none is set.
class Box : public quor::testing::TestContainer {
public:
    Box(const quor::RenderPropertyListPtr &properties, quor::Rectangle bounds, bool line = false)
        : TestContainer(properties, line ? 10 : 0), bounds(bounds), line(line)
    {
    }
    quor::Rectangle getHitBounds() const override { return bounds; }
    bool isSelectableUnit() const override { return line; }
    bool acceptsPointPositions() const override { return pointPositions; }
    void getTransform(quor::QuorTransform &out, int32_t) const override { out = transform; }
    bool findPositionAt(const quor::PointF &point, quorsdk::Position &out) const override
    {
        if (!answersPoints) return false;
        lastPoint = point;
        out = at(static_cast<uint32_t>(point.x / pointScale));
        return true;
    }
    void getFirstPosition(quorsdk::Position &out) const override { out = at(0); }
    void getLastPosition(quorsdk::Position &out) const override { out = at(9); }
    quorsdk::Position at(uint32_t offset) const
    {
        quorsdk::Position p;
        p.elementId = getId();
        p.value.tagged.setWord(offset);
        return p;
    }

    quor::Rectangle bounds;
    bool line;
    bool pointPositions = false;
    bool answersPoints = true;
    float pointScale = 1;
    // Characters of this width along the line, when set: the line has content rectangles.
    float charWidth = 0;
    bool hasContentRects() const override { return charWidth > 0; }
    void getContentRects(int32_t first, int32_t last, std::vector<quor::Rectangle> &out) override
    {
        for (int32_t i = first; i <= last; ++i) out.push_back(quor::Rectangle(i * charWidth, 0, charWidth, bounds.height));
    }
    quor::QuorTransform transform;
    mutable quor::PointF lastPoint;
};

// A page root that is visible, with a box under it per call.
struct Tree {
    Tree() : root(TreeBuilder::add<quor::RenderDocPage>(nullptr, {visible()})) {}
    ~Tree() { delete root; }
    Box *add(quor::Container *parent, quor::Rectangle bounds, bool line = true, uint32_t id = 0,
             std::initializer_list<TreeBuilder::Property> properties = {})
    {
        Box *box = TreeBuilder::add<Box>(parent ? parent : root, properties, bounds, line);
        box->setId(id);
        return box;
    }
    quor::RenderDocPage *root;
};

// Element ids are their places in reading order; the ids listed in missing are unknown.
class OrderMap : public quor::testing::ElementPositionInfo {
public:
    int getPositionIdFromPosition(quorsdk::Position position, uint32_t &out) override
    {
        if (missing.count(position.elementId)) return 5;
        out = position.elementId;
        return 0;
    }
    // One span from the start to the end of one element.
    int getPositionSetForRange(const quorsdk::Position &from, const quorsdk::Position &to,
                               quorsdk::__PositionSet &out) override
    {
        uint32_t a = 0, b = 0;
        if (from.elementId != to.elementId || !quorsdk::valueWord(from.value, a) || !quorsdk::valueWord(to.value, b))
            return 10;
        quorsdk::PositionSpan span;
        span.start = from;
        span.extent.tagged.setWord(b - a + 1);
        out.add(span);
        return 0;
    }
    std::set<uint32_t> missing;
};

}  // namespace hit_test

#endif
