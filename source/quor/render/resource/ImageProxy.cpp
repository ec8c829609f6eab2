/*
 * Holds one current decoded image per proxy, hands it to callers and counts its bytes in the cache
 * manager's totals. A fetch returns the held image or goes through waitForImage, which asks
 * requestLoad for a load and blocks on its future; the loader answers with setImage and then
 * setStatus. The load lock guards the future, the image lock the current and set-aside images;
 * where both are needed, the load lock comes first. Usage is reported outside the image lock,
 * since a positive change can start a trim that calls back into proxies.
 */
#include "render/resource/ImageResourceProxy.h"

#include <algorithm>
#include <chrono>

#include "graphics/AbstractGraphics.h"
#include "render/resource/AsyncLoader.h"
#include "render/property/BookLayoutLock.h"
#include "services/Services.h"

namespace quor {
namespace {

const int32_t kWaitedPriority = Preloader::kWaitedPriority;

void reportUsage(int64_t memory, int64_t texture)
{
    if (memory != 0 || texture != 0) services().resources->adjustUsage(memory, texture);
}

// Clears the waiter's count on every way out unless disarmed.
class WaiterGuard {
public:
    WaiterGuard(std::atomic<int32_t> &count, std::recursive_mutex &lock, std::shared_ptr<__AbstractImage> &delivered)
        : m_count(count), m_lock(lock), m_delivered(delivered)
    {
        m_count.fetch_add(1);
    }
    ~WaiterGuard()
    {
        if (!m_armed) return;
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        leave();
    }
    // The lock is held.
    void leave()
    {
        m_armed = false;
        // The last waiter out drops the set-aside image, which would otherwise keep its memory
        // after releaseMemory let the current one go.
        if (m_count.fetch_sub(1) == 1) m_delivered.reset();
    }

private:
    std::atomic<int32_t> &m_count;
    std::recursive_mutex &m_lock;
    std::shared_ptr<__AbstractImage> &m_delivered;
    bool m_armed = true;
};

// The smaller and larger edge of a span.
void edges(float origin, float size, float &low, float &high)
{
    low = std::min(origin, origin + size);
    high = std::max(origin, origin + size);
}

// (v / size + 1) truncated, 0 for a size that is not above 0.
int64_t tileIndex(float v, float size) { return size > 0 ? int64_t(double(v) / double(size) + 1.0) : 0; }

}  // namespace

bool operator==(const ImageRequest &a, const ImageRequest &b)
{
    if (a.scale != b.scale) return false;
    // A size may be negative: x 100 with width -40 spans 60 to 100 and equals x 60 with width 40.
    // Edges must match exactly.
    float al, ah, bl, bh;
    edges(a.x, a.width, al, ah);
    edges(b.x, b.width, bl, bh);
    if (al != bl || ah != bh) return false;
    edges(a.y, a.height, al, ah);
    edges(b.y, b.height, bl, bh);
    return al == bl && ah == bh;
}

ImageCacheKey::ImageCacheKey(int32_t resourceId, const ImageRequest &request, int32_t quality)
    : resourceId(resourceId), quality(quality), request(request)
{
    const int64_t row = tileIndex(request.y, request.height);
    const int64_t column = tileIndex(request.x, request.width);
    // With y 200, height 100, x 0 and width 100, the row is 3 and the column 1; at scale 0.5 that
    // gives 50 + 31 = 81, and resource 7 hashes to (81 << 15) ^ 7 = 2654215. Row 1 column 11 meets
    // row 2 column 1, so a matching hash still needs the full comparison.
    const int64_t t = int64_t(double(request.scale) * 100.0 + double(row * 10 + column));
    hash = (uint32_t(uint64_t(t)) << 15) ^ uint32_t(resourceId);
}

bool operator==(const ImageCacheKey &a, const ImageCacheKey &b)
{
    return a.resourceId == b.resourceId && a.quality == b.quality && a.request == b.request;
}

AbstractImageProxy::~AbstractImageProxy() {}

float AbstractImageProxy::getCacheKey() { return static_cast<float>(m_accessStamp.load()); }

// The result tells whether an image is held, not whether it has bytes; a trim passes two nulls to
// ask just that.
bool AbstractImageProxy::getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes)
{
    std::shared_ptr<__AbstractImage> image = getImage();
    if (memoryBytes) *memoryBytes = image ? uint64_t(std::max<int64_t>(0, image->getMemoryUsage())) : 0;
    if (textureBytes) *textureBytes = image ? uint64_t(std::max<int64_t>(0, image->getGPUMemoryUsage())) : 0;
    return image != nullptr;
}

void AbstractImageProxy::releaseMemory()
{
    // Swapped out under the lock and let go after it, so the deleter runs without the image lock.
    // The bytes stay counted while another holder keeps the image.
    std::shared_ptr<__AbstractImage> released;
    {
        std::lock_guard<std::recursive_mutex> hold(m_imageLock);
        released.swap(m_currentImage);
    }
    if (released) released->notifyReleased(getQuality());
}

std::shared_ptr<__AbstractImage> AbstractImageProxy::getImage()
{
    std::lock_guard<std::recursive_mutex> hold(m_imageLock);
    return m_currentImage;
}

bool AbstractImageProxy::isLoadPending(Preloader::AsyncLoader *loader)
{
    std::lock_guard<std::recursive_mutex> hold(m_loadLock);
    if (!loader || !loader->isRunning() || loader->isLoaderThread() || !m_loadFuture.valid()) return false;
    return m_loadFuture.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

std::shared_ptr<__AbstractImage> AbstractImageProxy::waitForImage(Preloader::AsyncLoader *loader, bool wait)
{
    if (!wait) return nullptr;
    // Counted before the load is asked for, so storeImage sets the image aside. The trim that
    // storing may start can empty m_currentImage before this thread wakes.
    WaiterGuard guard(m_waiterCount, m_imageLock, m_deliveredImage);
    bool loaded = false;
    if (requestLoad(loader, kWaitedPriority, true)) {
        std::shared_future<Preloader::ResultStatusType> load;
        {
            std::lock_guard<std::recursive_mutex> hold(m_loadLock);
            load = m_loadFuture;
        }
        BookLayoutLock::Released released;
        loaded = load.valid() && load.get() == Preloader::ResultStatusType::Succeeded;
    }
    std::shared_ptr<__AbstractImage> result;
    std::lock_guard<std::recursive_mutex> hold(m_imageLock);
    // A false requestLoad need not mean failure: an image already fine enough was set aside for
    // this caller. A coarser one set aside before the load also serves if that load fails.
    if (m_deliveredImage) {
        result = m_deliveredImage;
        guard.leave();
    } else if (loaded) {
        // Joined after the image was stored: nothing was set aside for this caller.
        result = m_currentImage;
    }
    return result;
}

std::shared_ptr<__AbstractImage> AbstractImageProxy::wrapImage(std::shared_ptr<__AbstractImage> decoded)
{
    if (!decoded) return nullptr;
    __AbstractImage *raw = decoded.get();
    // The deleter measures the image before dropping the real owner, as the pointer may dangle
    // afterwards. Its report is never positive, so it takes no manager lock and can run inside a
    // trim.
    return std::shared_ptr<__AbstractImage>(raw, [held = std::move(decoded)](__AbstractImage *image) mutable {
        const int64_t memory = std::max<int64_t>(0, image->getMemoryUsage());
        const int64_t texture = std::max<int64_t>(0, image->getGPUMemoryUsage());
        held.reset();
        reportUsage(-memory, -texture);
    });
}

void AbstractImageProxy::deliverLocked(const std::shared_ptr<__AbstractImage> &image)
{
    if (m_waiterCount.load() > 0) m_deliveredImage = image;
}

void AbstractImageProxy::storeImage(const std::shared_ptr<__AbstractImage> &image)
{
    uint64_t memory = 0, texture = 0;
    uint32_t loadCount = 0;
    std::shared_ptr<__AbstractImage> replaced;
    {
        std::lock_guard<std::recursive_mutex> hold(m_imageLock);
        loadCount = m_loadCount.fetch_add(1) + 1;
        replaced.swap(m_currentImage);
        m_currentImage = image;
        deliverLocked(image);
        getMemoryUsage(&memory, &texture);
    }
    if (replaced && replaced != image) replaced->notifyReleased(getQuality());
    // The old image goes before the new bytes are reported. Replacing 40 bytes by 60 under a limit
    // of 80 then counts 0 and 60, if nobody else holds the old one; the other order would reach
    // 100 and trim.
    replaced.reset();
    if (image) image->notifyStored(static_cast<int32_t>(loadCount));
    reportUsage(int64_t(memory), int64_t(texture));
}

ImageResourceProxy::ImageResourceProxy(quorsdk::SymbolID resource, const ImageRequest &request, int32_t quality)
    : AbstractImageProxy(resource, quality), m_request(request)
{
}

std::shared_ptr<ImageResourceProxy> ImageResourceProxy::create(quorsdk::SymbolID resource,
                                                               const ImageRequest &request, int32_t quality)
{
    std::shared_ptr<ImageResourceProxy> proxy = std::make_shared<ImageResourceProxy>(resource, request, quality);
    services().resources->addProxy(proxy);
    return proxy;
}

bool ImageResourceProxy::hasFailed()
{
    // The status starts as kLoaded, so a proxy that was never loaded has not failed. A failed
    // decode stays failed until another status is set.
    const int32_t status = m_status.load();
    if (status == kLoaded) return false;
    return !(status == kUnavailable && isChanged());
}

std::shared_ptr<__AbstractImage> ImageResourceProxy::fetchImage(Preloader::AsyncLoader *loader, bool wait)
{
    if (hasFailed()) return nullptr;
    stampAccess();
    std::shared_ptr<__AbstractImage> image = getImage();
    if (!image) return waitForImage(loader, wait);
    if (!isFineEnough()) {
        if (wait) return waitForImage(loader, true);
        requestLoad(loader, kWaitedPriority, true);
    }
    return image;
}

// True means a load is pending or posted and its future can be waited for; false means the held
// image suffices or there is no loader.
bool ImageResourceProxy::requestLoad(Preloader::AsyncLoader *loader, int32_t priority, bool inPlace)
{
    stampAccess();
    std::lock_guard<std::recursive_mutex> hold(m_loadLock);
    if (isLoadPending(loader)) return true;
    if (std::shared_ptr<__AbstractImage> image = getImage()) {
        std::lock_guard<std::recursive_mutex> imageHold(m_imageLock);
        deliverLocked(image);
        if (isFineEnough()) return false;
    }
    if (!loader) return false;
    std::shared_ptr<ImageResourceProxy> self = std::static_pointer_cast<ImageResourceProxy>(shared_from_this());
    // The loader gives this level back before the load can run.
    m_loadLock.lock();
    std::future<Preloader::ResultStatusType> posted;
    loader->loadResource(priority, posted, &m_loadLock, inPlace, self);
    // This call still holds its own level of the lock, so no other thread can read the old future
    // once the loader has given back the extra one.
    setLoadFuture(posted);
    return true;
}

void ImageResourceProxy::setImage(std::shared_ptr<__AbstractImage> decoded, float decodedScale)
{
    storeImage(wrapImage(std::move(decoded)));
    m_loadedScale.store(decodedScale);
}

void ImageResourceProxy::setSharedDecode(const std::shared_ptr<SharedDecode> &shared)
{
    std::lock_guard<std::mutex> hold(m_sharedLock);
    m_shared = shared;
}

std::shared_ptr<SharedDecode> ImageResourceProxy::getSharedDecode() const
{
    std::lock_guard<std::mutex> hold(m_sharedLock);
    return m_shared.lock();
}

void ImageResourceProxy::setStatus(int32_t status)
{
    const int32_t old = m_status.exchange(status);
    // Only a change from another status to kLoaded raises the flag; the first successful load does
    // not, because the status began as kLoaded.
    if (status != kLoaded) releaseMemory();
    else if (old != kLoaded) m_becameAvailable.store(true);
    takeChanged();
}

}  // namespace quor
