// Under LeakSanitizer: Qt's platform plug-ins and font set-up keep allocations until
// process exit; they are not leaks of ours.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\nleak:libQt5Network\n"
           "leak:libqoffscreen\nleak:libfontconfig\nleak:libglib\n";
}
