/*
 * Runs the reader program on a pool thread and learns its port from a file it leaves in its
 * folder. startLeafweb publishes a LeafwebRun in sHandle and queues a worker that owns the
 * QProcess; from then on both sides talk through the run's mutex and condition. stopLeafweb raises
 * the stop flag and waits for the worker to report its end. sPort and sFolder have no lock, so
 * starting, stopping and setting the folder belong on one thread.
 */
#include "LeafwebProcess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include "HTMLRenderer.h"
#include "ReaderFiles.h"

const QString kLeafwebFolder = QStringLiteral("touchLibs");
const QString kPortFileName = QStringLiteral("port");

// One started reader, shared by the main thread and the worker that owns its process.
struct LeafwebRun {
    // Program, folder and lifetime are filled in before the run is shared and not changed
    // afterwards, so the worker reads them without the mutex; the fields below it need it.
    QString program;
    QString folder;
    int lifetime = 30000;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // Set once the process has been started (or failed to start) and its pid recorded.
    bool started = false;
    // Set on both ways out of the worker's run(), since startLeafweb, stopLeafweb and
    // readLeafwebPort stop waiting on it.
    bool ended = false;
    qint64 pid = 0;
};

namespace {

// Guards the pointer sHandle only; the run behind it has its own mutex.
std::mutex sHandleMutex;
std::shared_ptr<LeafwebRun> sHandle;
int sPort = -1;
// Milliseconds. One start can use it twice, for the port file and then for the recorded pid, so
// 50000 may block the caller for about 100 seconds.
std::atomic<int> sPortWait{50000};
std::atomic<int> sLifetime{30000};
QString sFolder;
constexpr int kPollMilliseconds = 20;
constexpr int kStopWaitSeconds = 10;

// Returns a copy, which keeps the run alive for the caller even if stopLeafweb resets sHandle
// meanwhile.
std::shared_ptr<LeafwebRun> handle()
{
    std::lock_guard<std::mutex> lock(sHandleMutex);
    return sHandle;
}

}  // namespace

OvelloPreviewProcessBuilder::OvelloPreviewProcessBuilder(const QString &aProgram, const QStringList &aArguments,
                                                         const QString &aWorkingDirectory)
    : program(aProgram), arguments(aArguments), workingDirectory(aWorkingDirectory)
{
}

QProcess *OvelloPreviewProcessBuilder::start()
{
    process = new QProcess();
    process->setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty()) process->setWorkingDirectory(workingDirectory);
    qDebug() << "OvelloPreviewProcessBuilder:" << process->workingDirectory();
    qDebug() << "OvelloPreviewProcessBuilder:" << program;
    process->start(QDir::toNativeSeparators(program), arguments, QIODevice::ReadWrite);
    if (process->waitForStarted(-1)) {
        // Output that came in before the connect below has no slot to announce it, so it is read
        // once by hand.
        printOutputStream();
        qDebug() << "OvelloPreviewProcessBuilder:" << process->errorString();
        connect(process, &QProcess::readyRead, this, &OvelloPreviewProcessBuilder::printOutputStream);
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &OvelloPreviewProcessBuilder::finishStatus);
    } else {
        qDebug() << "OvelloPreviewProcessBuilder:" << process->errorString();
    }
    return process;
}

// Logs up to the first NUL and drops the rest of that read, as well as carriage returns: "ab\r\n"
// is logged as "ab\n".
void OvelloPreviewProcessBuilder::printOutputStream()
{
    const QByteArray bytes = process->readAll();
    const int zero = bytes.indexOf('\0');
    QString text = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    text.remove(QChar(0x0d));
    if (!text.isEmpty()) qDebug().noquote() << text;
}

// Exit code 2 alone is logged as Fail; 1, for example, counts as Success.
void OvelloPreviewProcessBuilder::finishStatus()
{
    qDebug() << (process->exitCode() == 2 ? "Fail" : "Success");
}

LeafwebProcess::LeafwebProcess(std::shared_ptr<LeafwebRun> aRun) : state(std::move(aRun))
{
    // The pool deletes the worker after run(), so no pointer to it may be kept; the shared run is
    // what outlives it.
    setAutoDelete(true);
}

void LeafwebProcess::run()
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A stop can arrive while the worker is still queued. Nothing is started then, but ended
        // must still be set to release stopLeafweb.
        if (state->stop) {
            state->ended = true;
            state->changed.notify_all();
            return;
        }
    }
    OvelloPreviewProcessBuilder builder(state->program, {QString::number(QCoreApplication::applicationPid())},
                                        state->folder);
    std::unique_ptr<QProcess> process(builder.start());
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A failed start records pid 0 and still sets started, so that startLeafweb does not sit
        // out its whole wait.
        state->pid = process->state() == QProcess::NotRunning ? 0 : process->processId();
        state->started = true;
        state->changed.notify_all();
    }
    QElapsedTimer clock;
    clock.start();
    // Waits in slices, so that a stop is seen soon; the slices deliver the builder's slots.
    while (process->state() != QProcess::NotRunning) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->stop) break;
        }
        // With a lifetime of 30000 and 29980 ms elapsed, the last wait is 20 ms instead of the
        // usual 50. The clock begins after the start, so time spent starting is not counted.
        const qint64 left = state->lifetime - clock.elapsed();
        if (left <= 0) break;
        process->waitForFinished(int(qMin<qint64>(left, 50)));
    }
    // Kills the program if it still runs. The process object is gone before ended is set, so
    // whoever sees ended knows the reader is closed.
    process->close();
    process.reset();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->pid = 0;
    state->ended = true;
    state->changed.notify_all();
}

// With a run already present, only the port is read and handed on again. A reader that ended by
// itself still counts as present until stopLeafweb forgets it.
void startLeafweb()
{
    if (!handle()) {
        static bool stopAtExit = false;
        if (!stopAtExit) {
            // Runs when the application object is destroyed; the static flag keeps restarts from
            // registering it again.
            qAddPostRoutine(stopLeafweb);
            stopAtExit = true;
        }
        const QString folder = leafwebFolder();
        // A file left by an earlier reader would be read as the new reader's port.
        QFile::remove(folder + QLatin1Char('/') + kPortFileName);
        auto run = std::make_shared<LeafwebRun>();
        run->program = leafwebProgram();
        run->folder = folder;
        run->lifetime = sLifetime;
        {
            std::lock_guard<std::mutex> lock(sHandleMutex);
            sHandle = run;
        }
        // If the pool has no free thread the worker stays queued, and the waits below run to their
        // limits.
        QThreadPool::globalInstance()->start(new LeafwebProcess(run), 0);
    }
    sPort = readLeafwebPort();
    // The reader can write its port before its start is recorded: the pid is waited for as
    // long as the port was.
    if (const std::shared_ptr<LeafwebRun> run = handle()) {
        std::unique_lock<std::mutex> lock(run->mutex);
        run->changed.wait_for(lock, std::chrono::milliseconds(sPortWait.load()),
                              [&run] { return run->started || run->ended; });
    }
    // A port that could not be read is passed on as -1.
    HTMLRendererFixedLayout::setPort(sPort);
    HTMLRenderer::setPort(sPort);
}

void stopLeafweb()
{
    const std::shared_ptr<LeafwebRun> run = handle();
    if (!run) return;
    {
        std::unique_lock<std::mutex> lock(run->mutex);
        // No notify is needed: the worker checks the flag between its waits of at most 50 ms. The
        // wait below releases the mutex so that it can.
        run->stop = true;
        if (!run->changed.wait_for(lock, std::chrono::seconds(kStopWaitSeconds), [&run] { return run->ended; }))
            qDebug() << "stopLeafweb: the reader's worker has not ended yet";
    }
    {
        std::lock_guard<std::mutex> lock(sHandleMutex);
        // Forgets only the run that was stopped, not a newer one. After a timeout the worker still
        // holds its own reference and can finish.
        if (sHandle == run) sHandle.reset();
    }
    sPort = -1;
}

void restartLeafweb()
{
    // Must come first, as startLeafweb starts nothing while a run is held.
    stopLeafweb();
    startLeafweb();
}

int readLeafwebPort()
{
    const QString path = leafwebFolder() + QLatin1Char('/') + kPortFileName;
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path) && clock.elapsed() < sPortWait) {
        // A reader that has ended writes nothing more.
        if (const std::shared_ptr<LeafwebRun> run = handle()) {
            std::lock_guard<std::mutex> lock(run->mutex);
            if (run->ended) break;
        }
        QThread::msleep(kPollMilliseconds);
    }
    // Tried even after the wait ran out or the reader ended, since the file may have appeared just
    // then.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    const QByteArray line = file.readLine(64).trimmed();
    bool ok = false;
    const int port = line.toInt(&ok, 10);
    // toInt accepts a sign, so "+8080" is refused by its first character and "-5" by the range;
    // "0" and "70000" give -1 too.
    if (!ok || line.startsWith('+') || port < 1 || port > 65535) return -1;
    return port;
}

int leafwebPort()
{
    return sPort;
}

bool leafwebStarted()
{
    return handle() != nullptr;
}

qint64 leafwebProcessId()
{
    const std::shared_ptr<LeafwebRun> run = handle();
    if (!run) return 0;
    std::lock_guard<std::mutex> lock(run->mutex);
    return run->pid;
}

void setLeafwebPortWait(int aMilliseconds)
{
    sPortWait = aMilliseconds;
}

void setLeafwebLifetime(int aMilliseconds)
{
    // Copied into a run when it starts, so a reader already running keeps its old lifetime.
    sLifetime = aMilliseconds;
}

void setLeafwebFolder(const QString &aFolder)
{
    // Set it before startLeafweb: the run keeps its own copy, while readLeafwebPort asks for the
    // folder afresh.
    sFolder = aFolder;
}

QString leafwebFolder()
{
    return sFolder.isEmpty() ? ReaderFiles::resolveLibraryPath(kLeafwebFolder) : sFolder;
}

QString leafwebProgram()
{
    return leafwebFolder() + QStringLiteral("/leafweb.exe");
}
