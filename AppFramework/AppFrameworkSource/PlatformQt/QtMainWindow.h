// The main-window wrapper: gives a QMainWindow its form (central widget, menu bar, status
// bar, a left and a right dock without features or title bar that run the full height
// of the window and show only while they hold a view) and implements the window
// interface over it. Owns the window.
#ifndef TOMEQT_QTMAINWINDOW_H
#define TOMEQT_QTMAINWINDOW_H

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>

#include "MainWindow.h"
#include "QtWidget.h"

namespace tomeqt {

class FocusKeeper;

class QtMainWindow : public QtWidget, public tomecore::MainWindow {
public:
    explicit QtMainWindow(QMainWindow *aWindow);
    ~QtMainWindow() override;

    void setView(int aArea, const boost::shared_ptr<tomecore::IWidget> &aWidget) override;
    void setMenuBar(const boost::shared_ptr<tomecore::IMenuBar> &aMenuBar) override;
    void setToolBar(const boost::shared_ptr<tomecore::IToolBar> &aToolBar) override;
    void setEnabled(bool aEnabled) override;
    void setTitle(const std::string &aTitle) override;

    QMainWindow *window() const { return qobject_cast<QMainWindow *>(widget()); }
    QDockWidget *leftDock() const { return fLeftDock; }
    QDockWidget *rightDock() const { return fRightDock; }

private:
    void setDockView(QDockWidget *aDock, boost::shared_ptr<tomecore::IWidget> &aHeld, QWidget *aNew,
                     const boost::shared_ptr<tomecore::IWidget> &aWidget);

    QPointer<QDockWidget> fLeftDock;
    QPointer<QDockWidget> fRightDock;
    QPointer<QWidget> fFormCentral;
    QPointer<QWidget> fFormMenuBar;
    QPointer<FocusKeeper> fFocusKeeper;
    boost::shared_ptr<tomecore::IWidget> fLeftView;
    boost::shared_ptr<tomecore::IWidget> fCentralView;
    boost::shared_ptr<tomecore::IWidget> fRightView;
    boost::shared_ptr<tomecore::IToolBar> fToolBar;
};

}  // namespace tomeqt

#endif
