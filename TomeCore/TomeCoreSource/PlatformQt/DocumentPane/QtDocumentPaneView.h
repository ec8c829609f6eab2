// The document pane at the centre of the editor: one page of the book drawn by the page
// view, fitted into the pane, filling its width, or at a zoom factor, on the editor's grey.
// The Down and Up keys and the wheel ask for the next and previous page; while the
// previewer is open a notice stands in for the page. UI thread only.
//
// DocumentPaneView is what the controller holds; it owns the QtDocumentPaneView frame (which
// goes by deleteLater with the wrapper) and, through the frame, the page view and notice.
#ifndef TOMEQT_QTDOCUMENTPANEVIEW_H
#define TOMEQT_QTDOCUMENTPANEVIEW_H

#include <mutex>

#include <boost/shared_ptr.hpp>

#include <QFrame>
#include <QLabel>
#include <QPointer>

#include "IDocumentPaneView.h"
#include <quordoc/QuorDocView.h>

#include "DocViewNavigationListener.h"
#include "QtWidget.h"

namespace Ui {
class QtDocumentPaneView;
}
namespace tomecore {
class AppContext;
}  // namespace tomecore

namespace tomeqt {

class DocumentPaneView;

// The size of page aIndex of the book in points: the resource shown by the first image of
// the storyline of the section's first page template (its resource size, else its fixed
// size). False when the book has no such page or the size is not above 0.
bool readPageSize(const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook, int aIndex, float &aWidth, float &aHeight);

class QtDocumentPaneView : public QFrame {
    Q_OBJECT

public:
    explicit QtDocumentPaneView(DocumentPaneView *aPane);
    ~QtDocumentPaneView() override;

    const Ui::QtDocumentPaneView &form() const { return *fForm; }
    // The pane's wrapper is going: input and resizes reach nothing any more.
    void detach() { fPane = nullptr; }

public slots:
    void onKeyDown();
    void onKeyUp();

protected:
    void wheelEvent(QWheelEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void publish(int aId);

    boost::shared_ptr<Ui::QtDocumentPaneView> fForm;
    DocumentPaneView *fPane;
    // Pixel deltas of a scroll gesture, until it ends.
    int fScrollSum = 0;
};

class DocumentPaneView : public QtWidget, public tomecore::IDocumentPaneView {
public:
    // The pane's box is its size less this, on each side together.
    static const int kBoxMargin = 10;

    explicit DocumentPaneView(const boost::shared_ptr<tomecore::AppContext> &aContext);
    ~DocumentPaneView() override;

    // Lays the pane out: nothing while the notice shows; the current page again when there
    // is a page view; otherwise the first show, which makes the page view. It does not show
    // the frame itself: the main window does, and its first resize calls this.
    void show() override;
    // Shows the pane when either size is not 0.
    void setContentSize(unsigned aWidth, unsigned aHeight) override;

    void setBook(const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook) override;
    void showPage(int aIndex) override;
    void setZoomFactor(float aFactor) override;
    float getZoomFactor() override { return fZoomFactor; }
    void setZoomMode(int aMode) override;
    int getZoomMode() override { return fZoomMode; }
    float getZoom() override { return fZoomFactor; }
    quordoc::QuorDocView *getDocumentView() override { return fDocumentView.data(); }
    void showPreviewNotice() override;
    void hidePreviewNotice() override;

    QtDocumentPaneView *frame() const { return qobject_cast<QtDocumentPaneView *>(widget()); }
    QLabel *noticeLabel() const { return fNotice.data(); }
    int getCurrentPage() const { return fCurrentPage; }
    int getSectionLayout() const { return fSectionLayout; }
    // Publishes a plain event unless one from the pane is being published already.
    void publishGuarded(int aId);

private:
    // The pane's box: its size less kBoxMargin.
    void box(int &aWidth, int &aHeight) const;
    // The page fitted into the box keeping its shape (a box with a side of 0 is the pane's
    // box); false without page information or page size.
    bool fitPage(const boost::shared_ptr<Vesk::Core::PageInfoProvider> &aPages, int aIndex, int aBoxWidth,
                 int aBoxHeight, int &aWidth, int &aHeight) const;
    // The page's size in screen pixels at 100 %; a page without a usable size takes the
    // size the page information gives it, and failing that the pane's box.
    void pageSize(const boost::shared_ptr<Vesk::Core::PageInfoProvider> &aPages, int aIndex, float &aWidth,
                  float &aHeight);
    float screenDpi() const;

    QPointer<quordoc::QuorDocView> fDocumentView;
    QPointer<QLabel> fNotice;
    boost::shared_ptr<tomecore::AppContext> fContext;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> fBook;
    int fCurrentPage = 0;
    std::recursive_mutex fMutex;
    int fZoomMode = tomecore::kZoomModeFitWindow;
    int fSectionLayout = 1;
    float fZoomFactor = 1.0f;
    bool fShown = false;
    bool fNoticeShowing = false;
    bool fPublishing = false;
};

}  // namespace tomeqt

#endif
