// The tool bar's form, built on the frame the tool bar holds; texts in the context
// "TomeToolBar".
#ifndef UI_TOMETOOLBAR_H
#define UI_TOMETOOLBAR_H

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "NonClosableProgressDialog.h"
#include "TomeZoomComboBox.h"

namespace Ui {

// Builds the child widgets of a tool bar frame in one pass and keeps plain pointers to them in
// public fields. setupUi creates the buttons, zoom box and spacers from left to right, adds them
// to the layouts and ends with retranslateUi, which fills in the texts. The pointers have no value
// until setupUi has run, so it must come before any other use. The frame owns the widgets through
// Qt's parent relation, and the form deletes nothing. No signals are connected here.
class TomeToolBar {
public:
    QHBoxLayout *horizontalLayout;
    QToolButton *tbPages;
    QWidget *zoomContainer;
    QVBoxLayout *verticalLayout;
    tomeqt::TomeZoomComboBox *zoomWidget;
    tomeqt::TomeToolLabel *toolButton;
    QSpacerItem *horizontalSpacer;
    QToolButton *tbUndo;
    QToolButton *tbRedo;
    QSpacerItem *horizontalSpacer_2;
    QToolButton *tbPreview;
    QToolButton *tbPackage;

    void setupUi(QFrame *aFrame)
    {
        if (aFrame->objectName().isEmpty()) aFrame->setObjectName(QString::fromUtf8("TomeToolBar"));
        aFrame->resize(500, 52);
        aFrame->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
        QFont font;
        font.setPointSize(11);
        aFrame->setFont(font);
        aFrame->setMouseTracking(true);
        aFrame->setContextMenuPolicy(Qt::PreventContextMenu);
        aFrame->setAutoFillBackground(false);
        // Both rules select by object name, so they apply only to a frame called "TomeToolBar"; a
        // frame that arrives with another name keeps it and gets neither rule. The child selector
        // reaches direct children only, which is why toolButton, inside zoomContainer, gets a
        // border rule of its own.
        aFrame->setStyleSheet(QString::fromUtf8("#TomeToolBar {\n\tborder-bottom: 1px solid #686868;\n}\n\n"
                                                "#TomeToolBar > QToolButton {\n\tborder: transparent;\n}"));
        horizontalLayout = new QHBoxLayout(aFrame);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(10, 0, 10, 2);

        tbPages = button(aFrame, "tbPages");
        // Starts checked, so the On pictures below are the ones shown first; whoever drives the
        // panel has to begin from the same state.
        tbPages->setCheckable(true);
        tbPages->setChecked(true);
        tbPages->setAutoRaise(true);
        QIcon pages;
        pages.addFile(icon("pages-panel-icon-open.svg"), QSize(), QIcon::Normal, QIcon::On);
        pages.addFile(icon("pages-panel-icon.svg"), QSize(), QIcon::Normal, QIcon::Off);
        pages.addFile(icon("pages-panel-icon.svg"), QSize(), QIcon::Active, QIcon::Off);
        pages.addFile(icon("pages-panel-icon-open-pressed.svg"), QSize(), QIcon::Selected, QIcon::On);
        pages.addFile(icon("pages-icon-pressed.svg"), QSize(), QIcon::Selected, QIcon::Off);
        tbPages->setIcon(pages);
        horizontalLayout->addWidget(tbPages);

        zoomContainer = new QWidget(aFrame);
        zoomContainer->setObjectName(QString::fromUtf8("zoomContainer"));
        verticalLayout = new QVBoxLayout(zoomContainer);
        verticalLayout->setSpacing(2);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        int left = 0;
        // Reads the style's own left margin so that only the other three sides are replaced; a
        // null pointer skips a side. A style margin of 11 gives 11, 3, 9, 0.
        verticalLayout->getContentsMargins(&left, nullptr, nullptr, nullptr);
        verticalLayout->setContentsMargins(left, 3, 9, 0);
        zoomWidget = new tomeqt::TomeZoomComboBox(zoomContainer);
        zoomWidget->setObjectName(QString::fromUtf8("zoomWidget"));
        zoomWidget->setMaxVisibleItems(15);
        verticalLayout->addWidget(zoomWidget);
        toolButton = new tomeqt::TomeToolLabel(zoomContainer);
        toolButton->setObjectName(QString::fromUtf8("toolButton"));
        toolButton->setStyleSheet(QString::fromUtf8("border:none"));
        verticalLayout->addWidget(toolButton, 0, Qt::AlignHCenter);
        horizontalLayout->addWidget(zoomContainer);

        // Maximum makes 150 the upper limit: this gap may shrink but not grow. The spare width
        // goes to horizontalSpacer_2, which expands and so pushes Preview and Package to the right
        // edge.
        horizontalSpacer = new QSpacerItem(150, 20, QSizePolicy::Maximum, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);

        tbUndo = button(aFrame, "tbUndo");
        tbUndo->setIcon(stateIcon("undo.svg", "undo-disabled.svg", "undo-pressed.svg"));
        // Undo and Redo start disabled and stay so until other code enables them.
        tbUndo->setEnabled(false);
        horizontalLayout->addWidget(tbUndo);
        tbRedo = button(aFrame, "tbRedo");
        tbRedo->setIcon(stateIcon("redo.svg", "redo-disabled.svg", "redo-pressed.svg"));
        tbRedo->setEnabled(false);
        horizontalLayout->addWidget(tbRedo);

        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);

        tbPreview = button(aFrame, "tbPreview");
        // Without a disabled file Qt derives the greyed picture from the normal one.
        tbPreview->setIcon(stateIcon("preview-icon.svg", nullptr, "preview-icon-pressed.svg"));
        horizontalLayout->addWidget(tbPreview);
        tbPackage = button(aFrame, "tbPackage");
        tbPackage->setIcon(stateIcon("package-icon.svg", nullptr, "package-icon-pressed.svg"));
        horizontalLayout->addWidget(tbPackage);

        // Comes last because retranslateUi dereferences the buttons made above.
        retranslateUi(aFrame);
    }

    // Touches texts only, so it can run again after a language change without rebuilding widgets.
    // The frame argument is not used.
    void retranslateUi(QFrame *)
    {
        tbPages->setText(QCoreApplication::translate("TomeToolBar", "View"));
        toolButton->setText(QCoreApplication::translate("TomeToolBar", "Zoom"));
        tbUndo->setText(QCoreApplication::translate("TomeToolBar", "Undo"));
        tbRedo->setText(QCoreApplication::translate("TomeToolBar", "Redo"));
        tbPreview->setText(QCoreApplication::translate("TomeToolBar", "Preview"));
        tbPackage->setText(QCoreApplication::translate("TomeToolBar", "Package"));
    }

private:
    // Turns a bare file name into a Qt resource path: "undo.svg" becomes ":/icons/icons/undo.svg".
    static QString icon(const char *aName) { return QString::fromUtf8(":/icons/icons/") + QString::fromUtf8(aName); }

    // The button is parented to the frame but not placed; the caller still has to add it to the
    // layout and give it an icon.
    static QToolButton *button(QFrame *aFrame, const char *aName)
    {
        QToolButton *b = new QToolButton(aFrame);
        b->setObjectName(QString::fromUtf8(aName));
        b->setIconSize(QSize(26, 20));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        return b;
    }

    // One file per mode serves both states.
    static QIcon stateIcon(const char *aNormal, const char *aDisabled, const char *aActive)
    {
        // The loop registers the same files for Off and On: six entries with a disabled file, four
        // without.
        QIcon result;
        for (QIcon::State state : {QIcon::Off, QIcon::On}) {
            result.addFile(icon(aNormal), QSize(), QIcon::Normal, state);
            if (aDisabled) result.addFile(icon(aDisabled), QSize(), QIcon::Disabled, state);
            result.addFile(icon(aActive), QSize(), QIcon::Active, state);
        }
        return result;
    }
};

}  // namespace Ui

#endif
