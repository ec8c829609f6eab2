// Base of the program's application object: a QApplication that catches standard
// exceptions thrown during event delivery (logs "Exception thrown:<what>" as a critical
// Qt message and hands a copy to handleException), and calls shutdown when Qt is about
// to leave the event loop. argc and argv must outlive the object.
#ifndef TOMEQT_QTAPPLICATION_H
#define TOMEQT_QTAPPLICATION_H

#include <exception>

#include <QApplication>

namespace tomeqt {

class QtApplication : public QApplication {
    Q_OBJECT

public:
    QtApplication(int &argc, char **argv);
    ~QtApplication() override;

    bool notify(QObject *aReceiver, QEvent *aEvent) override;
    // Called after an exception was logged; the base does nothing.
    virtual void handleException(std::exception aException);
    // The concrete application tears itself down here and calls this base last, which
    // deletes the objects whose deletion is still pending.
    virtual void shutdown();

public slots:
    virtual void handleAboutToQuit();
};

}  // namespace tomeqt

#endif
