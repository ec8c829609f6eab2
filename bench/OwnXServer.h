// An X server for the benchmarks that draw on one: the caller's, or an Xvfb of their own.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchx {

inline pid_t &ownServer()
{
    static pid_t pid = -1;
    return pid;
}

inline void endOwnServer()
{
    if (ownServer() <= 0) return;
    kill(ownServer(), SIGTERM);
    waitpid(ownServer(), nullptr, 0);
    ownServer() = -1;
}

// Starts an Xvfb on a free display and points Qt and EGL at it, unless the caller chose an X
// server (QT_QPA_PLATFORM=xcb with a DISPLAY). The server ends with the program, also when the
// program dies. False when none could be started.
inline bool useXServer()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "xcb" && std::getenv("DISPLAY")) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string displayFd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1280x1024x24",
                          "-nolisten", "tcp", nullptr};
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return false;
    }
    ownServer() = child;
    std::atexit(endOwnServer);
    // The server writes its display number once it accepts connections.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait = {fds[0], POLLIN, 0};
        char c;
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0 || read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.size() < 2 || number.back() != '\n') {
        endOwnServer();
        return false;
    }
    number.pop_back();
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("EGL_PLATFORM", "x11", 1);
    return true;
}

}  // namespace benchx
