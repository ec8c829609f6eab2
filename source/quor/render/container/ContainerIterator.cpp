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
    m_saved.reserve(32);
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

__attribute__((noinline)) ContentNodePtr ContainerIteratorImpl::newNodeOver(Container *container)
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
    // A container read ahead, and the last node free to be pointed at it: no call at all.
    if (__builtin_expect(m_read != m_filled && m_node.use_count() == 1 && !m_nodeImpl->m_linksBuilt, 1)) {
        Container *container = *m_read++;
        m_current = container;
        m_nodeImpl->m_container = container;
        return m_node;
    }
    return nextSlowly();
}

ContentNodePtr ContainerIteratorImpl::nextSlowly()
{
    if (m_read == m_filled) readAhead();
    Container *container = m_read != m_filled ? *m_read++ : nullptr;
    m_current = container;
    return nodeOver(container);
}

void ContainerIteratorImpl::readAhead()
{
    // The walk as it stands before the steps taken ahead, to return to.
    m_saved.assign(m_stack.begin(), m_stack.end());
    m_savedStarted = m_started;
    Container **out = m_ahead;
    Container **const end = m_ahead + kReadAhead;
    while (out != end) {
        const size_t size = m_stack.size();
        if (!m_started || size < 2 || m_stack[size - 1].first == m_root) {
            Container *container = stepSlowly();
            if (!container) break;
            *out++ = container;
            continue;
        }
        // Along the siblings of the top: leaves are handed out in a row; one with
        // children is descended, the end of the list goes up to the parent. The top entry
        // is written when the row ends.
        std::pair<Container *, uint32_t> &top = m_stack[size - 1];
        const std::vector<Container *> &siblings = m_stack[size - 2].first->getChildren();
        Container *const *const data = siblings.data();
        Container *const *const stop = data + siblings.size();
        Container *const *at = data + top.second + 1;
        for (;; ++at) {
            if (at >= stop) {
                m_stack.pop_back();
                *out++ = m_stack.back().first;
                break;
            }
            Container *following = *at;
            if (!following || !following->isVisible()) {
                // A hidden sibling or the null entry ending the list: the top is the last
                // sibling handed out.
                if (at - 1 != data + top.second) top = std::make_pair(at[-1], static_cast<uint32_t>(at - 1 - data));
                if (Container *container = stepSlowly()) *out++ = container;
                break;
            }
            if (!following->getChildren().empty()) {
                top = std::make_pair(following, static_cast<uint32_t>(at - data));
                *out++ = descendFrom(following);
                break;
            }
            *out++ = following;
            if (out == end) {
                top = std::make_pair(following, static_cast<uint32_t>(at - data));
                break;
            }
        }
    }
    m_read = m_ahead;
    m_filled = out;
}

void ContainerIteratorImpl::returnToCurrent()
{
    if (m_read != m_filled) {
        // Back to the walk before the steps taken ahead, then forward again over those
        // handed out since.
        const size_t taken = static_cast<size_t>(m_read - m_ahead);
        m_stack.assign(m_saved.begin(), m_saved.end());
        m_started = m_savedStarted;
        for (size_t i = 0; i < taken; ++i) stepSlowly();
    }
    m_read = m_filled = m_ahead;
}

Container *ContainerIteratorImpl::descendFrom(Container *container)
{
    descendBelow(container);
    return m_stack.back().first;
}

// One step of the walk, whatever the tree holds.
Container *ContainerIteratorImpl::stepSlowly()
{
    if (m_stack.empty()) return nullptr;
    if (!m_started) {
        m_started = true;
        return m_stack.back().first;
    }
    Container *top = m_stack.back().first;
    uint32_t index = m_stack.back().second;
    if (top == m_root) return nullptr;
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
    return m_stack.back().first;
}

ContentNodePtr ContainerIteratorImpl::previous()
{
    returnToCurrent();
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
    returnToCurrent();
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
    returnToCurrent();
    if (!m_root) return nodeOver(nullptr);
    while (!m_stack.empty() && m_stack.back().first != m_root) m_stack.pop_back();
    if (m_stack.empty()) m_stack.emplace_back(m_root, 0);
    m_current = m_root;
    return nodeOver(m_root);
}

}  // namespace quor
