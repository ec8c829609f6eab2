#include "AppMain.h"

#include <string>

#include <QApplication>
#include <QDir>

#include "CrashDumpHandler.h"
#include "Logger.h"
#include "PathUtil.h"
#include "SdkHooks.h"

namespace tomeqt {

const char *const kUserFolderName = ".ovello";
const char *const kApplicationFolderName = "Tome";
const char *const kCrashDumpFolderName = "CrashDump";

namespace {

// The crash-dump folder, created when missing; the user data folder (or the current
// folder) when it cannot be made.
std::string prepareCrashDumpFolder()
{
    std::string dataFolder;
    pathutil::getUserDataFolder(dataFolder, kUserFolderName, kApplicationFolderName);
    QDir dir(QString::fromUtf8(dataFolder.c_str()));
    if (!dir.cd(kCrashDumpFolderName)) {
        if (dir.mkdir(kCrashDumpFolderName)) dir.cd(kCrashDumpFolderName);
        else logError("cannot create the CrashDump Directory");
    }
    return dir.absolutePath().toStdString();
}

// The program's folder from the running executable, never from argv[0] or the current
// folder, so relative paths (plug-ins, resources) resolve beside the program.
void enterProgramFolder()
{
    std::string module, folder;
    if (pathutil::getModulePath(module) != 0 || pathutil::getParentPath(folder, module) != 0) return;
    QDir::setCurrent(QString::fromUtf8(folder.c_str()));
}

}  // namespace

int runApplication(int &argc, char **argv, const ApplicationFactory &createApplication)
{
    CrashDumpHandler crashHandler(prepareCrashDumpFolder());
    initializeSdk();
    enterProgramFolder();
    int result = 0;
    {
        boost::shared_ptr<QApplication> application = createApplication(argc, argv);
        result = application ? QApplication::exec() : 1;
    }
    terminateSdk();
    return result;
}

}  // namespace tomeqt
