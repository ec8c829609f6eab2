// Walks the visible containers of one subtree in post-order (children before their
// parent, the subtree's root last) and hands each out as a content node; a detached node
// when the walk has nothing to give. An explicit stack keeps deep trees off the call stack.
// next() walks a few dozen containers ahead of the one it hands out, in one tight loop
// whose cache misses overlap; the tree is read as it stood then. That needs no check: a
// page's tree is complete before anything can walk it (the layout adds the page's root
// last) and is never changed afterwards (a new layout makes a new page), and the iterator
// keeps the tree's owner alive; the walk's stack holds raw pointers into it just the same.
#ifndef QUOR_RENDER_CONTAINER_CONTAINERITERATOR_H
#define QUOR_RENDER_CONTAINER_CONTAINERITERATOR_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "render/container/ContentNode.h"

namespace quor {

class Container;

class ContainerIterator {
public:
    virtual ~ContainerIterator() {}
    virtual ContentNodePtr next() = 0;
    virtual ContentNodePtr nextOfKind(uint32_t kind) = 0;
    virtual ContentNodePtr previousOfKind(uint32_t kind) = 0;
    virtual ContentNodePtr previous() = 0;
    virtual ContentNodePtr first() = 0;
    virtual ContentNodePtr last() = 0;
};

class ContainerIteratorImpl : public ContainerIterator {
public:
    // Rooted at the start container, or at the owner when the start is null; the owner is
    // kept alive for the iterator's life.
    static std::shared_ptr<ContainerIterator> create(Container *start, const std::shared_ptr<Container> &owner);

    ContentNodePtr next() override;
    ContentNodePtr nextOfKind(uint32_t kind) override;
    ContentNodePtr previousOfKind(uint32_t kind) override;
    ContentNodePtr previous() override;
    // Both descents, here and at creation, follow the first visible child.
    ContentNodePtr first() override;
    ContentNodePtr last() override;

    Container *getCurrent() const { return m_current; }

private:
    ContainerIteratorImpl(Container *root, const std::shared_ptr<Container> &owner);
    // Pushes the entry, then its first visible child, and so on down.
    void descend(Container *container, uint32_t index);
    // Pushes the container's first visible child, and so on down.
    void descendBelow(Container *container);
    // The container the next step of the walk reaches; null at its end. For the steps off
    // the common path: the start, the end, hidden or null siblings.
    __attribute__((noinline)) Container *stepSlowly();
    // Descends below the container: the first container of its walk.
    __attribute__((noinline)) Container *descendFrom(Container *container);
    // next() when nothing was read ahead or the last node is held elsewhere.
    __attribute__((noinline)) ContentNodePtr nextSlowly();
    // Takes the next steps of the walk ahead of the caller.
    __attribute__((noinline)) void readAhead();
    // Puts the walk back at the container handed out last.
    void returnToCurrent();
    ContentNodePtr handOut(Container *container);
    ContentNodePtr detached();
    // A node over the container (null: detached), re-using the last one when it is free.
    ContentNodePtr nodeOver(Container *container);
    // A new node over the container, kept as the last one.
    ContentNodePtr newNodeOver(Container *container);

    Container *m_root;
    Container *m_first = nullptr;
    Container *m_current = nullptr;
    std::shared_ptr<Container> m_owner;
    std::vector<std::pair<Container *, uint32_t>> m_stack;
    bool m_started = false;
    // Containers the walk has reached ahead of the one handed out last, from m_read to
    // m_filled; the walk as it stood before them, to return to.
    static const size_t kReadAhead = 32;
    Container *m_ahead[kReadAhead];
    Container **m_read = m_ahead;
    Container **m_filled = m_ahead;
    std::vector<std::pair<Container *, uint32_t>> m_saved;
    bool m_savedStarted = false;
    // The node handed out last; pointed at the next container when only the walk holds it.
    ContentNodePtr m_node;
    ContentNodeImpl *m_nodeImpl = nullptr;
};

}  // namespace quor

#endif
