// 50 page thumbnails fitted into 190 x 190 through quordoc::ThumbnailRenderer (what the page
// list asks for) beside the book's own renderer drawing the same pages at the same sizes into
// a bare bitmap, in one run, on the widget tests' harness book (its renderer only fills the
// bitmap, so what the library adds shows). The target: the library's renderer within 1.1
// times the bare one. veskdirect_pdf_bench does the same on a converted PDF book.
#include "E2EBook.h"
#include "ThumbnailPasses.h"

#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/ViewSettings.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

constexpr unsigned int kPages = 50;

struct Harness {
    Harness()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app.reset(new QApplication(argc, argv));
        document = boost::make_shared<veskdirect_e2e::Document>();
        document->pages = kPages;
        // Pages of A4 proportions and a few landscape ones.
        for (unsigned int page = 0; page < kPages; ++page)
            document->sizes.push_back(page % 7 == 3 ? Vesk::Types::Dimension2D(1123, 794)
                                                    : Vesk::Types::Dimension2D(794, 1123));
        boost::any handle = document;
        renderer.reset(new quordoc::ThumbnailRenderer());
        renderer->initBook(".\\plugins", "res-win.dat", handle, boost::make_shared<Vesk::Core::ViewSettings>());
        boost::any again = document;
        book = Vesk::Core::BookFactory::getInstance().openBook(again);
        bare = book->createThumbnailRenderer(boost::make_shared<Vesk::Core::ViewSettings>(),
                                             book->createPageInfoProvider());
    }

    int argc = 1;
    char name[20] = "veskdirect_bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    boost::shared_ptr<veskdirect_e2e::Document> document;
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer;
    boost::shared_ptr<Vesk::Core::Book> book;
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> bare;
};

Harness& harness()
{
    static Harness h;
    return h;
}

void BM_ThumbnailImageOfSize(benchmark::State& state)
{
    Harness& h = harness();
    // Each page once before the timing, as the bare renders get it from their sizes.
    thumbnail_bench::fittedSizes(*h.renderer, kPages);
    for (auto _ : state)
        thumbnail_bench::thumbnailPass(*h.renderer, kPages);
}
BENCHMARK(BM_ThumbnailImageOfSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly();

// The same fitted sizes, computed outside the timing, and each page once before it.
void BM_BareRenderFirstPageOfSection(benchmark::State& state)
{
    Harness& h = harness();
    std::vector<Vesk::Types::Dimension2D> const sizes = thumbnail_bench::fittedSizes(*h.renderer, kPages);
    thumbnail_bench::barePass(*h.bare, sizes);
    for (auto _ : state)
        thumbnail_bench::barePass(*h.bare, sizes);
}
BENCHMARK(BM_BareRenderFirstPageOfSection)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly();

} // namespace
