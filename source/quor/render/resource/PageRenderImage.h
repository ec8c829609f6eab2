// The rendered image of a laid-out page as an image loader, rendered on the view's loader in
// up to two stages: a quick render from what the page's pictures have loaded in their reduced
// stage, then the full render. A page whose pictures have no reduced stage has the full stage
// only. When the page must be drawn again (releaseAll) its images are dropped and the next
// poll has it rendered anew; a change of the decoration types it is drawn with outdates what
// was rendered, which is drawn until the new render lands.
//
// Drawing and events run on the render thread, layouts and renders on the view's loader.
// qualityLock is taken before proxyLock, never the reverse.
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
    std::shared_ptr<__AbstractImage> getFullImage(Preloader::AsyncLoader *loader) override;
    // Pages are drawn from their image.
    std::shared_ptr<Texture> getTexture(Preloader::AsyncLoader *, bool) override { return nullptr; }
    std::shared_ptr<Texture> getFullTexture(Preloader::AsyncLoader *) override { return nullptr; }
    void releaseTexture() override {}
    void setScale(float) override {}
    float getScale() override { return 1.0f; }
    void setVisibleRect(const Rectangle &) override {}
    void setPageRect(const Rectangle &) override {}
    bool isTiled() override { return false; }
    // Decided when first asked (a quality change asks): true unless one of the page's
    // pictures has a reduced stage. Until then only the full stage is used.
    bool isFullQualityOnly() override;
    bool hasPendingStage() override { return m_fullPending.load() || m_reducedPending.load(); }

    // 2 until a quality is asked, then 0 (reduced) or 1 (full).
    int32_t getQuality() const override { return m_quality.load(); }
    bool isFullPending() const { return m_fullPending.load(); }
    bool isReducedPending() const { return m_reducedPending.load(); }
    // The page must be rendered again.
    void releaseAll();
    void markStale() override { releaseAll(); }
    void releaseResources() override { releaseAll(); }
    // Gives both stages the decoration types the page is drawn with; a stage whose types
    // changed while it held an image is rendered again at the next poll. True when the
    // reduced stage (the full one when there is no reduced stage any more) had them already.
    bool setDecorationTypes(const DecorationTypeRegistry &types) override;
    // The full stage's proxy (made on first use), and the reduced one as it stands (none
    // once the full image was seen, or before the first use).
    std::shared_ptr<PageRenderProxy> getProxy();
    std::shared_ptr<PageRenderProxy> peekReducedProxy();

private:
    void createProxies();
    std::shared_ptr<PageRenderProxy> getFullProxy();
    std::shared_ptr<PageRenderProxy> getReducedProxy();
    std::shared_ptr<PageRenderProxy> getBestProxy();
    // Queues a render of the stage on the loader (nothing without one).
    static void render(const std::shared_ptr<PageRenderProxy> &proxy, Preloader::AsyncLoader *loader);

    DocRenderImpl *m_owner;
    std::weak_ptr<RenderDocPage> m_page;
    std::recursive_mutex m_qualityLock;
    std::atomic<int32_t> m_quality{2};
    std::recursive_mutex m_proxyLock;
    // Both under proxyLock.
    bool m_stagesKnown = false;
    bool m_fullOnly = true;
    std::atomic<bool> m_reducedPending{false};
    std::atomic<bool> m_fullPending{false};
    std::shared_ptr<PageRenderProxy> m_reducedProxy;
    std::shared_ptr<PageRenderProxy> m_fullProxy;
};

}  // namespace quor

#endif
