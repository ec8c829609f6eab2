// Start and stop of the renderer library: results, the order of the steps against the
// services, failures half-way, threads, and the smaller entry operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LibraryFixture.h"
#include "interface/Quor.h"
#include "render/container/ContentFactoryTable.h"
#include "render/resource/CacheManager.h"
#include "services/Services.h"

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;
using quor_test::makeConfig;

namespace {

// Drives start, stop and the smaller entry operations, mostly against fake services, and compares
// the result codes and the calls that arrive. Tests that must account for every service call use
// the StrictMock fixture, where a call without an expectation is a failure; the others only fix
// the calls they name. A start must be matched by a stop before the next start can succeed,
// because the started state belongs to the process and not to a caller. The LibraryDefaults tests
// run the same operations on the default services instead.
typedef quor_test::LibraryTest<> LibraryTest;
typedef quor_test::LibraryTest<StrictMock> StrictLibraryTest;

// Compared as a sequence, so the order of registration counts as well as the content.
const std::vector<quorsdk::SymbolID> kFactoryIds = {275, 280, 270, 439, 269, 537, 276, 277,
                                                     278, 279, 453, 596, 272, 271, 274};

TEST_F(LibraryTest, InitializeAndShutdownAnswerOnceThenRefuse)
{
    quor::LibraryConfig config = makeConfig();
    EXPECT_EQ(quor::initialize(&config), 1001);
    // A second start is refused with 1011 and leaves the library started, so the next shutdown
    // still succeeds.
    EXPECT_EQ(quor::initialize(&config), 1011);
    EXPECT_EQ(quor::shutdown(), 1001);
    EXPECT_EQ(quor::shutdown(), 1005);
    // The library is stopped by now, so 1005 here is the answer to the null config and not to a
    // repeated start.
    EXPECT_EQ(quor::initialize(nullptr), 1005);
}

TEST_F(LibraryTest, EightThreadsStartTheLibraryOnce)
{
    // Exactly one call per step: the seven threads that lose the race must not run any part of the
    // start.
    EXPECT_CALL(fakes.sdk, startSdk()).Times(1);
    EXPECT_CALL(fakes.resources, createCacheManager()).Times(1);
    EXPECT_CALL(fakes.graphics, createOwnerObjectRegistry()).Times(1);
    EXPECT_CALL(fakes.fonts, initialize()).Times(1);
    EXPECT_CALL(fakes.fonts, initLigatureStateMachine()).Times(1);
    EXPECT_CALL(fakes.content, createLibraryState()).Times(1);
    EXPECT_CALL(fakes.fonts, initializeHyphenation()).Times(1);
    EXPECT_CALL(fakes.fonts, buildScreenSizeCurves()).Times(1);
    quor::LibraryConfig config = makeConfig();
    std::atomic<int> successes{0}, already{0};
    // Holds the threads back until all eight exist, so that their calls to initialize overlap as
    // far as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            quor::ResultCode rc = quor::initialize(&config);
            // Any other code is counted nowhere, so the totals of 1 and 7 below also show that no
            // thread got a third answer.
            if (rc == 1001) ++successes;
            if (rc == 1011) ++already;
        });
    }
    go = true;
    for (auto &t : threads) t.join();
    EXPECT_EQ(successes.load(), 1);
    EXPECT_EQ(already.load(), 7);
    EXPECT_EQ(quor::ContentFactoryTable::ids(), kFactoryIds);
}

TEST_F(LibraryTest, RestartRebuildsTheFactoryTableInOrder)
{
    quor::LibraryConfig config = makeConfig();
    EXPECT_FALSE(quor::ContentFactoryTable::exists());
    // The second round starts from the state the first shutdown left, which shows that the table
    // is built anew and not kept.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(quor::initialize(&config), 1001);
        EXPECT_EQ(quor::ContentFactoryTable::ids(), kFactoryIds);
        ASSERT_EQ(quor::shutdown(), 1001);
        EXPECT_TRUE(quor::ContentFactoryTable::ids().empty());
        // An absent table also lists no ids, so exists() is needed to tell it from an empty one.
        EXPECT_FALSE(quor::ContentFactoryTable::exists());
    }
    EXPECT_EQ(quor::initialize(&config), 1001);
}

// Every step of the start, then every step of the tear-down, in order.
void expectFullStartAndStop(quor::testing::FakeServiceSet<StrictMock> &f, const char *bundle)
{
    // Orders every expectation made while it lives, so start and tear-down form one chain and no
    // tear-down step may run during the start.
    InSequence order;
    EXPECT_CALL(f.sdk, startSdk());
    EXPECT_CALL(f.resources, createCacheManager());
    // 64 << 20 is 67108864, and the single configured cache size is passed as both limits.
    EXPECT_CALL(f.resources, setCacheLimits(64 << 20, 64 << 20));
    EXPECT_CALL(f.graphics, createOwnerObjectRegistry());
    EXPECT_CALL(f.fonts, initialize()).WillOnce(Return(1001));
    EXPECT_CALL(f.fonts, initLigatureStateMachine());
    EXPECT_CALL(f.content, createLibraryState());
    // Without a bundle no expectation is set, so strict fakes fail on any attempt to open one. The
    // answer false must not end the start, because the hyphenation step is still expected after
    // it.
    if (bundle) { EXPECT_CALL(f.content, openResourceBundle(StrEq(bundle))).WillOnce(Return(false)); }
    EXPECT_CALL(f.fonts, initializeHyphenation());
    EXPECT_CALL(f.fonts, buildScreenSizeCurves());

    // The tear-down is not a plain mirror of the start. The screen size curves are built last but
    // destroyed only after the cache manager, while the SDK is indeed first up and last down.
    EXPECT_CALL(f.fonts, destroyHyphenation());
    EXPECT_CALL(f.fonts, destroyLigatureStateMachine());
    EXPECT_CALL(f.fonts, shutdown());
    EXPECT_CALL(f.graphics, releaseAllOwnerObjects());
    EXPECT_CALL(f.graphics, freePixelScratchBuffer());
    EXPECT_CALL(f.graphics, clearGLThreadRegistry());
    EXPECT_CALL(f.graphics, freeTileScratchBuffer());
    EXPECT_CALL(f.graphics, freeBufferPool());
    EXPECT_CALL(f.content, destroyLibraryState());
    EXPECT_CALL(f.resources, destroyCacheManager());
    EXPECT_CALL(f.fonts, destroyScreenSizeCurves());
    EXPECT_CALL(f.sdk, stopSdk());
}

TEST_F(StrictLibraryTest, StepsRunInOrderWithAnEmptyBundlePath)
{
    expectFullStartAndStop(fakes, nullptr);
    // An empty path means no bundle: openResourceBundle must not be called at all.
    quor::LibraryConfig config = makeConfig("");
    EXPECT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::ContentFactoryTable::ids().size(), 15u);
    EXPECT_EQ(quor::shutdown(), 1001);
    EXPECT_FALSE(quor::ContentFactoryTable::exists());
}

TEST_F(StrictLibraryTest, AnUnreadableBundleStillStarts)
{
    expectFullStartAndStop(fakes, "/no/such/bundle.dat");
    quor::LibraryConfig config = makeConfig("/no/such/bundle.dat");
    EXPECT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::shutdown(), 1001);
}

TEST_F(LibraryTest, AnUnterminatedBundlePathStopsAtTheFieldEnd)
{
    quor::LibraryConfig config = makeConfig();
    // Fills the whole field and leaves no terminating zero inside it.
    std::memset(config.bundlePath, 'a', sizeof(config.bundlePath));
    EXPECT_CALL(fakes.content, openResourceBundle(_)).WillOnce([](const char *path) {
        // Building the string reads up to a zero byte, so the service must receive exactly 2048
        // characters with a terminator behind them.
        EXPECT_EQ(std::string(path), std::string(2048, 'a'));
        return true;
    });
    EXPECT_EQ(quor::initialize(&config), 1001);
}

TEST_F(StrictLibraryTest, AFailedStartTearsDownOnlyWhatStarted)
{
    {
        InSequence order;
        EXPECT_CALL(fakes.sdk, startSdk());
        EXPECT_CALL(fakes.resources, createCacheManager());
        EXPECT_CALL(fakes.resources, setCacheLimits(64 << 20, 64 << 20));
        EXPECT_CALL(fakes.graphics, createOwnerObjectRegistry());
        // The fifth step fails. The return type is spelled out because a lambda that only throws
        // would otherwise deduce void, which does not fit the mocked method.
        EXPECT_CALL(fakes.fonts, initialize()).WillOnce([]() -> int32_t { throw std::runtime_error("fonts"); });
    }
    quor::LibraryConfig config = makeConfig();
    // Unlike setDefaultFont, which turns an exception into a code, initialize lets it reach the
    // caller.
    EXPECT_THROW(quor::initialize(&config), std::runtime_error);

    // The lock was released on the way out; the library counts as initialised.
    quor::ResultCode other = 0;
    // The retry needs another thread: one that already owned a recursive lock could simply take it
    // again. A lock still held would block the join here.
    std::thread([&] { other = quor::initialize(&config); }).join();
    EXPECT_EQ(other, 1011);

    {
        InSequence order;
        // The font system is shut down even though its own initialize threw. Ligatures, library
        // state, hyphenation and curves were never set up, so strict fakes reject their destroy
        // calls.
        EXPECT_CALL(fakes.fonts, shutdown());
        EXPECT_CALL(fakes.graphics, releaseAllOwnerObjects());
        EXPECT_CALL(fakes.graphics, freePixelScratchBuffer());
        EXPECT_CALL(fakes.graphics, clearGLThreadRegistry());
        EXPECT_CALL(fakes.graphics, freeTileScratchBuffer());
        EXPECT_CALL(fakes.graphics, freeBufferPool());
        EXPECT_CALL(fakes.resources, destroyCacheManager());
        EXPECT_CALL(fakes.sdk, stopSdk());
    }
    // A failed start still has to be ended by one shutdown, which succeeds; only the following one
    // finds nothing to stop.
    EXPECT_EQ(quor::shutdown(), 1001);
    EXPECT_FALSE(quor::ContentFactoryTable::exists());
    EXPECT_EQ(quor::shutdown(), 1005);
}

TEST_F(LibraryTest, FallbackFontsDefaultToTheDefaultLanguageAndScript)
{
    const char *families[] = {"Georgia"};
    // Null codes must not be looked up; the defaults 5 and 34 are used directly.
    EXPECT_CALL(fakes.fonts, languageIndex(_)).Times(0);
    EXPECT_CALL(fakes.fonts, setFallbackFonts(5, 34, families, 1)).WillOnce(Return(1017));
    EXPECT_EQ(quor::setFallbackFonts(nullptr, nullptr, families, 1), 1017);

    // gMock tries newer expectations first, so this one takes the call ahead of the Times(0)
    // above. The unknown language answers -1 and falls back to 5, while the script keeps its found
    // index 8, giving (5, 8).
    EXPECT_CALL(fakes.fonts, languageIndex(StrEq("xx"))).WillOnce(Return(-1));
    EXPECT_CALL(fakes.fonts, scriptIndex(StrEq("Cyrl"))).WillOnce(Return(8));
    EXPECT_CALL(fakes.fonts, setFallbackFonts(5, 8, _, 1)).WillOnce(Return(1001));
    EXPECT_EQ(quor::setFallbackFonts("xx", "Cyrl", std::vector<std::string>{"Georgia"}), 1001);

    // A null list with a count of 2 is refused before the font system; a call with that count
    // would match no expectation and fail.
    EXPECT_EQ(quor::setFallbackFonts(nullptr, nullptr, nullptr, 2), 1005);
}

TEST_F(LibraryTest, DefaultFontPassesTheFontSystemsAnswerThrough)
{
    // Codes other than success come back as they are, without being mapped to a general error.
    for (int32_t answer : {1001, 1011, 1013}) {
        EXPECT_CALL(fakes.fonts, setDefaultFont(StrEq("Georgia"))).WillOnce(Return(answer));
        EXPECT_EQ(quor::setDefaultFont(std::string("Georgia")), answer);
    }
    // An allocation failure inside the font system becomes 1006 instead of escaping to the caller.
    EXPECT_CALL(fakes.fonts, setDefaultFont(_)).WillOnce([](const char *) -> int32_t { throw std::bad_alloc(); });
    EXPECT_EQ(quor::setDefaultFont("Georgia"), 1006);
    EXPECT_EQ(quor::setDefaultFont(nullptr), 1005);
}

TEST_F(LibraryTest, FontRecordsReachTheFontSystemUnchanged)
{
    quor::FontFamilyRecord records[2] = {};
    std::strcpy(records[0].name, "Georgia");
    records[0].attributes[0] = records[0].attributes[1] = records[0].attributes[2] = 350;
    records[0].aliases[0] = "Georgia";
    records[0].flag = 1;
    std::memset(records[1].name, 'x', sizeof(records[1].name));  // unterminated
    // An empty alias ends the list, so the entry after it is not counted and aliasCount() is 0.
    records[1].aliases[0] = "";
    records[1].aliases[1] = "ignored";
    // The array is matched by address, so the caller's own records must arrive and not a copy.
    EXPECT_CALL(fakes.fonts, addGlobalFonts(records, 2)).WillOnce(Return(1014));
    EXPECT_EQ(quor::registerFontFamilies(records, 2), 1014);
    // The count comes first here, the other way round from addGlobalFonts. The pointer is left
    // open because the records live in a temporary vector.
    EXPECT_CALL(fakes.fonts, removeGlobalFonts(1, _)).WillOnce(Return(1016));
    EXPECT_EQ(quor::unregisterFontFamilies(std::vector<quor::FontFamilyRecord>(1, records[0])), 1016);

    EXPECT_EQ(records[0].familyName(), "Georgia");
    EXPECT_EQ(records[0].aliasCount(), 1);
    // With no terminator in the name, reading has to stop at the field's 2048 characters.
    EXPECT_EQ(records[1].familyName(), std::string(2048, 'x'));
    EXPECT_EQ(records[1].aliasCount(), 0);
}

TEST_F(LibraryTest, FontAvailabilityAnswersWithItsCode)
{
    EXPECT_CALL(fakes.fonts, isFontAvailable(StrEq("Serif"), 350, 350, 350, 1, _))
        .WillOnce([](const char *, int32_t, int32_t, int32_t, uint8_t, int32_t *code) {
            *code = 1015;
            return false;
        });
    int32_t code = 0;
    EXPECT_FALSE(quor::isFontAvailable("Serif", 350, 350, 350, 1, &code));
    EXPECT_EQ(code, 1015);
    // This fake writes through code unchecked although the caller below passes null, so
    // isFontAvailable has to supply a place of its own for the answer.
    EXPECT_CALL(fakes.fonts, isFontAvailable(_, _, _, _, _, _))
        .WillOnce([](const char *, int32_t, int32_t, int32_t, uint8_t, int32_t *code) {
            *code = 1001;
            return true;
        });
    EXPECT_TRUE(quor::isFontAvailable("Georgia", 350, 350, 350, 1, nullptr));
    // A null name is answered with false and 1005 without asking the font system, whose one
    // expected call is already used up.
    EXPECT_FALSE(quor::isFontAvailable(nullptr, 350, 350, 350, 1, &code));
    EXPECT_EQ(code, 1005);
}

TEST_F(StrictLibraryTest, ResourceBundlesAnswerLoadedOrLoadFailure)
{
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("a.dat"))).WillOnce(Return(true));
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("b.dat"))).WillOnce(Return(false));
    EXPECT_EQ(quor::loadResourceBundle("a.dat"), 1001);
    EXPECT_EQ(quor::loadResourceBundle(std::string("b.dat")), 1012);
    // Null gives the same 1012 as a bundle that cannot be opened, but without a call to the
    // service. An explicit load reports this failure, whereas a start ignores it.
    EXPECT_EQ(quor::loadResourceBundle(nullptr), 1012);
}

TEST(LibraryCodes, TwoLetterCodesAcceptExactlyTwoCharacters)
{
    EXPECT_TRUE(quor::setLanguageCode("en"));
    EXPECT_STREQ(quor::getLanguageCode(), "en");
    EXPECT_FALSE(quor::setLanguageCode("eng"));
    // A rejected code also erases the earlier one: "en" is gone after "eng", and the getter
    // answers null.
    EXPECT_EQ(quor::getLanguageCode(), nullptr);
    EXPECT_TRUE(quor::setCountryCode("US"));
    // The casts give the three entries one type; a braced list of mixed types could not be looped
    // over.
    for (const char *bad : {(const char *)"", (const char *)"U", (const char *)nullptr}) {
        EXPECT_FALSE(quor::setCountryCode(bad));
        EXPECT_EQ(quor::getCountryCode(), nullptr);
    }
    EXPECT_TRUE(quor::setLanguageCode("de"));
    EXPECT_STREQ(quor::getLanguageCode(), "de");
}

TEST_F(StrictLibraryTest, LowMemoryFlushesOnlyOnARegisteredGLThread)
{
    {
        InSequence order;
        // Off a GL thread the flush is skipped but the caches are still released. On one, the
        // flush has to come before the release.
        EXPECT_CALL(fakes.graphics, isGLThread()).WillOnce(Return(false));
        EXPECT_CALL(fakes.resources, releaseAllCaches());
        EXPECT_CALL(fakes.graphics, isGLThread()).WillOnce(Return(true));
        EXPECT_CALL(fakes.graphics, flushGLResources());
        EXPECT_CALL(fakes.resources, releaseAllCaches());
    }
    EXPECT_TRUE(quor::lowMemoryWarning());
    EXPECT_TRUE(quor::lowMemoryWarning());
}

// The real document SDK behind the default services.
TEST(LibraryDefaults, StartsAndStopsTheSdkAndIgnoresAMissingBundle)
{
    quor::LibraryConfig config = makeConfig("/no/such/res-win.dat");
    EXPECT_EQ(quor::initialize(&config), 1001);
    // The same missing path that the start ignored is reported when it is loaded explicitly.
    EXPECT_EQ(quor::loadResourceBundle("/no/such/res-win.dat"), 1012);
    EXPECT_EQ(quor::shutdown(), 1001);
    // A second cycle shows that the SDK can be started again after it was stopped.
    EXPECT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::shutdown(), 1001);
}

// Counts the releases the cache manager asks of it.
class CountingProxy : public quor::Proxy {
public:
    float getCacheKey() override { return 1; }
    // Either pointer may be null, so each is checked before zero is written.
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override
    {
        if (memoryBytes) *memoryBytes = 0;
        if (textureBytes) *textureBytes = 0;
        return false;
    }
    void releaseMemory() override { ++released; }
    int released = 0;
};

TEST(LibraryDefaults, TheCacheManagerLivesFromStartToEndWithTheCacheSizeAsBothLimits)
{
    // 96 << 20 is 100663296, different from the 64 << 20 seen in the other tests, so a fixed limit
    // would be noticed.
    quor::LibraryConfig config = makeConfig("", 96 << 20);
    ASSERT_EQ(quor::initialize(&config), 1001);
    quor::CacheManager *cache = quor::CacheManager::getInstance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getMemoryLimit(), uint64_t(96) << 20);
    EXPECT_EQ(cache->getTextureLimit(), uint64_t(96) << 20);
    // A low-memory warning asks every proxy to release.
    auto proxy = std::make_shared<CountingProxy>();
    // Registered through the services, the route that lowMemoryWarning uses too. The test keeps
    // its own reference so that it can read the count afterwards.
    quor::services().resources->addProxy(proxy);
    EXPECT_TRUE(quor::lowMemoryWarning());
    EXPECT_EQ(proxy->released, 1);
    EXPECT_EQ(quor::shutdown(), 1001);
    // The manager ends with the library, so the pointer held in cache must not be used from here
    // on.
    EXPECT_EQ(quor::CacheManager::getInstance(), nullptr);
}

}  // namespace
