/*
 * Passes view calls on to a Qt widget, looked up again on each call, so that a call after the
 * widget's deletion does nothing or returns false or 0.
 */
#include "QtWidget.h"

namespace tomeqt {

QtWidget::QtWidget(QWidget *aWidget) : QtObject(aWidget) {}

QWidget *QtWidget::widget() const { return qobject_cast<QWidget *>(getQObject()); }

void QtWidget::show()
{
    if (QWidget *w = widget()) w->show();
}

void QtWidget::hide()
{
    if (QWidget *w = widget()) w->hide();
}

bool QtWidget::close()
{
    QWidget *w = widget();
    return w ? w->close() : false;
}

void QtWidget::setVisible(bool aVisible)
{
    if (QWidget *w = widget()) w->setVisible(aVisible);
}

int QtProgressDialog::exec()
{
    // Null both when the dialog is gone and when the widget is of another type.
    QProgressDialog *dialog = qobject_cast<QProgressDialog *>(widget());
    return dialog ? dialog->exec() : 0;
}

}  // namespace tomeqt
