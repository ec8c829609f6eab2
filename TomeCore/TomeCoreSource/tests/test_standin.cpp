// The page-rendering stand-in: PDF pages drawn through the PDF access layer, the view's
// go-to with its navigation event and zoom, thumbnails fitted to a box, and the previewer
// window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <boost/make_shared.hpp>

#include "BookFactory.h"
#include "IDigitalBook.h"
#include "PageRenderPdf.h"
#include "QtEventDispatcher.h"
#include "ShellTestSupport.h"
#include "TestPdf.h"
#include "TomeEvents.h"

using quordoc::PageSource;
using shell_test::makePdf;

namespace {

// Counts the finished go-to notifications, so a test can tell a reported navigation from a silent
// page change.
class Navigations : public quordoc::NavigationListener {
public:
    void onGotoTransitionEnd() override { ++count; }
    int count = 0;
};

// Gives the tests one small PDF and a book made from it. The PDF has a red page of 200 by 100 and
// a blue page of 100 by 300, and the book lists them the other way round: book page 0 is blue,
// book page 1 is red. Colour and size therefore reveal whether a book index was mistaken for a PDF
// index.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        quordoc::QuorDocView::initialize(".\\plugins", "res-win.dat");
        // Each tuple is width, height and the fill colour as PDF components from 0 to 1, so "1 0
        // 0" is expected back as the pixel (255, 0, 0).
        pdf = makePdf({std::make_tuple(200, 100, "1 0 0"), std::make_tuple(100, 300, "0 0 1")});
        pages.reset(new PageSource());
        // The book's two pages show the PDF's pages in reverse order.
        pages->addPdfPage("pdf-1", pdf, 1, 100, 300);
        pages->addPdfPage("pdf-1", pdf, 0, 200, 100);
        // Views take the book as a boost::any, here holding the shared page source itself.
        book = pages;
    }
    void TearDown() override
    {
        // Widgets waiting for deferred deletion must be gone before the QApplication is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    shell_test::TestArgs args{{"standin-test"}};
    std::unique_ptr<QApplication> app;
    std::string pdf;
    boost::shared_ptr<PageSource> pages;
    boost::any book;
};

TEST_F(StandInTest, PdfPagesAreDrawnAtTheirSizeAndBadBytesDrawNothing)
{
    // Empty input, a bare header followed by junk, and a real file cut in half must each be
    // refused rather than half opened.
    EXPECT_FALSE(quordoc::openPdfBytes(""));
    EXPECT_FALSE(quordoc::openPdfBytes("%PDF-1.4 not really"));
    EXPECT_FALSE(quordoc::openPdfBytes(pdf.substr(0, pdf.size() / 2)));
    ASSERT_EQ(2u, pages->pageCount());
    // The arguments are page index, width and height in pixels. Half of 100 by 300 is 50 by 150,
    // and the centre pixel avoids any blending at the edges.
    QImage first = pages->render(0, 50, 150);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(QSize(50, 150), first.size());
    EXPECT_EQ(qRgb(0, 0, 255), first.pixel(25, 75));
    QImage second = pages->render(1, 40, 20);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(qRgb(255, 0, 0), second.pixel(20, 10));
    // Index 2 is one past the last page, and a width of 0 leaves nothing to draw; both give a null
    // image.
    EXPECT_TRUE(pages->render(2, 10, 10).isNull());
    EXPECT_TRUE(pages->render(0, 0, 10).isNull());

    PageSource broken;
    // Adding a page does not check it. Unreadable bytes and page 7 of a two-page PDF still count
    // as pages, and the failure shows up as a null image when they are rendered.
    broken.addPdfPage("pdf-2", "not a pdf", 0, 100, 100);
    broken.addPdfPage("pdf-1", pdf, 7, 100, 100);
    ASSERT_EQ(2u, broken.pageCount());
    EXPECT_TRUE(broken.render(0, 10, 10).isNull());
    EXPECT_TRUE(broken.render(1, 10, 10).isNull());
}

TEST_F(StandInTest, ViewGoesToPagesAtTheContentZoomAndReportsEachGoTo)
{
    Vesk::Core::ViewSettings settings;
    quordoc::QuorDocView view(settings, true, false, nullptr);
    // Until a book is open there is nothing to go to or redraw, so both calls report failure.
    EXPECT_EQ(quordoc::kResultFailure, view.gotoSection(0));
    EXPECT_EQ(quordoc::kResultFailure, view.applySettings());
    auto navigations = boost::make_shared<Navigations>();
    view.addNavigationListener(navigations);
    ASSERT_EQ(quordoc::kResultSuccess, view.openBook(book, 0));
    EXPECT_EQ(2u, view.pageCount());
    EXPECT_EQ(QSize(100, 300), view.pageImage().size());
    // Setting the zoom does not redraw by itself. The image stays at 100 by 300 until
    // applySettings(), which then renders it at 50 by 150.
    view.setContentZoom(0.5f);
    EXPECT_EQ(QSize(100, 300), view.pageImage().size());
    ASSERT_EQ(quordoc::kResultSuccess, view.applySettings());
    EXPECT_EQ(QSize(50, 150), view.pageImage().size());
    // Neither opening the book nor applying settings counts as a go-to. The listener hears of
    // gotoSection() alone, and the failed jump to page 2 below leaves the count at 1.
    EXPECT_EQ(0, navigations->count);
    ASSERT_EQ(quordoc::kResultSuccess, view.gotoSection(1));
    EXPECT_EQ(1u, view.currentSection());
    EXPECT_EQ(QSize(100, 50), view.pageImage().size());
    EXPECT_EQ(qRgb(255, 0, 0), view.pageImage().pixel(50, 25));
    EXPECT_EQ(quordoc::kResultFailure, view.gotoSection(2));
    EXPECT_EQ(1, navigations->count);
    // The widget is larger than the 100 by 50 page image, so a red pixel at the widget's centre
    // shows that the page is painted there and not just held in memory.
    view.resize(300, 200);
    QImage shown = view.grab().toImage();
    EXPECT_EQ(qRgb(255, 0, 0), shown.pixel(150, 100));
}

// Connects the view to the dispatcher through the listener. Two successful go-tos give two events
// with id 1019, and opening the book adds none.
TEST_F(StandInTest, NavigationListenerPublishesTheNavigatedEvent)
{
    quorsdk::SharedPtr<tomecore::EventDispatcher> dispatcher(new tomeqt::QtEventDispatcher());
    shell_test::Recorder recorder(dispatcher, {tomecore::kEventDocViewNavigated});
    quordoc::QuorDocView view(Vesk::Core::ViewSettings(), true, false, nullptr);
    view.addNavigationListener(boost::make_shared<quordoc::EventNavigationListener>(dispatcher));
    view.openBook(book, 0);
    view.gotoSection(1);
    view.gotoSection(0);
    EXPECT_EQ((std::vector<int>{1019, 1019}), recorder.ids());
}

TEST_F(StandInTest, ThumbnailsFitTheBoxKeepingTheAspectRatio)
{
    quordoc::ThumbnailRenderer renderer;
    // Before initBook() the renderer is usable but empty: no pages, and a null pixmap for a
    // request.
    EXPECT_EQ(0u, renderer.pageCount());
    EXPECT_TRUE(renderer.thumbnailImageOfSize(100, 100, 0).isNull());
    EXPECT_EQ(quordoc::kResultSuccess,
              renderer.initBook(".\\plugins", "res-win.dat", book, boost::make_shared<Vesk::Core::ViewSettings>()));
    EXPECT_EQ(2u, renderer.pageCount());
    struct Case {
        unsigned width, height, page;
        QSize expected;
    };
    // The smaller of the two ratios sets the scale. Page 0 is 100 by 300, so a box of 90 by 90
    // gives min(0.9, 0.3) = 0.3 and a size of 30 by 90. Page 1 is 200 by 100, so a box of 400 by
    // 20 gives min(2, 0.2) = 0.2 and 40 by 20.
    for (const Case &c : {Case{90, 90, 0, QSize(30, 90)}, Case{90, 90, 1, QSize(90, 45)},
                          Case{50, 600, 0, QSize(50, 150)}, Case{400, 20, 1, QSize(40, 20)}}) {
        QPixmap thumbnail = renderer.thumbnailImageOfSize(c.width, c.height, c.page);
        EXPECT_EQ(c.expected, thumbnail.size()) << c.width << "x" << c.height << " page " << c.page;
    }
    EXPECT_TRUE(renderer.thumbnailImageOfSize(90, 90, 2).isNull());
    // A boost::any can hold anything, so the renderer has to check the type inside; a string is
    // refused and the page count stays 0.
    boost::any notABook = std::string("x");
    quordoc::ThumbnailRenderer empty;
    EXPECT_EQ(quordoc::kResultFailure,
              empty.initBook(".\\plugins", "res-win.dat", notABook, boost::make_shared<Vesk::Core::ViewSettings>()));
    EXPECT_EQ(0u, empty.pageCount());
}

// A book as the conversion leaves it: each section's page template names a storyline whose
// image container shows a PDF resource (format pdf, page_index) stored under one location.
TEST_F(StandInTest, BookPagesComeFromTheReadingOrderAndTheStoredPdf)
{
    folimor_test::TempDir folder("standin-book");
    folimor_test::TempDir::write(folder.file("pages.pdf"), pdf);
    // STORY, SEC and RES in capitals are placeholders. They also sit inside ids such as cSTORY, so
    // that one replacement keeps the ids of different pages apart.
    const std::string page = "storyline::{story_name:STORY, content_list:[{ulx_id:cSTORY, type:container, "
                             "content_list:[{ulx_id:iSTORY, type:image, resource_name:RES}]}]}\n"
                             "section::{section_name:SEC, page_templates:[{ulx_id:tSEC, type:container, "
                             "story_name:STORY}]}\n";
    // Replaces every occurrence of the placeholders, searching from the start each time. The loop
    // ends because the new text does not contain the placeholder; a name with STORY, SEC or RES in
    // it would keep it going.
    auto pageOf = [&](const std::string &aName, const std::string &aResource) {
        std::string text = page;
        for (const auto &swap : {std::make_pair(std::string("STORY"), "story_" + aName),
                                 std::make_pair(std::string("SEC"), aName), std::make_pair(std::string("RES"), aResource)})
            for (std::size_t at; (at = text.find(swap.first)) != std::string::npos;)
                text.replace(at, swap.first.size(), swap.second);
        return text;
    };
    const std::string path = folder.file("book.ion");
    // The sections are written as s1, s2, s3 but read as s2, s1, s3. Page 0 is therefore r2, the
    // blue PDF page with index 1, page 1 is r1, the red one, and page 2 is r3, whose format is
    // png.
    folimor_test::TempDir::write(
        path, "ZunaroDigitalBook\n" + pageOf("s1", "r1") + pageOf("s2", "r2") + pageOf("s3", "r3") +
                  "external_resource::{resource_name:r1, format:pdf, location:\"pages.pdf\", resource_width:200, "
                  "resource_height:100, page_index:0}\n"
                  "external_resource::{resource_name:r2, format:pdf, location:\"pages.pdf\", resource_width:100, "
                  "resource_height:300, page_index:1}\n"
                  "external_resource::{resource_name:r3, format:png, location:\"pages.pdf\"}\n"
                  "document_data::{reading_orders:[{reading_order_name:default, sections:[s2, s1, s3]}]}\n");
    quorsdk::BookFactory::initialize();
    {
        // The inner block makes sure that the book, its handle and the page source are released
        // before the factory is terminated.
        quorsdk::SharedPtr<quorsdk::IDigitalBook> digitalBook;
        ASSERT_EQ(0, quorsdk::BookFactory::openTextBook(path.c_str(), digitalBook));
        boost::any handle = digitalBook;
        PageSource source(handle);
        ASSERT_EQ(3u, source.pageCount());
        // The sizes come out in reading order, 100 by 300 and then 200 by 100, which matches the
        // resources and not the order of the sections in the text.
        float width = 0, height = 0;
        ASSERT_TRUE(source.pageSize(0, width, height));
        EXPECT_EQ(100, width);
        EXPECT_EQ(300, height);
        ASSERT_TRUE(source.pageSize(1, width, height));
        EXPECT_EQ(200, width);
        EXPECT_EQ(100, height);
        QImage blue = source.render(0, 10, 30);
        ASSERT_FALSE(blue.isNull());
        EXPECT_EQ(qRgb(0, 0, 255), blue.pixel(5, 15));
        QImage red = source.render(1, 20, 10);
        ASSERT_FALSE(red.isNull());
        EXPECT_EQ(qRgb(255, 0, 0), red.pixel(10, 5));
        // A page whose resource is no PDF has no size and draws nothing.
        EXPECT_TRUE(source.pageSize(2, width, height));
        // pageSize() still returned true, because the page exists. A caller has to look at the
        // width as well to know whether there is anything to draw.
        EXPECT_EQ(0, width);
        EXPECT_TRUE(source.render(2, 10, 10).isNull());
    }
    quorsdk::BookFactory::terminate();
}

}  // namespace
