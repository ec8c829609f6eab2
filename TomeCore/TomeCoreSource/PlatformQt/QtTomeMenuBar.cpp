/*
 * Turns menu clicks into events for the dispatcher and lets events coming back set the state of
 * the entries. The constructor wires each form action to a private slot, and most slots pass just
 * an event id to publish(), while those with a path, a check state or a zoom value build their own
 * event. In the other direction, handleEvent applies the panel, Undo and Redo events the
 * constructor subscribed to. QtTomeMenuBar at the end forwards the core's calls to the widget.
 */
#include "QtTomeMenuBar.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QUrl>

#include "QtTomePlatform.h"
#include "TomeEvents.h"
#include "ui_QtTomeMenuBar.h"

namespace tomeqt {

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to this source file.
const char *const kProductWebAddress = "https://www.zunaro.com/folimor";
const char *const kPublishingWebAddress = "https://www.ovzaria.com";

TomeMenuBar::TomeMenuBar(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
    : QMenuBar(nullptr), EventHandler(aDispatcher), fForm(new Ui::QtTomeMenuBar),
      fUserGuidePath(QCoreApplication::applicationDirPath() + QLatin1String("/docs/OvmUserGuide_en.pdf"))
{
    // Has to come first: it creates the actions that the connections below refer to.
    fForm->setupUi(this);
    fActualSize = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_1), this);
    // The application context makes the shortcut work whichever of the program's windows is
    // active.
    fActualSize->setContext(Qt::ApplicationShortcut);
    connect(fActualSize, &QShortcut::activated, this, &TomeMenuBar::onActualSize);

    const Ui::QtTomeMenuBar &f = *fForm;
    connect(f.actionOpenBook, &QAction::triggered, this, &TomeMenuBar::onOpenBook);
    connect(f.actionCloseBook, &QAction::triggered, this, &TomeMenuBar::onCloseBook);
    connect(f.actionSaveBook, &QAction::triggered, this, &TomeMenuBar::onSaveBook);
    connect(f.actionSaveBookAs, &QAction::triggered, this, &TomeMenuBar::onSaveBookAs);
    connect(f.actionNewBook, &QAction::triggered, this, &TomeMenuBar::onNewBook);
    connect(f.actionExit, &QAction::triggered, this, &TomeMenuBar::onExit);
    connect(f.actionUndo, &QAction::triggered, this, &TomeMenuBar::onUndo);
    connect(f.actionRedo, &QAction::triggered, this, &TomeMenuBar::onRedo);
    connect(f.actionAbout, &QAction::triggered, this, &TomeMenuBar::onAbout);
    connect(f.actionFolimor_Help, &QAction::triggered, this, &TomeMenuBar::onOvmHelp);
    connect(f.actionVisit_the_Product_Web_Site, &QAction::triggered, this, &TomeMenuBar::onVisitProductLink);
    connect(f.actionVisit_Ovz_Web_Site, &QAction::triggered, this, &TomeMenuBar::onVisitOvzLink);
    connect(f.actionPackageForPublishing, &QAction::triggered, this, &TomeMenuBar::onPackageForPublishing);
    connect(f.actionInsert_Pages, &QAction::triggered, this, &TomeMenuBar::onAddPages);
    connect(f.actionDelete_Pages, &QAction::triggered, this, &TomeMenuBar::onDeletePages);
    connect(f.actionGoTo_Page, &QAction::triggered, this, &TomeMenuBar::onGotoPage);
    // The one connection here whose slot takes the signal's argument, the new check state. The
    // other slots drop it.
    connect(f.actionShow_Hide_Pages_Panel, &QAction::triggered, this, &TomeMenuBar::onTogglePagesPanel);
    connect(f.actionFit_To_Width, &QAction::triggered, this, &TomeMenuBar::onFitToWidth);
    connect(f.actionFit_To_Window, &QAction::triggered, this, &TomeMenuBar::onFitToWindow);
    connect(f.actionZoom_In, &QAction::triggered, this, &TomeMenuBar::onZoomIn);
    connect(f.actionZoom_Out, &QAction::triggered, this, &TomeMenuBar::onZoomOut);

    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (int id : {int(tomecore::kEventTogglePagePanel), int(tomecore::kEventUndoDisabled), int(tomecore::kEventUndoEnabled),
                   int(tomecore::kEventRedoDisabled), int(tomecore::kEventRedoEnabled)})
        aDispatcher->subscribe(id, this);
}

// The form object just holds pointers and goes with its shared pointer. The shortcut is a Qt child
// of the bar and is deleted by the base class.
TomeMenuBar::~TomeMenuBar() {}

QAction *TomeMenuBar::itemAction(int aItem) const
{
    const Ui::QtTomeMenuBar &f = *fForm;
    switch (aItem) {
    case tomecore::eMenuNewBook: return f.actionNewBook;
    case tomecore::eMenuOpenBook: return f.actionOpenBook;
    // This entry is a submenu, not an action, so its menu action stands in for it.
    case tomecore::eMenuOpenRecent: return f.actionOpenRecent->menuAction();
    case tomecore::eMenuSaveBook: return f.actionSaveBook;
    case tomecore::eMenuSaveBookAs: return f.actionSaveBookAs;
    case tomecore::eMenuCloseBook: return f.actionCloseBook;
    case tomecore::eMenuPackage: return f.actionPackageForPublishing;
    case tomecore::eMenuUndo: return f.actionUndo;
    case tomecore::eMenuRedo: return f.actionRedo;
    case tomecore::eMenuInsertPages: return f.actionInsert_Pages;
    case tomecore::eMenuDeletePages: return f.actionDelete_Pages;
    case tomecore::eMenuZoomIn: return f.actionZoom_In;
    case tomecore::eMenuZoomOut: return f.actionZoom_Out;
    case tomecore::eMenuFitToWindow: return f.actionFit_To_Window;
    case tomecore::eMenuFitToWidth: return f.actionFit_To_Width;
    case tomecore::eMenuGotoPage: return f.actionGoTo_Page;
    case tomecore::eMenuTogglePagesPanel: return f.actionShow_Hide_Pages_Panel;
    default: return nullptr;
    }
}

void TomeMenuBar::setItemEnabled(int aItem, bool aEnabled)
{
    // Open Recent is switched on the menu itself, which passes its state on to its menu action.
    // For an unknown number itemAction gives null and nothing happens.
    if (aItem == tomecore::eMenuOpenRecent) fForm->actionOpenRecent->setEnabled(aEnabled);
    else if (QAction *action = itemAction(aItem)) action->setEnabled(aEnabled);
}

void TomeMenuBar::setRecentBooks(const std::vector<std::string> &aPaths)
{
    QMenu *recent = fForm->actionOpenRecent;
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // it.
    for (QAction *entry : recent->actions()) {
        // The entry lives on until the event loop deletes it, so it is disconnected now and cannot
        // publish a path in the meantime. Deleting it later also keeps it valid if the list is
        // rebuilt while that same entry is still emitting its signal.
        disconnect(entry, &QAction::triggered, this, &TomeMenuBar::onOpenRecentBook);
        recent->removeAction(entry);
        entry->deleteLater();
    }
    if (aPaths.empty()) {
        recent->addAction(QCoreApplication::translate("tomeqt::TomeMenuBar", "None"))->setEnabled(false);
        return;
    }
    for (const std::string &path : aPaths) {
        const QString text = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
        // A "&" in a path is shown as itself, not taken as a mnemonic; the data keeps the path.
        QAction *entry = recent->addAction(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
        // onOpenRecentBook reads the path from here, not from the label. For "/books/R&D.tomeb"
        // the label holds "R&&D" while the data holds "R&D".
        entry->setData(text);
        connect(entry, &QAction::triggered, this, &TomeMenuBar::onOpenRecentBook);
    }
    // Brings the submenu back if setItemEnabled had turned it off.
    recent->setEnabled(true);
}

void TomeMenuBar::handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent)
{
    if (!aEvent) return;
    switch (aEvent->getId()) {
    case tomecore::kEventTogglePagePanel:
        // setChecked does not emit triggered, so following a toggle event here does not publish
        // another one.
        if (auto toggle = boost::dynamic_pointer_cast<tomeevents::TogglePagePanelEvent>(aEvent))
            fForm->actionShow_Hide_Pages_Panel->setChecked(toggle->fValue);
        break;
    case tomecore::kEventUndoDisabled: fForm->actionUndo->setEnabled(false); break;
    case tomecore::kEventUndoEnabled: fForm->actionUndo->setEnabled(true); break;
    case tomecore::kEventRedoDisabled: fForm->actionRedo->setEnabled(false); break;
    case tomecore::kEventRedoEnabled: fForm->actionRedo->setEnabled(true); break;
    default: break;
    }
}

void TomeMenuBar::publish(int aId)
{
    tomecore::publishPlainEvent(getDispatcher(), aId);
}

void TomeMenuBar::onOpenBook()
{
    // The path is empty because this command has none to give; a recent entry sends the same event
    // with its path filled in.
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::OpenBookEvent(std::string())));
}

void TomeMenuBar::onOpenRecentBook()
{
    // sender() is set only while a signal is being delivered. A direct call finds null and
    // publishes nothing.
    QAction *entry = qobject_cast<QAction *>(sender());
    if (!entry) return;
    const QByteArray path = entry->data().toString().toUtf8();
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(
        new tomeevents::OpenBookEvent(std::string(path.constData(), static_cast<std::size_t>(path.size())))));
}

void TomeMenuBar::onCloseBook() { publish(tomecore::kEventCloseBook); }
void TomeMenuBar::onSaveBook() { publish(tomecore::kEventSaveBook); }
void TomeMenuBar::onSaveBookAs() { publish(tomecore::kEventSaveBookAs); }
void TomeMenuBar::onNewBook() { publish(tomecore::kEventNewBook); }
void TomeMenuBar::onExit() { publish(tomecore::kEventExit); }
void TomeMenuBar::onUndo() { publish(tomecore::kEventUndo); }
void TomeMenuBar::onRedo() { publish(tomecore::kEventRedo); }
void TomeMenuBar::onAbout() { publish(tomecore::kEventAbout); }
void TomeMenuBar::onPackageForPublishing() { publish(tomecore::kEventPackage); }
void TomeMenuBar::onAddPages() { publish(tomecore::kEventAddPages); }
void TomeMenuBar::onDeletePages() { publish(tomecore::kEventDeletePages); }
void TomeMenuBar::onGotoPage() { publish(tomecore::kEventGotoPage); }
void TomeMenuBar::onFitToWidth() { publish(tomecore::kEventFitToWidth); }
void TomeMenuBar::onFitToWindow() { publish(tomecore::kEventFitToWindow); }
void TomeMenuBar::onZoomIn() { publish(tomecore::kEventZoomIn); }
void TomeMenuBar::onZoomOut() { publish(tomecore::kEventZoomOut); }

// aVisible is the check state after the click. The bar is subscribed to this event as well, so it
// gets its own toggle back and sets the same state again, which changes nothing.
void TomeMenuBar::onTogglePagesPanel(bool aVisible)
{
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::TogglePagePanelEvent(aVisible)));
}

void TomeMenuBar::onActualSize()
{
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::ChangeZoomEvent(100)));
}

void TomeMenuBar::onOvmHelp()
{
    // A guide that is not there, or that no viewer opens, is said so instead of nothing.
    const char *key = nullptr;
    // The file is checked first, so openUrl runs only on a guide that exists. A key still null
    // after both tests means the guide was handed to a viewer.
    if (!QFileInfo(fUserGuidePath).isFile()) key = "userGuideMissing";
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fUserGuidePath))) key = "userGuideNotOpened";
    // The path replaces the %1 of the message, written with the platform's separators: on Windows
    // "C:/x/docs" is shown as "C:\x\docs".
    if (key) showErrorBox(QCoreApplication::translate("tomeres", key).arg(QDir::toNativeSeparators(fUserGuidePath)));
}

void TomeMenuBar::onVisitProductLink() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kProductWebAddress))); }

void TomeMenuBar::onVisitOvzLink() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kPublishingWebAddress))); }

void QtTomeMenuBar::enableItem(int aItem)
{
    // The cast in tomeMenuBar() gives null when the wrapped widget is gone or of another type, and
    // the call then does nothing. The two methods below rely on the same check.
    if (TomeMenuBar *bar = tomeMenuBar()) bar->setItemEnabled(aItem, true);
}

void QtTomeMenuBar::disableItem(int aItem)
{
    if (TomeMenuBar *bar = tomeMenuBar()) bar->setItemEnabled(aItem, false);
}

void QtTomeMenuBar::setRecentBooks(const std::vector<std::string> &aPaths)
{
    if (TomeMenuBar *bar = tomeMenuBar()) bar->setRecentBooks(aPaths);
}

}  // namespace tomeqt
