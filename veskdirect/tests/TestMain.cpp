// The test programs' entry: one QApplication for the whole run (offscreen unless the
// environment chose a platform), a private runtime folder when none is set.
#include "GLTestDisplay.h"
#include "PlatformLeakRules.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Under LeakSanitizer: what Qt, the X libraries and Mesa keep until the process ends, by
// the functions that allocate it (PlatformLeakRules.h); never a leak of ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return FOLIMOR_PLATFORM_LEAK_RULES;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    folimor_test::keepMesaDriverLoaded();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        char folder[] = "/tmp/veskdirect-runtime-XXXXXX";
        if (mkdtemp(folder)) {
            runtime = folder;
            chmod(folder, 0700);
            setenv("XDG_RUNTIME_DIR", folder, 1);
        }
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!runtime.empty())
        rmdir(runtime.c_str());
    return result;
}
