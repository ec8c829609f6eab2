// A GL texture made on the view's loader from the image of an image proxy, its source. The
// loader fetches the source image (waiting for it), makes the texture in its own context
// shared with the drawing thread's, lets the source drop its image and stores the texture
// here; the drawing thread asks for the texture when it draws. Stored textures report
// their GL bytes to the cache manager until their last owner lets them go.
//
// Any thread. Lock order: loadLock, requestLock, textureLock; sourceLock on its own.
// Usage is reported after every lock is released.
#ifndef QUOR_RENDER_RESOURCE_OPENGLTEXTUREPROXY_H
#define QUOR_RENDER_RESOURCE_OPENGLTEXTUREPROXY_H

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>

#include "render/resource/Preloader.h"
#include "render/resource/Proxy.h"

namespace quor {

class AbstractImageProxy;
class Texture;

namespace Preloader {
class AsyncLoader;
}

class OpenGLTextureProxy : public Proxy {
public:
    // The key of a pinned proxy: released last.
    static constexpr float kPinnedKey = 4294967295.0f;

    // staleOnContextChange: a change of the drawing context makes a full-quality texture
    // owe a new upload.
    OpenGLTextureProxy(bool staleOnContextChange, const std::shared_ptr<AbstractImageProxy> &source);
    ~OpenGLTextureProxy() override;
    OpenGLTextureProxy(const OpenGLTextureProxy &) = delete;
    OpenGLTextureProxy &operator=(const OpenGLTextureProxy &) = delete;

    // A proxy entered into the cache manager.
    static std::shared_ptr<OpenGLTextureProxy> create(bool staleOnContextChange,
                                                      const std::shared_ptr<AbstractImageProxy> &source);

    float getCacheKey() override;
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override;
    void releaseMemory() override;

    std::shared_ptr<Texture> getTexture();
    std::shared_ptr<AbstractImageProxy> getSource();
    // False when it is the source already held; the texture stays until a new one is stored.
    bool setSource(const std::shared_ptr<AbstractImageProxy> &source);
    // The source's quality; 2 without a source.
    int32_t sourceQuality();
    // The source stored an image since the texture was made (a source is required).
    bool isSourceChanged();
    // A texture of the current source, made from its current image, owing no upload.
    bool isUpToDate();
    bool usesFullQualitySource();
    bool isStaleOnContextChange() const { return m_staleOnContextChange; }
    // The drawing context changed: a full-quality texture owes one more upload (at most 2).
    void markStale();
    int32_t getStaleCount();
    int32_t getWaiterCount() const { return m_waiterCount.load(); }
    void setPinned(bool pinned) { m_pinned.store(pinned); }
    // Set whenever a texture of the current source is stored; true once.
    bool takeTextureChanged() { return m_textureChanged.exchange(false); }

    bool isLoadPending(Preloader::AsyncLoader *loader);
    // Posts a texture load unless one is pending or the texture is up to date; true when a
    // load serves.
    bool requestLoad(Preloader::AsyncLoader *loader, int32_t priority, bool inPlace);
    // The texture, loading it when it is missing or outdated: with wait, once the load is
    // done (empty when it failed); without, what is there (possibly older).
    std::shared_ptr<Texture> fetchTexture(Preloader::AsyncLoader *loader, bool wait);
    // The loader's side: a texture made from the source under the view's page key. Dropped
    // (false) when the source does not accept results of that key.
    bool setTexture(uint64_t pageKey, std::shared_ptr<Texture> made, const std::shared_ptr<AbstractImageProxy> &used);

private:
    // Under sourceLock.
    bool isUpToDateLocked();

    std::atomic<uint32_t> m_accessStamp{0};
    std::atomic<bool> m_loaded{false};
    uint32_t m_sourceLoadCount = 0;
    std::shared_ptr<Texture> m_texture;
    const bool m_staleOnContextChange;
    std::recursive_mutex m_sourceLock;
    std::shared_ptr<AbstractImageProxy> m_source;
    std::atomic<int32_t> m_waiterCount{0};
    std::shared_ptr<Texture> m_deliveredTexture;
    std::atomic<bool> m_textureChanged{false};
    std::recursive_mutex m_textureLock;
    std::recursive_mutex m_loadLock;
    std::recursive_mutex m_requestLock;
    std::shared_future<Preloader::ResultStatusType> m_loadFuture;
    std::atomic<bool> m_pinned{false};
    int32_t m_staleCount = 0;
};

}  // namespace quor

#endif
