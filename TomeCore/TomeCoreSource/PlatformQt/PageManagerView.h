// The page list panel at the left of the editor: a title bar with the "Pages" menu and the
// list of page items (thumbnail over the page number). Gestures only publish events (add,
// delete, go to, move, select, scroll stop); the page manager controller changes the book
// and then calls the operations below to bring the items in step. Page selections are not
// published between the edit-started and edit-finished events, so the controller's own
// item changes are not taken for the user's. UI thread only.
#ifndef TOMEQT_PAGEMANAGERVIEW_H
#define TOMEQT_PAGEMANAGERVIEW_H

#include <boost/shared_ptr.hpp>

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QTimer>

#include "EventHandler.h"
#include "IPageManagerView.h"
#include "QtWidget.h"

class QMenu;
class QScrollBar;
namespace Ui {
class QtPageManagerView;
}
namespace tomecore {
class AppContext;
}

namespace tomeqt {

class PageManagerView : public QFrame, public tomecore::EventHandler {
    Q_OBJECT

public:
    // Thumbnails are shown within this square; the placeholder is a white one of this size.
    static const int kThumbnailSize = 190;
    // The scroll bar must rest this long before the scroll stop is published.
    static const int kScrollStopMs = 100;

    explicit PageManagerView(const boost::shared_ptr<tomecore::AppContext> &aContext);
    ~PageManagerView() override;

    void handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent) override;

    // The operations of tomecore::IPageManagerView.
    void populate(int aCount);
    void setThumbnail(int aIndex, const boost::shared_ptr<tomecore::IImageData> &aImage);
    void clearThumbnail(int aIndex);
    void setCurrentPage(int aIndex);
    void getVisibleRange(int &aFirst, int &aLast);
    void getSelectedRange(int &aCount, int &aLowest, int &aHighest);
    void moveItem(int aFrom, int aTo);
    void relabel(int aFirst, int aSecond);
    void removeItem(int aIndex);
    void insertItem(int aIndex);

    const Ui::QtPageManagerView &form() const { return *fForm; }
    QMenu *contextMenu() const { return fContextMenu; }

public slots:
    void onAddPages();
    void onDeletePages();
    void onGotoPage();

private slots:
    void onScroll();
    void onScrollStop();
    void onItemSelected(int aIndex);
    void showContextMenu(QPoint pos);
    void onPageMoved(int from, int to);

private:
    void updateTitle();

    QScrollBar *fScrollBar;
    QPixmap fPlaceholder;
    QTimer fScrollStopTimer;
    boost::shared_ptr<Ui::QtPageManagerView> fForm;
    QMenu *fContextMenu;
    boost::shared_ptr<tomecore::AppContext> fContext;
    bool fEditing;
};

// The page list behind the core's interface; owns the view and forwards every operation
// to it (none once the view has been deleted).
class QtPageManagerView : public QtWidget, public tomecore::IPageManagerView {
public:
    explicit QtPageManagerView(PageManagerView *aView) : QtWidget(aView) {}
    PageManagerView *view() const { return static_cast<PageManagerView *>(widget()); }

    void populate(int aCount) override;
    void setThumbnail(int aIndex, const boost::shared_ptr<tomecore::IImageData> &aImage) override;
    void clearThumbnail(int aIndex) override;
    void setCurrentPage(int aIndex) override;
    void getVisibleRange(int &aFirst, int &aLast) override;
    void getSelectedRange(int &aCount, int &aLowest, int &aHighest) override;
    void moveItem(int aFrom, int aTo) override;
    void relabel(int aFirst, int aSecond) override;
    void removeItem(int aIndex) override;
    void insertItem(int aIndex) override;
};

}  // namespace tomeqt

#endif
