// A top-level window of the application: a screen that fills it, views in its left dock
// (area 0), centre (1) and right dock (2), a menu bar, a tool bar, and a title.
#ifndef TOMECORE_MAINWINDOW_H
#define TOMECORE_MAINWINDOW_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "IWidget.h"

namespace tomecore {

class MainWindow;

// What the window shows: it puts its views into the window on attach and takes them
// out again on detach.
class IScreen {
public:
    virtual ~IScreen() {}
    virtual void attach(MainWindow &aWindow) = 0;
    virtual void detach(MainWindow &aWindow) = 0;
};

class MainWindow : public virtual IWidget {
public:
    enum eArea { eLeftArea = 0, eCentralArea = 1, eRightArea = 2 };

    // Detaches the screen shown so far, then attaches the new one; nothing when it is the
    // screen already shown. An empty pointer only detaches.
    virtual void setScreen(const boost::shared_ptr<IScreen> &aScreen);
    // An empty widget (or one of another kind) empties the area; a dock is visible
    // exactly while it holds a widget. The widget that held the place is taken out of the
    // window, not deleted.
    virtual void setView(int aArea, const boost::shared_ptr<IWidget> &aWidget) = 0;
    virtual void setMenuBar(const boost::shared_ptr<IMenuBar> &aMenuBar) = 0;
    // An empty pointer only removes the current tool bar.
    virtual void setToolBar(const boost::shared_ptr<IToolBar> &aToolBar) = 0;
    virtual void setEnabled(bool aEnabled) = 0;
    // UTF-8.
    virtual void setTitle(const std::string &aTitle) = 0;

protected:
    boost::shared_ptr<IScreen> fScreen;
};

}  // namespace tomecore

#endif
