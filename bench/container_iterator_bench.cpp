// A 100,000-container tree (each container under a random earlier one) walked in post-order
// by the container iterator, which hands out a content node per container, beside a plain
// recursive post-order walk of the same tree.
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

const std::shared_ptr<quor::Container> &tree()
{
    static std::shared_ptr<quor::Container> root = makeTree();
    return root;
}

void walk(const quor::Container &container, int64_t &count)
{
    for (const quor::Container *child : container.getChildren())
        if (child && child->isVisible()) walk(*child, count);
    ++count;
}

void BM_ContainerIteratorNext(benchmark::State &state)
{
    const std::shared_ptr<quor::Container> &root = tree();
    for (auto _ : state) {
        std::shared_ptr<quor::ContainerIterator> it = quor::ContainerIteratorImpl::create(nullptr, root);
        int64_t count = 0;
        while (!it->next()->isNull()) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kContainers);
}
BENCHMARK(BM_ContainerIteratorNext)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RecursivePostOrderWalk(benchmark::State &state)
{
    const std::shared_ptr<quor::Container> &root = tree();
    for (auto _ : state) {
        int64_t count = 0;
        walk(*root, count);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kContainers);
}
BENCHMARK(BM_RecursivePostOrderWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
