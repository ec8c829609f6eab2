// The in-process manager's view of a converted book on an X server: pages of several shapes,
// each with a frame near its edges, on devices of two screen shapes, read back from the
// window beside the PDF layer's render of the page fitted into the device screen.
#include "BookViewManager_VeskD.h"
#include "DeviceProfile.h"

#include "BookFactory.h"
#include "ConvertedBook.h"
#include "GLTestDisplay.h"
#include "PanePictures.h"
#include "PdfPictures.h"
#include "PdfWriter.h"
#include "RendererStart.h"
#include "TestTempDir.h"
#include "ViewTestSupport.h"

#include <quordoc/QuorDocView.h>

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct Paper {
    float width;
    float height;
    int rotate;
};

// A4, Letter, A3 landscape, a square and an A4 page turned by its /Rotate.
const std::vector<Paper> kPapers = {
    {595.28f, 841.89f, 0}, {612, 792, 0}, {1190.55f, 841.89f, 0}, {720, 720, 0}, {595.28f, 841.89f, 90}};

std::string papersPdf()
{
    pdftest::DocSpec doc;
    for (size_t n = 0; n < kPapers.size(); ++n) {
        const Paper &p = kPapers[n];
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, p.width, p.height};
        if (p.rotate) page.rotate = p.rotate;
        const std::string w = pdftest::fmt(p.width), h = pdftest::fmt(p.height);
        page.content = "0.96 0.94 0.88 rg 0 0 " + w + " " + h + " re f\n" + "0 0 0 RG 2 w 5 5 " +
                       pdftest::fmt(p.width - 10) + " " + pdftest::fmt(p.height - 10) + " re S\n" +
                       "0.1 0.2 0.6 rg BT /F1 30 Tf 40 " + pdftest::fmt(p.height - 60) + " Td (Page " +
                       std::to_string(n + 1) + " title) Tj ET\n" + "0.6 0.1 0.1 RG 1 w 20 20 m " +
                       pdftest::fmt(p.width - 20) + " " + pdftest::fmt(p.height - 80) + " l S\n";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

class VeskDPagesXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") FOLIMOR_GL_UNAVAILABLE("no X server (run under xvfb-run)");
        veskdirect_test::resetPlatform();
        // The devices' skins fitted to the screen's height, as the previewer starts.
        fitDevicesToScreen();
        quor_adapter_test::registerAdapter();
        quorsdk::BookFactory::initialize();
        pdf = dir.file("papers.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, papersPdf()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, int(kPapers.size()), error)) << error;
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;
        document = FSPDFWrapper::createPDFDocument(pdf);
        ASSERT_TRUE(document);
    }
    void TearDown() override
    {
        // A view that became the canvas belongs to whoever shows it: here the test.
        delete shown.data();
        manager.reset();
        converted.framework.reset();
        converted.close();
        Vesk::Plugin::QuorRendererLibrary::stop();
        quorsdk::BookFactory::terminate();
        veskdirect_test::resetPlatform();
    }

    // The view's window against page aIndex fitted into the device screen and centred on
    // it, at the best of the placements a pixel either side of the centre (the fitted page's
    // box falls between pixels); polls up to aSeconds for a frame that matches.
    folimor_test::Difference viewAgainstPdf(QWidget &aView, int aIndex, double aSeconds)
    {
        const folimor_test::Picture expected =
            folimor_test::pdfRender(*document, aIndex, aView.width(), aView.height());
        folimor_test::Difference closest;
        closest.mean = 256;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(aSeconds);
        for (;;) {
            const QImage grabbed = QGuiApplication::primaryScreen()->grabWindow(aView.winId()).toImage();
            const int x = (grabbed.width() - expected.width) / 2, y = (grabbed.height() - expected.height) / 2;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRect placed(x + dx, y + dy, expected.width, expected.height);
                    if (!grabbed.rect().contains(placed)) continue;
                    const folimor_test::Difference d =
                        folimor_test::compare(pane_test::pictureOf(grabbed.copy(placed)), expected);
                    if (d.mean < closest.mean) closest = d;
                }
            if (pane_test::paneMatches(closest)) return closest;
            if (std::chrono::steady_clock::now() >= end) return closest;
            QTest::qWait(50);
        }
    }

    folimor_test::TempDir dir{"veskd-pages"};
    std::string pdf;
    quor_adapter_test::ConvertedBook converted;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    std::unique_ptr<BookViewManager_VeskD> manager;
    QPointer<quordoc::QuorDocView> shown;
};

TEST_F(VeskDPagesXvfbTest, EveryPageIsDrawnOnceFittedIntoTheDeviceScreen)
{
    for (int device : {1, 7}) {
        SCOPED_TRACE("device " + std::to_string(device));
        manager.reset(new BookViewManager_VeskD());
        manager->setDevice(device, false);
        ASSERT_TRUE(manager->openBook(converted.book->getBook()));
        quordoc::QuorDocView *view = manager->widget();
        ASSERT_TRUE(view);
        shown = view;
        view->move(0, 0);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        for (int page = 0; page < int(kPapers.size()); ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            manager->gotoLocation(page);
            const folimor_test::Difference d = viewAgainstPdf(*view, page, 10);
            EXPECT_LE(d.mean, 3.0);
            EXPECT_GE(d.psnr, 30.0);
            // And it stays so: no later frame brings back an earlier picture.
            QTest::qWait(300);
            const folimor_test::Difference later = viewAgainstPdf(*view, page, 0);
            EXPECT_LE(later.mean, 3.0);
            EXPECT_GE(later.psnr, 30.0);
        }
        view->hide();
        delete view;
    }
}

}  // namespace
