// Program entry and crash dumps: the per-user folders, the current folder, the exit
// code, and one dump file per crash from forked children.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTimer>

#include "AppMain.h"
#include "CrashDumpHandler.h"
#include "EventHandler.h"
#include "PathUtil.h"
#include "QtApplication.h"
#include "QtEventDispatcher.h"
#include "QtTestApp.h"
#include "TestTempDir.h"

using folimor_test::TempDir;
using namespace appframework_test;

namespace {

// Crashes the program on purpose and checks what it leaves behind. inChild forks a child that
// installs a crash handler or runs the whole application, and the parent judges it by the wait
// status and by the files in a fresh temporary folder, which checkOneDump reads. The last two
// tests run runApplication in the test process itself, so USERPROFILE must point at the temporary
// profile before the call. Checks made inside a child can reach the parent only through its exit
// status or its files.
std::vector<std::string> dumpsIn(const std::string &folder)
{
    std::vector<std::string> files;
    pathutil::listFilesRecursive(files, folder, {});
    return files;
}

// Runs body in a child process; returns the child's wait status.
// An exception leaving crash ends the process through std::terminate, as in a program.
void crashNoexcept(void (*crash)()) noexcept { crash(); }

// The body works on the forked copy of memory, so signal handlers and environment changes it makes
// never reach the test process. A body that returns gives status 0, which the callers' WIFSIGNALED
// check then rejects.
template <class Body>
int inChild(Body body)
{
    // Text still in stdio buffers would be copied into the child and could be printed twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Default dispositions underneath (a sanitizer may have its own): the handler's
        // re-raise then ends the child by the signal itself.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
        body();
        // Leaves without running exit handlers or static destructors, and keeps the child from
        // going on with the rest of the test run.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The count must be exactly one, so a crash that passes through two hooks, such as terminate
// followed by SIGABRT, may not write two dumps. A failed ASSERT here returns only from this
// helper, not from the calling test.
void checkOneDump(const std::string &folder, int signal, const char *cause)
{
    const auto dumps = dumpsIn(folder);
    ASSERT_EQ(1u, dumps.size());
    struct stat st;
    ASSERT_EQ(0, ::stat(dumps[0].c_str(), &st));
    // The mask keeps the nine permission bits: the owner may read and write, and nobody else may
    // do anything.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    const std::string text = TempDir::read(dumps[0]);
    EXPECT_NE(std::string::npos, text.find(std::string("cause: ") + cause)) << text;
    EXPECT_NE(std::string::npos, text.find("signal: " + std::to_string(signal))) << text;
    EXPECT_NE(std::string::npos, text.find("pid: ")) << text;
    EXPECT_NE(std::string::npos, text.find("backtrace:")) << text;
}

// The undefined-behaviour sanitizer would otherwise report the null store itself. The volatile
// pointer target keeps the compiler from dropping the write.
__attribute__((no_sanitize_undefined)) void nullWrite()
{
    volatile int *p = nullptr;
    *p = 1;
}

// Raises the signal from inside event delivery, so the crash happens with the dispatcher and the
// event loop on the stack.
class CrashingHandler : public tomecore::EventHandler {
public:
    using EventHandler::EventHandler;
    void handleEvent(quorsdk::SharedPtr<tomecore::Event>) override { raise(SIGSEGV); }
};

}  // namespace

TEST(AppCrashDump, EachCrashLeavesExactlyOneDumpAndKillsTheProcessWithItsSignal)
{
    struct Case {
        const char *what;
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        void (*crash)();
        int signal;
        const char *cause;
    } cases[] = {
        {"null write", [] { nullWrite(); }, SIGSEGV, "SIGSEGV"},
        {"abort", [] { std::abort(); }, SIGABRT, "SIGABRT"},
        {"uncaught exception", [] { throw std::runtime_error("nobody catches this"); }, SIGABRT, "std::terminate"},
        {"bus error", [] { raise(SIGBUS); }, SIGBUS, "SIGBUS"},
        {"arithmetic", [] { raise(SIGFPE); }, SIGFPE, "SIGFPE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("crashdump");
        const int status = inChild([&] {
            // Must still be alive when the crash runs, because its destructor takes the signal
            // handlers out again.
            tomeqt::CrashDumpHandler handler(dir.path());
            // Without the noexcept call in between, the thrown runtime_error could be caught by
            // the test framework in the child, and std::terminate would not run.
            crashNoexcept(c.crash);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(c.signal, WTERMSIG(status));
        checkOneDump(dir.path(), c.signal, c.cause);
    }
}

// The second handler finds the first one installed and stays inactive. Once the inner block has
// ended, the raise meets the default disposition, so the child still dies by SIGSEGV but neither
// folder gets a file.
TEST(AppCrashDump, OnlyOneHandlerAtATimeAndTheDestructorUninstalls)
{
    TempDir dir("crashdump"), other("crashdump");
    const int status = inChild([&] {
        {
            tomeqt::CrashDumpHandler first(dir.path());
            tomeqt::CrashDumpHandler second(other.path());
            // A gtest failure in the child would be lost, so a wrong state is reported by a normal
            // exit, which fails the WIFSIGNALED check in the parent.
            if (!first.isInstalled() || second.isInstalled()) _exit(3);
        }
        raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    EXPECT_TRUE(dumpsIn(dir.path()).empty());
    EXPECT_TRUE(dumpsIn(other.path()).empty());
}

TEST(AppMain, ACrashingHandlerInTheRunningProgramLeavesOneDump)
{
    TempDir profile("appmain");
    const int status = inChild([&] {
        setenv("USERPROFILE", profile.path().c_str(), 1);
        prepareQtEnvironment();
        // Declared outside the callback because subscribe gets a raw pointer: the handler has to
        // outlive the callback and still exist when the loop delivers the event.
        std::shared_ptr<CrashingHandler> handler;
        tomeqt::runApplication(testArgs().argc, testArgs().argv, [&](int &argc, char **argv) {
            boost::shared_ptr<QApplication> app(new tomeqt::QtApplication(argc, argv));
            quorsdk::SharedPtr<tomecore::EventDispatcher> dispatcher(new tomeqt::QtEventDispatcher);
            handler.reset(new CrashingHandler(dispatcher));
            dispatcher->subscribe(1, handler.get());
            // The zero timer fires only once the loop runs, so the crash comes from the running
            // program and not from start-up.
            QTimer::singleShot(0, [dispatcher] { dispatcher->publishEvent(tomecore::EventPtr(new tomecore::Event(1))); });
            return app;
        });
        _exit(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    checkOneDump(profile.file(".ovello/Tome/CrashDump"), SIGSEGV, "SIGSEGV");
}

TEST(AppMain, StartUpMakesTheFoldersEntersTheProgramFolderAndReturnsTheExitCode)
{
    TempDir profile("appmain");
    setenv("USERPROFILE", profile.path().c_str(), 1);
    prepareQtEnvironment();
    std::string module, programFolder;
    ASSERT_EQ(0, pathutil::getModulePath(module));
    ASSERT_EQ(0, pathutil::getParentPath(programFolder, module));
    // Started from another folder, as through a shortcut.
    ASSERT_EQ(0, ::chdir(profile.path().c_str()));

    std::string currentAtStart;
    bool crashFolderAtStart = false;
    const int result = tomeqt::runApplication(testArgs().argc, testArgs().argv, [&](int &argc, char **argv) {
        // Both values are taken before the QApplication exists, which shows that the folder is
        // made and the current folder changed before the callback is called.
        currentAtStart = QDir::currentPath().toStdString();
        crashFolderAtStart = pathutil::isDirectory(profile.file(".ovello/Tome/CrashDump"));
        boost::shared_ptr<QApplication> app(new tomeqt::QtApplication(argc, argv));
        // QCoreApplication::exit does nothing before the loop runs, so the call has to come from a
        // timer.
        QTimer::singleShot(0, [] { QCoreApplication::exit(42); });
        return app;
    });
    EXPECT_EQ(42, result);
    EXPECT_TRUE(crashFolderAtStart);
    EXPECT_EQ(programFolder, currentAtStart);
}

TEST(AppMain, AnExistingCrashDumpFolderIsKeptAsItIs)
{
    TempDir profile("appmain");
    setenv("USERPROFILE", profile.path().c_str(), 1);
    prepareQtEnvironment();
    ASSERT_EQ(0, pathutil::createDirectories(profile.file(".ovello/Tome/CrashDump")));
    // A marker file: if start-up emptied or recreated the folder, its text would be gone at the
    // end.
    ASSERT_TRUE(TempDir::write(profile.file(".ovello/Tome/CrashDump/old.dmp"), "last run"));
    const int result = tomeqt::runApplication(testArgs().argc, testArgs().argv, [](int &argc, char **argv) {
        boost::shared_ptr<QApplication> app(new tomeqt::QtApplication(argc, argv));
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return app;
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ("last run", TempDir::read(profile.file(".ovello/Tome/CrashDump/old.dmp")));
}
