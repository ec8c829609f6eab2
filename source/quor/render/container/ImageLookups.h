// The cache manager's image look-ups (render/resource/ImageCache.h): one image proxy per
// cache key while anybody holds it, and a variable-quality image over it per key.
#ifndef QUOR_RENDER_CONTAINER_IMAGELOOKUPS_H
#define QUOR_RENDER_CONTAINER_IMAGELOOKUPS_H

#include <cstdint>
#include <memory>
#include <set>

#include "UlxSymbols.h"
#include "graphics/AbstractGraphics.h"
#include "services/Services.h"

namespace quor {

class AbstractImageProxy;
class ImageCache;
class VariableQualityImage;

// What to look up: the resource, whether its full image is wanted (else its thumbnail when
// it has one), what to decode and the cache key.
struct ImageLookup {
    quorsdk::SymbolID resource = 0;
    bool fullResource = false;
    ImageRequest request;
    uint64_t key = 0;
    // The variable-quality image may show at low quality first.
    bool lowQuality = false;
};

// The live proxy under the key, else a new one for the resource (full image asked, or no
// thumbnail) or its thumbnail, kept under the key. Empty without a cache or a proxy.
std::shared_ptr<AbstractImageProxy> getImage(ImageCache *cache, const ImageLookup &lookup);
// The live variable-quality image under the key, else a new one over getImage's proxy; low
// quality allowed when the cache's switch is on and the look-up asks for it (an undecided
// switch is stored as off).
std::shared_ptr<VariableQualityImage> getVariableQualityImage(ImageCache *cache, const ImageLookup &lookup);
// Marks the live proxies whose resource changed: with a change set, those in it; with an
// empty one, those whose data the book can no longer read. Proxies of resources the book
// does not know are left alone.
void invalidateChangedResources(ImageCache *cache, const std::set<quorsdk::SymbolID> &changed);
// Releases every live variable-quality image.
void releaseAllVariableImages(ImageCache *cache);
// Lowers every live variable-quality image that is loaded at full quality.
void dropHighQuality(ImageCache *cache);

}  // namespace quor

#endif
