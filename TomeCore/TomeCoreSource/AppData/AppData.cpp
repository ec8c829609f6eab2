/*
 * Keeps a small per-user record as a key/value tree in memory, backed by one JSON file. The
 * constructor creates the tree and either loads the file or fills in defaults and writes them.
 * After that, getters read the tree and most setters change only the tree, so a change reaches the
 * disk with the next save, which writes the whole tree. Both kinds of save first wait for a
 * background write still in progress, and so does the destructor.
 */
#include "AppData.h"

#include <exception>

#include "AppResult.h"
#include "Logger.h"
#include "PathUtil.h"
#include "TomeStrings.h"

using namespace tomeutils;

namespace tomecore {

const char *const kAppDataFileName = "AppData.Json";
const char *const kAppVersion = "1.1.0.0";
const char *const kKeyVersion = "VERSION";
const char *const kKeyApplicationId = "APPLICATION_ID";
const char *const kKeyPackagingDoneDialog = "PACKAGE_AFTER_PUBLISHING_DONE";
const char *const kKeyRecentWorkspaces = "RECENT_WORKSPACES";
const char *const kKeyPath = "PATH";
const char *const kKeyLastImportedLocation = "LAST_IMPORTED_BOOK_LOCATION";
const char *const kKeyLastExportedLocation = "LAST_EXPORTED_BOOK_LOCATION";
const char *const kKeyLastLaunchedTime = "LAST_LAUNCHED_TIME";
const char *const kDialogUnchecked = "DIALOG_UNCHECKED";
const char *const kDialogChecked = "DIALOG_CHECKED";

namespace {

const char *const kUserFolder = ".ovello";
const char *const kApplicationFolder = "Tome";
const std::size_t kMaxRecent = 10;

typedef std::vector<boost::shared_ptr<tomeutils::IProperties>> List;

}  // namespace

AppData::AppData()
{
    if (tomeutils::createProperties(fStore) == kAppSuccess) initialize();
}

AppData::~AppData() { waitForSave(); }

// Builds the path from the user's profile folder, kUserFolder and kApplicationFolder, stopping at
// the first step that fails. It touches nothing on disk; initialize makes the folder.
int AppData::getDataFolder(std::string &aFolder)
{
    std::string user, level;
    int result = pathutil::getUserProfileDir(user);
    if (result != kAppSuccess) return result;
    if ((result = pathutil::joinPath(user, kUserFolder, level)) != kAppSuccess) return result;
    if ((result = pathutil::joinPath(level, kApplicationFolder, aFolder)) != kAppSuccess) return result;
    return aFolder.empty() ? kAppEmptyResult : kAppSuccess;
}

std::string AppData::newApplicationId()
{
    return osVersionText() + "-" + newUuidText();
}

// Settles fFilePath before any reading or writing, since loadExisting, createDefaults and the
// saves all use it.
bool AppData::initialize()
{
    std::string folder;
    if (getDataFolder(folder) != kAppSuccess) return false;
    if (pathutil::joinPath(folder, kAppDataFileName, fFilePath) != kAppSuccess || fFilePath.empty()) {
        // A failed join may leave a partial path, so it is cleared.
        fFilePath.clear();
        return false;
    }
    // On failure here fFilePath stays set, so a later save still tries the same path.
    if (!pathutil::isDirectory(folder) && pathutil::createDirectories(folder) != kAppSuccess) return false;
    // A file that exists but does not load falls through to createDefaults, which replaces it and
    // gives the installation a new application id.
    if (pathutil::isRegularFile(fFilePath) && loadExisting() == kAppSuccess) return true;
    return createDefaults() == kAppSuccess;
}

// Each step runs only if the one before it succeeded, so the file is not written with a default
// missing because its setter failed.
int AppData::createDefaults()
{
    int result = fStore->setString(kKeyVersion, kAppVersion);
    if (result == kAppSuccess) result = fStore->setString(kKeyApplicationId, newApplicationId());
    if (result == kAppSuccess) result = fStore->setString(kKeyPackagingDoneDialog, kDialogUnchecked);
    if (result == kAppSuccess) result = save();
    return result;
}

// An error code from any of the three reads fails the whole load, while a value that is present
// but empty is filled in. Those repairs stay in memory until the next save. A version that is not
// empty is kept, even if it differs from kAppVersion.
int AppData::loadExisting()
{
    int result = fStore->loadFromFile(fFilePath);
    if (result != kAppSuccess) return result;
    std::string version, id, dialog;
    if ((result = fStore->getString(kKeyVersion, version)) != kAppSuccess) return result;
    if (version.empty() && (result = fStore->setString(kKeyVersion, kAppVersion)) != kAppSuccess) return result;
    if ((result = fStore->getString(kKeyApplicationId, id)) != kAppSuccess) return result;
    if ((result = fStore->getString(kKeyPackagingDoneDialog, dialog)) != kAppSuccess) return result;
    if (id.empty() && (result = fStore->setString(kKeyApplicationId, newApplicationId())) != kAppSuccess)
        return result;
    if (dialog.empty()) result = fStore->setString(kKeyPackagingDoneDialog, kDialogUnchecked);
    return result;
}

// Assigns the output only on success, so a caller's string is unchanged after a failure.
int AppData::userFolder(std::string &aFolder)
{
    std::string user;
    if (pathutil::getUserProfileDir(user) != kAppSuccess || user.empty()) {
        logError("Error retreiving the current user directory from utils");
        return kAppFailure;
    }
    aFolder = user;
    return kAppSuccess;
}

int AppData::getApplicationId(std::string &aId) { return fStore->getString(kKeyApplicationId, aId); }

int AppData::getVersion(std::string &aVersion) { return fStore->getString(kKeyVersion, aVersion); }

int AppData::getFileLocation(const std::string &aKey, std::string &aLocation)
{
    std::string value;
    // The result is ignored on purpose of the fallback: whatever the code, a value left empty
    // leads to the user's folder.
    fStore->getString(aKey, value);
    if (!value.empty()) {
        aLocation = value;
        return kAppSuccess;
    }
    return userFolder(aLocation);
}

int AppData::setFileLocation(const std::string &aKey, const std::string &aLocation)
{
    if (aLocation.empty()) return kAppInvalidArgument;
    return fStore->setString(aKey, aLocation);
}

// An empty or unreadable list also gives success and leaves aPath as it was. Callers therefore
// pass an empty string and test it afterwards.
int AppData::getMostRecentWorkspacePath(std::string &aPath)
{
    List list;
    fStore->getPropertiesList(kKeyRecentWorkspaces, list);
    if (list.empty()) return kAppSuccess;
    return list.front()->getString(kKeyPath, aPath);
}

int AppData::getLastWorkspacePath(std::string &aPath)
{
    std::string path;
    if (getMostRecentWorkspacePath(path) == kAppSuccess && !path.empty()) {
        aPath = path;
        return kAppSuccess;
    }
    return userFolder(aPath);
}

int AppData::getLastSaveFolder(std::string &aFolder)
{
    std::string path, project, folder;
    // Goes up two levels from the stored path: /home/u/Books/Novel/book.x gives the project folder
    // /home/u/Books/Novel, then /home/u/Books. If either step fails, the user's folder is used.
    if (getMostRecentWorkspacePath(path) == kAppSuccess && !path.empty() &&
        pathutil::getParentPath(project, path) == kAppSuccess &&
        pathutil::getParentPath(folder, project) == kAppSuccess) {
        aFolder = folder;
        return kAppSuccess;
    }
    return userFolder(aFolder);
}

int AppData::getPackagingDoneDialogState(std::string &aState)
{
    return fStore->getString(kKeyPackagingDoneDialog, aState);
}

int AppData::setPackagingDoneDialogState(const std::string &aState)
{
    return fStore->setString(kKeyPackagingDoneDialog, aState);
}

int AppData::getLastLaunchedTime(std::string &aTime) { return fStore->getString(kKeyLastLaunchedTime, aTime); }

int AppData::setLastLaunchedTime(const std::string &aTime)
{
    // A store error becomes kAppFailure here, while the code from save is passed on unchanged. The
    // save also writes earlier changes that were still only in memory.
    if (fStore->setString(kKeyLastLaunchedTime, aTime) != kAppSuccess) return kAppFailure;
    return save();
}

int AppData::getRecentWorkspaces(std::vector<std::string> &aPaths)
{
    aPaths.clear();
    List list;
    // The result is not checked, so a list that was never stored reads as empty and the call
    // succeeds.
    fStore->getPropertiesList(kKeyRecentWorkspaces, list);
    for (const auto &entry : list) {
        std::string path;
        const int result = entry->getString(kKeyPath, path);
        if (result != kAppSuccess) return result;
        aPaths.push_back(path);
    }
    return kAppSuccess;
}

int AppData::addRecentWorkspace(const std::string &aPath)
{
    try {
        boost::shared_ptr<tomeutils::IProperties> entry;
        int result = tomeutils::createProperties(entry);
        if (result == kAppSuccess) result = entry->setString(kKeyPath, aPath);
        if (result == kAppSuccess) result = entry->setString(kKeyVersion, kAppVersion);
        if (result != kAppSuccess) return result;

        List list;
        fStore->getPropertiesList(kKeyRecentWorkspaces, list);
        // Success also covers a path that was not in the list. On failure, such as when no list is
        // stored yet, the list from the first read is used.
        if (removeRecentWorkspace(aPath) == kAppSuccess) {
            // Emptied so that no entry of the first read survives if the second finds no key.
            list.clear();
            result = fStore->getPropertiesList(kKeyRecentWorkspaces, list);
            // The list may have lost its last entry.
            if (result != kAppSuccess && result != kAppKeyNotFound) return result;
        }
        // Runs after the removal and before the insert, so the size never passes kMaxRecent. With
        // ten entries, a new path drops the oldest; a path already listed leaves nine after its
        // removal, so nothing is dropped.
        if (list.size() >= kMaxRecent) list.pop_back();
        list.insert(list.begin(), entry);
        return fStore->setPropertiesList(kKeyRecentWorkspaces, list);
    } catch (const std::exception &) {
        return kAppFailure;
    }
}

// Edits a local list and stores it back only when a match was found. An empty list gives
// kAppInvalidArgument, whereas a list without the path gives success.
int AppData::removeRecentWorkspace(const std::string &aPath)
{
    List list;
    int result = fStore->getPropertiesList(kKeyRecentWorkspaces, list);
    if (result != kAppSuccess) return result;
    if (list.empty()) return kAppInvalidArgument;
    for (auto it = list.begin(); it != list.end(); ++it) {
        std::string path;
        if ((result = (*it)->getString(kKeyPath, path)) != kAppSuccess) return result;
        if (path == aPath) {
            list.erase(it);
            // Returns at once because erase has invalidated the iterator, so later duplicates
            // stay.
            return fStore->setPropertiesList(kKeyRecentWorkspaces, list);
        }
    }
    return kAppSuccess;
}

int AppData::save()
{
    // Keeps two writes of the same file from overlapping.
    waitForSave();
    return fStore->saveToFile(fFilePath);
}

int AppData::saveInBackground()
{
    waitForSave();
    return fStore->saveToFileInBackground(fFilePath);
}

void AppData::waitForSave()
{
    // The store is null if the constructor could not create it, and the destructor still comes
    // through here. A failed background write is only logged, so it does not stop the save that
    // follows.
    const int result = fStore ? fStore->waitForSave() : kAppSuccess;
    if (result != kAppSuccess) logError("Error saving AppData in the background: %d", result);
}

}  // namespace tomecore
