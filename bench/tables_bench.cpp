// A table of 30 rows and 200 columns (6,000 cells) measured and laid out on one page,
// beside the same 6,000 cells made through the same owner and stacked as blocks. The table's
// layouts alternate with the stacked ones in one run, and their ratio is the figure (a loaded
// machine slows both alike).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BookFactory.h"
#include "PropertyList.h"
#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutResult.h"
#include "render/container/TableContent.h"
#include "render/container/TableRow.h"

namespace {

using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

const int kRows = 30;
const int kColumns = 200;

class Cell : public quor::Container {
public:
    using Container::Container;
    bool laysOutFromAttach() const override { return true; }
    float getIntrinsicWidth(float, float &minWidth) override
    {
        minWidth = 10;
        return 40;
    }
    void doLayout(quor::LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &,
                  const std::shared_ptr<quor::__ContentFlowIterator> &) override
    {
        out = quor::LayoutResult();
        out.setProperty(static_cast<sym::SymbolID>(getId()), 1);
    }
};

class Owner : public quor::LayoutFlowOwner {
public:
    std::unique_ptr<quor::Container> createContainerForContent(const StructurePtr &structure,
                                                               quor::Container *parent) override
    {
        auto list = quor::__RenderPropertyList::create(nullptr);
        list->mergeProperties(structure->getPropertyList().get());
        std::unique_ptr<quor::Container> c;
        if (structure->getType() == sym::kSym_table_row)
            c.reset(quor::TableRow::create(list));
        else
            c.reset(new Cell(list));
        c->setStructure(structure);
        if (parent) c->setParent(parent);
        return c;
    }
    std::shared_ptr<quor::__ContentFlowIterator> createContentFlowIterator(const StructurePtr &structure,
                                                                           quor::FlowKey key) override
    {
        return std::make_shared<quor::__ContentFlowIterator>(self, key, structure);
    }
    void saveFlowPosition(uint32_t, bool, const std::shared_ptr<quor::__ContentFlowIterator> &) override {}
    bool findStoryFlow(const quor::__ContentFlowIterator &, quor::FlowKey &) override { return false; }
    std::shared_ptr<quor::__LayoutState> getLayoutState() override { return nullptr; }

    std::weak_ptr<LayoutFlowOwner> self;
};

struct Book {
    Book()
    {
        quorsdk::BookFactory::initialize();
        owner = std::make_shared<Owner>();
        owner->self = owner;
        int id = 0;
        table = StructurePtr(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(++id)));
        table->setType(sym::kSym_table);
        StructurePtr body(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(++id)));
        body->setType(sym::kSym_body);
        table->appendChild(body);
        for (int r = 0; r < kRows; ++r) {
            StructurePtr row(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(++id)));
            row->setType(sym::kSym_table_row);
            body->appendChild(row);
            for (int c = 0; c < kColumns; ++c) {
                StructurePtr cell(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(++id)));
                cell->setType(sym::kSym_text);
                cell->getPropertyList()->setProperty(sym::kSym_height, quorsdk::PropertyValue::setInteger(12, 0), false);
                row->appendChild(cell);
            }
        }
    }
    std::shared_ptr<Owner> owner;
    StructurePtr table;
};

Book &book()
{
    static Book b;
    return b;
}

// Lays the whole table out once and lets it go; the number of rows made.
size_t layOutTable(Book &b)
{
    auto flow = b.owner->createContentFlowIterator(b.table, 0);
    std::unique_ptr<quor::TableContent> table(quor::TableContent::create(quor::__RenderPropertyList::create(nullptr)));
    table->setStructure(b.table);
    table->setParent(nullptr);
    table->layout(kColumns * 45.0f, 10000, nullptr, nullptr);
    quor::LayoutResult result;
    table->doLayout(result, nullptr, flow);
    benchmark::DoNotOptimize(result);
    return table->getChildren().size();
}

// Makes the same cells through the owner and lays them out one under the other; the number
// of cells made.
size_t stackBlocks(Book &b)
{
    quor::Container root(quor::__RenderPropertyList::create(nullptr));
    root.layout(kColumns * 45.0f, 1e9f, nullptr, nullptr);
    float y = 0;
    auto body = b.owner->createContentFlowIterator(b.table, 0)->createChildFlow();
    for (; !body->isAtEnd(); body->next()) {
        auto cellsFlow = body->createChildFlow();
        for (; !cellsFlow->isAtEnd(); cellsFlow->next()) {
            std::unique_ptr<quor::Container> c =
                b.owner->createContainerForContent(cellsFlow->getCurrentStructure(), &root);
            c->layout(45.0f, 10000, nullptr, nullptr);
            c->setOffsets(0, y);
            quor::LayoutResult result;
            c->doLayout(result, nullptr, cellsFlow->createChildFlow());
            y += c->getBorderBoxHeight();
            root.addChild(c.release());
        }
    }
    benchmark::DoNotOptimize(y);
    return root.getChildren().size();
}

double secondsOf(const std::chrono::steady_clock::time_point &start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The timed work is the table's layout; each iteration also stacks the same cells, untimed
// by the framework, so that both are measured under the same load. ratio_to_stacked is the
// table's time over the stacked cells' time.
void BM_TableLayout(benchmark::State &state)
{
    Book &b = book();
    double table = 0;
    double stacked = 0;
    // One untimed layout of each first, so that a run measures warm layouts rather than the
    // process's first page faults.
    size_t rows = layOutTable(b);
    size_t cells = stackBlocks(b);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        rows = layOutTable(b);
        table += secondsOf(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        cells = stackBlocks(b);
        stacked += secondsOf(start);
        state.ResumeTiming();
    }
    const double count = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
    state.counters["ms_per_layout"] = table / count * 1000;
    state.counters["ms_stacked"] = stacked / count * 1000;
    state.counters["ratio_to_stacked"] = stacked > 0 ? table / stacked : 0;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cells"] = static_cast<double>(rows * kColumns);
    if (rows != kRows || cells != static_cast<size_t>(kRows * kColumns))
        state.SkipWithError("not every row was laid out");
}
BENCHMARK(BM_TableLayout)->Unit(benchmark::kMillisecond);

// The peer on its own: the same cells made through the owner and laid out one under the other.
void BM_StackedBlocks(benchmark::State &state)
{
    Book &b = book();
    size_t cells = 0;
    for (auto _ : state) cells = stackBlocks(b);
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_StackedBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
