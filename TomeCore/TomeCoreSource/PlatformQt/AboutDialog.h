// The about dialog: the banner, "Version: 1.1.0.0" and Close. Modal; fixed in size.
#ifndef TOMEQT_ABOUTDIALOG_H
#define TOMEQT_ABOUTDIALOG_H

#include <boost/shared_ptr.hpp>

#include <QDialog>

namespace Ui {
class AboutDialog;
}

namespace tomeqt {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *aParent = nullptr);
    ~AboutDialog() override;
    const Ui::AboutDialog &form() const { return *fForm; }

private:
    boost::shared_ptr<Ui::AboutDialog> fForm;
};

}  // namespace tomeqt

#endif
