// Walks the visible containers of one subtree in post-order (children before their
// parent, the subtree's root last) and hands each out as a content node; a detached node
// when the walk has nothing to give. An explicit stack keeps deep trees off the call stack.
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
    // Asks the cache for what the next step of next() reads.
    void prefetchNextStep() const;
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
    // The node handed out last; pointed at the next container when only the walk holds it.
    ContentNodePtr m_node;
    ContentNodeImpl *m_nodeImpl = nullptr;
};

}  // namespace quor

#endif
