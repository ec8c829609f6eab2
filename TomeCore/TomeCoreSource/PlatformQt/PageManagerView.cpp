/*
 * Turns the signals of the page list and its menus into dispatcher events, and applies the core's
 * calls to the list items. Two guards keep program changes from looking like user selections:
 * setCurrentPage disconnects onItemSelected while it works, and fEditing silences that slot
 * between the edit events. Scrolling goes through a timer, so one event follows a burst of
 * movement. QtPageManagerView at the end passes the interface calls on to the widget.
 */
#include "PageManagerView.h"

#include <algorithm>

#include <QMenu>
#include <QScrollBar>

#include "AppContext.h"
#include "ITomePlatform.h"
#include "PageManagerTitleBar.h"
#include "QtImageData.h"
#include "QtPlatform.h"
#include "TomeEvents.h"
#include "ui_QtPageManagerTitlebar.h"
#include "ui_QtPageManagerView.h"

namespace tomeqt {

PageManagerTitleBar::PageManagerTitleBar(QWidget *aParent) : QFrame(aParent), fForm(new Ui::QtPageManagerTitlebar)
{
    fForm->setupUi(this);
}

PageManagerTitleBar::~PageManagerTitleBar() {}

void PageManagerTitleBar::setTitle(const QString &aTitle)
{
    fForm->pagesButton->setText(aTitle);
}

void PageManagerTitleBar::setMenu(QMenu *aMenu)
{
    if (aMenu) fForm->pagesButton->setMenu(aMenu);
}

PageManagerView::PageManagerView(const boost::shared_ptr<tomecore::AppContext> &aContext)
    : QFrame(nullptr), EventHandler(aContext->getDispatcher()), fScrollBar(nullptr), fForm(new Ui::QtPageManagerView),
      fContextMenu(nullptr), fContext(aContext), fEditing(false)
{
    // A reference, so the pointers that setupUi fills in on the next line are visible through it.
    const Ui::QtPageManagerView &f = *fForm;
    fForm->setupUi(this);
    TomeListWidget *list = f.thumbnailWidget;
    fScrollBar = list->verticalScrollBar();
    list->setIconSize(QSize(kThumbnailSize, kThumbnailSize));

    QMenu *pagesMenu = new QMenu(this);
    // The same action objects go into both menus, so the single triggered connection made for each
    // below serves either menu. Go to page is offered in the title bar's menu only.
    pagesMenu->addAction(f.actionAddPages);
    pagesMenu->addAction(f.actionDeletePages);
    pagesMenu->addSeparator();
    pagesMenu->addAction(f.actionGotoPage);
    f.titlebar->setMenu(pagesMenu);
    fContextMenu = new QMenu(this);
    fContextMenu->addAction(f.actionAddPages);
    fContextMenu->addAction(f.actionDeletePages);
    list->addAction(f.actionAddPages);
    list->addAction(f.actionDeletePages);

    fPlaceholder = QPixmap(kThumbnailSize, kThumbnailSize);
    fPlaceholder.fill(Qt::white);

    // Single shot, and restarted by each scroll: movements at 0, 60 and 120 ms give one timeout,
    // at about 220 ms.
    fScrollStopTimer.setSingleShot(true);
    fScrollStopTimer.setInterval(kScrollStopMs);
    connect(fScrollBar, &QScrollBar::valueChanged, this, &PageManagerView::onScroll);
    connect(list, &QListWidget::currentRowChanged, this, &PageManagerView::onItemSelected);
    connect(list, &TomeListWidget::pageMoved, this, &PageManagerView::onPageMoved);
    connect(&fScrollStopTimer, &QTimer::timeout, this, &PageManagerView::onScrollStop);
    connect(list, &QWidget::customContextMenuRequested, this, &PageManagerView::showContextMenu);
    connect(f.actionAddPages, &QAction::triggered, this, &PageManagerView::onAddPages);
    connect(f.actionDeletePages, &QAction::triggered, this, &PageManagerView::onDeletePages);
    connect(f.actionGotoPage, &QAction::triggered, this, &PageManagerView::onGotoPage);

    aContext->getDispatcher()->subscribe(tomecore::kEventEditStarted, this);
    aContext->getDispatcher()->subscribe(tomecore::kEventEditFinished, this);
}

PageManagerView::~PageManagerView() {}

void PageManagerView::handleEvent(quorsdk::SharedPtr<tomecore::Event> aEvent)
{
    if (!aEvent) return;
    // A flag and not a count: after two starts, the first finish already lets selections through
    // again.
    if (aEvent->getId() == tomecore::kEventEditStarted) fEditing = true;
    else if (aEvent->getId() == tomecore::kEventEditFinished) fEditing = false;
}

// Appends to what the list holds and numbers from 1, so it expects an empty list.
void PageManagerView::populate(int aCount)
{
    TomeListWidget *list = fForm->thumbnailWidget;
    // One icon shared by every placeholder item.
    const QIcon placeholder(fPlaceholder);
    for (int i = 0; i < aCount; ++i) {
        QListWidgetItem *item = new QListWidgetItem(QString::number(i + 1));
        TomeListWidget::setItemPixmap(item, fPlaceholder, &placeholder);
        list->addItem(item);
    }
    setCurrentPage(0);
    // Published explicitly because setCurrentPage keeps its own row change quiet.
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::PageChangedEvent(0)));
    updateTitle();
}

void PageManagerView::setThumbnail(int aIndex, const boost::shared_ptr<tomecore::IImageData> &aImage)
{
    QListWidgetItem *item = fForm->thumbnailWidget->item(aIndex);
    // item() gives null for a row outside the list, so a thumbnail for a page no longer there is
    // dropped.
    if (!item) return;
    const boost::shared_ptr<QtImageData> image = boost::dynamic_pointer_cast<QtImageData>(aImage);
    // A null image, or one that is not a QtImageData, ends as a null pixmap and therefore shows
    // the placeholder.
    const QPixmap pixmap = image ? image->getPixmap() : QPixmap();
    TomeListWidget::setItemPixmap(item, pixmap.isNull() ? fPlaceholder : pixmap);
}

void PageManagerView::clearThumbnail(int aIndex)
{
    TomeListWidget::setItemPixmap(fForm->thumbnailWidget->item(aIndex), fPlaceholder);
}

void PageManagerView::setCurrentPage(int aIndex)
{
    TomeListWidget *list = fForm->thumbnailWidget;
    // Without this the new row would be published as a user's selection. Only this one connection
    // is cut, and it must be restored before returning or later clicks would publish nothing.
    disconnect(list, &QListWidget::currentRowChanged, this, &PageManagerView::onItemSelected);
    list->clearSelection();
    list->setCurrentRow(aIndex);
    connect(list, &QListWidget::currentRowChanged, this, &PageManagerView::onItemSelected);
}

void PageManagerView::getVisibleRange(int &aFirst, int &aLast)
{
    TomeListWidget *list = fForm->thumbnailWidget;
    // The controller asks right after its own inserts and removals.
    list->settleLayout();
    // Probes the viewport 5 pixels in from its left edge, near the top and near the bottom. With
    // no item at the lower point the last row is reported: three items ending above it give 0 and
    // 2. An empty list gives -1 for both.
    QListWidgetItem *top = list->itemAt(5, 5);
    QListWidgetItem *bottom = list->itemAt(5, list->viewport()->height() - 5);
    aFirst = top ? list->row(top) : -1;
    aLast = bottom ? list->row(bottom) : list->count() - 1;
}

void PageManagerView::getSelectedRange(int &aCount, int &aLowest, int &aHighest)
{
    TomeListWidget *list = fForm->thumbnailWidget;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    aCount = selected.size();
    // With nothing selected only aCount is written; the caller must check it before using the
    // bounds.
    if (selected.isEmpty()) return;
    int lowest = list->row(selected.front());
    int highest = lowest;
    // Selected items come in no promised order, so all are scanned. Rows 5 and 2 give a count of 2
    // with bounds 2 and 5; the rows between need not be selected.
    for (QListWidgetItem *item : selected) {
        lowest = std::min(lowest, list->row(item));
        highest = std::max(highest, list->row(item));
    }
    aLowest = lowest;
    aHighest = highest;
}

void PageManagerView::moveItem(int aFrom, int aTo)
{
    fForm->thumbnailWidget->moveItem(aFrom, aTo);
}

void PageManagerView::relabel(int aFirst, int aSecond)
{
    fForm->thumbnailWidget->relabel(aFirst, aSecond);
}

void PageManagerView::removeItem(int aIndex)
{
    TomeListWidget *list = fForm->thumbnailWidget;
    QListWidgetItem *item = list->item(aIndex);
    if (!item) return;
    list->removeItemWidget(item);
    // Deleting the item also takes it out of the list. If it was the current one, Qt moves the
    // current row and onItemSelected runs, so fEditing must be set for that to stay unpublished.
    // Numbers on the items that follow are not changed here.
    delete item;
    updateTitle();
}

void PageManagerView::insertItem(int aIndex)
{
    // Only the new item is numbered: inserting at row 2 labels it "3", while the item pushed down
    // to row 3 keeps its old "3" until it is relabelled.
    QListWidgetItem *item = new QListWidgetItem(QString::number(aIndex + 1));
    TomeListWidget::setItemPixmap(item, fPlaceholder);
    fForm->thumbnailWidget->insertItem(aIndex, item);
    updateTitle();
}

void PageManagerView::updateTitle()
{
    const boost::shared_ptr<tomecore::ITomePlatform> platform = fContext ? fContext->getPlatform() : nullptr;
    if (!platform) return;
    const boost::shared_ptr<tomecore::ILocaleString> title =
        platform->createLocaleString("pageManagerTitle")->arg(fForm->thumbnailWidget->count());
    // The bar needs a QString, which is taken from the Qt string class; for another implementation
    // the title stays as it was.
    if (const QtLocaleString *text = dynamic_cast<const QtLocaleString *>(title.get()))
        fForm->titlebar->setTitle(text->toQString());
}

void PageManagerView::onAddPages()
{
    tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventAddPages);
}

void PageManagerView::onDeletePages()
{
    tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventDeletePages);
}

void PageManagerView::onGotoPage()
{
    tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventGotoPage);
}

void PageManagerView::onScroll()
{
    // Starting a running timer restarts it, which pushes the stop event back.
    fScrollStopTimer.start(kScrollStopMs);
}

void PageManagerView::onScrollStop()
{
    tomecore::publishPlainEvent(getDispatcher(), tomecore::kEventScrollStop);
}

void PageManagerView::onItemSelected(int aIndex)
{
    if (fEditing) return;
    // Qt reports -1 when the list has no current row, and that value is published as it is.
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::PageSelectedEvent(aIndex)));
}

void PageManagerView::showContextMenu(QPoint pos)
{
    TomeListWidget *list = fForm->thumbnailWidget;
    // No menu opens over empty space. The result of exec is not needed, because the chosen action
    // fires its own triggered signal.
    if (list->itemAt(pos)) fContextMenu->exec(list->mapToGlobal(pos));
}

void PageManagerView::onPageMoved(int, int to)
{
    // The event carries the target row alone; the source row is dropped.
    getDispatcher()->publishEvent(quorsdk::SharedPtr<tomecore::Event>(new tomeevents::MovePageEvent(to)));
}

void QtPageManagerView::populate(int aCount)
{
    if (PageManagerView *v = view()) v->populate(aCount);
}

void QtPageManagerView::setThumbnail(int aIndex, const boost::shared_ptr<tomecore::IImageData> &aImage)
{
    if (PageManagerView *v = view()) v->setThumbnail(aIndex, aImage);
}

void QtPageManagerView::clearThumbnail(int aIndex)
{
    if (PageManagerView *v = view()) v->clearThumbnail(aIndex);
}

void QtPageManagerView::setCurrentPage(int aIndex)
{
    if (PageManagerView *v = view()) v->setCurrentPage(aIndex);
}

void QtPageManagerView::getVisibleRange(int &aFirst, int &aLast)
{
    // Once the view is gone the outputs stay untouched, so callers should initialise them. The
    // same holds for getSelectedRange.
    if (PageManagerView *v = view()) v->getVisibleRange(aFirst, aLast);
}

void QtPageManagerView::getSelectedRange(int &aCount, int &aLowest, int &aHighest)
{
    if (PageManagerView *v = view()) v->getSelectedRange(aCount, aLowest, aHighest);
}

void QtPageManagerView::moveItem(int aFrom, int aTo)
{
    if (PageManagerView *v = view()) v->moveItem(aFrom, aTo);
}

void QtPageManagerView::relabel(int aFirst, int aSecond)
{
    if (PageManagerView *v = view()) v->relabel(aFirst, aSecond);
}

void QtPageManagerView::removeItem(int aIndex)
{
    if (PageManagerView *v = view()) v->removeItem(aIndex);
}

void QtPageManagerView::insertItem(int aIndex)
{
    if (PageManagerView *v = view()) v->insertItem(aIndex);
}

}  // namespace tomeqt
