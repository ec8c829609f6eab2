// The getting-started pane's form; texts in the context "QtContextualPaneView".
#ifndef UI_QTCONTEXTUALPANEVIEW_H
#define UI_QTCONTEXTUALPANEVIEW_H

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Builds a narrow pane with an icon, a title, an introduction and four numbered steps, held
// between two stretching spacers. setupUi lays out the frame and calls the private step helper
// once for each numbered row, then retranslateUi for the title and introduction. The style sheet
// finds its widgets by object name, so the names set in setupUi are part of the pane's look.
class QtContextualPaneView {
public:
    QVBoxLayout *verticalLayout_6;
    QSpacerItem *verticalSpacer_2;
    QVBoxLayout *verticalLayout;
    QLabel *instIconLabel;
    QLabel *titleLabel;
    QLabel *instructionLabel;
    QGridLayout *gridLayout;
    QHBoxLayout *horizontalLayout_3;
    QLabel *label_4;
    QLabel *thirdInstructionLabel;
    QHBoxLayout *horizontalLayout_6;
    QLabel *label_6;
    QLabel *fourthInstructionLabel;
    QHBoxLayout *horizontalLayout_2;
    QLabel *label_3;
    QLabel *secondInstructionLabel;
    QHBoxLayout *horizontalLayout;
    QLabel *label_2;
    QLabel *firstInstructionLabel;
    QSpacerItem *verticalSpacer;

    void setupUi(QFrame *aFrame)
    {
        // The first style rule below selects this name. A frame that arrives with another name
        // keeps it and does not get the border settings.
        if (aFrame->objectName().isEmpty()) aFrame->setObjectName(QString::fromUtf8("QtContextualPaneView"));
        aFrame->resize(270, 417);
        aFrame->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
        // Equal limits hold the width at 270, while the height is free to follow the window.
        aFrame->setMinimumWidth(270);
        aFrame->setMaximumWidth(270);
        // The # selectors match object names and not member names, so a renamed object silently
        // loses its colour and font size. The four step texts share one rule.
        aFrame->setStyleSheet(QString::fromUtf8(
            "#QtContextualPaneView {\n\tborder:0px;\n\tborder-left: 1px solid #6a6a6a;\n}\n\n"
            "#titleLabel {\nmargin-top: 15px;\nfont-size: 18px;\ntext-align: center;\ncolor: #59AAFF;\n}\n\n"
            "#instructionLabel {\nfont-size: 14px;\ntext-align: center;\ncolor: #787878;\npadding-left: 30px;\n"
            "padding-right: 30px;\n}\n\n"
            "#firstInstructionLabel, #secondInstructionLabel, #thirdInstructionLabel, #fourthInstructionLabel {\n"
            "\tfont-size: 12px;\n\tcolor: #787878;\n}"));

        verticalLayout_6 = new QVBoxLayout(aFrame);
        verticalLayout_6->setSpacing(0);
        verticalLayout_6->setObjectName(QString::fromUtf8("verticalLayout_6"));
        verticalLayout_6->setContentsMargins(0, 0, 0, 0);
        verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_6->addItem(verticalSpacer_2);

        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        int right = 0, bottom = 0;
        // getContentsMargins skips null pointers, so just the right and bottom values are fetched.
        // They are written back unchanged while left and top become 0.
        verticalLayout->getContentsMargins(nullptr, nullptr, &right, &bottom);
        verticalLayout->setContentsMargins(0, 0, right, bottom);

        instIconLabel = new QLabel(aFrame);
        instIconLabel->setObjectName(QString::fromUtf8("instIconLabel"));
        instIconLabel->setSizePolicy(QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed));
        instIconLabel->setMinimumSize(QSize(25, 100));
        // Together with the minimum above, this gives the icon row a constant height of 100,
        // whatever the size of the picture.
        instIconLabel->setMaximumHeight(100);
        instIconLabel->setAutoFillBackground(false);
        instIconLabel->setPixmap(QPixmap(QString::fromUtf8(":/icons/icons/package-instructions-icon.svg")));
        instIconLabel->setScaledContents(false);
        instIconLabel->setAlignment(Qt::AlignCenter);
        instIconLabel->setWordWrap(true);
        verticalLayout->addWidget(instIconLabel);

        titleLabel = new QLabel(aFrame);
        titleLabel->setObjectName(QString::fromUtf8("titleLabel"));
        titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        titleLabel->setWordWrap(true);
        verticalLayout->addWidget(titleLabel);

        instructionLabel = new QLabel(aFrame);
        instructionLabel->setObjectName(QString::fromUtf8("instructionLabel"));
        instructionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        instructionLabel->setWordWrap(true);
        verticalLayout->addWidget(instructionLabel);

        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setVerticalSpacing(20);
        // Reuses bottom, whose earlier value has already been applied to verticalLayout. With 35
        // on both sides, a step has at most 270 - 70 = 200 pixels of width.
        gridLayout->getContentsMargins(nullptr, nullptr, nullptr, &bottom);
        gridLayout->setContentsMargins(35, 25, 35, bottom);
        // The steps are created in the order 3, 4, 2, 1, but the grid row decides where they
        // appear. Rows count from 0, so step 3 goes to row 2. The numbers in the names do not
        // follow the steps either: label_4 shows picture 3 and label_2 shows picture 1.
        horizontalLayout_3 = step(aFrame, "horizontalLayout_3", "label_4", "numbers-3.svg", "thirdInstructionLabel",
                                  label_4, thirdInstructionLabel);
        gridLayout->addLayout(horizontalLayout_3, 2, 0);
        horizontalLayout_6 = step(aFrame, "horizontalLayout_6", "label_6", "numbers-4.svg", "fourthInstructionLabel",
                                  label_6, fourthInstructionLabel);
        gridLayout->addLayout(horizontalLayout_6, 3, 0);
        horizontalLayout_2 = step(aFrame, "horizontalLayout_2", "label_3", "numbers-2.svg", "secondInstructionLabel",
                                  label_3, secondInstructionLabel);
        gridLayout->addLayout(horizontalLayout_2, 1, 0);
        horizontalLayout = step(aFrame, "horizontalLayout", "label_2", "numbers-1.svg", "firstInstructionLabel",
                                label_2, firstInstructionLabel);
        gridLayout->addLayout(horizontalLayout, 0, 0);
        verticalLayout->addLayout(gridLayout);

        // Takes up the slack below the steps, so that the content stays together at the top of its
        // share of the pane.
        verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);

        verticalLayout_6->addLayout(verticalLayout);
        // The indexes follow the order of insertion: 0 is verticalSpacer_2 and 1 is
        // verticalLayout, so both must have been added before. Where the minimum sizes allow it,
        // height is shared 1 to 3, for example 100 above and 300 for the content in a pane 400
        // high.
        verticalLayout_6->setStretch(0, 1);
        verticalLayout_6->setStretch(1, 3);

        retranslateUi(aFrame);
    }

    // Sets no window title, so the frame is not needed. The four step texts are not touched here
    // or filled in setupUi. The form's user sets them through the public labels, and another call
    // leaves them as they are.
    void retranslateUi(QFrame *)
    {
        titleLabel->setText(QCoreApplication::translate("QtContextualPaneView", "Creating Your Textbook"));
        instructionLabel->setText(QCoreApplication::translate(
            "QtContextualPaneView", "Follow these simple steps to create and publish your textbook on Ovello:"));
    }

private:
    // One numbered step: the number's picture, then its rich text.
    static QHBoxLayout *step(QFrame *aFrame, const char *aBox, const char *aNumber, const char *aPicture,
                             const char *aText, QLabel *&aNumberLabel, QLabel *&aTextLabel)
    {
        // Has no parent yet. The caller must add the returned box to a layout, which then takes it
        // over; the labels belong to aFrame from the start.
        QHBoxLayout *box = new QHBoxLayout();
        box->setSpacing(10);
        box->setObjectName(QString::fromUtf8(aBox));
        // The label parameters are references to the form's members, so this assignment is what
        // makes label_4 and its siblings usable after the call.
        aNumberLabel = new QLabel(aFrame);
        aNumberLabel->setObjectName(QString::fromUtf8(aNumber));
        // A constant width of 15 makes the texts of the four separate boxes start at the same x
        // position. With the spacing of 10, a text gets at most 200 - 15 - 10 = 175 pixels.
        aNumberLabel->setMinimumWidth(15);
        aNumberLabel->setMaximumWidth(15);
        // The caller passes the bare file name: "numbers-3.svg" becomes
        // ":/icons/icons/numbers-3.svg".
        aNumberLabel->setPixmap(QPixmap(QString::fromUtf8(":/icons/icons/") + QString::fromUtf8(aPicture)));
        aNumberLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        box->addWidget(aNumberLabel);
        aTextLabel = new QLabel(aFrame);
        aTextLabel->setObjectName(QString::fromUtf8(aText));
        // The text is parsed as markup without guessing, so a literal < or & has to be escaped by
        // whoever sets it.
        aTextLabel->setTextFormat(Qt::RichText);
        aTextLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        aTextLabel->setWordWrap(true);
        box->addWidget(aTextLabel);
        return box;
    }
};

}  // namespace Ui

#endif
