// Folimor: the creator of fixed-layout textbooks.
#include "AppMain.h"
#include "QtTomeApplication.h"

int main(int argc, char **argv)
{
    return tomeqt::runApplication(argc, argv, [](int &aArgc, char **aArgv) {
        return boost::shared_ptr<QApplication>(new QtTomeApplication(aArgc, aArgv));
    });
}
