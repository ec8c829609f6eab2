// previewBook of the creator's book on device 1 until the page's colour is on screen in the
// middle of the frame's canvas, beside a bare document view widget of the same size from
// openBook to its first frame on screen, in one run. The target: the previewer within
// 150 ms of the widget. Run under xvfb-run -s "-screen 0 1280x1024x24" with
// QT_QPA_PLATFORM=xcb and EGL_PLATFORM=x11.
#include <benchmark/benchmark.h>

#include "BookViewManagerRegistry.h"
#include "BookViewManager_VeskD.h"
#include "IPreviewer.h"
#include "PreviewFrame.h"
#include "PreviewerController.h"

#include "E2EBook.h"

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/ViewSettings.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <memory>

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
    harness();
    if (QGuiApplication::platformName() != "xcb") {
        state.SkipWithError("run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    const uint32_t colour = veskdirect_e2e::pageColor(kLocation);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        boost::shared_ptr<IPreviewer> previewer;
        createInlinePreviewer(previewer);
        previewer->previewBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), kLocation);
        PreviewFrame *frame = PreviewerController::instance().frame;
        QWidget *canvas = frame ? frame->canvasWidget() : nullptr;
        if (!canvas || !waitForColour(canvas->mapToGlobal(canvas->rect().center()), colour)) {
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
        state.SkipWithError("run under xvfb-run with QT_QPA_PLATFORM=xcb");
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
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        boost::any document = h.document;
        if (view->openBook(document, kLocation) != quordoc::kSuccess ||
            !waitForColour(view->mapToGlobal(view->rect().center()), colour)) {
            state.SkipWithError("the page never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_WidgetOpenBookToFirstPixel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
