// 2,000 paragraphs (about 1 MB of text, with a floating box every 40 paragraphs) paginated on
// 1024x768 pages: the section paginator over text contents with the greedy engine and
// FixedFont, beside the same engine calls (a slot per line, the line broken and made) on the
// same text without containers, flow or paginator. Counters: pages and lines.
#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "Structure.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/Container.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/tests/GreedyText.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/Services.h"

namespace {

using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

// Two benchmarks lay out the same story, generated from a fixed seed. The first installs fonts and
// content factories, describes a page with one column, and pulls pages from a new paginator in
// each iteration until none is left. The second reads only the story's strings and keeps its own
// cursor, page and float bounds. In both, an inner block makes the story and all that uses it go
// away before the book factory is terminated.
const int kParagraphs = 2000;
const int kFloatEvery = 40;
const float kPageWidth = 1024, kPageHeight = 768;
const float kFloatWidth = 300, kFloatHeight = 120;
// The key the story's flow is registered under; the column's story name holds the same number, and
// the two must agree.
const quor::FlowKey kStory = 900;

class Fonts : public quor::DefaultFontServices {
public:
    // The property list is ignored, so all text is measured with one font size whatever its style.
    // Each call makes a new instance and keeps no pointer to it.
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &) override
    {
        return new quor::testing::FixedFont(quor_test::kGreedyFontSize);
    }
};

// A floating box of its own size that reports itself placed.
class FloatBox : public quor::Container {
public:
    using Container::Container;
    // The box has no content to lay out, so the state and the flow go unread; its width and height
    // are set as properties where the story creates it.
    void doLayout(quor::LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &,
                  const std::shared_ptr<quor::__ContentFlowIterator> &) override
    {
        out.setProperty(static_cast<sym::SymbolID>(getId()), 1);
    }
};

quor::Container *createBox(const quor::RenderPropertyListPtr &node)
{
    return new quor::StandardContainer(sym::kSym_vertical, node);
}
quor::Container *createFloat(const quor::RenderPropertyListPtr &node) { return new FloatBox(node); }

// Ids are plain numbers cast to symbols, and callers keep them apart by range: 100 and 101 for the
// page template, 500 for the root, 1000 to 1019 for blocks, 50039 to 51999 for floats and 100000
// to 101999 for paragraphs.
StructurePtr structure(uint32_t id, sym::SymbolID type)
{
    StructurePtr s(boost::make_shared<quorsdk::Structure>(nullptr, static_cast<sym::SymbolID>(id)));
    s->setType(type);
    return s;
}

void set(const StructurePtr &s, sym::SymbolID id, const quorsdk::PropertyValue &value)
{
    s->getPropertyList()->setProperty(id, value, false);
}

// The story: blocks of 100 paragraphs of words 1 to 12 letters long, about 500 characters
// each, and a box floating left every kFloatEvery paragraphs.
struct Story {
    quor_test::GreedyBook book;
    StructurePtr root;
    std::vector<std::string> texts;  // in order, for the direct peer
    size_t bytes = 0;

    Story()
    {
        root = structure(500, sym::kSym_container);
        // The fixed seed gives both benchmarks the same texts, without which their times and line
        // counts could not be compared.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> word(1, 12), length(300, 700);
        StructurePtr block;
        for (int i = 0; i < kParagraphs; ++i) {
            // A new block starts at paragraphs 0, 100, 200 and so on, which makes 20 blocks.
            if (i % 100 == 0) {
                block = structure(static_cast<uint32_t>(1000 + i / 100), sym::kSym_text);
                root->appendChild(block);
            }
            // True for i = 39, 79 and so on up to 1999, so the story has 50 floats.
            if (i % kFloatEvery == kFloatEvery - 1) {
                StructurePtr box = structure(static_cast<uint32_t>(50000 + i), sym::kSym_image);
                set(box, sym::kSym_width, quorsdk::PropertyValue::fromDouble(kFloatWidth, quorsdk::kUnitNone));
                set(box, sym::kSym_height, quorsdk::PropertyValue::fromDouble(kFloatHeight, quorsdk::kUnitNone));
                set(box, sym::kSym_float, quorsdk::PropertyValue::setInteger(1, quorsdk::kUnitNone));
                // The box goes in ahead of paragraph i, which is thus the first text that can
                // stand beside it. The direct peer also sets its float before that paragraph.
                block->appendChild(box);
            }
            std::string text;
            // Whole words, each with a space after it, are added until this length is reached, so
            // a text can pass it by up to 12 characters. All words of a paragraph repeat one
            // letter.
            const size_t target = static_cast<size_t>(length(rng));
            while (text.size() < target) text += std::string(static_cast<size_t>(word(rng)), 'a' + i % 26) + ' ';
            StructurePtr paragraph = structure(static_cast<uint32_t>(100000 + i), sym::kSym_text);
            block->appendChild(paragraph);
            // The text is handed over and measured before it is moved into texts below; after the
            // move it no longer holds the paragraph.
            book.add(paragraph.get(), text);
            bytes += text.size();
            texts.push_back(std::move(text));
        }
    }
};

void BM_PaginatedTextContents(benchmark::State &state)
{
    quorsdk::BookFactory::initialize();
    {
        // Locals are destroyed in reverse order, so the installed services go before the
        // replacement and the fonts they point to.
        Fonts fonts;
        quor::Services replacement;
        replacement.fonts = &fonts;
        quor::ScopedServices installed(replacement);
        quor::ContentFactoryTable::add(sym::kSym_container, createBox);
        // Blocks and paragraphs are both of type text, so this factory serves both; the root, page
        // and column are plain containers.
        quor::ContentFactoryTable::add(sym::kSym_text, quor_test::createGreedyText);
        quor::ContentFactoryTable::add(sym::kSym_image, createFloat);
        Story story;
        // Points at a local, so it is set once the story exists and set back to null before the
        // story goes out of scope.
        quor_test::GreedyBook::current() = &story.book;
        StructurePtr page = structure(100, sym::kSym_container);
        StructurePtr column = structure(101, sym::kSym_container);
        set(column, sym::kSym_story_name, quorsdk::PropertyValue::initSymbol(static_cast<sym::SymbolID>(kStory)));
        set(column, sym::kSym_break_inside, quorsdk::PropertyValue::initSymbol(sym::kSym_auto));
        page->appendChild(column);
        quor::RenderPropertyListPtr view = quor::__RenderPropertyList::create(nullptr);
        // The page size reaches the layout through these two properties of the view, not through
        // the page template.
        view->setProperty(sym::kSym_PRIVATE_view_width, quorsdk::PropertyValue::fromDouble(kPageWidth, 0));
        view->setProperty(sym::kSym_PRIVATE_view_height, quorsdk::PropertyValue::fromDouble(kPageHeight, 0));
        auto settings = std::make_shared<quor::Settings>();
        auto layoutState = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                                 settings, view,
                                                                 quorsdk::SharedPtr<quorsdk::__PropertyList>());
        int64_t pages = 0, lines = 0;
        // The walk counting a page's lines, kept across pages so that the count allocates nothing.
        std::vector<const quor::Container *> pending;
        // Every run lays out the same lines: they are counted in the first only.
        bool counted = false;
        for (auto _ : state) {
            // The loop below runs a paginator to its end, so each iteration needs a new one with
            // its own flow and section. The layout state, page template and story are shared by
            // all iterations.
            auto paginator = std::make_shared<quor::__AdaptiveLayoutState>(layoutState);
            paginator->addStoryFlow(kStory, std::make_shared<quor::__ContentFlowIterator>(paginator, kStory, story.root));
            paginator->setSection(std::make_shared<quor::__RenderDocSection>(
                nullptr, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {{page, nullptr}}), 1));
            // Pages are counted afresh in each run, while lines is left alone because only the
            // first run adds to it.
            pages = 0;
            // A null page ends the story. Each page is let go by this pointer as the next turn of
            // the loop begins.
            while (std::shared_ptr<quor::RenderDocPage> at = paginator->layoutNextPage()) {
                ++pages;
                if (counted) continue;
                // A child without children of its own is counted where it is met, not stacked.
                lines += at->isTextLine() ? 1 : 0;
                // The walk is depth first from the page itself. The vector is empty again when it
                // ends and keeps its capacity for the next page.
                pending.assign(1, at.get());
                while (!pending.empty()) {
                    const quor::Container *c = pending.back();
                    pending.pop_back();
                    for (const quor::Container *child : c->getChildren()) {
                        lines += child->isTextLine() ? 1 : 0;
                        if (!child->getChildren().empty()) pending.push_back(child);
                    }
                }
            }
            counted = true;
        }
        state.counters["pages"] = static_cast<double>(pages);
        state.counters["lines"] = static_cast<double>(lines);
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(story.bytes));
        quor_test::GreedyBook::current() = nullptr;
        quor::ContentFactoryTable::destroy();
    }
    quorsdk::BookFactory::terminate();
}
BENCHMARK(BM_PaginatedTextContents)->Unit(benchmark::kMillisecond);

// The same engine calls without containers: a slot per line from a running cursor (narrowed
// beside the floats, a new page when the next line would pass the bottom), the line broken
// and made, the page's lines dropped with the page.
void BM_DirectEngineCalls(benchmark::State &state)
{
    quorsdk::BookFactory::initialize();
    {
        // The whole story is built, structures included, though the loop reads only its texts.
        Story story;
        int64_t pages = 0, lines = 0;
        for (auto _ : state) {
            // Starts at 1 because the first page is open without a page break; the count rises
            // only when a later one is begun.
            pages = 1;
            lines = 0;
            // Owns the lines of the current page; clearing it at a page break frees them.
            std::vector<std::unique_ptr<quor::TextLine>> page;
            // A floatBottom of -1 means no float, since y is never below 0.
            float y = 0, floatBottom = -1;
            for (size_t i = 0; i < story.texts.size(); ++i) {
                if (i % kFloatEvery == kFloatEvery - 1) {
                    if (y + kFloatHeight > kPageHeight) y = kPageHeight;
                    floatBottom = y + kFloatHeight;
                }
                const std::string &text = story.texts[i];
                // One paragraph object is shared by all the lines made from this text.
                auto paragraph = std::make_shared<quor::__RenderParagraph>(StructurePtr(), nullptr);
                const int32_t length = static_cast<int32_t>(text.size());
                int32_t first = 0, index = 0;
                // Ends only because each line's end lies past its start; greedyLineEnd must never
                // return first itself.
                while (first < length) {
                    // Tested before the slot is made, so a line that would end exactly at the page
                    // height still fits.
                    if (y + quor_test::kGreedyLineHeight > kPageHeight) {
                        page.clear();
                        ++pages;
                        y = 0;
                        floatBottom = -1;
                    }
                    quor::__LineSlot slot;
                    // With a float reaching down to y = 220, a line at 150 starts at x = 300 and
                    // is 724 wide, while a line at 220 has the full 1024.
                    slot.x = y < floatBottom ? kFloatWidth : 0;
                    slot.y = y;
                    slot.width = kPageWidth - slot.x;
                    slot.height = quor_test::kGreedyLineHeight;
                    const int32_t end = quor_test::greedyLineEnd(text, first, slot.width);
                    page.emplace_back(quor_test::makeGreedyLine(slot, paragraph, index++, first, end));
                    // The end is exclusive, so the next line begins at that very character.
                    first = end;
                    y += quor_test::kGreedyLineHeight;
                    ++lines;
                }
            }
            benchmark::DoNotOptimize(page.data());
        }
        state.counters["pages"] = static_cast<double>(pages);
        state.counters["lines"] = static_cast<double>(lines);
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(story.bytes));
    }
    quorsdk::BookFactory::terminate();
}
BENCHMARK(BM_DirectEngineCalls)->Unit(benchmark::kMillisecond);

}  // namespace
