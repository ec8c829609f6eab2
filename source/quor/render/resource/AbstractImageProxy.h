// An image decoded on demand: a picture from the book's resources (ImageResourceProxy) or
// another image a loader makes. The proxy keeps the decoded image while the cache manager
// lets it; a use that finds it missing or too coarse posts a load to the view's loader and
// either answers at once with what is there or blocks until the load is done. The resource
// layer makes the real proxies (ResourceServices::createImageProxy); the cache manager keeps
// them weakly under their cache keys.
//
// Any thread. Lock order: loadLock, then imageLock; neither is held while usage is reported
// to the cache manager.
#ifndef QUOR_RENDER_RESOURCE_ABSTRACTIMAGEPROXY_H
#define QUOR_RENDER_RESOURCE_ABSTRACTIMAGEPROXY_H

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>

#include "UlxSymbols.h"
#include "render/resource/Preloader.h"
#include "render/resource/Proxy.h"

namespace quor {

class __AbstractImage;

namespace Preloader {
class AsyncLoader;
}

class AbstractImageProxy : public Proxy {
public:
    // Quality 1 is the full image, 0 a reduced one (a resource's thumbnail).
    explicit AbstractImageProxy(quorsdk::SymbolID resource, int32_t quality = 1)
        : m_resource(resource), m_quality(quality)
    {
    }
    ~AbstractImageProxy() override;
    AbstractImageProxy(const AbstractImageProxy &) = delete;
    AbstractImageProxy &operator=(const AbstractImageProxy &) = delete;

    // Proxy: the stamp of the last use; the image's bytes; drops the image.
    float getCacheKey() override;
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override;
    void releaseMemory() override;

    // The current image; empty while there is none.
    virtual std::shared_ptr<__AbstractImage> getImage();
    // 1001 loaded, 1004 waiting for the resource, 1005 not decodable.
    virtual int32_t getStatus() { return 1001; }
    // The image, loading it when it is missing or too coarse: with wait the call returns
    // once the load is done (empty when it failed); without, it answers what is there.
    virtual std::shared_ptr<__AbstractImage> fetchImage(Preloader::AsyncLoader *loader, bool wait) = 0;
    virtual bool isNotLoaded() { return false; }
    virtual bool isUnavailable() { return false; }
    virtual bool hasFailed() { return false; }
    // True once after the image became available again.
    virtual bool takeBecameAvailable() { return false; }
    // Posts a load unless one is pending or nothing needs loading; true when a load serves
    // (pending or posted). In place: the load may run on the calling thread.
    virtual bool requestLoad(Preloader::AsyncLoader *loader, int32_t priority, bool inPlace) = 0;
    // Whether an image made under the view's page key may be stored.
    virtual bool acceptsResult(uint64_t pageKey)
    {
        (void)pageKey;
        return true;
    }

    // A load posted on a running loader, from another thread, is not finished yet.
    bool isLoadPending(Preloader::AsyncLoader *loader);
    // Has the image loaded (in place when possible) and waits for it; empty without wait.
    std::shared_ptr<__AbstractImage> waitForImage(Preloader::AsyncLoader *loader, bool wait);
    // A freshly decoded image (its only owner given) in a pointer that reports the image's
    // bytes as freed to the cache manager when its last owner lets it go.
    static std::shared_ptr<__AbstractImage> wrapImage(std::shared_ptr<__AbstractImage> decoded);

    int32_t getQuality() const { return m_quality; }
    uint32_t getLoadCount() const { return m_loadCount.load(); }
    int32_t getWaiterCount() const { return m_waiterCount.load(); }
    // The resource the proxy decodes (the thumbnail's id for a thumbnail proxy).
    quorsdk::SymbolID getResourceId() const { return m_resource; }
    // Set when the resource became available or changed in the book; every load attempt
    // clears it.
    void markChanged() { m_changed.store(true); }
    void markRetry() { markChanged(); }
    bool isChanged() const { return m_changed.load(); }
    bool takeChanged() { return m_changed.exchange(false); }

protected:
    void stampAccess() { m_accessStamp.store(nextAccessStamp()); }
    // Stores a wrapped image as the current one (and for blocked callers); the usage it
    // now holds is reported after the lock is released.
    void storeImage(const std::shared_ptr<__AbstractImage> &image);
    // Under loadLock: the future of the load just posted.
    void setLoadFuture(std::future<Preloader::ResultStatusType> &posted) { m_loadFuture = posted.share(); }
    // With imageLock held: hands the current image to blocked callers.
    void deliverLocked(const std::shared_ptr<__AbstractImage> &image);

    std::recursive_mutex m_imageLock;
    std::recursive_mutex m_loadLock;

private:
    quorsdk::SymbolID m_resource;
    int32_t m_quality;
    std::shared_ptr<__AbstractImage> m_currentImage;
    std::atomic<int32_t> m_waiterCount{0};
    std::shared_ptr<__AbstractImage> m_deliveredImage;
    std::shared_future<Preloader::ResultStatusType> m_loadFuture;
    std::atomic<uint32_t> m_accessStamp{0};
    // Written by the loader, read by the drawing thread.
    std::atomic<uint32_t> m_loadCount{0};
    std::atomic<bool> m_changed{false};
};

}  // namespace quor

#endif
