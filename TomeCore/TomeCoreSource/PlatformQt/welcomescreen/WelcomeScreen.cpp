/*
 * Turns what the user does in the welcome window into events: closing it asks for exit, and the
 * two buttons ask for a new or an existing book. QtWelcomeScreen creates the window, fills it from
 * its form and puts the button row into the status bar. Nothing here opens a book or ends the
 * program; the dispatcher's subscribers do that.
 */
#include "WelcomeScreen.h"

#include <QCloseEvent>

#include "TomeEvents.h"
#include "ui_QtWelcomeScreen.h"

namespace tomeqt {

WelcomeScreen::WelcomeScreen(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
    : QMainWindow(nullptr), fDispatcher(aDispatcher)
{
}

WelcomeScreen::~WelcomeScreen() {}

void WelcomeScreen::closeEvent(QCloseEvent *aEvent)
{
    aEvent->ignore();
    tomecore::publishPlainEvent(fDispatcher, tomecore::kEventExit);
}

WelcomeScreenStatusBar::WelcomeScreenStatusBar(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher,
                                               QWidget *aParent)
    : QWidget(aParent), fForm(new Ui::QtWelcomeScreenStatusBar), fDispatcher(aDispatcher)
{
    fForm->setupUi(this);
    connect(fForm->actionNewBook, SIGNAL(clicked()), this, SLOT(createClicked()));
    connect(fForm->actionOpenExistingBook, SIGNAL(clicked()), this, SLOT(openClicked()));
}

WelcomeScreenStatusBar::~WelcomeScreenStatusBar() {}

void WelcomeScreenStatusBar::createClicked()
{
    tomecore::publishPlainEvent(fDispatcher, tomecore::kEventNewBook);
}

void WelcomeScreenStatusBar::openClicked()
{
    // The empty path names no book; TomeAppController::openBook answers one with its file dialog.
    if (fDispatcher)
        fDispatcher->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::OpenBookEvent(std::string())));
}

QtWelcomeScreen::QtWelcomeScreen(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
    : QtMainWindow(new WelcomeScreen(aDispatcher)), fForm(new Ui::QtWelcomeScreen)
{
    QMainWindow *w = window();
    // Must run first: the lines below use the form's central widget, status bar and menu bar.
    fForm->setupUi(w);
    // With CustomizeWindowHint only the listed parts appear, so the fixed-size window gets no
    // maximize button.
    w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint |
                      Qt::WindowCloseButtonHint);
    fForm->centralWidget->setStyleSheet(
        QString::fromUtf8("border-image: url(':/icons/icons/tome-splash-screen.png')"));
    // The status bar takes ownership of the row, and stretch 1 lets it fill the free width.
    fForm->statusBar->addPermanentWidget(new WelcomeScreenStatusBar(aDispatcher, nullptr), 1);
    fPlaceholderMenuBar = fForm->menuBar;
}

void QtWelcomeScreen::setMenuBar(const boost::shared_ptr<tomecore::IMenuBar> &aMenuBar)
{
    QtMainWindow::setMenuBar(aMenuBar);
    QMainWindow *w = window();
    // The placeholder goes only once another widget holds the menu position; clearing the pointer
    // makes later calls skip this.
    if (fPlaceholderMenuBar && w && w->menuWidget() != fPlaceholderMenuBar) {
        fPlaceholderMenuBar->deleteLater();
        fPlaceholderMenuBar.clear();
    }
}

QtWelcomeScreen::~QtWelcomeScreen()
{
    // The splash area is the form's own: it goes with the window, not out of it.
    if (QMainWindow *w = window()) {
        if (QWidget *central = w->takeCentralWidget()) central->deleteLater();
    }
}

}  // namespace tomeqt
