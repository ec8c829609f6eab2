// The adapter's table of contents beside the SDK walk it stands on, in one run: a tree
// iterator for a position in a book of 2,000 entries in 3 levels (20 chapters of 9 sections
// of 10 subsections, each entry on its own element) beside a walk of the same entries with
// getNavigationUnits and getChildren from the reading order's provider; target at most 3x.
// Instructions of one run each: valgrind --tool=callgrind --toggle-collect='*treeOnce*'
// (or '*sdkWalkOnce*') with --benchmark_filter naming one benchmark.
#include <benchmark/benchmark.h>

#include <string>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Types/NavigationControlNode.h>

#include "BookFactory.h"
#include "BookNavigationInfo.h"
#include "BookQuor.h"
#include "IDigitalBook.h"
#include "Navigation.h"
#include "PositionQuor.h"
#include "TestTempDir.h"

namespace {

const int kChapters = 20;
const int kSections = 9;
const int kSubsections = 10;
const int kEntries = kChapters * (1 + kSections * (1 + kSubsections));
const int kFirstElement = 1000;

struct TocBench {
    TocBench()
    {
        quorsdk::BookFactory::initialize();
        std::string contains, ids = "[{pid:0, eid:" + std::to_string(kFirstElement) + "}", toc;
        int element = kFirstElement;
        auto entry = [&element](const std::string &label, const std::string &children) {
            std::string text = "{representation:{label:\"" + label + "\"}, target_position:{id:" +
                               std::to_string(element++) + ", offset:0}";
            return text + (children.empty() ? "}" : ", entries:[" + children + "]}");
        };
        for (int c = 0; c < kChapters; ++c) {
            std::string sections;
            std::string chapter = entry("Chapter " + std::to_string(c), "");
            chapter.pop_back();
            for (int s = 0; s < kSections; ++s) {
                std::string section = entry("Section " + std::to_string(s), "");
                section.pop_back();
                std::string subsections;
                for (int u = 0; u < kSubsections; ++u)
                    subsections += (u ? ", " : "") + entry("Subsection " + std::to_string(u), "");
                sections += (s ? ", " : "") + section + ", entries:[" + subsections + "]}";
            }
            toc += (c ? ", " : "") + chapter + ", entries:[" + sections + "]}";
        }
        for (int e = kFirstElement; e < element; ++e) {
            contains += (e > kFirstElement ? ", " : "") + std::to_string(e);
            ids += ", 4";
        }
        std::string path = dir.file("toc.ion");
        folimor_test::TempDir::write(path, "ZunaroDigitalBook\nposition_map::[{section_name:s1, contains:[" + contains +
                                               "]}]\nposition_id_map::" + ids +
                                               "]\nnav_container::{nav_container_name:toc1, nav_type:toc, entries:[" +
                                               toc + "]}\nbook_navigation::[{nav_containers:[toc1]}]\n");
        if (quorsdk::BookFactory::openTextBook(path.c_str(), sdk) != 0) return;
        book = Vesk::Plugin::BookQuor::create(sdk);
        if (book) control = book->getNavigationControl();
        if (sdk->getBookNavigationInfo(navigation) != 0) navigation.reset();
        // The units compute their position ids once; both sides run on warm units.
        if (control) control->getTreeIterator(Vesk::Types::Position());
    }

    folimor_test::TempDir dir{"folimor-adapter-toc-bench"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
    boost::shared_ptr<Vesk::Plugin::BookQuor> book;
    boost::shared_ptr<Vesk::Core::NavigationControl> control;
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
};

TocBench &bench()
{
    static TocBench b;
    return b;
}

size_t walk(const quorsdk::NavigationUnitVector &units)
{
    size_t count = 0;
    for (const auto &unit : units) {
        ++count;
        quorsdk::NavigationUnitVector children;
        if (unit->getChildren(children) == 0) count += walk(children);
    }
    return count;
}

// One walk from the provider down; 0 when there is no toc. Out of line, so that callgrind
// can count it alone (--toggle-collect=*sdkWalkOnce*).
__attribute__((noinline)) size_t sdkWalkOnce(quorsdk::IBookNavigationInfo &navigation)
{
    quorsdk::SharedPtr<quorsdk::INavigationProvider> provider;
    quorsdk::SharedPtr<quorsdk::INavigationContainer> toc;
    quorsdk::NavigationUnitVector units;
    if (navigation.getNavigationProvider(provider, quorsdk::kSym_default) != 0 ||
        provider->getNavigationContainer(toc, quorsdk::kSym_toc) != 0 ||
        toc->getNavigationUnits(units, quorsdk::kSym_null) != 0)
        return 0;
    return walk(units);
}

// One tree made and let go; the child count of the entry it starts on (--toggle-collect=*treeOnce*).
__attribute__((noinline)) unsigned int treeOnce(Vesk::Core::NavigationControl &control,
                                                 Vesk::Types::Position const &position)
{
    boost::shared_ptr<Vesk::Types::TreeIterator> iterator = control.getTreeIterator(position);
    return iterator->getChildCount();
}

void BM_SdkTocWalk(benchmark::State &state)
{
    TocBench &b = bench();
    if (!b.navigation) {
        state.SkipWithError("book not opened");
        return;
    }
    size_t count = 0;
    for (auto _ : state) {
        count = sdkWalkOnce(*b.navigation);
        benchmark::DoNotOptimize(count);
    }
    state.counters["entries"] = double(count);
}
BENCHMARK(BM_SdkTocWalk)->Unit(benchmark::kMicrosecond);

void BM_TreeIterator(benchmark::State &state)
{
    TocBench &b = bench();
    if (!b.control) {
        state.SkipWithError("book not opened");
        return;
    }
    // A position in the middle of the book: the iterator is placed on a subsection.
    Vesk::Plugin::PositionQuor position(int64_t(kEntries / 2) * 4 + 1, *b.sdk, 0, 0);
    unsigned int children = 0;
    for (auto _ : state) {
        children = treeOnce(*b.control, position);
        benchmark::DoNotOptimize(children);
    }
    state.counters["entries"] = double(kEntries);
    state.counters["children"] = double(children);
}
BENCHMARK(BM_TreeIterator)->Unit(benchmark::kMicrosecond);

}  // namespace
