// Hand-over structures shared by the renderer's threads: a lock-free queue that any thread
// pushes to and one thread drains, and a recursive lock that the GL lock and several object
// locks are made of.
#ifndef QUOR_CORE_MULTITHREADSTRUCTURES_H
#define QUOR_CORE_MULTITHREADSTRUCTURES_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quor {

// A stack of items linked newest first. push never blocks, allocates or fails; takeAll
// hands the whole chain to the one consuming thread (one consumer at a time per queue)
// and leaves the queue empty. Items are made on the heap by the producer and deleted by
// the consumer through the virtual destructor; a queue destroyed with items deletes them.
class MultipleProducerSingleConsumerQueue {
public:
    class Item {
    public:
        Item() {}
        virtual ~Item() {}
        Item(const Item &) = delete;
        Item &operator=(const Item &) = delete;

        Item *next = nullptr;
    };

    MultipleProducerSingleConsumerQueue() {}
    ~MultipleProducerSingleConsumerQueue();
    MultipleProducerSingleConsumerQueue(const MultipleProducerSingleConsumerQueue &) = delete;
    MultipleProducerSingleConsumerQueue &operator=(const MultipleProducerSingleConsumerQueue &) = delete;

    // Any thread; the queue owns the item from now on. A null item is ignored.
    void push(Item *item);
    // The consumer only: the chain, newest first; null when empty.
    Item *takeAll();
    // Relinks a taken chain in place so that it runs oldest first; the new head.
    static Item *reverse(Item *chain);
    // Deletes every item of a taken chain.
    static void deleteChain(Item *chain);

private:
    std::atomic<Item *> m_head{nullptr};
};

// A lock that its owning thread may take again; each lock is matched by one unlock on the
// same thread. Blocks while another thread owns it; never fails.
class RecursiveLock {
public:
    RecursiveLock() {}
    RecursiveLock(const RecursiveLock &) = delete;
    RecursiveLock &operator=(const RecursiveLock &) = delete;

    void lock();
    void unlock();
    // The calling thread owns the lock.
    bool isHeldByCaller() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    int32_t m_depth = 0;
    std::atomic<std::thread::id> m_owner{std::thread::id()};
    std::mutex m_mutex;
};

// Holds a recursive lock for its scope.
class RecursiveLockHolder {
public:
    explicit RecursiveLockHolder(RecursiveLock &lock) : m_lock(lock) { m_lock.lock(); }
    ~RecursiveLockHolder() { m_lock.unlock(); }
    RecursiveLockHolder(const RecursiveLockHolder &) = delete;
    RecursiveLockHolder &operator=(const RecursiveLockHolder &) = delete;

private:
    RecursiveLock &m_lock;
};

}  // namespace quor

#endif
