/*
 * Links the form's controls with the event dispatcher in both directions. The constructor connects
 * widget signals to slots that publish events, and subscribes the bar to the ids that handleEvent
 * turns into widget states. The page panel and zoom ids are both published and subscribed to,
 * while Undo and Redo publish a request and learn their availability from separate events.
 */
#include "TomeToolBar.h"

#include <QLayout>

#include "TomeEvents.h"
#include "ui_TomeToolBar.h"

namespace tomeqt {

TomeToolBar::TomeToolBar(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
    : QToolBar(nullptr), EventHandler(aDispatcher), fForm(new Ui::TomeToolBar)
{
    setMovable(false);
    layout()->setContentsMargins(0, 0, 0, 0);
    QFrame *frame = new QFrame(this);
    fForm->setupUi(frame);

    const Ui::TomeToolBar &f = *fForm;
    connect(f.zoomWidget, &TomeZoomComboBox::zoomLevelChanged, this, &TomeToolBar::onZoomChanged);
    // clicked passes the button's checked state, which becomes the value of the published event.
    connect(f.tbPages, &QToolButton::clicked, this, &TomeToolBar::onPageManagerToggled);
    connect(f.tbPackage, &QToolButton::clicked, this, &TomeToolBar::onPackageForPublishing);
    connect(f.tbPreview, &QToolButton::clicked, this, &TomeToolBar::onPreview);
    connect(f.tbUndo, &QToolButton::clicked, this, &TomeToolBar::onUndo);
    connect(f.tbRedo, &QToolButton::clicked, this, &TomeToolBar::onRedo);

    // Each id handled in handleEvent has to be listed here as well, or its case is not reached
    // through the dispatcher.
    for (int id : {int(tomecore::kEventTogglePagePanel), int(tomecore::kEventChangeZoom), int(tomecore::kEventUndoDisabled),
                   int(tomecore::kEventUndoEnabled), int(tomecore::kEventRedoDisabled), int(tomecore::kEventRedoEnabled)})
        aDispatcher->subscribe(id, this);

    // Both stay disabled until an enabling event arrives.
    f.tbUndo->setEnabled(false);
    f.tbRedo->setEnabled(false);
    addWidget(frame);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

TomeToolBar::~TomeToolBar() {}

void TomeToolBar::handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent)
{
    if (!aEvent) return;
    const Ui::TomeToolBar &f = *fForm;
    switch (aEvent->getId()) {
    case tomecore::kEventTogglePagePanel:
        // The cast yields null for an event that carries this id but is of another class, and the
        // button is then left alone. setChecked does not emit clicked, so following the panel
        // publishes no further toggle.
        if (auto toggle = boost::dynamic_pointer_cast<tomeevents::TogglePagePanelEvent>(aEvent))
            f.tbPages->setChecked(toggle->fValue);
        break;
    case tomecore::kEventChangeZoom:
        if (auto zoom = boost::dynamic_pointer_cast<tomeevents::ChangeZoomEvent>(aEvent))
            f.zoomWidget->setZoomValue(zoom->fValue);
        break;
    case tomecore::kEventUndoDisabled: f.tbUndo->setEnabled(false); break;
    case tomecore::kEventUndoEnabled: f.tbUndo->setEnabled(true); break;
    case tomecore::kEventRedoDisabled: f.tbRedo->setEnabled(false); break;
    case tomecore::kEventRedoEnabled: f.tbRedo->setEnabled(true); break;
    default: break;
    }
}

void TomeToolBar::onZoomChanged(int aZoomValue)
{
    // The bar keeps no zoom value of its own: it goes out in the event, and handleEvent sets the
    // box from whichever zoom event comes in.
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::ChangeZoomEvent(aZoomValue)));
}

void TomeToolBar::onPageManagerToggled(bool aVisible)
{
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::TogglePagePanelEvent(aVisible)));
}

void TomeToolBar::onPreview() { tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventPreview); }
void TomeToolBar::onPackageForPublishing() { tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventPackage); }
void TomeToolBar::onRedo() { tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventRedo); }
void TomeToolBar::onUndo() { tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventUndo); }

}  // namespace tomeqt
