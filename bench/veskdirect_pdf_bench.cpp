// The page list's thumbnails of a converted PDF book, the program's own case: 50 Letter pages
// of text with an image, a shading and a form each, imported as the program imports a PDF,
// fitted into 190 x 190 through quordoc::ThumbnailRenderer beside the adapter's own renderer
// drawing the same pages at the same sizes into bare bitmaps, in one run. The target: the
// library's renderer within 1.1 times the bare one.
#include "ThumbnailPasses.h"

#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/ViewSettings.h>

#include <QApplication>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <cstdlib>
#include <memory>
#include <string>

#include "BookFactory.h"
#include "ConversionWorkflow.h"
#include "IWorkspace.h"
#include "PdfWriter.h"
#include "SilqInterfaces.h"
#include "SilqWorkspaceBook.h"
#include "TestTempDir.h"

namespace {

constexpr unsigned int kPages = 50;

struct ConvertedBook {
    ConvertedBook()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("USERPROFILE", user.path().c_str(), 1);
        app.reset(new QApplication(argc, argv));
        pdftest::DocSpec doc;
        for (unsigned int i = 0; i < kPages; ++i) {
            pdftest::PageSpec page;
            for (int line = 0; line < 45; ++line)
                page.content += "BT /F1 11 Tf 56 " + std::to_string(740 - line * 15) + " Td (Page " +
                                std::to_string(i + 1) + " line " + std::to_string(line) +
                                ": the quick brown fox jumps over the lazy dog) Tj ET\n";
            page.content += "q 200 0 0 120 56 60 cm /Im1 Do Q /Sh1 sh q 3 0 0 3 300 40 cm /Fm1 Do Q";
            page.withImage = page.withShading = page.withForm = true;
            doc.pages.push_back(page);
        }
        const std::string pdf = user.file("pages.pdf");
        folimor_test::TempDir::write(pdf, pdftest::makePdf(doc));
        tomecore::createWorkspace(workspace);
        tomecore::ConversionWorkflow().convert(quorsdk::SharedPtr<tomecore::EventDispatcher>(), workspace, pdf, 0,
                                               false);
        quorsdk::SharedPtr<silq::ISilqDigitalBook> converted = tomecore::getDigitalBook(workspace);
        boost::any handle = converted->getBook();
        renderer = boost::make_shared<quordoc::ThumbnailRenderer>();
        renderer->initBook(".\\plugins", "res-win.dat", handle, boost::make_shared<Vesk::Core::ViewSettings>());
        boost::any again = converted->getBook();
        book = Vesk::Core::BookFactory::getInstance().openBook(again);
        bare = book->createThumbnailRenderer(boost::make_shared<Vesk::Core::ViewSettings>(),
                                             book->createPageInfoProvider());
    }

    ~ConvertedBook()
    {
        bare.reset();
        book.reset();
        renderer.reset();
        if (workspace) {
            const std::string path = workspace->getPath();
            workspace.reset();
            boost::filesystem::remove_all(path);
        }
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    folimor_test::TempDir user{"veskdirect-pdf-bench"};
    int argc = 1;
    char name[24] = "veskdirect_pdf_bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    boost::shared_ptr<tomecore::IWorkspace> workspace;
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer;
    boost::shared_ptr<Vesk::Core::Book> book;
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> bare;
};

ConvertedBook& converted()
{
    static ConvertedBook b;
    return b;
}

void BM_ThumbnailImageOfSize(benchmark::State& state)
{
    ConvertedBook& b = converted();
    if (b.renderer->pageCount() < kPages) {
        state.SkipWithError("the book was not converted");
        return;
    }
    // Each page once before the timing, as the bare renders get it from their sizes.
    thumbnail_bench::fittedSizes(*b.renderer, kPages);
    for (auto _ : state)
        thumbnail_bench::thumbnailPass(*b.renderer, kPages);
}
BENCHMARK(BM_ThumbnailImageOfSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();

// The same fitted sizes, computed outside the timing, and each page once before it.
void BM_BareRenderFirstPageOfSection(benchmark::State& state)
{
    ConvertedBook& b = converted();
    if (!b.bare || b.bare->getPageCount() < kPages) {
        state.SkipWithError("the book was not converted");
        return;
    }
    std::vector<Vesk::Types::Dimension2D> const sizes = thumbnail_bench::fittedSizes(*b.renderer, kPages);
    thumbnail_bench::barePass(*b.bare, sizes);
    for (auto _ : state)
        thumbnail_bench::barePass(*b.bare, sizes);
}
BENCHMARK(BM_BareRenderFirstPageOfSection)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();

} // namespace
