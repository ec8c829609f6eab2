// The editor's page list: from the controller's creation to the first eleven thumbnails in
// the list (rendered on the loader thread and passed through the memory cache), against
// eleven direct renders of the same pages at the same size; and the same first eleven for
// a reopened project, whose thumbnails come from the cache folder, against the first load.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <QApplication>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "AppContext.h"
#include "BookFactory.h"
#include "DiskCacheManager.h"
#include "IPageManagerView.h"
#include "LRUCacheManager.h"
#include "PageManagerController.h"
#include <quordoc/ThumbnailRenderer.h>

#include "ConversionWorkflow.h"
#include "TextPagesPdf.h"
#include "QtEventDispatcher.h"
#include "QtTomePlatform.h"
#include "ResourceManager.h"
#include "SilqWorkspaceBook.h"
#include "TestTempDir.h"
#include "ThumbnailResourceFactory.h"
#include "ThumbnailSerializer.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

const int kPages = 40;
const int kFirst = 11;
typedef IResourceManager<int, IImageData> Pipeline;

class CountingView : public IPageManagerView {
public:
    void show() override {}
    void hide() override {}
    bool close() override { return true; }
    void setVisible(bool) override {}
    void populate(int) override {}
    void setThumbnail(int aIndex, const boost::shared_ptr<IImageData> &aImage) override
    {
        if (aImage && aIndex < kFirst) shown.insert(aIndex);
    }
    void clearThumbnail(int) override {}
    void setCurrentPage(int) override {}
    void getVisibleRange(int &aFirst, int &aLast) override
    {
        aFirst = 0;
        aLast = kFirst - 1;
    }
    void getSelectedRange(int &, int &, int &) override {}
    void moveItem(int, int) override {}
    void relabel(int, int) override {}
    void removeItem(int) override {}
    void insertItem(int) override {}
    std::set<int> shown;
};

class ViewPlatform : public tomeqt::QtTomePlatform {
public:
    boost::shared_ptr<IPageManagerView> createPageManagerView(const boost::shared_ptr<AppContext> &) override
    {
        view.reset(new CountingView);
        return view;
    }
    boost::shared_ptr<CountingView> view;
};

// Counts the thumbnails actually rendered.
class CountingFactory : public IResourceFactory<int, IImageData> {
public:
    explicit CountingFactory(boost::shared_ptr<IResourceFactory<int, IImageData>> aInner) : fInner(aInner) {}
    boost::shared_ptr<IImageData> create(const int &aKey) override
    {
        ++renders;
        return fInner->create(aKey);
    }
    void refresh() override { fInner->refresh(); }
    static std::atomic<int> renders;

private:
    boost::shared_ptr<IResourceFactory<int, IImageData>> fInner;
};
std::atomic<int> CountingFactory::renders{0};

// A project of kPages text pages with an image, a shading and a form on each.
struct Project {
    Project()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("USERPROFILE", user.path().c_str(), 1);
        app.reset(new QApplication(argc, argv));
        // The PDF converted into the project, as an import does.
        const std::string pdf = user.file("pages.pdf");
        folimor_test::TempDir::write(pdf, bench_pdf::textPagesPdf(kPages, 45, 15, true));
        createWorkspace(workspace);
        tomecore::ConversionWorkflow().convert(SharedPtr<EventDispatcher>(), workspace, pdf, 0, false);
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
        renderer = boost::make_shared<quordoc::ThumbnailRenderer>();
        boost::any source = book->getBook();
        renderer->initBook(".\\plugins", "res-win.dat", source, {});
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new ViewPlatform);
        context.reset(new AppContext(platform, dispatcher, boost::shared_ptr<metrics::MetricManager>(),
                                     boost::shared_ptr<IAppData>()));
        context->setWorkspace(workspace);
    }

    ~Project()
    {
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        renderer.reset();
        if (workspace) {
            const std::string path = workspace->getPath();
            workspace.reset();
            boost::filesystem::remove_all(path);
        }
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    // The editor's pipeline: memory tier over disk tier, the factory rendering pages.
    boost::shared_ptr<Pipeline> pipeline()
    {
        boost::shared_ptr<ResourceManager<int, IImageData>> resources(new ResourceManager<int, IImageData>());
        boost::shared_ptr<IResourceFactory<int, IImageData>> factory(
            new ThumbnailResourceFactory(renderer, getDigitalBook(workspace)));
        resources->setResourceFactory(boost::shared_ptr<IResourceFactory<int, IImageData>>(new CountingFactory(factory)));
        boost::shared_ptr<ISerializer<int, IImageData>> serializer(new ThumbnailSerializer(context));
        boost::shared_ptr<LRUCacheManager<int, IImageData>> memory(new LRUCacheManager<int, IImageData>(150, 180));
        boost::shared_ptr<ICacheManager<int, IImageData>> disk(new DiskCacheManager<int, IImageData>(1000, serializer));
        memory->setSecondaryCache(disk);
        resources->setCacheManager(memory);
        return resources;
    }

    // Creates the controller and returns once the list shows the first eleven thumbnails;
    // aFirstMs gains the time until the first one was shown.
    boost::shared_ptr<PageManagerController> showEditor(const boost::shared_ptr<Pipeline> &aPipeline, double &aFirstMs)
    {
        const auto start = std::chrono::steady_clock::now();
        boost::shared_ptr<PageManagerController> controller(new PageManagerController(context, aPipeline, kPages));
        bool first = false;
        // Idle between events, as the UI thread is.
        while (platform->view->shown.size() < std::size_t(kFirst)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!first && !platform->view->shown.empty()) {
                first = true;
                aFirstMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
        }
        return controller;
    }

    std::string cacheFolder()
    {
        std::string folder;
        workspace->getCacheFolder(folder);
        return folder;
    }
    std::size_t cachedFiles()
    {
        std::size_t n = 0;
        boost::system::error_code ec;
        for (boost::filesystem::directory_iterator it(cacheFolder(), ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }

    folimor_test::TempDir user{"pagelist-bench"};
    int argc = 1;
    char name[16] = "pagelist_bench";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer;
    boost::shared_ptr<IWorkspace> workspace;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<ViewPlatform> platform;
    boost::shared_ptr<AppContext> context;
};

Project &project()
{
    static Project p;
    return p;
}

void BM_DirectRenders(benchmark::State &state)
{
    Project &p = project();
    for (auto _ : state)
        for (int i = 0; i < kFirst; ++i)
            benchmark::DoNotOptimize(p.renderer->thumbnailImageOfSize(190, 190, unsigned(i)));
}
BENCHMARK(BM_DirectRenders)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opens the editor on a new pipeline each iteration, timing only the opening; with
// aClearCache the cache folder is emptied first.
void measureEditorOpens(benchmark::State &state, Project &p, bool aClearCache)
{
    int renders = 0;
    double firstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (aClearCache) p.workspace->clearCache();
        boost::shared_ptr<Pipeline> pipeline = p.pipeline();
        const int before = CountingFactory::renders;
        state.ResumeTiming();
        boost::shared_ptr<PageManagerController> controller = p.showEditor(pipeline, firstMs);
        state.PauseTiming();
        renders += CountingFactory::renders - before;
        controller.reset();
        pipeline.reset();
        state.ResumeTiming();
    }
    state.counters["renders"] = benchmark::Counter(renders, benchmark::Counter::kAvgIterations);
    state.counters["first_ms"] = benchmark::Counter(firstMs, benchmark::Counter::kAvgIterations);
}

// A new project: an empty cache folder, so every thumbnail is rendered.
void BM_EditorFirstLoad(benchmark::State &state)
{
    Project &p = project();
    measureEditorOpens(state, p, true);
}
BENCHMARK(BM_EditorFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reopened project: the first load wrote the thumbnails; a new pipeline (empty memory
// tier) reads them back from the cache folder.
void BM_EditorReopened(benchmark::State &state)
{
    Project &p = project();
    p.workspace->clearCache();
    {
        boost::shared_ptr<Pipeline> pipeline = p.pipeline();
        double ignored = 0;
        boost::shared_ptr<PageManagerController> controller = p.showEditor(pipeline, ignored);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (p.cachedFiles() < std::size_t(2 * kFirst - 1) && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    measureEditorOpens(state, p, false);
}
BENCHMARK(BM_EditorReopened)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
