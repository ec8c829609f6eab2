// What the main window shows while a project is open. For now it holds the application
// context only and puts nothing into the window: the page list, the document pane, the
// contextual pane and the tool bar attach here once they are part of the program.
#ifndef TOMECORE_EDITORSCREEN_H
#define TOMECORE_EDITORSCREEN_H

#include <boost/shared_ptr.hpp>

#include "MainWindow.h"

namespace tomecore {

class AppContext;

class EditorScreen : public IScreen {
public:
    explicit EditorScreen(const boost::shared_ptr<AppContext> &aContext) : fContext(aContext) {}
    void attach(MainWindow &) override {}
    void detach(MainWindow &) override {}
    // The page the document pane shows (0 until it exists).
    int getCurrentPageIndex() const { return 0; }

private:
    boost::shared_ptr<AppContext> fContext;
};

}  // namespace tomecore

#endif
