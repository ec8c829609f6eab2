// The document pane's form: the page view sits centred between two spacers.
#ifndef UI_QTDOCUMENTPANEVIEW_H
#define UI_QTDOCUMENTPANEVIEW_H

#include <QFrame>
#include <QHBoxLayout>
#include <QSpacerItem>

namespace Ui {

// Builds the pane's widget tree inside a frame supplied by the caller. That frame holds
// docViewContainer, whose layout puts docViewContents between the two spacers; horizontalLayout_3
// inside docViewContents is still empty when setupUi returns.
class QtDocumentPaneView {
public:
    QHBoxLayout *horizontalLayout;
    QFrame *docViewContainer;
    QHBoxLayout *horizontalLayout_2;
    QSpacerItem *horizontalSpacer;
    QFrame *docViewContents;
    QHBoxLayout *horizontalLayout_3;
    QSpacerItem *horizontalSpacer_2;

    // The widgets become children of aFrame, which deletes them; this object keeps plain pointers
    // only. Call it once per frame, since a widget accepts a single top-level layout.
    void setupUi(QFrame *aFrame)
    {
        if (aFrame->objectName().isEmpty()) aFrame->setObjectName(QString::fromUtf8("QtDocumentPaneView"));
        aFrame->resize(400, 400);
        aFrame->setSizePolicy(QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding));
        aFrame->setMinimumSize(QSize(200, 200));
        // Of the frames built here only the outer one takes focus. The inner ones are NoFocus, so
        // a click on them gives the focus to aFrame.
        aFrame->setFocusPolicy(Qt::StrongFocus);
        aFrame->setLayoutDirection(Qt::LeftToRight);
        aFrame->setFrameShape(QFrame::NoFrame);
        aFrame->setFrameShadow(QFrame::Plain);
        horizontalLayout = new QHBoxLayout(aFrame);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        docViewContainer = new QFrame(aFrame);
        docViewContainer->setObjectName(QString::fromUtf8("docViewContainer"));
        docViewContainer->setFocusPolicy(Qt::NoFocus);
        docViewContainer->setAutoFillBackground(false);
        horizontalLayout_2 = new QHBoxLayout(docViewContainer);
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        // Both spacers expand equally, which centres the contents: in a pane 400 wide with
        // contents asking for 300, each gets 50. Their 40 is only a hint, and they shrink to 0
        // when the pane is narrow.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        docViewContents = new QFrame(docViewContainer);
        docViewContents->setObjectName(QString::fromUtf8("docViewContents"));
        docViewContents->setFocusPolicy(Qt::NoFocus);
        docViewContents->setFrameShape(QFrame::NoFrame);
        docViewContents->setFrameShadow(QFrame::Plain);
        horizontalLayout_3 = new QHBoxLayout(docViewContents);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_2->addWidget(docViewContents);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer_2);
        horizontalLayout->addWidget(docViewContainer);
    }
};

}  // namespace Ui

#endif
