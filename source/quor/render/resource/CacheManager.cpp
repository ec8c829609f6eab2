#include "render/resource/CacheManager.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>
#include <vector>

#include "graphics/GLResources.h"

namespace quor {
namespace {

// The manager whose lock this thread holds while it calls the proxies.
thread_local const CacheManager *t_callingOut = nullptr;

struct CallingOut {
    explicit CallingOut(const CacheManager *manager) : previous(t_callingOut) { t_callingOut = manager; }
    ~CallingOut() { t_callingOut = previous; }
    const CacheManager *previous;
};

}  // namespace

void CacheManager::create()
{
    if (getInstance()) return;
    std::unique_ptr<CacheManager> made(new CacheManager);
    ManualSingleton *expected = nullptr;
    if (s_instance.compare_exchange_strong(expected, made.get())) made.release();
}

void CacheManager::destroy() { delete static_cast<CacheManager *>(s_instance.exchange(nullptr)); }

CacheManager::CacheManager() {}

CacheManager::~CacheManager() {}

void CacheManager::addProxy(const std::weak_ptr<Proxy> &proxy)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back(CacheEntry{std::numeric_limits<float>::infinity(), proxy, nullptr});
    trim();
}

bool CacheManager::mayTrimHere() { return !GLLock().isHeldByCaller(); }

void CacheManager::adjustUsage(int64_t memoryDelta, int64_t textureDelta)
{
    add(m_memoryUsed, memoryDelta);
    add(m_textureUsed, textureDelta);
    if (memoryDelta <= 0 && textureDelta <= 0) return;
    assert(mayTrimHere());
    // Reported by a proxy this thread is calling with the lock held: the running trim reads
    // the totals again, and taking the lock would never return.
    if (t_callingOut == this) return;
    std::lock_guard<std::mutex> hold(m_lock);
    trim();
}

void CacheManager::setLimits(uint64_t memoryLimit, uint64_t textureLimit)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_memoryLimit = memoryLimit;
    m_textureLimit = textureLimit;
    trim();
}

void CacheManager::releaseAll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    CallingOut out(this);
    for (CacheEntry &entry : m_entries)
        if (std::shared_ptr<Proxy> proxy = entry.proxy.lock()) proxy->releaseMemory();
}

uint64_t CacheManager::getMemoryLimit()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_memoryLimit;
}

uint64_t CacheManager::getTextureLimit()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_textureLimit;
}

size_t CacheManager::getEntryCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

void CacheManager::add(std::atomic<int64_t> &total, int64_t delta)
{
    if (delta == 0) return;
    // More freed than was counted stops at 0 rather than wrapping round.
    int64_t now = total.load();
    while (!total.compare_exchange_weak(now, std::max<int64_t>(0, now + delta))) {
    }
}

void CacheManager::sortByKey()
{
    // Sorting the keys beside their nodes and relinking the nodes in that order is stable
    // like the list's own merge sort, and walks memory in order.
    std::vector<std::pair<float, EntryList::iterator>> order;
    order.reserve(m_entries.size());
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) order.emplace_back(it->key, it);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    EntryList sorted;
    for (const auto &entry : order) sorted.splice(sorted.end(), m_entries, entry.second);
    m_entries.swap(sorted);
}

void CacheManager::trim()
{
    if (!isOverLimit()) return;
    CallingOut out(this);
    EntryList aside;
    // Whatever leaves early, the proxies are let go and the set-aside entries come back.
    struct Restore {
        EntryList &entries;
        EntryList &aside;
        ~Restore()
        {
            for (CacheEntry &entry : entries) entry.scratch.reset();
            entries.splice(entries.end(), aside);
        }
    } restore{m_entries, aside};

    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it->scratch = it->proxy.lock();
        if (!it->scratch) {
            it = m_entries.erase(it);
        } else if (it->scratch->getMemoryUsage(nullptr, nullptr)) {
            it->key = it->scratch->getCacheKey();
            ++it;
        } else {
            // Holds nothing: takes no part and keeps its key.
            it->scratch.reset();
            aside.splice(aside.end(), m_entries, it++);
        }
    }
    sortByKey();

    bool done = false;
    for (CacheEntry &entry : m_entries) {
        if (!done) {
            uint64_t memory = 0, texture = 0;
            entry.scratch->getMemoryUsage(&memory, &texture);
            // Only a proxy holding memory of a kind over its limit is asked.
            if ((isMemoryOver() && memory > 0) || (isTextureOver() && texture > 0)) {
                entry.scratch->releaseMemory();
                done = !isOverLimit();
            }
        }
        entry.scratch.reset();
    }
}

}  // namespace quor
