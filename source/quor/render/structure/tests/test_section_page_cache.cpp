// The section page cache: usage, trim, settings resets, sections laid out on request and
// the settings fingerprint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PageSetBook.h"
#include "interface/Settings.h"

using ::testing::_;
using ::testing::Return;
using quor::PageObjectBase;
using quor::SectionPageCache;
using quor::Settings;
using quor::testing::PageSetBook;
using quor::testing::positionOf;

namespace {

// Entries are checked through their effects: size, lookups and gMock call counts. The book
// supplies the sections, the current section and the fake services that the cache works against.
class SectionPageCacheTest : public ::testing::Test {
protected:
    // Sections 1..count in reading order, one page each.
    void makeBook(int count)
    {
        std::vector<std::pair<int32_t, int>> sections;
        for (int32_t id = 1; id <= count; ++id) sections.push_back({id, 1});
        book.setBook(sections);
    }
    SectionPageCache::Entry entry(int32_t id)
    {
        return SectionPageCache::Entry(book.section(id), id, book.cache->getFirstPage(book.section(id)));
    }
    // Fills the cache with the sections while the trim finds every section near.
    void fill(std::initializer_list<int32_t> ids)
    {
        // Filling can itself run the trim, since an insert trims. Flat order keeps early sections
        // from being dropped before the last one is in; it is switched off again so that later
        // trims measure real distances.
        book.flatOrder = true;
        for (int32_t id : ids) ASSERT_TRUE(book.cache->getFirstPage(book.section(id)));
        book.flatOrder = false;
    }
    // Passing false makes a miss come back empty instead of laying the section out, so asking does
    // not change what is cached.
    bool cached(int32_t id) { return static_cast<bool>(book.cache->getSection(id, false)); }

    PageSetBook book;
};

TEST_F(SectionPageCacheTest, UsageIsFortyPerEntryAndNullOutsAreSkipped)
{
    makeBook(3);
    EXPECT_TRUE(book.cache->getMemoryUsage(nullptr, nullptr));
    fill({1, 2, 3});
    // Starting at 7 shows that both outputs are written, the texture figure with a real zero.
    // Three entries at 40 each give 120.
    uint64_t memory = 7, texture = 7;
    EXPECT_TRUE(book.cache->getMemoryUsage(&memory, &texture));
    EXPECT_EQ(memory, 120u);
    EXPECT_EQ(texture, 0u);
    EXPECT_FLOAT_EQ(book.cache->getCacheKey(), 0.5f);
}

TEST_F(SectionPageCacheTest, TheTrimKeepsTwoSectionsAroundTheCurrentOneAndThreeAboveTenEntries)
{
    makeBook(20);
    fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(book.cache->size(), 10u);
    // Set after the fill, so only the explicit trim below uses it. Ten entries are not above the
    // threshold, so the reach is two: indexes 3 to 7, which are sections 4 to 8, stay. With
    // section 10 that makes six.
    book.currentSection = 6;  // index 5
    book.cache->releaseMemory();
    EXPECT_FALSE(cached(3));  // three away
    EXPECT_TRUE(cached(4));   // two away
    EXPECT_TRUE(cached(8));
    EXPECT_FALSE(cached(9));
    EXPECT_TRUE(cached(10));  // the last inserted, four away
    EXPECT_EQ(book.cache->size(), 6u);
}

TEST_F(SectionPageCacheTest, ClearedEntriesCountTowardsTheWiderThreshold)
{
    makeBook(20);
    fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    book.currentSection = 6;
    // A dead eleventh entry: the trim it runs sees 11 entries.
    book.cache->insert(SectionPageCache::Entry(nullptr, 12, nullptr));
    // Eleven entries widen the reach to three, so 3 to 9 stay around section 6. Section 10 is four
    // away and no longer the last inserted, because the dead entry for 12 took that place.
    EXPECT_TRUE(cached(3));   // three away
    EXPECT_FALSE(cached(2));  // four away
    EXPECT_TRUE(cached(9));
    EXPECT_FALSE(cached(10));
    EXPECT_EQ(book.cache->size(), 7u);  // 3..9; the dead entry is swept
}

TEST_F(SectionPageCacheTest, TheLastInsertedSectionSurvivesAtAnyDistance)
{
    makeBook(12);
    // With section 1 current, distance alone would drop section 10; being the last inserted is
    // what keeps it.
    book.currentSection = 1;
    ASSERT_TRUE(book.cache->getFirstPage(book.section(1)));
    ASSERT_TRUE(book.cache->getFirstPage(book.section(10)));  // nine away
    book.cache->releaseMemory();
    EXPECT_TRUE(cached(10));
    EXPECT_EQ(book.cache->getLastInsertedId(), 10);
}

TEST_F(SectionPageCacheTest, InsertingAnIdWithALiveEntryChangesNothing)
{
    makeBook(2);
    fill({1});
    auto before = book.cache->getFirstPage(book.section(1));
    // The rival entry carries an empty page set. Had it replaced the live one, the first page
    // compared below would differ from the one remembered here.
    book.cache->insert(SectionPageCache::Entry(book.section(1), 1, quor::PageStateSet::create(nullptr, {})));
    fill({2});
    EXPECT_EQ(book.cache->size(), 2u);
    EXPECT_EQ(book.cache->getFirstPage(book.section(1)), before);
    EXPECT_EQ(book.cache->getLastInsertedId(), 2);
    // The result tells whether an entry was removed: 7 was never cached, 2 was.
    EXPECT_FALSE(book.cache->removeSection(7));
    EXPECT_TRUE(book.cache->removeSection(2));
    EXPECT_EQ(book.cache->size(), 1u);
}

TEST_F(SectionPageCacheTest, ASettingsResetClearsEntriesUntilTheNextTrim)
{
    makeBook(3);
    fill({1, 2, 3});
    // The reset empties the entries but leaves their slots in place, so usage still reports 3 x 40
    // = 120 until the trim sweeps them.
    book.cache->resetForSettings(std::make_shared<Settings>());
    EXPECT_FALSE(book.cache->getSection(2, false));
    // A cleared entry must not answer to id 0 either.
    EXPECT_FALSE(book.cache->getSection(0, false));
    uint64_t memory = 0;
    book.cache->getMemoryUsage(&memory, nullptr);
    EXPECT_EQ(memory, 120u);
    book.cache->releaseMemory();
    // Being the last inserted does not protect a cleared entry.
    EXPECT_EQ(book.cache->size(), 0u);
    // Even default settings give a nonzero fingerprint, which keeps them apart from the 0 that
    // stands for no settings.
    EXPECT_NE(book.cache->getSettingsFingerprint(), 0u);

    fill({1});
    // Without settings the entries go at once, with no trim needed, and the fingerprint returns to
    // 0.
    book.cache->resetForSettings(nullptr);
    EXPECT_EQ(book.cache->size(), 0u);
    EXPECT_EQ(book.cache->getSettingsFingerprint(), 0u);
}

TEST_F(SectionPageCacheTest, AnUncachedSectionIsLaidOutOnceThroughTheLoader)
{
    // Section 4 has three pages, and page ids are the section id times 1000 plus the page index,
    // so index 2 gives 4002.
    book.setBook({{4, 3}});
    // Exactly one layout is allowed, so the second lookup has to be served from the cache. A
    // layout request for any other id, such as 9, would match no expectation and fail the test.
    EXPECT_CALL(book.fakes.resources, layoutSection(PageSetBook::loader(), 4, _)).Times(1);
    auto found = book.cache->findPage(positionOf(4, 2));
    EXPECT_EQ(book.pageId(found), 4002);
    EXPECT_EQ(book.pageId(book.cache->findPage(positionOf(4, 1))), 4001);
    EXPECT_FALSE(book.cache->findPage(positionOf(9, 0)));  // no such section
}

TEST_F(SectionPageCacheTest, PageResourcesAreReleasedWithoutLosingEntries)
{
    makeBook(3);
    fill({1, 2, 3});
    book.cache->releasePageResources();
    EXPECT_EQ(book.cache->size(), 3u);
    EXPECT_TRUE(cached(1));
    // Three sections of one page each give one call per page, which also shows that the entries
    // still hold their pages after the release.
    EXPECT_CALL(book.fakes.pages, attachDecorations(_)).Times(3);
    book.cache->attachDecorationsAll();
    EXPECT_CALL(book.fakes.pages, updateRenderImage(_)).Times(3);
    book.cache->updatePageImagesAll();
}

TEST(SettingsFingerprint, FollowsTheSettingsThatChangeLayout)
{
    Settings plain;
    EXPECT_EQ(SectionPageCache::computeSettingsFingerprint(nullptr), 0u);
    EXPECT_EQ(SectionPageCache::computeSettingsFingerprint(&plain),
              SectionPageCache::computeSettingsFingerprint(&plain));

    Settings same;
    same.setWidth(600);
    same.setHeight(800);
    same.setDefaultFontFace("Serif");
    // A separate copy with equal values must give the same fingerprint, so it depends on the
    // contents and not on the object's address.
    Settings other = same;
    EXPECT_EQ(SectionPageCache::computeSettingsFingerprint(&same), SectionPageCache::computeSettingsFingerprint(&other));
    // The font face is the only difference now, so it alone must change the result.
    other.setDefaultFontFace("Sans");
    EXPECT_NE(SectionPageCache::computeSettingsFingerprint(&same), SectionPageCache::computeSettingsFingerprint(&other));

    // Without a dpi of its own a record counts as 72.
    Settings at72;
    at72.setDpi(72);
    Settings at96;
    at96.setDpi(96);
    EXPECT_EQ(SectionPageCache::computeSettingsFingerprint(&plain), SectionPageCache::computeSettingsFingerprint(&at72));
    EXPECT_NE(SectionPageCache::computeSettingsFingerprint(&plain), SectionPageCache::computeSettingsFingerprint(&at96));
}

TEST(SettingsFingerprint, TheCacheTakesItFromItsOwner)
{
    ::testing::NiceMock<quor::testing::FakePageSetOwner> owner;
    auto settings = std::make_shared<Settings>();
    settings->setWidth(300);
    // WillOnce also limits the call to one: creating the cache has to read the owner's settings
    // exactly once.
    EXPECT_CALL(owner, getSharedSettings()).WillOnce(Return(settings));
    auto cache = SectionPageCache::create(&owner);
    EXPECT_EQ(cache->getSettingsFingerprint(), SectionPageCache::computeSettingsFingerprint(settings.get()));
    // A missing owner is accepted and counts as having no settings.
    EXPECT_EQ(SectionPageCache::create(nullptr)->getSettingsFingerprint(), 0u);
}

TEST(SectionPageCacheManager, ACreatedCacheIsEnteredIntoTheCacheManager)
{
    // The fakes have to exist before the cache is created, because creation itself makes the
    // addProxy call.
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    // A weak pointer does not keep the cache alive, so the lock below succeeds only because the
    // local cache pointer still owns it.
    std::weak_ptr<quor::Proxy> entered;
    EXPECT_CALL(fakes.resources, addProxy(_)).WillOnce([&](const std::weak_ptr<quor::Proxy> &p) { entered = p; });
    auto cache = SectionPageCache::create(nullptr);
    EXPECT_EQ(entered.lock(), cache);
}

}  // namespace
