// What content that shows a picture holds: a loader that knows where the picture comes
// from, which quality is wanted and which cached proxies carry its image and texture.
// Loads go to the view's loader thread (may be null: nothing is posted then).
#ifndef QUOR_RENDER_RESOURCE_ABSTRACTIMAGELOADER_H
#define QUOR_RENDER_RESOURCE_ABSTRACTIMAGELOADER_H

#include <cstdint>
#include <memory>

#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"
#include "render/resource/VariableQualityImage.h"

namespace quor {

class __AbstractImage;
class ImageResourceProxy;
class OpenGLTextureProxy;
class Texture;
struct ImageRequest;

namespace Preloader {
class AsyncLoader;
}

class AbstractImageLoader : public VariableQualityImage {
public:
    ~AbstractImageLoader() override {}

    virtual bool isNotLoaded() = 0;
    virtual bool isUnavailable() = 0;
    using VariableQualityImage::setQuality;
    void setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool useTexture) override = 0;
    virtual void setTileFlag(bool lowPriority) = 0;
    // True when something new can be shown.
    virtual bool poll(Preloader::AsyncLoader *loader, bool useTexture) = 0;
    // True when it can be drawn now.
    virtual bool prepare(Preloader::AsyncLoader *loader, bool wantFull, bool useTexture, bool requestMissing) = 0;
    virtual std::shared_ptr<__AbstractImage> getImage(Preloader::AsyncLoader *loader, bool wait) = 0;
    virtual std::shared_ptr<__AbstractImage> getFullImage(Preloader::AsyncLoader *loader) = 0;
    virtual std::shared_ptr<Texture> getTexture(Preloader::AsyncLoader *loader, bool wait) = 0;
    virtual std::shared_ptr<Texture> getFullTexture(Preloader::AsyncLoader *loader) = 0;
    virtual void releaseTexture() = 0;
    virtual void setScale(float scale) = 0;
    virtual float getScale() = 0;
    virtual void updateTiles(Preloader::AsyncLoader *loader) { (void)loader; }
    void setVisibleRect(const Rectangle &rect) override = 0;
    virtual void setPageRect(const Rectangle &rect) = 0;
    virtual bool isTiled() = 0;
    virtual void setVisible(bool visible) { (void)visible; }
    virtual bool isFullQualityOnly() { return false; }
    // A better stage is asked for and not seen by poll yet.
    virtual bool hasPendingStage() { return false; }

    // The face over the operations on the view's loader. Without a loader nothing is posted
    // and what is there is used.
    void preload(Preloader::AsyncLoader *loader, CacheManager *cache, int32_t mode, int32_t quality) override;
    bool isReady(Preloader::AsyncLoader *loader, CacheManager *cache, int32_t quality, int32_t wait,
                 int32_t unused) override;
    std::shared_ptr<ImageDrawable> getDrawable(Preloader::AsyncLoader *loader, CacheManager *cache) override;
    bool prepareFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc, int32_t quality,
                    int32_t unused) override;
    void preloadFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc, int32_t mode,
                    int32_t quality) override;
    std::shared_ptr<ImageDrawable> getDrawableFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc,
                                                  bool fullQuality) override;
    void setQuality(int32_t quality) override;
    bool isLoaded() const override { return !const_cast<AbstractImageLoader *>(this)->isNotLoaded(); }
    bool isWaitingForResource() const override { return const_cast<AbstractImageLoader *>(this)->isUnavailable(); }
    double getViewScale() const override { return const_cast<AbstractImageLoader *>(this)->getScale(); }
    void setViewScale(double scale) override { setScale(static_cast<float>(scale)); }
    void releaseResources() override { releaseTexture(); }
    // Asked without an argument: whether it has a reduced stage, so that a page showing it
    // is rendered quickly from that stage first.
    bool matchesContext(const std::shared_ptr<AbstractGC> &, const void *argument) const override
    {
        return argument == nullptr && !const_cast<AbstractImageLoader *>(this)->isFullQualityOnly();
    }
};

// A load request without a loader posts nothing: it only renews the proxy's access stamp.
template <class P>
void renewAccess(const std::shared_ptr<P> &proxy)
{
    if (proxy) proxy->requestLoad(nullptr, 0, false);
}

// What the loaders ask of the renderer's resource cache: shared proxies per resource,
// quality and request (null when none can be made), and what the book says of a resource.
class ImageProxySource {
public:
    virtual ~ImageProxySource() {}
    // key: the cache key the proxy is kept under; 0 keeps it under the resource, quality
    // and request.
    virtual std::shared_ptr<ImageResourceProxy> getImageProxy(quorsdk::SymbolID resource, int32_t quality,
                                                              const ImageRequest &request, uint64_t key = 0) = 0;
    // staleOnContextChange: the proxy goes stale on a change of the drawing context (when
    // the cache lets its proxies do so).
    virtual std::shared_ptr<OpenGLTextureProxy> getTextureProxy(quorsdk::SymbolID resource, int32_t quality,
                                                                const ImageRequest &request,
                                                                bool staleOnContextChange) = 0;
    // The resource's thumbnails property; false when it has none.
    virtual bool hasThumbnails(quorsdk::SymbolID resource) = 0;
    // The provider's reduced-stage option (reads as off until set).
    virtual bool isReducedStageOn() = 0;
};

}  // namespace quor

#endif
