#include "render/resource/PageRenderImage.h"

#include "render/container/PageRenderProxy.h"

namespace quor {

namespace {
const int32_t kFullQuality = 1;
}

PageRenderImage::PageRenderImage(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page)
    : m_owner(owner), m_page(page)
{
}

PageRenderImage::~PageRenderImage() {}

std::shared_ptr<PageRenderProxy> PageRenderImage::getProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_proxy) m_proxy = PageRenderProxy::create(m_owner, m_page);
    return m_proxy;
}

bool PageRenderImage::holdsImage() { return getProxy()->getMemoryUsage(nullptr, nullptr); }

void PageRenderImage::setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool)
{
    if (!loader) return;
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    if (quality == m_quality.load()) return;
    m_fullPending.store(true);
    getProxy()->requestRender(loader, kFullQuality);
    m_quality.store(kFullQuality);
}

bool PageRenderImage::poll(Preloader::AsyncLoader *loader, bool)
{
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    if (!m_fullPending.load()) return false;
    if (holdsImage()) {
        m_fullPending.store(false);
        return true;
    }
    if (loader) getProxy()->requestRender(loader, kFullQuality);
    return false;
}

bool PageRenderImage::prepare(Preloader::AsyncLoader *loader, bool, bool, bool requestMissing)
{
    if (holdsImage()) return true;
    if (requestMissing && loader) {
        m_fullPending.store(true);
        getProxy()->requestRender(loader, kFullQuality);
    }
    return holdsImage();
}

std::shared_ptr<__AbstractImage> PageRenderImage::getImage(Preloader::AsyncLoader *loader, bool)
{
    std::shared_ptr<PageRenderProxy> proxy = getProxy();
    if (loader && !holdsImage()) {
        proxy->requestRender(loader, kFullQuality);
        return nullptr;
    }
    return proxy->getImage(kFullQuality, 0);
}

void PageRenderImage::releaseAll()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_proxy) return;
    m_fullPending.store(true);
    m_proxy->releaseMemory();
}

}  // namespace quor
