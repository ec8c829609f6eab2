// The start-up benchmark's peer: a bare Qt main window with a menu bar, shown until it is ended.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Folimor");
    QMenu *file = window.menuBar()->addMenu("File");
    file->addAction("Quit", &app, &QApplication::quit);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
