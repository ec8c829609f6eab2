// Opening, measuring and rendering a generated 500-page PDF through the PDF
// layer, each beside MuPDF called directly on the same file in the same run; four
// pages rendered one after another beside the same four on four threads; opening
// and measuring flat documents of 10,000 and 40,000 pages.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "PdfWriter.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

using namespace FSPDFWrapper;

namespace {

constexpr int kPages = 500;

// A page of body text with a heading, a few rules and a shaded box.
std::string pageContent(int n) {
  std::string c = "0.2 0.3 0.6 rg 50 740 512 30 re f\n";
  c += "BT /F1 20 Tf 1 1 1 rg 60 748 Td (Chapter page " + std::to_string(n + 1) + ") Tj ET\n";
  c += "BT /F1 10 Tf 0 0 0 rg 60 715 Td 13 TL\n";
  for (int line = 0; line < 48; ++line)
    c += "(The quick brown fox jumps over the lazy dog while the page " + std::to_string(n + 1) +
         " keeps on going line " + std::to_string(line) + ".) '\n";
  c += "ET\n0.5 w 0 0 0 RG 60 80 m 552 80 l S 60 76 m 552 76 l S\n";
  c += "q 400 100 150 60 re W n /Sh1 sh Q\n";
  return c;
}

// A private folder made for this run and removed with everything in it at exit.
struct RunFolder {
  std::filesystem::path path;
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folimor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const std::string& benchFile() {
  static RunFolder folder;
  static const std::string path = [] {
    pdftest::DocSpec d;
    for (int i = 0; i < kPages; ++i) {
      pdftest::PageSpec p;
      p.content = pageContent(i);
      p.withShading = true;
      d.pages.push_back(p);
    }
    std::string file = (folder.path / "bench-500.pdf").string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string bytes = pdftest::makePdf(d);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    initializeLibrary();
    return file;
  }();
  return path;
}

// Renders the page at the scale into pixels sized to it.
PDFError renderPage(IPDFPage& page, float scale, std::vector<uint8_t>& pixels) {
  PDFError status;
  std::shared_ptr<IRenderedPageImage> image;
  PageRenderOptions options;
  options.scale = scale;
  page.createRenderedPageImage(status, options, image);
  if (status != PDF_SUCCESS)
    return status;
  pixels.resize(static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * 4);
  image->setPixels(pixels.data());
  page.render(status, image);
  return status;
}

void BM_OpenCountSizes_Layer(benchmark::State& state) {
  const std::string& file = benchFile();
  for (auto _ : state) {
    auto doc = createPDFDocument(file);
    int32_t n = doc->countPages();
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      float w, h;
      doc->getPage(static_cast<uint32_t>(i))->getSize(w, h);
      sum += w + h;
    }
    benchmark::DoNotOptimize(sum);
    if (n != kPages)
      state.SkipWithError("wrong page count");
  }
}
BENCHMARK(BM_OpenCountSizes_Layer)->Unit(benchmark::kMillisecond);

void BM_OpenCountSizes_MuPDF(benchmark::State& state) {
  const std::string& file = benchFile();
  for (auto _ : state) {
    FSKitTestReference* ref = FSKitTest_ReferenceOpen(file.c_str());
    int32_t n = FSKitTest_ReferencePageCount(ref);
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      float w, h;
      FSKitTest_ReferencePageSize(ref, i, &w, &h);
      sum += w + h;
    }
    benchmark::DoNotOptimize(sum);
    FSKitTest_ReferenceClose(ref);
    if (n != kPages)
      state.SkipWithError("wrong page count");
  }
}
BENCHMARK(BM_OpenCountSizes_MuPDF)->Unit(benchmark::kMillisecond);

// A flat page tree of many small pages (one text line each), written once
// per page count into the run's folder.
const std::string& manyPagesFile(int pages) {
  static RunFolder folder;
  static std::map<int, std::string> files;
  auto it = files.find(pages);
  if (it != files.end())
    return it->second;
  std::string file = (folder.path / ("bench-flat-" + std::to_string(pages) + ".pdf")).string();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<int> widths;
  for (int i = 0; i < pages; ++i)
    widths.push_back(300 + i % 300);
  std::string bytes = pdftest::makePdf(pdftest::widthPages(widths));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  initializeLibrary();
  return files.emplace(pages, file).first->second;
}

// Opening a document and measuring every page: lookups by index must not
// walk the page tree each time, or this grows with the square of the pages.
void BM_OpenCountSizesManyPages_Layer(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& file = manyPagesFile(pages);
  for (auto _ : state) {
    auto doc = createPDFDocument(file);
    int32_t n = doc->countPages();
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      float w, h;
      doc->getPage(static_cast<uint32_t>(i))->getSize(w, h);
      sum += w + h;
    }
    benchmark::DoNotOptimize(sum);
    if (n != pages)
      state.SkipWithError("wrong page count");
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * pages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCountSizesManyPages_Layer)->ArgName("pages")->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Render time per page at the given dpi; each iteration fetches and renders
// the next page, so pages are parsed anew as they would be when paging.
void BM_RenderPage_Layer(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 72.0f;
  auto doc = createPDFDocument(benchFile());
  std::vector<uint8_t> pixels;
  uint32_t index = 0;
  for (auto _ : state) {
    if (renderPage(*doc->getPage(index), scale, pixels) != PDF_SUCCESS)
      state.SkipWithError("render failed");
    index = (index + 1) % kPages;
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderPage_Layer)->Arg(72)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_RenderPage_MuPDF(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 72.0f;
  FSKitTestReference* ref = FSKitTest_ReferenceOpen(benchFile().c_str());
  int32_t index = 0;
  for (auto _ : state) {
    int32_t w = 0, h = 0;
    if (FSKitTest_ReferenceRenderPage(ref, index, scale, &w, &h) != 0)
      state.SkipWithError("render failed");
    index = (index + 1) % kPages;
  }
  FSKitTest_ReferenceClose(ref);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderPage_MuPDF)->Arg(72)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

// Four pages of one document at 150 dpi: one thread after another, then four
// threads at once (wall time per round of four pages).
// Renders the four pages given by page(i) at 150 dpi, one after another (threads 1) or
// each on its own thread (threads 4); false when one fails.
template <typename PageOf>
bool renderFour(int threads, PageOf page, std::vector<std::vector<uint8_t>>& pixels) {
  std::atomic<bool> ok{true};
  auto renderOne = [&](uint32_t i) {
    if (renderPage(*page(i), 150.0f / 72.0f, pixels[i]) != PDF_SUCCESS)
      ok = false;
  };
  if (threads == 1) {
    for (uint32_t i = 0; i < 4; ++i)
      renderOne(i);
  } else {
    std::vector<std::thread> running;
    for (uint32_t i = 0; i < 4; ++i)
      running.emplace_back(renderOne, i);
    for (auto& t : running)
      t.join();
  }
  return ok;
}

// Four pages of one document fetched and rendered (wall time per round of four pages).
void BM_FourPages(benchmark::State& state) {
  auto doc = createPDFDocument(benchFile());
  std::vector<std::vector<uint8_t>> pixels(4);
  for (auto _ : state)
    if (!renderFour(static_cast<int>(state.range(0)), [&](uint32_t i) { return doc->getPage(i); }, pixels))
      state.SkipWithError("render failed");
}
BENCHMARK(BM_FourPages)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same four pages held and parsed beforehand: rendering alone.
void BM_FourParsedPages(benchmark::State& state) {
  auto doc = createPDFDocument(benchFile());
  std::vector<std::shared_ptr<IPDFPage>> pages;
  for (uint32_t i = 0; i < 4; ++i) {
    pages.push_back(doc->getPage(i));
    PDFError status;
    pages.back()->parse(status);
  }
  std::vector<std::vector<uint8_t>> pixels(4);
  for (auto _ : state)
    if (!renderFour(static_cast<int>(state.range(0)), [&](uint32_t i) { return pages[i]; }, pixels))
      state.SkipWithError("render failed");
}
BENCHMARK(BM_FourParsedPages)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
