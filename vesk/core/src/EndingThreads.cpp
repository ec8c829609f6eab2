#include "EndingThreads.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <vector>

namespace Vesk {
namespace Core {
namespace {

class EndingThreads {
public:
    ~EndingThreads()
    {
        std::vector<boost::thread> threads;
        {
            boost::lock_guard<boost::mutex> lock(m_lock);
            threads.swap(m_threads);
        }
        for (boost::thread& thread : threads) {
            // A thread that never ends would hold the process open: it is let go after a while.
            if (thread.get_id() == boost::this_thread::get_id() ||
                !thread.try_join_for(boost::chrono::seconds(10)))
                thread.detach();
        }
    }

    void add(boost::thread&& thread)
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        std::vector<boost::thread> running;
        for (boost::thread& held : m_threads)
            if (!held.try_join_for(boost::chrono::milliseconds(0)))
                running.push_back(std::move(held));
        running.push_back(std::move(thread));
        m_threads.swap(running);
    }

    size_t count()
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        return m_threads.size();
    }

private:
    boost::mutex m_lock;
    std::vector<boost::thread> m_threads;
};

EndingThreads& endingThreads()
{
    // Made at the first hand-over, so destroyed before anything made earlier (the sanitizers'
    // exit checks among them) and after the statics of whoever handed a thread over.
    static EndingThreads threads;
    return threads;
}

} // namespace

void handOverEndingThread(boost::thread&& thread)
{
    if (thread.joinable())
        endingThreads().add(std::move(thread));
}

size_t endingThreadCount() { return endingThreads().count(); }

} // namespace Core
} // namespace Vesk
