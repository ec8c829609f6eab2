/*
 * Turns a fatal signal or std::terminate into one dump file and then passes the crash on to the
 * earlier handlers. The constructor fills the file-level state first and hooks the signals after
 * it; onSignal and onTerminate both go through writeDump, where gDumped lets just the first caller
 * write. The destructor undoes the hooks and then releases gActive for another handler. The dump's
 * text is built in fixed buffers, because allocating memory in a signal handler can deadlock.
 */
#include "CrashDumpHandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace tomeqt {

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int kSignalCount = sizeof kSignals / sizeof kSignals[0];
const size_t kFolderMax = 3072;
const size_t kAltStackSize = 64 * 1024;

// Everything the signal handler touches is set up before it can run.
char gFolder[kFolderMax];
// What sigaction replaced, index for index with kSignals; onSignal and the destructor put it back
// from here.
struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gActive(false);
std::atomic<bool> gDumped(false);
void *gAltStack = nullptr;
stack_t gPreviousAltStack;

// Async-signal-safe text building.
struct Text {
    char buffer[256];
    size_t length = 0;
    // Text beyond 255 characters is dropped; the buffer has no terminator, so readers go by
    // length.
    void add(const char *s)
    {
        while (*s && length < sizeof buffer - 1) buffer[length++] = *s++;
    }
    void add(long value)
    {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        // The unsigned negation also covers the smallest long, whose positive value a long cannot
        // hold. Digits come out lowest first and are copied back to front: 120 is stored as 0, 2,
        // 1.
        unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 23);
        if (negative) add("-");
        while (n > 0 && length < sizeof buffer - 1) buffer[length++] = digits[--n];
    }
};

void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // error ends it without a report.
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Opens a new dump file that did not exist before; -1 when none can be made.
int openDumpFile()
{
    const long pid = static_cast<long>(::getpid());
    for (long attempt = 0; attempt < 100; ++attempt) {
        char path[kFolderMax + 64];
        size_t len = 0;
        for (const char *s = gFolder; *s && len < kFolderMax; ++s) path[len++] = *s;
        Text name;
        name.add("/crash-");
        name.add(pid);
        if (attempt) {
            name.add("-");
            name.add(attempt);
        }
        name.add(".dmp");
        std::memcpy(path + len, name.buffer, name.length);
        path[len + name.length] = '\0';
        // O_EXCL makes open fail on a name already there, so nothing is overwritten: process 42
        // tries crash-42.dmp, then crash-42-1.dmp, up to crash-42-99.dmp. Any other error ends the
        // search.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void writeDump(const char *cause, int signal)
{
    bool expected = false;
    if (!gDumped.compare_exchange_strong(expected, true)) return;  // one dump per crash
    const int fd = openDumpFile();
    if (fd < 0) return;
    Text head;
    head.add("Folimor crash dump\ncause: ");
    head.add(cause);
    head.add("\nsignal: ");
    head.add(static_cast<long>(signal));
    head.add("\npid: ");
    head.add(static_cast<long>(::getpid()));
    head.add("\nbacktrace:\n");
    writeAll(fd, head.buffer, head.length);
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void onSignal(int signal, siginfo_t *, void *)
{
    writeDump(signalName(signal), signal);
    // Putting the previous handler back first keeps the raised signal from coming back here.
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) ::sigaction(signal, &gPrevious[i], nullptr);
    // Raised again once this handler returns (the signal is blocked while it runs); a
    // fault re-executes its instruction and meets the previous handler anyway.
    ::raise(signal);
}

void onTerminate()
{
    writeDump("std::terminate", SIGABRT);
    // The previous terminate handler normally aborts; the SIGABRT then reaches onSignal, which
    // writes no second file because gDumped is set.
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

}  // namespace

CrashDumpHandler::CrashDumpHandler(const std::string &aDumpFolder)
{
    bool expected = false;
    // The size is tested first, so a folder that is too long does not take gActive.
    if (aDumpFolder.size() >= kFolderMax || !gActive.compare_exchange_strong(expected, true)) return;
    std::memcpy(gFolder, aDumpFolder.c_str(), aDumpFolder.size() + 1);
    gDumped = false;

    // backtrace loads its unwinder on first use: do that now, not inside a handler.
    void *warmUp[2];
    ::backtrace(warmUp, 2);

    gAltStack = std::malloc(kAltStackSize);
    if (gAltStack) {
        stack_t stack{};
        stack.ss_sp = gAltStack;
        stack.ss_size = kAltStackSize;
        ::sigaltstack(&stack, &gPreviousAltStack);
    }
    struct sigaction action{};
    action.sa_sigaction = onSignal;
    // SA_ONSTACK lets the handler run even when the normal stack is used up; where no alternate
    // stack is set, it runs on the normal one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
    gPreviousTerminate = std::set_terminate(onTerminate);
    fInstalled = true;
}

CrashDumpHandler::~CrashDumpHandler()
{
    if (!fInstalled) return;
    std::set_terminate(gPreviousTerminate);
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    if (gAltStack) {
        ::sigaltstack(&gPreviousAltStack, nullptr);
        std::free(gAltStack);
        gAltStack = nullptr;
    }
    // Released last, so that no new handler can be installed before the old state is restored.
    gActive = false;
}

}  // namespace tomeqt
