// The per-thread block caches (the sizes here are none that the renderer uses, so that its
// own blocks do not fill them): a freed block is handed out again on its thread, a full
// cache and an ended thread free blocks at once, and shared pointers made over the
// allocator release their blocks into the cache; the property lists nodes make come back
// empty.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "render/property/BlockCache.h"
#include "render/property/RenderPropertyList.h"

namespace {

struct Record {
    explicit Record(int v) : value(v) {}
    int value;
    char padding[1100];
};

TEST(BlockCache, AFreedBlockComesBackOnItsThreadLastInFirstOut)
{
    typedef quor::BlockCache<1000> Cache;
    void *a = Cache::allocate();
    void *b = Cache::allocate();
    ASSERT_NE(a, b);
    Cache::deallocate(a);
    Cache::deallocate(b);
    EXPECT_EQ(Cache::allocate(), b);
    EXPECT_EQ(Cache::allocate(), a);
    Cache::deallocate(a);
    Cache::deallocate(b);
}

TEST(BlockCache, AFullCacheFreesTheBlocksItCannotKeep)
{
    // 1 MB blocks: the cache keeps 64 of them.
    typedef quor::BlockCache<std::size_t(1) << 20> Cache;
    std::vector<void *> blocks;
    for (int i = 0; i < 70; ++i) blocks.push_back(Cache::allocate());
    for (void *block : blocks) Cache::deallocate(block);
    // The 64 kept come back newest first; the six after them were freed.
    for (int i = 63; i >= 0; --i) EXPECT_EQ(Cache::allocate(), blocks[static_cast<size_t>(i)]) << i;
    for (int i = 0; i < 64; ++i) Cache::deallocate(blocks[static_cast<size_t>(i)]);
}

TEST(BlockCache, BlocksOutliveTheThreadThatCachedThem)
{
    typedef quor::BlockCache<1008> Cache;
    void *kept = nullptr;
    std::thread worker([&] {
        void *a = Cache::allocate();
        void *b = Cache::allocate();
        Cache::deallocate(a);  // cached on the worker, freed when it ends
        kept = b;
    });
    worker.join();
    // Made on the worker, freed here into this thread's cache.
    Cache::deallocate(kept);
    EXPECT_EQ(Cache::allocate(), kept);
    Cache::deallocate(kept);
}

TEST(BlockCache, SharedPointersOverTheAllocatorReuseTheirBlocks)
{
    const void *first = nullptr;
    {
        boost::shared_ptr<Record> record = boost::allocate_shared<Record>(quor::CachedAllocator<Record>(), 7);
        EXPECT_EQ(record->value, 7);
        first = record.get();
    }
    boost::shared_ptr<Record> again = boost::allocate_shared<Record>(quor::CachedAllocator<Record>(), 8);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again->value, 8);
    // Arrays go to the global heap.
    quor::CachedAllocator<Record> allocator;
    Record *array = allocator.allocate(3);
    allocator.deallocate(array, 3);
}

}  // namespace

namespace {

TEST(BlockCache, ANodeMadeAfterOthersWereDroppedStartsEmpty)
{
    auto parent = quor::__RenderPropertyList::create(nullptr);
    parent->setProperty(quorsdk::kSym_text_color, quorsdk::PropertyValue::setInteger(0xFF112233, quorsdk::kUnitNone));
    {
        auto node = quor::__RenderPropertyList::create(nullptr);
        node->setParent(parent);
        node->setProperty(quorsdk::kSym_height, quorsdk::PropertyValue::setInteger(12, quorsdk::kUnitNone));
        node->setProperty(quorsdk::kSym_margin, quorsdk::PropertyValue::setInteger(3, quorsdk::kUnitNone));
        auto copy = node->clone();
        EXPECT_EQ(copy->getPropertyList()->properties.size(), 5u);
        EXPECT_EQ(copy->getPropertyList()->parent, parent->getPropertyList());
    }
    // The parent's list is held by the parent alone again.
    EXPECT_EQ(parent->getPropertyList().use_count(), 1);
    for (int i = 0; i < 3; ++i) {
        auto fresh = quor::__RenderPropertyList::create(nullptr);
        const quorsdk::SharedPtr<quorsdk::__PropertyList> &list = fresh->getPropertyList();
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->properties.empty());
        EXPECT_FALSE(list->parent);
        EXPECT_EQ(list->owner, nullptr);
        EXPECT_EQ(list.use_count(), 1);
        EXPECT_TRUE(fresh->getProperty(quorsdk::kSym_height).isUnset());
        EXPECT_TRUE(fresh->getProperty(quorsdk::kSym_text_color).isUnset());
    }
}

}  // namespace

namespace {

TEST(BlockCache, SizesShareTheCacheOfTheirClassOfSixteenBytesUpTo1024)
{
    // 945 to 960 bytes: one class that nothing else here uses.
    void *block = quor::SizedBlockCache::allocate(950);
    quor::SizedBlockCache::deallocate(block, 950);
    void *again = quor::SizedBlockCache::allocate(960);
    EXPECT_EQ(again, block);
    quor::SizedBlockCache::deallocate(again, 960);
    again = quor::SizedBlockCache::allocate(945);
    EXPECT_EQ(again, block);
    // The next class up is another cache.
    void *larger = quor::SizedBlockCache::allocate(961);
    EXPECT_NE(larger, block);
    quor::SizedBlockCache::deallocate(larger, 961);
    quor::SizedBlockCache::deallocate(again, 945);
    // Beyond 1024 bytes and for nothing at all, the global heap.
    void *huge = quor::SizedBlockCache::allocate(4096);
    quor::SizedBlockCache::deallocate(huge, 4096);
    void *empty = quor::SizedBlockCache::allocate(0);
    quor::SizedBlockCache::deallocate(empty, 0);
}

}  // namespace
