// The about dialog's form, texts in the context "AboutDialog".
#ifndef UI_ABOUTDIALOG_H
#define UI_ABOUTDIALOG_H

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Builds a dialog of fixed size that stacks a banner, a centred version line and a button row.
// setupUi creates the widgets and layouts and ends with retranslateUi, which fills in the texts.
// The member pointers mean nothing until setupUi has run. Qt's parent chain under the dialog owns
// the objects, so the form deletes none of them and must not be used after the dialog is gone.
class AboutDialog {
public:
    QVBoxLayout *verticalLayout;
    QLabel *imgBanner;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    QLabel *lblVersion;
    QLabel *lblVersionInfo;
    QSpacerItem *horizontalSpacer_2;
    QHBoxLayout *horizontalLayout_3;
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *aDialog)
    {
        // A name the caller has already given the dialog is kept.
        if (aDialog->objectName().isEmpty()) aDialog->setObjectName(QString::fromUtf8("AboutDialog"));
        aDialog->resize(364, 132);
        aDialog->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        // Equal minimum and maximum sizes pin the dialog at 364 by 132, so the user cannot resize
        // it.
        aDialog->setMinimumSize(QSize(364, 132));
        aDialog->setMaximumSize(QSize(364, 132));
        // Passing the dialog makes this its top layout. The inner rows are created without a
        // parent and get one from addLayout below.
        verticalLayout = new QVBoxLayout(aDialog);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        imgBanner = new QLabel(aDialog);
        imgBanner->setObjectName(QString::fromUtf8("imgBanner"));
        imgBanner->setEnabled(true);
        imgBanner->setPixmap(QPixmap(QString::fromUtf8(":/icons/icons/ovs-about-banner.png")));
        imgBanner->setScaledContents(true);
        imgBanner->setAlignment(Qt::AlignCenter);
        imgBanner->setIndent(-1);
        verticalLayout->addWidget(imgBanner);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        int left, top, right, bottom;
        // setContentsMargins takes four values at once, so the current ones are read first and
        // only the left is replaced with 0.
        horizontalLayout->getContentsMargins(&left, &top, &right, &bottom);
        horizontalLayout->setContentsMargins(0, top, right, bottom);
        // This spacer and horizontalSpacer_2 have the same hint and policy, so they share the
        // spare width equally and keep the two version labels in the middle.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        lblVersion = new QLabel(aDialog);
        lblVersion->setObjectName(QString::fromUtf8("lblVersion"));
        QFont bold;
        bold.setBold(true);
        bold.setWeight(75);
        lblVersion->setFont(bold);
        horizontalLayout->addWidget(lblVersion);
        lblVersionInfo = new QLabel(aDialog);
        lblVersionInfo->setObjectName(QString::fromUtf8("lblVersionInfo"));
        horizontalLayout->addWidget(lblVersionInfo);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        verticalLayout->addLayout(horizontalLayout);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        horizontalLayout_3->getContentsMargins(&left, &top, &right, &bottom);
        // The outer layout has no margins, so these 8 pixels are what holds the button off the
        // right and bottom edges.
        horizontalLayout_3->setContentsMargins(left, top, 8, 8);
        buttonBox = new QDialogButtonBox(aDialog);
        buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
        buttonBox->setStandardButtons(QDialogButtonBox::Close);
        horizontalLayout_3->addWidget(buttonBox);
        verticalLayout->addLayout(horizontalLayout_3);
        retranslateUi(aDialog);
    }

    // Can run again after a language change. It dereferences the labels, so setupUi must have
    // created them first.
    void retranslateUi(QDialog *aDialog)
    {
        aDialog->setWindowTitle(QCoreApplication::translate("AboutDialog", "About Folimor"));
        imgBanner->setText(QString());
        lblVersion->setText(QCoreApplication::translate("AboutDialog", "Version: "));
        lblVersionInfo->setText(QCoreApplication::translate("AboutDialog", "0.1.0.0"));
    }
};

}  // namespace Ui

#endif
