// The memory tier: keeps the most recently used resources. Above the high-water mark a
// trim thread evicts the least recently used ones, one per hold of the lock, down to
// the low-water mark. Misses go to the second tier, whose hits enter memory without
// being written back; puts are written through to it.
#ifndef TOMECORE_LRUCACHEMANAGER_H
#define TOMECORE_LRUCACHEMANAGER_H

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <boost/thread/thread.hpp>

#include "IResourceManager.h"

namespace tomecore {

template <typename Key, typename Resource>
class LRUCacheManager : public ICacheManager<Key, Resource> {
public:
    typedef boost::shared_ptr<Resource> ResourcePtr;
    typedef boost::shared_ptr<ICacheManager<Key, Resource>> CachePtr;

    LRUCacheManager(std::size_t aLowWaterMark, std::size_t aHighWaterMark)
        : fHighWaterMark(aHighWaterMark), fLowWaterMark(aLowWaterMark)
    {
    }

    ~LRUCacheManager() override
    {
        std::lock_guard<std::mutex> trimGuard(fTrimLock);
        stopTrim();
    }

    // Called while the pipeline is assembled, before other threads use the tier.
    void setSecondaryCache(const CachePtr &aCache)
    {
        fSecondCache = aCache;
        fHasSecondCache = static_cast<bool>(aCache);
    }

    ResourcePtr get(const Key &aKey) override
    {
        {
            std::lock_guard<std::mutex> guard(fLock);
            typename Index::iterator found = fIndex.find(aKey);
            if (found != fIndex.end()) {
                if (found->second != fRecency.begin())
                    fRecency.splice(fRecency.begin(), fRecency, found->second);
                return found->second->second;
            }
        }
        if (!fHasSecondCache)
            return ResourcePtr();
        ResourcePtr fromSecond = fSecondCache->get(aKey);
        if (fromSecond)
            insert(aKey, fromSecond, false);
        return fromSecond;
    }

    void put(const Key &aKey, const ResourcePtr &aResource) override { insert(aKey, aResource, true); }

    virtual void insert(const Key &aKey, const ResourcePtr &aResource, bool aWriteThrough)
    {
        std::size_t count;
        {
            std::lock_guard<std::mutex> guard(fLock);
            typename Index::iterator found = fIndex.find(aKey);
            if (found != fIndex.end()) {
                fRecency.erase(found->second);
                fIndex.erase(found);
            }
            fRecency.push_front(Entry(aKey, aResource));
            fIndex[aKey] = fRecency.begin();
            count = fIndex.size();
        }
        if (aWriteThrough && fHasSecondCache)
            fSecondCache->put(aKey, aResource);
        if (count > fHighWaterMark) {
            // The UI thread and the loader both insert: one of them replaces the trim thread at a time.
            std::lock_guard<std::mutex> trimGuard(fTrimLock);
            stopTrim();
            fTrimThread.reset(new boost::thread(&LRUCacheManager::trim, this));
        }
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fIndex.size();
    }

    // Waits until the current trim, if any, has ended.
    void waitForTrim()
    {
        std::lock_guard<std::mutex> trimGuard(fTrimLock);
        if (fTrimThread && fTrimThread->joinable())
            fTrimThread->join();
    }

private:
    typedef std::pair<Key, ResourcePtr> Entry;
    typedef std::list<Entry> Recency;
    typedef std::unordered_map<Key, typename Recency::iterator> Index;

    void stopTrim()
    {
        if (fTrimThread && fTrimThread->joinable()) {
            fTrimThread->interrupt();
            fTrimThread->join();
        }
    }

    void trim()
    {
        for (;;) {
            ResourcePtr evicted; // dropped after the lock is released
            {
                std::unique_lock<std::mutex> guard(fLock);
                if (fIndex.size() <= fLowWaterMark || fRecency.empty())
                    return;
                fIndex.erase(fRecency.back().first);
                evicted.swap(fRecency.back().second);
                fRecency.pop_back();
                boost::this_thread::interruption_point();
            }
        }
    }

    Recency fRecency;
    Index fIndex;
    std::unique_ptr<boost::thread> fTrimThread;
    bool fHasSecondCache = false;
    mutable std::mutex fLock;
    std::size_t fHighWaterMark;
    std::size_t fLowWaterMark;
    CachePtr fSecondCache;
    std::mutex fTrimLock;
};

} // namespace tomecore

#endif
