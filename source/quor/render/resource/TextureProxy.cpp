/*
 * Keeps one texture made from an image source, and has it loaded through the loader when it is
 * absent or out of date. fetchTexture asks requestLoad to post the work; setTexture stores what
 * was made, records the source's load count and reports the bytes held. Separate recursive locks
 * cover the texture, the source and the load; a request takes the load lock first, then the
 * request lock, and the source and texture locks inside them. Callers that wait are counted, so
 * that a texture can be set aside for them.
 */
#include "render/resource/OpenGLTextureProxy.h"

#include <algorithm>
#include <chrono>

#include "graphics/OpenGLGraphics.h"
#include "render/resource/AbstractImageProxy.h"
#include "render/resource/AsyncLoader.h"
#include "render/property/BookLayoutLock.h"
#include "services/Services.h"

namespace quor {
namespace {

const int32_t kTexturePriority = Preloader::kSectionPriority;

void usageOf(const Texture &texture, int64_t &memory, int64_t &gl)
{
    int32_t cpu = 0, gpu = 0;
    texture.getMemoryUsage(&cpu, &gpu);
    memory = std::max<int32_t>(0, cpu);
    gl = std::max<int32_t>(0, gpu);
}

// Reports the texture's bytes as freed when its last owner lets it go.
std::shared_ptr<Texture> wrapTexture(std::shared_ptr<Texture> made)
{
    Texture *raw = made.get();
    // The lambda owns the original pointer and raw is only its address. The size is read first,
    // because held.reset() may destroy the texture.
    return std::shared_ptr<Texture>(raw, [held = std::move(made)](Texture *texture) mutable {
        int64_t memory = 0, gl = 0;
        usageOf(*texture, memory, gl);
        held.reset();
        if (memory != 0 || gl != 0) services().resources->adjustUsage(-memory, -gl);
    });
}

}  // namespace

OpenGLTextureProxy::OpenGLTextureProxy(bool staleOnContextChange, const std::shared_ptr<AbstractImageProxy> &source)
    : m_staleOnContextChange(staleOnContextChange), m_source(source)
{
}

OpenGLTextureProxy::~OpenGLTextureProxy() {}

std::shared_ptr<OpenGLTextureProxy> OpenGLTextureProxy::create(bool staleOnContextChange,
                                                               const std::shared_ptr<AbstractImageProxy> &source)
{
    std::shared_ptr<OpenGLTextureProxy> proxy = std::make_shared<OpenGLTextureProxy>(staleOnContextChange, source);
    services().resources->addProxy(proxy);
    return proxy;
}

float OpenGLTextureProxy::getCacheKey()
{
    // A pinned texture answers with a fixed key in place of its last use.
    return m_pinned.load() ? kPinnedKey : static_cast<float>(m_accessStamp.load());
}

bool OpenGLTextureProxy::getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes)
{
    std::shared_ptr<Texture> texture = getTexture();
    if (!texture) {
        if (memoryBytes) *memoryBytes = 0;
        if (textureBytes) *textureBytes = 0;
        return false;
    }
    int32_t cpu = 0, gpu = 0;
    const bool holds = texture->getMemoryUsage(&cpu, &gpu);
    if (memoryBytes) *memoryBytes = uint64_t(std::max<int32_t>(0, cpu));
    if (textureBytes) *textureBytes = uint64_t(std::max<int32_t>(0, gpu));
    return holds;
}

void OpenGLTextureProxy::releaseMemory()
{
    // Declared before the lock, so it is destroyed after the unlock and the texture's deleter,
    // which calls adjustUsage, runs without m_textureLock.
    std::shared_ptr<Texture> released;
    std::lock_guard<std::recursive_mutex> hold(m_textureLock);
    released.swap(m_texture);
}

std::shared_ptr<Texture> OpenGLTextureProxy::getTexture()
{
    std::lock_guard<std::recursive_mutex> hold(m_textureLock);
    return m_texture;
}

std::shared_ptr<AbstractImageProxy> OpenGLTextureProxy::getSource()
{
    std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
    return m_source;
}

bool OpenGLTextureProxy::setSource(const std::shared_ptr<AbstractImageProxy> &source)
{
    std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
    if (source == m_source) return false;
    m_source = source;
    // The old texture stays usable, but isUpToDate is false until setTexture stores one made from
    // the new source.
    m_loaded.store(false);
    return true;
}

int32_t OpenGLTextureProxy::sourceQuality()
{
    std::shared_ptr<AbstractImageProxy> source = getSource();
    return source ? source->getQuality() : 2;
}

bool OpenGLTextureProxy::isSourceChanged()
{
    std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
    return m_source && m_source->getLoadCount() != m_sourceLoadCount;
}

// The caller holds m_sourceLock. A texture made at load count 3 is out of date once the source
// reports 4, and a stale mark also fails the test.
bool OpenGLTextureProxy::isUpToDateLocked()
{
    return m_source && m_loaded.load() && m_source->getLoadCount() == m_sourceLoadCount && m_staleCount == 0;
}

bool OpenGLTextureProxy::isUpToDate()
{
    std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
    return isUpToDateLocked();
}

bool OpenGLTextureProxy::usesFullQualitySource() { return m_staleOnContextChange && sourceQuality() == 1; }

void OpenGLTextureProxy::markStale()
{
    std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
    // 0 becomes 1, 1 becomes 2 and 2 becomes 1. sourceQuality takes the same lock again, which its
    // recursive type allows.
    if (sourceQuality() == 1) m_staleCount = m_staleCount == 1 ? 2 : 1;
}

int32_t OpenGLTextureProxy::getStaleCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
    return m_staleCount;
}

bool OpenGLTextureProxy::isLoadPending(Preloader::AsyncLoader *loader)
{
    std::lock_guard<std::recursive_mutex> hold(m_loadLock);
    // The loader thread must not see a load as pending: waiting there for its own work would never
    // end.
    if (!loader || !loader->isRunning() || loader->isLoaderThread() || !m_loadFuture.valid()) return false;
    return m_loadFuture.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

// True means a load is pending or was just posted, so there is a future to wait on; false means
// the texture is already there or no loader was given.
bool OpenGLTextureProxy::requestLoad(Preloader::AsyncLoader *loader, int32_t priority, bool inPlace)
{
    m_accessStamp.store(nextAccessStamp());
    // Both held until the new load's future is stored, so no second request posts meanwhile.
    std::lock_guard<std::recursive_mutex> loadHold(m_loadLock);
    std::lock_guard<std::recursive_mutex> requestHold(m_requestLock);
    if (isLoadPending(loader)) return true;
    if (isUpToDate()) {
        std::lock_guard<std::recursive_mutex> textureHold(m_textureLock);
        if (m_texture) {
            // A waiter can take this reference even if releaseMemory empties m_texture before it
            // gets the lock.
            if (m_waiterCount.load() > 0) m_deliveredTexture = m_texture;
            return false;
        }
    }
    if (!loader) return false;
    std::shared_ptr<OpenGLTextureProxy> self = std::static_pointer_cast<OpenGLTextureProxy>(shared_from_this());
    // The loader gives this level back before the load can run.
    m_requestLock.lock();
    std::future<Preloader::ResultStatusType> posted;
    loader->loadTexture(priority, posted, &m_requestLock, inPlace, self);
    // Shared, because several waiters may read the result of one load.
    m_loadFuture = posted.share();
    return true;
}

std::shared_ptr<Texture> OpenGLTextureProxy::fetchTexture(Preloader::AsyncLoader *loader, bool wait)
{
    std::shared_ptr<AbstractImageProxy> source = getSource();
    if (!source || source->hasFailed()) return nullptr;
    m_accessStamp.store(nextAccessStamp());
    std::shared_ptr<Texture> texture = getTexture();
    if (texture && isUpToDate()) return texture;
    if (!wait) {
        requestLoad(loader, kTexturePriority, true);
        return texture;
    }
    // Counted before the request, so that a load finishing at once still finds a waiter and sets
    // its texture aside.
    m_waiterCount.fetch_add(1);
    std::shared_ptr<Texture> result;
    bool loaded = false;
    try {
        if (requestLoad(loader, kTexturePriority, true)) {
            std::shared_future<Preloader::ResultStatusType> load;
            {
                std::lock_guard<std::recursive_mutex> hold(m_loadLock);
                // Copied under the lock and waited on outside it, so other threads can still ask
                // isLoadPending meanwhile.
                load = m_loadFuture;
            }
            BookLayoutLock::Released released;
            loaded = load.valid() && load.get() == Preloader::ResultStatusType::Succeeded;
        }
    } catch (...) {
        std::lock_guard<std::recursive_mutex> hold(m_textureLock);
        if (m_waiterCount.fetch_sub(1) == 1) m_deliveredTexture.reset();
        throw;
    }
    std::lock_guard<std::recursive_mutex> hold(m_textureLock);
    result = m_deliveredTexture;
    // Joined after the texture was stored: nothing was set aside for this caller.
    if (!result && loaded) result = m_texture;
    // The last waiter drops the spare reference, which would otherwise keep the texture alive
    // after releaseMemory.
    if (m_waiterCount.fetch_sub(1) == 1) m_deliveredTexture.reset();
    return result;
}

bool OpenGLTextureProxy::setTexture(uint64_t pageKey, std::shared_ptr<Texture> made,
                                    const std::shared_ptr<AbstractImageProxy> &used)
{
    if (!made) return false;
    // A texture made for a page that is no longer shown goes at once.
    if (used && !used->acceptsResult(pageKey)) return false;
    m_accessStamp.store(nextAccessStamp());
    std::shared_ptr<Texture> texture = wrapTexture(std::move(made));
    std::shared_ptr<Texture> replaced;
    uint64_t memory = 0, gl = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_textureLock);
        replaced.swap(m_texture);
        m_texture = texture;
        if (m_waiterCount.load() > 0) m_deliveredTexture = texture;
        getMemoryUsage(&memory, &gl);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_sourceLock);
        // If setSource swapped the source during the load, the texture is stored but not marked
        // loaded, so the next request loads again.
        if (m_source == used) {
            // The first load leaves the count alone; with a count of 2, two later loads bring it
            // to 0.
            if (m_staleCount > 0 && m_loaded.load()) --m_staleCount;
            m_loaded.store(true);
            m_sourceLoadCount = used ? used->getLoadCount() : 0;
            m_textureChanged.store(true);
        }
    }
    // Dropped outside the locks and before the new bytes are added, so the total need not count
    // both.
    replaced.reset();
    if (memory != 0 || gl != 0) services().resources->adjustUsage(int64_t(memory), int64_t(gl));
    return true;
}

}  // namespace quor
