// The page render proxy: renders queued once per loader, finished renders kept only while
// their page lives in its set, memory reported as it changes, use order for the cache.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/AbstractGraphics.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "services/testing/FakeServices.h"

using quor::PageRenderProxy;
using quor::PageStateSet;
using quor::RenderDocPage;
using ::testing::_;
using ::testing::StrictMock;

namespace {

// An image of a given size that counts its live instances.
class SizedImage : public quor::__AbstractImage {
public:
    // Counts up on construction and down in the destructor, so the counter tells a test whether
    // the proxy still holds an image or has let it go.
    SizedImage(int64_t bytes, int64_t gpu, std::atomic<int> *live) : m_bytes(bytes), m_gpu(gpu), m_live(live) { ++*m_live; }
    ~SizedImage() override { --*m_live; }
    float getWidth() const override { return 300; }
    float getHeight() const override { return 400; }
    int32_t getPixelWidth() const override { return 300; }
    int32_t getPixelHeight() const override { return 400; }
    int64_t getMemoryUsage() const override { return m_bytes; }
    int64_t getGPUMemoryUsage() const override { return m_gpu; }
    int64_t releaseMemory() override { return 0; }

private:
    int64_t m_bytes;
    int64_t m_gpu;
    std::atomic<int> *m_live;
};

// The two loaders are made-up addresses that serve only as distinct identities. Nothing may
// dereference them, which works here because renderPage is mocked.
quor::Preloader::AsyncLoader *loaderA() { return reinterpret_cast<quor::Preloader::AsyncLoader *>(0x10); }
quor::Preloader::AsyncLoader *loaderB() { return reinterpret_cast<quor::Preloader::AsyncLoader *>(0x20); }

struct ProxyFixture : ::testing::Test {
    // Strict mocks fail on a call that has no expectation, so a test must announce each resource
    // call it causes. A test that expects no adjustUsage thereby also checks that none happens.
    quor::testing::FakeServiceSet<StrictMock> fakes;
    std::shared_ptr<RenderDocPage> page = std::make_shared<RenderDocPage>();
    std::shared_ptr<quor::PageObjectBase> set;
    std::shared_ptr<PageRenderProxy> proxy;
    std::atomic<int> live{0};
    // Matches the default StateKey under which SetUp puts the page into the set. A store with {0,
    // 0} can therefore succeed, while one with {7, 1} is refused.
    const int32_t key[2] = {0, 0};

    void SetUp() override
    {
        EXPECT_CALL(fakes.pages, setPageContext(_, _)).Times(::testing::AnyNumber());
        set = PageStateSet::create(page, PageStateSet::StateKey());
        // Must be in place before create, which registers the new proxy with the resources exactly
        // once.
        EXPECT_CALL(fakes.resources, addProxy(_)).Times(1);
        proxy = PageRenderProxy::create(nullptr, page);
    }
    std::shared_ptr<quor::__AbstractImage> image(int64_t bytes, int64_t gpu = 0)
    {
        return std::make_shared<SizedImage>(bytes, gpu, &live);
    }
};

TEST_F(ProxyFixture, ARenderFinishingAfterItsPageExpiredIsDroppedAndUsageIsUnchanged)
{
    // Once the fixture's two references are gone the page must expire, which proves that the proxy
    // holds no owning reference to it.
    std::weak_ptr<RenderDocPage> watched = page;
    set.reset();
    page.reset();
    ASSERT_TRUE(watched.expired());
    EXPECT_CALL(fakes.resources, adjustUsage(_, _)).Times(0);

    // The image is a temporary, so a live count of zero afterwards shows that the refused render
    // was not kept anywhere.
    EXPECT_FALSE(proxy->storeRenderedImage(key, image(1000)));
    EXPECT_EQ(0, live);
    // Starting at 1 shows that both outputs are overwritten with zero even when the call returns
    // false.
    uint64_t memory = 1, texture = 1;
    EXPECT_FALSE(proxy->getMemoryUsage(&memory, &texture));
    EXPECT_EQ(0u, memory);
    EXPECT_EQ(0u, texture);
}

TEST_F(ProxyFixture, ARenderForAnotherKeyOrAPageNoLongerInItsSetIsDropped)
{
    EXPECT_CALL(fakes.resources, adjustUsage(_, _)).Times(0);
    const int32_t otherKey[2] = {7, 1};
    EXPECT_FALSE(proxy->storeRenderedImage(otherKey, image(1000)));

    // The set now shows another page under the key.
    std::static_pointer_cast<PageStateSet>(set)->addPage(PageStateSet::StateKey(), std::make_shared<RenderDocPage>());
    // The fixture still holds the old page, so this refusal comes from the page's lost place in
    // the set and not from its expiry.
    EXPECT_FALSE(proxy->storeRenderedImage(key, image(1000)));
    EXPECT_EQ(0, live);
}

TEST_F(ProxyFixture, AServedTargetIsNotQueuedTwice)
{
    // The second request from loaderA, with 4, returns true because one is already pending, but
    // only the first, with 3, reaches renderPage. Pending state is kept per loader, so loaderB
    // still gets its own render.
    EXPECT_CALL(fakes.resources, renderPage(loaderA(), page, 3, proxy)).Times(1);
    EXPECT_CALL(fakes.resources, renderPage(loaderB(), page, 5, proxy)).Times(1);
    EXPECT_TRUE(proxy->requestRender(loaderA(), 3));
    EXPECT_TRUE(proxy->requestRender(loaderA(), 4));
    EXPECT_TRUE(proxy->requestRender(loaderB(), 5));
    EXPECT_TRUE(proxy->isRenderPending(loaderA()));
}

TEST_F(ProxyFixture, AFinishedRenderLetsTheNextRequestQueueAgain)
{
    // One render for each requestRender below. The second is queued only because the store in
    // between cleared loaderA's pending mark.
    EXPECT_CALL(fakes.resources, renderPage(loaderA(), _, _, _)).Times(2);
    EXPECT_CALL(fakes.resources, adjustUsage(_, _)).Times(::testing::AnyNumber());
    EXPECT_TRUE(proxy->requestRender(loaderA(), 1));
    EXPECT_TRUE(proxy->storeRenderedImage(key, image(10)));
    EXPECT_FALSE(proxy->isRenderPending(loaderA()));
    EXPECT_TRUE(proxy->requestRender(loaderA(), 1));
}

TEST_F(ProxyFixture, NothingIsQueuedWithoutALoaderOrOnceThePageIsGone)
{
    EXPECT_CALL(fakes.resources, renderPage(_, _, _, _)).Times(0);
    EXPECT_FALSE(proxy->requestRender(nullptr, 1));  // no owner to ask for its loader
    EXPECT_EQ(nullptr, proxy->getImage(1, 0));
    set.reset();
    page.reset();
    // The loader is valid this time, so the missing page alone causes the refusal. The check below
    // makes sure that the refused request leaves no pending mark behind.
    EXPECT_FALSE(proxy->requestRender(loaderA(), 1));
    EXPECT_FALSE(proxy->isRenderPending(loaderA()));
}

TEST_F(ProxyFixture, AStoredImageIsHandedOutAndItsMemoryReportedAsItChanges)
{
    ::testing::InSequence order;
    // Reports are differences, not totals: storing 1000/64 gives +1000/+64, replacing it with
    // 600/0 gives 600 - 1000 = -400 and 0 - 64 = -64, and releasing gives -600/0. They add up to
    // zero.
    EXPECT_CALL(fakes.resources, adjustUsage(1000, 64));
    EXPECT_CALL(fakes.resources, adjustUsage(-400, -64));  // replaced by a smaller one
    EXPECT_CALL(fakes.resources, adjustUsage(-600, 0));    // released
    ASSERT_TRUE(proxy->storeRenderedImage(key, image(1000, 64)));
    EXPECT_NE(nullptr, proxy->getImage(1, 0));
    EXPECT_EQ(300.0f, proxy->getImageWidth());
    EXPECT_EQ(400.0f, proxy->getImageHeight());

    ASSERT_TRUE(proxy->storeRenderedImage(key, image(600)));
    // Both stores have succeeded, so a count of one means the replaced image was destroyed at
    // once.
    EXPECT_EQ(1, live);
    uint64_t memory = 0, texture = 0;
    EXPECT_TRUE(proxy->getMemoryUsage(&memory, &texture));
    EXPECT_EQ(600u, memory);
    EXPECT_EQ(0u, texture);

    proxy->releaseMemory();
    EXPECT_EQ(0, live);
    // The texture output may be null. The memory variable still holds 600 from the call above, so
    // reading zero shows it was written again.
    EXPECT_FALSE(proxy->getMemoryUsage(&memory, nullptr));
    EXPECT_EQ(0u, memory);
    // Nothing more to report when it goes.
    proxy.reset();
}

TEST_F(ProxyFixture, AProxyGoingAwayWithAnImageGivesItsMemoryBack)
{
    ::testing::InSequence order;
    EXPECT_CALL(fakes.resources, adjustUsage(500, 0));
    EXPECT_CALL(fakes.resources, adjustUsage(-500, 0));
    ASSERT_TRUE(proxy->storeRenderedImage(key, image(500)));
    // No releaseMemory call comes first, so the -500 report has to come from the proxy's own
    // destruction.
    proxy.reset();
}

TEST_F(ProxyFixture, EveryGetImageMakesTheProxyTheMostRecentlyUsed)
{
    // The fixture's expectation allows one addProxy and SetUp used it up, so a second proxy needs
    // its own.
    EXPECT_CALL(fakes.resources, addProxy(_));
    std::shared_ptr<PageRenderProxy> other = PageRenderProxy::create(nullptr, page);
    // No image is stored in either proxy, so a call that finds nothing still counts as a use. The
    // later caller gets the larger cache key, and asking the first proxy again moves it back in
    // front.
    proxy->getImage(0, 0);
    other->getImage(0, 0);
    EXPECT_LT(proxy->getCacheKey(), other->getCacheKey());
    proxy->getImage(0, 0);
    EXPECT_GT(proxy->getCacheKey(), other->getCacheKey());
}

TEST_F(ProxyFixture, ChangedDecorationTypesRaiseTheLoadCountOnceAndOutdateTheImage)
{
    EXPECT_CALL(fakes.resources, adjustUsage(_, _)).Times(::testing::AnyNumber());
    EXPECT_EQ(1, proxy->getQuality());
    EXPECT_CALL(fakes.resources, addProxy(_));
    EXPECT_EQ(0, PageRenderProxy::create(nullptr, page, 0)->getQuality());

    quor::DecorationTypeRegistry types;
    EXPECT_TRUE(proxy->setDecorationTypes(types));  // both empty
    EXPECT_EQ(0u, proxy->getLoadCount());
    ASSERT_TRUE(proxy->storeRenderedImage(key, image(10)));
    EXPECT_TRUE(proxy->isUpToDate());

    types.add(quor::kDecorationCustom1, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    // False means the types differed and were taken over, which raises the load count from 0 to 1.
    EXPECT_FALSE(proxy->setDecorationTypes(types));
    EXPECT_EQ(1u, proxy->getLoadCount());
    // A copy is a different object with the same entries, so the true result shows that registries
    // are compared by content.
    EXPECT_TRUE(proxy->setDecorationTypes(quor::DecorationTypeRegistry(types)));
    EXPECT_EQ(1u, proxy->getLoadCount());
    // The old image is still handed out until a render at the new count lands.
    EXPECT_FALSE(proxy->isUpToDate());
    EXPECT_NE(nullptr, proxy->getImage(1, 0));

    // A render begun before the change stays outdated; one begun after it is current.
    ASSERT_TRUE(proxy->storeRenderedImage(key, image(10), 0));
    // The last argument of the store is the load count at which the render began. With 0 against a
    // current 1 the image is kept but stays outdated.
    EXPECT_FALSE(proxy->isUpToDate());
    ASSERT_TRUE(proxy->storeRenderedImage(key, image(10), proxy->getLoadCount()));
    EXPECT_TRUE(proxy->isUpToDate());
    proxy->releaseMemory();
    // The counts still match here, but without an image the proxy is not up to date.
    EXPECT_FALSE(proxy->isUpToDate());
}

TEST_F(ProxyFixture, TypesSetFromManyThreadsRaiseTheCountOncePerChange)
{
    quor::DecorationTypeRegistry types;
    types.add(quor::kDecorationCustom2, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    std::vector<std::thread> threads;
    std::atomic<int> changed{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (!proxy->setDecorationTypes(types)) ++changed;
        });
    for (std::thread &t : threads) t.join();
    // Of the 4 * 50 = 200 calls only the first to get through sees a difference. Two threads both
    // seeing one would mean that compare and replace are not a single step.
    EXPECT_EQ(1, changed.load());
    EXPECT_EQ(1u, proxy->getLoadCount());
}

TEST_F(ProxyFixture, RendersStoredOnAWorkerWhileTheDrawingThreadAsksKeepOneImage)
{
    EXPECT_CALL(fakes.resources, adjustUsage(_, _)).Times(::testing::AnyNumber());
    // How many renders are queued depends on timing, since each store that lands between two
    // requests lets the next one queue again.
    EXPECT_CALL(fakes.resources, renderPage(_, _, _, _)).Times(::testing::AnyNumber());
    std::vector<std::shared_ptr<quor::__AbstractImage>> images;
    // Sizes run from 100 to 299. A single worker stores them in order, so the last one kept must
    // report 299.
    for (int i = 0; i < 200; ++i) images.push_back(image(100 + i));
    std::thread worker([&] {
        for (auto &made : images) proxy->storeRenderedImage(key, std::move(made));
    });
    for (int i = 0; i < 200; ++i) {
        proxy->getImage(1, 0);
        proxy->requestRender(loaderA(), 1);
    }
    worker.join();
    // Drops whatever references the vector still has, so the live count covers only what the proxy
    // holds.
    images.clear();
    EXPECT_EQ(1, live);
    uint64_t memory = 0;
    EXPECT_TRUE(proxy->getMemoryUsage(&memory, nullptr));
    EXPECT_EQ(299u, memory);
}

}  // namespace
