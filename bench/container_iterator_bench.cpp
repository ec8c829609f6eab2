// A 100,000-container tree walked in post-order by the container iterator, which hands out
// a content node per container, beside a plain recursive post-order walk of the same tree.
// Argument 0: each container under a random earlier one; 1: made in layout order.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "render/container/Container.h"
#include "render/container/ContainerIterator.h"

namespace {

const int kContainers = 100000;

class Node : public quor::Container {
public:
    void adopt(Node *child)
    {
        m_children.push_back(child);
        child->m_parent = this;
    }
};

// Each container under a random earlier one: scattered in memory against the walk order.
std::shared_ptr<quor::Container> makeTree()
{
    std::mt19937 rng(7);
    std::shared_ptr<Node> root = std::make_shared<Node>();
    std::vector<Node *> all{root.get()};
    all.reserve(kContainers);
    while (static_cast<int>(all.size()) < kContainers) {
        Node *parent = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
        Node *child = new Node;
        parent->adopt(child);
        all.push_back(child);
    }
    return root;
}

// As layout makes them: a parent before its children, 10 children a level, five levels
// (111,111 containers).
void grow(Node &parent, int level)
{
    if (level == 5) return;
    for (int i = 0; i < 10; ++i) {
        Node *child = new Node;
        parent.adopt(child);
        grow(*child, level + 1);
    }
}

std::shared_ptr<quor::Container> makeLaidOutTree()
{
    std::shared_ptr<Node> root = std::make_shared<Node>();
    grow(*root, 0);
    return root;
}

const std::shared_ptr<quor::Container> &tree(int64_t shape)
{
    static std::shared_ptr<quor::Container> scattered = makeTree();
    static std::shared_ptr<quor::Container> laidOut = makeLaidOutTree();
    return shape ? laidOut : scattered;
}

void walk(const quor::Container &container, int64_t &count)
{
    for (const quor::Container *child : container.getChildren())
        if (child && child->isVisible()) walk(*child, count);
    ++count;
}

void BM_ContainerIteratorNext(benchmark::State &state)
{
    const std::shared_ptr<quor::Container> &root = tree(state.range(0));
    int64_t count = 0;
    for (auto _ : state) {
        std::shared_ptr<quor::ContainerIterator> it = quor::ContainerIteratorImpl::create(nullptr, root);
        count = 0;
        while (!it->next()->isNull()) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ContainerIteratorNext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RecursivePostOrderWalk(benchmark::State &state)
{
    const std::shared_ptr<quor::Container> &root = tree(state.range(0));
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        walk(*root, count);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecursivePostOrderWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
