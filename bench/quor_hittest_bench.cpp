// The nearest selectable line of a page of 5,000 lines (100 columns of 50 lines, each column
// placed by its own transform): the hit test's search with a selectable predicate beside a
// brute-force scan of the same lines, each mapped into page coordinates and measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "render/container/RenderDocPage.h"
#include "render/structure/HitTest.h"

namespace {

using quor::Container;
using quor::QuorTransform;
using quor::Rectangle;

// Both benchmarks answer the same question for the same six points: which text line lies nearest.
// Page builds the tree they share, a root with column boxes holding line boxes, and also keeps the
// lines in a flat vector. The search walks down from the root, while the scan goes through the
// vector and climbs from each line's parent to get its page position. A box's bounds are in its
// parent's coordinates, and its transform places its children. Each benchmark builds its Page
// before the timed loop.
class Box : public Container {
public:
    Box(const quor::RenderPropertyListPtr &list, Rectangle bounds, bool line, QuorTransform transform)
        : Container(list), m_bounds(bounds), m_line(line), m_transform(transform)
    {
    }
    Rectangle getHitBounds() const override { return m_bounds; }
    bool isSelectableUnit() const override { return m_line; }
    void getTransform(QuorTransform &out, int32_t) const override { out = m_transform; }

private:
    Rectangle m_bounds;
    bool m_line;
    QuorTransform m_transform;
};

struct Page {
    Page()
    {
        quor::RenderPropertyListPtr rootList = quor::__RenderPropertyList::create(nullptr);
        rootList->setProperty(quorsdk::kSym_visibility, quorsdk::PropertyValue::makeTrue());
        root = new quor::RenderDocPage(rootList);
        for (int column = 0; column < 100; ++column) {
            // Columns stand ten across and ten down: column 37 gets x = 7 * 120 = 840 and y = 3 *
            // 600 = 1800. The same offset goes into the bounds, which the root's coordinates use,
            // and into the transform, which moves the column's lines.
            float x = static_cast<float>((column % 10) * 120), y = static_cast<float>((column / 10) * 600);
            Box *box = add(root, Rectangle(x, y, 110, 590), false, QuorTransform::makeTranslate(x, y));
            for (int line = 0; line < 50; ++line)
                lines.push_back(add(box, Rectangle(0, line * 12.0f, 110, 10), true, QuorTransform::makeTranslate(0, 0)));
        }
    }
    // Only the root is deleted here; lines holds plain pointers and must not be used to delete the
    // boxes.
    ~Page() { delete root; }
    // Links the box both ways, because the scan climbs through getParent and the search descends
    // through the children. The property lists are chained in the same shape as the boxes.
    Box *add(Container *parent, Rectangle bounds, bool line, QuorTransform transform)
    {
        quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(nullptr);
        list->setParent(parent->getRenderProperties());
        Box *box = new Box(list, bounds, line, transform);
        box->setParent(parent);
        parent->addChild(box);
        return box;
    }

    quor::RenderDocPage *root;
    std::vector<Box *> lines;
};

// Points spread over the page and beside it.
const float kPoints[][2] = {{5, 5}, {600, 2999}, {1195, 5995}, {-40, 3000}, {700, 6200}, {365, 1234}};

void HitTestSearch(benchmark::State &state)
{
    Page page;
    size_t found = 0;
    for (auto _ : state) {
        for (const auto &p : kPoints) {
            // No distance limit is passed, to match the scan, which accepts the nearest line
            // however far away it is.
            quor::SelectablePredicate predicate(p[0], p[1], quor::kNoDistanceLimit);
            quor::HitListPtr hits = quor::hitTest(page.root, predicate);
            found += hits->size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * (sizeof kPoints / sizeof kPoints[0]));
}
BENCHMARK(HitTestSearch)->Unit(benchmark::kMicrosecond);

void BruteForceScan(benchmark::State &state)
{
    Page page;
    size_t found = 0;
    for (auto _ : state) {
        for (const auto &p : kPoints) {
            Container *best = nullptr;
            float bestDistance = 0;
            for (Container *line : page.lines) {
                // Each entry of lines was added as selectable, so nothing is skipped here; the
                // virtual call is still paid per line.
                if (!line->isSelectableUnit()) continue;
                QuorTransform toPage;
                line->getParent()->getTransformToAncestor(toPage, nullptr);
                Rectangle b = toPage.mapRect(line->getHitBounds());
                // Clamping the point into the rectangle gives the rectangle's closest point, and a
                // point inside clamps to itself with distance 0. For (-40, 3000) the first line of
                // the sixth row of columns gives cx = 0 and cy = 3000, so d = 1600. Squared
                // distances order the same way as real ones, which saves the root.
                float cx = std::min(std::max(p[0], b.x), b.x + b.width);
                float cy = std::min(std::max(p[1], b.y), b.y + b.height);
                float d = (p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy);
                // The test of best lets the first line in, since bestDistance starts at 0. On a
                // tie the later line wins: (600, 2999) is 1 away from a line ending at 2998 and
                // from one starting at 3000, and the second is kept.
                if (!best || d <= bestDistance) {
                    best = line;
                    bestDistance = d;
                }
            }
            found += best ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * (sizeof kPoints / sizeof kPoints[0]));
}
BENCHMARK(BruteForceScan)->Unit(benchmark::kMicrosecond);

}  // namespace
