// The welcome window's forms: the window (context "QtWelcomeScreen") and its button row
// (context "QtWelcomeScreenStatusBar").
#ifndef UI_QTWELCOMESCREEN_H
#define UI_QTWELCOMESCREEN_H

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>
#include <QWidget>

namespace Ui {

// Lays out the fixed-size welcome window and, in a second form, the row of two buttons meant for
// its status bar. Each setupUi creates its widgets as children of the widget passed in and stores
// plain pointers to them, so that widget owns them and the fields are unset before the call. The
// two forms do not know each other; QtWelcomeScreen joins them by adding the row to statusBar.
class QtWelcomeScreen {
public:
    QWidget *centralWidget;
    QMenuBar *menuBar;
    QStatusBar *statusBar;

    void setupUi(QMainWindow *aWindow)
    {
        if (aWindow->objectName().isEmpty()) aWindow->setObjectName(QString::fromUtf8("QtWelcomeScreen"));
        aWindow->resize(900, 550);
        aWindow->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        centralWidget = new QWidget(aWindow);
        centralWidget->setObjectName(QString::fromUtf8("centralWidget"));
        centralWidget->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        // Equal minimum and maximum pin the picture area at exactly 900 by 550; the menu bar and
        // the status bar take their height in addition to it.
        centralWidget->setMinimumSize(QSize(900, 550));
        centralWidget->setMaximumSize(QSize(900, 550));
        centralWidget->setAutoFillBackground(false);
        centralWidget->setStyleSheet(QString());
        aWindow->setCentralWidget(centralWidget);
        // An empty bar that holds the menu position until QtWelcomeScreen::setMenuBar puts a real
        // one there and removes it.
        menuBar = new QMenuBar(aWindow);
        menuBar->setObjectName(QString::fromUtf8("menuBar"));
        menuBar->setGeometry(QRect(0, 0, 900, 21));
        aWindow->setMenuBar(menuBar);
        statusBar = new QStatusBar(aWindow);
        statusBar->setObjectName(QString::fromUtf8("statusBar"));
        // The content cannot be resized, so a grip would have nothing to do.
        statusBar->setSizeGripEnabled(false);
        aWindow->setStatusBar(statusBar);
        aWindow->setWindowTitle(QCoreApplication::translate("QtWelcomeScreen", "MainWindow"));
    }
};

// The row is a plain widget with its own layout, so it can sit in a status bar as a single item.
// Its texts use their own translation context, and the buttons are connected by
// WelcomeScreenStatusBar, not here.
class QtWelcomeScreenStatusBar {
public:
    QHBoxLayout *horizontalLayout;
    QPushButton *actionOpenExistingBook;
    QSpacerItem *horizontalSpacer;
    QPushButton *actionNewBook;

    void setupUi(QWidget *aRow)
    {
        if (aRow->objectName().isEmpty()) aRow->setObjectName(QString::fromUtf8("QtWelcomeScreenStatusBar"));
        aRow->resize(517, 32);
        aRow->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        horizontalLayout = new QHBoxLayout(aRow);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(5, 1, 7, 1);
        actionOpenExistingBook = new QPushButton(aRow);
        actionOpenExistingBook->setObjectName(QString::fromUtf8("actionOpenExistingBook"));
        horizontalLayout->addWidget(actionOpenExistingBook);
        // The expanding gap takes the spare width and so keeps the open button at the left edge
        // and the new-book button at the right.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        actionNewBook = new QPushButton(aRow);
        actionNewBook->setObjectName(QString::fromUtf8("actionNewBook"));
        horizontalLayout->addWidget(actionNewBook);
        aRow->setWindowTitle(QCoreApplication::translate("QtWelcomeScreenStatusBar", "Form"));
        actionOpenExistingBook->setText(
            QCoreApplication::translate("QtWelcomeScreenStatusBar", "Open an Existing Book..."));
        actionNewBook->setText(
            QCoreApplication::translate("QtWelcomeScreenStatusBar", "Create New Textbook from File..."));
    }
};

}  // namespace Ui

#endif
