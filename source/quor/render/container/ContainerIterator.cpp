#include "render/container/ContainerIterator.h"

#include <algorithm>

#include "render/container/Container.h"

namespace quor {

namespace {

// A walk deeper than this treats the container as a leaf: a tree corrupted into a cycle
// then ends instead of growing the stack without bound.
const size_t kMaxDepth = size_t(1) << 16;

// The index of the first visible child at or after from; -1 when a null entry or the end
// comes first.
inline int64_t findVisibleChild(const Container &parent, size_t from)
{
    const std::vector<Container *> &children = parent.getChildren();
    for (size_t i = from; i < children.size(); ++i) {
        const Container *child = children[i];
        if (!child) return -1;
        if (child->isVisible()) return static_cast<int64_t>(i);
    }
    return -1;
}

// How many of the following siblings a descent asks the cache for: they are walked after
// the child's subtree, and a walk that waits for each container in turn pays every miss.
const size_t kPrefetchedSiblings = 16;

__attribute__((always_inline)) inline void prefetchSiblings(const std::vector<Container *> &children, size_t from)
{
    const size_t end = std::min(children.size(), from + kPrefetchedSiblings);
    for (size_t i = from; i < end; ++i)
        if (children[i]) children[i]->prefetchWalkFields();
}

}  // namespace

std::shared_ptr<ContainerIterator> ContainerIteratorImpl::create(Container *start, const std::shared_ptr<Container> &owner)
{
    return std::shared_ptr<ContainerIterator>(new ContainerIteratorImpl(start ? start : owner.get(), owner));
}

ContainerIteratorImpl::ContainerIteratorImpl(Container *root, const std::shared_ptr<Container> &owner)
    : m_root(root), m_owner(owner)
{
    if (!m_root) return;
    m_stack.reserve(32);
    m_current = m_root;
    descend(m_root, 0);
    m_first = m_stack.back().first;
}

inline void ContainerIteratorImpl::descend(Container *container, uint32_t index)
{
    m_stack.emplace_back(container, index);
    descendBelow(container);
}

void ContainerIteratorImpl::descendBelow(Container *container)
{
    while (m_stack.size() < kMaxDepth) {
        const std::vector<Container *> &children = container->getChildren();
        prefetchSiblings(children, 1);
        const int64_t child = findVisibleChild(*container, 0);
        if (child < 0) return;
        container = children[static_cast<size_t>(child)];
        m_stack.emplace_back(container, static_cast<uint32_t>(child));
    }
}

__attribute__((always_inline)) inline void ContainerIteratorImpl::prefetchNextStep() const
{
    // The next step leaves the top for its next sibling and descends from there; the
    // window of siblings asked for at the descent moves on by one.
    const size_t size = m_stack.size();
    if (size < 2) return;
    const std::vector<Container *> &siblings = m_stack[size - 2].first->getChildren();
    const size_t next = static_cast<size_t>(m_stack[size - 1].second) + 1;
    if (next >= siblings.size() || !siblings[next]) return;
    // The window asked for the fields of the next siblings a few siblings back: their
    // children lists are known by now.
    siblings[next]->prefetchWalkFields();
    __builtin_prefetch(siblings[next]->getChildren().data());
    if (next + 1 < siblings.size() && siblings[next + 1]) __builtin_prefetch(siblings[next + 1]->getChildren().data());
    const size_t ahead = next + kPrefetchedSiblings - 1;
    if (ahead < siblings.size() && siblings[ahead]) siblings[ahead]->prefetchWalkFields();
}

__attribute__((always_inline)) inline ContentNodePtr ContainerIteratorImpl::nodeOver(Container *container)
{
    // Nobody else holds the last node, and nobody can reach it: it is pointed elsewhere
    // rather than made again.
    if (m_node.use_count() == 1) {
        m_nodeImpl->retarget(container);
        return m_node;
    }
    return newNodeOver(container);
}

ContentNodePtr ContainerIteratorImpl::newNodeOver(Container *container)
{
    std::shared_ptr<ContentNodeImpl> made = std::make_shared<ContentNodeImpl>(ContentNodeImpl::Made(), container, m_owner);
    m_nodeImpl = made.get();
    m_node = std::move(made);
    return m_node;
}

inline ContentNodePtr ContainerIteratorImpl::handOut(Container *container)
{
    m_current = container;
    m_started = true;
    return nodeOver(container);
}

ContentNodePtr ContainerIteratorImpl::detached()
{
    m_current = nullptr;
    return nodeOver(nullptr);
}

ContentNodePtr ContainerIteratorImpl::next()
{
    if (m_stack.empty()) return detached();
    if (!m_started) return handOut(m_stack.back().first);
    Container *top = m_stack.back().first;
    uint32_t index = m_stack.back().second;
    if (top == m_root) return detached();
    // Below the top lies its parent: the root is the bottom entry.
    Container *parent = m_stack[m_stack.size() - 2].first;
    const int64_t sibling = findVisibleChild(*parent, static_cast<size_t>(index) + 1);
    if (sibling < 0) {
        m_stack.pop_back();
    } else {
        // The sibling takes the place of the entry it follows; only one with children is
        // descended.
        Container *following = parent->getChildren()[static_cast<size_t>(sibling)];
        m_stack.back() = std::make_pair(following, static_cast<uint32_t>(sibling));
        if (!following->getChildren().empty()) descendBelow(following);
    }
    prefetchNextStep();
    return handOut(m_stack.back().first);
}

ContentNodePtr ContainerIteratorImpl::previous()
{
    if (m_stack.empty()) return detached();
    if (!m_started) return handOut(m_stack.back().first);
    Container *top = m_stack.back().first;
    if (top == m_first) return detached();
    const std::vector<Container *> &children = top->getChildren();
    if (!children.empty() && children.back() && m_stack.size() < kMaxDepth) {
        m_stack.emplace_back(children.back(), static_cast<uint32_t>(children.size() - 1));
        return handOut(m_stack.back().first);
    }
    while (m_stack.back().second == 0) {
        m_stack.pop_back();
        if (m_stack.empty()) return detached();
    }
    std::pair<Container *, uint32_t> entry = m_stack.back();
    m_stack.pop_back();
    // The bottom entry is the root: nothing precedes it inside the walk.
    if (m_stack.empty()) return detached();
    const std::vector<Container *> &siblings = m_stack.back().first->getChildren();
    if (entry.second > siblings.size() || !siblings[entry.second - 1]) return detached();
    Container *sibling = siblings[entry.second - 1];
    m_stack.emplace_back(sibling, entry.second - 1);
    return handOut(sibling);
}

ContentNodePtr ContainerIteratorImpl::nextOfKind(uint32_t kind)
{
    for (;;) {
        ContentNodePtr node = next();
        if (node->isNull() || node->getKind() == kind) return node;
    }
}

ContentNodePtr ContainerIteratorImpl::previousOfKind(uint32_t kind)
{
    for (;;) {
        ContentNodePtr node = previous();
        if (node->isNull() || node->getKind() == kind) return node;
    }
}

ContentNodePtr ContainerIteratorImpl::first()
{
    if (!m_root) return nodeOver(nullptr);
    if (!m_stack.empty() && m_stack.back().first == m_first) {
        m_current = m_first;
        return nodeOver(m_first);
    }
    m_stack.clear();
    descend(m_root, 0);
    m_current = m_stack.back().first;
    return nodeOver(m_current);
}

ContentNodePtr ContainerIteratorImpl::last()
{
    if (!m_root) return nodeOver(nullptr);
    while (!m_stack.empty() && m_stack.back().first != m_root) m_stack.pop_back();
    if (m_stack.empty()) m_stack.emplace_back(m_root, 0);
    m_current = m_root;
    return nodeOver(m_root);
}

}  // namespace quor
