/*
 * Chooses which of two image proxies, or a texture proxy fed by one of them, supplies a picture,
 * and asks for their loads. With plain images, setQuality picks a target, requests it and raises a
 * pending flag; prepare can raise the same flags for a missing image. poll then watches the flags,
 * requests again while the image is absent, and answers true once when it has come. With textures
 * the flags stay untouched and the texture proxy's own state decides. The get functions make
 * proxies on demand, while the peek functions only look, so a status query does not bring back a
 * reduced proxy that poll has dropped.
 */
#include "render/resource/VariableQualityLoader.h"

#include <cmath>

#include "render/resource/AsyncLoader.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/OpenGLTextureProxy.h"

namespace quor {

namespace {

const int32_t kPriority = Preloader::kWaitedPriority;
// Keeps the two cache keys of one resource apart: resource 5 gives key 5 for the reduced proxy and
// 0x80000005 for the full one.
const uint64_t kFullKeyBit = uint64_t(1) << 31;

bool holdsImage(const std::shared_ptr<ImageResourceProxy> &proxy)
{
    return proxy && proxy->getMemoryUsage(nullptr, nullptr);
}

bool holdsTexture(const std::shared_ptr<OpenGLTextureProxy> &proxy)
{
    return proxy && proxy->getMemoryUsage(nullptr, nullptr);
}

}  // namespace

VariableQualityLoader::VariableQualityLoader(ImageProxySource *cache, quorsdk::SymbolID resource, float scale)
    : m_cache(cache),
      m_resource(resource),
      m_thumbnails(cache && resource != 0 && cache->hasThumbnails(resource)),
      m_scale(scale)
{
    // Decided once from the starting scale; setScale does not revisit it. The tolerance lets
    // 1.00005 count as scale 1, while 1.001 does not.
    m_fullOnly = resource != 0 && std::fabs(scale - 1.0f) < 0.0001f && !m_thumbnails && cache &&
                 !cache->isReducedStageOn();
}

VariableQualityLoader::~VariableQualityLoader() {}

// Fills in only what is absent, so after poll has dropped the reduced proxy a call remakes that
// one and keeps the full one. With no cache both stay null, which callers must expect.
void VariableQualityLoader::createProxies()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_cache) return;
    ImageRequest whole;
    if (!m_reducedProxy) m_reducedProxy = m_cache->getImageProxy(m_resource, 0, whole, uint64_t(m_resource));
    if (!m_fullProxy) m_fullProxy = m_cache->getImageProxy(m_resource, 1, whole, uint64_t(m_resource) | kFullKeyBit);
}

std::shared_ptr<ImageResourceProxy> VariableQualityLoader::getFullProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_fullProxy) createProxies();
    return m_fullProxy;
}

std::shared_ptr<ImageResourceProxy> VariableQualityLoader::getReducedProxy()
{
    if (m_fullOnly) return getFullProxy();
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_reducedProxy) createProxies();
    return m_reducedProxy;
}

// The full proxy wins as soon as it holds an image. Until then the reduced one is preferred if it
// still exists; the member is read directly, so a dropped reduced proxy is not remade and the
// empty full proxy is returned instead.
std::shared_ptr<ImageResourceProxy> VariableQualityLoader::getBestProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    std::shared_ptr<ImageResourceProxy> full = getFullProxy();
    if (holdsImage(full)) return full;
    if (m_reducedProxy) return m_reducedProxy;
    return full;
}

std::shared_ptr<ImageResourceProxy> VariableQualityLoader::peekReducedProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    return m_reducedProxy;
}

std::shared_ptr<ImageResourceProxy> VariableQualityLoader::peekFullProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    return m_fullProxy;
}

void VariableQualityLoader::createTexture(int32_t quality)
{
    std::shared_ptr<OpenGLTextureProxy> cached;
    if (m_cache && m_resource != 0) {
        ImageRequest whole;
        cached = m_cache->getTextureProxy(m_resource, quality, whole, false);
        // A cached texture already drawn from the full stage keeps a full source: asked for
        // quality 0, it is still given the full proxy below rather than being switched to the
        // reduced one.
        if (holdsTexture(cached) && cached->sourceQuality() == 1) quality = 1;
    }
    std::shared_ptr<ImageResourceProxy> source = quality ? getFullProxy() : getReducedProxy();
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (cached) m_textureProxy = cached;
    if (m_textureProxy)
        m_textureProxy->setSource(source);
    else if (source)
        m_textureProxy = OpenGLTextureProxy::create(false, source);
}

std::shared_ptr<OpenGLTextureProxy> VariableQualityLoader::getFullTextureProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_textureProxy) createTexture(1);
    return m_textureProxy;
}

std::shared_ptr<OpenGLTextureProxy> VariableQualityLoader::getBestTextureProxy()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (!m_textureProxy) {
        // The new texture follows the stage that can be shown now: reduced while the full proxy is
        // empty, full once it holds its image.
        std::shared_ptr<ImageResourceProxy> best = getBestProxy();
        createTexture(best ? best->getQuality() : 1);
    }
    return m_textureProxy;
}

bool VariableQualityLoader::isNotLoaded()
{
    std::shared_ptr<ImageResourceProxy> full = getFullProxy();
    if (!full || full->isNotLoaded()) return true;
    std::shared_ptr<ImageResourceProxy> reduced = peekReducedProxy();
    return reduced && reduced->isNotLoaded();
}

bool VariableQualityLoader::isUnavailable()
{
    std::shared_ptr<ImageResourceProxy> full = getFullProxy();
    if (full && full->isUnavailable()) return true;
    std::shared_ptr<ImageResourceProxy> reduced = peekReducedProxy();
    return reduced && reduced->isUnavailable();
}

void VariableQualityLoader::setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool useTexture)
{
    if (!loader) return;
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    if (quality == m_quality.load()) return;
    if (m_fullOnly) quality = 1;
    if (useTexture) {
        // Must be read before getBestTextureProxy, which may make the proxy. A proxy made just now
        // may already have the right source, so setSource could report no change although nothing
        // has been requested yet.
        bool hadTexture;
        {
            std::lock_guard<std::recursive_mutex> proxies(m_proxyLock);
            hadTexture = m_textureProxy != nullptr;
        }
        std::shared_ptr<OpenGLTextureProxy> texture = getBestTextureProxy();
        if (texture) {
            // A request for quality 0 uses the reduced source only if the texture is already on
            // it. With quality 0 and a source quality of 1, the full proxy stays the source.
            const bool reduced = quality == 0 && texture->sourceQuality() == 0;
            const bool changed = texture->setSource(reduced ? getReducedProxy() : getFullProxy());
            if (changed || !hadTexture) texture->requestLoad(loader, kPriority, false);
            renewAccess(texture);
        }
    } else {
        std::shared_ptr<ImageResourceProxy> target = getFullProxy();
        // If the full image is already held, a request for quality 0 takes the full path too, and
        // the next poll reports that image.
        if (quality == 0 && !holdsImage(target)) {
            m_reducedPending.store(true);
            target = getReducedProxy();
        } else {
            m_fullPending.store(true);
        }
        if (target) target->requestLoad(loader, kPriority, true);
    }
    m_quality.exchange(quality);
    // The reduced proxy gives up its memory here but remains in place until poll sees the full
    // image. It is peeked at so that none is made just to be emptied.
    if (m_quality.load() == 1 && !m_fullOnly) {
        std::shared_ptr<ImageResourceProxy> reduced = peekReducedProxy();
        if (reduced) reduced->releaseMemory();
    }
}

bool VariableQualityLoader::poll(Preloader::AsyncLoader *loader, bool useTexture)
{
    std::lock_guard<std::recursive_mutex> hold(m_qualityLock);
    if (useTexture) {
        std::shared_ptr<OpenGLTextureProxy> texture = getBestTextureProxy();
        if (!texture) return false;
        if (holdsTexture(texture)) return texture->takeTextureChanged();
        texture->requestLoad(loader, kPriority, true);
        return false;
    }
    // A pending full stage is handled first and hides the reduced one: while it is awaited, the
    // arrival of a reduced image is not reported. Its own arrival settles both flags and drops the
    // reduced proxy.
    if (m_fullPending.load()) {
        std::shared_ptr<ImageResourceProxy> full = getFullProxy();
        if (holdsImage(full)) {
            renewAccess(full);
            std::lock_guard<std::recursive_mutex> proxies(m_proxyLock);
            m_fullPending.store(false);
            m_reducedPending.store(false);
            m_reducedProxy.reset();
            return true;
        }
        if (full) full->requestLoad(loader, kPriority, true);
        return false;
    }
    if (m_reducedPending.load()) {
        // A full image that came in meanwhile satisfies a wait for the reduced stage as well.
        std::shared_ptr<ImageResourceProxy> full = getFullProxy();
        if (holdsImage(full)) {
            renewAccess(full);
            m_reducedPending.store(false);
            return true;
        }
        std::shared_ptr<ImageResourceProxy> reduced = peekReducedProxy();
        if (reduced) {
            if (holdsImage(reduced)) {
                renewAccess(reduced);
                m_reducedPending.store(false);
                return true;
            }
            reduced->requestLoad(loader, kPriority, true);
        }
        return false;
    }
    // Reached only when no stage is pending. It requests nothing itself; it reports once, when the
    // full proxy's loaded scale equals the wanted one exactly.
    if (m_scaleChanged.load()) {
        std::shared_ptr<ImageResourceProxy> full = getFullProxy();
        if (full && full->getLoadedScale() == m_scale.load()) {
            m_scaleChanged.store(false);
            return true;
        }
    }
    return false;
}

bool VariableQualityLoader::prepare(Preloader::AsyncLoader *loader, bool wantFull, bool useTexture,
                                    bool requestMissing)
{
    if (useTexture) {
        std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
        // A texture whose source has changed still counts as drawable, so the old picture can be
        // shown until it is replaced. This branch does not make a texture proxy; without one the
        // answer is false.
        if (m_textureProxy && holdsTexture(m_textureProxy) &&
            (m_textureProxy->isUpToDate() || m_textureProxy->isSourceChanged())) {
            if (wantFull && m_textureProxy->sourceQuality() != 1) return false;
            renewAccess(m_textureProxy);
            return true;
        }
        if (m_textureProxy) m_textureProxy->requestLoad(loader, kPriority, true);
        return false;
    }
    // A pending full stage makes the full proxy the target even when the caller did not ask for
    // full quality.
    std::shared_ptr<ImageResourceProxy> target = m_fullPending.load() || wantFull ? getFullProxy() : getBestProxy();
    // With no proxy there is nothing to wait for, so the answer is true and getImage then returns
    // null.
    if (!target) return true;
    if (!holdsImage(target) && requestMissing) {
        // The flag follows the stage of the proxy actually requested, so that poll waits for that
        // same one.
        if (target->getQuality() == 0)
            m_reducedPending.store(true);
        else
            m_fullPending.store(true);
        target->requestLoad(loader, kPriority, true);
    }
    // True is no proof that an image is held, since isNotLoaded alone can also give it.
    return holdsImage(target) || isNotLoaded();
}

std::shared_ptr<__AbstractImage> VariableQualityLoader::getImage(Preloader::AsyncLoader *loader, bool wait)
{
    std::shared_ptr<ImageResourceProxy> best = getBestProxy();
    return best ? best->fetchImage(loader, wait) : nullptr;
}

std::shared_ptr<__AbstractImage> VariableQualityLoader::getFullImage(Preloader::AsyncLoader *loader)
{
    std::shared_ptr<ImageResourceProxy> full = getFullProxy();
    return full ? full->fetchImage(loader, true) : nullptr;
}

std::shared_ptr<Texture> VariableQualityLoader::getTexture(Preloader::AsyncLoader *loader, bool wait)
{
    std::shared_ptr<OpenGLTextureProxy> texture = getBestTextureProxy();
    return texture ? texture->fetchTexture(loader, wait) : nullptr;
}

std::shared_ptr<Texture> VariableQualityLoader::getFullTexture(Preloader::AsyncLoader *loader)
{
    std::shared_ptr<OpenGLTextureProxy> texture = getFullTextureProxy();
    return texture ? texture->fetchTexture(loader, true) : nullptr;
}

// Only the memory goes; the proxy stays, and a later poll with textures finds it empty and
// requests the load again.
void VariableQualityLoader::releaseTexture()
{
    std::lock_guard<std::recursive_mutex> hold(m_proxyLock);
    if (m_textureProxy) m_textureProxy->releaseMemory();
}

void VariableQualityLoader::setScale(float scale)
{
    if (m_resource == 0 || !getFullProxy()) return;
    // The scale is stored before the flag, so a poll that sees the flag compares against the new
    // scale.
    m_scale.store(scale);
    m_scaleChanged.store(true);
}

}  // namespace quor
