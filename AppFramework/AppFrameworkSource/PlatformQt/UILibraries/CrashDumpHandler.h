// Writes a dump file into a folder when the process crashes: fatal signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT), handled on an alternate stack, and std::terminate
// (an exception nobody caught). Each crash leaves exactly one file, created exclusively
// with mode 0600, holding the cause, the process id and a backtrace; then the signal is
// raised again with the handler that was in place before, so the process still dies of it.
// One handler is active per process: while one exists, building another installs nothing.
// The destructor puts the previous handlers back.
#ifndef TOMEQT_CRASHDUMPHANDLER_H
#define TOMEQT_CRASHDUMPHANDLER_H

#include <string>

namespace tomeqt {

class CrashDumpHandler {
public:
    explicit CrashDumpHandler(const std::string &aDumpFolder);
    ~CrashDumpHandler();

    // False when another handler was already active or the folder does not fit.
    bool isInstalled() const { return fInstalled; }

    CrashDumpHandler(const CrashDumpHandler &) = delete;
    CrashDumpHandler &operator=(const CrashDumpHandler &) = delete;

private:
    bool fInstalled = false;
};

}  // namespace tomeqt

#endif
