// The editor screen in a real main window (offscreen): attaching puts the page list at
// the left, the document pane at the centre, the getting-started pane (270 pixels) at the
// right and the tool bar on top, with the pages of the project's book; detaching empties
// and hides the docks and removes the tool bar while the screen keeps its views; the tool
// bar and the document pane meet through the dispatcher.
#include <tuple>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "TomeActionProcessor.h"
#include "BookFactory.h"
#include "ContextualPaneController.h"
#include "ContextualPaneView.h"
#include "ConversionWorkflow.h"
#include "DocumentPaneController.h"
#include "EditorScreen.h"
#include "IDocumentPaneView.h"
#include "PageManagerController.h"
#include "PageManagerView.h"
#include "QtEventDispatcher.h"
#include "QtMainWindow.h"
#include "QtTomePlatform.h"
#include "ProjectTestSupport.h"
#include "ShellTestSupport.h"
#include "SilqInterfaces.h"
#include "SilqWorkspaceBook.h"
#include "TestPdf.h"
#include "TomeEvents.h"
#include "TomeListWidget.h"
#include "TomeToolBar.h"
#include "TomeZoomComboBox.h"
#include "ui_QtPageManagerView.h"
#include "ui_TomeToolBar.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

// Reaches the Qt widget behind a toolkit-neutral view. A null view or one that is not a QtWidget
// gives nullptr, so callers assert on the result before using it.
QWidget *qtWidget(const boost::shared_ptr<IWidget> &aView)
{
    auto *wrapper = dynamic_cast<tomeqt::QtWidget *>(aView.get());
    return wrapper ? wrapper->widget() : nullptr;
}

// Tests build up in a fixed order: openBook puts a project into the context, makeWindow creates
// the window, an EditorScreen is made from the context, and setScreen attaches it. Layout results
// are read only after settle. A test that wants an editor without a book leaves openBook out.
class EditorScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new tomeqt::QtTomePlatform());
        // The metric manager and the application data are passed as null pointers, so the editor
        // screen has to work without either.
        context = boost::make_shared<AppContext>(platform, dispatcher, boost::shared_ptr<metrics::MetricManager>(),
                                                 boost::shared_ptr<IAppData>());
    }
    void TearDown() override
    {
        // The screen is detached first so that the window lets go of its views before either is
        // destroyed. The guard covers a test that stopped before makeWindow.
        if (window) window->setScreen(boost::shared_ptr<IScreen>());
        screen.reset();
        window.reset();
        // The action processor is released while the context and the dispatcher still exist, and
        // only then are those two dropped.
        if (context) context->getActionProcessor()->release();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        // Widgets queued for deletion above are destroyed now, while QApplication is still alive;
        // app is reset last for the same reason.
        shell_test::deleteLaterObjects();
        // The project is removed only after the screen and the context, which worked on it, have
        // been released.
        project_test::removeProject(workspace);
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    // A project whose book holds the aPages pages of a converted PDF.
    void openBook(int aPages)
    {
        ASSERT_EQ(0, createWorkspace(workspace));
        // The pages are all alike, 300 by 400, since these tests depend on their number and not on
        // their look.
        std::vector<std::tuple<int, int, const char *>> pages(aPages, std::make_tuple(300, 400, "0.2 0.4 0.6"));
        const std::string pdf = files.file("pages.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, shell_test::makePdf(pages)));
        // The conversion gets an empty dispatcher instead of the fixture's own, which is kept for
        // the window and the screen.
        ConversionWorkflow().convert(quorsdk::SharedPtr<EventDispatcher>(), workspace, pdf, 0, false);
        // The book has to exist before its sections are counted. Without one the value is -1,
        // which can never equal a page count. Each PDF page is expected to become one section, so
        // openBook(3) requires 3.
        ASSERT_EQ(aPages, getDigitalBook(workspace)->getBook() ? sectionCount() : -1);
        // The project enters the context only after conversion, so a screen built afterwards finds
        // a complete book.
        context->setWorkspace(workspace);
    }
    int sectionCount()
    {
        // The reading order comes back through this reference. Both an error code and an empty
        // order yield -1, which keeps failure apart from a book with 0 sections.
        quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
        return getDigitalBook(workspace)->getReadingOrder(order, 0) == silq::kError_Success && order
                   ? order->getSectionCount()
                   : -1;
    }
    void makeWindow()
    {
        window = platform->createMainWindow(dispatcher);
        // This is a borrowed pointer into window, valid only as long as window holds the object.
        qtWindow = dynamic_cast<tomeqt::QtMainWindow *>(window.get());
        ASSERT_NE(nullptr, qtWindow);
    }
    void settle()
    {
        // Handling an event can post further ones, such as a layout request after a show, so
        // several rounds are run before geometry is read.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The tool bars the window holds.
    QList<QToolBar *> windowToolBars() const
    {
        // Only direct children of the window count, which leaves out tool bars nested inside a
        // pane. Qt's removeToolBar merely hides a bar and leaves it a child, so an empty list
        // proves more than that the bar is hidden.
        return qtWindow->window()->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
    }

    folimor_test::TempDir files{"editorscreen"};
    shell_test::TestArgs args{{"editorscreen-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<tomeqt::QtTomePlatform> platform;
    boost::shared_ptr<AppContext> context;
    boost::shared_ptr<IWorkspace> workspace;
    boost::shared_ptr<MainWindow> window;
    tomeqt::QtMainWindow *qtWindow = nullptr;
    boost::shared_ptr<EditorScreen> screen;
};

TEST_F(EditorScreenTest, AttachingPlacesThePanesAroundTheDocumentAndTheToolBarOnTop)
{
    openBook(3);
    makeWindow();
    screen.reset(new EditorScreen(context));
    // Building the screen touches no window.
    EXPECT_FALSE(qtWindow->leftDock()->isVisible());
    EXPECT_TRUE(windowToolBars().isEmpty());

    window->setScreen(screen);
    settle();
    QMainWindow *w = qtWindow->window();
    QWidget *pages = qtWidget(screen->getPageManagerController()->getView());
    QWidget *document = qtWidget(screen->getDocumentPaneController()->getView());
    QWidget *steps = qtWidget(screen->getContextualPaneController()->getView());
    ASSERT_TRUE(pages && document && steps);
    EXPECT_EQ(pages, qtWindow->leftDock()->widget());
    EXPECT_EQ(document, w->centralWidget());
    EXPECT_EQ(steps, qtWindow->rightDock()->widget());
    EXPECT_TRUE(qtWindow->leftDock()->isVisible());
    EXPECT_TRUE(qtWindow->rightDock()->isVisible());
    EXPECT_TRUE(qobject_cast<tomeqt::QtContextualPaneView *>(steps));
    EXPECT_EQ(270, steps->width());

    // Left to right on screen, the tool bar above all three.
    const QRect left(pages->mapTo(w, QPoint()), pages->size());
    const QRect centre(document->mapTo(w, QPoint()), document->size());
    const QRect right(steps->mapTo(w, QPoint()), steps->size());
    EXPECT_GT(left.width(), 0);
    EXPECT_GT(centre.width(), 0);
    // QRect::right() is left plus width minus 1, so panes that touch still pass: a pane at 0 that
    // is 200 wide ends at 199, and its neighbour may start at 200. The same holds for bottom() in
    // the tool bar check below.
    EXPECT_LE(left.right(), centre.left());
    EXPECT_LE(centre.right(), right.left());
    const QList<QToolBar *> bars = windowToolBars();
    ASSERT_EQ(1, bars.size());
    EXPECT_TRUE(qobject_cast<tomeqt::TomeToolBar *>(bars.front()));
    EXPECT_EQ(Qt::TopToolBarArea, w->toolBarArea(bars.front()));
    EXPECT_TRUE(bars.front()->isVisible());
    EXPECT_LE(bars.front()->geometry().bottom(), centre.top());

    // The page list holds the book's pages.
    auto *list = static_cast<tomeqt::PageManagerView *>(pages)->form().thumbnailWidget;
    EXPECT_EQ(3, list->count());
}

TEST_F(EditorScreenTest, DetachingEmptiesAndHidesTheDocksAndRemovesTheToolBar)
{
    openBook(2);
    makeWindow();
    screen.reset(new EditorScreen(context));
    window->setScreen(screen);
    settle();
    // Setting the same screen twice must not add a second tool bar or hide a dock, which the next
    // two checks confirm.
    window->setScreen(screen);  // the screen already shown: nothing moves
    EXPECT_TRUE(qtWindow->leftDock()->isVisible());
    EXPECT_EQ(1, windowToolBars().size());

    window->setScreen(boost::shared_ptr<IScreen>());
    settle();
    QMainWindow *w = qtWindow->window();
    // The docks must be emptied as well as hidden, because the screen goes on owning the views and
    // will attach them again.
    EXPECT_EQ(nullptr, qtWindow->leftDock()->widget());
    EXPECT_EQ(nullptr, qtWindow->rightDock()->widget());
    EXPECT_FALSE(qtWindow->leftDock()->isVisible());
    EXPECT_FALSE(qtWindow->rightDock()->isVisible());
    EXPECT_EQ(nullptr, w->centralWidget());
    EXPECT_TRUE(windowToolBars().isEmpty());

    // The screen kept its views: attached again, the same ones come back.
    QWidget *document = qtWidget(screen->getDocumentPaneController()->getView());
    ASSERT_NE(nullptr, document);
    window->setScreen(screen);
    settle();
    // Comparing pointers shows that the very same view returned, not a fresh one built for the
    // second attachment.
    EXPECT_EQ(document, w->centralWidget());
    EXPECT_TRUE(qtWindow->leftDock()->isVisible());
    EXPECT_EQ(1, windowToolBars().size());

    // Releasing an attached screen's last holders after detaching leaves a usable window.
    window->setScreen(boost::shared_ptr<IScreen>());
    screen.reset();
    // Views queued for deletion are destroyed here, so the checks that follow see the window after
    // its former panes are really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(nullptr, w->centralWidget());
    EXPECT_FALSE(qtWindow->leftDock()->isVisible());
}

TEST_F(EditorScreenTest, TheToolBarsZoomReachesTheDocumentPane)
{
    openBook(1);
    makeWindow();
    screen.reset(new EditorScreen(context));
    window->setScreen(screen);
    settle();
    // value(0) gives a null pointer for an empty list, so a missing tool bar ends in the assertion
    // below and not in an out-of-range access.
    auto *bar = qobject_cast<tomeqt::TomeToolBar *>(windowToolBars().value(0));
    ASSERT_NE(nullptr, bar);
    tomeqt::TomeZoomComboBox *box = bar->form().zoomWidget;
    // The list must be open and laid out before visualRect can give the entry's position for the
    // click.
    box->showPopup();
    settle();
    QAbstractItemView *entries = box->view();
    const QRect item = entries->visualRect(entries->model()->index(box->findText("150%"), 0));
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    settle();
    boost::shared_ptr<IDocumentPaneView> pane = screen->getDocumentPaneController()->getView();
    // The box deals in percent and the pane in a factor, so the 150% entry must arrive as 1.5.
    // Picking a percentage also has to switch the pane to the factor mode.
    EXPECT_FLOAT_EQ(1.5f, pane->getZoomFactor());
    EXPECT_EQ(kZoomModeFactor, pane->getZoomMode());

    // A fitting command from the menu moves the zoom box.
    publishPlainEvent(dispatcher, kEventFitToWidth);
    // Nobody touched the box this time: the published command alone must change both its text and
    // the pane's mode.
    EXPECT_EQ(QStringLiteral("Fit Page Width"), box->currentText());
    EXPECT_EQ(kZoomModeFitWidth, pane->getZoomMode());
}

TEST_F(EditorScreenTest, WithoutAnOpenBookTheEditorHasNoPages)
{
    // openBook is left out on purpose, so the context has no workspace when the screen is built.
    makeWindow();
    screen.reset(new EditorScreen(context));
    window->setScreen(screen);
    settle();
    QWidget *pages = qtWidget(screen->getPageManagerController()->getView());
    ASSERT_NE(nullptr, pages);
    EXPECT_EQ(0, static_cast<tomeqt::PageManagerView *>(pages)->form().thumbnailWidget->count());
    EXPECT_EQ(0, screen->getCurrentPageIndex());
    // Page and zoom commands can still arrive with no book open. They must leave the page index at
    // 0 and not step to a page that does not exist.
    publishPlainEvent(dispatcher, kEventNextPage);
    publishPlainEvent(dispatcher, kEventZoomIn);
    settle();
    EXPECT_EQ(0, screen->getCurrentPageIndex());
}

}  // namespace
