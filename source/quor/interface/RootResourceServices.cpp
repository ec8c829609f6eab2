// Resources and preloading in the composition root.
#include "interface/Composition.h"

#include <algorithm>

#include "render/resource/CacheManager.h"

namespace quor {
namespace {

class RootResourceServices : public ResourceServices {
public:
    // The cache manager: the process-wide instance, nothing while there is none.
    void createCacheManager() override { CacheManager::create(); }
    // A negative limit is 0.
    void setCacheLimits(int64_t first, int64_t second) override
    {
        if (CacheManager *cache = CacheManager::getInstance())
            cache->setLimits(static_cast<uint64_t>(std::max<int64_t>(first, 0)),
                             static_cast<uint64_t>(std::max<int64_t>(second, 0)));
    }
    void releaseAllCaches() override
    {
        if (CacheManager *cache = CacheManager::getInstance()) cache->releaseAll();
    }
    void destroyCacheManager() override { CacheManager::destroy(); }
    void addProxy(const std::weak_ptr<Proxy> &proxy) override
    {
        if (CacheManager *cache = CacheManager::getInstance()) cache->addProxy(proxy);
    }
    void adjustUsage(int64_t memoryDelta, int64_t textureDelta) override
    {
        if (CacheManager *cache = CacheManager::getInstance()) cache->adjustUsage(memoryDelta, textureDelta);
    }
    ImageCache *getImageCache() override
    {
        CacheManager *cache = CacheManager::getInstance();
        return cache ? &cache->getImageCache() : nullptr;
    }

    // Images and their proxies.
    std::shared_ptr<VariableQualityImage> createImage(quorsdk::SymbolID resource, double scale) override
    {
        return base().createImage(resource, scale);
    }
    std::shared_ptr<VariableQualityImage> createPageImage(const std::weak_ptr<RenderDocPage> &page) override
    {
        return base().createPageImage(page);
    }
    std::shared_ptr<AbstractImageProxy> createImageProxy(quorsdk::IDigitalBook *book, quorsdk::SymbolID id,
                                                         int32_t quality, const ImageRequest &request) override
    {
        return base().createImageProxy(book, id, quality, request);
    }
    std::shared_ptr<VariableQualityImage> createTiledImage(quorsdk::SymbolID resource,
                                                           const TiledImageSizes &sizes) override
    {
        return base().createTiledImage(resource, sizes);
    }
    std::shared_ptr<VariableQualityImage> createVariableQualityImage(const std::shared_ptr<AbstractImageProxy> &image,
                                                                     bool lowQualityAllowed) override
    {
        return base().createVariableQualityImage(image, lowQualityAllowed);
    }
    void requestRender(VariableQualityImage &image, Preloader::AsyncLoader *loader, int32_t flag,
                       bool openGL) override
    {
        base().requestRender(image, loader, flag, openGL);
    }
    void renderPage(Preloader::AsyncLoader *loader, const std::shared_ptr<RenderDocPage> &page, int32_t request,
                    const std::shared_ptr<PageRenderProxy> &proxy) override
    {
        base().renderPage(loader, page, request, proxy);
    }

    // A view's loader.
    Preloader::AsyncLoader *createPreloader(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book,
                                            DocRenderImpl *view) override
    {
        return base().createPreloader(book, view);
    }
    void startPreloader(Preloader::AsyncLoader *loader) override { base().startPreloader(loader); }
    void stopPreloader(Preloader::AsyncLoader *loader) override { base().stopPreloader(loader); }
    void destroyPreloader(Preloader::AsyncLoader *loader) override { base().destroyPreloader(loader); }
    bool isPreloaderRunning(Preloader::AsyncLoader *loader) override { return base().isPreloaderRunning(loader); }
    bool isLoaderThread(Preloader::AsyncLoader *loader) override { return base().isLoaderThread(loader); }
    void layoutSection(Preloader::AsyncLoader *loader, int32_t sectionId, int32_t flags) override
    {
        base().layoutSection(loader, sectionId, flags);
    }
    void layoutPages(Preloader::AsyncLoader *loader, const std::shared_ptr<PageStateSet> &set, int32_t flags) override
    {
        base().layoutPages(loader, set, flags);
    }
    void layoutPageFromStructure(Preloader::AsyncLoader *loader, const PageLayoutRequest &request) override
    {
        base().layoutPageFromStructure(loader, request);
    }
    void layoutAndRenderState(Preloader::AsyncLoader *loader, const PageLayoutRequest &request) override
    {
        base().layoutAndRenderState(loader, request);
    }
    void performNow(const PageLayoutRequest &request) override { base().performNow(request); }
    void takeResults(Preloader::AsyncLoader *loader, std::vector<LoaderResult> &out) override
    {
        base().takeResults(loader, out);
    }
    void takeZoomStates(Preloader::AsyncLoader *loader, DocRenderImpl *owner, int32_t revision,
                        std::vector<LoaderZoomState> &out) override
    {
        base().takeZoomStates(loader, owner, revision, out);
    }
    void cancelQueuedWork(Preloader::AsyncLoader *loader) override { base().cancelQueuedWork(loader); }
    void setPreloaderGLContext(Preloader::AsyncLoader *loader, bool release,
                               const std::shared_ptr<AbstractGC> &gc) override
    {
        base().setPreloaderGLContext(loader, release, gc);
    }

private:
    static ResourceServices &base() { return *defaultServices().resources; }
};

}  // namespace

ResourceServices &rootResourceServices()
{
    static RootResourceServices root;
    return root;
}

}  // namespace quor
