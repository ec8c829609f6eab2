// Position round trips through the adapter (SDK position -> PositionQuor -> SDK position, with
// the book's id lookup) beside the bare serialised form's round trip (text and parse) and the
// id lookup alone, over the positions of a book of 10,000 elements.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BookFactory.h"
#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "PositionQuor.h"
#include "TestTempDir.h"

namespace {

const uint32_t kElements = 10000;
const uint32_t kFirstElement = 1000;
const int64_t kRoundTrips = 1000000;

struct PositionBook {
    PositionBook()
    {
        quorsdk::BookFactory::initialize();
        // Element kFirstElement + i holds 40 position ids.
        std::string contains, ids = "[{pid:0, eid:" + std::to_string(kFirstElement) + "}";
        for (uint32_t i = 0; i < kElements; ++i) {
            contains += (i ? ", " : "") + std::to_string(kFirstElement + i);
            ids += ", 40";
        }
        std::string path = dir.file("book.ion");
        folimor_test::TempDir::write(path, "ZunaroDigitalBook\nposition_map::[{section_name:s1, contains:[" + contains +
                                               "]}]\nposition_id_map::" + ids + "]\n");
        quorsdk::BookFactory::openTextBook(path.c_str(), book);
        for (uint32_t i = 0; i < kElements; i += 7) {
            quorsdk::Position p;
            p.elementId = kFirstElement + i;
            p.value = quorsdk::fromPoint(i % 300 + 0.5, i % 500 + 0.25);
            positions.push_back(p);
        }
    }

    folimor_test::TempDir dir{"folimor-adapter-bench"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    std::vector<quorsdk::Position> positions;
};

PositionBook &positionBook()
{
    static PositionBook book;
    return book;
}

void BM_PositionQuorRoundTrip(benchmark::State &state)
{
    PositionBook &b = positionBook();
    if (!b.book) {
        state.SkipWithError("book not opened");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const quorsdk::Position &p = b.positions[i++ % b.positions.size()];
        Vesk::Plugin::PositionQuor framework(p, *b.book);
        quorsdk::Position back = Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(framework, *b.book);
        benchmark::DoNotOptimize(back.elementId);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionQuorRoundTrip)->Iterations(kRoundTrips);

void BM_SerializedPositionRoundTrip(benchmark::State &state)
{
    PositionBook &b = positionBook();
    size_t i = 0;
    for (auto _ : state) {
        const quorsdk::Position &p = b.positions[i++ % b.positions.size()];
        std::string text = quorsdk::__SerializedPosition(p).text();
        quorsdk::Position back;
        quorsdk::__SerializedPosition(text).toPosition(back);
        benchmark::DoNotOptimize(back.elementId);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerializedPositionRoundTrip)->Iterations(kRoundTrips);

// The book's id lookup alone, which the adapter's round trip adds to the serialised form's.
void BM_SdkPositionIdLookup(benchmark::State &state)
{
    PositionBook &b = positionBook();
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (!b.book || b.book->getBookPositionInfo(info) != 0) {
        state.SkipWithError("no position info");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        uint32_t id = 0;
        info->getPositionIdFromPosition(b.positions[i++ % b.positions.size()], id);
        benchmark::DoNotOptimize(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SdkPositionIdLookup)->Iterations(kRoundTrips);

}  // namespace
