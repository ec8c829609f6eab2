// A modal progress dialog with a title bar but no close button; unless cancelling is
// allowed it has no cancel button and ignores the Escape key.
#ifndef TOMEQT_NONCLOSABLEPROGRESSDIALOG_H
#define TOMEQT_NONCLOSABLEPROGRESSDIALOG_H

#include <QProgressDialog>
#include <QToolButton>

namespace tomeqt {

class NonClosableProgressDialog : public QProgressDialog {
    Q_OBJECT

public:
    NonClosableProgressDialog(QWidget *aParent, bool aAllowCancel);

public slots:
    // False also removes the cancel button; true does not bring a removed one back.
    void setAllowCancel(bool aAllowCancel);

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    bool fAllowCancel;
};

// A tool button used as an icon-and-text caption: never pressed, no focus, no clicks.
class TomeToolLabel : public QToolButton {
    Q_OBJECT

public:
    explicit TomeToolLabel(QWidget *aParent);

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;
};

}  // namespace tomeqt

#endif
