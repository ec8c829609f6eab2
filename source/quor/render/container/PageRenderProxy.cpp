/*
 * Obtains, stores and gives up one page's rendered image, keeping the cache manager's usage totals
 * in step with it. A request enters the loader in m_pending before the render is queued. The
 * result comes back through storeRenderedImage, which clears the entries and swaps the image, or
 * renderEnded removes the loader's entry alone. Image, size, entries and reported usage share
 * m_lock. The load count ties an image to the decoration types it was begun with, so a held image
 * can be out of date and still be handed out.
 */
#include "render/container/PageRenderProxy.h"

#include <algorithm>
#include <utility>

#include "graphics/AbstractGraphics.h"
#include "render/container/RenderDocPage.h"
#include "render/property/BookLayoutLock.h"
#include "render/resource/Preloader.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/PageStateSet.h"
#include "services/Services.h"

namespace quor {
namespace {

ResourceServices &resourceServices() { return *services().resources; }

void reportUsage(int64_t memory, int64_t texture)
{
    // Both values are signed changes, not totals; a change of nothing is not worth a call.
    if (memory != 0 || texture != 0) resourceServices().adjustUsage(memory, texture);
}

}  // namespace

PageRenderProxy::PageRenderProxy(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page, int32_t quality)
    : m_owner(owner), m_page(page), m_quality(quality)
{
}

PageRenderProxy::~PageRenderProxy()
{
    // Whatever was reported goes with the proxy.
    reportUsage(-m_reportedMemory, -m_reportedTexture);
}

// The proxy must be held by a shared_ptr, because requestRender passes itself on through
// shared_from_this().
std::shared_ptr<PageRenderProxy> PageRenderProxy::create(DocRenderImpl *owner, const std::weak_ptr<RenderDocPage> &page,
                                                         int32_t quality)
{
    std::shared_ptr<PageRenderProxy> proxy = std::make_shared<PageRenderProxy>(owner, page, quality);
    resourceServices().addProxy(proxy);
    return proxy;
}

// Relaxed order is enough: the stamp only ranks proxies by use and publishes no other data.
void PageRenderProxy::markUsed() { m_useStamp.store(nextAccessStamp(), std::memory_order_relaxed); }

std::shared_ptr<__AbstractImage> PageRenderProxy::getImage(int32_t request, int32_t)
{
    markUsed();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // An image is returned whatever its load count; a caller that needs the current decoration
        // types checks isUpToDate.
        if (m_image) return m_image;
    }
    requestRender(nullptr, request);
    return nullptr;
}

std::shared_ptr<__AbstractImage> PageRenderProxy::waitForImage(Preloader::AsyncLoader *loader, int32_t request)
{
    markUsed();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_image) return m_image;
        // Resolved here as well as in requestRender, so that the lookup in m_pending below uses
        // the same key as the entry made there.
        if (!loader && m_owner) loader = m_owner->getPreloader();
    }
    if (!requestRender(loader, request)) return nullptr;
    std::shared_future<Preloader::ResultStatusType> ended;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto pending = m_pending.find(loader);
        // No entry means the render has already ended, for example on a loader that draws in
        // place, and there is nothing to wait for.
        if (pending != m_pending.end()) ended = pending->second.ended;
    }
    // Not held while waiting: the loader stores its image under the lock, and it draws the
    // page under the book's lock.
    if (ended.valid()) {
        BookLayoutLock::Released released;
        ended.wait();
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_image;
}

bool PageRenderProxy::requestRender(Preloader::AsyncLoader *loader, int32_t request)
{
    markUsed();
    std::shared_ptr<PageRenderProxy> self;
    std::shared_ptr<RenderDocPage> page;
    uint64_t number = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!loader && m_owner) loader = m_owner->getPreloader();
        if (!loader) return false;
        // One render per loader at a time: a second request joins the pending one and its own
        // request value is not passed on.
        if (m_pending.count(loader)) return true;
        page = m_page.lock();
        if (!page) return false;
        if (m_image) {
            m_width = m_image->getWidth();
            m_height = m_image->getHeight();
        }
        // The entry goes in before the render is queued, so a concurrent request finds it and a
        // render that ends at once can remove it.
        number = ++m_renderCount;
        m_pending[loader].number = number;
        self = std::static_pointer_cast<PageRenderProxy>(shared_from_this());
    }
    // Queued outside the lock: a loader that renders in place calls storeRenderedImage.
    std::shared_future<Preloader::ResultStatusType> ended = resourceServices().renderPage(loader, page, request, self);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Unless the render has ended already (and perhaps a later one took its place).
    auto pending = m_pending.find(loader);
    // The number guards against a newer entry. If request 1 ended during renderPage and another
    // thread entered request 2 for the same loader, 1 does not match 2 and the later entry keeps
    // its own future.
    if (pending != m_pending.end() && pending->second.number == number) pending->second.ended = ended;
    return true;
}

bool PageRenderProxy::isForPage(const int32_t key[2]) const
{
    std::shared_ptr<RenderDocPage> page = m_page.lock();
    if (!page) return false;
    std::shared_ptr<PageStateSet> set = page->getStateSet().lock();
    if (!set) return false;
    // False also when the set now holds a different page under the key, as after the page was
    // replaced.
    return set->getPageForKey(PageStateSet::StateKey(key[0], key[1])) == page;
}

bool PageRenderProxy::storeRenderedImage(const int32_t key[2], std::shared_ptr<__AbstractImage> image)
{
    // Takes the load count at the time of storing, so the image counts as current until the types
    // next change.
    return storeRenderedImage(key, std::move(image), getLoadCount());
}

bool PageRenderProxy::storeRenderedImage(const int32_t key[2], std::shared_ptr<__AbstractImage> image,
                                         uint32_t loadCount)
{
    // Asked before the proxy's lock is taken: the set's lock is never taken inside it.
    const bool forPage = isForPage(key);
    int64_t memory = 0, texture = 0;
    std::shared_ptr<__AbstractImage> replaced;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The render is over either way.
        m_pending.clear();
        // A refused image leaves the old one, its size and the reported usage as they were.
        if (!forPage) return false;
        // Moved out so that the old image is destroyed after the lock is released. The new one may
        // be null, which gives size 0 and withdraws the reported usage.
        replaced = std::move(m_image);
        m_image = std::move(image);
        m_imageCount = loadCount;
        m_width = m_image ? m_image->getWidth() : 0;
        m_height = m_image ? m_image->getHeight() : 0;
        takeUsageChange(memory, texture);
    }
    replaced.reset();
    reportUsage(memory, texture);
    return true;
}

void PageRenderProxy::renderEnded(Preloader::AsyncLoader *loader)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pending.erase(loader);
}

// Works on differences: with 100 reported and an image of 150 it yields 50 and remembers 150;
// after the image is dropped it yields -150. Negative figures from an image count as 0.
void PageRenderProxy::takeUsageChange(int64_t &memory, int64_t &texture)
{
    const int64_t nowMemory = m_image ? std::max<int64_t>(0, m_image->getMemoryUsage()) : 0;
    const int64_t nowTexture = m_image ? std::max<int64_t>(0, m_image->getGPUMemoryUsage()) : 0;
    memory = nowMemory - m_reportedMemory;
    texture = nowTexture - m_reportedTexture;
    m_reportedMemory = nowMemory;
    m_reportedTexture = nowTexture;
}

bool PageRenderProxy::setDecorationTypes(const DecorationTypeRegistry &types)
{
    std::lock_guard<std::mutex> hold(m_typesLock);
    if (m_decorationTypes == types) return true;
    m_decorationTypes.copyFrom(types);
    // Raising the count makes the held image outdated without dropping it: one begun at count 3
    // fails isUpToDate once the count is 4, yet can still be drawn until its successor arrives.
    m_loadCount.fetch_add(1);
    return false;
}

bool PageRenderProxy::isUpToDate() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_image && m_imageCount == m_loadCount.load();
}

float PageRenderProxy::getImageWidth() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_width;
}

float PageRenderProxy::getImageHeight() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_height;
}

bool PageRenderProxy::isRenderPending(Preloader::AsyncLoader *loader) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pending.count(loader) != 0;
}

float PageRenderProxy::getCacheKey() { return static_cast<float>(getUseStamp()); }

bool PageRenderProxy::getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Gives the amounts last reported rather than asking the image again, so they match what the
    // cache manager was told. They cannot be negative here.
    if (memoryBytes) *memoryBytes = static_cast<uint64_t>(m_reportedMemory);
    if (textureBytes) *textureBytes = static_cast<uint64_t>(m_reportedTexture);
    return m_image != nullptr;
}

void PageRenderProxy::releaseMemory()
{
    int64_t memory = 0, texture = 0;
    std::shared_ptr<__AbstractImage> released;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        released = std::move(m_image);
        // m_image is empty by now, so the change is minus all that was reported. The size stays
        // that of the last image, and a pending render is not cancelled and may store a new one.
        takeUsageChange(memory, texture);
    }
    released.reset();
    reportUsage(memory, texture);
}

}  // namespace quor
