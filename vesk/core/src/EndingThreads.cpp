#include "EndingThreads.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace Vesk {
namespace Core {
namespace {

// How long the exit waits for one owner or thread; one that never ends would hold the process
// open, and is let go after that.
boost::chrono::seconds const kExitWait(10);

class Threads {
public:
    // Made under the lock, a child of fork starts with the lock free and without the parent's
    // threads: it has none of them to stop or join (their handles are kept, never used).
    void prepareFork() { m_lock.lock(); }
    void parentForked() { m_lock.unlock(); }
    void childForked()
    {
        m_running.clear();
        for (boost::thread& thread : m_ending)
            m_parentsThreads.push_back(std::move(thread));
        m_ending.clear();
        m_lock.unlock();
    }

    void add(boost::thread&& thread)
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        std::vector<boost::thread> running;
        for (boost::thread& held : m_ending)
            if (!held.try_join_for(boost::chrono::milliseconds(0)))
                running.push_back(std::move(held));
        running.push_back(std::move(thread));
        m_ending.swap(running);
    }

    size_t endingCount()
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        return m_ending.size();
    }

    uint64_t enter(std::function<bool()> stopAtExit)
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        uint64_t const key = ++m_lastKey;
        m_running.emplace(key, std::move(stopAtExit));
        return key;
    }

    void leave(uint64_t key)
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        if (m_running.erase(key) != 0)
            m_left.notify_all();
    }

    void endAll()
    {
        // The newest first: a thread may still use what was made before it (a host's render
        // thread posts to the host's bus).
        for (;;) {
            uint64_t key = 0;
            std::function<bool()> stopAtExit;
            {
                boost::lock_guard<boost::mutex> lock(m_lock);
                if (m_running.empty())
                    break;
                key = m_running.rbegin()->first;
                stopAtExit = m_running.rbegin()->second;
            }
            if (!stopAtExit()) {
                boost::unique_lock<boost::mutex> lock(m_lock);
                m_left.wait_for(lock, kExitWait, [this, key] { return m_running.count(key) == 0; });
            }
            leave(key);
        }
        std::vector<boost::thread> ending;
        {
            boost::lock_guard<boost::mutex> lock(m_lock);
            ending.swap(m_ending);
        }
        for (boost::thread& thread : ending) {
            if (thread.get_id() == boost::this_thread::get_id() || !thread.try_join_for(kExitWait))
                thread.detach();
        }
    }

private:
    boost::mutex m_lock;
    boost::condition_variable m_left;
    uint64_t m_lastKey = 0;
    std::map<uint64_t, std::function<bool()>> m_running;
    std::vector<boost::thread> m_ending;
    std::vector<boost::thread> m_parentsThreads;
};

Threads* g_threads = nullptr;

void endAtExit() { g_threads->endAll(); }
void prepareFork() { g_threads->prepareFork(); }
void parentForked() { g_threads->parentForked(); }
void childForked() { g_threads->childForked(); }

Threads& threads()
{
    // Never destroyed, so that it serves threads that end during the exit too. The exit runs
    // endAtExit once the statics made since the first use are destroyed: before those made
    // earlier and before the libraries' own clean-up (Mesa's and its EGL's among them).
    static Threads* const registry = [] {
        g_threads = new Threads();
        pthread_atfork(&prepareFork, &parentForked, &childForked);
        std::atexit(&endAtExit);
        return g_threads;
    }();
    return *registry;
}

} // namespace

void handOverEndingThread(boost::thread&& thread)
{
    if (thread.joinable())
        threads().add(std::move(thread));
}

size_t endingThreadCount() { return threads().endingCount(); }

uint64_t registerRunningThread(std::function<bool()> stopAtExit) { return threads().enter(std::move(stopAtExit)); }

void unregisterRunningThread(uint64_t key)
{
    if (key != 0)
        threads().leave(key);
}

} // namespace Core
} // namespace Vesk
