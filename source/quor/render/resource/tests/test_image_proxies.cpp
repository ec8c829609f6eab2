// Image proxies: cache keys, fetches with and without wait, the load states, blocked callers
// and the bytes reported to the cache manager.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ProxyTestSupport.h"

using quor::ImageCacheKey;
using quor::ImageRequest;
using quor::ImageResourceProxy;
using quor::Preloader::AsyncLoader;
using quor::Preloader::WorkItem;
using quor::testing::HeldProxyLoader;
using quor::testing::pixelImage;
using quor::testing::ProxyRuns;

namespace {

// The defaults leave position and size at zero, so imageRequest(1.0f) is a request with a scale
// and no tile.
ImageRequest imageRequest(float scale, float x = 0, float y = 0, float width = 0, float height = 0)
{
    ImageRequest r;
    r.scale = scale;
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return r;
}

class ImageProxyTest : public quor::testing::ProxyTest {
protected:
    // Each call creates a proxy of its own for resource 7. Two calls in one test give two proxies
    // that are stamped separately.
    std::shared_ptr<ImageResourceProxy> proxy(float scale = 1.0f)
    {
        return ImageResourceProxy::create(7, imageRequest(scale), 1);
    }
    // A decode that stores a fresh image at the scale and reports success.
    static void decodeAt(ProxyRuns &runs, float scale)
    {
        // The scale is captured by value because the lambda runs after decodeAt has returned. The
        // image is stored before the status is reported, so a caller that sees kLoaded can find
        // it.
        runs.decode = [scale](AsyncLoader &, ImageResourceProxy &p) {
            p.setImage(pixelImage(4, 4), scale);
            p.setStatus(ImageResourceProxy::kLoaded);
            return true;
        };
    }
};

}  // namespace

TEST(ImageCacheKey, HashesScaleAndTileWithTheId)
{
    // The expected values fit scale * 100, plus ten times the bottom edge and once the right edge,
    // both in units of 512. The first tile ends at 1024 across and 512 down: 100 + 10 * 1 + 2 =
    // 112. In the last row the right edge 1500 / 512 = 2.93 counts as 3, giving 203.
    struct Case {
        ImageRequest request;
        uint32_t t;
    } cases[] = {
        {imageRequest(1.0f, 512, 0, 512, 512), 112},
        {imageRequest(1.0f), 100},
        {imageRequest(0.5f, 0, 1024, 512, 512), 50 + 30 + 1},
        {imageRequest(2.0f, 1000, 0, 500, 0), 200 + 3},
    };
    for (const Case &c : cases) {
        for (int32_t id : {1, 77, 4096}) {
            ImageCacheKey key(id, c.request);
            // The shift leaves the low 15 bits to the id. The ids used here are below 32768, so
            // the two parts do not overlap: 112 and id 1 give 3670016 ^ 1 = 3670017.
            EXPECT_EQ((c.t << 15) ^ uint32_t(id), key.hash) << c.t;
            EXPECT_EQ(1, key.quality);
        }
    }
}

TEST(ImageCacheKey, EqualityComparesIdQualityAndEdgesNotTheHash)
{
    // This tile spans 512 to 1024 across and 0 to 512 down. A start at (1024, 512) with size -512
    // by -512 reaches the same edges, since 1024 - 512 = 512 and 512 - 512 = 0.
    ImageCacheKey key(5, imageRequest(1.0f, 512, 0, 512, 512));
    ImageCacheKey same = key;
    same.hash ^= 0xffff;
    EXPECT_EQ(key, same);
    // The same edges given from the other side.
    EXPECT_EQ(key, ImageCacheKey(5, imageRequest(1.0f, 1024, 512, -512, -512)));
    // From here each key differs in one part: the id, the quality, the scale, and last a height of
    // 511 that moves the bottom edge by one.
    EXPECT_NE(key, ImageCacheKey(6, imageRequest(1.0f, 512, 0, 512, 512)));
    EXPECT_NE(key, ImageCacheKey(5, imageRequest(1.0f, 512, 0, 512, 512), 0));
    EXPECT_NE(key, ImageCacheKey(5, imageRequest(0.5f, 512, 0, 512, 512)));
    EXPECT_NE(key, ImageCacheKey(5, imageRequest(1.0f, 512, 0, 512, 511)));
    ImageCacheKey empty;
    EXPECT_EQ(0, empty.resourceId);
    EXPECT_EQ(0, empty.quality);
    EXPECT_EQ(1.0f, empty.request.scale);
    EXPECT_EQ(0.0f, empty.request.width);
}

TEST_F(ImageProxyTest, AFetchWithoutWaitOnAnEmptyProxyPostsNothing)
{
    ProxyRuns runs;
    HeldProxyLoader held(runs);
    std::shared_ptr<ImageResourceProxy> p = proxy();
    // Without an image to hand out and without a wait, the fetch leaves loading to an explicit
    // request. The next test shows the contrast: a coarse image does get an upgrade posted.
    EXPECT_EQ(nullptr, p->fetchImage(&held.loader, false));
    EXPECT_FALSE(p->isLoadPending(&held.loader));
    EXPECT_TRUE(held.queued().empty());
    EXPECT_EQ(0, runs.decodes.load());
}

TEST_F(ImageProxyTest, ACoarseImageIsReturnedAtOnceWithOneWaitedUpgrade)
{
    ProxyRuns runs;
    decodeAt(runs, 1.0f);
    std::shared_ptr<ImageResourceProxy> p = proxy(1.0f);
    std::shared_ptr<quor::__AbstractImage> coarse = pixelImage(2, 2);
    // Stored at 0.5 for a request of 1.0, the image is usable but too coarse, which is what makes
    // a fetch ask for an upgrade.
    p->setImage(coarse, 0.5f);
    // The pointer is read back so that the comparisons below use what the proxy hands out.
    coarse = p->getImage();
    {
        HeldProxyLoader held(runs);
        EXPECT_EQ(coarse, p->fetchImage(&held.loader, false));
        EXPECT_TRUE(p->isLoadPending(&held.loader));
        // The pending upgrade keeps this second fetch from posting again; the queue must still
        // hold one item.
        EXPECT_EQ(coarse, p->fetchImage(&held.loader, false));
        std::vector<quor::testing::RecordQueue::Queued> queued = held.queued();
        ASSERT_EQ(1u, queued.size());
        EXPECT_EQ(WorkItem::LoadResource, queued[0].kind);
        EXPECT_EQ(5, queued[0].priority);
        // A waiting fetch joins the upgrade.
        EXPECT_NE(coarse, p->fetchImage(&held.loader, true));
    }
    // One decode in total shows that the waiting fetch did not start a second one beside the
    // queued upgrade.
    EXPECT_EQ(1, runs.decodes.load());
    EXPECT_EQ(1.0f, p->getLoadedScale());
    EXPECT_NE(coarse, p->getImage());
}

TEST_F(ImageProxyTest, ARequestAtTheLoadedScaleAnswersFalse)
{
    ProxyRuns runs;
    HeldProxyLoader held(runs);
    // An image at the requested scale is enough, and so is a finer one: 2.0 serves a request of
    // 1.0 without a new decode.
    for (float loaded : {1.0f, 2.0f}) {
        std::shared_ptr<ImageResourceProxy> p = proxy(1.0f);
        p->setImage(pixelImage(2, 2), loaded);
        EXPECT_FALSE(p->requestLoad(&held.loader, 3, false));
        EXPECT_TRUE(p->fetchImage(&held.loader, false));
        EXPECT_TRUE(p->fetchImage(&held.loader, true));
    }
    EXPECT_TRUE(held.queued().empty());
}

TEST_F(ImageProxyTest, AMissingResourceFetchesNothingUntilItsRetryMark)
{
    ProxyRuns runs;
    decodeAt(runs, 1.0f);
    // This loader is never started, so a waiting fetch gets its decode run on the calling thread
    // and the counts can be read right after it.
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    std::shared_ptr<ImageResourceProxy> p = proxy();
    p->setStatus(ImageResourceProxy::kUnavailable);
    EXPECT_TRUE(p->isUnavailable());
    EXPECT_TRUE(p->hasFailed());
    // A refused fetch must not count as a use, so the stamp has to stay the same across both
    // calls.
    const float stamp = p->getCacheKey();
    EXPECT_EQ(nullptr, p->fetchImage(&idle, true));
    EXPECT_EQ(nullptr, p->fetchImage(&idle, false));
    EXPECT_EQ(stamp, p->getCacheKey());
    EXPECT_EQ(0, runs.decodes.load());
    p->markRetry();
    EXPECT_FALSE(p->hasFailed());
    EXPECT_TRUE(p->fetchImage(&idle, true));
    EXPECT_EQ(1, runs.decodes.load());
    // The attempt consumes the retry mark; one mark does not allow endless reloading.
    EXPECT_FALSE(p->isChanged());
    EXPECT_EQ(ImageResourceProxy::kLoaded, p->getStatus());
    // Taking the flag clears it, so the change to available is reported once.
    EXPECT_TRUE(p->takeBecameAvailable());
    EXPECT_FALSE(p->takeBecameAvailable());
}

TEST_F(ImageProxyTest, AFailedDecodeStaysFailedUntilADirectLoadSucceeds)
{
    ProxyRuns runs;
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    std::shared_ptr<ImageResourceProxy> p = proxy();
    p->setImage(pixelImage(2, 2), 1.0f);
    // Reporting a failed decode also drops the image stored just before, as the null result below
    // shows.
    p->setStatus(ImageResourceProxy::kDecodeFailed);
    EXPECT_EQ(nullptr, p->getImage());
    EXPECT_TRUE(p->isNotLoaded());
    EXPECT_FALSE(p->isUnavailable());
    // Unlike kUnavailable, a failed decode ignores the retry mark, so the waiting fetch below
    // decodes nothing.
    p->markRetry();
    EXPECT_TRUE(p->hasFailed());
    EXPECT_EQ(nullptr, p->fetchImage(&idle, true));
    EXPECT_EQ(0, runs.decodes.load());
    decodeAt(runs, 1.0f);
    // A direct request does not stop at the failed state the way fetchImage does; its success
    // clears that state.
    EXPECT_TRUE(p->requestLoad(&idle, 3, true));
    EXPECT_EQ(1, runs.decodes.load());
    EXPECT_FALSE(p->hasFailed());
    EXPECT_TRUE(p->fetchImage(&idle, false));
    EXPECT_TRUE(p->takeBecameAvailable());
    EXPECT_FALSE(p->takeBecameAvailable());
}

TEST_F(ImageProxyTest, TwoBlockedCallersBothGetTheImageThatATrimReleased)
{
    ProxyRuns runs;
    std::shared_ptr<ImageResourceProxy> p = proxy();
    runs.decode = [&](AsyncLoader &, ImageResourceProxy &decoded) {
        // Both callers wait before the first decode lands.
        if (runs.decodes.load() == 1)
            while (decoded.getWaiterCount() < 2) std::this_thread::yield();
        decoded.setImage(pixelImage(4, 4), 1.0f);
        // A trim between the decode and the wake-up.
        decoded.releaseMemory();
        decoded.setStatus(ImageResourceProxy::kLoaded);
        return true;
    };
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    loader.start(true);
    std::shared_ptr<quor::__AbstractImage> got[2];
    std::thread waiters[2];
    for (int i = 0; i < 2; ++i) waiters[i] = std::thread([&, i] { got[i] = p->fetchImage(&loader, true); });
    for (std::thread &t : waiters) t.join();
    EXPECT_TRUE(got[0]);
    EXPECT_TRUE(got[1]);
    // A second decode is tolerated, and then the callers may hold different images. Identity is
    // therefore checked just for a single decode.
    if (runs.decodes.load() == 1) {
        EXPECT_EQ(got[0], got[1]);
    }
    EXPECT_EQ(0, p->getWaiterCount());
    // The trim emptied the proxy, while each caller keeps its image through its own pointer.
    EXPECT_EQ(nullptr, p->getImage());
    loader.stop();
}

TEST_F(ImageProxyTest, StoredBytesCountUntilTheLastOwnerLetsGo)
{
    const uint64_t before = cache().getMemoryUsed();
    std::shared_ptr<ImageResourceProxy> p = proxy();
    p->setImage(pixelImage(10, 6), 1.0f);
    // Four bytes per pixel: 10 * 4 = 40 bytes a row, times 6 rows, is 240.
    const uint64_t bytes = 10 * 4 * 6;
    EXPECT_EQ(before + bytes, cache().getMemoryUsed());
    uint64_t memory = 0, texture = 7;
    EXPECT_TRUE(p->getMemoryUsage(&memory, &texture));
    EXPECT_EQ(bytes, memory);
    EXPECT_EQ(0u, texture);
    // A replacement frees the old image's bytes.
    p->setImage(pixelImage(5, 2), 1.0f);
    EXPECT_EQ(before + 5 * 4 * 2, cache().getMemoryUsed());
    EXPECT_EQ(2u, p->getLoadCount());
    // This extra owner keeps the 40 bytes counted after the proxy lets go. The count falls when
    // the image itself is destroyed, not when the proxy is trimmed.
    std::shared_ptr<quor::__AbstractImage> held = p->getImage();
    p->releaseMemory();
    EXPECT_EQ(before + 5 * 4 * 2, cache().getMemoryUsed());
    // A null pointer is accepted for a figure the caller does not need. The memory figure is still
    // written, here as 0.
    EXPECT_FALSE(p->getMemoryUsage(&memory, nullptr));
    EXPECT_EQ(0u, memory);
    held.reset();
    EXPECT_EQ(before, cache().getMemoryUsed());
}

TEST_F(ImageProxyTest, AProxyIsEnteredIntoTheCacheManagerAndStampsItsUses)
{
    // Counts are compared with a starting value, so entries made elsewhere do not disturb the
    // test.
    const size_t entries = cache().getEntryCount();
    std::shared_ptr<ImageResourceProxy> p = proxy();
    EXPECT_EQ(entries + 1, cache().getEntryCount());
    std::shared_ptr<ImageResourceProxy> q = proxy();
    EXPECT_EQ(0.0f, p->getCacheKey());
    p->fetchImage(nullptr, false);
    q->fetchImage(nullptr, false);
    EXPECT_LT(0.0f, p->getCacheKey());
    // Stamps grow with each use, so the proxy fetched later has the higher key, even though
    // neither fetch found an image.
    EXPECT_LT(p->getCacheKey(), q->getCacheKey());
    // Without a loader nothing is posted and a wait gives nothing.
    EXPECT_EQ(nullptr, p->fetchImage(nullptr, true));
    EXPECT_EQ(0, p->getWaiterCount());
}
