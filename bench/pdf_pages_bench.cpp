// FoxitPDFPage::render of a text page at scale 1.5 (918 x 1188 pixels, a new bitmap image
// each time) beside the PDF layer rendering the same page at the same scale into a plain
// buffer: one reused, and one newly allocated for each render.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "PdfWriter.h"
#include "SimpleIStream.h"
#include "interface/Composition.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"
#include "render/graphics/svg/FoxitPDFWrapper.h"
#include "services/Services.h"

namespace {

// A page of body text with a heading and a rule.
const std::string &textPage()
{
    // Built once on first use, so the benchmarks here render identical bytes and do not time the
    // generation.
    static const std::string pdf = [] {
        std::string c = "0.2 0.3 0.6 rg 50 740 512 30 re f\n";
        c += "BT /F1 20 Tf 1 1 1 rg 60 748 Td (Chapter one) Tj ET\n";
        c += "BT /F1 10 Tf 0 0 0 rg 60 715 Td 13 TL\n";
        // The ' operator moves down by the leading of 13 before showing its text. The first line
        // therefore sits at 715 - 13 = 702 and the 48th at 715 - 624 = 91, just above the rule at
        // 80.
        for (int line = 0; line < 48; ++line)
            c += "(The quick brown fox jumps over the lazy dog while the page keeps on going, line " +
                 std::to_string(line) + ".) '\n";
        c += "ET\n0.5 w 0 0 0 RG 60 80 m 552 80 l S\n";
        return pdftest::onePage(612, 792, c);
    }();
    return pdf;
}

quorsdk::SharedPtr<quorsdk::__ISimpleIStream> sdkStream(const std::string &bytes)
{
    return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

void BM_FoxitPDFPageRender(benchmark::State &state)
{
    // Held in a local for the whole function and declared before the document and page, so it is
    // released after them.
    auto root = quor::installCompositionRoot();
    auto doc = std::make_shared<quor::FoxitPDFDoc>(sdkStream(textPage()));
    std::shared_ptr<quor::PDFPage> page;
    doc->getPage(page, 0, doc);
    if (!page) {
        state.SkipWithError("no page");
        return;
    }
    for (auto _ : state) {
        // The page is fetched before the loop, so opening the document is not timed. The image
        // goes out of scope at the end of each pass, so releasing it is part of the measured time.
        auto image = page->render(1.5f, 0, 0, 0, 0, page);
        if (!image) {
            // SkipWithError does not leave the loop by itself, so the break is needed to avoid
            // using a null image.
            state.SkipWithError("no image");
            break;
        }
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_FoxitPDFPageRender)->Unit(benchmark::kMillisecond);

// The layer over the same bytes through the same input stream.
void layerRender(benchmark::State &state, bool freshBuffer)
{
    auto document = FSPDFWrapper::createPDFDocument(std::make_shared<quor::FPInputStream>(sdkStream(textPage())));
    std::shared_ptr<FSPDFWrapper::IPDFPage> page = document->getPage(0);
    FSPDFWrapper::PageRenderOptions options;
    options.scale = 1.5f;
    options.clipWidth = 612;
    options.clipHeight = 792;
    options.bitmapFormat = 1;
    // The clip of 612 x 792 at scale 1.5 gives 918 x 1188 pixels, or 4,362,336 bytes at four per
    // pixel. setPixels receives only a pointer, so a larger scale or clip needs a larger buffer
    // here.
    std::vector<uint8_t> reused(size_t(918) * 1188 * 4);
    for (auto _ : state) {
        FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
        std::shared_ptr<FSPDFWrapper::IRenderedPageImage> image;
        page->createRenderedPageImage(status, options, image);
        std::unique_ptr<uint8_t[]> fresh;
        // Plain new[] leaves the bytes uninitialised, so this variant adds the cost of allocating
        // and first touching the memory but not of a separate clearing pass. The buffer is freed
        // at the end of each iteration, inside the timing.
        if (freshBuffer) fresh.reset(new uint8_t[size_t(image->getWidth()) * size_t(image->getHeight()) * 4]);
        image->setPixels(freshBuffer ? fresh.get() : reused.data());
        page->render(status, image);
        if (status != FSPDFWrapper::PDF_SUCCESS) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(image->getPixels());
    }
}

void BM_LayerRenderIntoReusedBuffer(benchmark::State &state) { layerRender(state, false); }
BENCHMARK(BM_LayerRenderIntoReusedBuffer)->Unit(benchmark::kMillisecond);

void BM_LayerRenderIntoNewBuffer(benchmark::State &state) { layerRender(state, true); }
BENCHMARK(BM_LayerRenderIntoNewBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
