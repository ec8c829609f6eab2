// The page list title bar's form, texts in the context "QtPageManagerTitlebar".
#ifndef UI_QTPAGEMANAGERTITLEBAR_H
#define UI_QTPAGEMANAGERTITLEBAR_H

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace Ui {

// Builds a strip with one borderless button centred between two spacers. setupUi styles the frame,
// creates the button and finishes with retranslateUi, which needs the button to exist. The form
// attaches no menu and connects no signal; its user does that through pagesButton.
class QtPageManagerTitlebar {
public:
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    QPushButton *pagesButton;
    QSpacerItem *horizontalSpacer_2;

    void setupUi(QFrame *aFrame)
    {
        if (aFrame->objectName().isEmpty()) aFrame->setObjectName(QString::fromUtf8("QtPageManagerTitlebar"));
        aFrame->resize(246, 32);
        aFrame->setSizePolicy(QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred));
        aFrame->setMinimumSize(QSize(246, 20));
        // The width is pinned at 246, while the height may vary from 20 to 50 around the initial
        // 32.
        aFrame->setMaximumSize(QSize(246, 50));
        aFrame->setAutoFillBackground(true);
        // Both rules depend on the object name "pagesButton" set below. The menu-indicator rule
        // shows its arrow only once the button has been given a menu.
        aFrame->setStyleSheet(QString::fromUtf8("#pagesButton {\n"
                                                "    border: none;\n"
                                                "    padding: 2px;\n"
                                                "    color: #59aaff;\n"
                                                "}\n"
                                                "#pagesButton::menu-indicator {\n"
                                                "    subcontrol-position: right center;\n"
                                                "    subcontrol-origin: padding;\n"
                                                "    image: url(:/icons/icons/pages-panel-down-arrow.svg);\n"
                                                "}"));
        aFrame->setFrameShape(QFrame::NoFrame);
        aFrame->setFrameShadow(QFrame::Plain);
        horizontalLayout = new QHBoxLayout(aFrame);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // Matches horizontalSpacer_2 in hint and policy. Changing just one of them would move the
        // button off centre.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        pagesButton = new QPushButton(aFrame);
        pagesButton->setObjectName(QString::fromUtf8("pagesButton"));
        horizontalLayout->addWidget(pagesButton);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        retranslateUi(aFrame);
    }

    // Touches only texts, so it can be repeated after a language change without disturbing the
    // layout or a menu on the button.
    void retranslateUi(QFrame *aFrame)
    {
        aFrame->setWindowTitle(QCoreApplication::translate("QtPageManagerTitlebar", "Frame"));
        pagesButton->setText(QCoreApplication::translate("QtPageManagerTitlebar", "Pages"));
    }
};

}  // namespace Ui

#endif
