#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/chrono/time_point.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include <deque>

namespace Vesk {
namespace Utils {

// An unbounded blocking queue whose consumer reports when it has finished with each item:
// an item counts as pending from its push until the QueueItem handed out for it is dropped.
// Items must be dropped before the queue is destroyed.
template <typename T>
class ThreadSafeQueue : private boost::noncopyable {
public:
    class QueueItem : private boost::noncopyable {
    public:
        QueueItem(ThreadSafeQueue* queue, T const& item) : m_queue(queue), m_item(item) {}
        ~QueueItem() { m_queue->finished(); }
        T& get() { return m_item; }
        T const& get() const { return m_item; }

    private:
        ThreadSafeQueue* m_queue;
        T m_item;
    };

    ThreadSafeQueue() : m_stopped(false), m_pending(0) {}

    void push(T const& item)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        ++m_pending;
        m_items.push_back(item);
        m_wakeUp.notify_one();
    }

    // Blocks until an item arrives or the queue is stopped; null once stopped and empty.
    boost::shared_ptr<QueueItem> pop()
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        while (!m_stopped && m_items.empty())
            m_wakeUp.wait(lock);
        if (m_items.empty())
            return boost::shared_ptr<QueueItem>();
        boost::shared_ptr<QueueItem> item = boost::make_shared<QueueItem>(this, m_items.front());
        m_items.pop_front();
        return item;
    }

    // Blocks until an item is queued or the deadline has passed; true when an item waits to
    // be popped.
    template <typename Clock, typename Duration>
    bool waitUntil(boost::chrono::time_point<Clock, Duration> const& deadline)
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        while (m_items.empty())
            if (m_wakeUp.wait_until(lock, deadline) == boost::cv_status::timeout)
                break;
        return !m_items.empty();
    }

    // True when no item is pending (items handed out but not finished count as pending).
    bool empty() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_pending == 0;
    }

    int pendingCount() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_pending;
    }

    void stop()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_stopped = true;
        m_wakeUp.notify_one();
    }

    bool isStopped() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_stopped;
    }

private:
    void finished()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        --m_pending;
    }

    std::deque<T> m_items;
    mutable boost::mutex m_mutex;
    boost::condition_variable m_wakeUp;
    bool m_stopped;
    int m_pending;
};

} // namespace Utils
} // namespace Vesk
