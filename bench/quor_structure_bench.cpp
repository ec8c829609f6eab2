// Freeing a chain of 100,000 page state sets (the first set frees the rest one by one)
// beside freeing 100,000 lone shared pointers of the same sets. Paginating a storyline of
// 10,000 fixed-height blocks: page 500 (after pages 1-499) beside page 1; where a content
// continues is looked up by id, so the two stay within 1.5x of each other.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BookFactory.h"
#include "Structure.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/TreeBuilder.h"

namespace {

// Two separate comparisons live here. The first pair builds page state sets with the timer paused
// and times only their release, once as a linked chain and once as single objects. The second pair
// lays out pages of one long story: Storyline prepares the book services, the section, the content
// and the page template once per run, and layoutPageAfter takes a fresh layout state from it in
// each iteration, advances it untimed and then times a single page.
const int kSets = 100000;

void DestroyChain(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<quor::PageObjectBase> head = std::make_shared<quor::PageStateSet>();
        {
            // The inner scope drops tail before the timer resumes. If tail were still held, the
            // last set would survive the reset of head and its release would not be measured.
            std::shared_ptr<quor::PageObjectBase> tail = head;
            // Starts at 1 because head is already the first set, so 99,999 links make a chain of
            // 100,000.
            for (int i = 1; i < kSets; ++i) {
                std::shared_ptr<quor::PageObjectBase> set = std::make_shared<quor::PageStateSet>();
                tail->setNextLink(set);
                set->setPreviousLink(tail);
                tail = set;
            }
        }
        state.ResumeTiming();
        head.reset();
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(DestroyChain)->Unit(benchmark::kMillisecond);

void DestroyLoneSets(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<quor::PageObjectBase>> sets;
        sets.reserve(kSets);
        for (int i = 0; i < kSets; ++i) sets.push_back(std::make_shared<quor::PageStateSet>());
        state.ResumeTiming();
        // Each pointer is the sole owner of its set, so each reset frees one. The clear that
        // follows finds only empty pointers and is not timed.
        for (std::shared_ptr<quor::PageObjectBase> &set : sets) set.reset();
        state.PauseTiming();
        sets.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(DestroyLoneSets)->Unit(benchmark::kMillisecond);

// Pagination.

typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;
// At five blocks to a page this makes 2,000 pages, so page 500 is still far from the end of the
// story.
const int kBlocks = 10000;
// Used both as the story name in the page template and as the key of the flow added in newState.
// The two must agree for the template's container to be matched with this content.
const quor::FlowKey kStory = 900;

quor::Container *createBlock(const quor::RenderPropertyListPtr &node) { return new quor::testing::RecordingLeaf(node); }
// Chooses the container by the node's layout property. A null node, or a layout that is not a
// symbol, falls back to kSym_null.
quor::Container *createBox(const quor::RenderPropertyListPtr &node)
{
    quorsdk::PropertyValue layout = node ? node->getProperty(quorsdk::kSym_layout) : quorsdk::PropertyValue();
    return quor::createLayoutContainer(
        layout.isSymbol() ? static_cast<quorsdk::SymbolID>(layout.getPayload()) : quorsdk::kSym_null, node);
}

// The ids must stay distinct, since continuation is looked up by id: the template uses 100 and
// 101, the content 500, and the blocks 2000 to 11999.
StructurePtr structure(uint32_t id, quorsdk::SymbolID type)
{
    StructurePtr s(new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(id)));
    s->setType(type);
    return s;
}

// A 400 x 500 view; blocks 100 high, five to a page; one template container continuing the
// story on every page.
class Storyline {
public:
    Storyline()
    {
        quorsdk::BookFactory::initialize();
        // The factories are keyed by structure type, so containers become layout boxes and the
        // image structures become the fixed-size blocks. Both must be registered before a page is
        // laid out.
        quor::ContentFactoryTable::add(quorsdk::kSym_container, createBox);
        quor::ContentFactoryTable::add(quorsdk::kSym_image, createBlock);
        view = quor::__RenderPropertyList::create(nullptr);
        view->setProperty(quorsdk::kSym_PRIVATE_view_width, quorsdk::PropertyValue::fromDouble(400, quorsdk::kUnitNone));
        view->setProperty(quorsdk::kSym_PRIVATE_view_height, quorsdk::PropertyValue::fromDouble(500, quorsdk::kUnitNone));
        // The section's pages take the view's size, without margins.
        auto settings = std::make_shared<quor::Settings>();
        settings->setWidth(400);
        settings->setHeight(500);
        for (int side : {quor::kMarginLeft, quor::kMarginRight, quor::kMarginTop, quor::kMarginBottom})
            settings->setMargin(side, 0, quor::kSettingsPixels);
        layoutState = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                            settings, view,
                                                            quorsdk::SharedPtr<quorsdk::__PropertyList>());
        section = std::make_shared<quor::__RenderDocSection>(
            nullptr, settings, quor::testing::sectionOf(nullptr, static_cast<quorsdk::SymbolID>(1), {}), 1);
        content = structure(500, quorsdk::kSym_container);
        for (int i = 0; i < kBlocks; ++i) {
            StructurePtr block = structure(static_cast<uint32_t>(2000 + i), quorsdk::kSym_image);
            block->getPropertyList()->setProperty(quorsdk::kSym_height, quorsdk::PropertyValue::fromDouble(100, quorsdk::kUnitNone), false);
            block->getPropertyList()->setProperty(quorsdk::kSym_width, quorsdk::PropertyValue::fromDouble(100, quorsdk::kUnitNone), false);
            content->appendChild(block);
        }
        // The template holds no blocks of its own. It is a vertical container around one story
        // container, and the blocks reach that container through the flow named by its story name.
        pageTemplate = structure(100, quorsdk::kSym_container);
        pageTemplate->getPropertyList()->setProperty(quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_vertical), false);
        StructurePtr story = structure(101, quorsdk::kSym_container);
        story->getPropertyList()->setProperty(quorsdk::kSym_story_name, quorsdk::PropertyValue::initSymbol(static_cast<quorsdk::SymbolID>(kStory)), false);
        story->getPropertyList()->setProperty(quorsdk::kSym_break_inside, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_auto), false);
        pageTemplate->appendChild(story);
    }
    ~Storyline()
    {
        quor::ContentFactoryTable::destroy();
        quorsdk::BookFactory::terminate();
    }
    // Returns a state with its own flow iterator, so the progress of one iteration is not carried
    // into the next. The layout state, section and content are shared between calls. The state has
    // to exist before the iterator, which takes it as an argument.
    std::shared_ptr<quor::__AdaptiveLayoutState> newState()
    {
        auto state = std::make_shared<quor::__AdaptiveLayoutState>(layoutState);
        state->setSection(section);
        state->addStoryFlow(kStory, std::make_shared<quor::__ContentFlowIterator>(state, kStory, content));
        return state;
    }

    quor::RenderPropertyListPtr view;
    std::shared_ptr<quor::__LayoutState> layoutState;
    std::shared_ptr<quor::__RenderDocSection> section;
    StructurePtr content;
    StructurePtr pageTemplate;
};

// Lays out the page after the given number of pages from the template, timing only that
// page.
void layoutPageAfter(benchmark::State &state, int before)
{
    Storyline story;
    bool finished = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto paginator = story.newState();
        // The same paginator lays out the leading pages, so the timed call continues where they
        // stopped. With before = 499 they use up 499 * 5 = 2,495 blocks, and the timed page begins
        // with block 2495, whose id is 4495.
        for (int i = 0; i < before; ++i) benchmark::DoNotOptimize(paginator->layoutPage(finished, story.pageTemplate));
        state.ResumeTiming();
        std::shared_ptr<quor::RenderDocPage> page = paginator->layoutPage(finished, story.pageTemplate);
        // Without this check a layout that produced nothing would pass for a very fast one.
        if (!page || page->getChildren().empty()) state.SkipWithError("no page");
        benchmark::DoNotOptimize(page);
        // The page and the paginator are released while the timer is paused, so the result covers
        // layout alone.
        state.PauseTiming();
        page.reset();
        paginator.reset();
        state.ResumeTiming();
    }
}

void LayoutFirstPage(benchmark::State &state) { layoutPageAfter(state, 0); }
BENCHMARK(LayoutFirstPage)->Unit(benchmark::kMicrosecond)->Iterations(200);

void LayoutPage500(benchmark::State &state) { layoutPageAfter(state, 499); }
// The count is fixed because the library would otherwise choose it from the timed part alone, and
// each iteration also lays out 499 untimed pages. With 200 iterations a run already makes 100,000
// pages.
BENCHMARK(LayoutPage500)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
