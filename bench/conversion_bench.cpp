// Converting a generated 500-page PDF into a new book end to end (engine, one section per
// page, the book saved to its database), in pages per second; beside the engine alone
// opening and measuring the file, and MuPDF called directly opening and measuring the same
// file in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BookFactory.h"
#include "ConversionEngineFactory.h"
#include "IDBStorage.h"
#include "PdfWriter.h"
#include "QuorOPFrameCreationTask.h"
#include "SilqInterfaces.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFPage.h"

namespace {

constexpr int kPages = 500;

// A private folder made for this run and removed with everything in it at exit.
struct RunFolder {
    std::filesystem::path path;
    RunFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "folimor-conv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

RunFolder &runFolder()
{
    static RunFolder folder;
    return folder;
}

// Small pages (a few filled rectangles each, sizes varying), so the file stays small.
const std::string &benchFile()
{
    static const std::string path = [] {
        pdftest::DocSpec spec;
        for (int i = 0; i < kPages; ++i) {
            pdftest::PageSpec page;
            page.mediaBox = {0, 0, 595.0f + (i % 7), 842.0f - (i % 5)};
            page.content = "0.2 0.3 0.6 rg 50 740 400 30 re f 0 0 0 rg 60 " + std::to_string(100 + i % 500) +
                           " 200 10 re f";
            spec.pages.push_back(page);
        }
        std::string file = (runFolder().path / "bench-500.pdf").string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string bytes = pdftest::makePdf(spec);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FSPDFWrapper::initializeLibrary();
        return file;
    }();
    return path;
}

void BM_ConvertPdfToNewBook(benchmark::State &state)
{
    const std::string &file = benchFile();
    int run = 0;
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
        quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
        const std::string name = "book" + std::to_string(run++);
        if (silq::ISilqObjectFactory::createStorage(runFolder().path.c_str(), name.c_str(),
                                                    silq::ISilqObjectFactory::kStorageDatabase, storage) != 0 ||
            silq::openDigitalBook(storage, book) != 0) {
            state.SkipWithError("no book");
            break;
        }
        state.ResumeTiming();

        boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
        quorconversion::ConversionEngineFactory::createEngine(file, quorconversion::kEnginePdf, engine);
        uint32_t count = 0;
        engine->getPageCount(count);
        tamsor::QuorOPFrameCreationTask task(engine, book, 0, count - 1, 0, false);
        const quorconversion::ConversionResult result = task.run();
        if (!result.ok()) {
            state.SkipWithError("conversion failed");
            break;
        }
        saved = book->save(0) == silq::kError_Success && saved;

        state.PauseTiming();
        book.reset();
        storage.reset();
        state.ResumeTiming();
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["saved"] = saved ? 1 : 0;
    state.counters["pdf_bytes"] = double(std::filesystem::file_size(file));
    quorsdk::BookFactory::terminate();
}
BENCHMARK(BM_ConvertPdfToNewBook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenMeasure_Engine(benchmark::State &state)
{
    const std::string &file = benchFile();
    for (auto _ : state) {
        boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
        quorconversion::ConversionEngineFactory::createEngine(file, quorconversion::kEnginePdf, engine);
        uint32_t count = 0;
        engine->getPageCount(count);
        float sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            float w = 0, h = 0;
            engine->getPageSize(i, w, h);
            sum += w + h;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenMeasure_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMeasure_MuPDF(benchmark::State &state)
{
    const std::string &file = benchFile();
    for (auto _ : state) {
        FSKitTestReference *ref = FSKitTest_ReferenceOpen(file.c_str());
        const int32_t count = FSKitTest_ReferencePageCount(ref);
        float sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            float w = 0, h = 0;
            FSKitTest_ReferencePageSize(ref, i, &w, &h);
            sum += w + h;
        }
        benchmark::DoNotOptimize(sum);
        FSKitTest_ReferenceClose(ref);
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenMeasure_MuPDF)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
