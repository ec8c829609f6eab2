// Folimor: the creator of fixed-layout textbooks.
#include "AppMain.h"
#include "QtTomeApplication.h"

#include <string>

int main(int argc, char **argv)
{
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
