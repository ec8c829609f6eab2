// 10,000 render property lists in chains of ten: the cached font size, line height and root
// font size of every node beside the raw SDK lookup of font_size on the same lists; then a
// style generation bump followed by one pass, in which every node recomputes once.
#include <benchmark/benchmark.h>

#include <vector>

#include "BookFactory.h"
#include "render/property/RenderPropertyList.h"
#include "services/Services.h"

namespace {

// Three benchmarks time reads over one shared tree of property lists, which is built on first use
// and kept until the program exits. The tree installs a font service whose instances derive their
// metrics from a node's scaled size, so the nodes' metrics can be computed without real fonts. A
// pass reads three metrics from every node. The cached benchmark fills the caches with an untimed
// pass first, while the last one makes them stale before each pass.
class BenchFont : public quor::FontInstance {
public:
    explicit BenchFont(float size) : m_size(size) {}
    float getFontSize() const override { return m_size; }
    float getXHeight() const override { return m_size / 2; }
    float getAscent() const override { return m_size * 0.8f; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return m_size / 2; }

private:
    float m_size;
};

// A font system that sizes each instance by the node's scaled size.
class BenchFonts : public quor::DefaultFontServices {
public:
    // Makes a new instance on each call and keeps no pointer to it.
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &node) override
    {
        auto &n = const_cast<quor::__RenderPropertyList &>(node);
        return new BenchFont(static_cast<float>(n.computeScaledFontSize()));
    }
};

struct Tree {
    Tree()
    {
        quorsdk::BookFactory::initialize();
        quor::Services s;
        s.fonts = &fonts;
        installer.reset(new quor::ScopedServices(s));
        nodes.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
            // Each tenth node starts a chain with 11 points and has no parent. In the first chain
            // nodes 3, 6 and 9 set 1.2 em and the other six set no size. Node 30 divides by both
            // ten and three, and starts a chain.
            if (i % 10 == 0) {
                node->setProperty(quorsdk::kSym_font_size, quorsdk::PropertyValue::fromDouble(11, quorsdk::kUnitPoint));
                node->setProperty(quorsdk::kSym_line_height, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_auto));
            } else {
                node->setParent(nodes.back());
                if (i % 3 == 0)
                    node->setProperty(quorsdk::kSym_font_size, quorsdk::PropertyValue::fromDouble(1.2, quorsdk::kUnitEm));
            }
            nodes.push_back(node);
        }
    }
    ~Tree()
    {
        // The nodes go first, while the font service and the book factory they were built under
        // are still in place.
        nodes.clear();
        installer.reset();
        quorsdk::BookFactory::terminate();
    }
    // Returns the sum so that the caller can hand it to DoNotOptimize and the reads are kept.
    float pass()
    {
        float sum = 0;
        for (auto &node : nodes) sum += node->getFontSize() + node->getLineHeight() + node->getRootFontSize();
        return sum;
    }

    // Declared before installer, because the installed services hold this member's address.
    BenchFonts fonts;
    std::unique_ptr<quor::ScopedServices> installer;
    std::vector<quor::RenderPropertyListPtr> nodes;
};

Tree &tree()
{
    static Tree t;
    return t;
}

void BM_CachedMetrics(benchmark::State &state)
{
    Tree &t = tree();
    t.pass();
    for (auto _ : state) benchmark::DoNotOptimize(t.pass());
    state.SetItemsProcessed(state.iterations() * t.nodes.size());
}
BENCHMARK(BM_CachedMetrics);

void BM_RawFontSizeLookup(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state) {
        for (auto &node : t.nodes)
            benchmark::DoNotOptimize(node->getPropertyList()->getProperty(quorsdk::kSym_font_size));
    }
    // An item here is one lookup, whereas in the other two benchmarks it is one node with three
    // metric reads.
    state.SetItemsProcessed(state.iterations() * t.nodes.size());
}
BENCHMARK(BM_RawFontSizeLookup);

void BM_GenerationBumpThenPass(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state) {
        quor::advanceStyleGeneration();
        benchmark::DoNotOptimize(t.pass());
    }
    state.SetItemsProcessed(state.iterations() * t.nodes.size());
}
BENCHMARK(BM_GenerationBumpThenPass);

}  // namespace
