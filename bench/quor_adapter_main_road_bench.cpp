// A converted PDF book on the main road: its book database opened, a content viewer made
// over it and drawn by a plug-in host on a 600 x 800 pbuffer until the first frame is
// reported drawn (event 2), for a book of 5 pages and one of 500, beside the PDF layer
// rendering the same page at 600 x 800 in the same run. Then the 500-page book paged through
// to its last page: resident memory after the first frame and after the last page (counters
// in MB), which should stay within 100 MB of each other, the open reading only the page
// shown and its neighbours; growth_MB as read, trimmed_growth_MB once the C library has
// handed its free heap back (malloc_trim), which leaves what is still held. The paging runs
// with the program's fixed mmap threshold, so freed page-sized buffers leave the heap as they
// do in the program.
//
// The PDFs are written at run time (small pages: a tinted ground, an image and a shading) and
// converted once per process, outside the timed runs. Instructions of the opening thread's
// share (the database opened, the viewer made, the first page asked for; not the render
// thread's drawing): valgrind --tool=callgrind --toggle-collect='*startViewer*' with
// --benchmark_filter naming one open (five runs); of the PDF layer's render:
// --toggle-collect='*renderWithThePdfLayer*'.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/ViewSettings.h>

#include "BookFactory.h"
#include "ConvertedBook.h"
#include "GLBenchDisplay.h"
#include "HostPbufferContext.h"
#include "PdfWriter.h"
#include "TestTempDir.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

namespace {

using quor_adapter_test::pageViewSettings;
using quor_adapter_test::waitFor;

// Frames are polled often, so the open is timed to its frame.
std::chrono::microseconds const kPoll(200);

int const kWidth = 600;
int const kHeight = 800;

// Page n: a ground tinted by n, an image that moves with n and a shading.
std::string pagesPdf(int pages)
{
    pdftest::DocSpec doc;
    for (int n = 0; n < pages; ++n) {
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, 300, 400};
        page.withImage = true;
        page.withShading = true;
        float const tint = float(n % 7) / 7.0f;
        page.content = "1 " + pdftest::fmt(1 - tint) + " 0.5 rg 0 0 300 400 re f\n" + "q 80 0 0 80 " +
                       std::to_string(40 + n % 150) + " 160 cm /Im1 Do Q\n" + "q 30 30 240 90 re W n /Sh1 sh Q\n";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

// A converted book of that many pages, kept for the process.
struct Converted {
    explicit Converted(int pages) : dir("main-road-bench"), pdf(dir.file("book.pdf"))
    {
        ok = folimor_test::TempDir::write(pdf, pagesPdf(pages)) &&
             quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, pages, error);
        if (!ok && error.empty()) error = "the PDF cannot be written";
    }
    folimor_test::TempDir dir;
    std::string pdf;
    std::string error;
    bool ok = false;
};

Converted &converted(int pages)
{
    static std::map<int, std::unique_ptr<Converted>> books;
    std::unique_ptr<Converted> &book = books[pages];
    if (!book) {
        quorsdk::BookFactory::initialize();
        quor_adapter_test::registerAdapter();
        book.reset(new Converted(pages));
    }
    return *book;
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    int const read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The book opened from its database and shown on the pbuffer at its first page.
class OpenBook {
public:
    // False, with the reason, when a step fails or no frame comes.
    bool open(Converted &book, std::string &error)
    {
        if (!startViewer(book, error)) return false;
        if (!waitFor([&] { return m_log->drawn() > 0; }, kPoll)) {
            error = "no frame was drawn";
            return false;
        }
        return true;
    }
    // The next page, once a frame of it was drawn.
    bool next()
    {
        int const drawn = m_log->drawn();
        return m_host->getNavigationHandler()->gotoNextPage() &&
               waitFor([&] { return m_log->drawn() > drawn; }, kPoll);
    }
    ~OpenBook()
    {
        if (m_host) m_host->stop();
        m_host.reset();
        m_book.close();
    }

private:
    // Opens the database, makes the viewer on the pbuffer and asks for the first page. Out of
    // line, so that callgrind can count it alone.
    __attribute__((noinline)) bool startViewer(Converted &book, std::string &error)
    {
        if (!m_book.open(book.dir.path(), error)) return false;
        m_host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(
            m_book.framework->createContentViewer(pageViewSettings(kWidth, kHeight)));
        if (!m_host || !m_host->getNavigationHandler()) {
            error = "no content viewer";
            return false;
        }
        m_host->getEventHandler().lock()->registerListener(Vesk::Core::Event::eFrameDrawn, m_log);
        m_host->setGLContext(m_context);
        if (!m_host->getNavigationHandler()->gotoFirstPage()) {
            error = "the first page cannot be shown";
            return false;
        }
        return true;
    }

    quor_adapter_test::ConvertedBook m_book;
    boost::shared_ptr<Vesk::Core::PluginHost> m_host;
    boost::shared_ptr<folimor_test::HostPbufferContext> m_context =
        boost::make_shared<folimor_test::HostPbufferContext>(kWidth, kHeight);
    boost::shared_ptr<quor_adapter_test::FrameLog> m_log = boost::make_shared<quor_adapter_test::FrameLog>();
};

void BM_OpenToTheFirstFrame(benchmark::State &state)
{
    if (!folimor_test::glBenchAvailable(state)) return;
    Converted &book = converted(int(state.range(0)));
    if (!book.ok) {
        state.SkipWithError(book.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        std::unique_ptr<OpenBook> open(new OpenBook);
        std::string error;
        if (!open->open(book, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_OpenToTheFirstFrame)->ArgName("pages")->Arg(5)->Arg(500)->UseManualTime()->Iterations(5)->Unit(
    benchmark::kMillisecond);

// The page at 600 x 800 into the pixels; false when the PDF layer cannot render it. Out of
// line, so that callgrind can count it alone.
__attribute__((noinline)) bool renderWithThePdfLayer(FSPDFWrapper::IPDFPage &page, std::vector<uint8_t> &pixels)
{
    FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
    FSPDFWrapper::PageRenderOptions options;
    float width = 0, height = 0;
    page.getSize(width, height);
    options.scale = float(kWidth) / width;
    std::shared_ptr<FSPDFWrapper::IRenderedPageImage> image;
    page.createRenderedPageImage(status, options, image);
    if (status != FSPDFWrapper::PDF_SUCCESS || !image) return false;
    image->setPixels(pixels.data());
    page.render(status, image);
    image->setPixels(nullptr);
    return status == FSPDFWrapper::PDF_SUCCESS;
}

// The PDF layer's render of the book's first page at 600 x 800 into a buffer of its own.
void BM_PdfLayerRendersThePage(benchmark::State &state)
{
    Converted &book = converted(int(state.range(0)));
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document = FSPDFWrapper::createPDFDocument(book.pdf);
    std::shared_ptr<FSPDFWrapper::IPDFPage> page = document ? document->getPage(0) : nullptr;
    if (!page) {
        state.SkipWithError("the PDF layer cannot open the page");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        if (!renderWithThePdfLayer(*page, pixels)) {
            state.SkipWithError("the PDF layer cannot render the page");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PdfLayerRendersThePage)->ArgName("pages")->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);

// Every page of the book in turn, each until a frame of it was drawn.
void BM_PagingThroughTheBook(benchmark::State &state)
{
    if (!folimor_test::glBenchAvailable(state)) return;
    int const pages = int(state.range(0));
    Converted &book = converted(pages);
    if (!book.ok) {
        state.SkipWithError(book.error.c_str());
        return;
    }
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    for (auto _ : state) {
        OpenBook open;
        std::string error;
        if (!open.open(book, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        double const first = residentMegabytes();
        malloc_trim(0);
        double const trimmedFirst = residentMegabytes();
        for (int page = 1; page < pages; ++page)
            if (!open.next()) {
                state.SkipWithError(("page " + std::to_string(page) + " was not drawn").c_str());
                return;
            }
        double const last = residentMegabytes();
        malloc_trim(0);
        double const trimmedLast = residentMegabytes();
        state.counters["rss_first_MB"] = first;
        state.counters["rss_last_MB"] = last;
        state.counters["growth_MB"] = last - first;
        state.counters["trimmed_growth_MB"] = trimmedLast - trimmedFirst;
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_PagingThroughTheBook)->ArgName("pages")->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
