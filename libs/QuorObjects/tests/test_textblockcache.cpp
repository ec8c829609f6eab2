/*
 * Checks the cache that keeps the most recently loaded text blocks of a book, at most two at a
 * time. Two of the tests go through the content of a real text book, which finds blocks by symbol
 * and loads missing ones into its cache. The other drives a cache of its own with entities over
 * fixed bytes, which shows when something is read again. Blocks are shared, so a block that leaves
 * the cache lives on as long as a caller holds it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "IDigitalBook.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"
#include "TextBlockCache.h"

using namespace quorsdk;
using book_test::textBook;

namespace {

// A missing block, a block without strings and an empty first string all give an empty result, so
// callers can compare without checking first.
std::string firstString(const SharedPtr<__TextBlock> &block)
{
    if (!block || block->strings.empty() || block->strings[0].isEmpty()) return std::string();
    const SharedUnicodeBuf &s = block->strings[0];
    return std::string(reinterpret_cast<const char *>(s.data()), s.getLength());
}

// A content entity over fixed bytes.
class BytesEntity : public IObjectStream {
public:
    explicit BytesEntity(std::string bytes) : m_bytes(std::move(bytes)) {}
    // Each call makes a new stream over the same bytes, so one entity can be loaded several times.
    // The counter then tells how often the cache really asked for data.
    int getStream(SharedPtr<__ISimpleIStream> &out) override
    {
        ++reads;
        out.reset(new __SimpleIStream_Buffer(m_bytes.data(), static_cast<int>(m_bytes.size()), true));
        return 0;
    }
    SymbolID getType() override { return kSym_content; }
    SymbolID getId() override { return 0; }
    int reads = 0;

private:
    std::string m_bytes;
};

class TextBlockCacheTest : public testing::Test {
protected:
    // Writes a small book with three blocks, one more than the cache holds. The string of b3 sits
    // in a nested list and must still be found.
    void SetUp() override
    {
        BookFactory::initialize();
        std::string path = textBook(m_dir, "content::{name:b1, content_list:[\"one\"]}\n"
                                           "content::{name:b2, content_list:[\"two\"]}\n"
                                           "content::{name:b3, content_list:[[\"three\"]]}\n");
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
        SharedPtr<IBookContent> content;
        ASSERT_EQ(m_book->getBookContent(content), 0);
        // The plain pointer holds no reference, so it may be used only while m_book is alive.
        m_content = static_cast<BookContent *>(content.get());
    }
    void TearDown() override
    {
        m_book.reset();
        BookFactory::terminate();
    }
    SymbolID sym(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }

    folimor_test::TempDir m_dir{"folimor-textblocks"};
    SharedPtr<IDigitalBook> m_book;
    BookContent *m_content = nullptr;
};

// Loading b3 as the third block pushes out b1, the oldest. The find calls only look and never
// load, so a null result means that the block has left the cache.
TEST_F(TextBlockCacheTest, TheTwoNewestStayAndAnEvictedBlockStaysUsable)
{
    SharedPtr<__TextBlock> b1, b2, b3, again;
    ASSERT_EQ(m_content->getTextBlock(b1, sym("b1")), 0);
    ASSERT_EQ(m_content->getTextBlock(b2, sym("b2")), 0);
    ASSERT_EQ(m_content->getTextBlock(b3, sym("b3")), 0);
    const TextBlockCache &cache = m_content->textBlocks();
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.findTextBlock(static_cast<int32_t>(sym("b1"))));
    EXPECT_EQ(cache.findTextBlock(static_cast<int32_t>(sym("b2"))).get(), b2.get());
    EXPECT_EQ(cache.findTextBlock(static_cast<int32_t>(sym("b3"))).get(), b3.get());
    EXPECT_EQ(firstString(b1), "one");  // evicted, still whole
    EXPECT_EQ(firstString(b3), "three");

    // The first again: read anew, and the second goes.
    ASSERT_EQ(m_content->getTextBlock(again, sym("b1")), 0);
    // The test still holds b1, so its address cannot have been used again, and a different pointer
    // really means a new block.
    EXPECT_NE(again.get(), b1.get());
    EXPECT_FALSE(cache.findTextBlock(static_cast<int32_t>(sym("b2"))));
    EXPECT_EQ(cache.findTextBlock(static_cast<int32_t>(sym("b3"))).get(), b3.get());

    SharedPtr<__TextBlock> none;
    // Symbol 0 is refused with 2 and an unknown symbol with 13, and in both cases the output
    // pointer stays empty.
    EXPECT_EQ(m_content->getTextBlock(none, 0), 2);
    EXPECT_EQ(m_content->getTextBlock(none, 99999), 13);
    EXPECT_FALSE(none);
}

// When the stream cannot be parsed, the load returns null and leaves no entry behind. Each of the
// three rounds therefore reads the stream again, which the counter confirms.
TEST_F(TextBlockCacheTest, AFailedParseIsNotCached)
{
    TextBlockCache cache;
    SharedPtr<BytesEntity> broken(new BytesEntity("\xE0\x01\x00\xEA\xDE\x8F\x84"));
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(cache.loadTextBlock(m_book.get(), 7, broken));
        EXPECT_FALSE(cache.findTextBlock(7));
    }
    EXPECT_EQ(broken->reads, 3);  // parsed each time
    EXPECT_EQ(cache.size(), 0u);
    // A null entity gives a null block and no crash.
    EXPECT_FALSE(cache.loadTextBlock(m_book.get(), 7, SharedPtr<IObjectStream>()));

    SharedPtr<BytesEntity> good(new BytesEntity("{content_list:[\"ok\"]}"));
    SharedPtr<__TextBlock> block = cache.loadTextBlock(m_book.get(), 8, good);
    ASSERT_TRUE(block);
    EXPECT_EQ(firstString(block), "ok");
    EXPECT_EQ(cache.findTextBlock(8).get(), block.get());

    // Two loads of one id both stay; the older is found.
    SharedPtr<__TextBlock> second = cache.loadTextBlock(m_book.get(), 8, good);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.findTextBlock(8).get(), block.get());
}

// Four threads ask for three blocks in turn while only two fit, so blocks are pushed out and
// loaded again all the time. With 45 rounds each thread asks for each block 15 times.
TEST_F(TextBlockCacheTest, ThreadsShareTheCache)
{
    const SymbolID ids[] = {sym("b1"), sym("b2"), sym("b3")};
    const char *texts[] = {"one", "two", "three"};
    std::atomic<int> wrong(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 45; ++i) {
                int k = (i + t) % 3;
                SharedPtr<__TextBlock> block;
                // The threads only count mismatches; the check itself runs after all of them have
                // been joined.
                if (m_content->getTextBlock(block, ids[k]) != 0 || firstString(block) != texts[k]) ++wrong;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(m_content->textBlocks().size(), 2u);
}

}  // namespace
