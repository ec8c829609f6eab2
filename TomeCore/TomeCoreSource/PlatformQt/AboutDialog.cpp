/*
 * Fills the form with the version text and lets either role of the button box close the modal
 * dialog.
 */
#include "AboutDialog.h"

#include "IAppData.h"
#include "ui_AboutDialog.h"

namespace tomeqt {

AboutDialog::AboutDialog(QWidget *aParent) : QDialog(aParent), fForm(new Ui::AboutDialog)
{
    fForm->setupUi(this);
    // With CustomizeWindowHint the default title bar hints are off, leaving those named here.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    fForm->lblVersionInfo->setText(QString::fromUtf8(tomecore::kAppVersion));
    setModal(true);
    connect(fForm->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fForm->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

AboutDialog::~AboutDialog() {}

}  // namespace tomeqt
