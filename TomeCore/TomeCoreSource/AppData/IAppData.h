// The per-user application data ("AppData.Json" in <user folder>/.ovello/Tome): the
// installation's identity, the recent projects, the folders last used, the state of the
// packaging-done dialog and the latest start time. The tree in memory is the truth during
// a run; only save, setLastLaunchedTime and the first-run defaults write the file. Results
// are application codes (0 success; store codes such as 4 missing and 13 wrong type are
// passed on). UI thread only.
#ifndef TOMECORE_IAPPDATA_H
#define TOMECORE_IAPPDATA_H

#include <string>
#include <vector>

namespace tomecore {

extern const char *const kAppDataFileName;            // "AppData.Json"
extern const char *const kAppVersion;                 // "1.1.0.0"
extern const char *const kKeyVersion;                 // "VERSION"
extern const char *const kKeyApplicationId;           // "APPLICATION_ID"
extern const char *const kKeyPackagingDoneDialog;     // "PACKAGE_AFTER_PUBLISHING_DONE"
extern const char *const kKeyRecentWorkspaces;        // "RECENT_WORKSPACES"
extern const char *const kKeyPath;                    // "PATH"
extern const char *const kKeyLastImportedLocation;    // "LAST_IMPORTED_BOOK_LOCATION"
extern const char *const kKeyLastExportedLocation;    // "LAST_EXPORTED_BOOK_LOCATION"
extern const char *const kKeyLastLaunchedTime;        // "LAST_LAUNCHED_TIME"
extern const char *const kDialogUnchecked;            // "DIALOG_UNCHECKED"
extern const char *const kDialogChecked;              // "DIALOG_CHECKED"

class IAppData {
public:
    virtual int getApplicationId(std::string &aId) = 0;
    virtual int getVersion(std::string &aVersion) = 0;
    // The string member of the key; the user's folder when it is missing or empty.
    virtual int getFileLocation(const std::string &aKey, std::string &aLocation) = 0;
    // 2 for an empty value, which changes nothing.
    virtual int setFileLocation(const std::string &aKey, const std::string &aLocation) = 0;
    // The most recent project's manifest, else the user's folder.
    virtual int getLastWorkspacePath(std::string &aPath) = 0;
    // The folder that holds the most recent project's folder, else the user's folder.
    virtual int getLastSaveFolder(std::string &aFolder) = 0;
    virtual int getPackagingDoneDialogState(std::string &aState) = 0;
    virtual int setPackagingDoneDialogState(const std::string &aState) = 0;
    virtual int getLastLaunchedTime(std::string &aTime) = 0;
    // Writes the file at once.
    virtual int setLastLaunchedTime(const std::string &aTime) = 0;
    // Most recent first.
    virtual int getRecentWorkspaces(std::vector<std::string> &aPaths) = 0;
    // Puts the path first, without duplicates, keeping at most ten entries.
    virtual int addRecentWorkspace(const std::string &aPath) = 0;
    // Removes the first entry with exactly this path; 0 also when there is none.
    virtual int removeRecentWorkspace(const std::string &aPath) = 0;
    // Replaces the file whole (written beside it and renamed over it).
    virtual int save() = 0;
    // As save, but the file is written on a thread of its own and the call returns at once:
    // the next save and the end of this object wait for that write (a failed one is logged).
    virtual int saveInBackground() = 0;
    virtual ~IAppData() {}
};

}  // namespace tomecore

#endif
