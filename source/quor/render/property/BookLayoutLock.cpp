#include "render/property/BookLayoutLock.h"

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

}  // namespace

std::shared_ptr<std::recursive_mutex> BookLayoutLock::of(const quorsdk::IDigitalBook *book)
{
    if (!book) return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::weak_ptr<std::recursive_mutex> &entry = r.locks[book];
    std::shared_ptr<std::recursive_mutex> mutex = entry.lock();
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
    if (m_mutex) m_mutex->lock();
}

BookLayoutLock::~BookLayoutLock()
{
    if (m_mutex) m_mutex->unlock();
}

}  // namespace quor
