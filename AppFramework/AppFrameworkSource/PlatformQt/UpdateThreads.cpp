/*
 * Fetches an update manifest at intervals and downloads an installer, each on a thread that also
 * owns its object's slots. The timers and network manager are locals of run, reached by the slots
 * through member pointers that run clears before they die. A download first takes a mark shared
 * between processes, then starts at byte zero or, with saved bytes, fetches the last few again and
 * compares them with the file. Failed requests are retried after a delay, and the file must match
 * its checksum before it is renamed and announced.
 */
#include "UpdateThreads.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSystemSemaphore>
#include <QTimer>
#include <QUrl>

#include "Logger.h"

namespace tomecore {
namespace Update {

namespace {

// Milliseconds. The manifest timer is started once per request, so 30 s bounds the whole fetch;
// the download timer is started again after each chunk, so 60 s bounds only the silence between
// chunks.
const int kCheckAccessTimeout = 30000;
const int kDownloadAccessTimeout = 60000;
const qint64 kTailBytes = 11;

// The caller owns the object. The synchroniser opens a new one under its semaphore each time, so
// that it sees what other processes have written.
QSettings *newSettings()
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zunaro"), QStringLiteral("Ovm"));
}

bool isHttps(const QUrl &aUrl) { return aUrl.isValid() && aUrl.scheme().compare("https", Qt::CaseInsensitive) == 0; }

// An error, or a reply whose status is not 2xx.
bool replyFailed(QNetworkReply *aReply, QString &aText)
{
    if (aReply->error() != QNetworkReply::NoError) {
        aText = aReply->errorString();
        return true;
    }
    const int status = aReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that carries no HTTP status converts to 0 here and so counts as failed too.
    if (status < 200 || status > 299) {
        aText = QStringLiteral("HTTP status %1").arg(status);
        return true;
    }
    return false;
}

void prepareRequest(QNetworkRequest &aRequest)
{
    aRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
}

// A folder of ours alone: made 0700 when missing; an existing one must be a real folder
// (not a link) owned by this user, and is closed to others.
bool makePrivateFolder(const QString &aPath)
{
    const QByteArray path = QFile::encodeName(aPath);
    // An existing path is not yet a failure; the checks below decide whether it can be used. lstat
    // looks at a link itself, so a link to a folder does not pass as one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Any permission bit for group or others triggers the change: 0755 & 077 gives 055, so the
    // mode is narrowed to 0700, while 0700 is left alone.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

}  // namespace

UpdateSynchronizer &UpdateSynchronizer::instance()
{
    // Destroyed at exit, so that the instance that made the system semaphore removes it.
    static UpdateSynchronizer synchronizer;
    return synchronizer;
}

UpdateSynchronizer::UpdateSynchronizer()
    : fSemaphore(new QSystemSemaphore(QStringLiteral("ZUNARO_OVELLO_PROGRESS"), 1, QSystemSemaphore::Open))
{
}

bool UpdateSynchronizer::tryStart(int aStaleSeconds)
{
    // The system semaphore, with a count of 1, makes reading and setting the mark one step between
    // processes; without it two instances could both find the mark clear and both download.
    if (!fSemaphore->acquire()) return false;
    bool answer = false;
    {
        std::unique_ptr<QSettings> s(newSettings());
        const bool inProgress = s->value(QStringLiteral("update/progress"), 0).toInt() != 0;
        const QDateTime started = s->value(QStringLiteral("update/started")).toDateTime();
        // The absolute value keeps a mark valid when the clock was set back a little after it was
        // written. A missing or unreadable start time counts as one second too old: with a limit
        // of 600 the age becomes 601, so the mark is ignored and taken over.
        const qint64 age =
            started.isValid() ? qAbs(started.secsTo(QDateTime::currentDateTimeUtc())) : qint64(aStaleSeconds) + 1;
        if (!(inProgress && age <= aStaleSeconds)) {
            s->setValue(QStringLiteral("update/progress"), 1);
            s->setValue(QStringLiteral("update/started"), QDateTime::currentDateTimeUtc());
            s->sync();
            answer = true;
        }
    }
    fSemaphore->release();
    return answer;
}

// Clears the mark whoever set it, so a download thread calls this only while its own fSynchronised
// is true.
void UpdateSynchronizer::finish()
{
    if (!fSemaphore->acquire()) return;
    {
        std::unique_ptr<QSettings> s(newSettings());
        s->setValue(QStringLiteral("update/progress"), 0);
        s->sync();
    }
    fSemaphore->release();
}

// ---- check thread ----

UpdateCheckThread::UpdateCheckThread(const QString &aManifestAddress, const QString &aApplicationTag, int aMajor,
                                     int aMinor, int aCheckInterval)
    : fAddress(aManifestAddress), fTag(aApplicationTag), fMajor(aMajor), fMinor(aMinor), fInterval(aCheckInterval)
{
    // The object moves into the thread it manages, so queued calls to its slots run in the event
    // loop of run and not in the thread that created it.
    moveToThread(this);
}

// quit only asks the event loop to end; wait then blocks until run has returned, since run still
// uses the members.
UpdateCheckThread::~UpdateCheckThread()
{
    quit();
    wait();
}

void UpdateCheckThread::run()
{
    QTimer accessTimer;
    accessTimer.setSingleShot(true);
    fAccessTimer = &accessTimer;
    connect(&accessTimer, &QTimer::timeout, this, &UpdateCheckThread::accessTimeout);
    QNetworkAccessManager network;
    fNetwork = &network;
    fRequest = QNetworkRequest(QUrl(QString::fromUtf8(fAddress.toUtf8())));
    prepareRequest(fRequest);
    fRequest.setRawHeader("User-Agent", QStringLiteral("%1 v%2.%3").arg(fTag).arg(fMajor).arg(fMinor).toLatin1());
    QTimer checkTimer;
    fCheckTimer = &checkTimer;
    // The first check is made at once; the timer brings later ones, every fInterval milliseconds.
    checkUpdate();
    connect(&checkTimer, &QTimer::timeout, this, &UpdateCheckThread::checkUpdate);
    checkTimer.start(fInterval);
    exec();
    // The reply belongs to the network manager, a local, so it has to go first. abort emits
    // finished, by which processReply may already take the reply and clear fReply; the delete then
    // gets null and does nothing.
    if (fReply) {
        fReply->abort();
        delete fReply;
        fReply = nullptr;
    }
    fCheckTimer = nullptr;
    fAccessTimer = nullptr;
    fNetwork = nullptr;
}

void UpdateCheckThread::checkUpdate()
{
    if (!fNetwork) return;
    if (!isHttps(fRequest.url())) {
        logError("%s", "The update manifest address is not an https address; not checking");
        return;
    }
    if (fReply) return;  // the previous request is still pending
    logInfo("%s", "Checking for updates...");
    fReply = fNetwork->get(fRequest);
    connect(fReply, &QNetworkReply::finished, this, &UpdateCheckThread::processReply);
    fAccessTimer->start(kCheckAccessTimeout);
}

void UpdateCheckThread::accessTimeout()
{
    // abort leads to processReply through the finished signal, which logs the error and frees the
    // reply, so that the next check finds fReply null and can go ahead.
    if (fReply) fReply->abort();
    if (fAccessTimer) fAccessTimer->stop();
    logInfo("%s", "Update request timed out");
}

void UpdateCheckThread::processReply()
{
    if (fAccessTimer) fAccessTimer->stop();
    QNetworkReply *reply = fReply;
    fReply = nullptr;
    if (!reply) return;
    logInfo("%s", "Processing response");
    QString error;
    if (replyFailed(reply, error)) {
        logWarn("%s", error.toUtf8().constData());
    } else {
        UpdateInfo *info = new UpdateInfo(QString::fromUtf8(reply->readAll()));
        // Only the thread an object lives in may move it elsewhere, so this is done here, before
        // the signal hands the record to its receiver.
        info->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
        emit updateFound(info);
    }
    // This slot runs inside a signal of the reply, so the reply is deleted later from the event
    // loop and not on the spot.
    reply->deleteLater();
}

void UpdateCheckThread::stopThread()
{
    if (fCheckTimer) fCheckTimer->stop();
    if (fAccessTimer) fAccessTimer->stop();
    quit();
}

// ---- download thread ----

UpdateDownloadThread::UpdateDownloadThread(std::shared_ptr<UpdateInfo> aInfo, const QString &aApplicationTag,
                                           int aMajor, int aMinor, int aRestartDelay, int aStaleTime)
    : fInfo(std::move(aInfo)), fTag(aApplicationTag), fMajor(aMajor), fMinor(aMinor), fRestartDelay(aRestartDelay),
      fStaleTime(aStaleTime), fMajorOfUpdate(fInfo->major), fMinorOfUpdate(fInfo->minor), fHashOfUpdate(fInfo->hash)
{
    // The version and hash were copied out of fInfo above, so their getters do not read a record
    // that this thread may be changing or clearing.
    moveToThread(this);
}

UpdateDownloadThread::~UpdateDownloadThread()
{
    quit();
    wait();
}

QString UpdateDownloadThread::downloadFolder(const QString &aApplicationTag)
{
    // Only the last part of the tag is used, so it cannot lead out of the outer folder: "a/b"
    // gives "b", while "a/" gives an empty name and is refused.
    const QString tag = QFileInfo(aApplicationTag).fileName();
    if (tag.isEmpty() || tag == QLatin1String(".") || tag == QLatin1String("..")) return QString();
    const QString outer = QDir::tempPath() + QStringLiteral("/Zunaro-%1").arg(::geteuid());
    const QString inner = outer + QLatin1Char('/') + tag;
    if (!makePrivateFolder(outer) || !makePrivateFolder(inner)) return QString();
    return inner;
}

// Reads the first byte back from the request's own header: in "bytes=100-" the dash is at 9, so
// three characters from position 6 give 100. A missing header gives 0.
qint64 UpdateDownloadThread::rangeStart() const
{
    const QByteArray range = fRequest.rawHeader("Range");
    const int dash = range.indexOf('-');
    return dash > 6 ? range.mid(6, dash - 6).toLongLong() : 0;
}

void UpdateDownloadThread::run()
{
    // The mark is not ours on this path, so run returns without endThread, which would otherwise
    // save the record.
    if (!UpdateSynchronizer::instance().tryStart(fStaleTime)) {
        logInfo("%s", "Killed duplicate download thread");
        return;
    }
    fSynchronised = true;
    QTimer accessTimer;
    accessTimer.setSingleShot(true);
    fAccessTimer = &accessTimer;
    connect(&accessTimer, &QTimer::timeout, this, &UpdateDownloadThread::accessTimeout);
    QTimer restartTimer;
    restartTimer.setSingleShot(true);
    fRestartTimer = &restartTimer;
    QNetworkAccessManager network;
    fNetwork = &network;
    const QUrl url(fInfo->url);
    // Without a valid hash the finished file could not be verified, so such a record is dropped
    // before any request is made.
    if (!isHttps(url) || !isValidHash(fInfo->hash)) {
        logError("%s", "The update has no https address or no valid hash; not downloading");
        dropRecord();
    } else if (!prepareFile()) {
        endThread();
    } else {
        // Saved before the first byte arrives, when the file's path has just been settled.
        fInfo->save();
        fRequest = QNetworkRequest(url);
        prepareRequest(fRequest);
        fRequest.setRawHeader("User-Agent", QStringLiteral("%1 v%2.%3").arg(fTag).arg(fMajor).arg(fMinor).toUtf8());
        fRequest.setRawHeader("Range", "bytes=0-");
        if (fInfo->savedBytes != 0) resumeDownload();
        else startFromBeginning();
        exec();
    }
    if (fReply) {
        // Disconnected first, so that the finished signal from abort does not start the restart
        // logic while run is ending.
        fReply->disconnect(this);
        fReply->abort();
        delete fReply;
        fReply = nullptr;
    }
    fFile.close();
    fAccessTimer = nullptr;
    fRestartTimer = nullptr;
    fNetwork = nullptr;
}

bool UpdateDownloadThread::prepareFile()
{
    // A path already in the record belongs to an earlier, partial download and is kept, together
    // with savedBytes.
    if (fInfo->saveLocation.isEmpty()) {
        const QString folder = downloadFolder(fTag);
        if (folder.isEmpty()) {
            logError("%s", "Couldn't make a private folder for the update download");
            return false;
        }
        const QString name = QUrl(fInfo->url).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            logError("%s", "The update's address names no file");
            return false;
        }
        QDir dir(folder);
        // An older file under the final name would make the rename in giveFinalName fail, as
        // QFile::rename does not overwrite.
        dir.remove(name);
        QString fileName = name + QStringLiteral(".tmp%1").arg(QCoreApplication::applicationPid());
        // A leftover that can be written is simply reused. Otherwise a counter goes before the
        // first dot: "setup.run.tmp42" becomes "setup-0.run.tmp42", then "setup-0-1.run.tmp42".
        for (int counter = 0; QFileInfo(dir.filePath(fileName)).exists() && !QFileInfo(dir.filePath(fileName)).isWritable();
             ++counter) {
            const QFileInfo current(fileName);
            fileName = QStringLiteral("%1-%2.%3").arg(current.baseName()).arg(counter).arg(current.completeSuffix());
        }
        fInfo->savedBytes = 0;
        fInfo->saveLocation = dir.absoluteFilePath(fileName);
    }
    fFile.setFileName(fInfo->saveLocation);
    return true;
}

void UpdateDownloadThread::startFromBeginning()
{
    logInfo("%s", "Starting download from beginning");
    if (fFile.exists()) fFile.remove();
    fInfo->savedBytes = 0;
    fRequest.setRawHeader("Range", "bytes=0-");
    downloadFile(false);
}

void UpdateDownloadThread::downloadFile(bool aAppend)
{
    fFile.close();
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (aAppend ? QIODevice::Append : QIODevice::Truncate);
    if (!fFile.open(mode)) {
        logInfo("Couldn't open file for writing: %s", fFile.errorString().toUtf8().constData());
        endThread();
        return;
    }
    logInfo("Downloading update from %s", fInfo->url.toUtf8().constData());
    startRequest();
}

void UpdateDownloadThread::startRequest()
{
    fReplyChecked = false;
    fReply = fNetwork->get(fRequest);
    connect(fReply, &QNetworkReply::finished, this, &UpdateDownloadThread::finished);
    // In resume mode the reply holds bytes for comparison, which must not be appended to the file,
    // so they stay in the reply until verifyResume reads them.
    if (!fResumeMode) connect(fReply, &QNetworkReply::readyRead, this, &UpdateDownloadThread::savePartial);
    fAccessTimer->start(kDownloadAccessTimeout);
}

void UpdateDownloadThread::savePartial()
{
    if (!fReply) return;
    fAccessTimer->stop();
    // Tested once per reply: the Range header stays as it was after starting over, so a second
    // test would truncate the file again at the next chunk.
    if (!fReplyChecked) {
        fReplyChecked = true;
        // A server that ignores the range sends the whole file again.
        const int status = fReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200 && rangeStart() > 0) {
            logInfo("%s", "The server sent the whole file; starting over");
            fFile.close();
            fFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
            fInfo->savedBytes = 0;
        }
    }
    const QByteArray data = fReply->readAll();
    const qint64 written = fFile.isOpen() ? fFile.write(data) : -1;
    // A short write still counts for what it wrote, so savedBytes keeps step with the file before
    // the reply is aborted below.
    if (written > 0) fInfo->savedBytes += static_cast<quint64>(written);
    if (written != data.size()) {
        logError("%s", "Couldn't write the update download");
        fReply->abort();
        return;
    }
    fAccessTimer->start(kDownloadAccessTimeout);
}

void UpdateDownloadThread::accessTimeout()
{
    if (fReply) fReply->abort();
    fAccessTimer->stop();
    logInfo("%s", "Download timed out");
}

void UpdateDownloadThread::finished()
{
    fAccessTimer->stop();
    // Takes in data that arrived without a readyRead of its own. savePartial starts the access
    // timer again, hence the second stop after it.
    if (fReply && !fResumeMode && fReply->bytesAvailable() > 0) savePartial();
    fAccessTimer->stop();
    if (fFile.isOpen()) {
        fFile.flush();
        fFile.close();
    }
    if (!fReply) return;
    QString error;
    if (replyFailed(fReply, error)) {
        logWarn("%s", error.toUtf8().constData());
        fReply->deleteLater();
        fReply = nullptr;
        if (!fRestartAllowed) return;
        logInfo("%s", "Scheduling restart");
        // Each failure connects the timer anew. Without this, earlier connections would fire as
        // well and one timeout would start several requests.
        fRestartTimer->disconnect();
        if (fResumeMode) {
            connect(fRestartTimer, &QTimer::timeout, this, &UpdateDownloadThread::resumeDownload);
        } else {
            // Go on from what is really on disk.
            fRequest.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(fInfo->savedBytes) + "-");
            connect(fRestartTimer, &QTimer::timeout, this, [this] { downloadFile(true); });
        }
        fRestartTimer->start(fRestartDelay);
        return;
    }
    if (fResumeMode) {
        verifyResume();
        return;
    }
    fReply->deleteLater();
    fReply = nullptr;
    finalizeDownload();
}

void UpdateDownloadThread::resumeDownload()
{
    logInfo("%s", "Attempting to resume download");
    fResumeMode = true;
    const qint64 saved = static_cast<qint64>(fInfo->savedBytes);
    // With 1000 bytes saved the range is 989-999, eleven bytes; with only 5 saved it is 0-4.
    const qint64 from = qMax<qint64>(0, saved - kTailBytes);
    fRequest.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(from).arg(saved - 1).toLatin1());
    startRequest();
}

void UpdateDownloadThread::verifyResume()
{
    // Cleared before the next request, since startRequest connects savePartial only outside resume
    // mode.
    fResumeMode = false;
    QNetworkReply *reply = fReply;
    fReply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->read(reply->bytesAvailable());
    reply->deleteLater();
    const qint64 saved = static_cast<qint64>(fInfo->savedBytes);
    const int count = static_cast<int>(qMin<qint64>(kTailBytes, saved));
    // Only a 206 reply holds the requested range; a 200 would deliver the start of the file
    // instead. On a match the download goes on at the first missing byte, such as "bytes=1000-";
    // otherwise it starts over.
    if (status == 206 && compareTail(bytes, count)) {
        logInfo("%s", "Partial match verified. Resuming...");
        fRequest.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(saved) + "-");
        downloadFile(true);
    } else {
        startFromBeginning();
    }
}

bool UpdateDownloadThread::compareTail(const QByteArray &aBytes, int aCount)
{
    if (aCount <= 0 || aBytes.size() < aCount) {
        logError("%s", "Insufficient bytes available to compare");
        return false;
    }
    QFile file(fInfo->saveLocation);
    if (!file.open(QIODevice::ReadOnly)) {
        logError("Couldn't open file to compare bytes: %s", file.errorString().toUtf8().constData());
        return false;
    }
    // Counts back from the file's real end and not from savedBytes, so a file whose length
    // disagrees with the record will normally show up as a mismatch.
    if (!file.seek(file.size() - aCount)) {
        logError("%s", "Couldn't seek to required location in file");
        return false;
    }
    const QByteArray tail = file.read(aCount);
    for (int i = 0; i < aCount; ++i) {
        if (i >= tail.size() || tail[i] != aBytes[i]) {
            logWarn("%s", "Mismatch found in file bytes");
            return false;
        }
    }
    return true;
}

void UpdateDownloadThread::finalizeDownload()
{
    // finished has flushed and closed the file by now, so the checksum covers all that was
    // written.
    if (checksumMatches(fInfo->saveLocation, fInfo->hash)) {
        fInfo->completed = true;
        // Renamed before the save and the signal, so that both carry the final path.
        giveFinalName();
        fFile.close();
        fAccessTimer->stop();
        fInfo->save();
        emit completed(fInfo.get());
        endThread();
        return;
    }
    // The first three mismatches each start the download over; the fourth drops the record.
    if (++fChecksumFailures > kMaxChecksumRetries) {
        logError("%s", "The update download keeps failing its checksum; giving it up");
        dropRecord();
        return;
    }
    startFromBeginning();
}

// Strips the temporary suffix: "setup.run.tmp42" becomes "setup.run" or, if that rename fails,
// "setup-tmp42.run". If both fail, the file and saveLocation keep the temporary name.
void UpdateDownloadThread::giveFinalName()
{
    const QFileInfo current(fInfo->saveLocation);
    const QString dropped = current.suffix();
    const QString finalName = current.completeBaseName();
    QDir dir = current.dir();
    if (QFile::rename(fInfo->saveLocation, dir.filePath(finalName))) {
        fInfo->saveLocation = dir.absoluteFilePath(finalName);
        return;
    }
    const QFileInfo named(finalName);
    const QString other =
        QStringLiteral("%1-%2.%3").arg(named.completeBaseName()).arg(dropped).arg(named.suffix());
    if (QFile::rename(fInfo->saveLocation, dir.filePath(other))) fInfo->saveLocation = dir.absoluteFilePath(other);
}

// Gives the update up for good: removes the file and clears the record, where endThread keeps both
// for a later run.
void UpdateDownloadThread::dropRecord()
{
    if (!fInfo->saveLocation.isEmpty()) QFile::remove(fInfo->saveLocation);
    fInfo->clear();
    fRestartAllowed = false;
    if (fSynchronised) UpdateSynchronizer::instance().finish();
    fSynchronised = false;
    quit();
}

void UpdateDownloadThread::endThread()
{
    fFile.close();
    if (fAccessTimer) fAccessTimer->stop();
    if (fRestartTimer) fRestartTimer->stop();
    fInfo->save();
    if (fSynchronised) UpdateSynchronizer::instance().finish();
    // Makes a second call harmless to others: a stop that follows completion must not clear a mark
    // another instance has set meanwhile.
    fSynchronised = false;
    quit();
}

// Has to run in this thread, as it touches the reply and the timers. The reply is disconnected
// before abort so that finished is not entered; endThread then closes the file and saves the
// record with the bytes reached.
void UpdateDownloadThread::stopThread()
{
    fRestartAllowed = false;
    if (fReply) {
        logInfo("Aborting pending download at %llu bytes", static_cast<unsigned long long>(fInfo->savedBytes));
        fReply->disconnect(this);
        fReply->abort();
        fReply->deleteLater();
        fReply = nullptr;
    }
    endThread();
}

}  // namespace Update
}  // namespace tomecore
