// The thin view interfaces through which the application core drives its windows.
// Every interface has IWidget as a virtual base, so an object that implements several
// has one IWidget.
#ifndef TOMECORE_IWIDGET_H
#define TOMECORE_IWIDGET_H

namespace tomecore {

class IWidget {
public:
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool close() = 0;
    virtual void setVisible(bool aVisible) = 0;
    virtual ~IWidget() {}
    virtual void setContentSize(unsigned, unsigned) {}
};

class IMenuBar : public virtual IWidget {};

class IToolBar : public virtual IWidget {};

class IProgressDialog : public virtual IWidget {
public:
    // Runs the dialog modally (a nested event loop) and returns its result.
    virtual int exec() = 0;
};

}  // namespace tomecore

#endif
