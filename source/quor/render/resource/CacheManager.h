// The renderer's memory budget for decoded images and GL textures: one process-wide object
// that every proxy is entered into, weakly, when it is made. Proxies report the bytes they
// take and the deleters of images and textures the bytes they free; when a total goes over
// its limit, the proxies used least recently are asked to release what they hold until
// both totals are within their limits again. The manager never keeps a proxy alive.
//
// Any thread. The manager's mutex is the outer lock: a trim calls the proxies while holding
// it, so no proxy may report a positive change or register while it holds a lock of its
// own, and a positive change must not be reported under the GL lock (a trim reaches the
// texture deleters). Changes that only free memory are lock-free.
#ifndef QUOR_RENDER_RESOURCE_CACHEMANAGER_H
#define QUOR_RENDER_RESOURCE_CACHEMANAGER_H

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "render/resource/ImageCache.h"
#include "render/resource/ManualSingleton.h"
#include "render/resource/Proxy.h"

namespace quor {

class CacheManager : public ManualSingleton<CacheManager> {
public:
    // Makes the process-wide instance unless there is one.
    static void create();
    // Clears the instance pointer, then deletes the instance; nothing without one.
    static void destroy();

    CacheManager();
    // Forgets every entry; asks no proxy to release anything.
    ~CacheManager() override;

    // Enters a proxy just made, then trims.
    void addProxy(const std::weak_ptr<Proxy> &proxy);
    // Adds the changes (bytes; negative when freed) to the two totals, neither going below
    // 0. A positive change trims, under the lock; the others take no lock, and so does one
    // that a proxy reports while this thread's trim or releaseAll calls it.
    void adjustUsage(int64_t memoryDelta, int64_t textureDelta);
    // Stores both limits, then trims.
    void setLimits(uint64_t memoryLimit, uint64_t textureLimit);
    // Asks every live proxy, in list order, to release what it holds; dead entries stay.
    void releaseAll();

    uint64_t getMemoryUsed() const { return static_cast<uint64_t>(m_memoryUsed.load()); }
    uint64_t getTextureUsed() const { return static_cast<uint64_t>(m_textureUsed.load()); }
    uint64_t getMemoryLimit();
    uint64_t getTextureLimit();
    // The number of entries, dead ones included.
    size_t getEntryCount();
    // The image maps of the resource layer.
    ImageCache &getImageCache() { return m_imageCache; }

    // A positive change may trim from this thread: it does not hold the GL lock.
    static bool mayTrimHere();

private:
    struct CacheEntry {
        float key;
        std::weak_ptr<Proxy> proxy;
        // The proxy held while a trim runs; empty otherwise.
        std::shared_ptr<Proxy> scratch;
    };
    typedef std::list<CacheEntry> EntryList;

    // The lock is held.
    void trim();
    // Stable, ascending.
    void sortByKey();
    bool isOverLimit() const { return isMemoryOver() || isTextureOver(); }
    bool isMemoryOver() const { return getMemoryUsed() > m_memoryLimit; }
    bool isTextureOver() const { return getTextureUsed() > m_textureLimit; }
    static void add(std::atomic<int64_t> &total, int64_t delta);

    EntryList m_entries;
    uint64_t m_memoryLimit = 0;
    uint64_t m_textureLimit = 0;
    std::atomic<int64_t> m_memoryUsed{0};
    std::atomic<int64_t> m_textureUsed{0};
    // Guards the entries and the limits.
    std::mutex m_lock;
    ImageCache m_imageCache;
};

}  // namespace quor

#endif
