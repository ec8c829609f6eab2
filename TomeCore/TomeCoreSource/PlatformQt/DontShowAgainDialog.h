// A modal note with a rich-text message, a "Don't show this again" box and OK. It has no
// close button and Escape does not close it: only OK ends it.
#ifndef DONTSHOWAGAINDIALOG_H
#define DONTSHOWAGAINDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class DontShowAgainDialog;
}

class DontShowAgainDialog : public QDialog {
    Q_OBJECT

public:
    explicit DontShowAgainDialog(QWidget *aParent = nullptr);
    ~DontShowAgainDialog() override;

    // Rich text (links open through the desktop); the dialog is fitted to it.
    void setText(const QString &aText);
    bool isChecked() const;
    const Ui::DontShowAgainDialog &form() const { return *fForm; }

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    Ui::DontShowAgainDialog *fForm;
};

#endif
