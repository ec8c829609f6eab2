// The previewer on an X server: the creator's book (the widget library's harness book, whose
// pages clear the view to pageColor(n)) in the preview frame over the in-process manager.
#include "BookViewManagerRegistry.h"
#include "BookViewManager_VeskD.h"
#include "DeviceProfile.h"
#include "EventNotifier.h"
#include "IPreviewer.h"
#include "PreviewFrame.h"
#include "PreviewerController.h"
#include "PropertyInspector.h"

#include "E2EBook.h"
#include "GLTestDisplay.h"
#include "ViewTestSupport.h"

#include <quordoc/QuorDocView.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace veskdirect_test;

// The previewer's pictures, as the program registers them at start.
static void initPreviewerPictures()
{
    // The macro cannot be used inside a namespace, so this function has to stay outside the
    // unnamed one below.
    Q_INIT_RESOURCE(previewer);
}

namespace {

// The in-process manager with the harness document for the creator's book.
class HarnessManager : public BookViewManager_VeskD {
public:
    explicit HarnessManager(veskdirect_e2e::DocumentHandle aDocument) : document(std::move(aDocument)) {}
    // The book is ignored, which lets the tests preview a null book. The handle travels in a
    // boost::any, so whoever unpacks it must ask for exactly this handle type.
    boost::any documentOf(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return document; }
    veskdirect_e2e::DocumentHandle document;
};

// Counts how often the previewer reports that it has closed.
class Closed : public IPreviewerEventHandler {
public:
    void previewerClosed() override { ++count; }
    int count = 0;
};

// Drops the alpha byte, so a grabbed pixel can be compared with a plain red-green-blue page
// colour.
uint32_t rgb(QRgb aPixel)
{
    return aPixel & 0xffffffu;
}

// Opens the preview through the public entry point, as the creator does, then looks into the
// controller singleton for the frame and the inspector. Colours are judged from a grab of the real
// screen, not from the widgets. As the controller and the registry outlast a test, TearDown has to
// undo what SetUp and preview() did.
class FrameXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The checks read back what an X server shows, which needs Qt's xcb platform plugin.
        if (QGuiApplication::platformName() != "xcb") FOLIMOR_GL_UNAVAILABLE("no X server (run under xvfb-run)");
        initPreviewerPictures();
        resetPlatform();
        document = boost::make_shared<veskdirect_e2e::Document>();
        // The registry owns the manager; the document handle is shared with the fixture.
        BookViewManagerRegistry::instance().setInProcessManager(
            std::unique_ptr<BookViewManagerImpl>(new HarnessManager(document)));
        closed = boost::make_shared<Closed>();
    }
    void TearDown() override
    {
        // The order matters: close the preview, let the deferred deletions really happen, and only
        // then drop the manager whose canvas the frame was showing.
        PreviewerController::instance().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BookViewManagerRegistry::instance().setInProcessManager(nullptr);
        document.reset();
        resetPlatform();
    }
    void preview(int aLocation)
    {
        // This handle ends with the function, while the frame lives on in the controller, where
        // frame() finds it.
        boost::shared_ptr<IPreviewer> previewer;
        createInlinePreviewer(previewer);
        previewer->setEventHandler(closed);
        previewer->previewBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), aLocation);
        // A failed ASSERT here leaves only this helper, not the test that called it. The wait is
        // needed because a window that is not yet exposed would be missing from the grab.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame()));
    }
    PreviewFrame *frame() const { return PreviewerController::instance().frame; }
    PropertyInspector *inspector() const { return PreviewerController::instance().inspector; }
    // Asked for on every call, so no pointer is kept across a device change.
    QWidget *canvas() const { return frame()->canvasWidget(); }
    // Window 0 is the whole screen, so global positions can be used directly as pixel positions in
    // the picture, and anything lying over the frame is in it too.
    QImage screen() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    // The colour in the middle of the canvas on screen, polled for up to ten seconds.
    bool shows(uint32_t aColour)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const QPoint middle = canvas()->mapToGlobal(canvas()->rect().center());
            // Kept in a member so that a failing check can print the colour seen last.
            last = rgb(screen().pixel(middle));
            if (last == aColour) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            // qWait runs the event loop, so the page can be painted meanwhile; a plain sleep would
            // hold it up.
            QTest::qWait(20);
        }
    }
    QString label(const char *aName) const
    {
        // A missing label gives an empty text, which fails the comparison instead of crashing the
        // test.
        QLabel *found = inspector()->findChild<QLabel *>(QString::fromLatin1(aName));
        return found ? found->text() : QString();
    }

    veskdirect_e2e::DocumentHandle document;
    boost::shared_ptr<Closed> closed;
    uint32_t last = 0;
};

TEST_F(FrameXvfbTest, TheBookOpensInTheSkinOfDeviceOneWithTheInspectorBeside)
{
    preview(4);
    PreviewFrame *f = frame();
    EXPECT_EQ(QStringLiteral("PreviewFrame"), f->objectName());
    // The skin is scaled to the 1024 rows of the screen: device one is 686.06 wide at a height of
    // 1000, so 702.5 here, cut to 702.
    EXPECT_EQ(QRect(370, 0, 702, 1024), f->geometry());
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Qt::ApplicationModal, f->windowModality());
    EXPECT_TRUE(f->styleSheet().contains(":icon/Slate Lux 8.9"));
    ASSERT_TRUE(canvas());
    // Relative to the frame. The height comes from 836.36 at a height of 1000, which is 856.4 at
    // 1024, cut to 856.
    EXPECT_EQ(QRect(83, 83, 534, 856), canvas()->geometry());
    EXPECT_TRUE(shows(veskdirect_e2e::pageColor(4))) << std::hex << last;
    EXPECT_EQ(QRect(50, 50, 280, 300), inspector()->geometry());
    EXPECT_TRUE(inspector()->isVisible());
    // Locations count from 0 and the label from 1, so location 4 reads as page 5.
    EXPECT_EQ(QStringLiteral("Page 5 of 12"), label("pageLabel"));
    // The page shown counts as read: 5 / 12 is 41.67 %, cut to 41, and after the next turn 6 / 12
    // is 50 %.
    EXPECT_EQ(QStringLiteral("41 %"), label("percentLabel"));

    // The keys are application shortcuts: they work while a window of the program is active.
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QTest::keyClick(f, Qt::Key_Right);
    EXPECT_EQ(QStringLiteral("Page 6 of 12"), label("pageLabel"));
    EXPECT_EQ(QStringLiteral("50 %"), label("percentLabel"));
    EXPECT_TRUE(shows(veskdirect_e2e::pageColor(5))) << std::hex << last;

    // Closed by its button: the creator hears of it once the windows are gone.
    QPointer<PreviewFrame> shown = f;
    f->findChild<QPushButton *>("closeButton")->click();
    // The click only schedules the windows for deletion. The report follows when the deferred
    // deletions are delivered on the next line.
    EXPECT_EQ(0, closed->count);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(1, closed->count);
}

// The mean difference, off two-pixel seams, between the frame on screen and the skin
// picture scaled to it with the page colour on the page area, inside the frame's mask; the
// rest of the screen area is left out.
double skinDifference(const QImage &aShot, const QImage &aSkin, const QRegion &aMask, const QRect &aScreen,
                      const QRect &aPageArea, uint32_t aPage)
{
    // Stretched to exactly the size of the shot, so the two can be compared pixel by pixel, and
    // converted to a format with alpha for the test below.
    const QImage skin = aSkin.scaled(aShot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
    // inner is the page area less two pixels on each side, outer the screen area grown by two.
    // Pixels between them are skipped, because rounding may move the edge there.
    const QRect inner = aPageArea.adjusted(2, 2, -2, -2), outer = aScreen.adjusted(-2, -2, 2, 2);
    double total = 0;
    long count = 0;
    for (int y = 0; y < aShot.height(); ++y) {
        for (int x = 0; x < aShot.width(); ++x) {
            const QPoint p(x, y);
            if (outer.contains(p) && !inner.contains(p)) continue;
            bool deep = true;
            // A pixel counts only if the points two pixels away on all four sides are inside the
            // mask too, which leaves out the rim of the rounded body.
            for (const QPoint &d : {QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)})
                deep = deep && aMask.contains(p + d);
            // Where the skin is not fully opaque, the shot mixes in what lies behind it, so there
            // is no fixed colour to expect.
            if (!deep || qAlpha(skin.pixel(p)) < 255) continue;
            const QRgb want = inner.contains(p) ? QRgb(aPage | 0xff000000u) : skin.pixel(p);
            const QRgb got = aShot.pixel(p);
            const int d = std::abs(qRed(want) - qRed(got)) + std::abs(qGreen(want) - qGreen(got)) +
                     std::abs(qBlue(want) - qBlue(got));
            total += d;
            // Three channels per pixel, so total / count is the mean error of a channel. A single
            // pixel off by 6 in red alone gives 6 / 3 / 255, about 0.008.
            count += 3;
        }
    }
    // With nothing to compare the answer is the largest difference, so an empty mask fails the
    // test.
    return count ? total / count / 255.0 : 1.0;
}

TEST_F(FrameXvfbTest, EveryDeviceInBothOrientationsShowsItsSkinWithThePageOnTheScreenArea)
{
    preview(2);
    EXPECT_TRUE(shows(veskdirect_e2e::pageColor(2))) << std::hex << last;
    EventNotifier *notifier = PreviewerController::instance().notifier.get();
    for (int index = 0; index < 9; ++index) {
        for (bool landscape : {false, true}) {
            // The signal carries the row in the table, counted from 0, not the device id.
            emit notifier->deviceChangeEvent(index);
            // The signal carries the orientation in force and the controller changes to the other
            // one, so it is sent only when the wanted orientation is not there yet.
            if (PreviewerController::instance().landscape != landscape)
                emit notifier->orientationChangeEvent(PreviewerController::instance().landscape);
            ASSERT_EQ(landscape, PreviewerController::instance().landscape);
            const DeviceProfile &device = deviceTable[index];
            const QString name = QString::fromStdString(device.name()) + (landscape ? " L" : "");
            SCOPED_TRACE(name.toStdString());
            PreviewFrame *f = frame();
            const int w = int(device.scaledSkinWidth), h = int(device.scaledSkinHeight);
            EXPECT_EQ(landscape ? QSize(h, w) : QSize(w, h), f->size());
            EXPECT_EQ(QPoint(370, 0), f->pos());
            EXPECT_TRUE(f->styleSheet().contains("url(:icon/" + name + ")"));
            EXPECT_EQ(f->screenArea(), canvas()->geometry());
            // The landscape skin is the portrait turned clockwise: the bottom margin comes to the
            // left, the left margin to the top, and the screen's height becomes its width.
            const QRect expected = landscape ? QRect(int(device.scaledMarginBottom), int(device.scaledMarginLeft),
                                                     int(device.scaledScreenHeight), int(device.scaledScreenWidth))
                                             : QRect(int(device.scaledMarginLeft), int(device.scaledMarginTop),
                                                     int(device.scaledScreenWidth), int(device.scaledScreenHeight));
            EXPECT_EQ(expected, canvas()->geometry());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
            EXPECT_TRUE(canvas()->isVisible());
            // The harness book draws a frame only when its page changes: a new page for each
            // layout.
            const unsigned page = static_cast<unsigned>(index * 2 + (landscape ? 1 : 0) + 3) % 12;
            // The pages run 3, 4, 5 and so on and wrap after 11; the last layout, index 8 in
            // landscape, gets 20 % 12 = 8. Neighbouring layouts therefore differ, and the first
            // differs from the page 2 shown at the start.
            emit notifier->gotoLocationEvent(static_cast<int>(page));
            EXPECT_TRUE(shows(veskdirect_e2e::pageColor(page))) << std::hex << last;
            // shows() looks at one pixel in the middle; this leaves time for the rest of the
            // window to be painted.
            QTest::qWait(300);
            const QImage all = screen();
            const QImage shot = all.copy(QRect(f->pos(), f->size()));
            // The screen in the frame's own coordinates. A landscape frame 1024 wide at x 370
            // would reach to 1394, and what lies off the screen cannot be in the grab.
            const QRect visible = QRect(QPoint(0, 0), all.size()).translated(-f->pos());
            const QRect area = canvas()->geometry();
            // The canvas serves as both screen area and page area, so only the narrow band around
            // its edge goes unchecked.
            const double difference = skinDifference(shot, QImage(":icon/" + name), f->mask() & QRegion(visible),
                                                     area, area, veskdirect_e2e::pageColor(page));
            // Allows a mean error of 8 steps out of 255 per channel, for scaling differences.
            EXPECT_LE(difference, 8.0 / 255.0);
        }
    }
}

}  // namespace
