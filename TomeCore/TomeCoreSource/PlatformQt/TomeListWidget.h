// The page list's widgets: the vertical list of page items, whose drops are reported as
// pageMoved and never move items by themselves (the owner moves them later through
// moveItem and relabel), and the delegate that paints an item as its thumbnail, framed
// when selected, over its page number. The five spacing and selection properties are set
// from style sheets ("qproperty-"). UI thread only.
#ifndef TOMEQT_TOMELISTWIDGET_H
#define TOMEQT_TOMELISTWIDGET_H

#include <QList>
#include <QListWidget>
#include <QStyledItemDelegate>

namespace tomeqt {

class TomeListWidget : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int textMarginTop READ textMarginTop WRITE setTextMarginTop DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int paddingTop READ paddingTop WRITE setPaddingTop DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int paddingBottom READ paddingBottom WRITE setPaddingBottom DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int selectionBorderWidth READ selectionBorderWidth WRITE setSelectionBorderWidth DESIGNABLE true
                   SCRIPTABLE true STORED true)
    Q_PROPERTY(int selectionOpacity READ selectionOpacity WRITE setSelectionOpacity DESIGNABLE true SCRIPTABLE true
                   STORED true)

public:
    // Item data holding the pixmap the item's icon was made from: the delegate paints it as
    // it is, so that painted thumbnails are not copied into the application's pixmap cache
    // (where they would outlive the list).
    static const int kPixmapRole = Qt::UserRole + 1;

    explicit TomeListWidget(QWidget *aParent = nullptr);

    // Gives the item the pixmap as its icon and as the pixmap it is painted with; aIcon, when
    // given, is an icon of that pixmap to share.
    static void setItemPixmap(QListWidgetItem *aItem, const QPixmap &aPixmap, const QIcon *aIcon = nullptr);

    // Space between the thumbnail and the page number.
    int textMarginTop() const { return fTextMarginTop; }
    // Space above the thumbnail.
    int paddingTop() const { return fPaddingTop; }
    // Space under the page number.
    int paddingBottom() const { return fPaddingBottom; }
    // Width of the frame around a selected thumbnail.
    int selectionBorderWidth() const { return fSelectionBorderWidth; }
    // Alpha (0 to 255) of the selection tint over a selected thumbnail.
    int selectionOpacity() const { return fSelectionOpacity; }
    // The setters only store: nothing is laid out or repainted.
    void setTextMarginTop(int aValue) { fTextMarginTop = aValue; }
    void setPaddingTop(int aValue) { fPaddingTop = aValue; }
    void setPaddingBottom(int aValue) { fPaddingBottom = aValue; }
    void setSelectionBorderWidth(int aValue) { fSelectionBorderWidth = aValue; }
    void setSelectionOpacity(int aValue) { fSelectionOpacity = aValue; }

    // The item at aFrom goes to aTo - 1 when aTo > aFrom, else to aTo; its text is kept.
    // Nothing moves in a list of fewer than two items, for aTo -1 or for a row without item.
    void moveItem(int aFrom, int aTo);
    // Texts of the rows from the lower to the higher of the two (at most the last row)
    // become row + 1; nothing when the lower is -1.
    void relabel(int aFirst, int aSecond);
    // Lays the items out now when a change is waiting for its layout, so that positions
    // read next (itemAt) match the items.
    void settleLayout() { executeDelayedItemsLayout(); }
    // Width of the vertical scroll bar, whether or not it is shown: asked of the bar once for
    // a whole layout of the items.
    int scrollBarWidth() const;
    void doItemsLayout() override;

signals:
    // A drop of the run starting at aFromIndex before the row aToIndex (the item count
    // when dropped below the last item).
    void pageMoved(int aFromIndex, int aToIndex);

protected:
    void dragEnterEvent(QDragEnterEvent *aEvent) override;
    void dropEvent(QDropEvent *aEvent) override;

private:
    int fTextMarginTop;
    int fPaddingTop;
    int fPaddingBottom;
    int fSelectionBorderWidth;
    int fSelectionOpacity;
    int fLayoutBarWidth = -1;
    QList<QListWidgetItem *> fDraggedItems;
};

// Reads only the item's data and the list's properties; for a view that is not a
// TomeListWidget it paints and sizes as QStyledItemDelegate.
class TomeListItemDelegate : public QStyledItemDelegate {
public:
    explicit TomeListItemDelegate(QObject *aParent = nullptr) : QStyledItemDelegate(aParent) {}
    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const override;
};

}  // namespace tomeqt

#endif
