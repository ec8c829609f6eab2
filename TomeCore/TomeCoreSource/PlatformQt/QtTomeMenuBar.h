// The application's one menu bar: every entry publishes its command event; the pages-panel
// check mark follows the panel toggles, Undo and Redo follow the action processor's
// availability events, and "Open Recent" lists the recent projects the controller hands
// it. UI thread only.
#ifndef TOMEQT_QTTOMEMENUBAR_H
#define TOMEQT_QTTOMEMENUBAR_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <QMenuBar>

#include "EventHandler.h"
#include "ITomePlatform.h"
#include "QtWidget.h"

class QAction;
class QShortcut;
namespace Ui {
class QtTomeMenuBar;
}

namespace tomeqt {

class TomeMenuBar : public QMenuBar, public tomecore::EventHandler {
    Q_OBJECT

public:
    explicit TomeMenuBar(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher);
    ~TomeMenuBar() override;

    // For an eMenuItem number; any other number does nothing.
    void setItemEnabled(int aItem, bool aEnabled);
    // UTF-8 paths in display order; an empty list shows one inert "None".
    virtual void setRecentBooks(const std::vector<std::string> &aPaths);
    void handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent) override;

    const Ui::QtTomeMenuBar &form() const { return *fForm; }
    // Where Help > Folimor Help looks for the user guide: "docs/OvmUserGuide_en.pdf" in the
    // program's folder unless set otherwise.
    QString userGuidePath() const { return fUserGuidePath; }
    void setUserGuidePath(const QString &aPath) { fUserGuidePath = aPath; }
    // The entry of an eMenuItem number (for the submenu, its menu action); null for others.
    QAction *itemAction(int aItem) const;

private slots:
    void onOpenBook();
    void onCloseBook();
    void onOpenRecentBook();
    void onSaveBook();
    void onSaveBookAs();
    void onNewBook();
    void onExit();
    void onUndo();
    void onRedo();
    void onAbout();
    void onOvmHelp();
    void onVisitProductLink();
    void onVisitOvzLink();
    void onPackageForPublishing();
    void onAddPages();
    void onDeletePages();
    void onGotoPage();
    void onTogglePagesPanel(bool aVisible);
    void onFitToWidth();
    void onFitToWindow();
    void onZoomIn();
    void onZoomOut();
    void onActualSize();

private:
    void publish(int aId);

    boost::shared_ptr<Ui::QtTomeMenuBar> fForm;
    QShortcut *fActualSize;
    QString fUserGuidePath;
};

// The menu bar behind the core's interface; owns the menu bar.
class QtTomeMenuBar : public QtMenuBar, public tomecore::ITomeMenuBar {
public:
    explicit QtTomeMenuBar(TomeMenuBar *aMenuBar) : QtMenuBar(aMenuBar) {}
    void enableItem(int aItem) override;
    void disableItem(int aItem) override;
    void setRecentBooks(const std::vector<std::string> &aPaths) override;
    TomeMenuBar *tomeMenuBar() const { return qobject_cast<TomeMenuBar *>(widget()); }
};

// Product links the Help menu opens.
extern const char *const kProductWebAddress;
extern const char *const kPublishingWebAddress;

}  // namespace tomeqt

#endif
