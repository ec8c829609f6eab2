// Transforms: multiply, inverted and mapRect for each kind over 256 prepared operands,
// beside a plain 3x3 product of the same operands (classified, and bare). Edges: 10,000 containers, 12 edges
// each (margin, padding, border) in device, percent and em units, beside raw SDK lookups
// of the same 12 property ids on 10,000 lists, and style resolution when 10,000 containers
// with those 12 properties are attached.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "BookFactory.h"
#include "PropertyList.h"
#include "render/container/Container.h"
#include "render/container/QuorTransform.h"

namespace {

using quor::QuorTransform;

// Measures transform arithmetic first and container edges after it. operands() builds seeded
// matrices of one shape, and PER_KIND runs each transform benchmark over shapes 0 to 4 through
// state.range(0). The container benchmarks prepare their objects before the loop and then resolve
// stored edges, read raw properties or switch parents. These three count items as single edges, so
// their rates can be set side by side.
const int kOperands = 256;

// Kind 0 reaches the default case and stays the identity, 1 is a scale, 2 a translation, 3 an
// affine matrix and 4 fills all nine coefficients. The seed depends only on the kind, so two calls
// with the same kind return equal lists.
std::vector<QuorTransform> operands(int kind)
{
    std::mt19937 rng(kind + 1);
    std::uniform_real_distribution<double> d(0.5, 4);
    std::vector<QuorTransform> out;
    for (int i = 0; i < kOperands; ++i) {
        double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        switch (kind) {
        case 1: m[0] = d(rng), m[4] = d(rng); break;
        case 2: m[6] = d(rng), m[7] = d(rng); break;
        // Division by 8 keeps the off-diagonal entries between 0.0625 and 0.5, beside diagonal
        // entries from 0.5 to 4. The diagonal product is then at least 0.25 and the other at most
        // 0.25, so the determinant does not go negative.
        case 3: m[0] = d(rng), m[1] = d(rng) / 8, m[3] = d(rng) / 8, m[4] = d(rng), m[6] = d(rng), m[7] = d(rng); break;
        case 4:
            // The last column is random too, so these matrices are not affine and m[8] is not
            // normalised to 1.
            for (double &v : m) v = d(rng);
            break;
        default: break;
        }
        out.push_back(QuorTransform::fromCoefficients(m));
    }
    return out;
}

// Row-vector 3x3 product of a then b into R.
void product3x3(const QuorTransform &a, const QuorTransform &b, double R[9])
{
    const double A[9] = {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, a.m20, a.m21, a.m22};
    const double B[9] = {b.m00, b.m01, b.m02, b.m10, b.m11, b.m12, b.m20, b.m21, b.m22};
    // Row r of b meets column c of a, so a row vector passes through b first and then a. With b a
    // translation by (2, 3) and a a scale by 2, R[6] is 2 * 2 = 4: the offset gets scaled.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r * 3 + c] = B[r * 3] * A[c] + B[r * 3 + 1] * A[3 + c] + B[r * 3 + 2] * A[6 + c];
}

void naiveProduct(const QuorTransform &a, const QuorTransform &b, QuorTransform &out)
{
    double R[9];
    product3x3(a, b, R);
    // Going through fromCoefficients makes its cost part of this baseline; bareProduct leaves it
    // out.
    out = QuorTransform::fromCoefficients(R);
}

// The product alone, without the kind a caller would need.
void bareProduct(const QuorTransform &a, const QuorTransform &b, QuorTransform &out)
{
    double R[9];
    product3x3(a, b, R);
    // Writes the nine coefficients only, so out serves the timing and should not be passed on as a
    // finished transform.
    out.m00 = R[0], out.m01 = R[1], out.m02 = R[2], out.m10 = R[3], out.m11 = R[4], out.m12 = R[5];
    out.m20 = R[6], out.m21 = R[7], out.m22 = R[8];
}

// Runs one product over the operand pairs of the kind in range(0).
template <void (*Product)(const QuorTransform &, const QuorTransform &, QuorTransform &)>
void BM_Product(benchmark::State &state)
{
    std::vector<QuorTransform> a = operands(static_cast<int>(state.range(0)));
    std::vector<QuorTransform> b = operands(static_cast<int>(state.range(0)));
    // Both lists start out equal. Reversing one pairs a[0] with former element 255, and since the
    // count is even, no matrix meets its own copy.
    std::reverse(b.begin(), b.end());
    QuorTransform out;
    for (auto _ : state) {
        for (int i = 0; i < kOperands; ++i) {
            // Product is a template argument, so the compiler knows the target and may inline it;
            // a function pointer passed at run time would make that harder.
            Product(a[i], b[i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperands);
}

// These wrappers give each product a plain name for the macro and the report.
void BM_Multiply(benchmark::State &state) { BM_Product<QuorTransform::multiply>(state); }
void BM_NaiveProduct(benchmark::State &state) { BM_Product<naiveProduct>(state); }
void BM_BareProduct(benchmark::State &state) { BM_Product<bareProduct>(state); }

void BM_Inverted(benchmark::State &state)
{
    std::vector<QuorTransform> a = operands(static_cast<int>(state.range(0)));
    QuorTransform out;
    for (auto _ : state) {
        for (int i = 0; i < kOperands; ++i) {
            // Whatever inverted() reports is not read here, so each operand counts as one item
            // whether or not it has an inverse.
            a[i].inverted(out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperands);
}

void BM_MapRect(benchmark::State &state)
{
    std::vector<QuorTransform> a = operands(static_cast<int>(state.range(0)));
    quor::Rectangle r(3, 4, 50, 60);
    for (auto _ : state) {
        for (int i = 0; i < kOperands; ++i) benchmark::DoNotOptimize(a[i].mapRect(r));
    }
    state.SetItemsProcessed(state.iterations() * kOperands);
}

// DenseRange includes both ends and so matches the cases in operands(). A new case there needs a
// higher upper bound here, otherwise it is never run.
#define PER_KIND(bm) BENCHMARK(bm)->DenseRange(0, 4)->Repetitions(5)->ReportAggregatesOnly(true)
PER_KIND(BM_Multiply);
PER_KIND(BM_NaiveProduct);
PER_KIND(BM_BareProduct);
PER_KIND(BM_Inverted);
PER_KIND(BM_MapRect);

const int kContainers = 10000;

// The order matters to BM_AttachContainers, which treats indices 8 to 11 as the border weights and
// gives them another unit.
const quorsdk::SymbolID kEdgeIds[12] = {
    quorsdk::kSym_margin_top,        quorsdk::kSym_margin_left,        quorsdk::kSym_margin_bottom,
    quorsdk::kSym_margin_right,      quorsdk::kSym_padding_top,        quorsdk::kSym_padding_left,
    quorsdk::kSym_padding_bottom,    quorsdk::kSym_padding_right,      quorsdk::kSym_border_weight_top,
    quorsdk::kSym_border_weight_left, quorsdk::kSym_border_weight_bottom, quorsdk::kSym_border_weight_right,
};

// Ties SDK start and shutdown to a scope. It has to be declared before any SDK object in a
// benchmark, so that those objects are destroyed before terminate() runs.
class Sdk {
public:
    Sdk() { quorsdk::BookFactory::initialize(); }
    ~Sdk() { quorsdk::BookFactory::terminate(); }
};

void BM_ResolveEdges(benchmark::State &state)
{
    std::vector<std::unique_ptr<quor::Container>> containers;
    const uint8_t units[3] = {quor::kUnitDevice, quor::kUnitPercentOf, quor::kUnitEmSize};
    for (int i = 0; i < kContainers; ++i) {
        containers.emplace_back(new quor::Container);
        quor::Container &c = *containers.back();
        c.setContainingSize(300 + i % 7, 200 + i % 5);
        for (int e = 0; e < 4; ++e) {
            // The unit shifts by one from margin to padding to border, so each edge index sees all
            // three units and each container has four edges of each. For i = 0 the margins are
            // device, percent, em, device, and the paddings start at percent.
            c.margin().set(e, 1.0f + e, units[(i + e) % 3]);
            c.padding().set(e, 2.0f + e, units[(i + e + 1) % 3]);
            c.border().set(e, 0.5f + e, units[(i + e + 2) % 3]);
        }
    }
    for (auto _ : state) {
        float sum = 0;
        for (const auto &c : containers) {
            sum += c->resolveMarginTop() + c->resolveMarginLeft() + c->resolveMarginBottom() + c->resolveMarginRight();
            sum += c->resolvePaddingTop() + c->resolvePaddingLeft() + c->resolvePaddingBottom() + c->resolvePaddingRight();
            sum += c->resolveBorderTop() + c->resolveBorderLeft() + c->resolveBorderBottom() + c->resolveBorderRight();
        }
        // Adding everything into one consumed sum keeps the compiler from dropping the resolve
        // calls.
        benchmark::DoNotOptimize(sum);
    }
    // One iteration counts 10,000 * 12 = 120,000 edges.
    state.SetItemsProcessed(state.iterations() * kContainers * 12);
}
BENCHMARK(BM_ResolveEdges)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RawPropertyLookup(benchmark::State &state)
{
    Sdk sdk;
    std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> lists;
    for (int i = 0; i < kContainers; ++i) {
        lists.push_back(quorsdk::__PropertyList::create(nullptr));
        for (int e = 0; e < 12; ++e)
            lists.back()->setProperty(kEdgeIds[e], quorsdk::PropertyValue::fromDouble(1.0 + e, quorsdk::kUnitNone), false);
    }
    for (auto _ : state) {
        float sum = 0;
        for (const auto &l : lists)
            for (quorsdk::SymbolID id : kEdgeIds) sum += l->getProperty(id).getFloat();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kContainers * 12);
}
BENCHMARK(BM_RawPropertyLookup)->Repetitions(5)->ReportAggregatesOnly(true);

// Style resolution at attach time: 10,000 containers whose lists hold the same 12 box
// properties (points, percent and em among them) are attached in turn to one of two
// parents, so that each pass resolves every container again.
void BM_AttachContainers(benchmark::State &state)
{
    Sdk sdk;
    std::unique_ptr<quor::Container> parents[2] = {std::unique_ptr<quor::Container>(new quor::Container(
                                                       quor::__RenderPropertyList::create(nullptr))),
                                                   std::unique_ptr<quor::Container>(new quor::Container(
                                                       quor::__RenderPropertyList::create(nullptr)))};
    const int units[3] = {quorsdk::kUnitNone, quorsdk::kUnitPercent, quorsdk::kUnitEm};
    // Declared after the parents and therefore destroyed before them, so no container outlives the
    // parent it was last given.
    std::vector<std::unique_ptr<quor::Container>> containers;
    for (int i = 0; i < kContainers; ++i) {
        quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(nullptr);
        for (int e = 0; e < 12; ++e) {
            // Border weights are in points throughout, while the other eight rotate by container
            // and edge: i = 1 and e = 4 give 5 % 3 = 2, which is em.
            int unit = e >= 8 ? quorsdk::kUnitPoint : units[(i + e) % 3];
            list->setProperty(kEdgeIds[e], quorsdk::PropertyValue::fromDouble(1.0 + e, unit));
        }
        containers.emplace_back(new quor::Container(list));
    }
    int round = 0;
    for (auto _ : state) {
        // The low bit of the counter alternates 0, 1, 0, 1, so each pass hands every container a
        // different parent from the pass before.
        quor::Container *parent = parents[round++ & 1].get();
        for (const auto &c : containers) c->setParent(parent);
        benchmark::DoNotOptimize(containers.back()->resolveMarginTop());
    }
    state.SetItemsProcessed(state.iterations() * kContainers * 12);
}
BENCHMARK(BM_AttachContainers)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
