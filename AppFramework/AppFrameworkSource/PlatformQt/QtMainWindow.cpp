#include "QtMainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace tomeqt {

namespace {

QDockWidget *makeDock(QMainWindow *aWindow, const char *aName, const char *aContents, Qt::DockWidgetArea aArea)
{
    QDockWidget *dock = new QDockWidget(aWindow);
    dock->setObjectName(QString::fromLatin1(aName));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(aArea);
    QWidget *contents = new QWidget();
    contents->setObjectName(QString::fromLatin1(aContents));
    dock->setWidget(contents);
    aWindow->addDockWidget(aArea, dock);
    QWidget *titleBar = new QWidget(dock);
    titleBar->setFixedHeight(0);
    titleBar->setMaximumHeight(0);
    dock->setTitleBarWidget(titleBar);
    dock->hide();
    return dock;
}

// The view itself when it takes the focus, else its first visible child that does.
QWidget *focusTarget(QWidget *aView)
{
    if (!aView || !aView->isVisible() || !aView->isEnabled()) return nullptr;
    if (aView->focusPolicy() != Qt::NoFocus) return aView;
    for (QWidget *child : aView->findChildren<QWidget *>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->isVisible() && child->isEnabled() && !child->isWindow())
            return child;
    }
    return nullptr;
}

}  // namespace

// Gives the window's views the keyboard focus when the window has no focus widget of its
// own: views put in while a modal dialog blocks the window, or replaced under its focus
// widget, leave Qt without one when the dialog closes, and keys then reach no shortcut.
// Looked at when the window is activated, when a modal dialog closes and when a view is set.
class FocusKeeper : public QObject {
public:
    FocusKeeper(QMainWindow *aWindow, QDockWidget *aLeft) : QObject(aWindow), fWindow(aWindow), fLeft(aLeft)
    {
        aWindow->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    ~FocusKeeper() override
    {
        if (qApp) qApp->removeEventFilter(this);
    }

    // On the next turn of the event loop, once the change under way has settled.
    void keepSoon() { QTimer::singleShot(0, this, [this] { keep(); }); }

    bool eventFilter(QObject *aObject, QEvent *aEvent) override
    {
        // The type first: this sees every event of the program, the window's own while it dies.
        const QEvent::Type type = aEvent->type();
        if (type == QEvent::WindowActivate) {
            if (aObject == parent()) keepSoon();
        } else if (type == QEvent::Hide && aObject->isWidgetType() && aObject != parent()) {
            QWidget *widget = static_cast<QWidget *>(aObject);
            if (widget->isWindow() && widget->windowModality() != Qt::NonModal) keepSoon();
        }
        return false;
    }

private:
    void keep()
    {
        if (!fWindow || !fWindow->isVisible() || !fWindow->isEnabled() || QApplication::activeModalWidget()) return;
        if (!fWindow->isActiveWindow()) {
            // Only a window of this program that just went (a dialog) hands the activation back.
            if (QApplication::activeWindow()) return;
            fWindow->activateWindow();
        }
        QWidget *focus = fWindow->focusWidget();
        if (focus && focus->isVisible() && focus->isEnabled() && focus->window() == fWindow) {
            if (QApplication::focusWidget() != focus) focus->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        for (QWidget *view : {fLeft ? fLeft->widget() : nullptr, fWindow->centralWidget()}) {
            if (QWidget *target = focusTarget(view)) {
                target->setFocus(Qt::ActiveWindowFocusReason);
                return;
            }
        }
    }

    QPointer<QMainWindow> fWindow;
    QPointer<QDockWidget> fLeft;
};

namespace {

QWidget *qtWidgetOf(const boost::shared_ptr<tomecore::IWidget> &aWidget)
{
    QtWidget *w = dynamic_cast<QtWidget *>(aWidget.get());
    return w ? w->widget() : nullptr;
}

}  // namespace

QtMainWindow::QtMainWindow(QMainWindow *aWindow) : QtWidget(aWindow)
{
    if (aWindow->objectName().isEmpty()) aWindow->setObjectName(QStringLiteral("QtMainWindow"));
    aWindow->resize(600, 400);
    aWindow->setStyleSheet(QStringLiteral("QMainWindow::separator {\n\twidth: 0px;\n\theight: 0px;\n}"));
    QWidget *central = new QWidget(aWindow);
    central->setObjectName(QStringLiteral("centralwidget"));
    aWindow->setCentralWidget(central);
    fFormCentral = central;
    QMenuBar *menuBar = new QMenuBar(aWindow);
    menuBar->setObjectName(QStringLiteral("menubar"));
    menuBar->setGeometry(QRect(0, 0, 599, 21));
    aWindow->setMenuBar(menuBar);
    fFormMenuBar = menuBar;
    QStatusBar *statusBar = new QStatusBar(aWindow);
    statusBar->setObjectName(QStringLiteral("statusbar"));
    aWindow->setStatusBar(statusBar);
    fLeftDock = makeDock(aWindow, "leftDock", "leftDockContents", Qt::LeftDockWidgetArea);
    fRightDock = makeDock(aWindow, "rightDock", "rightDockContents", Qt::RightDockWidgetArea);
    aWindow->setWindowTitle(QCoreApplication::translate("QtMainWindow", "MainWindow"));
    aWindow->setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    aWindow->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    aWindow->setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    aWindow->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    fFocusKeeper = new FocusKeeper(aWindow, fLeftDock);
}

QtMainWindow::~QtMainWindow()
{
    // Views belong to their own wrappers: take them out before the window is deleted.
    setView(eLeftArea, boost::shared_ptr<tomecore::IWidget>());
    setView(eCentralArea, boost::shared_ptr<tomecore::IWidget>());
    setView(eRightArea, boost::shared_ptr<tomecore::IWidget>());
    setToolBar(boost::shared_ptr<tomecore::IToolBar>());
}

void QtMainWindow::setDockView(QDockWidget *aDock, boost::shared_ptr<tomecore::IWidget> &aHeld, QWidget *aNew,
                               const boost::shared_ptr<tomecore::IWidget> &aWidget)
{
    if (!aDock) return;
    QWidget *old = aDock->widget();
    if (old && old != aNew) {
        if (aHeld) old->setParent(nullptr);  // a view: its wrapper owns it
        else old->deleteLater();              // the form's placeholder
    }
    aDock->setWidget(aNew);
    aHeld = aNew ? aWidget : boost::shared_ptr<tomecore::IWidget>();
    aDock->setVisible(aNew != nullptr);
}

void QtMainWindow::setView(int aArea, const boost::shared_ptr<tomecore::IWidget> &aWidget)
{
    QMainWindow *w = window();
    if (!w) return;
    QWidget *view = qtWidgetOf(aWidget);
    switch (aArea) {
    case eLeftArea: setDockView(fLeftDock, fLeftView, view, aWidget); break;
    case eRightArea: setDockView(fRightDock, fRightView, view, aWidget); break;
    case eCentralArea: {
        if (view && w->centralWidget() == view) break;
        // takeCentralWidget leaves the old widget alive; setCentralWidget alone would delete it.
        if (QWidget *old = w->takeCentralWidget()) {
            if (old == fFormCentral) old->deleteLater();
            else old->setParent(nullptr);
        }
        if (view) w->setCentralWidget(view);
        fCentralView = view ? aWidget : boost::shared_ptr<tomecore::IWidget>();
        break;
    }
    default: break;
    }
    if (fFocusKeeper && w->isActiveWindow()) fFocusKeeper->keepSoon();
}

void QtMainWindow::setMenuBar(const boost::shared_ptr<tomecore::IMenuBar> &aMenuBar)
{
    QMainWindow *w = window();
    QtMenuBar *bar = dynamic_cast<QtMenuBar *>(aMenuBar.get());
    if (!w || !bar || !bar->menuBar()) return;
    QWidget *old = w->menuWidget();
    // Qt deletes a replaced menu bar; one that belongs to a wrapper is taken out first.
    if (old && old != bar->menuBar() && old != fFormMenuBar) old->setParent(nullptr);
    w->setMenuBar(bar->menuBar());
    // A menu bar taken from another window is hidden, and the layout would show it only
    // from the event loop, after whatever work comes first: the window shows it at once.
    bar->menuBar()->show();
}

void QtMainWindow::setToolBar(const boost::shared_ptr<tomecore::IToolBar> &aToolBar)
{
    QMainWindow *w = window();
    if (!w) return;
    if (fToolBar) {
        QtToolBar *current = dynamic_cast<QtToolBar *>(fToolBar.get());
        if (current && current->toolBar()) {
            w->removeToolBar(current->toolBar());
            current->toolBar()->setParent(nullptr);
        }
        fToolBar.reset();
    }
    QtToolBar *bar = dynamic_cast<QtToolBar *>(aToolBar.get());
    if (bar && bar->toolBar()) {
        w->addToolBar(Qt::TopToolBarArea, bar->toolBar());
        bar->toolBar()->show();
        fToolBar = aToolBar;
    }
}

void QtMainWindow::setEnabled(bool aEnabled)
{
    if (QMainWindow *w = window()) w->setEnabled(aEnabled);
}

void QtMainWindow::setTitle(const std::string &aTitle)
{
    if (QMainWindow *w = window()) w->setWindowTitle(QString::fromUtf8(aTitle.c_str()));
}

}  // namespace tomeqt
