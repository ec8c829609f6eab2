// The rendered image of a laid-out page as an image loader: one stage, rendered on the
// view's loader. When the page must be drawn again (releaseAll) its image is dropped and the
// next poll has it rendered anew.
#ifndef QUOR_RENDER_RESOURCE_PAGERENDERIMAGE_H
#define QUOR_RENDER_RESOURCE_PAGERENDERIMAGE_H

#include <atomic>
#include <memory>
#include <mutex>

#include "render/resource/AbstractImageLoader.h"

namespace quor {

class DocRenderImpl;
class PageRenderProxy;
class RenderDocPage;

class PageRenderImage : public AbstractImageLoader {
public:
    // The owner is the view the page belongs to (not owned; it outlives its images).
    PageRenderImage(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page);
    ~PageRenderImage() override;

    bool isNotLoaded() override { return false; }
    bool isUnavailable() override { return false; }
    void setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool useTexture) override;
    void setTileFlag(bool) override {}
    bool poll(Preloader::AsyncLoader *loader, bool useTexture) override;
    bool prepare(Preloader::AsyncLoader *loader, bool wantFull, bool useTexture, bool requestMissing) override;
    std::shared_ptr<__AbstractImage> getImage(Preloader::AsyncLoader *loader, bool wait) override;
    std::shared_ptr<__AbstractImage> getFullImage(Preloader::AsyncLoader *loader) override
    {
        return getImage(loader, true);
    }
    // Pages are drawn from their image.
    std::shared_ptr<Texture> getTexture(Preloader::AsyncLoader *, bool) override { return nullptr; }
    std::shared_ptr<Texture> getFullTexture(Preloader::AsyncLoader *) override { return nullptr; }
    void releaseTexture() override {}
    void setScale(float) override {}
    float getScale() override { return 1.0f; }
    void setVisibleRect(const Rectangle &) override {}
    void setPageRect(const Rectangle &) override {}
    bool isTiled() override { return false; }
    bool isFullQualityOnly() override { return true; }
    bool hasPendingStage() override { return m_fullPending.load(); }

    int32_t getQuality() const override { return m_quality.load(); }
    // The page must be rendered again.
    void releaseAll();
    void markStale() override { releaseAll(); }
    void releaseResources() override { releaseAll(); }
    std::shared_ptr<PageRenderProxy> getProxy();

private:
    bool holdsImage();

    DocRenderImpl *m_owner;
    std::weak_ptr<RenderDocPage> m_page;
    std::recursive_mutex m_qualityLock;
    std::atomic<int32_t> m_quality{2};
    std::atomic<bool> m_fullPending{false};
    std::recursive_mutex m_proxyLock;
    std::shared_ptr<PageRenderProxy> m_proxy;
};

}  // namespace quor

#endif
