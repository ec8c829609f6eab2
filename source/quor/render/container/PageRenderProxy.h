// The rendered image of one laid-out page, as the cache manager sees it. Drawing code asks
// for the image; without one the proxy has the view's loader render the page and answers
// empty meanwhile. The loader hands the finished image back (storeRenderedImage), which the
// proxy keeps while its page lives and reports to the cache manager.
//
// getImage and requestRender run on the drawing thread, storeRenderedImage on the loader's
// thread, releaseMemory on whichever thread trims the cache; all take the proxy's recursive
// lock. Usage changes are reported to the cache manager after the lock is released.
#ifndef QUOR_RENDER_CONTAINER_PAGERENDERPROXY_H
#define QUOR_RENDER_CONTAINER_PAGERENDERPROXY_H

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "render/resource/Proxy.h"
#include "services/DecorationTypes.h"

namespace quor {

class __AbstractImage;
class DocRenderImpl;
class RenderDocPage;

namespace Preloader {
class AsyncLoader;
enum class ResultStatusType : int32_t;
}

class PageRenderProxy : public Proxy {
public:
    // The owner is the view the page belongs to (not owned; it outlives its proxies); the
    // page is held weakly. The quality is the one the page's pictures are rendered with: 1
    // full, 0 reduced (a quick render from what the pictures have loaded).
    PageRenderProxy(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page, int32_t quality = 1);
    ~PageRenderProxy() override;
    PageRenderProxy(const PageRenderProxy &) = delete;
    PageRenderProxy &operator=(const PageRenderProxy &) = delete;

    // A proxy entered into the cache manager.
    static std::shared_ptr<PageRenderProxy> create(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page,
                                                   int32_t quality = 1);

    // The image when there is one. Otherwise a render is requested from the owner's loader
    // (the first word is the request) and the answer is empty. Marks the proxy as used.
    std::shared_ptr<__AbstractImage> getImage(int32_t request, int32_t second);
    // The image, rendered first when there is none: returns once the render queued on the
    // loader (null: the owner's), or one already pending there, has ended. Empty when the
    // render stored nothing.
    std::shared_ptr<__AbstractImage> waitForImage(Preloader::AsyncLoader *loader, int32_t request);
    // Queues a render of the page on the loader (null: the owner's). True when a render is
    // pending for the loader, already or now; false when the page is gone or there is no
    // loader. Marks the proxy as used.
    bool requestRender(Preloader::AsyncLoader *loader, int32_t request);
    // The page lives, is in a page state set, and the set holds it under the key.
    bool isForPage(const int32_t key[2]) const;
    // A finished render of the page under the key, begun at the load count given (the
    // current one when none is). Dropped (false) when the proxy no longer stands for that
    // page; else kept, and the change of memory reported.
    bool storeRenderedImage(const int32_t key[2], std::shared_ptr<__AbstractImage> image);
    bool storeRenderedImage(const int32_t key[2], std::shared_ptr<__AbstractImage> image, uint32_t loadCount);
    // The loader's render ended without storing an image: its next request posts again.
    void renderEnded(Preloader::AsyncLoader *loader);

    DocRenderImpl *getOwner() const { return m_owner; }
    std::shared_ptr<RenderDocPage> getPage() const { return m_page.lock(); }
    // The size of the image last stored (0 before).
    float getImageWidth() const;
    float getImageHeight() const;
    bool isRenderPending(Preloader::AsyncLoader *loader) const;
    uint32_t getUseStamp() const { return m_useStamp.load(std::memory_order_relaxed); }
    int32_t getQuality() const { return m_quality; }

    // The generation of what the page must show: raised when the decoration types it is
    // drawn with change. Written on the loader's thread, read on the drawing thread.
    uint32_t getLoadCount() const { return m_loadCount.load(); }
    // Takes the types the page is drawn with. False (and the load count raised) when they
    // differ from those it had; true when they were equal.
    bool setDecorationTypes(const DecorationTypeRegistry &types);
    // Holds an image rendered at the current load count.
    bool isUpToDate() const;

    // Proxy: more recently used proxies have higher keys.
    float getCacheKey() override;
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override;
    void releaseMemory() override;

private:
    void markUsed();
    // Under the lock: what the current image holds less what was reported; the reported
    // values become the current ones.
    void takeUsageChange(int64_t &memory, int64_t &texture);

    mutable std::recursive_mutex m_lock;
    std::atomic<uint32_t> m_useStamp{0};
    std::shared_ptr<__AbstractImage> m_image;
    float m_width = 0;
    float m_height = 0;
    int64_t m_reportedMemory = 0;
    int64_t m_reportedTexture = 0;
    DocRenderImpl *m_owner;
    // A render pending on a loader: which request queued it, and what turns ready when it
    // has ended (empty until it is queued).
    struct PendingRender {
        uint64_t number = 0;
        std::shared_future<Preloader::ResultStatusType> ended;
    };
    std::map<Preloader::AsyncLoader *, PendingRender> m_pending;
    uint64_t m_renderCount = 0;
    std::weak_ptr<RenderDocPage> m_page;
    const int32_t m_quality;
    std::atomic<uint32_t> m_loadCount{0};
    // The load count the current image was begun at (under m_lock).
    uint32_t m_imageCount = 0;
    // Guards the comparison and copy of the types, so that two callers raise the count once.
    std::mutex m_typesLock;
    DecorationTypeRegistry m_decorationTypes;
};

}  // namespace quor

#endif
