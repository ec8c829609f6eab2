// The don't-show-again dialog's form, texts in the context "DontShowAgainDialog".
#ifndef UI_DONTSHOWAGAINDIALOG_H
#define UI_DONTSHOWAGAINDIALOG_H

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

// Builds a message dialog with a wrapping text above a row that holds a check box and an Ok
// button. setupUi creates the widgets, has retranslateUi set the texts, then connects the button
// box to the dialog's accept and reject. The form neither supplies a message nor acts on the check
// box: its user sets text and reads isDontShow through the public pointers.
class DontShowAgainDialog {
public:
    QVBoxLayout *verticalLayout;
    QWidget *widget;
    QHBoxLayout *horizontalLayout;
    QLabel *text;
    QWidget *widget_2;
    QHBoxLayout *horizontalLayout_3;
    QCheckBox *isDontShow;
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *aDialog)
    {
        if (aDialog->objectName().isEmpty()) aDialog->setObjectName(QString::fromUtf8("DontShowAgainDialog"));
        aDialog->resize(500, 94);
        aDialog->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding));
        // Only the width has a lower bound here. The height can follow the wrapped message,
        // starting from the 94 set above.
        aDialog->setMinimumSize(QSize(500, 0));
        QIcon icon;
        icon.addFile(QString::fromUtf8(":/icon/icons/ovelloslate.ico"), QSize(), QIcon::Normal, QIcon::Off);
        aDialog->setWindowIcon(icon);
        verticalLayout = new QVBoxLayout(aDialog);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(6, 0, 6, 0);
        widget = new QWidget(aDialog);
        widget->setObjectName(QString::fromUtf8("widget"));
        widget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding));
        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        text = new QLabel(widget);
        text->setObjectName(QString::fromUtf8("text"));
        text->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding));
        text->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        text->setWordWrap(true);
        // A clicked link is opened by the desktop's handler, and the label then does not emit
        // linkActivated().
        text->setOpenExternalLinks(true);
        horizontalLayout->addWidget(text);
        verticalLayout->addWidget(widget);
        widget_2 = new QWidget(aDialog);
        widget_2->setObjectName(QString::fromUtf8("widget_2"));
        // 16777215 is Qt's largest widget size, so the width stays unlimited while the row is
        // capped at 40 pixels. Extra height goes to the message above.
        widget_2->setMaximumSize(QSize(16777215, 40));
        horizontalLayout_3 = new QHBoxLayout(widget_2);
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
        isDontShow = new QCheckBox(widget_2);
        isDontShow->setObjectName(QString::fromUtf8("isDontShow"));
        horizontalLayout_3->addWidget(isDontShow);
        buttonBox = new QDialogButtonBox(widget_2);
        buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok);
        horizontalLayout_3->addWidget(buttonBox);
        verticalLayout->addWidget(widget_2);
        retranslateUi(aDialog);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, aDialog, &QDialog::accept);
        // Ok has the accept role, so no button here emits rejected(). The connection takes effect
        // once a button with the reject role is added.
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, aDialog, &QDialog::reject);
    }

    void retranslateUi(QDialog *aDialog)
    {
        aDialog->setWindowTitle(QCoreApplication::translate("DontShowAgainDialog", "Dialog"));
        // Empties the message on every call, so a message must be set after setupUi and set again
        // after any later retranslateUi.
        text->setText(QString());
        isDontShow->setText(QCoreApplication::translate("DontShowAgainDialog", "Don't show this again"));
    }
};

}  // namespace Ui

#endif
