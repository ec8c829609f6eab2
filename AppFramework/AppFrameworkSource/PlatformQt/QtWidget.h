// Wrappers of Qt widgets behind the view interfaces. Each owns its widget and has it
// deleted later (deleteLater) when the wrapper goes.
#ifndef TOMEQT_QTWIDGET_H
#define TOMEQT_QTWIDGET_H

#include <QMenuBar>
#include <QProgressDialog>
#include <QToolBar>
#include <QWidget>

#include "IWidget.h"
#include "QtObject.h"

namespace tomeqt {

class QtWidget : public QtObject, public virtual tomecore::IWidget {
public:
    explicit QtWidget(QWidget *aWidget);
    void show() override;
    void hide() override;
    bool close() override;
    void setVisible(bool aVisible) override;
    // Null once the widget has been deleted.
    virtual QWidget *widget() const;
};

class QtMenuBar : public QtWidget, public tomecore::IMenuBar {
public:
    explicit QtMenuBar(QMenuBar *aMenuBar) : QtWidget(aMenuBar) {}
    virtual QMenuBar *menuBar() const { return qobject_cast<QMenuBar *>(widget()); }
};

class QtToolBar : public QtWidget, public tomecore::IToolBar {
public:
    explicit QtToolBar(QToolBar *aToolBar) : QtWidget(aToolBar) {}
    virtual QToolBar *toolBar() const { return qobject_cast<QToolBar *>(widget()); }
};

// A progress dialog run modally through exec.
class QtProgressDialog : public QtWidget, public tomecore::IProgressDialog {
public:
    explicit QtProgressDialog(QProgressDialog *aDialog) : QtWidget(aDialog) {}
    int exec() override;
};

}  // namespace tomeqt

#endif
