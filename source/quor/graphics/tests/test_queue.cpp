// The hand-over queue (order, emptiness, many producers against a draining consumer) and the
// recursive lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/MultithreadStructures.h"

namespace {

using Queue = quor::MultipleProducerSingleConsumerQueue;

// The queue links items through their base, so each test value derives from it. The virtual
// destructor lets a delete through the base reach the counter, which is optional, not owned, and
// has to outlive the item.
struct Tagged : Queue::Item {
    Tagged(int value_, std::atomic<int> *deleted_ = nullptr) : value(value_), deleted(deleted_) {}
    ~Tagged() override
    {
        if (deleted) ++*deleted;
    }
    int value;
    std::atomic<int> *deleted;
};

std::vector<int> values(Queue::Item *chain)
{
    std::vector<int> out;
    // Only walks the chain and leaves ownership with the caller. The cast holds because these
    // tests push nothing but Tagged items.
    for (; chain; chain = chain->next) out.push_back(static_cast<Tagged *>(chain)->value);
    return out;
}

TEST(HandOverQueue, TakesEverythingNewestFirst)
{
    Queue queue;
    EXPECT_EQ(queue.takeAll(), nullptr);
    queue.push(new Tagged(1));
    queue.push(new Tagged(2));
    queue.push(new Tagged(3));
    // After the take the chain belongs to the caller, who has to delete it.
    Queue::Item *chain = queue.takeAll();
    EXPECT_EQ(values(chain), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(queue.takeAll(), nullptr);

    // Pushed while the chain is worked on: in the next take only.
    queue.push(new Tagged(4));
    // The old head, 3, becomes the tail, so going on with the old pointer would lose 2 and 1.
    chain = Queue::reverse(chain);
    EXPECT_EQ(values(chain), (std::vector<int>{1, 2, 3}));
    Queue::deleteChain(chain);
    chain = queue.takeAll();
    EXPECT_EQ(values(chain), (std::vector<int>{4}));
    Queue::deleteChain(chain);
}

TEST(HandOverQueue, DeletesWhatIsLeftWithIt)
{
    // Declared outside the block, since the queue's destructor still counts on it when the block
    // ends.
    std::atomic<int> deleted{0};
    {
        Queue queue;
        queue.push(new Tagged(1, &deleted));
        queue.push(new Tagged(2, &deleted));
        // A null item is ignored and must not cut off the two before it.
        queue.push(nullptr);
    }
    EXPECT_EQ(deleted.load(), 2);
}

TEST(HandOverQueue, ManyProducersHandEachItemOverExactlyOnce)
{
    const int kProducers = 8;
    const int kItems = 10000;
    Queue queue;
    std::atomic<int> deleted{0};
    std::atomic<int> finished{0};
    std::vector<int> seen(kProducers * kItems, 0);

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            // Every value is unique: item 7 of producer 3 is 30007, and all together fill 0 to
            // 79999, one slot each in seen.
            for (int i = 0; i < kItems; ++i) queue.push(new Tagged(p * kItems + i, &deleted));
            ++finished;
        });
    int takes = 0;
    for (;;) {
        // Read before the take. A producer counts itself as finished after its last push, so once
        // all 8 are seen, this take gets everything left. Read afterwards, items pushed in between
        // could be missed.
        const bool last = finished.load() == kProducers;
        Queue::Item *chain = queue.takeAll();
        if (chain) ++takes;
        while (chain) {
            // The link has to be read before the item is deleted.
            Queue::Item *next = chain->next;
            ++seen[static_cast<Tagged *>(chain)->value];
            delete chain;
            chain = next;
        }
        if (last) break;
        std::this_thread::yield();
    }
    for (std::thread &t : producers) t.join();
    EXPECT_EQ(queue.takeAll(), nullptr);
    EXPECT_EQ(deleted.load(), kProducers * kItems);
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != 1) ADD_FAILURE() << "item " << i << " taken " << seen[i] << " times";
    EXPECT_GE(takes, 1);
}

TEST(RecursiveLock, NestsOnItsOwnerAndBlocksOthers)
{
    quor::RecursiveLock lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.isHeldByCaller());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_FALSE(lock.isHeldByCaller());
        quor::RecursiveLockHolder hold(lock);
        entered = true;
    });
    // Undoes one of two locks, so the other thread must still wait.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());  // still held once
    lock.unlock();
    // The holder gives the lock back when the thread's function ends, so after the join nobody
    // holds it.
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(lock.isHeldByCaller());
}

}  // namespace
