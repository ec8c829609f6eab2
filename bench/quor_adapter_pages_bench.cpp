// The adapter's page providers beside the bare operations they stand on, in one run:
// - the page elements of a page of 2,000 words (100 paragraphs of 20) beside the SDK word
//   iterator's next and getText over the same words of the same book; target at most 3x
//   and under 10 ms a page;
// - the page of a position in a book of 10,000 pages beside upper_bound on a vector of the
//   pages' starts; target at most 2x;
// - cached page sizes read by 4 threads at once beside a std::shared_mutex over an
//   unordered_map; target at least 0.8x the throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Types/Dimension2D.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "FakePageContent.h"
#include "IBookContent.h"
#include "ICUWordIterator.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "PageElementProviderQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "SharedUnicodeBuf.h"
#include "TestTempDir.h"
#include "Word.h"

namespace {

using quor_adapter_test::FakeContainerIterator;
using quor_adapter_test::FakeContentNode;
using quor_adapter_test::FakeWord;

// Times three page operations against plainer ways of getting the same answer, all reading one
// fixture that writes two small text books, opens them and keeps what the timed loops need. Each
// benchmark fetches the fixture before its loop, so book building stays out of the timings. One
// book supplies the words for the first pair; the other supplies the page starts and sizes for the
// other two. The constants tie the two sides of each pair together, so a change to one must hold
// for the book text, the fake words and the probed positions alike.
const uint32_t kParagraphs = 100;
const uint32_t kWordsPerParagraph = 20;
const uint32_t kFirstParagraph = 2000;
const uint32_t kPages = 10000;
const uint32_t kFirstPageElement = 100000;
// With 10,000 pages this gives 400,000 position ids, the range that the probed positions are
// reduced to.
const uint32_t kIdsPerPage = 40;

// "w0000 " ... : six characters and a space a word.
std::string wordText(uint32_t n)
{
    // The modulo keeps the digits at four or fewer, so the padding count cannot go below zero: 37
    // gives "w0037". Every word is thus five characters, which the fake words' fixed length and
    // offsets rely on.
    std::string digits = std::to_string(n % 10000);
    return "w" + std::string(4 - digits.size(), '0') + digits;
}

// One section of 100 text paragraphs with position maps, and a book of 10,000 page-list
// pages of 40 position ids each.
struct PagesBench {
    PagesBench()
    {
        quorsdk::BookFactory::initialize();
        openWords();
        openPages();
    }

    void openWords()
    {
        // The template element 1000 comes first in the contains list, and the lengths start with a
        // 0 for it in the position id map, so both lists hold 101 entries in the same order.
        std::string paragraphs, contains = "1000", lengths;
        for (uint32_t p = 0; p < kParagraphs; ++p) {
            std::string text;
            // The space goes before every word but the first, so a paragraph is 20 * 5 + 19 = 119
            // characters, and that size becomes its length in the position id map.
            for (uint32_t w = 0; w < kWordsPerParagraph; ++w) text += (w ? " " : "") + wordText(p * kWordsPerParagraph + w);
            paragraphs += "{id:" + std::to_string(kFirstParagraph + p) + ", type:text, content_list:[\"" + text + "\"]}, ";
            contains += ", " + std::to_string(kFirstParagraph + p);
            lengths += ", " + std::to_string(text.size());
        }
        std::string path = dir.file("words.ion");
        folimor_test::TempDir::write(
            path, "ZunaroDigitalBook\nsection::{section_name:s1, page_templates:[{id:1000, content_list:[" + paragraphs +
                      "]}]}\ndocument_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n"
                      "position_map::[{section_name:s1, contains:[" + contains + "]}]\n"
                      "position_id_map::[{pid:0, eid:1000}, 0" + lengths + "]\n");
        // A failed open leaves a null book, which both word benchmarks test for before they start.
        if (quorsdk::BookFactory::openTextBook(path.c_str(), wordBook) != 0) wordBook.reset();
    }

    void openPages()
    {
        // The elements are numbered upwards from 100000 and each takes 40 ids, so page i starts at
        // id i * 40; page 3, labelled "4", starts at 120.
        std::string contains, ids = "[{pid:0, eid:" + std::to_string(kFirstPageElement) + "}", entries;
        for (uint32_t i = 0; i < kPages; ++i) {
            contains += (i ? ", " : "") + std::to_string(kFirstPageElement + i);
            ids += ", " + std::to_string(kIdsPerPage);
            entries += "{representation:{label:\"" + std::to_string(i + 1) + "\"}, target_position:{id:" +
                       std::to_string(kFirstPageElement + i) + ", offset:0}}, ";
        }
        std::string path = dir.file("pages.ion");
        folimor_test::TempDir::write(path, "ZunaroDigitalBook\nposition_map::[{section_name:s1, contains:[" + contains +
                                               "]}]\nposition_id_map::" + ids +
                                               "]\nnav_container::{nav_container_name:pages, nav_type:page_list, "
                                               "entries:[" + entries +
                                               "]}\nbook_navigation::[{nav_containers:[pages]}]\n");
        quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
        // Leaving early keeps the provider null and the starts empty; the position benchmarks and
        // the cached size benchmark skip on that.
        if (quorsdk::BookFactory::openTextBook(path.c_str(), sdk) != 0) return;
        pageBook = Vesk::Plugin::BookQuor::create(sdk);
        if (pageBook) pages = pageBook->createPageInfoProvider();
        if (!pages) return;
        for (uint32_t i = 0; i < pages->getPageCount(); ++i) {
            // The starts are gathered in page order and must come out ascending, because
            // upper_bound searches them as a sorted range.
            starts.push_back(pages->getPageInfo(i)->getPosition().getShortPosition());
            pages->getPageDimension(i);  // computed once, read from the cache below
            sizes.emplace(i, pages->getPageDimension(i));
        }
    }

    // Declared first so that it is destroyed last, after the books opened from its files have been
    // released.
    folimor_test::TempDir dir{"folimor-adapter-pages-bench"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> wordBook;
    boost::shared_ptr<Vesk::Plugin::BookQuor> pageBook;
    boost::shared_ptr<Vesk::Core::PageInfoProvider> pages;
    std::vector<int64_t> starts;
    std::unordered_map<unsigned int, Vesk::Types::Dimension2D> sizes;
    std::shared_mutex sizesLock;
};

PagesBench &bench()
{
    // Built on the first call. Four threads may arrive here together when a threaded benchmark
    // runs alone; the language makes the others wait until the one construction is done.
    static PagesBench b;
    return b;
}

void BM_SdkWordsNextAndText(benchmark::State &state)
{
    PagesBench &b = bench();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    quorsdk::SharedPtr<quorsdk::IWordIterator> words;
    if (!b.wordBook || b.wordBook->getBookContent(content) != 0 || content->getDefaultReadingOrder(order) != 0 ||
        content->createWordIterator(order, words, 2) != 0 || !words) {
        state.SkipWithError("word book not opened");
        return;
    }
    size_t count = 0;
    for (auto _ : state) {
        // The previous pass left the iterator at the end, so without this rewind every pass after
        // the first would time an empty walk.
        words->moveToFirst();
        count = 0;
        quorsdk::SharedPtr<quorsdk::IWord> word;
        while (words->next(word) == 0 && word) {
            quorsdk::SharedPtr<quorsdk::SharedUnicodeBuf> text;
            word->getText(text);
            benchmark::DoNotOptimize(text.get());
            ++count;
        }
    }
    state.counters["words"] = double(count);
    // The count is that of the last pass; multiplying it by the iterations is right because each
    // pass walks the same words.
    state.SetItemsProcessed(int64_t(state.iterations() * count));
}
BENCHMARK(BM_SdkWordsNextAndText)->Unit(benchmark::kMillisecond);

void BM_PageElements(benchmark::State &state)
{
    PagesBench &b = bench();
    if (!b.wordBook) {
        state.SkipWithError("word book not opened");
        return;
    }
    // The render view below captures this vector by reference, so it has to outlive the adapter;
    // being declared earlier, it is destroyed later.
    std::vector<quor::ContentNodePtr> nodes;
    for (uint32_t p = 0; p < kParagraphs; ++p) {
        std::vector<FakeWord> words;
        for (uint32_t w = 0; w < kWordsPerParagraph; ++w) {
            FakeWord fake;
            fake.word.x = float(w * 40);
            fake.word.y = float(p * 14);
            fake.word.width = 36;
            fake.word.height = 12;
            fake.word.positionId = int32_t(kFirstParagraph + p);
            // Five characters and a space make a step of 6, so word 3 starts at offset 18, where
            // the same word stands in the book's paragraph text.
            fake.word.offset = int32_t(w * 6);
            fake.word.length = 5;
            fake.word.flags = w == 0 ? quor::TextWord::kFirstOnLine : 0;
            std::string text = wordText(p * kWordsPerParagraph + w);
            fake.text.assign(text.begin(), text.end());
            words.push_back(fake);
        }
        nodes.push_back(FakeContentNode::text(words));
    }
    std::unique_ptr<quor_adapter_test::ScriptedRenderView> view(
        new quor_adapter_test::ScriptedRenderView(std::vector<quor_adapter_test::ScriptedPage>(1)));
    view->book = b.wordBook;
    // A new iterator over the same nodes for each call, so every request for one starts at the
    // first paragraph.
    view->containerIterator = [&nodes] { return std::make_shared<FakeContainerIterator>(nodes); };
    // The view is filled in before this line because the move leaves the local pointer empty. The
    // provider keeps the adapter's address, so the adapter is declared first.
    Vesk::Plugin::QuorDocumentRenderAdapter adapter(std::move(view));
    Vesk::Plugin::PageElementProviderQuor provider(&adapter);
    size_t count = 0;
    for (auto _ : state) {
        Vesk::Core::PageElementProvider::ElementList elements = provider.getPageElements();
        count = elements.size();
        benchmark::DoNotOptimize(elements.data());
    }
    state.counters["words"] = double(count);
    state.SetItemsProcessed(int64_t(state.iterations() * count));
}
BENCHMARK(BM_PageElements)->Unit(benchmark::kMillisecond);

// Positions spread over the whole book, the same for both.
int64_t probe(size_t i) { return int64_t((i * 7919u) % (kPages * kIdsPerPage)); }

void BM_UpperBoundOfStarts(benchmark::State &state)
{
    PagesBench &b = bench();
    if (b.starts.size() != kPages) {
        state.SkipWithError("page book not opened");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        // Probe 1 is position 7919, on page 197, whose start is 7880. The search finds the first
        // start past it, 7920 of page 198, and the page is the one before. As 7919 shares no
        // factor with 400,000, every position comes up once before the sequence repeats.
        auto found = std::upper_bound(b.starts.begin(), b.starts.end(), probe(i++));
        // A position before the first start would give begin, from which stepping back is not
        // allowed.
        benchmark::DoNotOptimize(found == b.starts.begin() ? b.starts.begin() : found - 1);
    }
}
BENCHMARK(BM_UpperBoundOfStarts);

void BM_PageInfoForPosition(benchmark::State &state)
{
    PagesBench &b = bench();
    if (!b.pages || b.pages->getPageCount() != kPages) {
        state.SkipWithError("page book not opened");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        // Building the position is inside the timed loop, so its cost counts towards the adapter's
        // side.
        Vesk::Types::Position position(probe(i++), boost::shared_ptr<std::string>(), 0, 0);
        benchmark::DoNotOptimize(b.pages->getPageInfoForPosition(position).get());
    }
}
BENCHMARK(BM_PageInfoForPosition);

void BM_SharedMutexMapSizes(benchmark::State &state)
{
    PagesBench &b = bench();
    // Threads start at pages 0, 2503, 5006 and 7509 and walk upwards, wrapping at 10,000, so they
    // mostly read different entries at any moment.
    unsigned int page = unsigned(state.thread_index()) * 2503u;
    for (auto _ : state) {
        // Taken anew on each pass, so every read pays for one shared lock and unlock.
        std::shared_lock<std::shared_mutex> hold(b.sizesLock);
        auto found = b.sizes.find(page++ % kPages);
        benchmark::DoNotOptimize(found == b.sizes.end() ? nullptr : &found->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedMutexMapSizes)->Threads(4)->UseRealTime();

void BM_CachedPageDimension(benchmark::State &state)
{
    PagesBench &b = bench();
    if (!b.pages) {
        state.SkipWithError("page book not opened");
        return;
    }
    unsigned int page = unsigned(state.thread_index()) * 2503u;
    // Takes the address of the returned reference, so no size is copied. The fixture has already
    // asked for each page's size, which leaves only cached reads here.
    for (auto _ : state) benchmark::DoNotOptimize(&b.pages->getPageDimension(page++ % kPages));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedPageDimension)->Threads(4)->UseRealTime();

}  // namespace
