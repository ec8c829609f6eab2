// The cache manager's image maps: one image proxy per cache key while anybody holds it, a
// second map of variable-quality images, the list of every cached proxy, and the book they
// decode from with its low-quality switch. The lookups over them are in
// render/container/ImageLookups.h; all of them run under the cache's recursive lock.
#ifndef QUOR_RENDER_RESOURCE_IMAGECACHE_H
#define QUOR_RENDER_RESOURCE_IMAGECACHE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quorsdk {
class IDigitalBook;
}

namespace quor {

class AbstractImageProxy;
class VariableQualityImage;

class ImageCache {
public:
    // Low-quality switch values.
    enum : uint8_t { kLowQualityOff = 0, kLowQualityOn = 1, kLowQualityUndecided = 255 };

    explicit ImageCache(quorsdk::IDigitalBook *book = nullptr) : book(book) {}
    ImageCache(const ImageCache &) = delete;
    ImageCache &operator=(const ImageCache &) = delete;

    std::recursive_mutex lock;
    // The book the resources are read from (not owned); null: none.
    quorsdk::IDigitalBook *book;
    // Whether images may show at low quality first; undecided reads as off and is stored so.
    uint8_t lowQuality = kLowQualityUndecided;
    std::map<uint64_t, std::weak_ptr<AbstractImageProxy>> images;
    std::map<uint64_t, std::weak_ptr<VariableQualityImage>> variableImages;
    // Every proxy made, in order; dead entries are swept as the list grows.
    std::vector<std::weak_ptr<AbstractImageProxy>> entries;
    size_t sweptSize = 0;
};

}  // namespace quor

#endif
