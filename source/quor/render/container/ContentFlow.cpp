/*
 * Walks the items of a structure or storyline and makes, on demand, the container or paragraph for
 * the item under the cursor. Containers come from a layout owner that is held weakly, so a flow
 * whose owner is gone makes none. The cursor is a member at first and moves to shared storage when
 * the flow is copied; such copies step together, while copyPosition gives a flow with a cursor of
 * its own. Stepping drops the made container and parks a text paragraph for a step back. The owner
 * also queues table continuations by key.
 */
#include "ContentFlow.h"

#include <new>
#include <utility>

#include "Container.h"
#include "PropertyList.h"
#include "LayoutState.h"
#include "UlxSymbols.h"

namespace quor {

std::unique_ptr<Container> LayoutFlowOwner::createContainerForContent(
    const quorsdk::SharedPtr<quorsdk::IStructure> &structure, Container *parent, float availableWidth)
{
    std::unique_ptr<Container> made = createContainerForContent(structure, parent);
    // A width of zero or less leaves the container's size alone; the height is passed back
    // unchanged.
    if (made && availableWidth > 0) made->setContainingSize(availableWidth, made->getContainingHeight());
    return made;
}

void LayoutFlowOwner::pushTableContinuation(uint32_t key, uint32_t value, const std::shared_ptr<void> &reference)
{
    TableContinuation record;
    record.key = key;
    record.value = value;
    record.reference = reference;
    m_tableContinuations.push_back(std::move(record));
}

bool LayoutFlowOwner::takeTableContinuation(uint32_t key, TableContinuation *out)
{
    // Checked before the search, so a call without a place for the record does not remove it.
    if (!out) return false;
    // The first match is taken, so records with the same key come out in the order they were
    // pushed. When none matches, out is left untouched.
    for (auto it = m_tableContinuations.begin(); it != m_tableContinuations.end(); ++it) {
        if (it->key != key) continue;
        *out = std::move(*it);
        m_tableContinuations.erase(it);
        return true;
    }
    return false;
}

namespace {

quorsdk::__StructureIterator walkOf(const __ContentFlowIterator::StructurePtr &textItem, bool piecesOnly)
{
    // The iterator is given the address of the item's own child list, so the item must outlive the
    // walk; the constructors keep it in m_parent or m_textItem.
    if (!textItem) return quorsdk::__StructureIterator();
    if (!piecesOnly)
        return quorsdk::__StructureIterator(quorsdk::SharedPtr<quorsdk::IStoryLine>(), &textItem->getChildren());
    return quorsdk::__StructureIterator(quorsdk::SharedPtr<quorsdk::IStoryLine>(), &textItem->getChildren(),
                                        textItem->getParagraphs());
}

}  // namespace

__ContentFlowIterator::__ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key,
                                             const StructurePtr &parent)
    : m_owner(owner), m_parent(parent), m_ownIterator(walkOf(parent, false)), m_iterator(&m_ownIterator), m_key(key)
{
}

__ContentFlowIterator::__ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key,
                                             const StructurePtr &textItem, bool piecesOnly)
    : m_owner(owner), m_ownIterator(walkOf(textItem, piecesOnly)), m_iterator(&m_ownIterator), m_key(key)
{
    // The pieces walk holds the item's paragraphs; the item is kept for its list.
    if (textItem && !piecesOnly) m_parent = textItem;
    // m_parent stays empty for a pieces walk. Its paragraphs are therefore not marked as storyline
    // content, countListItems gives 0 and saveToOwner uses the id 0.
    if (textItem && piecesOnly) m_textItem = textItem;
}

__ContentFlowIterator::__ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key,
                                             const quorsdk::SharedPtr<quorsdk::IStoryLine> &storyline)
    : m_owner(owner), m_storyline(storyline), m_iterator(&m_ownIterator), m_key(key)
{
    quorsdk::SharedPtr<quorsdk::__StructureIterator> sdk;
    if (storyline) {
        m_parent = storyline->getStructure();
        storyline->createIterator(sdk, storyline);
    }
    // The walk is copied into the member, as sdk ends with the constructor; without a storyline or
    // an iterator the default walk stays.
    if (sdk) m_ownIterator = *sdk;
}

__ContentFlowIterator::__ContentFlowIterator(const std::weak_ptr<LayoutFlowOwner> &owner, FlowKey key)
    : m_owner(owner), m_iterator(&m_ownIterator), m_key(key)
{
}

__ContentFlowIterator::__ContentFlowIterator(const __ContentFlowIterator &other)
    : std::enable_shared_from_this<__ContentFlowIterator>(),
      m_owner(other.m_owner),
      m_parent(other.m_parent),
      m_textItem(other.m_textItem),
      m_storyline(other.m_storyline),
      m_key(other.m_key)
{
    // A copy shares the cursor, so a step on one moves both, while each has its own container and
    // paragraph. That is why a held paragraph is compared with the current structure before it is
    // used.
    m_sharedIterator = other.shareIterator();
    m_iterator = m_sharedIterator.get();
}

__ContentFlowIterator::__ContentFlowIterator(const __ContentFlowIterator &other, OwnWalk)
    : std::enable_shared_from_this<__ContentFlowIterator>(),
      m_owner(other.m_owner),
      m_parent(other.m_parent),
      m_textItem(other.m_textItem),
      m_storyline(other.m_storyline),
      m_ownIterator(*other.m_iterator),
      m_iterator(&m_ownIterator),
      m_key(other.m_key)
{
}

const std::shared_ptr<quorsdk::__StructureIterator> &__ContentFlowIterator::shareIterator() const
{
    // The first copy moves the cursor out of the member, and m_iterator must follow it, because
    // the member is emptied afterwards. Later copies get the same shared cursor.
    if (!m_sharedIterator) {
        m_sharedIterator = std::make_shared<quorsdk::__StructureIterator>(m_ownIterator);
        m_iterator = m_sharedIterator.get();
        m_ownIterator = quorsdk::__StructureIterator();
    }
    return m_sharedIterator;
}

__ContentFlowIterator::~__ContentFlowIterator() = default;

void __ContentFlowIterator::parkParagraph()
{
    // Only a text item's paragraph is worth keeping for a step back.
    quorsdk::IStructure *structure = m_paragraph ? m_paragraph->getStructure().get() : nullptr;
    // A paragraph of another type is dropped by the reset below, and one parked earlier then stays
    // parked.
    if (structure && structure->getType() == quorsdk::kSym_text) m_parkedParagraph = std::move(m_paragraph);
    m_paragraph.reset();
}

void __ContentFlowIterator::next()
{
    // The container belongs to the item being left, so it must not answer for the next one.
    m_container.reset();
    parkParagraph();
    m_iterator->nextStructure();
    ++m_itemsPassed;
}

void __ContentFlowIterator::advance(int32_t characters)
{
    if (characters <= 0 || isAtEnd()) return;
    const quorsdk::IStructure *before = peekCurrentStructure().get();
    m_iterator->advance(characters);
    // A move within the same item keeps its container and paragraph; only reaching another item
    // drops or parks them and counts as a step.
    if (peekCurrentStructure().get() == before) return;
    m_container.reset();
    parkParagraph();
    ++m_itemsPassed;
}

void __ContentFlowIterator::previous()
{
    m_container.reset();
    parkParagraph();
    m_iterator->previousStructure();
    --m_itemsPassed;
}

void __ContentFlowIterator::reset()
{
    // Only the made objects are dropped; the cursor, the step count and a parked paragraph stay.
    m_container.reset();
    m_paragraph.reset();
}

void __ContentFlowIterator::forgetContainer() { m_container.reset(); }

bool __ContentFlowIterator::isAtStart() const { return !m_iterator->hasPrevious(); }

__ContentFlowIterator::StructurePtr __ContentFlowIterator::getCurrentStructure() const { return peekCurrentStructure(); }

const __ContentFlowIterator::StructurePtr __ContentFlowIterator::s_noStructure;

Container *__ContentFlowIterator::getCurrentContainer(Container *parent)
{
    // The parent matters only when the container is made; until the next step, later calls return
    // the held one whatever they pass.
    if (!m_container) {
        std::shared_ptr<LayoutFlowOwner> owner = m_owner.lock();
        // An item the owner makes no container for (refused or of no known type) is passed.
        for (StructurePtr structure = getCurrentStructure(); structure && owner; structure = getCurrentStructure()) {
            m_container = owner->createContainerForContent(structure, parent);
            if (m_container) break;
            // Passing an item moves the cursor for good and counts as a step, so after this call
            // the current structure may be a later one. At the end of the walk, or without an
            // owner, the answer is null.
            next();
        }
    }
    return m_container.get();
}

// The caller becomes the owner and the cursor stays, so asking again before a step makes a second
// container for the same item.
std::unique_ptr<Container> __ContentFlowIterator::takeCurrentContainer() { return std::move(m_container); }

std::shared_ptr<__RenderParagraph> __ContentFlowIterator::findCurrentParagraph(int32_t *pieceOffset)
{
    if (pieceOffset) {
        quorsdk::SharedPtr<quorsdk::__Paragraph> piece;
        // Only the offset is wanted here; the piece itself is let go.
        m_iterator->getCurrentParagraph(piece, pieceOffset);
    }
    if (m_paragraph && m_paragraph->getStructure() == peekCurrentStructure()) return m_paragraph;
    // The locked owner lives until the end of this statement, so the plain pointer is valid for
    // the whole call.
    return currentParagraph(m_owner.lock().get());
}

const std::shared_ptr<__RenderParagraph> &__ContentFlowIterator::currentParagraph(LayoutFlowOwner *owner)
{
    // The structure stays in the walked list for the whole call.
    const StructurePtr &structure = peekCurrentStructure();
    // The held paragraph of the item under the cursor was marked when it was made or taken.
    if (m_paragraph) {
        if (m_paragraph->getStructure() == structure) return m_paragraph;
        m_paragraph.reset();
    }
    if (structure && !(m_parkedParagraph && m_parkedParagraph->getStructure() == structure)) {
        // A new paragraph is made only when neither the held nor the parked one belongs to this
        // structure. Without an owner it gets no layout state.
        m_paragraph = std::make_shared<__RenderParagraph>(structure, owner ? owner->getLayoutState() : nullptr);
        if (m_parent) m_paragraph->markStorylineContent();
        return m_paragraph;
    }
    // The parked paragraph comes back as it was left, which makes a step back cheap. At the end of
    // the walk there is no structure and the answer is empty.
    if (structure) m_paragraph = std::move(m_parkedParagraph);
    return m_paragraph;
}

void __ContentFlowIterator::setPosition(int32_t pieceIndex, const std::shared_ptr<__RenderParagraph> &paragraph)
{
    // The cursor moves first, because the paragraph is accepted only if it belongs to the
    // structure that is then current.
    if (pieceIndex > 0) m_iterator->advance(pieceIndex);
    if (paragraph && paragraph->getStructure() == peekCurrentStructure()) {
        m_parkedParagraph = std::move(m_paragraph);
        m_paragraph = paragraph;
        if (m_parent) m_paragraph->markStorylineContent();
    }
}

bool __ContentFlowIterator::stepBackTo(const StructurePtr &structure)
{
    if (!structure) return false;
    if (peekCurrentStructure() == structure) return true;
    // The search runs on a copy of the cursor, so a structure that is not found leaves the flow as
    // it was.
    quorsdk::__StructureIterator probe(*m_iterator);
    int32_t steps = 0;
    while (probe.getCurrentStructure() != structure) {
        if (!probe.previousStructure()) return false;
        ++steps;
    }
    m_container.reset();
    parkParagraph();
    *m_iterator = probe;
    // The count goes back by the steps walked: from 5 passed items, a target two items back leaves
    // 3.
    m_itemsPassed -= steps;
    return true;
}

int __ContentFlowIterator::countListItems() const
{
    StructurePtr current = m_iterator->getCurrentStructure();
    if (!m_parent) return 0;
    int count = 0;
    for (const StructurePtr &item : m_parent->getChildren()) {
        // The count ends before the current item: for a list item, a text and the current list
        // item it is 1. At the end of the walk there is no current item and the whole list is
        // counted.
        if (current && item == current) break;
        if (item && item->getType() == quorsdk::kSym_listitem) ++count;
    }
    return count;
}

std::shared_ptr<__ContentFlowIterator> __ContentFlowIterator::copyPosition() const
{
    auto copy = std::make_shared<__ContentFlowIterator>(*this, OwnWalk());
    // The paragraph is shared with the copy, but the container has a single owner and stays with
    // this flow.
    copy->m_paragraph = m_paragraph;
    return copy;
}

void __ContentFlowIterator::takePosition(const __ContentFlowIterator &other)
{
    if (&other == this) return;
    m_container.reset();
    // Flows that share a cursor are already at the same place. Otherwise the value is assigned
    // through the pointer, so flows that share this one's cursor move with it.
    if (other.m_iterator != m_iterator) *m_iterator = *other.m_iterator;
    m_paragraph = other.m_paragraph;
    m_itemsPassed = other.m_itemsPassed;
}

namespace {

// The container's own list heads the structure's style chain, so that what is made over the
// structure's content inherits the container's style. Nothing when the structure has no
// list of its own, when the list is the container's, or when the link would close a loop.
void pushStyleChain(const Container &container, const __ContentFlowIterator::StructurePtr &structure)
{
    const RenderPropertyListPtr &render = container.getRenderProperties();
    const quorsdk::SharedPtr<quorsdk::__PropertyList> own = render ? render->getPropertyList() : nullptr;
    quorsdk::__PropertyList *list = structure ? structure->getPropertyList().get() : nullptr;
    if (!own || !list || own.get() == list) return;
    for (const quorsdk::__PropertyList *above = own.get(); above; above = above->parent.get())
        if (above == list) return;
    // The link replaces the list's former parent and stays in the structure's list after the call.
    list->parent = own;
}

}  // namespace

std::shared_ptr<__ContentFlowIterator> __ContentFlowIterator::createChildFlow()
{
    return createChildFlow(m_owner.lock().get());
}

std::shared_ptr<__ContentFlowIterator> __ContentFlowIterator::createChildFlow(LayoutFlowOwner *owner)
{
    const StructurePtr &current = peekCurrentStructure();
    // The held container may answer another structure; else the walked list's is used as
    // it stands.
    StructurePtr held;
    if (m_container) {
        // It starts as the current structure, which therefore stays in use if the container leaves
        // it unchanged.
        held = current;
        m_container->getStructure(held);
        pushStyleChain(*m_container, held);
    }
    const StructurePtr &structure = m_container ? held : current;
    std::shared_ptr<__ContentFlowIterator> child;
    if (owner && structure) child = owner->createContentFlowIterator(structure, m_key);
    // The fallback is an empty flow with the same owner and key, so callers need no null check.
    return child ? child : std::make_shared<__ContentFlowIterator>(m_owner, m_key);
}

FlowKey __ContentFlowIterator::getFlowKey()
{
    // The key is worked out once, on first use. A failed search is stored as the default key and
    // not repeated; without an owner it stays unresolved, so a later call tries again.
    if (m_key != kUnresolvedFlowKey) return m_key;
    std::shared_ptr<LayoutFlowOwner> owner = m_owner.lock();
    if (!owner) return m_key;
    FlowKey found = kDefaultFlowKey;
    m_key = owner->findStoryFlow(*this, found) ? found : kDefaultFlowKey;
    return m_key;
}

void __ContentFlowIterator::saveToOwner(bool copy)
{
    std::shared_ptr<LayoutFlowOwner> owner = m_owner.lock();
    if (!owner) return;
    // A flow not held by a shared pointer can still hand over a copy of its position.
    std::shared_ptr<__ContentFlowIterator> self = weak_from_this().lock();
    // The weak pointer is empty for a flow that no shared pointer owns. Such a flow is saved only
    // when a copy is allowed, and otherwise the call does nothing.
    if (!self && copy) self = copyPosition();
    if (!self) return;
    const uint32_t id = m_parent ? static_cast<uint32_t>(m_parent->getId()) : 0u;
    owner->saveFlowPosition(id, copy, self);
}

bool __ContentFlowIterator::isLayoutAborted() const
{
    std::shared_ptr<LayoutFlowOwner> owner = m_owner.lock();
    // A flow whose owner is gone counts as not aborted, as does a null flow in the function below.
    return owner && owner->isLayoutAborted();
}

bool isLayoutAborted(const std::shared_ptr<__ContentFlowIterator> &flow) { return flow && flow->isLayoutAborted(); }

}  // namespace quor
