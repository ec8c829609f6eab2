// The menu bar's form: its actions and menus, with the texts of the context
// "QtTomeMenuBar".
#ifndef UI_QTTOMEMENUBAR_H
#define UI_QTTOMEMENUBAR_H

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace Ui {

// Builds the menu bar in stages: create the named actions, create the menus, place the actions in
// them, disable those that start unavailable, then set texts and shortcuts through retranslateUi.
// The private helpers action, menu and text carry the repeated work. The form connects no action
// to a slot; its user does that and switches the enabled states through the public pointers.
// Objects belong to the bar or to one of its menus and go away with it.
class QtTomeMenuBar {
public:
    QAction *actionOpenBook;
    QAction *actionNewBook;
    QAction *actionSaveBook;
    QAction *actionExit;
    QAction *actionAbout;
    QAction *actionCloseBook;
    QAction *actionUndo;
    QAction *actionRedo;
    QAction *actionPackageForPublishing;
    QAction *actionInsert_Pages;
    QAction *actionDelete_Pages;
    QAction *actionZoom_In;
    QAction *actionZoom_Out;
    QAction *actionFit_To_Window;
    QAction *actionFit_To_Width;
    QAction *actionGoTo_Page;
    QAction *actionShow_Hide_Pages_Panel;
    QAction *actionFolimor_Help;
    QAction *actionGetting_Started;
    QAction *actionCheck_for_Updates;
    QAction *actionVisit_the_Product_Web_Site;
    QAction *actionVisit_Ovz_Web_Site;
    QAction *actionSaveBookAs;
    QMenu *menuFile;
    // A submenu and not an action, in spite of its name. It enters the File menu through its
    // menuAction().
    QMenu *actionOpenRecent;
    QMenu *menuHelp;
    QMenu *menuEdit;
    QMenu *menuView;

    void setupUi(QMenuBar *aMenuBar)
    {
        if (aMenuBar->objectName().isEmpty()) aMenuBar->setObjectName(QString::fromUtf8("QtTomeMenuBar"));
        aMenuBar->resize(400, 22);
        // The bar offers no context menu and does not pass the request on to its parent either.
        aMenuBar->setContextMenuPolicy(Qt::PreventContextMenu);
        actionOpenBook = action(aMenuBar, "actionOpenBook");
        actionNewBook = action(aMenuBar, "actionNewBook");
        actionSaveBook = action(aMenuBar, "actionSaveBook");
        actionExit = action(aMenuBar, "actionExit");
        actionAbout = action(aMenuBar, "actionAbout");
        actionCloseBook = action(aMenuBar, "actionCloseBook");
        actionUndo = action(aMenuBar, "actionUndo");
        actionRedo = action(aMenuBar, "actionRedo");
        actionPackageForPublishing = action(aMenuBar, "actionPackageForPublishing");
        actionInsert_Pages = action(aMenuBar, "actionInsert_Pages");
        actionDelete_Pages = action(aMenuBar, "actionDelete_Pages");
        actionZoom_In = action(aMenuBar, "actionZoom_In");
        actionZoom_Out = action(aMenuBar, "actionZoom_Out");
        actionFit_To_Window = action(aMenuBar, "actionFit_To_Window");
        actionFit_To_Width = action(aMenuBar, "actionFit_To_Width");
        actionGoTo_Page = action(aMenuBar, "actionGoTo_Page");
        actionShow_Hide_Pages_Panel = action(aMenuBar, "actionShow_Hide_Pages_Panel");
        actionShow_Hide_Pages_Panel->setCheckable(true);
        // Checked before anything can be connected, so no slot hears of this first state.
        // Disabling the action further down leaves the check mark as it is.
        actionShow_Hide_Pages_Panel->setChecked(true);
        actionFolimor_Help = action(aMenuBar, "actionFolimor_Help");
        actionGetting_Started = action(aMenuBar, "actionGetting_Started");
        actionCheck_for_Updates = action(aMenuBar, "actionCheck_for_Updates");
        actionCheck_for_Updates->setEnabled(false);
        // Hidden as well as disabled, so both settings must be reversed before the entry can be
        // used.
        actionCheck_for_Updates->setVisible(false);
        actionVisit_the_Product_Web_Site = action(aMenuBar, "actionVisit_the_Product_Web_Site");
        actionVisit_Ovz_Web_Site = action(aMenuBar, "actionVisit_Ovz_Web_Site");
        actionSaveBookAs = action(aMenuBar, "actionSaveBookAs");

        menuFile = menu(aMenuBar, "menuFile");
        // The File menu is the parent, so it has to be created first. The submenu starts without
        // entries.
        actionOpenRecent = menu(menuFile, "actionOpenRecent");
        actionOpenRecent->setEnabled(true);
        menuHelp = menu(aMenuBar, "menuHelp");
        menuEdit = menu(aMenuBar, "menuEdit");
        menuEdit->setEnabled(true);
        menuView = menu(aMenuBar, "menuView");

        // A parent alone does not make a menu appear on the bar; adding its menuAction() does. The
        // order of these four calls is the order on screen, whatever the order of creation above.
        aMenuBar->addAction(menuFile->menuAction());
        aMenuBar->addAction(menuEdit->menuAction());
        aMenuBar->addAction(menuView->menuAction());
        aMenuBar->addAction(menuHelp->menuAction());
        menuFile->addAction(actionNewBook);
        menuFile->addAction(actionOpenBook);
        menuFile->addAction(actionOpenRecent->menuAction());
        menuFile->addSeparator();
        menuFile->addAction(actionCloseBook);
        menuFile->addAction(actionSaveBook);
        menuFile->addAction(actionSaveBookAs);
        menuFile->addSeparator();
        menuFile->addAction(actionPackageForPublishing);
        menuFile->addSeparator();
        menuFile->addAction(actionExit);
        menuEdit->addAction(actionUndo);
        menuEdit->addAction(actionRedo);
        menuEdit->addSeparator();
        menuEdit->addAction(actionInsert_Pages);
        menuEdit->addAction(actionDelete_Pages);
        menuView->addAction(actionZoom_In);
        menuView->addAction(actionZoom_Out);
        menuView->addAction(actionFit_To_Window);
        menuView->addAction(actionFit_To_Width);
        menuView->addSeparator();
        menuView->addAction(actionGoTo_Page);
        menuView->addSeparator();
        menuView->addAction(actionShow_Hide_Pages_Panel);
        menuHelp->addAction(actionAbout);
        menuHelp->addSeparator();
        menuHelp->addAction(actionFolimor_Help);
        menuHelp->addSeparator();
        menuHelp->addAction(actionCheck_for_Updates);
        menuHelp->addSeparator();
        menuHelp->addAction(actionVisit_the_Product_Web_Site);
        menuHelp->addAction(actionVisit_Ovz_Web_Site);
        // Check for Updates stands between two separators and is hidden, which would leave two
        // lines in a row. Collapsing shows them as one.
        menuHelp->setSeparatorsCollapsible(true);

        // These actions start disabled, and a disabled action ignores its shortcut too, so Ctrl+S
        // does nothing until actionSaveBook is enabled. A new action that must not be available at
        // startup belongs in this list. The pointers are copied into the list here, so each has to
        // be assigned by now.
        for (QAction *off : {actionCloseBook, actionSaveBook, actionSaveBookAs, actionPackageForPublishing, actionUndo,
                             actionRedo, actionInsert_Pages, actionDelete_Pages, actionZoom_In, actionZoom_Out,
                             actionFit_To_Window, actionFit_To_Width, actionGoTo_Page, actionShow_Hide_Pages_Panel})
            off->setEnabled(false);

        retranslateUi(aMenuBar);
    }

    // Sets texts, tool tips and shortcuts but no enabled or checked state, so a repeat after a
    // language change keeps what the program has switched on. The bar itself has no text, hence
    // the unnamed parameter. In the calls below a nullptr means that no tool tip or no shortcut is
    // given.
    void retranslateUi(QMenuBar *)
    {
        // Qt maps Ctrl in a key sequence to the Command key on macOS, so one spelling serves each
        // platform.
        text(actionOpenBook, "Open Book", nullptr, "Ctrl+O");
        text(actionNewBook, "New Book", nullptr, "Ctrl+N");
        text(actionSaveBook, "Save Book", nullptr, "Ctrl+S");
        text(actionExit, "Exit", nullptr, nullptr);
        text(actionAbout, "About Folimor", nullptr, nullptr);
        text(actionCloseBook, "Close Book", nullptr, "Ctrl+W");
        text(actionUndo, "Undo", "Undo the Last Action", "Ctrl+Z");
        text(actionRedo, "Redo", "Repeat the Last Action", "Ctrl+Shift+Z");
        text(actionPackageForPublishing, "Package for Publishing...", nullptr, "Ctrl+Shift+P");
        text(actionInsert_Pages, "Insert Page(s)...", "Insert Page(s)...", nullptr);
        // A key without a modifier. While the action is enabled it competes with Delete in the
        // focused widget, although Qt's text editors claim the key for themselves first.
        text(actionDelete_Pages, "Delete Pages", nullptr, "Del");
        text(actionZoom_In, "Zoom In", nullptr, "Ctrl+=");
        text(actionZoom_Out, "Zoom Out", nullptr, "Ctrl+-");
        text(actionFit_To_Window, "Fit To Window", nullptr, "Ctrl+0");
        text(actionFit_To_Width, "Fit Page Width", nullptr, "Ctrl+2");
        text(actionGoTo_Page, "GoTo Page...", nullptr, nullptr);
        text(actionShow_Hide_Pages_Panel, "Show/Hide Pages Panel", nullptr, nullptr);
        text(actionFolimor_Help, "Folimor Help", nullptr, nullptr);
        text(actionGetting_Started, "Getting Started", nullptr, nullptr);
        text(actionCheck_for_Updates, "Check for Updates", "Check for Updates", nullptr);
        text(actionVisit_the_Product_Web_Site, "Visit the Product Web Site", nullptr, nullptr);
        text(actionVisit_Ovz_Web_Site, "Visit the Ovzaria Web Site", nullptr, nullptr);
        text(actionSaveBookAs, "Save Book As", "Save Book As", "Ctrl+Shift+S");
        // The & marks the next letter as the mnemonic, so Alt+F opens this menu where the platform
        // supports it. Translations need a marker of their own.
        menuFile->setTitle(tr("&File"));
        actionOpenRecent->setTitle(tr("Open Recent"));
        menuHelp->setTitle(tr("&Help"));
        menuEdit->setTitle(tr("&Edit"));
        menuView->setTitle(tr("&View"));
    }

private:
    // This class is no QObject and inherits no tr(), so the context is fixed here. It must stay
    // equal to the context in the translation files, or the lookup falls back to the source text.
    static QString tr(const char *aText) { return QCoreApplication::translate("QtTomeMenuBar", aText); }
    // The parent owns the returned action. The object name equals the member's name in the calls
    // above, which lets the action be found by name as well.
    static QAction *action(QObject *aParent, const char *aName)
    {
        QAction *a = new QAction(aParent);
        a->setObjectName(QString::fromUtf8(aName));
        return a;
    }
    // Creates the menu without attaching it anywhere; the caller still has to add its menuAction()
    // to the bar or to another menu.
    static QMenu *menu(QWidget *aParent, const char *aName)
    {
        QMenu *m = new QMenu(aParent);
        m->setObjectName(QString::fromUtf8(aName));
        return m;
    }
    // aText is required, while the other two strings may be null. A null one skips its setter, so
    // a value set earlier stays; for a tool tip never set, Qt uses the action's text.
    static void text(QAction *aAction, const char *aText, const char *aToolTip, const char *aShortcut)
    {
        aAction->setText(tr(aText));
        if (aToolTip) aAction->setToolTip(tr(aToolTip));
        // The shortcut goes through translation too, so a language can choose other keys. The
        // translated string must still be one that QKeySequence can parse, such as "Ctrl+Shift+S".
        if (aShortcut) aAction->setShortcut(QKeySequence(tr(aShortcut)));
    }
};

}  // namespace Ui

#endif
