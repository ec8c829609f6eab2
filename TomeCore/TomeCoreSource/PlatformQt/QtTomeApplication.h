// The program's application object. Its constructor builds the event dispatcher, the
// platform factory and the controller; a single command-line argument (or a file-open
// request of the system) becomes an open-book event; the exit event closes the book and
// quits; at quit the crash-dump folder is emptied.
#ifndef QTTOMEAPPLICATION_H
#define QTTOMEAPPLICATION_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "EventHandler.h"
#include "QtApplication.h"
#include "TomeAppController.h"

// A path given on the command line as the program opens it after making its own folder
// the current one: a relative path is resolved against the current folder of the call.
// An empty argument stays empty.
std::string commandLinePath(const std::string &aArgument);

// Registers the application's compiled-in images (":/icons/icons/..."); repeated calls are harmless.
void initTomeResources();

class QtTomeApplication : public tomeqt::QtApplication, public tomecore::EventHandler {
    Q_OBJECT

public:
    // argc and argv must outlive the object. The settings go to the controller. Without
    // a dispatcher the object makes its own.
    QtTomeApplication(int &argc, char **argv,
                      const tomecore::ControllerSettings &aSettings = tomecore::ControllerSettings(),
                      const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher =
                          quorsdk::SharedPtr<tomecore::EventDispatcher>());
    ~QtTomeApplication() override;

    bool event(QEvent *aEvent) override;
    void handleException(std::exception aException) override;
    void shutdown() override;
    void handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent) override;

    boost::shared_ptr<tomecore::TomeAppController> controller() const { return fController; }

private:
    // Builds the dispatcher first, so the handler base can register with it.
    static quorsdk::SharedPtr<tomecore::EventDispatcher> createDispatcher(
        const quorsdk::SharedPtr<tomecore::EventDispatcher> &aGiven);

    boost::shared_ptr<tomecore::TomeAppController> fController;
};

#endif
