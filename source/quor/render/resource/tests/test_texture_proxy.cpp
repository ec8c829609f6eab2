// The texture proxy: when it loads, what it returns meanwhile, stale uploads after a
// context change, pinning, textures of pages no longer shown, and the bytes it reports.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <future>
#include <thread>

#include "ProxyTestSupport.h"
#include "graphics/OpenGLGraphics.h"
#include "render/resource/OpenGLTextureProxy.h"

using quor::AbstractImageProxy;
using quor::ImageResourceProxy;
using quor::OpenGLTextureProxy;
using quor::Preloader::AsyncLoader;
using quor::Preloader::WorkItem;
using quor::testing::HeldProxyLoader;
using quor::testing::pixelImage;
using quor::testing::ProxyRuns;

namespace {

using quor::testing::CountedTexture;

int texturesDeleted() { return CountedTexture::deleted().load(); }

// A source that accepts results of one page key only.
class PageSource : public ImageResourceProxy {
public:
    PageSource() : ImageResourceProxy(3, quor::ImageRequest(), 1) {}
    // setTexture() has the page key of its texture checked here; a false answer makes it drop the
    // texture instead of storing it.
    bool acceptsResult(uint64_t pageKey) override { return pageKey == shownKey; }
    uint64_t shownKey = 0x0000000500000002ull;
};

class TextureProxyTest : public quor::testing::ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        source = ImageResourceProxy::create(9, quor::ImageRequest(), 1);
        // This store brings the load count to 1, which is why 200 more stores later give 201.
        source->setImage(pixelImage(4, 4), 1.0f);
        texture = OpenGLTextureProxy::create(true, source);
    }
    // A build that stores a new texture of the proxy's source.
    static void buildFromSource(ProxyRuns &runs)
    {
        // The source is read from the proxy when the build runs, so after setSource() the stored
        // texture belongs to the new source and makes the proxy current. The answer of
        // setTexture() becomes the result of the build.
        runs.buildTexture = [](AsyncLoader &, const std::shared_ptr<OpenGLTextureProxy> &proxy) {
            return proxy->setTexture(0, std::make_shared<CountedTexture>(), proxy->getSource());
        };
    }
    std::shared_ptr<ImageResourceProxy> source;
    std::shared_ptr<OpenGLTextureProxy> texture;
};

}  // namespace

TEST_F(TextureProxyTest, AFailedSourceGivesNothingAndPostsNothing)
{
    ProxyRuns runs;
    buildFromSource(runs);
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    // The image stored in SetUp() does not help: once the status is a failure, both the plain and
    // the waiting fetch answer null and no build runs.
    source->setStatus(ImageResourceProxy::kDecodeFailed);
    EXPECT_EQ(nullptr, texture->fetchTexture(&idle, false));
    EXPECT_EQ(nullptr, texture->fetchTexture(&idle, true));
    EXPECT_EQ(0, runs.textureBuilds.load());
    auto orphan = OpenGLTextureProxy::create(true, nullptr);
    EXPECT_EQ(nullptr, orphan->fetchTexture(&idle, true));
    EXPECT_FALSE(orphan->isUpToDate());
    EXPECT_EQ(2, orphan->sourceQuality());
    EXPECT_EQ(0, runs.textureBuilds.load());
}

TEST_F(TextureProxyTest, AnUpToDateTextureIsReturnedWithoutAPost)
{
    ProxyRuns runs;
    buildFromSource(runs);
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    // The loader was not started, yet a waiting fetch comes back with a built texture, so a test
    // can upload without calling start().
    std::shared_ptr<quor::Texture> made = texture->fetchTexture(&idle, true);
    ASSERT_TRUE(made);
    EXPECT_EQ(1, runs.textureBuilds.load());
    EXPECT_TRUE(texture->isUpToDate());
    EXPECT_TRUE(texture->takeTextureChanged());
    // Asking clears the flag, so one stored texture is reported once.
    EXPECT_FALSE(texture->takeTextureChanged());
    EXPECT_EQ(made, texture->fetchTexture(&idle, false));
    EXPECT_EQ(made, texture->fetchTexture(&idle, true));
    EXPECT_FALSE(texture->requestLoad(&idle, 3, true));
    EXPECT_EQ(1, runs.textureBuilds.load());
}

TEST_F(TextureProxyTest, AReloadedSourceReturnsTheOldTextureAndPostsALoad)
{
    ProxyRuns runs;
    buildFromSource(runs);
    {
        AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
        ASSERT_TRUE(texture->fetchTexture(&idle, true));
    }
    std::shared_ptr<quor::Texture> old = texture->getTexture();
    source->setImage(pixelImage(4, 4), 1.0f);
    EXPECT_TRUE(texture->isSourceChanged());
    EXPECT_FALSE(texture->isUpToDate());
    {
        HeldProxyLoader held(runs);
        EXPECT_EQ(old, texture->fetchTexture(&held.loader, false));
        // The second fetch finds the load already queued and adds no other, so the queue below
        // holds one item rather than two.
        EXPECT_EQ(old, texture->fetchTexture(&held.loader, false));
        std::vector<quor::testing::RecordQueue::Queued> queued = held.queued();
        ASSERT_EQ(1u, queued.size());
        EXPECT_EQ(WorkItem::LoadTexture, queued[0].kind);
        EXPECT_EQ(3, queued[0].priority);
        // Waiting must give the new texture, not the old one that the plain fetches returned while
        // the item sat in the queue.
        std::shared_ptr<quor::Texture> fresh = texture->fetchTexture(&held.loader, true);
        EXPECT_TRUE(fresh);
        EXPECT_NE(old, fresh);
    }
    EXPECT_FALSE(texture->isSourceChanged());
    EXPECT_TRUE(texture->isUpToDate());
}

TEST_F(TextureProxyTest, AnotherSourceKeepsTheOldTextureUntilANewOneIsStored)
{
    ProxyRuns runs;
    buildFromSource(runs);
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    std::shared_ptr<quor::Texture> old = texture->fetchTexture(&idle, true);
    EXPECT_FALSE(texture->setSource(source));
    EXPECT_TRUE(texture->isUpToDate());
    auto other = ImageResourceProxy::create(10, quor::ImageRequest(), 1);
    EXPECT_TRUE(texture->setSource(other));
    EXPECT_FALSE(texture->isUpToDate());
    EXPECT_EQ(old, texture->getTexture());
    // A texture of the replaced source is stored but does not make the proxy current.
    EXPECT_TRUE(texture->setTexture(0, std::make_shared<CountedTexture>(), source));
    EXPECT_FALSE(texture->isUpToDate());
    // The build takes its source from the proxy, which is `other` by now, so this upload does make
    // the proxy current.
    EXPECT_NE(old, texture->fetchTexture(&idle, true));
    EXPECT_TRUE(texture->isUpToDate());
}

TEST_F(TextureProxyTest, MarkingStaleTwiceOwesTwoUploads)
{
    ProxyRuns runs;
    buildFromSource(runs);
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    ASSERT_TRUE(texture->fetchTexture(&idle, true));
    EXPECT_TRUE(texture->usesFullQualitySource());
    texture->markStale();
    texture->markStale();
    // Stale marks add up instead of merging. One stored texture pays off one mark, so the count
    // goes 2, 1, 0, and with the first upload that makes 3 builds.
    EXPECT_EQ(2, texture->getStaleCount());
    EXPECT_FALSE(texture->isUpToDate());
    texture->fetchTexture(&idle, true);
    EXPECT_EQ(1, texture->getStaleCount());
    EXPECT_FALSE(texture->isUpToDate());
    texture->fetchTexture(&idle, true);
    EXPECT_EQ(0, texture->getStaleCount());
    EXPECT_TRUE(texture->isUpToDate());
    EXPECT_EQ(3, runs.textureBuilds.load());
    // A reduced source owes nothing.
    auto reduced = OpenGLTextureProxy::create(true, ImageResourceProxy::create(11, quor::ImageRequest(), 0));
    reduced->markStale();
    EXPECT_EQ(0, reduced->getStaleCount());
    EXPECT_FALSE(reduced->usesFullQualitySource());
    // Full quality needs both halves: a proxy created with true and a source created with 1. The
    // same source under a proxy created with false does not count.
    EXPECT_FALSE(OpenGLTextureProxy::create(false, source)->usesFullQualitySource());
}

TEST_F(TextureProxyTest, APinnedProxyHasTheLargestKey)
{
    texture->fetchTexture(nullptr, false);
    const float stamp = texture->getCacheKey();
    EXPECT_LT(0.0f, stamp);
    texture->setPinned(true);
    // A float cannot hold 4294967295 exactly: the literal is 4294967296, 2 to the power 32, and
    // the pinned key has that same value.
    EXPECT_EQ(4294967295.0f, texture->getCacheKey());
    texture->setPinned(false);
    // Pinning hides the stamp but does not overwrite it, so unpinning brings the earlier key back.
    EXPECT_EQ(stamp, texture->getCacheKey());
}

TEST_F(TextureProxyTest, ATextureMadeForAPageNoLongerShownIsDeletedNotStored)
{
    auto page = std::make_shared<PageSource>();
    page->setImage(pixelImage(2, 2), 1.0f);
    auto proxy = OpenGLTextureProxy::create(false, page);
    const int deleted = texturesDeleted();
    // The key differs from the shown one in its last digit, 3 against 2. The argument is the
    // texture's sole owner, so refusing it deletes it before the next line reads the counter.
    EXPECT_FALSE(proxy->setTexture(0x0000000500000003ull, std::make_shared<CountedTexture>(), page));
    EXPECT_EQ(deleted + 1, texturesDeleted());
    EXPECT_EQ(nullptr, proxy->getTexture());
    EXPECT_FALSE(proxy->isUpToDate());
    EXPECT_TRUE(proxy->setTexture(page->shownKey, std::make_shared<CountedTexture>(), page));
    EXPECT_TRUE(proxy->getTexture());
    EXPECT_TRUE(proxy->isUpToDate());
}

TEST_F(TextureProxyTest, StoredTexturesCountTheirGLBytesUntilTheLastOwnerLetsGo)
{
    const uint64_t before = cache().getTextureUsed();
    EXPECT_TRUE(texture->setTexture(0, std::make_shared<CountedTexture>(), source));
    EXPECT_EQ(before + 64, cache().getTextureUsed());
    // Starting at 5 shows that the call writes the 0 itself rather than leaving the variable
    // alone.
    uint64_t memory = 5, gl = 0;
    EXPECT_TRUE(texture->getMemoryUsage(&memory, &gl));
    EXPECT_EQ(0u, memory);
    EXPECT_EQ(64u, gl);
    std::shared_ptr<quor::Texture> held = texture->getTexture();
    texture->releaseMemory();
    EXPECT_FALSE(texture->getMemoryUsage(&memory, &gl));
    // The proxy has let go, but `held` still owns the texture, so its 64 bytes stay counted. They
    // are taken off when the texture itself dies, not when the proxy releases it.
    EXPECT_EQ(before + 64, cache().getTextureUsed());
    held.reset();
    EXPECT_EQ(before, cache().getTextureUsed());
}

TEST_F(TextureProxyTest, TheSourceCountIsReadWhileTheLoaderStoresImages)
{
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) source->setImage(pixelImage(1, 1), 1.0f);
        done.store(true);
    });
    // How many reads see a change depends on timing, so the sum is not checked; the loop is there
    // to read the count while the other thread stores.
    int changed = 0;
    while (!done.load()) changed += texture->isSourceChanged() ? 1 : 0;
    loader.join();
    EXPECT_TRUE(texture->isSourceChanged());
    EXPECT_EQ(201u, source->getLoadCount());
    (void)changed;
}

TEST_F(TextureProxyTest, AWaiterJoiningAfterTheStoreGetsTheStoredTexture)
{
    ProxyRuns runs;
    buildFromSource(runs);
    {
        AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
        ASSERT_TRUE(texture->fetchTexture(&idle, true));
    }
    // Two uploads owed: the first stored texture leaves the proxy outdated.
    texture->markStale();
    texture->markStale();
    std::promise<void> stored, gate;
    runs.buildTexture = [&](AsyncLoader &, const std::shared_ptr<OpenGLTextureProxy> &proxy) {
        const bool kept = proxy->setTexture(0, std::make_shared<CountedTexture>(), proxy->getSource());
        stored.set_value();
        // Holding the build here keeps the load running after its texture is stored, the window in
        // which the waiter has to join.
        gate.get_future().wait();
        return kept;
    };
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    loader.start(true);
    texture->fetchTexture(&loader, false);
    stored.get_future().wait();
    std::shared_ptr<quor::Texture> madeByTheLoad = texture->getTexture();
    std::shared_ptr<quor::Texture> got;
    std::thread waiter([&] { got = texture->fetchTexture(&loader, true); });
    while (texture->getWaiterCount() == 0) std::this_thread::yield();
    // The gate opens after the waiter is counted. Opened earlier, the load could end before the
    // waiter joined, and its fetch would ask for another build because one upload is still owed.
    gate.set_value();
    waiter.join();
    EXPECT_EQ(madeByTheLoad, got);
    // Two marks less the one upload: had the waiter caused a second build, the count would be 0.
    EXPECT_EQ(1, texture->getStaleCount());
    loader.stop();
}
