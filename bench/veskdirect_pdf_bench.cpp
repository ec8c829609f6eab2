// The page list's thumbnails of a converted PDF book, the program's own case: 50 Letter pages
// of text with an image, a shading and a form each, imported as the program imports a PDF,
// fitted into 190 x 190 through quordoc::ThumbnailRenderer beside the adapter's own renderer
// drawing the same pages at the same sizes into bare bitmaps, in one run. The target: the
// library's renderer within 1.1 times the bare one. Beside them, large thumbnails fitted into
// 1000 x 1300 through the library's renderer and the PDF layer rendering the same pages at the
// same sizes.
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
#include "SilqInterfaces.h"
#include "SilqWorkspaceBook.h"
#include "TestTempDir.h"
#include "TextPagesPdf.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

namespace {

constexpr unsigned int kPages = 50;

struct ConvertedBook {
    ConvertedBook()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("USERPROFILE", user.path().c_str(), 1);
        app.reset(new QApplication(argc, argv));
        folimor_test::TempDir::write(pdf, bench_pdf::textPagesPdf(int(kPages), 45, 15, true));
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
    const std::string pdf = user.file("pages.pdf");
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

constexpr unsigned int kLargePages = 5;
constexpr unsigned int kLargeWidth = 1000, kLargeHeight = 1300;

// Large thumbnails of the first pages, as a page shown large asks for them.
void BM_LargeThumbnailImageOfSize(benchmark::State& state)
{
    ConvertedBook& b = converted();
    if (b.renderer->pageCount() < kPages) {
        state.SkipWithError("the book was not converted");
        return;
    }
    for (unsigned int page = 0; page < kLargePages; ++page)
        b.renderer->thumbnailImageOfSize(kLargeWidth, kLargeHeight, page);
    for (auto _ : state)
        for (unsigned int page = 0; page < kLargePages; ++page)
            benchmark::DoNotOptimize(b.renderer->thumbnailImageOfSize(kLargeWidth, kLargeHeight, page));
}
BENCHMARK(BM_LargeThumbnailImageOfSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();

// The PDF layer rendering the same pages at the large thumbnails' sizes into bitmaps of its own.
void BM_PdfLayerRenderAtLargeThumbnailSize(benchmark::State& state)
{
    ConvertedBook& b = converted();
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document = FSPDFWrapper::createPDFDocument(b.pdf);
    if (!document || b.renderer->pageCount() < kPages) {
        state.SkipWithError("the book was not converted");
        return;
    }
    std::vector<QSize> sizes;
    for (unsigned int page = 0; page < kLargePages; ++page)
        sizes.push_back(b.renderer->thumbnailImageOfSize(kLargeWidth, kLargeHeight, page).size());
    std::vector<uint8_t> pixels;
    for (auto _ : state)
        for (unsigned int page = 0; page < kLargePages; ++page) {
            std::shared_ptr<FSPDFWrapper::IPDFPage> pdfPage = document->getPage(page);
            FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
            FSPDFWrapper::PageRenderOptions options;
            options.targetWidth = sizes[page].width();
            options.targetHeight = sizes[page].height();
            std::shared_ptr<FSPDFWrapper::IRenderedPageImage> image;
            if (pdfPage) pdfPage->createRenderedPageImage(status, options, image);
            if (!image || status != FSPDFWrapper::PDF_SUCCESS) {
                state.SkipWithError("the PDF layer made no image");
                return;
            }
            pixels.resize(size_t(image->getWidth()) * size_t(image->getHeight()) * 4);
            image->setPixels(pixels.data());
            pdfPage->render(status, image, sizes[page].width(), sizes[page].height());
            image->setPixels(nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
}
BENCHMARK(BM_PdfLayerRenderAtLargeThumbnailSize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly();

} // namespace
