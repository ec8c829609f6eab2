// The test programs' leak rules (PlatformLeakRules.h, with tests/support/lsan.supp) hide
// nothing of the project's: a block the project leaks in a slot the event loop calls is
// reported, and a program that leaks nothing of its own is clean under them. Each runs in a
// child process of this program, whose leak scan at exit is what is looked at.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "TestTempDir.h"

extern char **environ;

namespace fs = boost::filesystem;

namespace {

// Kept where the scan cannot see it: the block counts as leaked.
volatile uintptr_t gHidden = 0;

// A window shown and the event loop run until a timer's slot quits it; the slot leaks
// 8192 bytes when asked to.
int runChild(int argc, char **argv, bool aLeak)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QWidget window;
    window.resize(120, 80);
    window.show();
    QTimer::singleShot(0, &application, [&application, aLeak] {
        if (aLeak) {
            char *block = new char[8192];
            std::memset(block, 1, 8192);
            gHidden = reinterpret_cast<uintptr_t>(block) ^ 0x5a5a5a5aU;
        }
        application.quit();
    });
    return application.exec();
}

struct Outcome {
    int status = -1;
    std::string errors;
};

Outcome runSelf(const char *aMode)
{
    folimor_test::TempDir dir{"leakrules"};
    const std::string errors = dir.file("stderr");
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string mode = aMode;
    char *argv[] = {&program[0], &mode[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Outcome out;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    out.errors = folimor_test::TempDir::read(errors);
    return out;
}

bool leakScanRuns()
{
#if defined(__SANITIZE_ADDRESS__)
    const char *options = std::getenv("ASAN_OPTIONS");
    return !options || !std::strstr(options, "detect_leaks=0");
#else
    return false;
#endif
}

}  // namespace

TEST(LeakRules, ALeakInATimersSlotIsReported)
{
    if (!leakScanRuns()) GTEST_SKIP() << "no leak scan in this build or run";
    const Outcome leaking = runSelf("--leak-in-slot");
    EXPECT_NE(0, leaking.status);
    EXPECT_NE(std::string::npos, leaking.errors.find("detected memory leaks")) << leaking.errors;
    EXPECT_NE(std::string::npos, leaking.errors.find("8192 byte(s)")) << leaking.errors;
}

TEST(LeakRules, AProgramThatLeaksNothingOfItsOwnIsClean)
{
    if (!leakScanRuns()) GTEST_SKIP() << "no leak scan in this build or run";
    const Outcome clean = runSelf("--no-leak");
    EXPECT_EQ(0, clean.status) << clean.errors;
    EXPECT_EQ(std::string::npos, clean.errors.find("detected memory leaks")) << clean.errors;
}

int main(int argc, char **argv)
{
    if (argc > 1 && (std::string(argv[1]) == "--leak-in-slot" || std::string(argv[1]) == "--no-leak"))
        return runChild(argc, argv, std::string(argv[1]) == "--leak-in-slot");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
