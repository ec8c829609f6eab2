// The leafweb command client (HTMLRenderer::sendPending with 10 queued page turns) beside 10
// raw QNetworkAccessManager GETs of the same command, both against our leafweb.exe
// (<e2e-app>/lib/touchLibs) with a book open, in one run. Every reply carries a page picture of
// 1072 x 1452 pixels. The target: the client within 1.2 times the raw GETs.
#include <benchmark/benchmark.h>

#include "HTMLRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

// Both benchmarks use one Reader, which starts the reader process in a temporary folder, learns
// its port from a file there and opens a book before any timing starts. One benchmark queues its
// page turns and sends them with a single sendPending(); the other requests the same command over
// HTTP, waiting for each reply before the next request. Each checks after its loop that a full
// picture arrived.
constexpr int kCommands = 10;

QCoreApplication &application()
{
    // QCoreApplication keeps references to argc and argv, so they are static and live as long as
    // the application.
    static int argc = 1;
    static char name[] = "previewer_leafweb_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

// Our reader for the whole run, with a book open.
class Reader {
public:
    Reader()
    {
        // The application must exist before applicationDirPath() is asked for below.
        application();
        process.setWorkingDirectory(folder.path());
        process.start(QCoreApplication::applicationDirPath() + "/lib/touchLibs/leafweb.exe",
                      {QString::number(QCoreApplication::applicationPid())});
        process.waitForStarted(10000);
        const QString portFile = folder.filePath("port");
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(portFile) && clock.elapsed() < 10000) QThread::msleep(10);
        QFile file(portFile);
        // Without a readable file the port stays -1, and text that is no number gives 0; the
        // benchmarks refuse both with their test for port <= 0.
        if (file.open(QIODevice::ReadOnly)) port = file.readLine().trimmed().toInt();
        QFile book(folder.filePath("book.tarq"));
        book.open(QIODevice::WriteOnly);
        book.write("book");
        book.close();
        HTMLRenderer::setPort(port);
        ReaderOpenParameters open;
        open.uri = QUrl::fromLocalFile(book.fileName()).toString(QUrl::FullyEncoded);
        open.width = 1072;
        open.height = 1452;
        open.leftMargin = 70;
        open.rightMargin = 70;
        open.fontSize = 9;
        open.fontFamily = "Caecilia Regular";
        // Queueing sends nothing yet. The sendPending() below delivers the open command, so its
        // cost stays out of the measured loops.
        HTMLRenderer::queueOpen(open);
        HTMLRenderer::sendPending(QString(), true);
        // Keeps a proxy configured on the machine out of the raw requests to the loopback address.
        manager.setProxy(QNetworkProxy::NoProxy);
    }
    ~Reader()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    QTemporaryDir folder;
    QProcess process;
    int port = -1;
    QNetworkAccessManager manager;
};

Reader &reader()
{
    static Reader *shared = new Reader();
    return *shared;
}

void BM_LeafwebSendPending(benchmark::State &state)
{
    Reader &r = reader();
    if (r.port <= 0) {
        state.SkipWithError("no reader");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) HTMLRenderer::queueNextPage();
        HTMLRenderer::sendPending(QString(), true);
        benchmark::DoNotOptimize(HTMLRenderer::pageImage());
    }
    // The picture must hold at least one byte per pixel, 1072 * 1452 = 1,556,544 bytes. The
    // pointer is tested first because it may be null.
    if (!HTMLRenderer::pageImage() || HTMLRenderer::pageImage()->size() < 1072 * 1452)
        state.SkipWithError("no page picture");
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_LeafwebSendPending)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LeafwebRawGets(benchmark::State &state)
{
    Reader &r = reader();
    if (r.port <= 0) {
        state.SkipWithError("no reader");
        return;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/command/next_page").arg(r.port));
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            QNetworkReply *reply = r.manager.get(QNetworkRequest(url));
            QEventLoop loop;
            // The reply finishes through the event loop, so connecting before exec() cannot miss
            // the signal.
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            bytes = reply->readAll().size();
            reply->deleteLater();
        }
        // deleteLater() only posts an event. Sending those events here frees the replies within
        // the iteration that made them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // bytes holds the size of the last reply alone; a failed request that brings no data leaves 0
    // and is reported here.
    if (bytes < 1072 * 1452) state.SkipWithError("no page picture");
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_LeafwebRawGets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
