/*
 * Orders the loader thread's queued work by priority and withdraws items that are no longer
 * wanted. An item enters through insert and leaves either through pop, which hands it to the
 * caller, or by cancelling, which runs onErase, completes its promise as cancelled and deletes it.
 * Bulk changes go through applyToQueue, where an action's filter, such as isBackgroundWork,
 * chooses the entries.
 */
#include "render/resource/Preloader.h"

#include <vector>

#include "render/container/PageRenderProxy.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"

namespace quor {
namespace Preloader {

bool WorkQueue::ByPriority::operator()(const Entry &a, const Entry &b) const
{
    return a.item->priority < b.item->priority;
}

WorkQueue::~WorkQueue() { cancelAll(); }

WorkQueue::Heap::handle_type WorkQueue::insert(WorkItem *item)
{
    Entry entry;
    entry.item = item;
    // The heap stores a copy of the entry, so the handle is written into that copy; erase and
    // forEach reach the entry through it.
    Heap::handle_type handle = m_heap.push(entry);
    (*handle).handle = handle;
    return handle;
}

WorkItem *WorkQueue::pop()
{
    if (m_heap.empty()) return nullptr;
    WorkItem *item = m_heap.top().item;
    m_heap.pop();
    return item;
}

void WorkQueue::cancelAll()
{
    while (WorkItem *item = pop()) {
        item->onErase();
        item->complete(ResultStatusType::Cancelled);
        delete item;
    }
}

namespace Priority {

void applyToQueue(WorkQueue &queue, Action<WorkItem> &action)
{
    // Pointers are gathered first because apply may erase entries, which would upset a walk still
    // going through the heap.
    std::vector<WorkQueue::Entry *> selected;
    queue.forEach([&](WorkQueue::Entry &entry) {
        if (!action.filter || action.filter(entry)) selected.push_back(&entry);
    });
    for (WorkQueue::Entry *entry : selected) action.apply(*entry, queue);
}

}  // namespace Priority

template <>
void EraseItemAction<WorkItem>::apply(WorkQueue::Entry &entry, WorkQueue &queue)
{
    WorkItem *item = entry.item;
    item->onErase();
    item->complete(ResultStatusType::Cancelled);
    delete item;
    queue.erase(entry);
}

bool isBackgroundTextureLoad(const WorkQueue::Entry &entry)
{
    return entry.item->kind == WorkItem::LoadTexture && entry.item->priority != kWaitedPriority;
}

// ApplyAction and PrepareState items are left out whatever their priority.
bool isBackgroundWork(const WorkQueue::Entry &entry)
{
    const WorkItem &item = *entry.item;
    if (item.priority == kWaitedPriority) return false;
    return item.kind == WorkItem::LoadResource || item.kind == WorkItem::LoadTexture ||
           item.kind == WorkItem::Layout || item.kind == WorkItem::RenderPage;
}

void LayoutPreemptivelyCancelAction::cancel()
{
    if (m_state) m_state->requestCancel();
}

void RenderPageItem::onErase()
{
    if (proxy) proxy->renderEnded(loader);
}

void LayoutItem::onErase()
{
    if (startPages && markedPending) startPages->setLayoutPending(PageStateSet::StateKey(positionId, pageNumber), false);
}

}  // namespace Preloader
}  // namespace quor
