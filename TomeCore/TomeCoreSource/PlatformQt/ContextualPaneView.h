// The getting-started pane at the right of the editor: a picture, a title, one sentence
// and four numbered steps whose texts come from the catalogue. The link of the second
// step starts a preview, that of the third packaging; the fourth step's links open in
// the system's browser. Always 270 pixels wide. UI thread only.
#ifndef TOMEQT_CONTEXTUALPANEVIEW_H
#define TOMEQT_CONTEXTUALPANEVIEW_H

#include <boost/shared_ptr.hpp>

#include <QFrame>
#include <QString>

#include "IContextualPaneView.h"
#include "QtWidget.h"

namespace Ui {
class QtContextualPaneView;
}
namespace tomecore {
class AppContext;
}

namespace tomeqt {

class ContextualPaneView;

class QtContextualPaneView : public QFrame {
    Q_OBJECT

public:
    QtContextualPaneView(ContextualPaneView *aOwner, const boost::shared_ptr<tomecore::AppContext> &aContext);
    ~QtContextualPaneView() override;

    const Ui::QtContextualPaneView &form() const { return *fForm; }
    // The wrapper is going: links publish nothing from now on.
    void releaseOwner() { fOwner = nullptr; }

protected slots:
    // "#Preview" publishes the preview event, "#Publish" the package event; any other
    // target nothing.
    void onLinkActivated(const QString &aString);

private:
    boost::shared_ptr<Ui::QtContextualPaneView> fForm;
    ContextualPaneView *fOwner;
};

class ContextualPaneView : public tomecore::IContextualPaneView, public QtWidget {
public:
    explicit ContextualPaneView(const boost::shared_ptr<tomecore::AppContext> &aContext);
    ~ContextualPaneView() override;

    boost::shared_ptr<tomecore::AppContext> context() const { return fContext; }
    // Null once the frame has been deleted.
    QtContextualPaneView *frame() const { return qobject_cast<QtContextualPaneView *>(widget()); }

private:
    boost::shared_ptr<tomecore::AppContext> fContext;
};

}  // namespace tomeqt

#endif
