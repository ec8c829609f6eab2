// The program's entry, run by main: prepares the per-user crash-dump folder and watches
// the process with the crash-dump handler, starts the document SDK, makes the program's
// folder the current folder, builds the application object through the factory, runs
// the event loop, and takes everything down in reverse order. Returns the loop's result.
// argc and argv are main's own and must outlive the call.
#ifndef TOMEQT_APPMAIN_H
#define TOMEQT_APPMAIN_H

#include <functional>

#include <boost/shared_ptr.hpp>

class QApplication;

namespace tomeqt {

// The per-user folders: <user folder>/.ovello/Tome/CrashDump.
extern const char *const kUserFolderName;
extern const char *const kApplicationFolderName;
extern const char *const kCrashDumpFolderName;

typedef std::function<boost::shared_ptr<QApplication>(int &argc, char **argv)> ApplicationFactory;

int runApplication(int &argc, char **argv, const ApplicationFactory &createApplication);

}  // namespace tomeqt

#endif
