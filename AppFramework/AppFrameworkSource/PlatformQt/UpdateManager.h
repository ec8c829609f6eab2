// The update manager: restores the state of an earlier update at start-up, offers a
// downloaded update, resumes an interrupted download, checks the manifest periodically
// on a thread of its own and downloads newer versions on another. A verified update is
// offered at the latest when the program closes; on consent the installer is started as
// an independent process and the program is asked to exit. Lives on the GUI thread.
#ifndef TOMECORE_UPDATE_UPDATEMANAGER_H
#define TOMECORE_UPDATE_UPDATEMANAGER_H

#include <memory>

#include <QObject>

#include "IUpdateManager.h"
#include "UpdateThreads.h"

namespace tomecore {
namespace Update {

class UpdateManager : public QObject, public IUpdateManager {
    Q_OBJECT

public:
    explicit UpdateManager(const UpdateConfiguration &aConfiguration);
    ~UpdateManager() override;

    void onTimer() override { init(); }

    std::shared_ptr<UpdateInfo> currentUpdate() const { return fCurrent; }

signals:
    void stopCheck();
    void stopDownload();

public slots:
    void init();
    void programClosed() override;
    void downloadUpdate(tomecore::Update::UpdateInfo *aInfo);
    void processUpdate(tomecore::Update::UpdateInfo *aInfo);
    void closeThreads();

private:
    bool offerInstall(bool aStartCheckWhenSkipped);
    bool startInstaller();
    void startCheckThread();
    void startDownloadThread(std::shared_ptr<UpdateInfo> aInfo);

    UpdateConfiguration fConfiguration;
    std::unique_ptr<UpdateCheckThread> fCheckThread;
    std::unique_ptr<UpdateDownloadThread> fDownloadThread;
    std::shared_ptr<UpdateInfo> fDownloading;
    std::shared_ptr<UpdateInfo> fCurrent;
    bool fPrompted = false;
};

}  // namespace Update
}  // namespace tomecore

#endif
