/*
 * Reports drops in the page list as row numbers and paints its items. dragEnterEvent records the
 * selected items, dropEvent finds their first row and emits pageMoved, and moveItem and relabel
 * carry out a move when called. The delegate's two methods stack the same parts (top padding,
 * thumbnail, text margin, text, bottom padding), so a change to one needs the matching change in
 * the other.
 */
#include "TomeListWidget.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

namespace tomeqt {

TomeListWidget::TomeListWidget(QWidget *aParent)
    : QListWidget(aParent), fTextMarginTop(0), fPaddingTop(0), fPaddingBottom(0), fSelectionBorderWidth(1),
      fSelectionOpacity(0)
{
    // A view does not own its delegate; the list, as parent, deletes it.
    setItemDelegate(new TomeListItemDelegate(this));
    setDragEnabled(true);
    // The selected rows form one unbroken run, so pageMoved needs only the run's first row.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setDropIndicatorShown(true);
    setAcceptDrops(true);
    setAutoScroll(true);
    setAutoScrollMargin(126);
}

void TomeListWidget::dragEnterEvent(QDragEnterEvent *aEvent)
{
    fDraggedItems = selectedItems();
    QListWidget::dragEnterEvent(aEvent);
}

void TomeListWidget::dropEvent(QDropEvent *aEvent)
{
    const DropIndicatorPosition indicator = dropIndicatorPosition();
    // The list never moves items itself; the owner does when the book has changed.
    aEvent->setDropAction(Qt::IgnoreAction);
    aEvent->ignore();
    // The base class's dropEvent is not called, so the drag is ended here; otherwise the list
    // would stay in its dragging state with the drop indicator drawn.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();

    // The recorded items are only compared, never dereferenced: one may have been deleted
    // since the drag entered.
    const QList<QListWidgetItem *> recorded = fDraggedItems;
    // Cleared ahead of the returns below, so that no later drop reuses this drag's items.
    fDraggedItems.clear();
    if (recorded.isEmpty()) return;
    const QSet<QListWidgetItem *> dragged(recorded.begin(), recorded.end());
    int from = -1;
    // Finds the lowest dragged row still in the list: with rows 3 to 5 dragged, from is 3. It
    // stays -1 when none is left.
    for (int row = 0; row < count() && from < 0; ++row) {
        if (dragged.contains(item(row))) from = row;
    }
    if (from < 0) return;

    QListWidgetItem *target = itemAt(aEvent->pos());
    const int targetRow = target ? row(target) : -1;
    if (targetRow == -1) return;
    // A drop below row 4 gives 5; one above it or on it gives 4.
    emit pageMoved(from, indicator == QAbstractItemView::BelowItem ? targetRow + 1 : targetRow);
}

void TomeListWidget::setItemPixmap(QListWidgetItem *aItem, const QPixmap &aPixmap, const QIcon *aIcon)
{
    if (!aItem) return;
    aItem->setIcon(aIcon ? *aIcon : QIcon(aPixmap));
    // sizeHint measures the icon while paint draws this pixmap, so the two must show the same
    // image.
    aItem->setData(kPixmapRole, aPixmap);
}

int TomeListWidget::scrollBarWidth() const
{
    return fLayoutBarWidth >= 0 ? fLayoutBarWidth : verticalScrollBar()->sizeHint().width();
}

void TomeListWidget::doItemsLayout()
{
    // Every item asks for the bar's width; a long book would build the bar's style options
    // once per page.
    fLayoutBarWidth = verticalScrollBar()->sizeHint().width();
    QListWidget::doItemsLayout();
    fLayoutBarWidth = -1;
}

void TomeListWidget::moveItem(int aFrom, int aTo)
{
    if (count() <= 1 || aTo == -1 || aFrom < 0 || aFrom >= count()) return;
    QListWidgetItem *moved = takeItem(aFrom);
    // Taking the item out shifts the later rows up by one: moving 2 to 5 inserts at 4, in front of
    // the item that was at 5. insertItem gives the list back the ownership that takeItem released.
    insertItem(aTo > aFrom ? aTo - 1 : aTo, moved);
}

void TomeListWidget::relabel(int aFirst, int aSecond)
{
    const int low = std::min(aFirst, aSecond);
    const int high = std::max(aFirst, aSecond);
    if (low < 0) return;
    // With 4 items, relabel(5, 2) sets rows 3 and 2 to "4" and "3"; in an empty list the loop does
    // not run.
    for (int row = std::min(high, count() - 1); row >= low; --row) item(row)->setText(QString::number(row + 1));
}

void TomeListItemDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                 const QModelIndex &aIndex) const
{
    const TomeListWidget *list = qobject_cast<const TomeListWidget *>(aOption.widget);
    if (!list) {
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
        return;
    }
    QStyleOptionViewItem opt(aOption);
    opt.decorationAlignment = Qt::AlignCenter;
    // This lowers decorationSize to the size the icon really takes within it, so scaling to it
    // below keeps the thumbnail's proportions.
    initStyleOption(&opt, aIndex);
    QStyle *style = list->style();
    aPainter->save();

    QPalette::ColorGroup group = QPalette::Active;
    if (!(opt.state & QStyle::State_Enabled)) group = QPalette::Disabled;
    else if (!(opt.state & QStyle::State_Active)) group = QPalette::Inactive;

    const QRect &r = opt.rect;
    const int fontHeight = opt.fontMetrics.height();
    const int bandTop = r.top() + list->paddingTop();
    // The first y below the thumbnail's band; the + 1 is there because QRect::bottom() is the last
    // row inside. For an item at y 0, 150 high, with paddings 5 and 6, margin 4 and font height
    // 16, the band runs from 5 up to 124: 119 high, the icon height from which sizeHint gets 150.
    const int bandBottom = r.bottom() + 1 - list->textMarginTop() - list->paddingBottom() - fontHeight;
    // The item's own pixmap at the icon's size (as the icon would give it, without caching
    // it); the icon's for items that have none.
    QPixmap pixmap;
    const QVariant kept = aIndex.data(TomeListWidget::kPixmapRole);
    if (kept.userType() == QMetaType::QPixmap) {
        pixmap = qvariant_cast<QPixmap>(kept);
        if (!pixmap.isNull() && pixmap.size() != opt.decorationSize)
            pixmap = pixmap.scaled(opt.decorationSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        pixmap = opt.icon.pixmap(opt.decorationSize, QIcon::Normal, QIcon::Off);
    }
    const QSize pixmapSize = pixmap.size() / pixmap.devicePixelRatioF();
    const int offset = static_cast<int>((r.width() - pixmapSize.width()) * 0.5);
    const int border = list->selectionBorderWidth();
    const QRect frame(QPoint(r.left() + offset - border, bandTop - border),
                      QPoint(r.left() + offset + pixmapSize.width() + border - 1, bandBottom + border - 1));

    if (opt.state & QStyle::State_Selected) {
        const QColor selection = opt.palette.color(group, QPalette::HighlightedText);
        // Filled whole; the thumbnail drawn over it later leaves only the border visible.
        aPainter->fillRect(frame, selection);
        if (!pixmap.isNull()) {
            QColor tint(selection);
            tint.setAlpha(list->selectionOpacity());
            // Painting detaches this local pixmap from the one kept in the item, which stays
            // untinted. The block ends the painter before the pixmap is drawn.
            QPainter tinter(&pixmap);
            tinter.fillRect(QRect(QPoint(0, 0), pixmapSize), tint);
        }
    }
    style->drawItemPixmap(aPainter, frame, Qt::AlignCenter, pixmap);

    aPainter->setFont(opt.font);
    aPainter->setPen(opt.palette.color(group, QPalette::Text));
    QRect textRect(r);
    textRect.setTop(r.top() + list->paddingTop() + pixmapSize.height() + list->textMarginTop());
    textRect.setBottom(r.bottom() + 1 - list->paddingBottom());
    // NoRole keeps the pen set above, and with it the colour of the chosen group.
    style->drawItemText(aPainter, textRect, Qt::AlignCenter, opt.palette, true, opt.text, QPalette::NoRole);
    aPainter->restore();
}

QSize TomeListItemDelegate::sizeHint(const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const
{
    const TomeListWidget *list = qobject_cast<const TomeListWidget *>(aOption.widget);
    if (!list) return QStyledItemDelegate::sizeHint(aOption, aIndex);
    // The bar's width counts whether or not it is shown, so items keep their width when
    // it appears.
    const int width = list->width() - list->scrollBarWidth();
    // Page items hold an icon and no font of their own: only the icon is read, without the
    // item's whole style option.
    const QVariant decoration = aIndex.data(Qt::DecorationRole);
    // An item with its own font takes the longer path, since initStyleOption is what puts that
    // font's metrics into the option.
    if (decoration.userType() == QMetaType::QIcon && !aIndex.data(Qt::FontRole).isValid()) {
        const QIcon icon = qvariant_cast<QIcon>(decoration);
        const int iconHeight = icon.actualSize(list->iconSize(), QIcon::Normal, QIcon::Off).height();
        return QSize(width, list->paddingTop() + iconHeight + list->textMarginTop() + aOption.fontMetrics.height() +
                                list->paddingBottom());
    }
    QStyleOptionViewItem opt(aOption);
    initStyleOption(&opt, aIndex);
    const int iconHeight = opt.icon.actualSize(list->iconSize(), QIcon::Normal, QIcon::Off).height();
    return QSize(width, list->paddingTop() + iconHeight + list->textMarginTop() + opt.fontMetrics.height() +
                            list->paddingBottom());
}

}  // namespace tomeqt
