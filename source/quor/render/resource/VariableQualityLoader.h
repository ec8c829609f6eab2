// A picture of the book's resources offered in two stages: the resource's thumbnail decode
// first (the reduced stage), the decode at the requested scale later (the full stage). Both
// proxies come from the resource cache and are made together on first use; a texture proxy
// is made on first texture use. Without thumbnails at scale 1 (and the provider's reduced
// stage off) there is only the full stage.
//
// Drawing and events run on the render thread, loads on the view's loader. setQuality and
// poll take qualityLock and proxyLock inside it, never the reverse.
#ifndef QUOR_RENDER_RESOURCE_VARIABLEQUALITYLOADER_H
#define QUOR_RENDER_RESOURCE_VARIABLEQUALITYLOADER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "render/resource/AbstractImageLoader.h"

namespace quor {

class VariableQualityLoader : public AbstractImageLoader {
public:
    // The cache is not owned and outlives the image.
    VariableQualityLoader(ImageProxySource *cache, quorsdk::SymbolID resource, float scale);
    ~VariableQualityLoader() override;
    VariableQualityLoader(const VariableQualityLoader &) = delete;
    VariableQualityLoader &operator=(const VariableQualityLoader &) = delete;

    bool isNotLoaded() override;
    bool isUnavailable() override;
    void setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool useTexture) override;
    void setTileFlag(bool) override {}
    bool poll(Preloader::AsyncLoader *loader, bool useTexture) override;
    bool prepare(Preloader::AsyncLoader *loader, bool wantFull, bool useTexture, bool requestMissing) override;
    std::shared_ptr<__AbstractImage> getImage(Preloader::AsyncLoader *loader, bool wait) override;
    std::shared_ptr<__AbstractImage> getFullImage(Preloader::AsyncLoader *loader) override;
    std::shared_ptr<Texture> getTexture(Preloader::AsyncLoader *loader, bool wait) override;
    std::shared_ptr<Texture> getFullTexture(Preloader::AsyncLoader *loader) override;
    void releaseTexture() override;
    void setScale(float scale) override;
    float getScale() override { return m_scale.load(); }
    void setVisibleRect(const Rectangle &) override {}
    void setPageRect(const Rectangle &) override {}
    bool isTiled() override { return false; }
    bool isFullQualityOnly() override { return m_fullOnly; }
    bool hasPendingStage() override { return m_fullPending.load() || m_reducedPending.load(); }

    // 2 until a quality is asked, then 0 (reduced) or 1 (full).
    int32_t getQuality() const override { return m_quality.load(); }
    bool isFullPending() const { return m_fullPending.load(); }
    bool isReducedPending() const { return m_reducedPending.load(); }
    // The proxies as they stand (none are made).
    std::shared_ptr<ImageResourceProxy> peekReducedProxy();
    std::shared_ptr<ImageResourceProxy> peekFullProxy();

private:
    void createProxies();
    std::shared_ptr<ImageResourceProxy> getFullProxy();
    std::shared_ptr<ImageResourceProxy> getReducedProxy();
    std::shared_ptr<ImageResourceProxy> getBestProxy();
    void createTexture(int32_t quality);
    std::shared_ptr<OpenGLTextureProxy> getFullTextureProxy();
    std::shared_ptr<OpenGLTextureProxy> getBestTextureProxy();

    ImageProxySource *m_cache;
    quorsdk::SymbolID m_resource;
    bool m_thumbnails;
    std::atomic<float> m_scale;
    bool m_fullOnly;
    std::recursive_mutex m_qualityLock;
    std::atomic<int32_t> m_quality{2};
    std::recursive_mutex m_proxyLock;
    std::atomic<bool> m_reducedPending{false};
    std::atomic<bool> m_fullPending{false};
    std::shared_ptr<ImageResourceProxy> m_reducedProxy;
    std::shared_ptr<ImageResourceProxy> m_fullProxy;
    std::atomic<bool> m_scaleChanged{false};
    std::shared_ptr<OpenGLTextureProxy> m_textureProxy;
};

}  // namespace quor

#endif
