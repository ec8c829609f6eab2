// The program started until its welcome window is mapped on the X server, beside a bare Qt
// main window with a menu bar (startup_bare_window) started the same way, alternating in one
// run: each iteration starts both, from the fork to the first wide top-level window mapped, and
// ends them. The figure is ratio_to_bare, the program's time over the bare window's; the
// target is 1.25. Both draw on the caller's X server under QT_QPA_PLATFORM=xcb, otherwise on
// an Xvfb of the benchmark's own, with a private home folder.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OwnXServer.h"

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

struct Session {
    Session()
    {
        if (!benchx::useXServer()) return;
        char home[] = "/tmp/startup_bench.XXXXXX";
        if (!mkdtemp(home)) return;
        setenv("HOME", home, 1);
        folder() = home;
        std::atexit([] { std::filesystem::remove_all(folder()); });
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        // A window that went before its attributes were read is no error of the benchmark's.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        display = XOpenDisplay(nullptr);
        if (display) XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }
    static std::string &folder()
    {
        static std::string made;
        return made;
    }
    Display *display = nullptr;
};

Session &session()
{
    static Session *made = new Session();
    return *made;
}

// The welcome window and the bare one are at least as wide; tool windows and menus are not.
const int kMinWidth = 600;

// Starts the program and waits for its first wide top-level window to be mapped; the seconds from
// the fork, or a negative number when none showed within 30 seconds. The program is ended.
double secondsToWindow(Session &s, const std::string &program)
{
    XSync(s.display, True);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (child < 0) return -1;
    double seconds = -1;
    const auto end = start + std::chrono::seconds(30);
    while (seconds < 0) {
        while (seconds < 0 && XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            XWindowAttributes attributes;
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(s.display) &&
                XGetWindowAttributes(s.display, event.xmap.window, &attributes) && attributes.width >= kMinWidth)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (seconds >= 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (waitpid(child, nullptr, WNOHANG) == child) return -1;
        pollfd wait = {ConnectionNumber(s.display), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return seconds;
}

void BM_StartupToWelcomeWindow(benchmark::State &state)
{
    Session &s = session();
    if (!s.display) {
        state.SkipWithError("no X server: Xvfb did not start");
        return;
    }
    const std::string folder = programFolder();
    // One untimed start of each first: the page cache and the new home folder warm.
    if (secondsToWindow(s, folder + "/Folimor") < 0 || secondsToWindow(s, folder + "/startup_bare_window") < 0) {
        state.SkipWithError("a window never showed");
        return;
    }
    double program = 0;
    double bare = 0;
    for (auto _ : state) {
        const double one = secondsToWindow(s, folder + "/Folimor");
        const double peer = secondsToWindow(s, folder + "/startup_bare_window");
        if (one < 0 || peer < 0) {
            state.SkipWithError(one < 0 ? "the welcome window never showed" : "the bare window never showed");
            return;
        }
        state.SetIterationTime(one);
        program += one;
        bare += peer;
    }
    state.counters["ms_bare"] = bare / static_cast<double>(state.iterations()) * 1000;
    state.counters["ratio_to_bare"] = bare > 0 ? program / bare : 0;
}
BENCHMARK(BM_StartupToWelcomeWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
