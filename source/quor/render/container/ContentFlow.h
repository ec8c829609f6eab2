// The cursor over the content that feeds layout containers. A flow walks a content list item
// by item; for the item it stands on it keeps the container made for it and the paragraph
// prepared for it, so that a container that cannot take the item leaves it for the next
// page. Its owner (the section's adaptive layout) is reached weakly: a flow whose owner has
// gone still walks its list but makes no containers and only empty child flows.
#ifndef QUOR_RENDER_CONTAINER_CONTENTFLOW_H
#define QUOR_RENDER_CONTAINER_CONTENTFLOW_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "IStructure.h"
#include "StoryLine.h"
#include "render/container/RenderParagraph.h"

namespace quor {

class Container;
class __ContentFlowIterator;
class __LayoutState;

typedef uint32_t FlowKey;
// A key not yet looked up among the owner's story flows.
const FlowKey kUnresolvedFlowKey = 0xFFFFFFFFu;
// The key of a flow that is no story flow.
const FlowKey kDefaultFlowKey = 0;

// State a table hands from one page to the next, kept under the table's container id.
struct TableContinuation {
    uint32_t key = 0;
    uint32_t value = 0;
    std::shared_ptr<void> reference;
};

// What a flow needs of the section layout that owns it. The abort flag may be set from any
// thread; layout reads it between items.
class LayoutFlowOwner {
public:
    virtual ~LayoutFlowOwner() {}
    // A new layout container for the structure under the parent; null when none is made.
    virtual std::unique_ptr<Container> createContainerForContent(const quorsdk::SharedPtr<quorsdk::IStructure> &structure,
                                                                 Container *parent) = 0;
    // The same for an object in a line of text, which may take the available width: it
    // becomes the new container's containing width (a width of 0 or less changes nothing).
    std::unique_ptr<Container> createContainerForContent(const quorsdk::SharedPtr<quorsdk::IStructure> &structure,
                                                         Container *parent, float availableWidth);
    // A flow over the children of the structure.
    virtual std::shared_ptr<__ContentFlowIterator> createContentFlowIterator(
        const quorsdk::SharedPtr<quorsdk::IStructure> &structure, FlowKey key) = 0;
    // Records where the flow of the content with the id stands (copy: a copy of its
    // position rather than the flow itself).
    virtual void saveFlowPosition(uint32_t contentId, bool copy, const std::shared_ptr<__ContentFlowIterator> &flow) = 0;
    // The story key the flow is registered under; false when it is not a story flow.
    virtual bool findStoryFlow(const __ContentFlowIterator &flow, FlowKey &key) = 0;
    // May be empty.
    virtual std::shared_ptr<__LayoutState> getLayoutState() = 0;

    // Table continuations: appended; the first record with the key moved to out and erased
    // (false when there is none, or no out).
    void pushTableContinuation(uint32_t key, uint32_t value, const std::shared_ptr<void> &reference);
    bool takeTableContinuation(uint32_t key, TableContinuation *out);
    std::vector<TableContinuation> &tableContinuations() { return m_tableContinuations; }
    const std::vector<TableContinuation> &tableContinuations() const { return m_tableContinuations; }

    void abort() { m_aborted.store(true, std::memory_order_release); }
    void clearAbort() { m_aborted.store(false, std::memory_order_release); }
    bool isLayoutAborted() const { return m_aborted.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_aborted{false};
    std::vector<TableContinuation> m_tableContinuations;
};

class __ContentFlowIterator : public std::enable_shared_from_this<__ContentFlowIterator> {
public:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;

    // Over the children of the parent structure (text items step as one item).
    __ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key, const StructurePtr &parent);
    // Over the text pieces of one text item only.
    __ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key, const StructurePtr &textItem,
                          bool piecesOnly);
    // Over the content list of a storyline.
    __ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key,
                          const quorsdk::SharedPtr<quorsdk::IStoryLine> &storyline);
    // Empty: at its end at once.
    __ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key);
    // Shares the structure iterator (the two move together); no container, paragraphs or
    // count.
    __ContentFlowIterator(const __ContentFlowIterator &other);
    // A copy with a walk of its own at the other's place (copyPosition's).
    struct OwnWalk {};
    __ContentFlowIterator(const __ContentFlowIterator &other, OwnWalk);
    __ContentFlowIterator &operator=(const __ContentFlowIterator &) = delete;
    virtual ~__ContentFlowIterator();

    // Frees a container nobody took; a text item's paragraph is parked for a step back.
    void next();
    // Moves on by characters of the current text item; past its text the flow leaves the
    // item as next() does. 0 or less, or at the end, does nothing.
    void advance(int32_t characters);
    void previous();
    // Frees the held container and forgets the paragraph.
    void reset();
    // Frees the held container only (one made under a page that is done must not be
    // handed to the next).
    void forgetContainer();
    // Asked before every item: inline.
    bool isAtEnd() const { return m_iterator->isAtEnd(); }
    // Still on the first item of its list (the content did not begin on an earlier page).
    bool isAtStart() const;
    int32_t getItemsPassed() const { return m_itemsPassed; }

    // Empty at the end.
    StructurePtr getCurrentStructure() const;
    // The same structure as the walked list holds it, without a new reference (empty at the end); valid until the flow moves or the list changes.
    const StructurePtr &peekCurrentStructure() const
    {
        const StructurePtr *structure = m_iterator->peekCurrentStructure();
        return structure ? *structure : s_noStructure;
    }
    // The container for the current item, made by the owner on first ask and held by the
    // flow until takeCurrentContainer; null at the end or without an owner.
    Container *getCurrentContainer(Container *parent);
    // Hands the held container over to the caller; the flow no longer frees it.
    std::unique_ptr<Container> takeCurrentContainer();
    bool holdsContainer() const { return m_container != nullptr; }

    // The paragraph of the current item: the held one, the parked one when it belongs to
    // this item, or a new one. The out-argument gets the offset within the text piece.
    // Inline for the engine's ask without an offset, which the held paragraph answers.
    std::shared_ptr<__RenderParagraph> getCurrentParagraph(int32_t *pieceOffset = nullptr)
    {
        if (!pieceOffset && m_paragraph && m_paragraph->getStructure() == peekCurrentStructure()) return m_paragraph;
        return findCurrentParagraph(pieceOffset);
    }
    // The same without the piece offset, for a caller that holds the flow's owner (null when
    // the flow has none).
    const std::shared_ptr<__RenderParagraph> &currentParagraph(LayoutFlowOwner *owner);
    // When the paragraph belongs to the current item it becomes the current one (the held
    // one is parked).
    void setPosition(int32_t pieceIndex, const std::shared_ptr<__RenderParagraph> &paragraph);

    // Steps back to the item of the structure (the current one or an earlier one of the
    // list), at its start; false, the flow unmoved, when it is not behind the flow.
    bool stepBackTo(const StructurePtr &structure);

    // The zero-based ordinal of the current item among the list items before it.
    int countListItems() const;
    std::shared_ptr<__ContentFlowIterator> copyPosition() const;
    // Moves to the place of a flow over the same list (a copyPosition of this one), with
    // its paragraph; the held container is freed.
    void takePosition(const __ContentFlowIterator &other);
    std::shared_ptr<__ContentFlowIterator> createChildFlow();
    // The same for a caller that holds the flow's owner (null when the flow has none).
    std::shared_ptr<__ContentFlowIterator> createChildFlow(LayoutFlowOwner *owner);
    FlowKey getFlowKey();
    // Hands the flow to its owner under the id of the structure it walks (0 without one).
    void saveToOwner(bool copy);

    std::shared_ptr<LayoutFlowOwner> getOwner() const { return m_owner.lock(); }
    // The structure whose children the flow walks; empty for text pieces, storylines and
    // empty flows.
    const StructurePtr &getParentStructure() const { return m_parent; }
    // Also false without an owner.
    bool isLayoutAborted() const;

private:
    static const StructurePtr s_noStructure;

    // Moves the walk into a shared block (once) and answers it.
    const std::shared_ptr<quorsdk::__StructureIterator> &shareIterator() const;
    void parkParagraph();
    // getCurrentParagraph past its inline answer.
    std::shared_ptr<__RenderParagraph> findCurrentParagraph(int32_t *pieceOffset);

    std::weak_ptr<LayoutFlowOwner> m_owner;
    std::shared_ptr<__RenderParagraph> m_paragraph;
    std::shared_ptr<__RenderParagraph> m_parkedParagraph;
    // The structure whose children are walked, holding the list alive; empty for the pieces
    // of a text item and for an empty flow.
    StructurePtr m_parent;
    StructurePtr m_textItem;
    quorsdk::SharedPtr<quorsdk::IStoryLine> m_storyline;
    // The walk: kept in the flow itself until a copy shares it, then in a block both hold.
    // m_iterator points at the one in use.
    mutable quorsdk::__StructureIterator m_ownIterator;
    mutable std::shared_ptr<quorsdk::__StructureIterator> m_sharedIterator;
    mutable quorsdk::__StructureIterator *m_iterator;
    std::unique_ptr<Container> m_container;
    int32_t m_itemsPassed = 0;
    FlowKey m_key;
};

// The abort flag of the flow's owner; false without a flow or an owner.
bool isLayoutAborted(const std::shared_ptr<__ContentFlowIterator> &flow);

}  // namespace quor

#endif
