// The authoring road through the application's own controller and editor screen: a new
// book from a 12-page PDF, two pages dropped elsewhere in the editor's page list, undo and
// redo from the menu's events, a deletion, a PDF's pages inserted; after each step the book
// is saved and the saved project, opened beside it, reads as the list shows it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

#include <boost/any.hpp>
#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "IWorkspace.h"
#include "PageManagerView.h"
#include "PaneMatchesPdf.h"
#include "BookPages.h"
#include "QtEventDispatcher.h"
#include "QtMainWindow.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TestPdf.h"
#include "TomeAppController.h"
#include "TomeEvents.h"
#include "ui_QtPageManagerView.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

class RoadPlatform : public tomeqt::QtTomePlatform {
public:
    void showImportPdfDialog(std::string &aPath, const std::string &) override { aPath = pdfAnswer; }
    void showSaveDialog(std::string &aPath, const std::string &) override { aPath = saveAnswer; }
    void showSaveAsDialog(std::string &aPath, const std::string &) override { aPath = saveAnswer; }
    void showErrorMessage(const boost::shared_ptr<ILocaleString> &aMessage) override
    {
        errors.push_back(static_cast<tomeqt::QtLocaleString *>(aMessage.get())->toQString().toStdString());
    }
    int askSaveChanges(bool, const std::string &) override { return eSaveChoiceDiscard; }
    bool askReplaceProject(const std::string &) override { return false; }
    std::string pdfAnswer, saveAnswer;
    std::vector<std::string> errors;
};

// The widths of a project's pages in reading order.
std::vector<int> widthsOf(const boost::shared_ptr<IWorkspace> &aWorkspace)
{
    SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
    return book ? book_pages::pageWidths(book->getBook()) : std::vector<int>();
}

class EditorRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new RoadPlatform());
        ControllerSettings settings = shell_test::offlineSettings();
        settings.checkForUpdates = false;
        controller.reset(new TomeAppController(platform, dispatcher, settings));
        controller->showWelcomeScreen();
    }
    void TearDown() override
    {
        controller.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        app.reset();
    }
    boost::shared_ptr<IWorkspace> workspace() const { return controller->getAppContext()->getWorkspace(); }
    void publish(Event *aEvent)
    {
        dispatcher->publishEvent(SharedPtr<Event>(aEvent));
        QCoreApplication::processEvents();
    }
    // Portrait pages 300 high of the given widths.
    std::string writePdf(const std::string &aName, const std::vector<int> &aWidths)
    {
        std::vector<std::tuple<int, int, const char *>> pages;
        for (int width : aWidths) pages.push_back(std::make_tuple(width, 300, "0.3 0.5 0.7"));
        const std::string path = dir.file(aName);
        std::ofstream(path, std::ios::binary) << shell_test::makePdf(pages);
        return path;
    }
    tomeqt::PageManagerView *pageList() const
    {
        auto window = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
        return window && window->window() ? window->window()->findChild<tomeqt::PageManagerView *>() : nullptr;
    }
    QListWidget *items() const { return pageList() ? pageList()->form().thumbnailWidget : nullptr; }
    quordoc::QuorDocView *documentView() const
    {
        auto window = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
        if (!window || !window->window()) return nullptr;
        // The view has no meta-object of its own: findChild cannot tell it from other widgets.
        for (QWidget *child : window->window()->findChildren<QWidget *>())
            if (auto *view = dynamic_cast<quordoc::QuorDocView *>(child)) return view;
        return nullptr;
    }
    // Runs the event loop until the document pane shows page aIndex of an open book, its
    // view fitted to that page (the pages are 300 high, of different widths); false after 20 s.
    bool waitForPage(unsigned aIndex)
    {
        const std::vector<int> widths = widthsOf(workspace());
        if (aIndex >= widths.size()) return false;
        const double shape = widths[aIndex] / 300.0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            quordoc::QuorDocView *view = documentView();
            if (view && view->getBook() && view->height() > 0 &&
                std::fabs(double(view->width()) / view->height() - shape) < 0.01)
                return true;
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    // A page of the width shows as a thumbnail of this width (fitted into 190 x 190).
    static int thumbnailWidth(int aPageWidth) { return static_cast<int>(std::lround(190.0 * aPageWidth / 300.0)); }
    // The widths of the thumbnails the list shows, numbered 1..N; waits for them to arrive.
    std::vector<int> shown(const std::vector<int> &aExpected)
    {
        auto widths = [this] {
            std::vector<int> out;
            for (int row = 0; items() && row < items()->count(); ++row) {
                const QList<QSize> sizes = items()->item(row)->icon().availableSizes();
                out.push_back(sizes.isEmpty() ? 0 : sizes.front().width());
            }
            return out;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (widths() != aExpected && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int row = 0; items() && row < items()->count(); ++row)
            EXPECT_EQ(std::to_string(row + 1), items()->item(row)->text().toStdString()) << row;
        return widths();
    }
    // Saves; the book, the list and the saved project opened beside it read aWidths.
    void expectSavedAsShown(const std::vector<int> &aWidths)
    {
        EXPECT_EQ(aWidths, widthsOf(workspace()));
        std::vector<int> thumbnails;
        for (int width : aWidths) thumbnails.push_back(thumbnailWidth(width));
        EXPECT_EQ(thumbnails, shown(thumbnails));
        publish(new Event(kEventSaveBook));
        boost::shared_ptr<IWorkspace> reopened;
        ASSERT_EQ(0, createWorkspace(reopened, workspace()->getManifestPath()));
        EXPECT_EQ(aWidths, widthsOf(reopened));
    }
    // Row r's thumbnail shows page aPages[r] of the PDF, fitted into 190 x 190.
    void expectThumbnailsShow(const std::string &aPdf, const std::vector<int> &aPages)
    {
        const std::shared_ptr<FSPDFWrapper::IPDFDocument> pdf = FSPDFWrapper::createPDFDocument(aPdf);
        ASSERT_TRUE(pdf);
        ASSERT_TRUE(items());
        ASSERT_EQ(int(aPages.size()), items()->count());
        for (int row = 0; row < items()->count(); ++row) {
            const QIcon icon = items()->item(row)->icon();
            const QList<QSize> sizes = icon.availableSizes();
            ASSERT_FALSE(sizes.isEmpty()) << row;
            pane_test::expectThumbnailShows(icon.pixmap(sizes.front()), *pdf, aPages[size_t(row)]);
        }
    }
    void select(int aFirst, int aLast)
    {
        items()->clearSelection();
        for (int row = aFirst; row <= aLast; ++row) items()->item(row)->setSelected(true);
    }

    shell_test::TestArgs args{{"editorroad-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<RoadPlatform> platform;
    std::unique_ptr<TomeAppController> controller;
    folimor_test::TempDir dir{"editorroad"};
};

}  // namespace

TEST_F(EditorRoadTest, EveryEditInTheEditorIsSavedAsItsPageListShowsIt)
{
    std::vector<int> created;
    for (int i = 0; i < 12; ++i) created.push_back(200 + 8 * i);
    platform->pdfAnswer = writePdf("twelve.pdf", created);
    publish(new Event(kEventNewBook));
    ASSERT_TRUE(workspace());
    ASSERT_TRUE(items());
    platform->saveAnswer = dir.file("Road");
    publish(new Event(kEventSaveBookAs));
    ASSERT_FALSE(workspace()->isNew());
    expectSavedAsShown(created);
    std::vector<int> pages;
    for (int i = 0; i < 12; ++i) pages.push_back(i);
    expectThumbnailsShow(platform->pdfAnswer, pages);

    // Pages 2 and 3 dropped before page 6, as the list reports a drop.
    select(1, 2);
    ASSERT_TRUE(QMetaObject::invokeMethod(pageList(), "onPageMoved", Q_ARG(int, 1), Q_ARG(int, 5)));
    std::vector<int> moved = created;
    std::rotate(moved.begin() + 1, moved.begin() + 3, moved.begin() + 5);
    expectSavedAsShown(moved);
    std::rotate(pages.begin() + 1, pages.begin() + 3, pages.begin() + 5);
    expectThumbnailsShow(platform->pdfAnswer, pages);

    publish(new Event(kEventUndo));
    expectSavedAsShown(created);
    publish(new Event(kEventRedo));
    expectSavedAsShown(moved);

    select(6, 8);
    publish(new Event(kEventDeletePages));
    std::vector<int> deleted = moved;
    deleted.erase(deleted.begin() + 6, deleted.begin() + 9);
    expectSavedAsShown(deleted);

    platform->pdfAnswer = writePdf("three.pdf", {150, 160, 170});
    select(3, 3);
    publish(new Event(kEventAddPages));
    std::vector<int> inserted = deleted;
    inserted.insert(inserted.begin() + 4, {150, 160, 170});
    expectSavedAsShown(inserted);
    EXPECT_TRUE(platform->errors.empty());
}

// The book in memory is the book saved: a Save As, of a new book into its folder and of the
// saved book into another, reads no page of it again and draws nothing again; the pane goes
// on showing the book from the new folder.
TEST_F(EditorRoadTest, SaveAsReadsAndDrawsNothingAgainAndThePaneGoesOnShowingTheBook)
{
    const std::vector<int> widths = {200, 220, 240, 260};
    platform->pdfAnswer = writePdf("four.pdf", widths);
    publish(new Event(kEventNewBook));
    ASSERT_TRUE(workspace());
    std::vector<int> thumbnails;
    for (int width : widths) thumbnails.push_back(thumbnailWidth(width));
    ASSERT_EQ(thumbnails, shown(thumbnails));  // every page read
    ASSERT_TRUE(waitForPage(0));
    quordoc::QuorDocView *view = documentView();
    const std::shared_ptr<FSPDFWrapper::IPDFDocument> pdf = FSPDFWrapper::createPDFDocument(platform->pdfAnswer);
    ASSERT_TRUE(pdf);
    expectThumbnailsShow(platform->pdfAnswer, {0, 1, 2, 3});
    pane_test::expectPaneShows(*view, *pdf, 0);
    const boost::shared_ptr<Vesk::Core::Book> shownBook = view->getBook();
    for (const char *name : {"First", "Second"}) {
        platform->saveAnswer = dir.file(name);
        publish(new Event(kEventSaveBookAs));
        ASSERT_FALSE(workspace()->isNew()) << name;
        EXPECT_EQ(dir.file(name), boost::filesystem::path(workspace()->getManifestPath()).parent_path().string());
        // A save leaves the shown view and its book alone.
        EXPECT_EQ(view, documentView()) << name;
        EXPECT_EQ(shownBook, view->getBook()) << name;
    }
    publish(new tomeevents::PageChangedEvent(3));
    ASSERT_TRUE(waitForPage(3));
    EXPECT_NEAR(260.0 / 300.0, double(view->width()) / double(view->height()), 0.02);
    pane_test::expectPaneShows(*view, *pdf, 3);
    EXPECT_EQ(thumbnails, shown(thumbnails));
    EXPECT_TRUE(platform->errors.empty());
}
