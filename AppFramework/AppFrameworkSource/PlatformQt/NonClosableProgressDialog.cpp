/*
 * Sets the dialog's window frame through explicit flags and filters its Escape key by the cancel
 * setting; the label class swallows mouse presses.
 */
#include "NonClosableProgressDialog.h"

#include <QKeyEvent>

namespace tomeqt {

NonClosableProgressDialog::NonClosableProgressDialog(QWidget *aParent, bool aAllowCancel)
    : QProgressDialog(aParent, Qt::WindowFlags()), fAllowCancel(aAllowCancel)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    if (!fAllowCancel) setCancelButton(nullptr);
}

void NonClosableProgressDialog::setAllowCancel(bool aAllowCancel)
{
    fAllowCancel = aAllowCancel;
    if (!fAllowCancel) setCancelButton(nullptr);
}

void NonClosableProgressDialog::keyPressEvent(QKeyEvent *aEvent)
{
    // QDialog rejects on Escape, which would close the dialog, so the key stops here.
    if (aEvent->key() == Qt::Key_Escape && !fAllowCancel) {
        aEvent->accept();
        return;
    }
    QProgressDialog::keyPressEvent(aEvent);
}

TomeToolLabel::TomeToolLabel(QWidget *aParent) : QToolButton(aParent)
{
    setDown(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus);
}

// Without the base call the button never goes down, so no click follows.
void TomeToolLabel::mousePressEvent(QMouseEvent *) {}

}  // namespace tomeqt
