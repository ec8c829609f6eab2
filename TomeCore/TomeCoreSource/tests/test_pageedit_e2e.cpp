// The authoring road end to end over the platform's real page list and document pane: a
// book made from a 12-page PDF, two pages moved, the move undone and redone, pages deleted,
// a PDF's pages inserted; after every step the project is saved and opened again, the
// reading order it holds is the one the list shows, page by page, and the pane shows the
// list's current page as the PDF layer renders it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QListWidget>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "BookFactory.h"
#include "ConversionWorkflow.h"
#include "DocumentPane/QtDocumentPaneView.h"
#include "DocumentPaneController.h"
#include "LRUCacheManager.h"
#include "PageManagerController.h"
#include "PageManagerView.h"
#include "PaneMatchesPdf.h"
#include "BookPages.h"
#include "QtEventDispatcher.h"
#include "QtImageData.h"
#include "QtTomePlatform.h"
#include "ResourceManager.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TestPdf.h"
#include "ThumbnailResourceFactory.h"
#include "TomeActionProcessor.h"
#include "TomeEvents.h"
#include "ui_QtPageManagerView.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

// The real list and dialogs; only the file chooser answers by itself and messages are kept.
class RoadPlatform : public tomeqt::QtTomePlatform {
public:
    void showImportPdfDialog(std::string &aPath, const std::string &) override { aPath = importPath; }
    void showErrorMessage(const boost::shared_ptr<ILocaleString> &aMessage) override
    {
        errors.push_back(static_cast<tomeqt::QtLocaleString *>(aMessage.get())->toQString().toStdString());
    }
    std::string importPath;
    std::vector<std::string> errors;
};

// Each section's thumbnail is a plain colour that encodes its id.
class ColourImages : public IResourceFactory<int, IImageData> {
public:
    boost::shared_ptr<IImageData> create(const int &aKey) override
    {
        QPixmap pixmap(8, 8);
        pixmap.fill(QColor(aKey & 0xff, (aKey >> 8) & 0xff, 200));
        return boost::shared_ptr<IImageData>(new tomeqt::QtImageData(pixmap));
    }
    void refresh() override {}
    // The id a thumbnail stands for; -1 for the placeholder.
    static int idOf(const QIcon &aIcon)
    {
        const QRgb pixel = aIcon.pixmap(QSize(8, 8)).toImage().pixel(4, 4);
        return qBlue(pixel) == 200 && qRed(pixel) + qGreen(pixel) > 0 ? qRed(pixel) | (qGreen(pixel) << 8) : -1;
    }
};

// The document SDK ends with the program: the pane's renderer, loaded once, keeps what the
// SDK's first initialisation gave it, and draws nothing after the SDK is started again.
class SdkEnvironment : public ::testing::Environment {
public:
    void TearDown() override { quorsdk::BookFactory::terminate(); }
};
::testing::Environment *const kSdk = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

class AuthoringRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        const char *tmp = std::getenv("TMPDIR");
        if (tmp) oldTmp = tmp;
        setenv("TMPDIR", files.path().c_str(), 1);  // new projects start below it
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new RoadPlatform());
        context.reset(new AppContext(platform, dispatcher, boost::shared_ptr<metrics::MetricManager>(),
                                     boost::shared_ptr<IAppData>()));
        context->setConversionWorkflow(boost::make_shared<ConversionWorkflow>());
        resources.reset(new ResourceManager<int, IImageData>());
        resources->setResourceFactory(boost::make_shared<ColourImages>());
        resources->setCacheManager(boost::shared_ptr<ICacheManager<int, IImageData>>(
            new LRUCacheManager<int, IImageData>(150, 180)));
    }
    void TearDown() override
    {
        context->getActionProcessor()->clear();
        pane.reset();
        pdfs.clear();
        controller.reset();
        resources.reset();
        // The actions hold the context that owns their processor.
        context->getActionProcessor()->release();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        workspace.reset();
        app.reset();
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
    }

    // A PDF written, known by the width of its first page.
    struct Pdf {
        int firstWidth;
        int pages;
        std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    };
    // Page i is aFirstWidth + i wide, so pages can be told apart after a reopening, and of
    // its own colour, so the pane's and the thumbnails' pictures tell them apart too: any two
    // of up to 12 pages differ in red and green, neighbours by far more in red.
    std::string writePdf(const std::string &aName, int aPages, int aFirstWidth)
    {
        std::vector<std::string> colours;
        for (int i = 0; i < aPages; ++i)
            colours.push_back(std::to_string(0.1 + 0.07 * (5 * i % 12)) + " " + std::to_string(0.9 - 0.07 * i) +
                              " 0.5");
        std::vector<std::tuple<int, int, const char *>> pages;
        for (int i = 0; i < aPages; ++i) pages.push_back(std::make_tuple(aFirstWidth + i, 300, colours[i].c_str()));
        const std::string path = files.file(aName);
        std::ofstream(path, std::ios::binary) << shell_test::makePdf(pages);
        pdfs.push_back({aFirstWidth, aPages, FSPDFWrapper::createPDFDocument(path)});
        EXPECT_TRUE(pdfs.back().document) << path;
        return path;
    }
    // The document pane of the book, 410 x 310 (a box of 400 x 300), beside the list: a grab
    // of a window gives what the screen shows where it stands.
    void showPane()
    {
        pane.reset(new DocumentPaneController(context, getDigitalBook(workspace)));
        auto view = boost::dynamic_pointer_cast<tomeqt::DocumentPaneView>(pane->getView());
        ASSERT_TRUE(view && view->frame());
        view->frame()->setGeometry(300, 0, 410, 310);
        view->frame()->show();
        QCoreApplication::processEvents();
    }
    // The pane shows the list's current page, aWidths[row], as the PDF it came from renders
    // it at the size shown.
    void expectPaneShowsCurrentPage(const std::vector<int> &aWidths)
    {
        const int row = list()->currentRow();
        ASSERT_GE(row, 0);
        ASSERT_LT(row, int(aWidths.size()));
        auto view = boost::dynamic_pointer_cast<tomeqt::DocumentPaneView>(pane->getView());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((view->getCurrentPage() != row || !view->getDocumentView() || !view->getDocumentView()->getBook()) &&
               std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(row, view->getCurrentPage());
        ASSERT_TRUE(view->getDocumentView() && view->getDocumentView()->getBook());
        int page = 0;
        const Pdf *pdf = pdfOf(aWidths[row], page);
        ASSERT_TRUE(pdf) << "no PDF has a page " << aWidths[row] << " wide";
        SCOPED_TRACE("row " + std::to_string(row) + ", page " + std::to_string(aWidths[row]) + " wide");
        pane_test::expectPaneShows(*view->getDocumentView(), *pdf->document, page);
    }
    // The PDF and the page in it that a page of the book aWidth wide came from.
    const Pdf *pdfOf(int aWidth, int &aPage) const
    {
        for (const Pdf &pdf : pdfs)
            if (aWidth >= pdf.firstWidth && aWidth < pdf.firstWidth + pdf.pages) {
                aPage = aWidth - pdf.firstWidth;
                return &pdf;
            }
        return nullptr;
    }
    // The thumbnail the editor's page list would show of each row's section (the program's
    // factory over the book's renderer, where this list shows plain colours) is that row's page,
    // aWidths[row] wide, fitted into 190 x 190 as the PDF layer renders it.
    void expectThumbnailsShowPages(const std::vector<int> &aWidths)
    {
        // Two renderers must not lay out one book at once: the pane's rests meanwhile, as it
        // does during an edit.
        quordoc::QuorDocView *shown = pane->getView()->getDocumentView();
        ASSERT_TRUE(shown);
        shown->pause();
        struct Resume {
            quordoc::QuorDocView *view;
            ~Resume() { view->resume(false); }
        } resume{shown};
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
        ThumbnailResourceFactory thumbnails(platform->createThumbnailRenderer(book->getBook()), book);
        const std::vector<int> ids = bookIds();
        for (std::size_t row = 0; row < ids.size() && row < aWidths.size(); ++row) {
            int page = 0;
            const Pdf *pdf = pdfOf(aWidths[row], page);
            ASSERT_TRUE(pdf) << aWidths[row];
            const auto image = boost::dynamic_pointer_cast<tomeqt::QtImageData>(thumbnails.create(ids[row]));
            ASSERT_TRUE(image) << row;
            SCOPED_TRACE("row " + std::to_string(row) + ", page " + std::to_string(aWidths[row]) + " wide");
            pane_test::expectThumbnailShows(image->getPixmap(), *pdf->document, page);
        }
    }
    static std::vector<int> idsOf(const SharedPtr<silq::ISilqReadingOrder> &aOrder)
    {
        std::vector<int> out;
        for (int i = 0; aOrder && i < aOrder->getSectionCount(); ++i)
            out.push_back(static_cast<int>(aOrder->getSectionAt(i)->getId()));
        return out;
    }
    std::vector<int> bookIds()
    {
        SharedPtr<silq::ISilqReadingOrder> order;
        getDigitalBook(workspace)->getReadingOrder(order, 0);
        return idsOf(order);
    }
    QListWidget *list()
    {
        auto view = boost::dynamic_pointer_cast<tomeqt::QtPageManagerView>(controller->getView());
        return view ? view->view()->form().thumbnailWidget : nullptr;
    }
    // The sections the list shows, once every thumbnail has arrived; its numbers run 1..N.
    std::vector<int> listIds()
    {
        auto shown = [this] {
            std::vector<int> out;
            for (int row = 0; row < list()->count(); ++row)
                out.push_back(ColourImages::idOf(list()->item(row)->icon()));
            return out;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown() != bookIds() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int row = 0; row < list()->count(); ++row)
            EXPECT_EQ(std::to_string(row + 1), list()->item(row)->text().toStdString()) << row;
        return shown();
    }
    // The widths of the book's pages in reading order.
    static std::vector<int> widthsOf(const boost::shared_ptr<IWorkspace> &aWorkspace)
    {
        SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
        return book ? book_pages::pageWidths(book->getBook()) : std::vector<int>();
    }
    // Saves the project, opens the saved project beside it and answers its pages' widths
    // (section ids are the book's own and are not kept by a save).
    std::vector<int> savedWidths()
    {
        EXPECT_EQ(0, workspace->save());
        boost::shared_ptr<IWorkspace> reopened;
        EXPECT_EQ(0, createWorkspace(reopened, workspace->getManifestPath()));
        return widthsOf(reopened);
    }
    // The list shows the book page by page, the pane the list's current page, and the saved
    // project holds the same pages in the same order: aWidths.
    void expectSavedAsShown(const std::vector<int> &aWidths)
    {
        const std::vector<int> ids = bookIds();
        EXPECT_EQ(aWidths.size(), ids.size());
        EXPECT_EQ(ids, listIds());
        EXPECT_EQ(aWidths, widthsOf(workspace));
        expectPaneShowsCurrentPage(aWidths);
        expectThumbnailsShowPages(aWidths);
        EXPECT_EQ(aWidths, savedWidths());
    }
    void select(int aFirst, int aLast)
    {
        list()->clearSelection();
        for (int row = aFirst; row <= aLast; ++row) list()->item(row)->setSelected(true);
    }
    void publish(Event *aEvent) { dispatcher->publishEvent(SharedPtr<Event>(aEvent)); }

    std::vector<Pdf> pdfs;
    folimor_test::TempDir files{"road"};
    std::string oldTmp;
    shell_test::TestArgs args{{"road-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<RoadPlatform> platform;
    boost::shared_ptr<AppContext> context;
    boost::shared_ptr<ResourceManager<int, IImageData>> resources;
    boost::shared_ptr<IWorkspace> workspace;
    boost::shared_ptr<PageManagerController> controller;
    std::unique_ptr<DocumentPaneController> pane;
};

}  // namespace

TEST_F(AuthoringRoadTest, EveryEditIsSavedAsTheListShowsIt)
{
    // A new book from a 12-page PDF, saved into its folder.
    ASSERT_EQ(0, createWorkspace(workspace));
    ConversionWorkflow().convert(dispatcher, workspace, writePdf("twelve.pdf", 12, 200), 0, true);
    ASSERT_EQ(12u, bookIds().size());
    ASSERT_EQ(0, workspace->saveAs(files.file("Biology"), false));
    context->setWorkspace(workspace);
    controller.reset(new PageManagerController(context, resources, 12));
    auto pageList = boost::dynamic_pointer_cast<tomeqt::QtPageManagerView>(controller->getView());
    ASSERT_TRUE(pageList);
    pageList->view()->setGeometry(0, 0, 260, 900);
    pageList->view()->show();
    showPane();
    std::vector<int> created;
    for (int i = 0; i < 12; ++i) created.push_back(200 + i);
    expectSavedAsShown(created);

    // Pages 2 and 3 dropped before page 6: the list publishes the drop as it does after a drag.
    select(1, 2);
    ASSERT_TRUE(QMetaObject::invokeMethod(pageList->view(), "onPageMoved", Q_ARG(int, 1), Q_ARG(int, 5)));
    std::vector<int> moved = created;
    std::rotate(moved.begin() + 1, moved.begin() + 3, moved.begin() + 5);
    expectSavedAsShown(moved);
    EXPECT_EQ(4, list()->currentRow());

    context->getActionProcessor()->undo();
    expectSavedAsShown(created);
    context->getActionProcessor()->redo();
    expectSavedAsShown(moved);

    // Pages 7 to 9 deleted.
    select(6, 8);
    publish(new Event(kEventDeletePages));
    std::vector<int> deleted = moved;
    deleted.erase(deleted.begin() + 6, deleted.begin() + 9);
    expectSavedAsShown(deleted);
    EXPECT_EQ(6, list()->currentRow());

    // A 3-page PDF inserted behind page 4.
    platform->importPath = writePdf("three.pdf", 3, 500);
    select(3, 3);
    publish(new Event(kEventAddPages));
    EXPECT_TRUE(platform->errors.empty());
    std::vector<int> inserted = deleted;
    inserted.insert(inserted.begin() + 4, {500, 501, 502});
    expectSavedAsShown(inserted);
    EXPECT_EQ(4, list()->currentRow());

    context->getActionProcessor()->undo();
    expectSavedAsShown(deleted);
}

// Blocks of pages moved towards the back and towards the front, each undone and redone: the
// list, the book and the reopened project agree after every step, and the current page is
// one of the moved pages, where they stand.
TEST_F(AuthoringRoadTest, BlocksMovedBothWaysUndoAndRedoAsSavedAndReopened)
{
    ASSERT_EQ(0, createWorkspace(workspace));
    ConversionWorkflow().convert(dispatcher, workspace, writePdf("seven.pdf", 7, 200), 0, true);
    ASSERT_EQ(0, workspace->saveAs(files.file("Moves"), false));
    context->setWorkspace(workspace);
    controller.reset(new PageManagerController(context, resources, 7));
    auto pageList = boost::dynamic_pointer_cast<tomeqt::QtPageManagerView>(controller->getView());
    ASSERT_TRUE(pageList);
    pageList->view()->setGeometry(0, 0, 260, 900);
    pageList->view()->show();
    showPane();
    std::vector<int> pages;
    for (int i = 0; i < 7; ++i) pages.push_back(200 + i);
    expectSavedAsShown(pages);

    const struct {
        int first, last, drop;
    } moves[] = {{0, 2, 5}, {4, 6, 1}, {1, 3, 7}, {5, 6, 0}, {2, 4, 1}};
    for (const auto &m : moves) {
        SCOPED_TRACE(std::to_string(m.first) + "-" + std::to_string(m.last) + " before " + std::to_string(m.drop));
        const int count = m.last - m.first + 1;
        const int at = m.drop > m.last ? m.drop - count : m.drop;   // where the block lands
        std::vector<int> moved = pages;
        std::vector<int> block(moved.begin() + m.first, moved.begin() + m.last + 1);
        moved.erase(moved.begin() + m.first, moved.begin() + m.last + 1);
        moved.insert(moved.begin() + at, block.begin(), block.end());

        select(m.first, m.last);
        ASSERT_TRUE(QMetaObject::invokeMethod(pageList->view(), "onPageMoved", Q_ARG(int, m.first), Q_ARG(int, m.drop)));
        expectSavedAsShown(moved);
        const int current = list()->currentRow();
        EXPECT_GE(current, at);
        EXPECT_LT(current, at + count);

        context->getActionProcessor()->undo();
        expectSavedAsShown(pages);
        EXPECT_GE(list()->currentRow(), m.first);
        EXPECT_LE(list()->currentRow(), m.last);

        context->getActionProcessor()->redo();
        expectSavedAsShown(moved);
        EXPECT_EQ(current, list()->currentRow());
        pages = moved;
    }
}
