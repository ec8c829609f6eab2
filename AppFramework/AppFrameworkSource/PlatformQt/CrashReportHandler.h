// The offer to report a crash of the last run: when the crash-dump folder holds a dump,
// the user is asked whether to report it and, on consent, the mail program opens with a
// mail to support that names the dump and its folder. Nothing is sent or attached by the
// program itself; the dump stays where it is. GUI thread only (the question is modal).
#ifndef TOMEUTILS_CRASHREPORTHANDLER_H
#define TOMEUTILS_CRASHREPORTHANDLER_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "IPlatform.h"

namespace tomeutils {

class CrashReportHandler {
public:
    explicit CrashReportHandler(std::string aCrashDumpFolder) : fFolder(std::move(aCrashDumpFolder)) {}

    // True when a dump was found, whether or not the user chose to report it.
    bool offerCrashReport(const std::string &aApplicationName, const std::string &aVersion,
                          const std::string &aSupportAddress, const boost::shared_ptr<tomecore::IPlatform> &aPlatform);

    static const char *const kQuestion;

private:
    std::string fFolder;
};

}  // namespace tomeutils

#endif
