// previewBook of the creator's book on device 1 until the page's colour is on screen in the
// middle of the frame's canvas, beside a bare document view widget of the same size from
// openBook to its first frame on screen, in one run. The target: the previewer within
// 150 ms of the widget. Both draw on an X server: the caller's under QT_QPA_PLATFORM=xcb
// (e.g. xvfb-run -s "-screen 0 1280x1024x24" with EGL_PLATFORM=x11), otherwise an Xvfb the
// program starts for itself and ends when it ends.
#include <benchmark/benchmark.h>

#include "BookViewManagerRegistry.h"
#include "BookViewManager_VeskD.h"
#include "IPreviewer.h"
#include "PreviewFrame.h"
#include "PreviewerController.h"

#include "E2EBook.h"
#include "OwnXServer.h"

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/ViewSettings.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <memory>
#include <thread>

static void initPreviewerPictures()
{
    Q_INIT_RESOURCE(previewer);
}

namespace {

constexpr int kLocation = 4;

class HarnessManager : public BookViewManager_VeskD {
public:
    explicit HarnessManager(veskdirect_e2e::DocumentHandle aDocument) : document(std::move(aDocument)) {}
    boost::any documentOf(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return document; }
    veskdirect_e2e::DocumentHandle document;
};

struct Harness {
    Harness()
    {
        benchx::useXServer();
        app.reset(new QApplication(argc, argv));
        initPreviewerPictures();
        document = boost::make_shared<veskdirect_e2e::Document>();
        BookViewManagerRegistry::instance().setInProcessManager(
            std::unique_ptr<BookViewManagerImpl>(new HarnessManager(document)));
    }
    int argc = 1;
    char name[16] = "previewer_bench";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    veskdirect_e2e::DocumentHandle document;
};

Harness &harness()
{
    static Harness *made = new Harness();
    return *made;
}

// Whether the document drew a frame after the given count of frames (false after ten seconds).
bool waitForFrame(const veskdirect_e2e::DocumentHandle &aDocument, int aFramesBefore)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (aDocument->frames.load() <= aFramesBefore) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Whether the widget's window is exposed on screen (false after ten seconds).
bool waitForExposed(QWidget *aWidget)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!aWidget->windowHandle() || !aWidget->windowHandle()->isExposed()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Polls one screen pixel until it has the colour (false after five seconds).
bool waitForColour(const QPoint &aGlobal, uint32_t aColour)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, aGlobal.x(), aGlobal.y(), 1, 1).toImage();
        if (!pixel.isNull() && (pixel.pixel(0, 0) & 0xffffffu) == aColour) return true;
    }
    return false;
}

void BM_PreviewBookToFirstPixel(benchmark::State &state)
{
    Harness &h = harness();
    if (QGuiApplication::platformName() != "xcb") {
        state.SkipWithError("no X server: Xvfb did not start");
        return;
    }
    const uint32_t colour = veskdirect_e2e::pageColor(kLocation);
    for (auto _ : state) {
        // A new frame drawn, not the last preview's pixels left on screen.
        const int framesBefore = h.document->frames.load();
        const auto start = std::chrono::steady_clock::now();
        boost::shared_ptr<IPreviewer> previewer;
        createInlinePreviewer(previewer);
        previewer->previewBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), kLocation);
        PreviewFrame *frame = PreviewerController::instance().frame;
        QWidget *canvas = frame ? frame->canvasWidget() : nullptr;
        if (!canvas || !waitForFrame(h.document, framesBefore) ||
            !waitForColour(canvas->mapToGlobal(canvas->rect().center()), colour)) {
            state.SkipWithError("the page never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        previewer->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PreviewBookToFirstPixel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WidgetOpenBookToFirstPixel(benchmark::State &state)
{
    Harness &h = harness();
    if (QGuiApplication::platformName() != "xcb") {
        state.SkipWithError("no X server: Xvfb did not start");
        return;
    }
    const uint32_t colour = veskdirect_e2e::pageColor(kLocation);
    quordoc::QuorDocView::initialize("plugins", "res-win.dat");
    Vesk::Core::ViewSettings settings;
    settings.setWidth(534);
    settings.setHeight(856);
    for (auto _ : state) {
        std::unique_ptr<quordoc::QuorDocView> view(new quordoc::QuorDocView(settings, true, false, nullptr));
        view->setFixedSize(534, 856);
        view->move(453, 83);
        view->show();
        // The book opens on a window already on screen, and the page counts once the view drew
        // a frame of it: the last view's pixels may still be on screen where this one shows.
        if (!waitForExposed(view.get())) {
            state.SkipWithError("the view's window never showed");
            break;
        }
        const int framesBefore = h.document->frames.load();
        const auto start = std::chrono::steady_clock::now();
        boost::any document = h.document;
        if (view->openBook(document, kLocation) != quordoc::kSuccess || !waitForFrame(h.document, framesBefore) ||
            !waitForColour(view->mapToGlobal(view->rect().center()), colour)) {
            state.SkipWithError("the page never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_WidgetOpenBookToFirstPixel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
