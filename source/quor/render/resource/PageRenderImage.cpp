/*
 * Runs a page's image through a reduced and a full render, each held by its own proxy. A quality
 * change, a prepare or a release sets a pending flag for a stage; poll then asks the loader for
 * that stage again until its proxy is up to date, clears the flag and returns true. Drawing takes
 * the full image when one is held and otherwise falls back to the reduced stage. The proxies are
 * made lazily under the proxy lock, and the reduced one is dropped once a poll sees the full one
 * current.
 */
#include "render/resource/PageRenderImage.h"

#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/Preloader.h"

namespace quor {

namespace {

const int32_t kPriority = Preloader::kWaitedPriority;
const int32_t kReducedQuality = 0;
const int32_t kFullQuality = 1;

// Tells whether there is something to draw, even if outdated; isCurrent is the stricter test that
// ends a pending stage.
bool holdsImage(const std::shared_ptr<PageRenderProxy> &proxy)
{
    return proxy && proxy->getMemoryUsage(nullptr, nullptr);
}

bool isCurrent(const std::shared_ptr<PageRenderProxy> &proxy) { return proxy && proxy->isUpToDate(); }

}  // namespace

PageRenderImage::PageRenderImage(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page)
    : m_owner(owner), m_page(page)
{
}

PageRenderImage::~PageRenderImage() {}

// Fills in whichever proxy is missing, so a full proxy and its image survive when the reduced one
// is made again after poll dropped it.
void PageRenderImage::createProxies()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_reducedProxy) m_reducedProxy = PageRenderProxy::create(m_owner, m_page, kReducedQuality);
    if (!m_fullProxy) m_fullProxy = PageRenderProxy::create(m_owner, m_page, kFullQuality);
}

bool PageRenderImage::isFullQualityOnly()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_stagesKnown) {
        // Set before the page is locked: if the page is already gone, the answer stays true for
        // good and is not worked out again.
        m_stagesKnown = true;
        // The page's pictures are made first, so that each can tell whether it has a
        // reduced stage.
        if (std::shared_ptr<RenderDocPage> page = m_page.lock()) {
            page->prepareImages(kReducedQuality);
            m_fullOnly = !page->anyMatchesA(nullptr);
        }
    }
    return m_fullOnly;
}

std::shared_ptr<PageRenderProxy> PageRenderImage::getFullProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_fullProxy) createProxies();
    return m_fullProxy;
}

std::shared_ptr<PageRenderProxy> PageRenderImage::getReducedProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_reducedProxy || !m_fullProxy) createProxies();
    // Until isFullQualityOnly has run, m_fullOnly is true and this gives the full proxy.
    return m_fullOnly ? m_fullProxy : m_reducedProxy;
}

std::shared_ptr<PageRenderProxy> PageRenderImage::getBestProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    std::shared_ptr<PageRenderProxy> full = getFullProxy();
    // getFullProxy above may just have made both proxies, so a null reduced one here means it was
    // dropped after the full image landed.
    if (holdsImage(full) || m_fullOnly || !m_reducedProxy) return full;
    return m_reducedProxy;
}

std::shared_ptr<PageRenderProxy> PageRenderImage::getProxy() { return getFullProxy(); }

std::shared_ptr<PageRenderProxy> PageRenderImage::peekReducedProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    return m_reducedProxy;
}

void PageRenderImage::render(const std::shared_ptr<PageRenderProxy> &proxy, Preloader::AsyncLoader *loader)
{
    if (proxy && loader) proxy->requestRender(loader, kPriority);
}

void PageRenderImage::setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool)
{
    if (!loader) return;
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    // The quality starts at 2, so a first request for 0 or 1 gets past this test.
    if (quality == m_quality.load()) return;
    if (isFullQualityOnly()) quality = kFullQuality;
    std::shared_ptr<PageRenderProxy> target = getFullProxy();
    // Asking for 0 while a full image is held goes to the else branch: the full stage is marked
    // pending and requested, yet m_quality still becomes 0.
    if (quality == kReducedQuality && !holdsImage(target)) {
        m_reducedPending.store(true);
        target = getReducedProxy();
    } else {
        m_fullPending.store(true);
    }
    render(target, loader);
    m_quality.exchange(quality);
    // The quick render is not needed once the full one is asked for.
    if (m_quality.load() == kFullQuality && !isFullQualityOnly()) {
        // Frees the image but keeps the proxy, which poll resets later; peeking avoids making a
        // proxy just to empty it.
        if (std::shared_ptr<PageRenderProxy> reduced = peekReducedProxy()) reduced->releaseMemory();
    }
}

bool PageRenderImage::poll(Preloader::AsyncLoader *loader, bool)
{
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    // The full stage goes first, as its arrival settles both flags. While it is not current, each
    // poll repeats the request and returns false, without looking at the reduced stage.
    if (m_fullPending.load()) {
        std::shared_ptr<PageRenderProxy> full = getFullProxy();
        if (isCurrent(full)) {
            std::lock_guard<std::recursive_mutex> proxies(m_proxyLock);
            m_fullPending.store(false);
            m_reducedPending.store(false);
            m_reducedProxy.reset();
            return true;
        }
        render(full, loader);
        return false;
    }
    if (m_reducedPending.load()) {
        // A current full image makes the reduced render pointless, so the wait ends here too.
        if (isCurrent(getFullProxy())) {
            m_reducedPending.store(false);
            return true;
        }
        if (std::shared_ptr<PageRenderProxy> reduced = peekReducedProxy()) {
            if (isCurrent(reduced)) {
                m_reducedPending.store(false);
                return true;
            }
            render(reduced, loader);
        }
    }
    return false;
}

bool PageRenderImage::prepare(Preloader::AsyncLoader *loader, bool wantFull, bool, bool requestMissing)
{
    std::shared_ptr<PageRenderProxy> target = m_fullPending.load() || wantFull ? getFullProxy() : getBestProxy();
    if (!isCurrent(target) && requestMissing && loader) {
        // The best proxy can be either stage, so the flag follows the target's own quality; the
        // wrong flag would have poll wait for the other stage.
        if (target->getQuality() == kReducedQuality)
            m_reducedPending.store(true);
        else
            m_fullPending.store(true);
        render(target, loader);
    }
    // An outdated image is drawn until its new render lands.
    return holdsImage(target);
}

std::shared_ptr<__AbstractImage> PageRenderImage::getImage(Preloader::AsyncLoader *loader, bool wait)
{
    std::shared_ptr<PageRenderProxy> best = getBestProxy();
    if (!holdsImage(best)) {
        if (wait) return loader ? best->waitForImage(loader, kPriority) : nullptr;
        // No pending flag is set here, so this request alone does not make a later poll report the
        // image.
        render(best, loader);
        return nullptr;
    }
    return best->getImage(kPriority, 0);
}

std::shared_ptr<__AbstractImage> PageRenderImage::getFullImage(Preloader::AsyncLoader *loader)
{
    std::shared_ptr<PageRenderProxy> full = getFullProxy();
    if (!holdsImage(full)) return loader ? full->waitForImage(loader, kPriority) : nullptr;
    return full->getImage(kPriority, 0);
}

void PageRenderImage::releaseAll()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_fullProxy) return;
    // The flag makes the next poll request the full render, even if the page had so far been shown
    // at reduced quality. Without a full proxy nothing was rendered, and the flags stay as they
    // are.
    m_fullPending.store(true);
    m_fullProxy->releaseMemory();
    if (m_reducedProxy) m_reducedProxy->releaseMemory();
}

bool PageRenderImage::setDecorationTypes(const DecorationTypeRegistry &types)
{
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    std::shared_ptr<PageRenderProxy> full = getFullProxy();
    std::shared_ptr<PageRenderProxy> reduced = peekReducedProxy();
    bool const fullEqual = full->setDecorationTypes(types);
    // A stage without an image is not marked: there is no outdated picture to replace.
    if (!fullEqual && holdsImage(full)) m_fullPending.store(true);
    // Equal only when neither proxy changed: a reduced proxy made again after the full one
    // was current has its own types, and must not answer for the full one.
    bool reducedEqual = true;
    if (reduced) {
        reducedEqual = reduced->setDecorationTypes(types);
        if (!reducedEqual && holdsImage(reduced)) m_reducedPending.store(true);
    }
    return fullEqual && reducedEqual;
}

}  // namespace quor
