// The page list's image pipeline: resource manager, memory tier and disk tier.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "DiskCacheManager.h"
#include "LRUCacheManager.h"
#include "ResourceManager.h"

using namespace tomecore;

namespace {

typedef boost::shared_ptr<IImageData> ImagePtr;
typedef LRUCacheManager<int, IImageData> MemoryTier;
typedef DiskCacheManager<int, IImageData> DiskTier;
typedef std::chrono::steady_clock Clock;

struct Image : IImageData {
    explicit Image(int aTag) : tag(aTag) {}
    int tag;
};

ImagePtr image(int aTag) { return boost::make_shared<Image>(aTag); }

// A second tier that answers from a fixed table and counts what it is asked.
struct TableTier : ICacheManager<int, IImageData> {
    std::map<int, ImagePtr> stored;
    std::vector<int> gets, puts;
    ImagePtr get(const int &aKey) override
    {
        gets.push_back(aKey);
        auto found = stored.find(aKey);
        return found == stored.end() ? ImagePtr() : found->second;
    }
    void put(const int &aKey, const ImagePtr &) override { puts.push_back(aKey); }
};

// Records writes with their times; a write of the blocking key waits until the writer
// is asked to stop.
struct RecordingSerializer : ISerializer<int, IImageData> {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, Clock::time_point>> written;
    int blockingKey = -1;
    bool blocking = false;

    void serialize(const int &aKey, const ImagePtr &) override
    {
        if (aKey == blockingKey) {
            {
                std::lock_guard<std::mutex> guard(lock);
                blocking = true;
            }
            changed.notify_all();
            const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
            while (!boost::this_thread::interruption_requested() && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            written.emplace_back(aKey, Clock::now());
        }
        changed.notify_all();
    }
    ImagePtr deserialize(const int &) override { return ImagePtr(); }

    template <typename Pred> bool waitFor(Pred aPred)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), aPred);
    }
};

std::vector<int> presentKeys(MemoryTier &aTier, int aUpTo)
{
    std::vector<int> keys;
    for (int key = 0; key <= aUpTo; ++key)
        if (aTier.get(key))
            keys.push_back(key);
    return keys;
}

} // namespace

// Key 0 is the oldest entry, then is used again (a hit or a re-put) before the 181st
// put: the trim keeps it and drops keys 1..31.
TEST(MemoryTier, TrimKeepsTheMostRecentlyUsed)
{
    for (bool rePut : {false, true}) {
        SCOPED_TRACE(rePut ? "re-put" : "hit");
        MemoryTier tier(150, 180);
        for (int key = 0; key < 180; ++key)
            tier.put(key, image(key));
        if (rePut)
            tier.put(0, image(1000));
        else
            ASSERT_TRUE(tier.get(0));
        EXPECT_EQ(180u, tier.size());
        tier.waitForTrim();
        EXPECT_EQ(180u, tier.size()) << "no trim at the high-water mark";

        tier.put(180, image(180));
        tier.waitForTrim();
        ASSERT_EQ(150u, tier.size());
        std::vector<int> expected{0};
        for (int key = 32; key <= 180; ++key)
            expected.push_back(key);
        EXPECT_EQ(expected, presentKeys(tier, 200));
        EXPECT_EQ(rePut ? 1000 : 0, static_cast<Image &>(*tier.get(0)).tag);
    }
}

TEST(MemoryTier, RePutReplacesTheImageAndKeepsTheCount)
{
    MemoryTier tier(150, 180);
    tier.put(1, image(1));
    tier.put(2, image(2));
    tier.put(1, image(11));
    EXPECT_EQ(2u, tier.size());
    EXPECT_EQ(11, static_cast<Image &>(*tier.get(1)).tag);
}

TEST(MemoryTier, SecondTierHitEntersMemoryWithoutBeingWrittenBack)
{
    auto second = boost::make_shared<TableTier>();
    second->stored[7] = image(7);
    MemoryTier tier(150, 180);
    tier.setSecondaryCache(second);

    EXPECT_FALSE(tier.get(3));
    ImagePtr found = tier.get(7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found, tier.get(7));
    EXPECT_EQ((std::vector<int>{3, 7}), second->gets) << "the second hit is served from memory";
    EXPECT_TRUE(second->puts.empty());
    EXPECT_EQ(1u, tier.size());

    tier.put(9, image(9));
    EXPECT_EQ(std::vector<int>{9}, second->puts);
}

TEST(MemoryTier, WithoutSecondTierAMissIsEmpty)
{
    MemoryTier tier(1, 2);
    EXPECT_FALSE(tier.get(5));
    for (int key = 0; key < 3; ++key)
        tier.put(key, image(key));
    tier.waitForTrim();
    EXPECT_EQ(std::vector<int>{2}, presentKeys(tier, 3));
}

// Two threads inserting and reading while trims restart: the tier stays consistent.
TEST(MemoryTier, ConcurrentUseStaysConsistent)
{
    MemoryTier tier(20, 30);
    std::vector<std::thread> users;
    for (int t = 0; t < 2; ++t)
        users.emplace_back([&tier, t] {
            for (int i = 0; i < 1000; ++i) {
                tier.put(t * 10000 + i, image(i));
                tier.get(t * 10000 + i / 2);
            }
        });
    for (std::thread &user : users)
        user.join();
    tier.waitForTrim();
    EXPECT_LE(tier.size(), 30u);
    EXPECT_GE(tier.size(), 1u);
}

TEST(DiskTier, PutWhileTheWriterSleepsIsWrittenWithinTheIdleInterval)
{
    auto serializer = boost::make_shared<RecordingSerializer>();
    DiskTier tier(1000, serializer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the writer found the queue empty
    const Clock::time_point putAt = Clock::now();
    tier.put(1, image(1));
    tier.put(2, image(2));
    EXPECT_FALSE(tier.get(1)) << "the queue is not read back";
    ASSERT_TRUE(serializer->waitFor([&] { return serializer->written.size() == 2; }));
    std::lock_guard<std::mutex> guard(serializer->lock);
    EXPECT_EQ(1, serializer->written[0].first) << "oldest first";
    EXPECT_EQ(2, serializer->written[1].first);
    // 1000 ms of sleep plus a generous allowance for a loaded machine.
    EXPECT_LT(serializer->written[1].second - putAt, std::chrono::milliseconds(1000 + 8000));
}

TEST(DiskTier, DestroyingWithAQueueWritesNothingMore)
{
    auto serializer = boost::make_shared<RecordingSerializer>();
    serializer->blockingKey = 1;
    // A short idle interval: a writer that looked at the queue before the first put (as it does
    // when it starts before the put, e.g. under a thread checker) must reach the write soon.
    auto tier = boost::make_shared<DiskTier>(5, serializer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the writer found the queue empty
    tier->put(1, image(1));
    ASSERT_TRUE(serializer->waitFor([&] { return serializer->blocking; }));
    tier->put(2, image(2));
    tier->put(3, image(3));
    const Clock::time_point destroyedAt = Clock::now();
    tier.reset();
    // The write in progress completed; the queued ones were dropped.
    std::lock_guard<std::mutex> guard(serializer->lock);
    ASSERT_EQ(1u, serializer->written.size());
    EXPECT_EQ(1, serializer->written[0].first);
    EXPECT_LT(Clock::now() - destroyedAt, std::chrono::seconds(15));
}

TEST(DiskTier, DestroyingASleepingWriterDoesNotWaitForTheSleep)
{
    auto serializer = boost::make_shared<RecordingSerializer>();
    const Clock::time_point start = Clock::now();
    {
        DiskTier tier(60000, serializer);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(serializer->written.empty());
}

namespace {
struct CountingFactory : IResourceFactory<int, IImageData> {
    std::atomic<int> created{0}, refreshed{0};
    ImagePtr create(const int &aKey) override
    {
        ++created;
        return image(aKey);
    }
    void refresh() override { ++refreshed; }
};
} // namespace

TEST(ResourceManager, CreatesMissesOnceAndServesHitsFromTheCache)
{
    ResourceManager<int, IImageData> manager;
    manager.refresh(); // no factory: nothing happens
    EXPECT_FALSE(manager.getResource(1));

    auto factory = boost::make_shared<CountingFactory>();
    auto memory = boost::make_shared<MemoryTier>(150, 180);
    manager.setResourceFactory(factory);
    manager.setCacheManager(memory);
    EXPECT_EQ(factory, manager.getResourceFactory());

    ImagePtr first = manager.getResource(4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, manager.getResource(4));
    EXPECT_EQ(1, factory->created.load());
    manager.refresh();
    EXPECT_EQ(1, factory->refreshed.load());
    EXPECT_EQ(first, manager.getResource(4)) << "refresh leaves the caches";
}

// Trimmed from memory before the writer wrote it: the resource is made again.
TEST(ResourceManager, TrimmedBeforeWrittenIsCreatedAgain)
{
    auto serializer = boost::make_shared<RecordingSerializer>();
    auto disk = boost::make_shared<DiskTier>(60000, serializer);
    auto memory = boost::make_shared<MemoryTier>(1, 2);
    memory->setSecondaryCache(disk);
    auto factory = boost::make_shared<CountingFactory>();
    ResourceManager<int, IImageData> manager;
    manager.setResourceFactory(factory);
    manager.setCacheManager(memory);
    for (int key = 0; key < 3; ++key)
        manager.getResource(key);
    memory->waitForTrim();
    EXPECT_EQ(3, factory->created.load());
    ASSERT_TRUE(manager.getResource(0));
    EXPECT_EQ(4, factory->created.load());
}
