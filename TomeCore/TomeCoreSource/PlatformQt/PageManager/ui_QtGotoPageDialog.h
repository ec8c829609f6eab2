// The go-to-page dialog's form, texts in the context "QtGotoPageDialog".
#ifndef UI_QTGOTOPAGEDIALOG_H
#define UI_QTGOTOPAGEDIALOG_H

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Ui {

// Lays out the dialog from top to bottom: the prompt, the centred "Page:" label with its spin box,
// and the buttons. The buttons are wired to the dialog here, so its exec() result tells OK from
// Cancel.
class QtGotoPageDialog {
public:
    QVBoxLayout *verticalLayout;
    QLabel *pageLabel;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    QLabel *label;
    QSpinBox *pageSpinBox;
    QSpacerItem *horizontalSpacer_2;
    QDialogButtonBox *buttonBox;

    // All widgets end up owned by aDialog, so deleting this object frees none of them.
    void setupUi(QDialog *aDialog)
    {
        if (aDialog->objectName().isEmpty()) aDialog->setObjectName(QString::fromUtf8("QtGotoPageDialog"));
        aDialog->resize(325, 88);
        verticalLayout = new QVBoxLayout(aDialog);
        verticalLayout->setSpacing(5);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(8, 8, 8, 8);
        pageLabel = new QLabel(aDialog);
        pageLabel->setObjectName(QString::fromUtf8("pageLabel"));
        verticalLayout->addWidget(pageLabel);
        // Created without a parent; addLayout below hands it to verticalLayout.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(5);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        label = new QLabel(aDialog);
        label->setObjectName(QString::fromUtf8("label"));
        horizontalLayout->addWidget(label);
        pageSpinBox = new QSpinBox(aDialog);
        pageSpinBox->setObjectName(QString::fromUtf8("pageSpinBox"));
        pageSpinBox->setMinimumSize(QSize(100, 0));
        // Only the lower limit is set here. The upper one stays at Qt's default of 99 until the
        // range is set for the actual book.
        pageSpinBox->setMinimum(1);
        horizontalLayout->addWidget(pageSpinBox);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        verticalLayout->addLayout(horizontalLayout);
        buttonBox = new QDialogButtonBox(aDialog);
        buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
        verticalLayout->addWidget(buttonBox);
        // Must come after the labels are created, since it writes to them.
        retranslateUi(aDialog);
        // These two connections close the dialog: accept makes exec() return QDialog::Accepted,
        // reject makes it return QDialog::Rejected.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, aDialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, aDialog, &QDialog::reject);
    }

    void retranslateUi(QDialog *aDialog)
    {
        aDialog->setWindowTitle(QCoreApplication::translate("QtGotoPageDialog", "Go to Page"));
        // The prompt depends on the page count, so it starts empty. Calling retranslateUi again
        // later would wipe a prompt already set by QtGotoPageDialog::setPageCount.
        pageLabel->setText(QString());
        label->setText(QCoreApplication::translate("QtGotoPageDialog", "Page:"));
    }
};

}  // namespace Ui

#endif
