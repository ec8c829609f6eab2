// A generated N-page project (N = 50, 500, 5000; Letter pages of text) through the
// program's own controller and editor: opening it until the document pane's view has drawn
// its first page (its go-to ended with a frame drawn: the pane publishes that the view
// navigated), Save As into a new folder, and one Delete Pages followed by its Undo; beside,
// in the same run, the conversion of the same PDF into a new book and a `cp -r` of the
// project folder, alone and followed by syncing the copied files (a durable copy). Each
// benchmark reports the peak resident memory it reached above the memory before it began
// ("peak_mb"), and the longest time the UI thread went without running its event loop
// ("ui_block_ms", from a 1 ms heartbeat timer); the open also the growth of the heap in use
// per open and close, measured with the book closed ("kept_mb"). Without a window system
// (Qt's offscreen platform on Mesa's surfaceless display) the views draw into pbuffers that
// stand in for their window surfaces.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "AppContext.h"
#include "BookFactory.h"
#include "ConversionEngineFactory.h"
#include "IDBStorage.h"
#include "IWorkspace.h"
#include "PageManagerView.h"
#include <quordoc/QuorDocView.h>
#include "TextPagesPdf.h"
#include "QtEventDispatcher.h"
#include "QtMainWindow.h"
#include "QtTomePlatform.h"
#include "QuorOPFrameCreationTask.h"
#include "ShellTestSupport.h"
#include "SurfacelessWindows.h"
#include "SilqInterfaces.h"
#include "SilqWorkspaceBook.h"
#include "TestTempDir.h"
#include "TomeAppController.h"
#include "TomeEvents.h"
#include "ui_QtPageManagerView.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

// Resident and peak resident memory of the process, in bytes.
long statusBytes(const char *aKey)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(aKey) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size()) * 1024L;
    return 0;
}
long residentBytes() { return statusBytes("VmRSS"); }
long peakBytes() { return statusBytes("VmHWM"); }
// Bytes of the C heap handed out and not freed, over all arenas.
long heapInUse() { return long(mallinfo2().uordblks); }
// User and system time of every thread of the process so far, in seconds.
double processCpuSeconds()
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
// Lowers the peak to the current resident size.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

class BenchPlatform : public tomeqt::QtTomePlatform {
public:
    void showImportPdfDialog(std::string &aPath, const std::string &) override { aPath = pdfAnswer; }
    void showSaveDialog(std::string &aPath, const std::string &) override { aPath = saveAnswer; }
    void showSaveAsDialog(std::string &aPath, const std::string &) override { aPath = saveAnswer; }
    void showErrorMessage(const boost::shared_ptr<ILocaleString> &aMessage) override
    {
        std::fprintf(stderr, "error: %s\n",
                     static_cast<tomeqt::QtLocaleString *>(aMessage.get())->toQString().toUtf8().constData());
    }
    int askSaveChanges(bool, const std::string &) override { return eSaveChoiceDiscard; }
    bool askReplaceProject(const std::string &) override { return true; }
    std::string pdfAnswer, saveAnswer;
};

// Counts the go-tos of the document pane's view that ended with a frame drawn.
class NavigationCounter : public EventHandler {
public:
    explicit NavigationCounter(const SharedPtr<EventDispatcher> &aDispatcher) : EventHandler(aDispatcher)
    {
        aDispatcher->subscribe(kEventDocViewNavigated, this);
    }
    ~NavigationCounter() override { getDispatcher()->unsubscribe(kEventDocViewNavigated, this); }
    void handleEvent(SharedPtr<Event>) override { ++count; }
    int count = 0;
};

// The longest gap between two ticks of a 1 ms timer on the UI thread.
class Heartbeat {
public:
    Heartbeat()
    {
        fTimer.setInterval(1);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            fLongest = std::max(fLongest, fClock.restart());
        });
    }
    void start()
    {
        fLongest = 0;
        fClock.start();
        fTimer.start();
    }
    // Stops and answers the longest gap in milliseconds, the last one included.
    double stop()
    {
        fTimer.stop();
        return double(std::max(fLongest, fClock.elapsed()));
    }

private:
    QTimer fTimer;
    QElapsedTimer fClock;
    qint64 fLongest = 0;
};

// Letter pages of 40 lines of text each.
std::string letterPdf(int aPages) { return bench_pdf::textPagesPdf(aPages, 40, 17, false); }

// The process-wide application and its controller, with one saved project per size.
struct Program {
    Program()
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        navigations.reset(new NavigationCounter(dispatcher));
        platform.reset(new BenchPlatform());
        ControllerSettings settings = shell_test::offlineSettings();
        settings.checkForUpdates = false;
        controller.reset(new TomeAppController(platform, dispatcher, settings));
        controller->showWelcomeScreen();
        settle();
    }

    ~Program()
    {
        controller.reset();
        platform.reset();
        navigations.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    void publish(Event *aEvent) { dispatcher->publishEvent(SharedPtr<Event>(aEvent)); }
    void settle(int aMs = 50)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < aMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Runs the event loop for aMs, sleeping while there is nothing to do.
    void idle(int aMs)
    {
        QEventLoop loop;
        QTimer::singleShot(aMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    boost::shared_ptr<IWorkspace> workspace() const { return controller->getAppContext()->getWorkspace(); }
    QWidget *window() const
    {
        auto main = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
        return main ? main->window() : nullptr;
    }
    // The document pane's view of the current window: looked up once per view (a walk over
    // every widget of the window each time would weigh on the open being measured).
    quordoc::QuorDocView *documentView()
    {
        QWidget *main = window();
        if (!main) return nullptr;
        // The view has no meta-object of its own: findChild cannot tell it from other widgets.
        if (!docView || docView->window() != main) {
            docView = nullptr;
            for (QWidget *child : main->findChildren<QWidget *>())
                if (auto *view = dynamic_cast<quordoc::QuorDocView *>(child)) {
                    docView = view;
                    break;
                }
        }
        return docView;
    }
    QListWidget *pageItems() const
    {
        auto *list = window() ? window()->findChild<tomeqt::PageManagerView *>() : nullptr;
        return list ? list->form().thumbnailWidget : nullptr;
    }
    // Runs the event loop until the document pane's view shows a book and has drawn the page
    // of a go-to ended after aNavigations; false after a minute.
    bool waitForFirstPage(int aNavigations)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            quordoc::QuorDocView *view = documentView();
            if (view && view->getBook() && navigations->count > aNavigations) return true;
            if (clock.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // The folder of the generated PDFs and projects: FOLIMOR_BENCH_PROJECTS when set (kept
    // and reused by later runs), else a temporary one.
    std::string kept(const std::string &aName) const
    {
        const char *keep = std::getenv("FOLIMOR_BENCH_PROJECTS");
        return keep && *keep ? (boost::filesystem::path(keep) / aName).string() : folder.file(aName);
    }
    // The saved project of aPages pages: its manifest's path.
    const std::string &project(int aPages)
    {
        std::string &manifest = projects[aPages];
        if (!manifest.empty()) return manifest;
        const std::string pdf = kept("letter-" + std::to_string(aPages) + ".pdf");
        pdfs[aPages] = pdf;
        if (!boost::filesystem::exists(pdf)) folimor_test::TempDir::write(pdf, letterPdf(aPages));
        const std::string saved = kept("Book" + std::to_string(aPages));
        if (boost::filesystem::exists(saved + "/Book" + std::to_string(aPages) + ".tomeb")) {
            manifest = saved + "/Book" + std::to_string(aPages) + ".tomeb";
            return manifest;
        }
        platform->pdfAnswer = pdf;
        publish(new Event(kEventNewBook));
        platform->saveAnswer = saved;
        publish(new Event(kEventSaveBookAs));
        if (workspace()) manifest = workspace()->getManifestPath();
        close();
        return manifest;
    }
    // Closes the book as the program does from its event loop, where the widgets the
    // editor handed to deleteLater go once the close returns (a close called from outside
    // any event loop would otherwise keep them until the end).
    void close()
    {
        controller->closeBook(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    bool open(const std::string &aManifest)
    {
        const int before = navigations->count;
        publish(new tomeevents::OpenBookEvent(aManifest));
        return waitForFirstPage(before);
    }

    shell_test::TestArgs args{{"project_bench"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<BenchPlatform> platform;
    std::unique_ptr<TomeAppController> controller;
    std::unique_ptr<NavigationCounter> navigations;
    folimor_test::TempDir folder{"project-bench"};
    std::map<int, std::string> projects, pdfs;
    QPointer<quordoc::QuorDocView> docView;
};

// Made by the first benchmark, ended by main before Qt's own statics go.
std::unique_ptr<Program> g_program;

Program &program()
{
    if (!g_program) g_program.reset(new Program);
    return *g_program;
}

void reportMemory(benchmark::State &state, long aBase, long aPeak, double aBlockMs)
{
    state.counters["peak_mb"] = double(std::max(0L, aPeak - aBase)) / (1024.0 * 1024.0);
    state.counters["rss_mb"] = double(residentBytes()) / (1024.0 * 1024.0);
    state.counters["ui_block_ms"] = aBlockMs;
}

// One timed step per iteration, with the peak memory above what was resident before it and
// the longest stall of the UI thread over all steps.
class Steps {
public:
    // aPrepare runs untimed before the step; false from aStep ends the loop with aError.
    template <class Prepare, class Step>
    bool run(benchmark::State &state, Prepare aPrepare, Step aStep, const char *aError)
    {
        state.PauseTiming();
        aPrepare();
        fBase = residentBytes();
        resetPeak();
        fHeartbeat.start();
        state.ResumeTiming();
        const bool done = aStep();
        state.PauseTiming();
        fBlock = std::max(fBlock, fHeartbeat.stop());
        fPeak = std::max(fPeak, peakBytes());
        state.ResumeTiming();
        if (!done) state.SkipWithError(aError);
        return done;
    }
    void report(benchmark::State &state) const { reportMemory(state, fBase, fPeak, fBlock); }

private:
    Heartbeat fHeartbeat;
    long fBase = 0, fPeak = 0;
    double fBlock = 0;
};

// From the open command to the first page drawn in the document pane; the book is closed
// between iterations, untimed.
void BM_OpenProject(benchmark::State &state)
{
    Program &p = program();
    const std::string manifest = p.project(int(state.range(0)));
    Steps steps;
    // Heap in use after each close: what an open leaves behind once its book is closed.
    std::vector<long> closed;
    auto close = [&] {
        p.close();
        closed.push_back(heapInUse());
    };
    for (auto _ : state) {
        if (!steps.run(state, close, [&] { return p.open(manifest); }, "the first page was not drawn")) break;
    }
    steps.report(state);
    close();
    if (closed.size() > 1)
        state.counters["kept_mb"] =
            double(closed.back() - closed.front()) / double(closed.size() - 1) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenProject)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Save As of the open project into a new folder, through the busy dialog.
void BM_SaveAs(benchmark::State &state)
{
    Program &p = program();
    if (!p.open(p.project(int(state.range(0))))) {
        state.SkipWithError("not opened");
        return;
    }
    p.settle(200);
    Steps steps;
    // Counted over repetitions too: each run writes a folder of its own, never over an earlier one.
    static int run = 0;
    for (auto _ : state) {
        auto target = [&] {
            p.platform->saveAnswer =
                p.folder.file("SavedAs" + std::to_string(state.range(0)) + "-" + std::to_string(run++));
        };
        auto save = [&] {
            p.publish(new Event(kEventSaveBookAs));
            return true;
        };
        steps.run(state, target, save, "");
    }
    steps.report(state);
    p.close();
}
BENCHMARK(BM_SaveAs)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Delete Pages of the third page, then Undo: one iteration is one edit (either of them).
// Its peak_mb grows with each edit in this offscreen harness only, in Mesa's pbuffers that
// stand in for the views' window surfaces; the program on a window system draws on its
// windows and does not grow so.
void BM_DeleteUndo(benchmark::State &state)
{
    Program &p = program();
    if (!p.open(p.project(int(state.range(0)))) || !p.pageItems()) {
        state.SkipWithError("not opened");
        return;
    }
    p.settle(200);
    Steps steps;
    int step = 0;
    for (auto _ : state) {
        const bool undo = step++ % 2 == 1;
        auto select = [&] {
            if (undo) return;
            p.pageItems()->clearSelection();
            p.pageItems()->item(2)->setSelected(true);
        };
        auto edit = [&] {
            p.publish(new Event(undo ? kEventUndo : kEventDeletePages));
            QCoreApplication::processEvents();
            return true;
        };
        steps.run(state, select, edit, "");
    }
    steps.report(state);
    // Once the edits are over, the program should idle: the share of one core it still uses
    // over the next two seconds (the page list's range poll included).
    const double cpuBefore = processCpuSeconds();
    p.idle(2000);
    state.counters["idle_cpu_pct"] = (processCpuSeconds() - cpuBefore) / 2.0 * 100.0;
    p.close();
}
BENCHMARK(BM_DeleteUndo)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same PDF converted into a new book by the conversion engine and saved.
void BM_ConvertPdf(benchmark::State &state)
{
    Program &p = program();
    p.project(int(state.range(0)));
    const std::string pdf = p.pdfs[int(state.range(0))];
    long base = 0, peak = 0;
    // Counted over repetitions too: each run writes a folder of its own, never over an earlier one.
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
        quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
        const std::string name = "converted" + std::to_string(state.range(0)) + "-" + std::to_string(run++);
        if (silq::ISilqObjectFactory::createStorage(p.folder.path().c_str(), name.c_str(),
                                                    silq::ISilqObjectFactory::kStorageDatabase, storage) != 0 ||
            silq::openDigitalBook(storage, book) != 0) {
            state.SkipWithError("no book");
            break;
        }
        base = residentBytes();
        resetPeak();
        state.ResumeTiming();
        boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
        quorconversion::ConversionEngineFactory::createEngine(pdf, quorconversion::kEnginePdf, engine);
        uint32_t count = 0;
        if (engine) engine->getPageCount(count);
        tamsor::QuorOPFrameCreationTask task(engine, book, 0, count - 1, 0, true);
        if (!task.run().ok()) {
            state.SkipWithError("conversion failed");
            break;
        }
        state.PauseTiming();
        peak = std::max(peak, peakBytes());
        book.reset();
        storage.reset();
        state.ResumeTiming();
    }
    reportMemory(state, base, peak, 0);
}
BENCHMARK(BM_ConvertPdf)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// cp -r of the saved project folder; with aSynced, each copied file and folder is then synced
// to disk (sync FILE...), as a save that must survive a crash does.
void copyFolder(benchmark::State &state, bool aSynced)
{
    Program &p = program();
    const std::string folder = boost::filesystem::path(p.project(int(state.range(0)))).parent_path().string();
    // Counted over repetitions too: each run writes a folder of its own, never over an earlier one.
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = p.folder.file((aSynced ? "SyncedCopy" : "Copy") + std::to_string(state.range(0)) +
                                                 "-" + std::to_string(run++));
        std::string command = "cp -r '" + folder + "' '" + target + "'";
        if (aSynced) command += " && find '" + target + "' -exec sync {} +";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
}
void BM_CopyFolder(benchmark::State &state) { copyFolder(state, false); }
void BM_CopyFolderSynced(benchmark::State &state) { copyFolder(state, true); }
BENCHMARK(BM_CopyFolderSynced)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyFolder)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_program.reset();
    return 0;
}
