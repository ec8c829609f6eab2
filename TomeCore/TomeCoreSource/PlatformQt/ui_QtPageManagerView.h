// The page list's form, texts in the context "QtPageManagerView".
#ifndef UI_QTPAGEMANAGERVIEW_H
#define UI_QTPAGEMANAGERVIEW_H

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QVBoxLayout>

#include "PageManagerTitleBar.h"
#include "TomeListWidget.h"

namespace Ui {

// Builds the page list pane: a title bar above a list that can be reordered by dragging, plus
// three actions for working with pages. setupUi creates them as children of the frame, stacks the
// two widgets without gaps and then calls retranslateUi for the action texts. The actions are put
// in no menu and connected to nothing here, so the form's user has to do both. Style rules reach
// the frame, the title bar and the list by object name.
class QtPageManagerView {
public:
    QAction *actionAddPages;
    QAction *actionDeletePages;
    QAction *actionGotoPage;
    QVBoxLayout *verticalLayout_2;
    tomeqt::PageManagerTitleBar *titlebar;
    tomeqt::TomeListWidget *thumbnailWidget;

    void setupUi(QFrame *aView)
    {
        // The frame's own border rule below matches this name, so a frame named otherwise by the
        // caller goes without it.
        if (aView->objectName().isEmpty()) aView->setObjectName(QString::fromUtf8("QtPageManagerView"));
        aView->resize(246, 400);
        aView->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding));
        aView->setMinimumSize(QSize(246, 400));
        // One pixel more than the 246 of the two children, which matches the 1 pixel right border
        // in the style sheet: 246 + 1 = 247. The height has no practical upper limit.
        aView->setMaximumSize(QSize(247, 16777215));
        aView->setLineWidth(0);
        // A qproperty- entry assigns a Qt property of the matched widget when the style is
        // applied. The names after the prefix must therefore exist as properties of the list
        // widget, and renaming one there breaks the setting here without a compile error.
        aView->setStyleSheet(QString::fromUtf8("#QtPageManagerView {\n"
                                               "    border:0px;\n"
                                               "    border-right: 1px solid #6a6a6a;\n"
                                               "}\n"
                                               "#titlebar {\n"
                                               "    background-color:#c8e2ff;\n"
                                               "    border-bottom:1px solid #84bbf7;\n"
                                               "    color: #3e9cff;\n"
                                               "}\n"
                                               "#thumbnailWidget {\n"
                                               "    border: 10px;\n"
                                               "    background-color: #e0eefd;\n"
                                               "    color: #3e9cff;\n"
                                               "    qproperty-textMarginTop: 15;\n"
                                               "    qproperty-paddingTop: 15;\n"
                                               "    qproperty-paddingBottom: 15;\n"
                                               "    selection-color: #59aaff;\n"
                                               "    qproperty-selectionBorderWidth: 2;\n"
                                               "    qproperty-selectionOpacity: 100;\n"
                                               "}"));
        aView->setAttribute(Qt::WA_MacShowFocusRect, false);
        // The parent gives these actions an owner but does not add them to the frame's action
        // list, so they appear nowhere until they are placed in a menu.
        actionAddPages = new QAction(aView);
        actionAddPages->setObjectName(QString::fromUtf8("actionAddPages"));
        actionDeletePages = new QAction(aView);
        actionDeletePages->setObjectName(QString::fromUtf8("actionDeletePages"));
        actionGotoPage = new QAction(aView);
        actionGotoPage->setObjectName(QString::fromUtf8("actionGotoPage"));
        verticalLayout_2 = new QVBoxLayout(aView);
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        titlebar = new tomeqt::PageManagerTitleBar(aView);
        titlebar->setObjectName(QString::fromUtf8("titlebar"));
        titlebar->setMinimumSize(QSize(246, 0));
        titlebar->setMaximumSize(QSize(246, 16777215));
        titlebar->setFrameShape(QFrame::NoFrame);
        titlebar->setFrameShadow(QFrame::Plain);
        titlebar->setLineWidth(0);
        verticalLayout_2->addWidget(titlebar);
        thumbnailWidget = new tomeqt::TomeListWidget(aView);
        thumbnailWidget->setObjectName(QString::fromUtf8("thumbnailWidget"));
        // The vertical Expanding policy hands the list the height that the title bar does not
        // need.
        thumbnailWidget->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding));
        thumbnailWidget->setMinimumSize(QSize(246, 0));
        thumbnailWidget->setMaximumSize(QSize(246, 16777215));
        // A right click makes the list emit customContextMenuRequested() and show nothing by
        // itself, so the menu must come from a connected slot.
        thumbnailWidget->setContextMenuPolicy(Qt::CustomContextMenu);
        thumbnailWidget->setFrameShape(QFrame::NoFrame);
        thumbnailWidget->setFrameShadow(QFrame::Plain);
        thumbnailWidget->setLineWidth(0);
        thumbnailWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Accepts drops only from the list itself. With the move action below, a drag changes the
        // order of pages and does not copy them.
        thumbnailWidget->setDragDropMode(QAbstractItemView::InternalMove);
        thumbnailWidget->setDefaultDropAction(Qt::MoveAction);
        thumbnailWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // List mode defaults to static movement, which switches dragging off. A movement set
        // explicitly survives setViewMode, so Free keeps the reordering possible.
        thumbnailWidget->setMovement(QListView::Free);
        thumbnailWidget->setViewMode(QListView::ListMode);
        // The view must ask for the size of every item and may not reuse the first one, so rows
        // can differ in height.
        thumbnailWidget->setUniformItemSizes(false);
        verticalLayout_2->addWidget(thumbnailWidget);
        retranslateUi(aView);
    }

    // The frame shows no translated text of its own, so its pointer is unused. The actions must
    // already exist.
    void retranslateUi(QFrame *)
    {
        actionAddPages->setText(QCoreApplication::translate("QtPageManagerView", "Insert Page(s)..."));
        actionAddPages->setToolTip(QCoreApplication::translate("QtPageManagerView", "Insert Page(s)..."));
        actionDeletePages->setText(QCoreApplication::translate("QtPageManagerView", "Delete Selected Page"));
        actionDeletePages->setToolTip(QCoreApplication::translate("QtPageManagerView", "Delete Selected Pages"));
        actionGotoPage->setText(QCoreApplication::translate("QtPageManagerView", "GoTo Page..."));
        actionGotoPage->setToolTip(QCoreApplication::translate("QtPageManagerView", "GoTo Page..."));
    }
};

}  // namespace Ui

#endif
