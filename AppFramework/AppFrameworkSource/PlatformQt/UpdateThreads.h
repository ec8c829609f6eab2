// The machinery under the update manager: the thread that fetches the update manifest
// periodically, the thread that downloads the installer with resumption and a checksum
// test, and the synchroniser that lets one running instance download at a time. Each
// thread object lives in its own thread, runs its own event loop there and reports by
// queued signals; it is stopped through stopThread (queued) and then waited for.
// Both fetch over https only, with certificate checks and no redirect to a less safe
// address; any reply other than 2xx is an error.
#ifndef TOMECORE_UPDATE_UPDATETHREADS_H
#define TOMECORE_UPDATE_UPDATETHREADS_H

#include <memory>

#include <QFile>
#include <QNetworkRequest>
#include <QString>
#include <QSystemSemaphore>
#include <QThread>

#include "UpdateInfo.h"

class QNetworkAccessManager;
class QNetworkReply;

class QTimer;

namespace tomecore {
namespace Update {

class UpdateSynchronizer : public QObject {
    Q_OBJECT

public:
    static UpdateSynchronizer &instance();
    // True when this instance may download: no other one has marked a download in the
    // settings within the stale seconds. The mark is then set.
    bool tryStart(int aStaleSeconds);
    void finish();

private:
    UpdateSynchronizer();
    std::unique_ptr<QSystemSemaphore> fSemaphore;
};

class UpdateCheckThread : public QThread {
    Q_OBJECT

public:
    UpdateCheckThread(const QString &aManifestAddress, const QString &aApplicationTag, int aMajor, int aMinor,
                      int aCheckInterval);
    ~UpdateCheckThread() override;

signals:
    // The receiver takes the record.
    void updateFound(tomecore::Update::UpdateInfo *aInfo);

public slots:
    void stopThread();
    void checkUpdate();
    void processReply();
    void accessTimeout();

protected:
    void run() override;

private:
    QString fAddress;
    QString fTag;
    int fMajor;
    int fMinor;
    int fInterval;
    QNetworkAccessManager *fNetwork = nullptr;
    QNetworkRequest fRequest;
    QNetworkReply *fReply = nullptr;
    QTimer *fCheckTimer = nullptr;
    QTimer *fAccessTimer = nullptr;
};

class UpdateDownloadThread : public QThread {
    Q_OBJECT

public:
    UpdateDownloadThread(std::shared_ptr<UpdateInfo> aInfo, const QString &aApplicationTag, int aMajor, int aMinor,
                         int aRestartDelay, int aStaleTime);
    ~UpdateDownloadThread() override;

    // The folder downloads go to: "Zunaro-<user id>/<tag>" in the temporary folder, made
    // private (0700) to this user; empty when it cannot be made so.
    static QString downloadFolder(const QString &aApplicationTag);
    // The update this thread downloads (fixed at construction).
    int major() const { return fMajorOfUpdate; }
    int minor() const { return fMinorOfUpdate; }
    QString hash() const { return fHashOfUpdate; }

    static const int kMaxChecksumRetries = 3;

signals:
    void completed(tomecore::Update::UpdateInfo *aInfo);

public slots:
    void accessTimeout();
    void resumeDownload();
    void savePartial();
    void finished();
    void verifyResume();
    void finalizeDownload();
    void stopThread();
    void downloadFile(bool aAppend = true);

protected:
    void run() override;

private:
    bool prepareFile();
    void startRequest();
    void startFromBeginning();
    void endThread();
    void dropRecord();
    bool compareTail(const QByteArray &aBytes, int aCount);
    void giveFinalName();
    qint64 rangeStart() const;

    std::shared_ptr<UpdateInfo> fInfo;
    QString fTag;
    int fMajor;
    int fMinor;
    int fRestartDelay;
    int fStaleTime;
    int fMajorOfUpdate;
    int fMinorOfUpdate;
    QString fHashOfUpdate;
    QNetworkAccessManager *fNetwork = nullptr;
    QNetworkRequest fRequest;
    QNetworkReply *fReply = nullptr;
    QFile fFile;
    QTimer *fAccessTimer = nullptr;
    QTimer *fRestartTimer = nullptr;
    bool fRestartAllowed = true;
    bool fResumeMode = false;
    bool fReplyChecked = false;
    bool fSynchronised = false;
    int fChecksumFailures = 0;
};

}  // namespace Update
}  // namespace tomecore

#endif
