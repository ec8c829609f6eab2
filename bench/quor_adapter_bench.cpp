// The adapter beside the SDK operations it wraps:
// - position round trips (SDK position -> PositionQuor -> SDK position, with the book's id
//   lookup) beside the bare serialised form's round trip (text and parse) and the id lookup
//   alone, over the positions of a book of 10,000 elements;
// - 1,000 slide-show manifests of 20 children each read into a plug-in, beside the Ion parse
//   driver over the same bytes with an empty handler (which skips each manifest struct, as
//   the reader must scan it) and with a handler that enters every container and ignores
//   the values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>

#include "BookFactory.h"
#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "IonParser.h"
#include "PluginParserHandler.h"
#include "PositionQuor.h"
#include "ResourceProviderQuor.h"
#include "TestTempDir.h"
#include "UtilStreams.h"

namespace {

// The book's ids run from kFirstElement (1000) to 10999, and both the position map and the sampled
// positions are derived from these two constants, so they change together.
const uint32_t kElements = 10000;
const uint32_t kFirstElement = 1000;
// Fixed for all three position benchmarks, so each goes over the same sequence of positions the
// same number of times and their times per item compare directly.
const int64_t kRoundTrips = 1000000;

// Holds what the position benchmarks share: a text book written to a temporary directory and
// opened through the SDK, and a sample of positions in it. The positions are filled whether or not
// the open succeeds, so a benchmark that uses the book has to test the pointer first.
struct PositionBook {
    PositionBook()
    {
        quorsdk::BookFactory::initialize();
        // Element kFirstElement + i holds 40 position ids.
        std::string contains, ids = "[{pid:0, eid:" + std::to_string(kFirstElement) + "}";
        // Builds both maps in one pass. The separator goes before each id but the first, so the
        // contains list has no trailing comma. At 40 ids an element, the 10,000 elements span
        // 400,000 position ids.
        for (uint32_t i = 0; i < kElements; ++i) {
            contains += (i ? ", " : "") + std::to_string(kFirstElement + i);
            ids += ", 40";
        }
        std::string path = dir.file("book.ion");
        folimor_test::TempDir::write(path, "ZunaroDigitalBook\nposition_map::[{section_name:s1, contains:[" + contains +
                                               "]}]\nposition_id_map::" + ids + "]\n");
        quorsdk::BookFactory::openTextBook(path.c_str(), book);
        // A step of 7 gives 1,429 positions, from element 1000 to 10996. For example, i = 700
        // gives element 1700 at the point (100.5, 200.25). The fractions .5 and .25 are exact in
        // binary.
        for (uint32_t i = 0; i < kElements; i += 7) {
            quorsdk::Position p;
            p.elementId = kFirstElement + i;
            p.value = quorsdk::fromPoint(i % 300 + 0.5, i % 500 + 0.25);
            positions.push_back(p);
        }
    }

    // Declared before the book, and members are destroyed in reverse order, so the book pointer is
    // released while this directory object still exists.
    folimor_test::TempDir dir{"folimor-adapter-bench"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    std::vector<quorsdk::Position> positions;
};

PositionBook &positionBook()
{
    // Built on the first call and then shared. The benchmarks call this before their timed loop,
    // so writing and opening the book is not measured.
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
        // The index wraps at the end of the sample: 1,000,000 trips pass over the 1,429 positions
        // nearly 700 times.
        const quorsdk::Position &p = b.positions[i++ % b.positions.size()];
        // Both directions dereference the book, which is why the null test comes before the loop.
        Vesk::Plugin::PositionQuor framework(p, *b.book);
        quorsdk::Position back = Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(framework, *b.book);
        benchmark::DoNotOptimize(back.elementId);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionQuorRoundTrip)->Iterations(kRoundTrips);

void BM_SerializedPositionRoundTrip(benchmark::State &state)
{
    // No test of the book here: this round trip goes through text alone and needs just the
    // positions.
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
    // The pointer is tested first, so a null book is never dereferenced. The position info is
    // fetched once, outside the loop, which leaves the lookup alone in the measurement.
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

// Manifests

const int kManifests = 1000;
const int kChildren = 20;

// Child 4 of manifest 12 gets the id child12_4, the uri res/slide12_4.png, state s1 and x = 20
// percent. The numbers appear as integers, decimals and an exponent form (25e0). Each child ends
// in a comma, the last included, which Ion text allows in a list.
std::string slideshowManifest(int n)
{
    std::string text = "slideshow::{id:\"show" + std::to_string(n) + "\", facets:{children:[";
    for (int c = 0; c < kChildren; ++c) {
        std::string const id = std::to_string(n) + "_" + std::to_string(c);
        text += "{id:\"child" + id + "\", uri:\"res/slide" + id + ".png\", state:s" + std::to_string(c % 3) +
                ", bounds:{x:{value:" + std::to_string(c * 5) + ", unit:percent}, y:{value:10.5, unit:percent},"
                " w:{value:40, unit:percent}, h:{value:25e0, unit:percent}}},";
    }
    return text + "]}, properties:{initial_visibility:show, circular_view:true, play_context:{loop_count:3,"
                  " process_order:forward, fps:12, transition_effect:{type:fade, duration:{value:300, unit:ms}}}},"
                  " events:{swipe:{name:change_state}, click:{name:toggle_play}, enter_view:{delay:{value:500,"
                  " unit:ms}}}}";
}

// Takes every property and keeps only their count.
class CountingPlugin : public Vesk::Core::OnScreenInteractivePlugin {
public:
    std::string const getName() const override { return "SlideshowVesk"; }
    boost::any const execute(boost::any const& argument) override
    {
        benchmark::DoNotOptimize(argument.empty());
        ++properties;
        return boost::any();
    }
    boost::shared_ptr<Vesk::Core::UIHandle> UIStartTransaction(float, float, Vesk::Core::UIData::TransactionType) override
    {
        return boost::shared_ptr<Vesk::Core::UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>, Vesk::Core::UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>) override {}

    int properties = 0;
};

class CountingDefinition : public VeskPluginDefinition {
public:
    // A new plug-in for each call, so its count starts at 0.
    boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() override { return boost::make_shared<CountingPlugin>(); }
    std::string getID() override { return "SlideshowVesk"; }
};

// The manifest texts together with the registration of the plug-in definition, which has to be in
// place before a manifest is read into a plug-in.
struct Manifests {
    Manifests()
    {
        for (int n = 0; n < kManifests; ++n) texts.push_back(slideshowManifest(n));
        // The shared pointer releases the definition through the deleter given here instead of a
        // plain delete.
        boost::shared_ptr<VeskPluginDefinition> definition(new CountingDefinition(), Vesk::Core::VeskPluginDefinitionDeleter());
        Vesk::Core::PluginManager::getPluginManager().addPluginHandler(boost::make_shared<Vesk::Core::PluginHandler>(definition));
    }
    size_t bytes() const
    {
        size_t total = 0;
        for (std::string const& text : texts) total += text.size();
        return total;
    }

    std::vector<std::string> texts;
};

Manifests& manifests()
{
    // One instance for the process, so the definition is registered once although several
    // benchmarks ask for the texts.
    static Manifests m;
    return m;
}

// A fresh parser over the bytes of one manifest. The result of create is not passed on, so callers
// test the pointer before they parse. The texts come from manifests() and outlive the parser.
memoryutil::SharedPtr<ionutil::IonParser> driverOver(std::string const& text)
{
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
        new fileutil::__SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), false));
    memoryutil::SharedPtr<ionutil::IonParser> driver;
    ionutil::IonParser::create(driver, stream, nullptr, nullptr, true);
    return driver;
}

void BM_SlideshowManifests(benchmark::State& state)
{
    Manifests& m = manifests();
    Vesk::Plugin::ResourceProviderQuor provider(nullptr);
    int properties = 0;
    for (auto _ : state) {
        for (std::string const& text : m.texts) {
            // Handler and driver are made anew for each manifest, inside the timed loop; the
            // provider is shared by all of them.
            Vesk::Plugin::Manifests::PluginParserHandler handler(provider);
            memoryutil::SharedPtr<ionutil::IonParser> driver = driverOver(text);
            if (!driver || driver->parse(&handler) != 0) {
                state.SkipWithError("manifest refused");
                return;
            }
            // The static cast relies on CountingDefinition being what creates the plug-in for
            // these manifests; another definition serving them would make it invalid.
            properties += boost::static_pointer_cast<CountingPlugin>(handler.getPluginCreated())->properties;
        }
    }
    // The sum runs over all iterations, so dividing by their number gives the properties set in
    // one pass over the 1,000 manifests.
    state.counters["properties"] = properties / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes()));
}
BENCHMARK(BM_SlideshowManifests)->Unit(benchmark::kMillisecond);

// The same loop as BM_SlideshowManifests, with handler and driver made per text, but without a
// plug-in. The difference in time is therefore what reading into the plug-in adds to the parse.
template <typename Handler>
void driverOnly(benchmark::State& state)
{
    Manifests& m = manifests();
    for (auto _ : state) {
        for (std::string const& text : m.texts) {
            Handler handler;
            memoryutil::SharedPtr<ionutil::IonParser> driver = driverOver(text);
            if (!driver || driver->parse(&handler) != 0) {
                state.SkipWithError("manifest refused");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes()));
}

void BM_IonParserEmptyHandler(benchmark::State& state)
{
    driverOnly<ionutil::ParserHandler>(state);
}
BENCHMARK(BM_IonParserEmptyHandler)->Unit(benchmark::kMillisecond);

// Enters every container and ignores the values.
struct WalkingHandler : ionutil::ParserHandler {
    // Passing itself back to the driver brings nested containers to these same overrides, so the
    // recursion goes as deep as the manifest nests. The returned status travels up, so a failure
    // inside a container reaches the caller of parse.
    int handleStruct(ionutil::IonParser* driver, int, std::string) override { return driver->parseContainer(this); }
    int handleList(ionutil::IonParser* driver, int, std::string) override { return driver->parseContainer(this); }
};

void BM_IonParserWalkingHandler(benchmark::State& state)
{
    driverOnly<WalkingHandler>(state);
}
BENCHMARK(BM_IonParserWalkingHandler)->Unit(benchmark::kMillisecond);

}  // namespace
