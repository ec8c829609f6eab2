/*
 * Builds the note from its form, refits it whenever the message changes and reports the state of
 * its tick box.
 */
#include "DontShowAgainDialog.h"

#include <QKeyEvent>

#include "ui_DontShowAgainDialog.h"

DontShowAgainDialog::DontShowAgainDialog(QWidget *aParent) : QDialog(aParent), fForm(new Ui::DontShowAgainDialog)
{
    fForm->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString::fromUtf8("Folimor"));
    setContentsMargins(5, 10, 5, 5);
}

DontShowAgainDialog::~DontShowAgainDialog()
{
    delete fForm;
}

void DontShowAgainDialog::setText(const QString &aText)
{
    fForm->text->setText(aText);
    // Before the first show the change does not travel up the layouts: pass it on here.
    fForm->widget->updateGeometry();
    // Activating the layout first makes adjustSize work from the new text's size hint instead of
    // the previous one.
    layout()->activate();
    adjustSize();
}

bool DontShowAgainDialog::isChecked() const
{
    return fForm->isDontShow->isChecked();
}

void DontShowAgainDialog::keyPressEvent(QKeyEvent *aEvent)
{
    // QDialog's own handler would reject the dialog on Escape, so the key is consumed here.
    if (aEvent->key() == Qt::Key_Escape) {
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}
