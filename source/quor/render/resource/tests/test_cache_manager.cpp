// The cache manager: which proxies a trim asks to release and in what order, the entries it
// forgets, the process-wide instance, 64-bit totals that stop at 0, and the composition
// root's resource services over it.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graphics/GLResources.h"
#include "interface/Composition.h"
#include "render/container/PageRenderProxy.h"
#include "render/resource/CacheManager.h"

using quor::CacheManager;

namespace {

// Drives the CacheManager with fake proxies whose bytes, keys and release behaviour the tests set.
// A proxy registers, takes bytes and reports them; when a total passes its limit, the manager
// trims by asking proxies to release, and a release logs the proxy's name and reports the freed
// bytes back. The tests compare the log, the totals and the entry count. The instance tests at the
// end need the process-wide manager to be absent at their start and leave it absent.
const uint64_t kMiB = uint64_t(1) << 20;

// A proxy holding the bytes it took (reported to its manager); a release frees them, as
// the deleters of its image and texture would, and is written into the shared log.
class FakeProxy : public quor::Proxy {
public:
    FakeProxy(std::string name, float key, CacheManager &manager, std::vector<std::string> &log)
        : name(std::move(name)), key(key), m_manager(manager), m_log(log)
    {
    }
    float getCacheKey() override { return key; }
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override
    {
        ++usageAsked;
        if (memoryBytes) *memoryBytes = memory;
        if (textureBytes) *textureBytes = texture;
        return memory != 0 || texture != 0;
    }
    void releaseMemory() override
    {
        // Logged before the throw, so a release that fails is in the log too, while its bytes stay
        // as they were.
        m_log.push_back(name);
        if (throwOnRelease) throw std::runtime_error("release failed");
        // Copied first, because the fields are cleared before the report: a query made during
        // adjustUsage then finds a proxy that holds nothing.
        const int64_t freedMemory = static_cast<int64_t>(memory), freedTexture = static_cast<int64_t>(texture);
        memory = texture = 0;
        if (freeOnRelease) m_manager.adjustUsage(-freedMemory, -freedTexture);
        if (keepOnRelease) take(keepOnRelease, 0);
    }
    // The fields grow before the report, since the report can start a trim that asks this same
    // proxy and has to find the new bytes in it.
    void take(uint64_t addedMemory, uint64_t addedTexture)
    {
        memory += addedMemory;
        texture += addedTexture;
        m_manager.adjustUsage(static_cast<int64_t>(addedMemory), static_cast<int64_t>(addedTexture));
    }

    std::string name;
    float key;
    uint64_t memory = 0;
    uint64_t texture = 0;
    bool freeOnRelease = true;
    bool throwOnRelease = false;
    // A smaller copy taken in place of what was released.
    uint64_t keepOnRelease = 0;
    int usageAsked = 0;

private:
    CacheManager &m_manager;
    std::vector<std::string> &m_log;
};

// Gives a test its own manager, apart from the process-wide one. proxies keeps the fakes alive, as
// the manager does not.
class CacheManagerTest : public ::testing::Test {
protected:
    // A registered proxy that then takes the bytes.
    std::shared_ptr<FakeProxy> proxy(const std::string &name, float key, uint64_t memory = 0, uint64_t texture = 0)
    {
        auto made = std::make_shared<FakeProxy>(name, key, manager, log);
        manager.addProxy(made);
        if (memory || texture) made->take(memory, texture);
        proxies.push_back(made);
        return made;
    }
    std::vector<std::string> releasedSince(size_t from) const
    {
        return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
    }

    CacheManager manager;
    std::vector<std::string> log;
    std::vector<std::shared_ptr<FakeProxy>> proxies;
};

TEST_F(CacheManagerTest, ANewManagerIsEmptyWithLimitsAndTotalsOfZero)
{
    EXPECT_EQ(manager.getEntryCount(), 0u);
    EXPECT_EQ(manager.getMemoryLimit(), 0u);
    EXPECT_EQ(manager.getTextureLimit(), 0u);
    EXPECT_EQ(manager.getMemoryUsed(), 0u);
    EXPECT_EQ(manager.getTextureUsed(), 0u);
}

// 60 + 40 = 100 bytes of memory and 50 of texture meet the limits exactly, and only going over
// them trims. At 51 texture bytes b is released although a has the lower key, because a holds no
// texture.
TEST_F(CacheManagerTest, TotalsEqualToTheirLimitsReleaseNothing)
{
    manager.setLimits(100, 50);
    std::shared_ptr<FakeProxy> a = proxy("a", 1, 60);
    std::shared_ptr<FakeProxy> b = proxy("b", 2, 40, 50);
    EXPECT_EQ(manager.getMemoryUsed(), 100u);
    EXPECT_EQ(manager.getTextureUsed(), 50u);
    EXPECT_TRUE(log.empty());
    // Within the limits a trim returns before it looks at any proxy.
    const int asked = a->usageAsked + b->usageAsked;
    a->take(0, 0);
    manager.adjustUsage(0, 0);
    EXPECT_EQ(a->usageAsked + b->usageAsked, asked);
    EXPECT_EQ(manager.getEntryCount(), 2u);

    // One byte more and the oldest holder goes.
    b->take(0, 1);
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    EXPECT_EQ(manager.getTextureUsed(), 0u);
}

// The high limits let the proxies fill up; setLimits(0, 0) then trims by itself, without a new
// report. The proxy with key 0.25 would come first, but it holds nothing and is passed over.
TEST_F(CacheManagerTest, LimitsOfZeroReleaseEveryHolderLowestKeyFirstUntilBothTotalsAreZero)
{
    manager.setLimits(uint64_t(1) << 40, uint64_t(1) << 40);
    proxy("c", 3, 10);
    proxy("a", 1, 0, 20);
    proxy("empty", 0.25f);
    proxy("b", 2, 30, 40);
    ASSERT_TRUE(log.empty());
    manager.setLimits(0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(manager.getMemoryUsed(), 0u);
    EXPECT_EQ(manager.getTextureUsed(), 0u);
    // Any holder after that goes at its first report.
    proxy("d", 9, 1);
    EXPECT_EQ(log.back(), "d");
}

// Both proxies hold 200 bytes, each of one kind, so a limit of 100 puts that kind over. With both
// over, the keys 1 and 2 give the order.
TEST_F(CacheManagerTest, OnlyAProxyHoldingAKindOverItsLimitIsAsked)
{
    const struct {
        const char *what;
        uint64_t memoryLimit, textureLimit;
        std::vector<std::string> released;
    } cases[] = {
        {"memory over", 100, kMiB, {"memory"}},
        {"texture over", kMiB, 100, {"texture"}},
        {"both over", 100, 100, {"texture", "memory"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CacheManager own;
        std::vector<std::string> released;
        own.setLimits(kMiB, kMiB);
        auto texture = std::make_shared<FakeProxy>("texture", 1, own, released);
        auto memory = std::make_shared<FakeProxy>("memory", 2, own, released);
        own.addProxy(texture);
        own.addProxy(memory);
        texture->take(0, 200);
        memory->take(200, 0);
        own.setLimits(c.memoryLimit, c.textureLimit);
        EXPECT_EQ(released, c.released);
    }
}

// 10 + 10 + 10 + 90 = 120. b and c share key 1 and go in the order they came, taking the total to
// 110 and then 100, where the trim stops before a.
TEST_F(CacheManagerTest, EqualKeysGoInRegistrationOrderAndHoldersOfNothingKeepTheirOrderAfterTheOthers)
{
    manager.setLimits(100, kMiB);
    proxy("nothing 1", 0);
    proxy("a", 2, 10);
    proxy("nothing 2", 0);
    proxy("b", 1, 10);
    proxy("c", 1, 10);
    ASSERT_TRUE(log.empty());
    proxy("newest", 3, 90);  // 120 over 100
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(manager.getMemoryUsed(), 100u);

    // The list now: the holders sorted, then the holders of nothing as they came.
    const size_t before = log.size();
    // Asks the proxies that hold nothing as well. b and c are empty by now but stay in front,
    // since the trim sorted the list while they still held bytes.
    manager.releaseAll();
    EXPECT_EQ(releasedSince(before), (std::vector<std::string>{"b", "c", "a", "newest", "nothing 1", "nothing 2"}));
}

// Every third proxy has key 2, the others key 1. Forty entries are needed because a sort that is
// not stable may still keep a handful of equal keys in order.
TEST_F(CacheManagerTest, ManyEqualKeysAreAskedInRegistrationOrder)
{
    manager.setLimits(kMiB, kMiB);
    std::vector<std::string> ones, twos;
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::to_string(i);
        // Every release frees nothing counted, so the trim asks them all.
        proxy(name, i % 3 == 0 ? 2.0f : 1.0f, 10)->freeOnRelease = false;
        (i % 3 == 0 ? twos : ones).push_back(name);
    }
    ones.insert(ones.end(), twos.begin(), twos.end());
    manager.setLimits(0, kMiB);
    EXPECT_EQ(log, ones);
}

// 60 + 60 = 120 over 100. The release of shared leaves the total at 120, so the trim goes on, and
// second brings it to 60.
TEST_F(CacheManagerTest, AReleaseThatFreesNothingCountedGoesOnToTheNextProxy)
{
    manager.setLimits(100, kMiB);
    std::shared_ptr<FakeProxy> shared = proxy("shared", 1, 60);
    shared->freeOnRelease = false;  // another owner still holds its image
    proxy("second", 2, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"shared", "second"}));
    EXPECT_EQ(manager.getMemoryUsed(), 60u);
}

// a's release takes the total from 80 to 40, and its report of the 10 bytes it keeps raises it to
// 50 from inside the trim. 50 equals the limit, so b stays.
TEST_F(CacheManagerTest, AProxyReportingFromItsOwnReleaseDoesNotTrimAgain)
{
    manager.setLimits(50, kMiB);
    std::shared_ptr<FakeProxy> a = proxy("a", 1, 40);
    a->keepOnRelease = 10;
    std::shared_ptr<FakeProxy> b = proxy("b", 2, 40);  // 80: a keeps 10 of its 40
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(manager.getMemoryUsed(), 50u);
    manager.releaseAll();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(manager.getMemoryUsed(), 10u);
    // The next report from outside trims as before.
    b->take(100, 0);
    EXPECT_EQ(log.back(), "b");
}

// The exception passes out of setLimits before b is asked. The entries must all remain and the
// lock must be free, or the next report would miss proxies or hang.
TEST_F(CacheManagerTest, AReleaseThatThrowsLeavesEveryEntryAndTheLockFree)
{
    manager.setLimits(kMiB, kMiB);
    proxy("nothing", 0);
    proxy("a", 1, 10)->throwOnRelease = true;
    std::weak_ptr<FakeProxy> b = proxy("b", 2, 10);
    EXPECT_THROW(manager.setLimits(0, 0), std::runtime_error);
    EXPECT_EQ(manager.getEntryCount(), 3u);
    // No proxy is held past the trim.
    proxies.pop_back();
    EXPECT_TRUE(b.expired());
    proxies[1]->throwOnRelease = false;
    // This report trims under the limits of 0, which the throwing call had already set, and the
    // trim also forgets the entry of the destroyed b.
    proxies[1]->take(1, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(manager.getEntryCount(), 2u);
}

// A dead entry counts in getEntryCount until a trim sweeps it out. releaseAll passes over it and
// leaves it in place, so the count is 3 before and after.
TEST_F(CacheManagerTest, ADeadEntryGoesAtTheNextTrimAndReleaseAllSkipsIt)
{
    manager.setLimits(100, kMiB);
    std::shared_ptr<FakeProxy> gone = proxy("gone", 1, 10);
    std::shared_ptr<FakeProxy> kept = proxy("kept", 2, 10);
    manager.addProxy(std::weak_ptr<quor::Proxy>());  // empty from the start
    proxies.clear();
    gone.reset();
    EXPECT_EQ(manager.getEntryCount(), 3u);
    manager.releaseAll();
    EXPECT_EQ(log, std::vector<std::string>{"kept"});
    EXPECT_EQ(manager.getEntryCount(), 3u);

    kept->take(200, 0);  // over the limit: a trim
    EXPECT_EQ(manager.getEntryCount(), 1u);
}

TEST_F(CacheManagerTest, TheManagerKeepsNoProxyAlive)
{
    manager.setLimits(100, 100);
    std::weak_ptr<FakeProxy> watched = proxy("a", 1, 10);
    proxies.clear();
    EXPECT_TRUE(watched.expired());
    // Its bytes are its deleters' to report.
    EXPECT_EQ(manager.getMemoryUsed(), 10u);
}

// 4096 MiB is 2^32 bytes, which would wrap to 0 in 32 bits. a and b fill the memory limit exactly
// with 2 GiB each; one byte from c goes over it and releases a, the lowest key.
TEST_F(CacheManagerTest, ALimitOf4096MiBHolds4GiBWithoutATrim)
{
    manager.setLimits(4096 * kMiB, 4096 * kMiB);
    EXPECT_EQ(manager.getMemoryLimit(), uint64_t(4) << 30);
    proxy("a", 1, uint64_t(2) << 30, uint64_t(4) << 30);
    proxy("b", 2, uint64_t(2) << 30);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.getMemoryUsed(), uint64_t(4) << 30);
    EXPECT_EQ(manager.getTextureUsed(), uint64_t(4) << 30);
    proxy("c", 3, 1);
    EXPECT_EQ(log, std::vector<std::string>{"a"});
}

// Unsigned, 50 - 500 would wrap to a huge total and the next report would trim. Stopped at 0, the
// total is 50 after the next take, within the limit of 100.
TEST_F(CacheManagerTest, MoreFreedThanCountedStopsAtZero)
{
    manager.setLimits(100, 100);
    std::shared_ptr<FakeProxy> a = proxy("a", 1, 50, 50);
    manager.adjustUsage(-500, -(int64_t(1) << 40));
    EXPECT_EQ(manager.getMemoryUsed(), 0u);
    EXPECT_EQ(manager.getTextureUsed(), 0u);
    // Nothing wrapped round: the next report is within the limits.
    a->take(50, 50);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.getMemoryUsed(), 50u);
}

TEST_F(CacheManagerTest, APositiveReportMayNotTrimUnderTheGLLock)
{
    EXPECT_TRUE(CacheManager::mayTrimHere());
    {
        quor::GLLockHolder gl;
        EXPECT_FALSE(CacheManager::mayTrimHere());
        // Freeing is always allowed.
        manager.adjustUsage(-1, -1);
    }
    EXPECT_TRUE(CacheManager::mayTrimHere());
    // The threadsafe style runs the test anew in a child process. EXPECT_DEBUG_DEATH expects a
    // death only in debug builds; with NDEBUG the statement simply runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEBUG_DEATH(
        {
            quor::GLLockHolder gl;
            manager.adjustUsage(1, 0);
        },
        "mayTrimHere");
}

// A report of 20 takes 990 to 1010, over the limit of 1000, and releases the holder. After that
// the four threads add at most 80 at a time. A thread adds before it subtracts, so the stop at 0
// cannot hide a lost update.
TEST_F(CacheManagerTest, ThreadsReportingAtOnceLeaveTheTotalsTheyReported)
{
    manager.setLimits(1000, 1000);
    std::shared_ptr<FakeProxy> holder = proxy("holder", 1, 990, 990);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 2000; ++i) {
                manager.adjustUsage(20, 20);
                manager.adjustUsage(-20, -20);
            }
        });
    for (std::thread &thread : threads) thread.join();
    // The holder went as soon as the reports took a total over; whatever is left is 0.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(manager.getMemoryUsed(), 0u);
    EXPECT_EQ(manager.getTextureUsed(), 0u);
}

// The page's stamp falls between two drawn by hand, so they share one counter. The key is that
// stamp as a float, so a page used later has no lower key.
TEST(CacheStampTest, EveryUseTakesALaterStampFromTheOneCounter)
{
    const uint32_t first = quor::Proxy::nextAccessStamp();
    std::shared_ptr<quor::PageRenderProxy> page = quor::PageRenderProxy::create(nullptr, {});
    page->getImage(0, 0);
    EXPECT_GT(page->getUseStamp(), first);
    EXPECT_EQ(page->getCacheKey(), static_cast<float>(page->getUseStamp()));
    EXPECT_GT(quor::Proxy::nextAccessStamp(), page->getUseStamp());
}

TEST(CacheInstanceTest, CreateTwiceKeepsTheFirstAndDestroyWithoutOneDoesNothing)
{
    ASSERT_EQ(CacheManager::getInstance(), nullptr);
    CacheManager::create();
    CacheManager *first = CacheManager::getInstance();
    ASSERT_NE(first, nullptr);
    CacheManager::create();
    EXPECT_EQ(CacheManager::getInstance(), first);
    CacheManager::destroy();
    EXPECT_EQ(CacheManager::getInstance(), nullptr);
    CacheManager::destroy();
    EXPECT_EQ(CacheManager::getInstance(), nullptr);

    // Deleted while installed, it leaves no pointer behind.
    CacheManager::create();
    delete CacheManager::getInstance();
    EXPECT_EQ(CacheManager::getInstance(), nullptr);
}

// The services do nothing until a manager is installed. The 100 bytes reported before that leave
// no trace: the manager later counts only the 10 of a.
TEST(CacheInstanceTest, TheRootsResourceServicesWorkOnTheInstance)
{
    quor::ResourceServices &resources = quor::rootResourceServices();
    std::vector<std::string> log;
    // Nothing happens before there is a manager.
    resources.setCacheLimits(10, 10);
    resources.adjustUsage(100, 100);
    resources.releaseAllCaches();
    EXPECT_EQ(resources.getImageCache(), nullptr);

    resources.createCacheManager();
    CacheManager *manager = CacheManager::getInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(resources.getImageCache(), &manager->getImageCache());
    resources.setCacheLimits(int64_t(64) << 20, -1);  // a negative limit is 0
    EXPECT_EQ(manager->getMemoryLimit(), 64 * kMiB);
    EXPECT_EQ(manager->getTextureLimit(), 0u);
    auto a = std::make_shared<FakeProxy>("a", 1, *manager, log);
    resources.addProxy(a);
    EXPECT_EQ(manager->getEntryCount(), 1u);
    // Set directly and not through take, which would report to the manager itself; here the report
    // has to go through the services.
    a->memory = 10;
    resources.adjustUsage(10, 0);
    EXPECT_EQ(manager->getMemoryUsed(), 10u);
    EXPECT_TRUE(log.empty());
    resources.releaseAllCaches();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    EXPECT_EQ(manager->getMemoryUsed(), 0u);
    // From here on a refers to a deleted manager, so it must not be asked to take or release.
    resources.destroyCacheManager();
    EXPECT_EQ(CacheManager::getInstance(), nullptr);
    EXPECT_EQ(resources.getImageCache(), nullptr);
}

}  // namespace
