// The test programs' entry: one QApplication for the whole run (offscreen unless the
// environment chose a platform), a private runtime folder when none is set.
#include "GLTestDisplay.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Under LeakSanitizer: Qt's platform plug-ins, fonts, the X libraries and Mesa keep
// allocations until the process ends; they are not leaks of ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\nleak:libQt5XcbQpa\nleak:libQt5DBus\n"
           "leak:libqoffscreen\nleak:libqxcb\nleak:libdbus-1\nleak:libfontconfig\nleak:libglib\n"
           "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libX11\nleak:libxcb\n";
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
