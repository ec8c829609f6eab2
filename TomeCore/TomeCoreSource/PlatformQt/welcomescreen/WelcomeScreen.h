// The welcome window shown while no project is open: the splash picture with "Open an
// Existing Book..." and "Create New Textbook from File..." along its bottom edge. The
// buttons and the close request only publish events (open, new book, exit).
#ifndef TOMEQT_WELCOMESCREEN_H
#define TOMEQT_WELCOMESCREEN_H

#include <boost/shared_ptr.hpp>

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include "EventDispatcher.h"
#include "QtMainWindow.h"

namespace Ui {
class QtWelcomeScreen;
class QtWelcomeScreenStatusBar;
}

namespace tomeqt {

class WelcomeScreen : public QMainWindow {
    Q_OBJECT

public:
    explicit WelcomeScreen(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher);
    ~WelcomeScreen() override;

protected:
    // Ignored; publishes the exit event instead.
    void closeEvent(QCloseEvent *aEvent) override;

private:
    quorsdk::SharedPtr<tomecore::EventDispatcher> fDispatcher;
};

class WelcomeScreenStatusBar : public QWidget {
    Q_OBJECT

public:
    WelcomeScreenStatusBar(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher, QWidget *aParent);
    ~WelcomeScreenStatusBar() override;
    const Ui::QtWelcomeScreenStatusBar &form() const { return *fForm; }

private slots:
    void createClicked();
    void openClicked();

private:
    boost::shared_ptr<Ui::QtWelcomeScreenStatusBar> fForm;
    quorsdk::SharedPtr<tomecore::EventDispatcher> fDispatcher;
};

// The welcome window behind the core's window interface; owns the window.
class QtWelcomeScreen : public QtMainWindow {
public:
    explicit QtWelcomeScreen(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher);
    ~QtWelcomeScreen() override;
    // The form's empty menu bar goes when the first real one takes its place.
    void setMenuBar(const boost::shared_ptr<tomecore::IMenuBar> &aMenuBar) override;
    const Ui::QtWelcomeScreen &form() const { return *fForm; }

private:
    boost::shared_ptr<Ui::QtWelcomeScreen> fForm;
    QPointer<QWidget> fPlaceholderMenuBar;
};

}  // namespace tomeqt

#endif
