/*
 * Asks for a page number in a modal box: setPageCount prepares the limits and the prompt, then
 * getPageNumber blocks until the box closes.
 */
#include "QtGotoPageDialog.h"

#include <algorithm>

#include "ui_QtGotoPageDialog.h"

namespace tomeqt {

QtGotoPageDialog::QtGotoPageDialog() : QtWidget(new QDialog(nullptr)), fForm(new Ui::QtGotoPageDialog)
{
    QDialog *box = dialog();
    fForm->setupUi(box);
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

QtGotoPageDialog::~QtGotoPageDialog() {}

void QtGotoPageDialog::setPageCount(int aCount)
{
    fForm->pageSpinBox->setRange(1, std::max(aCount, 1));
    fForm->pageLabel->setText(
        QCoreApplication::translate("QtGotoPageDialog", "Enter a Page number between 1 and %1.").arg(aCount));
    // The range is set before the value, because a spin box clamps values to its current range.
    fForm->pageSpinBox->setValue(1);
    fForm->pageSpinBox->selectAll();
}

int QtGotoPageDialog::getPageNumber()
{
    QDialog *box = dialog();
    // Without a dialog the answer is the same as for Cancel.
    if (!box) return -1;
    fForm->pageSpinBox->setFocus();
    return box->exec() == QDialog::Accepted ? fForm->pageSpinBox->value() : -1;
}

}  // namespace tomeqt
