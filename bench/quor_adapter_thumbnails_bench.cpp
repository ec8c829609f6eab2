// The thumbnail renderer beside the render view's own steps and jumps: 50 thumbnails of
// 150 x 200 points, in page order and in a fixed shuffled order, each into a new bitmap that
// the view paints opaque. The view path makes the same bitmaps and contexts and takes the
// same steps (a page step for a neighbour, a jump to a precomputed position otherwise); the
// difference is the thumbnail renderer's cost (page lookups, position conversions, the
// bookkeeping of the current page).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include "BookQuor.h"
#include "PositionQuor.h"
#include "ScriptedRenderView.h"
#include "SkiaGCQuor.h"
#include "TextBook.h"
#include "ThumbnailRendererQuor.h"
#include "gfx/Canvas.h"
#include "graphics/AbstractGraphics.h"

namespace {

using Vesk::Core::PageInfo;
using Vesk::Core::ThumbnailRenderer;
using Vesk::Plugin::BookQuor;
using Vesk::Plugin::ThumbnailRendererQuor;
using Vesk::Types::Dimension2D;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

// Draws the same 50 pages through the thumbnail renderer and straight through a scripted view, in
// the same two orders, so that the two times can be subtracted. Both sides use the same page
// table, bitmap provider and painting view. Page i is element 100 + i in the view's table, the
// page list and the jump targets, and the book has as many sections as pages. In each pass the
// view is reset, the last section's first page is drawn, and then the whole order is drawn.
const unsigned int kPages = 50;
// A quarter of the 600 x 800 page in each direction, so the proportions match.
const Dimension2D kSize(150, 200);

quorsdk::Position pagePosition(unsigned int index)
{
    quorsdk::Position position;
    position.elementId = 100 + index;
    return position;
}

std::string bookText()
{
    std::string sections;
    // Gives "s0, s1" and so on up to s49, one section for each page.
    for (unsigned int i = 0; i < kPages; ++i) sections += (i ? ", s" : "s") + std::to_string(i);
    return "book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", metadata:["
           "{key:\"quor_fixed_layout\", value:true}]}]}\n"
           "document_data::{reading_orders:[{reading_order_name:default, sections:[" +
           sections + "]}]}\n";
}

// A fixed page list standing in for the book's own. Only lookup by index, the count and the size
// give real answers; lookups by position or label find nothing, so code driven by this list must
// ask by index. It keeps a reference to the book, which must outlive it.
class Pages : public Vesk::Core::PageInfoProvider {
public:
    explicit Pages(Vesk::Core::Book const &book) : m_book(book)
    {
        for (unsigned int i = 0; i < kPages; ++i) {
            // The serialized form of the same position that the view's table holds for this page,
            // so that a position taken from the page list can be matched to a page of the view.
            boost::shared_ptr<std::string> text =
                boost::make_shared<std::string>(quorsdk::__SerializedPosition(pagePosition(i)).text());
            m_infos.push_back(boost::make_shared<PageInfo>(Vesk::Plugin::PositionQuor(i, text, 0, 0), i, ""));
        }
    }
    Vesk::Core::Book const &getBook() const override { return m_book; }
    boost::shared_ptr<PageInfo> getPageInfo(unsigned int index) const override
    {
        // An index past the end gives null rather than reading outside the vector.
        return index < m_infos.size() ? m_infos[index] : nullptr;
    }
    boost::shared_ptr<PageInfo> getPageInfoForPosition(Vesk::Types::Position const &) const override { return nullptr; }
    PageInfoList getPageInfosForLabel(std::string const &) const override { return PageInfoList(); }
    // Every page has the one size. The reference points into this object and is good only while it
    // lives.
    Dimension2D const &getPageDimension(unsigned int) const override { return m_dimension; }
    unsigned int getPageCount() const override { return kPages; }

private:
    Vesk::Core::Book const &m_book;
    std::vector<boost::shared_ptr<PageInfo>> m_infos;
    Dimension2D m_dimension{600, 800};
};

// A new bitmap per thumbnail, the previous one let go, as the document view's provider does.
class Bitmaps : public ThumbnailRenderer::BitmapProvider {
public:
    Vesk::Feature::NativeGraphicsContext *createBitmapContext(unsigned int width, unsigned int height) override
    {
        // The new context is created before reset frees the old one, so two exist for a moment.
        // The caller gets a plain pointer that stays valid until the next call; ownership remains
        // here.
        bitmap.reset(Vesk::Feature::NativeGraphicsContext::createBitmapGraphicsContext(width, height));
        return bitmap.get();
    }
    std::unique_ptr<Vesk::Feature::NativeGraphicsContext> bitmap;
};

// Paints the bound bitmap opaque on each render.
class PaintingView : public ScriptedRenderView {
public:
    using ScriptedRenderView::ScriptedRenderView;
    bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t, int32_t) override
    {
        // A null context or one of another kind leaves the member empty and the call reports
        // failure. The width and height are ignored, since painting fills the whole target.
        m_gc = std::dynamic_pointer_cast<quor::SkiaGC>(gc);
        return m_gc != nullptr;
    }
    bool setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &) override
    {
        // Lets go of the context whatever canvas is passed; calling it with null is how the direct
        // path unbinds a bitmap after drawing.
        m_gc.reset();
        return true;
    }
    quor::ResultCode renderRect(int32_t, const quor::Rectangle &, const quor::Rectangle &) override
    {
        // Drawing without a bound bitmap fails instead of passing silently, so a missed binding
        // stops the benchmark rather than making it look fast.
        if (!m_gc || !m_gc->getTarget()) return quor::kResultFailure;
        m_gc->getTarget()->drawColor(0xff3366cc);
        return quor::kResultSuccess;
    }

private:
    std::shared_ptr<quor::SkiaGC> m_gc;
};

std::vector<ScriptedPage> table()
{
    std::vector<ScriptedPage> out;
    for (unsigned int i = 0; i < kPages; ++i) out.push_back(ScriptedPage{pagePosition(i), pagePosition(i)});
    return out;
}

std::vector<unsigned int> order(bool shuffled)
{
    std::vector<unsigned int> out;
    for (unsigned int i = 0; i < kPages; ++i) out.push_back(i);
    // The seed is fixed and the generator is made anew on each call, so both benchmarks get the
    // same shuffled order within one build. The order may differ between standard libraries, as
    // the standard does not fix how shuffle uses the generator.
    if (shuffled) std::shuffle(out.begin(), out.end(), std::mt19937(78));
    return out;
}

void BM_ThumbnailRenderer(benchmark::State &state)
{
    quor_adapter_test::TextBook text("bench-thumbnails");
    if (!text.open(bookText())) return state.SkipWithError("the book does not open");
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    boost::shared_ptr<Pages> pages = boost::make_shared<Pages>(*book);
    Vesk::Core::ViewSettings settings;
    settings.setWidth(600);
    settings.setHeight(800);
    // Set by the factory below and owned by the renderer, so it may be used only after init has
    // succeeded and while the renderer lives.
    PaintingView *view = nullptr;
    ThumbnailRendererQuor renderer(book, settings, pages,
                                   [&](quorsdk::SharedPtr<quorsdk::IDigitalBook> const &sdk, quor::Settings const &) {
                                       std::unique_ptr<PaintingView> made(new PaintingView(table()));
                                       made->book = sdk;
                                       // Must be read before the move on the next line, which
                                       // empties the local pointer.
                                       view = made.get();
                                       return std::unique_ptr<Vesk::Plugin::RenderView>(std::move(made));
                                   });
    if (!renderer.init()) return state.SkipWithError("no renderer");
    std::vector<unsigned int> const pageOrder = order(state.range(0) != 0);
    Bitmaps bitmaps;
    for (auto _ : state) {
        // Each pass starts from a page the order does not begin next to.
        view->setCurrent(0);
        renderer.renderFirstPageOfSection(kPages - 1, kSize, bitmaps);
        for (unsigned int page : pageOrder)
            if (!renderer.renderImageAtPage(page, kSize, bitmaps)) return state.SkipWithError("not drawn");
    }
    // Each pass also draws the last section's page, 51 drawings in all, but counts 50; the direct
    // path counts the same way, so the rates stay comparable.
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ThumbnailRenderer)->ArgName("shuffled")->Arg(0)->Arg(1);

// One thumbnail on the view: the step or jump that the renderer would take, then the draw.
__attribute__((noinline)) bool viewThumbnail(PaintingView &view, Bitmaps &bitmaps,
                                             std::vector<quorsdk::Position> const &positions, long long &current,
                                             unsigned int page)
{
    // Stays true when the wanted page is already the current one, where no move is needed. The
    // current page is signed and wider than the page number, so the sums on either side of it
    // cannot wrap round at page 0.
    bool moved = true;
    if (current + 1 == page)
        moved = view.nextPage(1, true);
    else if (current - 1 == page)
        moved = view.previousPage(1, true);
    else if (current != page)
        moved = view.goToPosition(positions[page]);
    // Recorded even when the move failed; the loop over the order gives up on a false result, so a
    // wrong value is not carried on there.
    current = page;
    std::shared_ptr<quor::AbstractGC> gc(
        Vesk::Plugin::newSkiaGC(bitmaps.createBitmapContext(kSize.width, kSize.height)));
    // Evaluated left to right, so a failed move or a missing context stops before binding and
    // drawing.
    bool const drawn = moved && gc && view.setGraphicsContext(gc, int32_t(kSize.width), int32_t(kSize.height)) &&
                       view.renderRect(1, quor::Rectangle(0, 0, float(kSize.width), float(kSize.height)),
                                       quor::Rectangle()) == quor::kResultSuccess;
    // Runs on success and failure alike, so the view holds no context for a bitmap that the next
    // call will free.
    view.setRenderTarget(nullptr);
    return drawn;
}

void BM_ViewStepsAndJumps(benchmark::State &state)
{
    PaintingView view(table());
    std::vector<quorsdk::Position> positions;
    for (unsigned int i = 0; i < kPages; ++i) positions.push_back(pagePosition(i));
    std::vector<unsigned int> const pageOrder = order(state.range(0) != 0);
    Bitmaps bitmaps;
    for (auto _ : state) {
        // As the renderer's pass: the last section's first page, then the order.
        view.setCurrent(0);
        // The view is on the last page after this, and current says so, so the call below draws
        // without moving.
        view.goToSectionIndex(int32_t(kPages - 1));
        long long current = kPages - 1;
        viewThumbnail(view, bitmaps, positions, current, kPages - 1);
        // Forces a jump for the first page of the order, as neither -1 nor -3 can equal a page
        // number. With -1 here, page 0 would look like the next page and be reached by a step from
        // page 49. In page order the pass is then one jump and 49 steps.
        current = -2;
        for (unsigned int page : pageOrder)
            if (!viewThumbnail(view, bitmaps, positions, current, page)) return state.SkipWithError("not drawn");
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ViewStepsAndJumps)->ArgName("shuffled")->Arg(0)->Arg(1);

}  // namespace
