// leafweb.exe <parent pid>: serves the previewer on 127.0.0.1 and writes its port into the file
// "port" of the working folder; ends once the parent process is gone.
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

#include "LeafwebServer.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    bool ok = false;
    const qint64 parent = arguments.size() == 2 ? arguments[1].toLongLong(&ok) : 0;
    if (!ok || parent <= 0) {
        std::fprintf(stderr, "usage: leafweb.exe <parent process id>\n");
        return 2;
    }
    LeafwebServer server;
    if (!server.listen() || !writePortFile(QDir::currentPath(), server.port())) {
        std::fprintf(stderr, "leafweb: cannot serve\n");
        return 2;
    }
    std::printf("leafweb: listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [parent] {
        if (processGone(parent)) QCoreApplication::quit();
    });
    watch.start(200);
    return application.exec();
}
