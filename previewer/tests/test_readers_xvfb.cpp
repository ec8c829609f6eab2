// Book files previewed through the outside readers on an X server: the render server's
// stand-in on devices 1-3 and 6-9, the local reader's stand-in on device 5, each opened in
// both orientations. The screen must show the skin (inside the frame's mask) and the
// stand-in's page fitted onto the screen area.
#include "BookViewManagerRegistry.h"
#include "BookViewManager_Ovello.h"
#include "BookViewManager_Vesk.h"
#include "DeviceProfile.h"
#include "EventNotifier.h"
#include "FileSystemHelper.h"
#include "HTTPClient.h"
#include "IPreviewer.h"
#include "PreviewFrame.h"
#include "PreviewerController.h"
#include "ServerRegistry.h"

#include "GLTestDisplay.h"
#include "PeerTestSupport.h"
#include "ScopedEnv.h"
#include "TestTempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

static void initReaderPictures()
{
    Q_INIT_RESOURCE(previewer);
}

namespace {

// Off two-pixel seams: the mean difference between the frame on screen and the skin inside
// the mask (first), and the share of page pixels, at the top left of the screen area, that are
// off by more than a fifth (second); the rest of the screen area is left out.
std::pair<double, double> frameDifference(const QImage &aShot, const QImage &aSkin, const QRegion &aMask,
                                          const QRect &aScreen, const QImage &aPage)
{
    const QImage skin = aSkin.scaled(aShot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
    const QRect page(aScreen.topLeft(), aPage.size());
    const QRect inner = page.adjusted(2, 2, -2, -2), outer = aScreen.adjusted(-2, -2, 2, 2);
    double total[2] = {0, 0};
    long count[2] = {0, 0};
    for (int y = 0; y < aShot.height(); ++y)
        for (int x = 0; x < aShot.width(); ++x) {
            const QPoint p(x, y);
            // The mask is the visible part of the frame: a wide frame runs off the screen.
            const bool onPage = inner.contains(p) && aMask.contains(p);
            if (outer.contains(p) && !onPage) continue;
            if (!onPage) {
                bool deep = true;
                for (const QPoint &d : {QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)})
                    deep = deep && aMask.contains(p + d);
                if (!deep || qAlpha(skin.pixel(p)) < 255) continue;
            }
            const QRgb want = onPage ? aPage.pixel(p - page.topLeft()) : skin.pixel(p);
            const QRgb got = aShot.pixel(p);
            const int d = std::abs(qRed(want) - qRed(got)) + std::abs(qGreen(want) - qGreen(got)) +
                          std::abs(qBlue(want) - qBlue(got));
            total[onPage] += onPage ? (d > 3 * 51 ? 1 : 0) : d;
            count[onPage] += onPage ? 1 : 3;
        }
    return {count[0] ? total[0] / count[0] / 255.0 : 1.0, count[1] ? total[1] / count[1] : 1.0};
}

class ReadersXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") FOLIMOR_GL_UNAVAILABLE("no X server (run under xvfb-run)");
        PREVIEWER_NEED_FREE_PORT(8091);
        PREVIEWER_NEED_FREE_PORT(9004);
        initReaderPictures();
        BookViewManagerRegistry &registry = BookViewManagerRegistry::instance();
        registry.setRenderServerManager(std::unique_ptr<BookViewManagerImpl>(new BookViewManager_Vesk()));
        registry.setLocalReaderManager(std::unique_ptr<BookViewManagerImpl>(new BookViewManager_Ovello()));
        folimor_test::TempDir::write(book, "pages=3\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("STANDIN_MODE");
        reader.reset(new previewer_test::StandinProcess(previewer_test::StandinProcess::app("server/LocalReader"),
                                                        {"9004"}, environment));
        ASSERT_TRUE(previewer_test::waitForListener(9004));
    }
    void TearDown() override
    {
        PreviewerController::instance().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BookViewManagerRegistry &registry = BookViewManagerRegistry::instance();
        registry.setRenderServerManager(nullptr);
        registry.setLocalReaderManager(nullptr);
        ServerRegistry::instance().stopServers();
    }
    // The page the local reader's stand-in draws for its open book.
    static QImage localReaderPage(bool aLandscape)
    {
        const Ovw::HTTPClient client("127.0.0.1", "9004", "/");
        std::istringstream body;
        std::ostringstream page;
        Ovw::HTTPHeader response;
        client.send(Ovw::HTTPHeader(std::map<std::string, std::string>{
                        {"Api", "DrawPage"}, {"BookId", "b1"}, {"IsLandScape", aLandscape ? "true" : "false"}}),
                    body, response, page);
        return decodePeerBmp(page.str());
    }

    // The device and orientation chosen through the notifier, then the book file opened.
    static void showOn(int aId, bool aLandscape, const std::string &aFile)
    {
        PreviewerController &controller = PreviewerController::instance();
        EventNotifier *notifier = controller.notifier.get();
        emit notifier->deviceChangeEvent(aId - 1);
        if (controller.landscape != aLandscape) emit notifier->orientationChangeEvent(controller.landscape);
        emit notifier->openBookEvent(aFile.c_str());
    }
    // The frame on screen: its skin (named aSkin) inside the mask and aPage on aArea.
    static void expectFrameShows(PreviewFrame *aFrame, const QString &aSkin, const QRect &aArea, const QImage &aPage)
    {
        QTest::qWait(200);
        const QImage all = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QImage shot = all.copy(QRect(aFrame->pos(), aFrame->size()));
        const QRect visible = QRect(QPoint(0, 0), all.size()).translated(-aFrame->pos());
        const auto difference =
            frameDifference(shot, QImage(":icon/" + aSkin), aFrame->mask() & QRegion(visible), aArea, aPage);
        EXPECT_LE(difference.first, 8.0 / 255.0);
        EXPECT_LE(difference.second, 0.002);
    }

    folimor_test::TempDir dir{"readers-xvfb"};
    folimor_test::ScopedEnv mode{"STANDIN_MODE", ""};
    const std::string book = dir.file("Book.tarq");
    std::unique_ptr<previewer_test::StandinProcess> reader;
};

TEST_F(ReadersXvfbTest, EachDeviceAndOrientationShowsTheReadersPageOnTheScreenArea)
{
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);
    previewer->previewBookFile(book);
    PreviewerController &controller = PreviewerController::instance();
    ASSERT_TRUE(controller.frame);
    for (int id : {1, 2, 3, 5, 6, 7, 8, 9}) {
        for (bool landscape : {false, true}) {
            showOn(id, landscape, book);
            ASSERT_EQ(landscape, controller.landscape);
            const DeviceProfile &device = *findDeviceById(id);
            const QString name = QString::fromStdString(device.name()) + (landscape ? " L" : "");
            SCOPED_TRACE(name.toStdString());
            PreviewFrame *f = controller.frame;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
            QWidget *canvas = f->canvasWidget();
            ASSERT_NE(nullptr, canvas);
            const QRect area = f->screenArea();
            EXPECT_EQ(area, canvas->geometry());

            // The stand-in's picture fitted onto the screen area.
            const QImage picture = id == 5 ? localReaderPage(landscape)
                                           : QImage(QString::fromStdString(BookViewManager_Vesk::pageImagePath()));
            ASSERT_FALSE(picture.isNull());
            const QImage page = (id == 5 ? picture.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                         : picture)
                                    .scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
            expectFrameShows(f, name, area, page);
        }
    }
}

}  // namespace

#include "BookViewManager_Touch.h"
#include "LeafwebProcess.h"
#include "TarqDocView.h"

namespace {

// Books of type 0 on the e-ink devices 4 and 5 through our leafweb.exe, both orientations: the
// skin inside the mask, and the reader's page (a.bmp) fitted onto the screen area.
TEST_F(ReadersXvfbTest, TheLeafwebReadersPageFillsTheScreenOfEachEInkDevice)
{
    folimor_test::TempDir folder("leafweb-xvfb");
    ASSERT_EQ(0, symlink(previewer_test::StandinProcess::app("lib/touchLibs/leafweb.exe").toUtf8().constData(),
                         folder.file("leafweb.exe").c_str()));
    setLeafwebFolder(QString::fromStdString(folder.path()));
    BookViewManagerRegistry::instance().setHtmlReaderManager(&BookViewManager_Touch::instance());
    const std::string typeZero = dir.file("Book.tbx3");
    folimor_test::TempDir::write(typeZero, "book");
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);
    previewer->previewBookFile(book);
    PreviewerController &controller = PreviewerController::instance();
    ASSERT_TRUE(controller.frame);
    for (int id : {4, 5}) {
        for (bool landscape : {false, true}) {
            showOn(id, landscape, typeZero);
            ASSERT_EQ(landscape, controller.landscape);
            const DeviceProfile &device = *findDeviceById(id);
            const QString name = QString::fromStdString(device.name()) + (landscape ? " L" : "");
            SCOPED_TRACE(name.toStdString());
            PreviewFrame *f = controller.frame;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
            ASSERT_EQ(TarqDocView::instance(), f->canvasWidget());
            const QRect area = f->screenArea();
            EXPECT_EQ(area, f->canvasWidget()->geometry());
            EXPECT_FALSE(TarqDocView::instance()->image().isNull());
            const QImage picture(BookViewManager_Touch::instance().imagePath());
            ASSERT_EQ(landscape ? QSize(1452, 1072) : QSize(1072, 1452), picture.size());
            const QImage page = picture.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
            expectFrameShows(f, name, area, page);
        }
    }
    PreviewerController::instance().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stopLeafweb();
    setLeafwebFolder(QString());
}

}  // namespace
