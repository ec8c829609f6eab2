/*
 * Takes the first file the folder listing returns as the dump and puts its name into a prefilled
 * mail. A missing folder, a failed or empty listing or an unreadable name returns false before the
 * user sees anything. Once a dump name is known the result is true, whatever the user answers.
 */
#include "CrashReportHandler.h"

#include <vector>

#include <QCoreApplication>
#include <QString>

#include "Logger.h"
#include "PathUtil.h"

namespace tomeutils {

const char *const CrashReportHandler::kQuestion =
    "The application closed unexpectedly the last time it was used. \n\n Do you wish to send the error report to Zunaro?";

bool CrashReportHandler::offerCrashReport(const std::string &aApplicationName, const std::string &aVersion,
                                          const std::string &aSupportAddress,
                                          const boost::shared_ptr<tomecore::IPlatform> &aPlatform)
{
    if (!pathutil::isDirectory(fFolder)) return false;
    std::vector<std::string> files;
    if (pathutil::listFilesRecursive(files, fFolder, std::vector<std::string>()) != 0) {
        logError("%s", "Cannot retrieve files from the crash directory");
        return false;
    }
    // An empty listing has to leave here, because front() on an empty vector is undefined.
    if (files.empty()) return false;
    std::string dumpName;
    if (pathutil::getFileName(dumpName, files.front()) != 0 || dumpName.empty()) {
        logError("%s", "Cannot retrieve fileName of crashReport from path");
        return false;
    }
    // Without a platform the dump still counts as found; only the question and the mail are
    // skipped.
    if (!aPlatform) return true;
    if (aPlatform->confirm(kQuestion)) {
        // The two-argument arg() fills both places in one pass, so a %2 inside the application
        // name is not replaced: "Tome" and "2.1" give "Tome-2.1 - Crash Report".
        const QString subject = QCoreApplication::translate("CrashReportHandler", "%1-%2 - Crash Report")
                                    .arg(QString::fromUtf8(aApplicationName.c_str()), QString::fromUtf8(aVersion.c_str()));
        const QString body =
            QCoreApplication::translate(
                "CrashReportHandler",
                "Application : %1 \n\nPlease attach the file \"%2\" from the \"%3\" directory to the mail and send")
                .arg(QString::fromUtf8(aApplicationName.c_str()), QString::fromUtf8(dumpName.c_str()),
                     QString::fromUtf8(fFolder.c_str()));
        aPlatform->sendMail(aSupportAddress, subject.toUtf8().toStdString(), body.toUtf8().toStdString());
    }
    return true;
}

}  // namespace tomeutils
