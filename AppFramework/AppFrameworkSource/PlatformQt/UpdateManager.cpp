/*
 * Drives an update from check to installation. init takes up a stored record and, unless an
 * accepted offer ends it early, starts the check thread; what that finds goes to downloadUpdate, a
 * finished download goes to processUpdate, and programClosed offers the result to the user.
 * Signals from the threads come through queued connections, so the slots run on the manager's own
 * thread. fDownloading is the record being fetched, fCurrent the one ready to install.
 */
#include "UpdateManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSettings>

#include "Logger.h"

namespace tomecore {
namespace Update {

// Nothing here keeps the new manager; it is left to the caller. aOut must not be null.
int createUpdateManager(IUpdateManager **aOut, const UpdateConfiguration &aConfiguration)
{
    *aOut = new UpdateManager(aConfiguration);
    return 0;
}

UpdateManager::UpdateManager(const UpdateConfiguration &aConfiguration) : fConfiguration(aConfiguration)
{
    qRegisterMetaType<tomecore::Update::UpdateInfo *>("tomecore::Update::UpdateInfo*");
    // Has to come before init, whose first record takes its version from here.
    UpdateInfo::setRunningVersion(aConfiguration.major, aConfiguration.minor);
}

UpdateManager::~UpdateManager()
{
    closeThreads();
}

void UpdateManager::init()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zunaro"));
    QCoreApplication::setApplicationName(QString::fromStdString(fConfiguration.applicationTag));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    auto record = std::make_shared<UpdateInfo>();
    bool inProgress = false;
    qint64 age = 0;
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zunaro"), QStringLiteral("Ovm"));
        inProgress = s.value(QStringLiteral("update/progress"), 0).toInt() != 0;
        const QDateTime started = s.value(QStringLiteral("update/started")).toDateTime();
        // The age is in seconds and taken without sign, so a clock set back does not hide an old
        // start; without a stored start it stays 0.
        if (started.isValid()) age = qAbs(started.secsTo(QDateTime::currentDateTimeUtc()));
    }
    record->restore();
    // clear touches the settings alone; the restored record in memory still decides the steps
    // below.
    if (!inProgress && age > fConfiguration.staleTime) record->clear();

    if (record->completed) {
        if (record->isNewer()) {
            fCurrent = record;
            fPrompted = false;
            // True means the offer was dealt with: either the installer was tried, or the update
            // was skipped and offerInstall has already started the check.
            if (offerInstall(true)) return;
            fCurrent.reset();
        }
    } else if (!record->url.isEmpty() && record->isNewer()) {
        // A newer update that was not completed is fetched while the check runs beside it.
        startDownloadThread(record);
    }
    startCheckThread();
}

bool UpdateManager::offerInstall(bool aStartCheckWhenSkipped)
{
    if (!fCurrent || fPrompted) return false;
    if (!checksumMatches(fCurrent->saveLocation, fCurrent->hash)) return false;
    // Set after the checksum passes, so a file that fails it does not use up the one prompt for
    // this record.
    fPrompted = true;
    if (!fCurrent->isNewer()) {
        logInfo("%s", "Ignoring older update");
        return false;
    }
    const auto notes = fCurrent->releaseNotes.find(QString::fromUtf8(fConfiguration.locale ? fConfiguration.locale : ""));
    const QByteArray text = notes == fCurrent->releaseNotes.end() ? QByteArray() : notes->second.toUtf8();
    // Without a callback the update counts as skipped.
    if (fConfiguration.callback && fConfiguration.callback->confirmUpdate(text.constData())) {
        // Exit only when the installer is really running.
        if (startInstaller()) fConfiguration.callback->requestExit();
        return true;
    }
    logInfo("%s", "Update skipped");
    if (aStartCheckWhenSkipped) startCheckThread();
    return true;
}

bool UpdateManager::startInstaller()
{
    const QString program = fConfiguration.installerProgram.empty()
                                ? fCurrent->saveLocation
                                : QString::fromStdString(fConfiguration.installerProgram);
    if (!QProcess::startDetached(program, QStringList{QStringLiteral("update")})) {
        logError("%s", "Couldn't launch downloaded update");
        return false;
    }
    return true;
}

void UpdateManager::closeThreads()
{
    if (fCheckThread) {
        emit stopCheck();
        // Waiting on a finished thread returns at once, so the destructor may call this again
        // after programClosed.
        fCheckThread->wait();
    }
    if (fDownloadThread) {
        emit stopDownload();
        fDownloadThread->wait();
    }
}

void UpdateManager::programClosed()
{
    // The threads stop first, and false keeps offerInstall from starting a new check while the
    // program closes.
    closeThreads();
    offerInstall(false);
}

void UpdateManager::downloadUpdate(UpdateInfo *aInfo)
{
    // Takes ownership of the record, so the early returns below delete it.
    std::shared_ptr<UpdateInfo> found(aInfo);
    if (!found) return;
    if (fConfiguration.osVersionCode < found->minOSVersionRequired) {
        logInfo("%s", "Unsupported OS version");
        return;
    }
    if (!found->isNewer()) return;
    // Compares the file on disk with the new hash, so the same version published again with other
    // contents is downloaded again.
    if (fCurrent && fCurrent->major == found->major && fCurrent->minor == found->minor &&
        checksumMatches(fCurrent->saveLocation, found->hash)) {
        logInfo("%s", "Already downloaded this update");
        return;
    }
    if (fDownloadThread && fDownloadThread->isRunning()) {
        if (fDownloadThread->major() == found->major && fDownloadThread->minor() == found->minor &&
            fDownloadThread->hash() == found->hash) {
            logInfo("%s", "Already downloading this update");
            return;
        }
        logInfo("%s", "Stopping out of date download");
        emit stopDownload();
        fDownloadThread->wait();
        fDownloadThread.reset();
    }
    startDownloadThread(found);
}

void UpdateManager::processUpdate(UpdateInfo *aInfo)
{
    // A completed signal may still be queued from a download that has since been replaced; the
    // address is compared before it is used, and a mismatch is dropped.
    if (!fDownloading || fDownloading.get() != aInfo) return;
    logInfo("Update ready v%d.%d", aInfo->major, aInfo->minor);
    fCurrent = fDownloading;
    fPrompted = false;
}

void UpdateManager::startCheckThread()
{
    logInfo("%s", "Launching check thread");
    if (fCheckThread) {
        emit stopCheck();
        fCheckThread->wait();
    }
    fCheckThread.reset(new UpdateCheckThread(QString::fromStdString(fConfiguration.manifestAddress),
                                             QString::fromStdString(fConfiguration.applicationTag),
                                             fConfiguration.major, fConfiguration.minor, fConfiguration.checkInterval));
    connect(fCheckThread.get(), &UpdateCheckThread::updateFound, this, &UpdateManager::downloadUpdate,
            Qt::QueuedConnection);
    connect(this, &UpdateManager::stopCheck, fCheckThread.get(), &UpdateCheckThread::stopThread, Qt::QueuedConnection);
    fCheckThread->start(QThread::InheritPriority);
}

void UpdateManager::startDownloadThread(std::shared_ptr<UpdateInfo> aInfo)
{
    logInfo("%s", "Launching download thread");
    if (fDownloadThread) {
        emit stopDownload();
        // A running QThread must not be destroyed, so the old one has to end before reset replaces
        // it.
        fDownloadThread->wait();
    }
    fDownloading = aInfo;
    fDownloadThread.reset(new UpdateDownloadThread(aInfo, QString::fromStdString(fConfiguration.applicationTag),
                                                   fConfiguration.major, fConfiguration.minor,
                                                   fConfiguration.restartDelay, fConfiguration.staleTime));
    connect(fDownloadThread.get(), &UpdateDownloadThread::completed, this, &UpdateManager::processUpdate,
            Qt::QueuedConnection);
    connect(this, &UpdateManager::stopDownload, fDownloadThread.get(), &UpdateDownloadThread::stopThread,
            Qt::QueuedConnection);
    fDownloadThread->start(QThread::InheritPriority);
}

}  // namespace Update
}  // namespace tomecore
