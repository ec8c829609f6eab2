// A picture of the book's resources decoded at a scale (and a region of it) on the view's
// loader, and the key the resource cache keeps such proxies under.
#ifndef QUOR_RENDER_RESOURCE_IMAGERESOURCEPROXY_H
#define QUOR_RENDER_RESOURCE_IMAGERESOURCEPROXY_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "graphics/AbstractGraphics.h"
#include "render/resource/AbstractImageProxy.h"

namespace quor {

// Same scale and the same four edges of the region (each edge the smaller or larger of
// origin and origin plus size).
bool operator==(const ImageRequest &a, const ImageRequest &b);
inline bool operator!=(const ImageRequest &a, const ImageRequest &b) { return !(a == b); }

struct ImageCacheKey {
    ImageCacheKey() : resourceId(0), quality(0), hash(0) {}
    ImageCacheKey(int32_t resourceId, const ImageRequest &request, int32_t quality = 1);

    int32_t resourceId;
    int32_t quality;
    ImageRequest request;
    // Of the id, the scale and the tile the region is; not part of equality.
    uint32_t hash;
};
bool operator==(const ImageCacheKey &a, const ImageCacheKey &b);
inline bool operator!=(const ImageCacheKey &a, const ImageCacheKey &b) { return !(a == b); }

class ImageResourceProxy : public AbstractImageProxy {
public:
    enum : int32_t { kLoaded = 1001, kUnavailable = 1004, kDecodeFailed = 1005 };

    ImageResourceProxy(quorsdk::SymbolID resource, const ImageRequest &request, int32_t quality);
    // A proxy entered into the cache manager.
    static std::shared_ptr<ImageResourceProxy> create(quorsdk::SymbolID resource, const ImageRequest &request,
                                                      int32_t quality);

    int32_t getStatus() override { return m_status.load(); }
    std::shared_ptr<__AbstractImage> fetchImage(Preloader::AsyncLoader *loader, bool wait) override;
    bool isNotLoaded() override { return m_status.load() != kLoaded; }
    bool isUnavailable() override { return m_status.load() == kUnavailable; }
    bool hasFailed() override;
    bool takeBecameAvailable() override { return m_becameAvailable.exchange(false); }
    bool requestLoad(Preloader::AsyncLoader *loader, int32_t priority, bool inPlace) override;

    // The loader's side: a decode that succeeded at the scale, and the outcome of a load.
    void setImage(std::shared_ptr<__AbstractImage> decoded, float decodedScale);
    void setStatus(int32_t status);

    const ImageRequest &getRequest() const { return m_request; }
    float getLoadedScale() const { return m_loadedScale.load(); }

    // The whole decode that loads of this proxy's region share while its owner keeps it
    // (held weakly); empty when none is kept.
    void setSharedDecode(const std::shared_ptr<SharedDecode> &shared);
    std::shared_ptr<SharedDecode> getSharedDecode() const;

private:
    // The current image is at least as fine as the request.
    bool isFineEnough() const { return double(m_loadedScale.load()) >= double(m_request.scale); }

    std::atomic<float> m_loadedScale{0};
    std::atomic<int32_t> m_status{kLoaded};
    const ImageRequest m_request;
    std::atomic<bool> m_becameAvailable{false};
    mutable std::mutex m_sharedLock;
    std::weak_ptr<SharedDecode> m_shared;
};

}  // namespace quor

#endif
