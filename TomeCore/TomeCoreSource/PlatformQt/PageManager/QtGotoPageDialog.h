// The modal question for a page number, behind tomecore::IGotoPageDialog. It publishes
// nothing: the go-to-page action turns the answer into the page change. UI thread only.
#ifndef TOMEQT_QTGOTOPAGEDIALOG_H
#define TOMEQT_QTGOTOPAGEDIALOG_H

#include <boost/shared_ptr.hpp>

#include <QDialog>

#include "IGotoPageDialog.h"
#include "QtWidget.h"

namespace Ui {
class QtGotoPageDialog;
}

namespace tomeqt {

class QtGotoPageDialog : public QtWidget, public tomecore::IGotoPageDialog {
public:
    QtGotoPageDialog();
    ~QtGotoPageDialog() override;

    // The spin box takes 1 to aCount (at least 1) and starts at 1, its text selected.
    void setPageCount(int aCount) override;
    // OK gives the spin box's value; Cancel, Escape and the close button give -1.
    int getPageNumber() override;

    QDialog *dialog() const { return qobject_cast<QDialog *>(widget()); }
    const Ui::QtGotoPageDialog &form() const { return *fForm; }

private:
    boost::shared_ptr<Ui::QtGotoPageDialog> fForm;
};

}  // namespace tomeqt

#endif
