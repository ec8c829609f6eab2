/*
 * Finds or builds shared image proxies and the variable-quality images over them, and sends
 * release, downgrade and change notices to those still alive. The cache keeps weak pointers, so a
 * caller must hold the returned pointer or a later look-up builds the object again.
 * getVariableQualityImage calls getImage while it holds the cache's lock, which works because that
 * lock is recursive. The bulk operations gather strong pointers under the lock and act on them
 * after letting it go.
 */
#include "render/container/ImageLookups.h"

#include <algorithm>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Resource.h"
#include "render/container/SharedResources.h"
#include "render/resource/AbstractImageProxy.h"
#include "render/resource/ImageCache.h"
#include "render/resource/VariableQualityImage.h"

namespace quor {
namespace {

// Drops the entries of proxies that are gone once the list has doubled since the last sweep.
void sweepImageEntries(ImageCache &cache)
{
    static const size_t kFirstSweep = 64;
    // Waiting for the list to double keeps the cost of sweeping low per added entry. If a sweep at
    // 64 entries leaves 50, the next one waits for 100.
    if (cache.entries.size() < kFirstSweep || cache.entries.size() < 2 * cache.sweptSize) return;
    cache.entries.erase(std::remove_if(cache.entries.begin(), cache.entries.end(),
                                       [](const std::weak_ptr<AbstractImageProxy> &e) { return e.expired(); }),
                        cache.entries.end());
    cache.sweptSize = cache.entries.size();
}

// The held entry of the key; a dead one is erased.
template <class Map>
typename Map::mapped_type::element_type *liveEntry(Map &map, const typename Map::key_type &key,
                                                     std::shared_ptr<typename Map::mapped_type::element_type> &out)
{
    auto found = map.find(key);
    if (found == map.end()) return nullptr;
    // One lock() both tests the entry and keeps the object alive through `out`; the raw pointer
    // returned is only good while `out` holds it.
    out = found->second.lock();
    if (!out) map.erase(found);
    return out.get();
}

template <class Visit>
void forLiveVariableImages(ImageCache *cache, Visit visit)
{
    if (!cache) return;
    std::vector<std::shared_ptr<VariableQualityImage>> live;
    {
        std::lock_guard<std::recursive_mutex> lock(cache->lock);
        for (auto it = cache->variableImages.begin(); it != cache->variableImages.end();) {
            if (std::shared_ptr<VariableQualityImage> image = it->second.lock()) {
                live.push_back(image);
                ++it;
            } else {
                it = cache->variableImages.erase(it);
            }
        }
    }
    // The strong pointers keep the images alive here, and with the lock released a slow visit does
    // not block other look-ups.
    for (const std::shared_ptr<VariableQualityImage> &image : live) visit(*image);
}

}  // namespace

std::shared_ptr<AbstractImageProxy> getImage(ImageCache *cache, const ImageLookup &lookup)
{
    if (!cache) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(cache->lock);
    std::shared_ptr<AbstractImageProxy> live;
    // A hit compares nothing but the key, so look-ups that differ in resource, size or
    // fullResource need different keys.
    if (liveEntry(cache->images, lookup.key, live)) return live;
    const quorsdk::SymbolID thumbnail = lookup.fullResource ? 0 : getThumbnailId(cache->book, lookup.resource);
    std::shared_ptr<AbstractImageProxy> proxy =
        thumbnail ? services().resources->createImageProxy(cache->book, thumbnail, 0, lookup.request)
                  : services().resources->createImageProxy(cache->book, lookup.resource, 1, lookup.request);
    if (!proxy) return nullptr;
    cache->images[lookup.key] = proxy;
    // The map finds a proxy by key, while this list serves invalidateChangedResources; a dead
    // proxy replaced in the map stays listed until a sweep.
    cache->entries.push_back(proxy);
    sweepImageEntries(*cache);
    return proxy;
}

std::shared_ptr<VariableQualityImage> getVariableQualityImage(ImageCache *cache, const ImageLookup &lookup)
{
    if (!cache) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(cache->lock);
    std::shared_ptr<VariableQualityImage> live;
    if (liveEntry(cache->variableImages, lookup.key, live)) return live;
    std::shared_ptr<AbstractImageProxy> proxy = getImage(cache, lookup);
    if (!proxy) return nullptr;
    // Reached only when an image has to be built and its proxy exists, so a cache hit leaves an
    // undecided switch as it was.
    if (cache->lowQuality == ImageCache::kLowQualityUndecided) cache->lowQuality = ImageCache::kLowQualityOff;
    const bool lowQuality = cache->lowQuality != ImageCache::kLowQualityOff && lookup.lowQuality;
    std::shared_ptr<VariableQualityImage> image = services().resources->createVariableQualityImage(proxy, lowQuality);
    if (!image) return nullptr;
    cache->variableImages[lookup.key] = image;
    return image;
}

void invalidateChangedResources(ImageCache *cache, const std::set<quorsdk::SymbolID> &changed)
{
    if (!cache) return;
    // The book is asked outside the lock: its reads may go to the storage.
    std::vector<std::shared_ptr<AbstractImageProxy>> live;
    // The pointer is copied under the lock but used after it, so the book must outlive this call.
    quorsdk::IDigitalBook *book = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(cache->lock);
        book = cache->book;
        for (const std::weak_ptr<AbstractImageProxy> &entry : cache->entries)
            if (std::shared_ptr<AbstractImageProxy> proxy = entry.lock()) live.push_back(proxy);
    }
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!book || book->getBookContent(content) != 0 || !content) return;
    for (const std::shared_ptr<AbstractImageProxy> &proxy : live) {
        quorsdk::SharedPtr<quorsdk::IResource> resource;
        if (content->getResource(resource, proxy->getResourceId()) != 0 || !resource) continue;
        if (!changed.empty()) {
            if (changed.count(proxy->getResourceId())) proxy->markChanged();
        } else {
            // Opening the content stream is the test of whether the data can still be read; the
            // stream itself is dropped at once.
            quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
            if (resource->getContentStream(stream) != 0 || !stream) proxy->markChanged();
        }
    }
}

void releaseAllVariableImages(ImageCache *cache)
{
    forLiveVariableImages(cache, [](VariableQualityImage &image) { image.releaseResources(); });
}

void dropHighQuality(ImageCache *cache)
{
    forLiveVariableImages(cache, [](VariableQualityImage &image) {
        if (image.isLoaded() && image.getQuality() == 1) image.lowerQuality();
    });
}

}  // namespace quor
