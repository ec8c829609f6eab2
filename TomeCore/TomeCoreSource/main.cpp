// Folimor: the creator of fixed-layout textbooks.
#include "AppMain.h"
#include "QtTomeApplication.h"

#include <malloc.h>

#include <string>

int main(int argc, char **argv)
{
    // Page and tile pixel buffers go back to the system when freed, rather than staying in the
    // heap once glibc's dynamic threshold has risen past their size.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The program makes its own folder the current one before the argument is read.
    std::string path;
    if (argc == 2 && argv[1]) {
        path = commandLinePath(argv[1]);
        argv[1] = &path[0];
    }
    return tomeqt::runApplication(argc, argv, [](int &aArgc, char **aArgv) {
        return boost::shared_ptr<QApplication>(new QtTomeApplication(aArgc, aArgv));
    });
}
