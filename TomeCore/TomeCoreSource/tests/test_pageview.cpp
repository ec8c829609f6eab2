// The page list panel on real widgets (offscreen): the items the controller's operations
// leave, the events the user's gestures publish (selections muted during edits, drops
// that move nothing, one scroll stop per pause, the two menus), and the delegate's item
// size and selection frame read back from the painted pixels.
#include <cstring>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "AppContext.h"
#include "PageManagerController.h"
#include "PageManagerView.h"
#include "QtEventDispatcher.h"
#include "QtImageData.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "TomeEvents.h"
#include "TomeListWidget.h"
#include "ui_QtPageManagerTitlebar.h"
#include "ui_QtPageManagerView.h"

namespace {

using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;
using tomeqt::PageManagerView;
using tomeqt::TomeListWidget;

// The catalogue's wording of the title, without loading the program's catalogue.
class TitleCatalogue : public QTranslator {
public:
    // Returning a null string for every other key makes Qt go on to the source text, so menu
    // entries keep their English wording in these tests. The %1 survives into the result and is
    // filled in later with the page count, which gives "Pages (3)".
    QString translate(const char *aContext, const char *aSource, const char *, int) const override
    {
        if (std::strcmp(aContext, "tomeres") == 0 && std::strcmp(aSource, "pageManagerTitle") == 0)
            return QStringLiteral("Pages (%1)");
        return QString();
    }
    // A QTranslator that has loaded no file counts as empty, and installTranslator reports failure
    // for an empty one. This one answers from code, so it has to say that it has content.
    bool isEmpty() const override { return false; }
};

const QColor kSelection(0x59, 0xaa, 0xff);
const QColor kListBackground(0xe0, 0xee, 0xfd);

// Every test gets its own QApplication, dispatcher, platform and view. The recorder listens on the
// same dispatcher that the view publishes to, so a test acts on the view or the list and then
// reads the outcome with take().
class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the QApplication, which reads its environment while it is being
        // constructed.
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        // Installed before the view exists, so that a title looked up during construction already
        // finds this wording.
        QCoreApplication::installTranslator(&titles);
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new tomeqt::QtTomePlatform());
        context = boost::make_shared<tomecore::AppContext>(platform, dispatcher,
                                                          boost::shared_ptr<tomecore::metrics::MetricManager>(),
                                                          boost::shared_ptr<tomecore::IAppData>());
        // Edit started and edit finished are not in this list, so publishing them from a test adds
        // nothing to what take() returns.
        recorder.reset(new shell_test::Recorder(
            dispatcher, {tomecore::kEventAddPages, tomecore::kEventDeletePages, tomecore::kEventMovePage,
                         tomecore::kEventGotoPage, tomecore::kEventPageSelected, tomecore::kEventScrollStop,
                         tomecore::kEventPageChanged}));
        pages = platform->createPageManagerView(context);
        // A fatal failure here makes googletest skip the test body, so the tests can use view and
        // list without checking them. TearDown still runs.
        ASSERT_TRUE(pages);
        // The cast yields a second owner of the same object. A test that wants the view gone has
        // to reset both pages and wrapper.
        wrapper = boost::dynamic_pointer_cast<tomeqt::QtPageManagerView>(pages);
        ASSERT_TRUE(wrapper);
        view = wrapper->view();
        list = view->form().thumbnailWidget;
    }
    void TearDown() override
    {
        // The order matters: both owners of the view go first, then what the view was built on,
        // then objects awaiting deletion, and the QApplication last, because no widget may outlive
        // it.
        pages.reset();
        wrapper.reset();
        recorder.reset();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        QCoreApplication::removeTranslator(&titles);
        app.reset();
    }

    // Shows the panel at a height, so that the style sheet is applied and items are laid out.
    void showAt(int aHeight)
    {
        // The height decides how many items are in view. An item with the square placeholder takes
        // 235 pixels plus the line of its number, so 400 shows fewer than two whole items.
        view->resize(246, aHeight);
        view->show();
        QApplication::setActiveWindow(view);
        QCoreApplication::processEvents();
    }
    void publish(int aId)
    {
        tomecore::publishPlainEvent(dispatcher, aId);
        QCoreApplication::processEvents();
    }
    // Events received since the last call, as (id, value) with value -1 for plain ones.
    std::vector<std::pair<int, int>> take()
    {
        // Delivers whatever is still queued, so that late events count towards this call and not
        // the next one.
        QCoreApplication::processEvents();
        std::vector<std::pair<int, int>> out;
        for (const auto &e : recorder->events) {
            // The three typed events carry their number in fValue; anything else keeps -1. A
            // move's value is its destination, while the row it came from is visible only in the
            // list's pageMoved signal.
            int value = -1;
            if (auto v = boost::dynamic_pointer_cast<tomeevents::MovePageEvent>(e)) value = v->fValue;
            if (auto v = boost::dynamic_pointer_cast<tomeevents::PageSelectedEvent>(e)) value = v->fValue;
            if (auto v = boost::dynamic_pointer_cast<tomeevents::PageChangedEvent>(e)) value = v->fValue;
            out.emplace_back(e->getId(), value);
        }
        // Emptying the record is why tests also call take() and ignore the result: it drops the
        // events of the preparation.
        recorder->events.clear();
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (int row = 0; row < list->count(); ++row) out << list->item(row)->text();
        return out;
    }
    void setTexts(const QStringList &aTexts)
    {
        // The list must have at least as many rows as there are texts, since item() returns null
        // past the end.
        for (int row = 0; row < aTexts.size(); ++row) list->item(row)->setText(aTexts[row]);
    }
    void clickRow(int aRow)
    {
        // visualItemRect gives viewport coordinates, and a click outside the viewport would hit no
        // item, so the row is brought into view first.
        list->scrollToItem(list->item(aRow));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(aRow)).center());
        QCoreApplication::processEvents();
    }
    QString title() const { return view->form().titlebar->form().pagesButton->text(); }
    QColor iconColour(int aRow) const
    {
        // One pixel is enough because the pictures used here have a single colour, and (10, 10)
        // lies inside the 143 by 190 test picture.
        return list->item(aRow)->icon().pixmap(list->iconSize()).toImage().pixelColor(10, 10);
    }

    // A drag of the selected rows from this list, dropped at aPos (viewport coordinates).
    // Synthetic drag events carry no drag source, which the internal-move mode requires, so
    // the mode is lifted for the gesture; the list's own handling is what runs.
    void dropAt(const QPoint &aPos, bool aFromThisList = true)
    {
        // At least one row must be selected, because the model returns no mime data for an empty
        // selection. The events only borrow the pointer, so the data has to live until the drop
        // has been handled.
        std::unique_ptr<QMimeData> mime(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
        // With aFromThisList false the list stays in internal-move mode, which compares the drag's
        // source with the list itself. These events have no source, so the list treats them as a
        // foreign drag.
        if (aFromThisList) list->setDragDropMode(QAbstractItemView::DragDrop);
        QDragEnterEvent enter(aPos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(aPos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent drop(QPointF(aPos), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        list->setDragDropMode(QAbstractItemView::InternalMove);
    }

    // QApplication keeps references to argc and argv, so this member is declared before app and is
    // therefore destroyed after it.
    shell_test::TestArgs args{{"pageview-test"}};
    std::unique_ptr<QApplication> app;
    TitleCatalogue titles;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<tomeqt::QtTomePlatform> platform;
    boost::shared_ptr<tomecore::AppContext> context;
    std::unique_ptr<shell_test::Recorder> recorder;
    boost::shared_ptr<tomecore::IPageManagerView> pages;
    boost::shared_ptr<tomeqt::QtPageManagerView> wrapper;
    // Both raw pointers belong to the widget tree that wrapper keeps. They dangle once pages and
    // wrapper are reset and the deferred deletion has run.
    PageManagerView *view = nullptr;
    TomeListWidget *list = nullptr;
};

TEST_F(PageViewTest, PopulateNumbersTheItemsMakesTheFirstCurrentAndPublishesOnePageChange)
{
    showAt(400);
    pages->populate(3);
    EXPECT_EQ((QStringList{"1", "2", "3"}), texts());
    EXPECT_EQ(0, list->currentRow());
    EXPECT_EQ((QList<QListWidgetItem *>{list->item(0)}), list->selectedItems());
    // The first row becomes current, yet no page selected event appears: filling the list reports
    // only the page change, with the new current row 0.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{tomecore::kEventPageChanged, 0}}), take());
    EXPECT_EQ(QString("Pages (3)"), title());
    EXPECT_EQ(QColor(Qt::white), iconColour(2));

    EXPECT_STREQ("tomeqt::PageManagerView", view->metaObject()->className());
    // The view has several base classes, so its EventHandler part may sit at another address than
    // the view. The metacast has to return that adjusted pointer, which the static_cast computes
    // for comparison.
    EXPECT_EQ(static_cast<void *>(static_cast<tomecore::EventHandler *>(view)),
              view->qt_metacast("tomecore::EventHandler"));
    // The style sheet's list properties.
    EXPECT_EQ(15, list->textMarginTop());
    EXPECT_EQ(15, list->paddingTop());
    EXPECT_EQ(15, list->paddingBottom());
    EXPECT_EQ(2, list->selectionBorderWidth());
    EXPECT_EQ(100, list->selectionOpacity());
    EXPECT_EQ(QAbstractItemView::ContiguousSelection, list->selectionMode());
    EXPECT_EQ(QAbstractItemView::InternalMove, list->dragDropMode());
}

TEST_F(PageViewTest, SelectionsArePublishedOutsideEditsOnlyAndNeverBySetCurrentPage)
{
    showAt(1200);
    pages->populate(4);
    take();
    clickRow(1);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{tomecore::kEventPageSelected, 1}}), take());
    // Moves both the current row and the selection. That it does so silently is checked by the
    // empty take() further down, which covers everything since the click on row 1.
    pages->setCurrentPage(3);
    EXPECT_EQ(3, list->currentRow());
    EXPECT_EQ((QList<QListWidgetItem *>{list->item(3)}), list->selectedItems());

    publish(tomecore::kEventEditStarted);
    clickRow(2);
    // The current row was 2 and slides to 1 when row 0 goes. That shift must not be published
    // either while the edit lasts.
    pages->removeItem(0);
    EXPECT_TRUE(take().empty());
    publish(tomecore::kEventEditFinished);
    // The current row is 1 by now, so clicking row 0 is a real change, and its event shows that
    // the muting ended with the edit.
    clickRow(0);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{tomecore::kEventPageSelected, 0}}), take());
}

TEST_F(PageViewTest, DropsPublishOnlyTheDestinationAndLeaveTheListAlone)
{
    showAt(2000);
    pages->populate(7);
    const QStringList before = texts();
    QSignalSpy moved(list, &TomeListWidget::pageMoved);
    const int margin = 3;  // inside the edge band where a drop means above or below the item
    enum Where { kAbove, kOn, kBelow };
    // The expected value is an insertion index counted in the list as it stands before the move:
    // below row 5 means in front of row 6, so 6, while above row 0 means 0.
    struct Case {
        const char *name;
        int row;  // -1: the empty space under the last item
        Where where;
        int expected;  // -1: nothing published
    } cases[] = {
        {"below row 5", 5, kBelow, 6},
        {"above row 0", 0, kAbove, 0},
        {"on row 4", 4, kOn, 4},
        {"empty space", -1, kOn, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        take();
        moved.clear();
        // Each case starts from the same selection, rows 2 and 3, whatever the gesture before it
        // left selected.
        list->clearSelection();
        list->item(2)->setSelected(true);
        list->item(3)->setSelected(true);
        QPoint pos;
        if (c.row < 0) {
            pos = QPoint(20, list->visualItemRect(list->item(6)).bottom() + 40);
            // Guards the case itself: a point below the viewport would not test a drop on the
            // list's empty space.
            ASSERT_LT(pos.y(), list->viewport()->height());
        } else {
            // The "on" point lies 20 pixels above the middle, far from the edge bands and in the
            // upper half of the item, so the drop stands for the position of the row itself.
            const QRect r = list->visualItemRect(list->item(c.row));
            const int y = c.where == kBelow ? r.bottom() - margin
                          : c.where == kAbove ? r.top() + margin
                                              : r.center().y() - 20;
            pos = QPoint(r.center().x(), y);
        }
        dropAt(pos);
        if (c.expected < 0) {
            EXPECT_TRUE(take().empty());
            EXPECT_EQ(0, moved.count());
        } else {
            EXPECT_EQ((std::vector<std::pair<int, int>>{{tomecore::kEventMovePage, c.expected}}), take());
            ASSERT_EQ(1, moved.count());
            // The signal carries the first of the dragged rows, 2, together with the destination;
            // the published event has the destination alone.
            EXPECT_EQ((QList<QVariant>{2, c.expected}), moved.front());
        }
        // The view only asks for the move. Were it to reorder its items as well, the controller's
        // later moveItem would move them a second time.
        EXPECT_EQ(before, texts());
    }

    // A drag from elsewhere is not taken.
    take();
    dropAt(list->visualItemRect(list->item(5)).center(), false);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(before, texts());
}

TEST_F(PageViewTest, MoveItemAndRelabelFollowTheControllersRequests)
{
    showAt(400);
    pages->populate(5);
    // The target is an insertion index in the list before the item is taken out. From 1 to 4 puts
    // B in front of E, so it ends in row 3; a target equal to the count, 5, means the end. A
    // negative target or a source past the end changes nothing.
    struct Case {
        int from, to;
        QStringList expected;
    } cases[] = {
        {1, 4, {"A", "C", "D", "B", "E"}},
        {4, 1, {"A", "E", "B", "C", "D"}},
        {0, 5, {"B", "C", "D", "E", "A"}},
        {2, -1, {"A", "B", "C", "D", "E"}},
        {9, 1, {"A", "B", "C", "D", "E"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        setTexts({"A", "B", "C", "D", "E"});
        pages->moveItem(c.from, c.to);
        EXPECT_EQ(c.expected, texts());
    }
    setTexts({"x", "x", "x", "x", "x"});
    // The two rows may come in either order, and an end past the list is cut to the last row: 7
    // and 2 renumber rows 2 to 4. Each label is its row plus one.
    pages->relabel(7, 2);
    EXPECT_EQ((QStringList{"x", "x", "3", "4", "5"}), texts());
    setTexts({"x", "x", "x", "x", "x"});
    // A negative row is not cut to 0; the whole request is ignored.
    pages->relabel(-1, 3);
    EXPECT_EQ((QStringList{"x", "x", "x", "x", "x"}), texts());
    pages->relabel(3, 1);
    EXPECT_EQ((QStringList{"x", "2", "3", "4", "x"}), texts());

    while (list->count() > 1) pages->removeItem(0);
    list->item(0)->setText("A");
    // Moving the only item to the end leaves it where it is; it must neither vanish nor be
    // doubled.
    pages->moveItem(0, 1);
    EXPECT_EQ(QStringList{"A"}, texts());
}

TEST_F(PageViewTest, InsertRemoveAndThumbnailsChangeOnlyExistingRows)
{
    showAt(400);
    pages->populate(3);
    // The new row 1 gets the label "2", and the rows behind it keep theirs, which leaves two items
    // reading "2". Renumbering takes a separate relabel call.
    pages->insertItem(1);
    EXPECT_EQ((QStringList{"1", "2", "2", "3"}), texts());
    EXPECT_EQ(QString("Pages (4)"), title());
    pages->removeItem(0);
    // After the first removal three rows are left, 0 to 2, so both 3 and -1 are out of range and
    // must leave the items and the title alone.
    pages->removeItem(3);
    pages->removeItem(-1);
    EXPECT_EQ((QStringList{"2", "2", "3"}), texts());
    EXPECT_EQ(QString("Pages (3)"), title());

    QPixmap red(143, 190);
    red.fill(Qt::red);
    pages->setThumbnail(1, boost::make_shared<tomeqt::QtImageData>(red));
    EXPECT_EQ(QColor(Qt::red), iconColour(1));
    pages->clearThumbnail(1);
    EXPECT_EQ(QColor(Qt::white), iconColour(1));
    struct OtherImage : tomecore::IImageData {};
    // The red picture is set again before the failing kinds of image, so that white afterwards
    // proves the old picture was replaced by the placeholder, not merely that none was there.
    pages->setThumbnail(1, boost::make_shared<tomeqt::QtImageData>(red));
    pages->setThumbnail(1, boost::make_shared<OtherImage>());
    EXPECT_EQ(QColor(Qt::white), iconColour(1));
    pages->setThumbnail(1, boost::make_shared<tomeqt::QtImageData>(red));
    // The pixmap cannot be loaded from this path, so the row falls back to the placeholder just as
    // for a foreign image type or a null pointer.
    pages->setThumbnail(1, boost::make_shared<tomeqt::QtImageData>(std::string("/no/such/file.PNG")));
    EXPECT_EQ(QColor(Qt::white), iconColour(1));
    pages->setThumbnail(1, boost::shared_ptr<tomecore::IImageData>());
    EXPECT_EQ(QColor(Qt::white), iconColour(1));
    pages->setThumbnail(7, boost::make_shared<tomeqt::QtImageData>(red));
    pages->clearThumbnail(7);
    EXPECT_EQ(3, list->count());
}

TEST_F(PageViewTest, VisibleAndSelectedRanges)
{
    showAt(400);
    // 99 is neither a valid row nor the answer for an empty list, so the -1 in both outputs must
    // have been written by the call.
    int first = 99, last = 99;
    pages->getVisibleRange(first, last);
    EXPECT_EQ(-1, first);
    EXPECT_EQ(-1, last);

    pages->populate(20);
    pages->getVisibleRange(first, last);
    EXPECT_EQ(0, first);
    EXPECT_EQ(list->row(list->itemAt(5, list->viewport()->height() - 5)), last);
    // Items are over 235 pixels high, so a panel of 400 cannot reach row 3.
    EXPECT_LT(last, 3);
    list->scrollToItem(list->item(12), QAbstractItemView::PositionAtTop);
    pages->getVisibleRange(first, last);
    EXPECT_EQ(12, first);
    EXPECT_GE(last, 12);
    EXPECT_LT(last, 15);

    // With nothing selected only the count is written. The -7 in the other two shows that they are
    // left untouched, so callers must check the count first.
    int count = -1, lowest = -7, highest = -7;
    list->clearSelection();
    pages->getSelectedRange(count, lowest, highest);
    EXPECT_EQ(0, count);
    EXPECT_EQ(-7, lowest);
    EXPECT_EQ(-7, highest);
    // Selected out of order on purpose: the result has to be the lowest and highest row, not the
    // first and last one selected.
    for (int row : {5, 3, 4}) list->item(row)->setSelected(true);
    pages->getSelectedRange(count, lowest, highest);
    EXPECT_EQ(3, count);
    EXPECT_EQ(3, lowest);
    EXPECT_EQ(5, highest);

    // A list shorter than the panel ends at its last row, also right after the items went
    // (before the list has laid itself out again).
    while (list->count() > 2) pages->removeItem(0);
    pages->getVisibleRange(first, last);
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, last);
}

TEST_F(PageViewTest, ScrollingPublishesOneScrollStopPerPause)
{
    showAt(400);
    pages->populate(20);
    take();
    QScrollBar *bar = list->verticalScrollBar();
    QElapsedTimer sinceLast;
    for (int step = 1; step <= 5; ++step) {
        bar->setValue(step * 40);
        // Restarted after every step, so the time measured below runs from the last scroll and
        // shows that the pause is counted from there.
        sinceLast.start();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(take().empty());
    while (recorder->events.empty() && sinceLast.elapsed() < 2000) QTest::qWait(5);
    EXPECT_GE(sinceLast.elapsed(), PageManagerView::kScrollStopMs * 9 / 10);  // coarse timers may be 5% early
    EXPECT_EQ((std::vector<std::pair<int, int>>{{tomecore::kEventScrollStop, -1}}), take());
    // A second full pause without scrolling must stay silent, which a repeating timer would not.
    QTest::qWait(PageManagerView::kScrollStopMs + 20);
    EXPECT_TRUE(take().empty());
}

TEST_F(PageViewTest, MenusOfferTheirEntriesAndTheContextMenuOpensOnItemsOnly)
{
    showAt(1200);
    pages->populate(2);
    take();
    auto texts = [](QMenu *aMenu) {
        QStringList out;
        for (QAction *a : aMenu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    EXPECT_EQ((QStringList{"Insert Page(s)...", "Delete Selected Page"}), texts(view->contextMenu()));
    QMenu *pagesMenu = view->form().titlebar->form().pagesButton->menu();
    ASSERT_TRUE(pagesMenu);
    EXPECT_EQ((QStringList{"Insert Page(s)...", "Delete Selected Page", "-", "GoTo Page..."}), texts(pagesMenu));
    // All four actions are triggered, the separator included, but only three events follow, in the
    // order of the entries.
    for (QAction *a : pagesMenu->actions()) a->trigger();
    EXPECT_EQ((std::vector<std::pair<int, int>>{
                  {tomecore::kEventAddPages, -1}, {tomecore::kEventDeletePages, -1}, {tomecore::kEventGotoPage, -1}}),
              take());

    auto rightClickOpens = [&](const QPoint &aPos) {
        QWidget *opened = nullptr;
        // Queued before the event is sent, because a menu that runs its own event loop would hold
        // sendEvent until it closes. The timer fires in whichever loop is running, notes the popup
        // and closes it.
        QTimer::singleShot(0, [&opened]() {
            opened = QApplication::activePopupWidget();
            if (opened) opened->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, aPos, list->viewport()->mapToGlobal(aPos));
        QApplication::sendEvent(list->viewport(), &event);
        // Also gives the timer its turn when no menu opened, so it cannot fire after opened has
        // gone out of scope.
        QCoreApplication::processEvents();
        return opened;
    };
    EXPECT_EQ(view->contextMenu(), rightClickOpens(list->visualItemRect(list->item(1)).center()));
    EXPECT_EQ(nullptr, rightClickOpens(QPoint(20, list->visualItemRect(list->item(1)).bottom() + 30)));
}

TEST_F(PageViewTest, ItemsHaveTheThumbnailNumberAndPaddingHeightAndTheListsWidthLessTheScrollBar)
{
    showAt(400);
    pages->populate(1);
    // From the top: padding, thumbnail, text margin, the number's line, padding. With a font 17
    // pixels high that makes 252.
    const int expectedHeight = 15 + 190 + 15 + QFontMetrics(list->font()).height() + 15;
    // The scroll bar's width is taken off even while the bar is hidden. The item width is
    // therefore the same for one page and for five, and the thumbnails do not shift when the bar
    // appears.
    const int expectedWidth = list->width() - list->verticalScrollBar()->sizeHint().width();
    auto hint = [&](int aRow) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.font = list->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.decorationSize = list->iconSize();
        return list->itemDelegate()->sizeHint(option, list->model()->index(aRow, 0));
    };
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(QSize(expectedWidth, expectedHeight), hint(0));
    EXPECT_EQ(expectedHeight, list->visualItemRect(list->item(0)).height());
    pages->populate(5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(QSize(expectedWidth, expectedHeight), hint(4));
    EXPECT_EQ(expectedHeight, list->visualItemRect(list->item(4)).height());

    // Another view sizes its items as the standard delegate does.
    QListWidget plain;
    // The view does not take ownership of its delegate, so the delegate gets the view as its
    // parent to be deleted with it.
    plain.setItemDelegate(new tomeqt::TomeListItemDelegate(&plain));
    plain.addItem("7");
    QStyleOptionViewItem option;
    option.initFrom(&plain);
    EXPECT_EQ(QStyledItemDelegate().sizeHint(option, plain.model()->index(0, 0)),
              plain.itemDelegate()->sizeHint(option, plain.model()->index(0, 0)));
}

TEST_F(PageViewTest, TheSelectedThumbnailIsFramedTwoPixelsInTheSelectionColourAndTinted)
{
    showAt(800);
    pages->populate(2);  // row 0 selected, row 1 not; both show the white placeholder
    auto paint = [&]() {
        list->viewport()->update();
        QCoreApplication::processEvents();
        return list->viewport()->grab().toImage();
    };
    QImage image = paint();
    const QRect selected = list->visualItemRect(list->item(0));
    const QRect plain = list->visualItemRect(list->item(1));
    // The placeholder is 190 pixels square and centred in the item. Its columns run from left to
    // left + 189, and the frame takes the two pixels outside on each side: left - 2 and left - 1,
    // left + 190 and left + 191.
    const int left = (selected.width() - 190) / 2;
    const int top = selected.top() + 15;
    const int midY = top + 95;
    auto at = [&image](int x, int y) { return image.pixelColor(x, y); };
    // Left edge of the frame, its top edge, then the tinted thumbnail inside.
    EXPECT_EQ(kListBackground, at(left - 3, midY));
    EXPECT_EQ(kSelection, at(left - 2, midY));
    EXPECT_EQ(kSelection, at(left - 1, midY));
    EXPECT_EQ(kSelection, at(left + 95, top - 2));
    EXPECT_EQ(kSelection, at(left + 95, top - 1));
    EXPECT_EQ(kSelection, at(left + 190 + 1, midY));
    EXPECT_EQ(kSelection, at(left + 95, top + 190 + 1));
    EXPECT_EQ(kListBackground, at(left + 95, top + 190 + 2));
    const QColor tinted = at(left, midY);
    // The tint is the selection colour at opacity 100 of 255 over white: red 155 + 34.9, about
    // 190, and green 155 + 66.7, about 222. Blue is 255 in both colours and so stays exact.
    const double a = 100.0 / 255.0;
    EXPECT_NEAR(255 * (1 - a) + 0x59 * a, tinted.red(), 2);
    EXPECT_NEAR(255 * (1 - a) + 0xaa * a, tinted.green(), 2);
    EXPECT_EQ(255, tinted.blue());
    // The last column and row carry the same tint, so it covers the whole thumbnail and not just
    // its middle.
    EXPECT_EQ(tinted, at(left + 189, top + 189));

    // The unselected thumbnail stands alone on the list's background.
    const int plainMid = plain.top() + 15 + 95;
    EXPECT_EQ(kListBackground, at(left - 1, plainMid));
    EXPECT_EQ(QColor(Qt::white), at(left, plainMid));

    // Without a border width only the tint remains.
    list->setSelectionBorderWidth(0);
    image = paint();
    EXPECT_EQ(kListBackground, at(left - 1, midY));
    // The tint does not depend on the border: the same pixel keeps the same colour when the width
    // is 0.
    EXPECT_EQ(tinted, at(left, midY));
}

// A thumbnail is painted from the item's own pixmap: nothing keeps it once the list is gone
// (the icon's pixmap cache would, until the application ends), and a landscape page's item
// is as high as its thumbnail.
TEST_F(PageViewTest, PaintedThumbnailsGoWithTheListAndSizeTheirItems)
{
    showAt(800);
    pages->populate(3);
    // The test keeps its own handles to both pictures. Copies of a QPixmap share their data, and
    // isDetached() is true only while no other copy exists, which turns these two into probes for
    // who still holds them.
    QPixmap portrait(143, 190), landscape(190, 100);
    portrait.fill(Qt::red);
    landscape.fill(Qt::blue);
    pages->setThumbnail(1, boost::make_shared<tomeqt::QtImageData>(portrait));
    pages->setThumbnail(2, boost::make_shared<tomeqt::QtImageData>(landscape));
    list->viewport()->update();
    QCoreApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    const QRect second = list->visualItemRect(list->item(1));
    const QRect third = list->visualItemRect(list->item(2));
    EXPECT_EQ(QColor(Qt::red), image.pixelColor(second.center().x(), second.top() + 15 + 95));
    EXPECT_EQ(QColor(Qt::blue), image.pixelColor(third.center().x(), third.top() + 15 + 50));
    // The thumbnails are 190 and 100 pixels high and all else in the item is equal, hence the
    // difference of 90.
    EXPECT_EQ(second.height() - 90, third.height());
    // The items must share the data at this point. If they held deep copies, the checks after the
    // release would pass without proving anything.
    EXPECT_FALSE(portrait.isDetached());
    EXPECT_FALSE(landscape.isDetached());

    pages.reset();
    wrapper.reset();
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
    // hand. From here on view and list must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(portrait.isDetached());
    EXPECT_TRUE(landscape.isDetached());
}

TEST_F(PageViewTest, ReleasingTheListPublishesNothing)
{
    showAt(1200);
    pages->populate(4);
    clickRow(2);
    list->verticalScrollBar()->setValue(30);
    take();
    pages.reset();
    wrapper.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Long enough for a scroll timer that had outlived the list to fire and be recorded.
    QTest::qWait(PageManagerView::kScrollStopMs + 20);
    EXPECT_TRUE(take().empty());
}

// The user's own gesture: press on the selected row, drag, release below another row. It
// needs a platform with a drag loop (an X server: the test's Xvfb run); offscreen has none.
TEST_F(PageViewTest, DraggingRowTwoBelowRowFourPublishesOneMoveAndLeavesTheList)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "no drag loop offscreen";
    showAt(1000);
    view->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    pages->populate(7);
    // Puts rows 2 to 4 into view together, so that the start and the target can be reached without
    // scrolling.
    list->scrollToItem(list->item(2), QAbstractItemView::PositionAtTop);
    pages->setCurrentPage(2);
    QTest::qWait(PageManagerView::kScrollStopMs + 30);  // the scroll's own stop event
    take();
    const QStringList before = texts();
    QSignalSpy moved(list, &TomeListWidget::pageMoved);

    QWindow *window = view->windowHandle();
    ASSERT_TRUE(window);
    // The mouse events go to the native window, so viewport positions have to be converted to the
    // view's coordinates.
    auto inWindow = [this](const QPoint &aPos) { return list->viewport()->mapTo(view, aPos); };
    const QPoint start = list->visualItemRect(list->item(2)).center();
    const QRect row4 = list->visualItemRect(list->item(4));
    const QPoint target(row4.center().x(), row4.bottom() - 3);
    // Within the auto-scroll margin the list would scroll during the drag, and the item under the
    // target point would change.
    ASSERT_LT(target.y(), list->viewport()->height() - list->autoScrollMargin());
    bool dragging = false;
    // Finishes the gesture from inside the drag's own event loop, once it runs.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        // A QDrag among the list's children tells that the drag has begun. The flag keeps the
        // gesture from being finished twice, since sending mouse events can let this timer fire
        // again.
        if (dragging || !list->findChild<QDrag *>()) return;
        dragging = true;
        QTest::mouseMove(window, inWindow(target - QPoint(0, 20)));
        QTest::mouseMove(window, inWindow(target));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow(target));
    });
    poll.start(10);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(start));
    // The moves are long enough to pass the distance at which Qt starts a drag. The drag then runs
    // its own loop, so the statements after this may wait until the poll timer has released the
    // button.
    QTest::mouseMove(window, inWindow(start + QPoint(0, 30)));
    QTest::mouseMove(window, inWindow(start + QPoint(0, 60)));
    QTest::qWait(100);
    poll.stop();

    EXPECT_TRUE(dragging);
    ASSERT_EQ(1, moved.count());
    // Below row 4 is insertion index 5, counted with the dragged row 2 still in place.
    EXPECT_EQ((QList<QVariant>{2, 5}), moved.front());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{tomecore::kEventMovePage, 5}}), take());
    EXPECT_EQ(before, texts());
}

// The controller over the list the platform makes: an edit's moves reorder the real items
// (tracked by a tag the relabelling leaves alone) without publishing page selections.
TEST_F(PageViewTest, TheControllerMovesThePlatformsItemsDuringAnEdit)
{
    // The controller gets its view through the same context and platform, apart from the fixture's
    // own view, so the items to watch are taken from getView(). It works here without a thumbnail
    // manager.
    tomecore::PageManagerController controller(
        context, boost::shared_ptr<tomecore::PageManagerController::ThumbnailManager>(), 5);
    auto wrapped = boost::dynamic_pointer_cast<tomeqt::QtPageManagerView>(controller.getView());
    ASSERT_TRUE(wrapped);
    TomeListWidget *items = wrapped->view()->form().thumbnailWidget;
    wrapped->view()->show();
    ASSERT_EQ(5, items->count());
    for (int row = 0; row < 5; ++row) items->item(row)->setData(Qt::UserRole, QString(QChar('A' + row)));
    auto tags = [items]() {
        QString out;
        for (int row = 0; row < items->count(); ++row) out += items->item(row)->data(Qt::UserRole).toString();
        return out;
    };
    take();

    publish(tomecore::kEventEditStarted);
    // Two pages starting at 0 go in front of index 3: A and B are placed before D, so ABCDE
    // becomes CABDE. The tags move with their items while the labels are renumbered to 1 to 5.
    controller.onPagesMoved(0, 3, 2);
    EXPECT_EQ(QString("CABDE"), tags());
    QStringList labels;
    for (int row = 0; row < items->count(); ++row) labels << items->item(row)->text();
    EXPECT_EQ((QStringList{"1", "2", "3", "4", "5"}), labels);
    publish(tomecore::kEventEditFinished);
    // Only page selections are ruled out; the edit may publish other events.
    for (const auto &e : take()) EXPECT_NE(tomecore::kEventPageSelected, e.first);

    // A page past the end is cut to the last one, row 4 of five.
    controller.goToPage(50);
    EXPECT_EQ(4, items->currentRow());
}

}  // namespace
