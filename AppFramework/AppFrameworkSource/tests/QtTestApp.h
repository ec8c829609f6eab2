// Test helper: one offscreen Qt application per test process, built on first use.
#ifndef APPFRAMEWORK_TESTS_QTTESTAPP_H
#define APPFRAMEWORK_TESTS_QTTESTAPP_H

#include <cstdlib>
#include <string>

#include <QCoreApplication>

namespace appframework_test {

// Offscreen platform and a private runtime folder, set before any application exists.
inline void prepareQtEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        static std::string runtime;
        char pattern[] = "/tmp/appfw-xdg-XXXXXX";
        if (const char *made = mkdtemp(pattern)) {
            runtime = made;
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }
}

// Arguments that live as long as the process.
struct TestArgs {
    int argc = 1;
    char name[16] = "appfw-test";
    char *argv[2] = {name, nullptr};
};

inline TestArgs &testArgs()
{
    static TestArgs args;
    return args;
}

}  // namespace appframework_test

#endif
