// The loader's work queue: priority order, actions over the queued items, the cancel
// filters, and what an erased layout item undoes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include "render/resource/Preloader.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "MarkedSet.h"

using quor::PageStateSet;
using quor::testing::MarkedSet;
using quor::Preloader::EraseItemAction;
using quor::Preloader::ResultStatusType;
using quor::Preloader::WorkItem;
using quor::Preloader::WorkQueue;
using ::testing::_;

namespace {

// The item comes from a plain new and is handed to the queue by the tests; whoever pops it has to
// complete and delete it.
WorkItem *makeItem(WorkItem::Kind kind, int32_t priority)
{
    WorkItem *item = nullptr;
    switch (kind) {
    case WorkItem::ApplyAction: item = new quor::Preloader::ApplyActionItem; break;
    case WorkItem::LoadResource: item = new quor::Preloader::LoadResourceItem; break;
    case WorkItem::LoadTexture: item = new quor::Preloader::LoadTextureItem; break;
    case WorkItem::Layout: item = new quor::Preloader::LayoutItem; break;
    case WorkItem::RenderPage: item = new quor::Preloader::RenderPageItem; break;
    case WorkItem::PrepareState: item = new quor::Preloader::PrepareStateItem; break;
    }
    item->priority = priority;
    return item;
}

ResultStatusType statusNow(std::future<ResultStatusType> &future)
{
    // Waiting zero seconds asks whether the result is there already, since cancelling must answer
    // at once. get() empties the future, so a future can be asked here one time.
    EXPECT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(0)));
    return future.get();
}

}  // namespace

TEST(WorkQueue, TheLargestPriorityLeavesFirst)
{
    WorkQueue queue;
    // Insertion order is mixed and holds 2 twice and a negative value, so neither arrival order
    // nor a floor of 0 can pass for the right answer.
    for (int32_t priority : {2, 5, -1, 3, 4, 2}) queue.insert(makeItem(WorkItem::Layout, priority));
    std::vector<int32_t> order;
    while (WorkItem *item = queue.pop()) {
        order.push_back(item->priority);
        item->complete(ResultStatusType::Succeeded);
        delete item;
    }
    EXPECT_EQ((std::vector<int32_t>{5, 4, 3, 2, 2, -1}), order);
    EXPECT_TRUE(queue.empty());
}

TEST(WorkQueue, AnActionWithoutFilterErasesEveryEntryAsCancelled)
{
    WorkQueue queue;
    std::vector<std::future<ResultStatusType>> futures;
    for (int i = 0; i < 6; ++i) {
        // The cast assumes the six kinds are numbered 0 to 5. The item with priority 5 shows that
        // an unfiltered erase takes waited work too.
        WorkItem *item = makeItem(static_cast<WorkItem::Kind>(i), i == 3 ? 5 : 2);
        // Taken before the insert, because the erased item may be gone by the time its result is
        // read; the future keeps the result alive.
        futures.push_back(item->promise.get_future());
        queue.insert(item);
    }
    EraseItemAction<WorkItem> erase;
    quor::Preloader::Priority::applyToQueue(queue, erase);
    EXPECT_TRUE(queue.empty());
    for (std::future<ResultStatusType> &future : futures) EXPECT_EQ(ResultStatusType::Cancelled, statusNow(future));
}

// An expected row for one item. In the table used here a row taken by the texture filter is taken
// by the background filter as well, but not the other way round.
struct FilterCase {
    WorkItem::Kind kind;
    int32_t priority;
    bool texture;     // taken by isBackgroundTextureLoad
    bool background;  // taken by isBackgroundWork
};

TEST(WorkQueue, TheCancelFiltersLeaveWaitedWorkStatesAndActions)
{
    // Priority 5 is spared by both filters, and so are actions and state preparation at the
    // priorities listed. Of the 13 rows the texture filter takes 2 and the background filter 5,
    // leaving 11 and 8.
    const FilterCase cases[] = {
        {WorkItem::ApplyAction, 4, false, false}, {WorkItem::ApplyAction, 2, false, false},
        {WorkItem::LoadResource, 3, false, true}, {WorkItem::LoadResource, 5, false, false},
        {WorkItem::LoadTexture, 3, true, true},   {WorkItem::LoadTexture, 5, false, false},
        {WorkItem::LoadTexture, -7, true, true},  {WorkItem::Layout, 3, false, true},
        {WorkItem::Layout, 5, false, false},      {WorkItem::RenderPage, 2, false, true},
        {WorkItem::RenderPage, 5, false, false},  {WorkItem::PrepareState, 2, false, false},
        {WorkItem::PrepareState, 5, false, false},
    };
    for (bool textureFilter : {true, false}) {
        WorkQueue queue;
        std::vector<std::future<ResultStatusType>> futures;
        for (const FilterCase &c : cases) {
            WorkItem *item = makeItem(c.kind, c.priority);
            futures.push_back(item->promise.get_future());
            queue.insert(item);
        }
        EraseItemAction<WorkItem> erase(textureFilter ? quor::Preloader::isBackgroundTextureLoad
                                                      : quor::Preloader::isBackgroundWork);
        quor::Preloader::Priority::applyToQueue(queue, erase);
        size_t kept = 0;
        for (size_t i = 0; i < futures.size(); ++i) {
            bool taken = textureFilter ? cases[i].texture : cases[i].background;
            SCOPED_TRACE(testing::Message() << "case " << i << (textureFilter ? " texture" : " background"));
            if (taken) {
                EXPECT_EQ(ResultStatusType::Cancelled, statusNow(futures[i]));
            } else {
                EXPECT_EQ(std::future_status::timeout, futures[i].wait_for(std::chrono::seconds(0)));
                ++kept;
            }
        }
        EXPECT_EQ(kept, queue.size());
    }
}

TEST(WorkQueue, AnErasedLayoutClearsTheMarkOnlyOfASetItsPosterMarked)
{
    auto marked = std::make_shared<MarkedSet>();
    auto unmarked = std::make_shared<MarkedSet>();
    // The key is built from the item's positionId 5 and pageNumber 2, which therefore have to be
    // set before the item is erased.
    EXPECT_CALL(*marked, setLayoutPending(PageStateSet::StateKey(5, 2), false)).Times(1);
    EXPECT_CALL(*unmarked, setLayoutPending(_, _)).Times(0);
    WorkQueue queue;
    auto *first = new quor::Preloader::LayoutItem;
    first->startPages = marked;
    first->positionId = 5;
    first->pageNumber = 2;
    first->markedPending = true;
    auto *second = new quor::Preloader::LayoutItem;
    // markedPending is not set here: the poster did not mark this set, and clearing it could drop
    // a mark that belongs to another item.
    second->startPages = unmarked;
    queue.insert(first);
    queue.insert(second);
    EraseItemAction<WorkItem> erase;
    quor::Preloader::Priority::applyToQueue(queue, erase);
    EXPECT_TRUE(queue.empty());
}

TEST(WorkQueue, ALayoutCancelActionFlagsItsState)
{
    // A state can be built without a layout state, which is enough here since cancelling just sets
    // a flag that the layout polls.
    auto state = std::make_shared<quor::__AdaptiveLayoutState>(nullptr);
    quor::Preloader::LayoutPreemptivelyCancelAction action(state);
    EXPECT_FALSE(state->isCancelRequested());
    action.cancel();
    EXPECT_TRUE(state->isCancelRequested());
}
