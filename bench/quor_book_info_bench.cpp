// The book information's stored answers (a text, a flag, the reading direction and the last
// position, each after its first read) beside the SDK lookups a getter would repeat without
// them: the categorised entry of a flag and the title text, asked of the book at each call.
#include <benchmark/benchmark.h>

#include <string>

#include "BookFactory.h"
#include "BookInfoQuor.h"
#include "IDigitalBook.h"
#include "IMetadata.h"
#include "TestTempDir.h"

namespace {

// Opens one small text book per process and times reads against it. The InfoBook constructor
// writes the book into a temporary directory, opens it and calls four getters once. Each benchmark
// first calls ready(), which builds the shared instance on first use and yields null when there is
// no info object, so the callers return before their loops. The two SDK benchmarks pass the same
// check and then query the book directly.
struct InfoBook {
    InfoBook()
    {
        quorsdk::BookFactory::initialize();
        std::string path = dir.file("book.ion");
        folimor_test::TempDir::write(
            path, "ZunaroDigitalBook\n"
                  "metadata::{title:\"A Title\"}\n"
                  "book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", metadata:["
                  "{key:\"quor_fixed_layout\", value:true}]}]}\n"
                  "document_data::{writing_mode:vertical_rl, direction:ltr}\n"
                  "position_map::[{section_name:s1, contains:[10]}]\n"
                  "position_id_map::[{pid:0, eid:10}, 1001]\n");
        quorsdk::BookFactory::openTextBook(path.c_str(), book);
        info = Vesk::Plugin::BookInfoQuor::create(book);
        if (info) {
            // The results are dropped, since only the first read matters here. A benchmark for
            // another getter needs its own call in this block, or its loop would also time that
            // first read.
            info->getTitle();
            info->isFixedLayout();
            info->getReadingDirection();
            info->getMaxPosition();
        }
    }

    // Declared first so that it is destroyed last, after info and book have let go of the file
    // inside it.
    folimor_test::TempDir dir{"folimor-book-info-bench"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    boost::shared_ptr<Vesk::Plugin::BookInfoQuor> info;
};

InfoBook &infoBook()
{
    static InfoBook book;
    return book;
}

Vesk::Core::BookInfo const *ready(benchmark::State &state)
{
    InfoBook &b = infoBook();
    // SkipWithError only marks the run as skipped and does not leave the function, so each caller
    // must still return on null.
    if (!b.info) state.SkipWithError("book not opened");
    return b.info.get();
}

void BM_CachedTitle(benchmark::State &state)
{
    Vesk::Core::BookInfo const *info = ready(state);
    if (!info) return;
    for (auto _ : state) benchmark::DoNotOptimize(info->getTitle().size());
}
BENCHMARK(BM_CachedTitle);

void BM_CachedFixedLayout(benchmark::State &state)
{
    Vesk::Core::BookInfo const *info = ready(state);
    if (!info) return;
    for (auto _ : state) benchmark::DoNotOptimize(info->isFixedLayout());
}
BENCHMARK(BM_CachedFixedLayout);

void BM_CachedReadingDirection(benchmark::State &state)
{
    Vesk::Core::BookInfo const *info = ready(state);
    if (!info) return;
    for (auto _ : state) benchmark::DoNotOptimize(info->getReadingDirection());
}
BENCHMARK(BM_CachedReadingDirection);

void BM_CachedMaxPosition(benchmark::State &state)
{
    Vesk::Core::BookInfo const *info = ready(state);
    if (!info) return;
    // The time includes getShortPosition() on the returned position.
    for (auto _ : state) benchmark::DoNotOptimize(info->getMaxPosition().getShortPosition());
}
BENCHMARK(BM_CachedMaxPosition);

// What each flag request would cost without the stored answer.
void BM_SdkFixedLayoutLookup(benchmark::State &state)
{
    if (!ready(state)) return;
    quorsdk::IDigitalBook &book = *infoBook().book;
    for (auto _ : state) {
        // Created anew in each pass, so building and releasing these objects counts towards the
        // lookup.
        quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> category;
        book.getCategorisedMetadata("ovello_capability_metadata", category);
        quorsdk::MetadatumVector entries;
        quorsdk::PropertyValue value;
        // The order of the tests matters: the pointer is checked before it is followed, and the
        // vector before entries[0]. On a miss, value keeps its default state and isTrue() is still
        // asked.
        if (category && category->getMetadata("quor_fixed_layout", entries) == 0 && !entries.empty())
            entries[0]->getValue(value);
        benchmark::DoNotOptimize(value.isTrue());
    }
}
BENCHMARK(BM_SdkFixedLayoutLookup);

void BM_SdkTitleLookup(benchmark::State &state)
{
    if (!ready(state)) return;
    quorsdk::IDigitalBook &book = *infoBook().book;
    for (auto _ : state) {
        quorsdk::SharedPtr<quorsdk::IMetadata> metadata;
        std::string title;
        quorsdk::ImmutableString text;
        // Copying into a std::string is part of the timed work. A failed call or null text leaves
        // the title empty, and its size of 0 is recorded.
        if (book.getMetadata(metadata) == 0 && metadata && metadata->getTitle(text) == 0 && text.c_str())
            title.assign(text.c_str(), static_cast<std::size_t>(text.length()));
        benchmark::DoNotOptimize(title.size());
    }
}
BENCHMARK(BM_SdkTitleLookup);

}  // namespace
