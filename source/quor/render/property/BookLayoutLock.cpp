#include "render/property/BookLayoutLock.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace quor {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<const quorsdk::IDigitalBook *, std::weak_ptr<std::recursive_mutex>> locks;
};

Registry &registry()
{
    // Never destroyed: renderers may still lock during exit.
    static Registry *const instance = new Registry;
    return *instance;
}

// The book locks the thread holds, each with its depth, in the order taken.
thread_local std::vector<std::pair<std::recursive_mutex *, int>> t_held;

}  // namespace

std::shared_ptr<std::recursive_mutex> BookLayoutLock::of(const quorsdk::IDigitalBook *book)
{
    if (!book) return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::shared_ptr<std::recursive_mutex> mutex = r.locks[book].lock();
    if (mutex) return mutex;
    // A new lock: the entries of books no one locks any more go.
    for (auto it = r.locks.begin(); it != r.locks.end();)
        it = it->first != book && it->second.expired() ? r.locks.erase(it) : std::next(it);
    mutex = std::make_shared<std::recursive_mutex>();
    r.locks[book] = mutex;
    return mutex;
}

BookLayoutLock::BookLayoutLock(const quorsdk::IDigitalBook *book) : m_mutex(of(book))
{
    if (!m_mutex) return;
    m_mutex->lock();
    auto held = std::find_if(t_held.begin(), t_held.end(), [&](const std::pair<std::recursive_mutex *, int> &entry) {
        return entry.first == m_mutex.get();
    });
    if (held != t_held.end())
        ++held->second;
    else
        t_held.emplace_back(m_mutex.get(), 1);
}

BookLayoutLock::~BookLayoutLock()
{
    if (!m_mutex) return;
    auto held = std::find_if(t_held.begin(), t_held.end(), [&](const std::pair<std::recursive_mutex *, int> &entry) {
        return entry.first == m_mutex.get();
    });
    if (held != t_held.end() && --held->second == 0) t_held.erase(held);
    m_mutex->unlock();
}

BookLayoutLock::Released::Released()
{
    m_held.swap(t_held);
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
        for (int n = 0; n < it->second; ++n) it->first->unlock();
}

BookLayoutLock::Released::~Released()
{
    for (const std::pair<std::recursive_mutex *, int> &entry : m_held)
        for (int n = 0; n < entry.second; ++n) entry.first->lock();
    // Whatever was taken during the wait has been given back by now.
    t_held.swap(m_held);
}

}  // namespace quor
