// The application data file over a property store. Construction never fails: without a
// usable data folder the object works on an empty tree and its saves fail.
#ifndef TOMECORE_APPDATA_H
#define TOMECORE_APPDATA_H

#include <boost/shared_ptr.hpp>

#include "IAppData.h"
#include "IProperties.h"

namespace tomecore {

class AppData : public IAppData {
public:
    AppData();
    ~AppData() override;

    int getApplicationId(std::string &aId) override;
    int getVersion(std::string &aVersion) override;
    int getFileLocation(const std::string &aKey, std::string &aLocation) override;
    int setFileLocation(const std::string &aKey, const std::string &aLocation) override;
    int getLastWorkspacePath(std::string &aPath) override;
    int getLastSaveFolder(std::string &aFolder) override;
    int getPackagingDoneDialogState(std::string &aState) override;
    int setPackagingDoneDialogState(const std::string &aState) override;
    int getLastLaunchedTime(std::string &aTime) override;
    int setLastLaunchedTime(const std::string &aTime) override;
    int getRecentWorkspaces(std::vector<std::string> &aPaths) override;
    int addRecentWorkspace(const std::string &aPath) override;
    int removeRecentWorkspace(const std::string &aPath) override;
    int save() override;
    int saveInBackground() override;

    const std::string &getFilePath() const { return fFilePath; }
    // <user folder>/.ovello/Tome, created when missing.
    static int getDataFolder(std::string &aFolder);
    // "w<major>.<minor>-<uuid4>" of the running system.
    static std::string newApplicationId();

private:
    bool initialize();
    int createDefaults();
    int loadExisting();
    int getMostRecentWorkspacePath(std::string &aPath);
    int userFolder(std::string &aFolder);
    // Waits for a write saveInBackground started, logging its failure.
    void waitForSave();

    boost::shared_ptr<tomeutils::IProperties> fStore;
    std::string fFilePath;
};

}  // namespace tomecore

#endif
