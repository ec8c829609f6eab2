/*
 * Producers link items onto an atomic head, and the consumer detaches the whole chain in one
 * exchange. RecursiveLock adds an owner and a depth to a plain mutex.
 */
#include "core/MultithreadStructures.h"

namespace quor {

MultipleProducerSingleConsumerQueue::~MultipleProducerSingleConsumerQueue() { deleteChain(takeAll()); }

void MultipleProducerSingleConsumerQueue::push(Item *item)
{
    if (!item) return;
    Item *head = m_head.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so next is set again on each try. The release order
        // pairs with the acquire in takeAll, which lets the consumer see the item's contents.
        item->next = head;
    } while (!m_head.compare_exchange_weak(head, item, std::memory_order_release, std::memory_order_relaxed));
}

MultipleProducerSingleConsumerQueue::Item *MultipleProducerSingleConsumerQueue::takeAll()
{
    return m_head.exchange(nullptr, std::memory_order_acquire);
}

MultipleProducerSingleConsumerQueue::Item *MultipleProducerSingleConsumerQueue::reverse(Item *chain)
{
    Item *reversed = nullptr;
    while (chain) {
        Item *next = chain->next;
        chain->next = reversed;
        reversed = chain;
        chain = next;
    }
    return reversed;
}

void MultipleProducerSingleConsumerQueue::deleteChain(Item *chain)
{
    while (chain) {
        Item *next = chain->next;
        delete chain;
        chain = next;
    }
}

void RecursiveLock::lock()
{
    if (isHeldByCaller()) {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_depth = 1;
}

void RecursiveLock::unlock()
{
    if (--m_depth > 0) return;
    // Cleared before the mutex is released; afterwards it could wipe the id the next owner has
    // just stored.
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

}  // namespace quor
