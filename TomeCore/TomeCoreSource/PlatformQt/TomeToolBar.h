// The editor's tool bar: the page-list button, the zoom box, Undo and Redo, Preview and
// Package. Clicks become application events; the page-list button follows every panel
// toggle, Undo and Redo follow the action processor's availability events and the zoom
// box follows every zoom change. Not movable, no context menu. UI thread only.
#ifndef TOMEQT_TOMETOOLBAR_H
#define TOMEQT_TOMETOOLBAR_H

#include <boost/shared_ptr.hpp>

#include <QToolBar>

#include "EventHandler.h"

namespace Ui {
class TomeToolBar;
}

namespace tomeqt {

class TomeToolBar : public QToolBar, public tomecore::EventHandler {
    Q_OBJECT

public:
    explicit TomeToolBar(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher);
    ~TomeToolBar() override;

    void handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent) override;

    const Ui::TomeToolBar &form() const { return *fForm; }

private slots:
    void onZoomChanged(int aZoomValue);
    void onPageManagerToggled(bool aVisible);
    void onPreview();
    void onPackageForPublishing();
    void onRedo();
    void onUndo();

private:
    boost::shared_ptr<Ui::TomeToolBar> fForm;
};

}  // namespace tomeqt

#endif
