// What a window or a thumbnail shows beside the PDF layer's render of the page it stands for;
// shared by the tests in process and by the helper of the scripts that drive the program.
#pragma once

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "PdfPictures.h"

namespace pane_test {

inline folimor_test::Picture pictureOf(const QImage &aImage)
{
    folimor_test::Picture picture;
    const QImage rgb = aImage.convertToFormat(QImage::Format_RGB888);
    picture.width = rgb.width();
    picture.height = rgb.height();
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
        std::copy(rgb.constScanLine(y), rgb.constScanLine(y) + size_t(picture.width) * 3,
                  picture.rgb.begin() + std::ptrdiff_t(size_t(y) * size_t(picture.width) * 3));
    return picture;
}

// Whether a view shows a page closely enough: within 3/255 a channel and 30 dB.
inline bool paneMatches(const folimor_test::Difference &aDifference)
{
    return aDifference.mean <= 3 && aDifference.psnr >= 30;
}

// The X window aWindow of aWidth x aHeight, as the screen shows it where it stands, against
// page aIndex rendered at that size; polls up to aSeconds (one grab at 0) for a frame that
// matches. The closest is returned.
inline folimor_test::Difference windowAgainstPdf(WId aWindow, int aWidth, int aHeight,
                                                 FSPDFWrapper::IPDFDocument &aDocument, int aIndex,
                                                 double aSeconds = 2)
{
    const folimor_test::Picture expected = folimor_test::pdfRender(aDocument, aIndex, aWidth, aHeight);
    folimor_test::Difference closest;
    closest.mean = 256;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(aSeconds);
    for (;;) {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen) {
            QImage grabbed = screen->grabWindow(aWindow).toImage();
            // The view may be a pixel wider or taller than the fitted page: that edge is dropped.
            const int dx = grabbed.width() - expected.width, dy = grabbed.height() - expected.height;
            if (dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1)
                grabbed = grabbed.copy(0, 0, expected.width, expected.height);
            const folimor_test::Difference d = folimor_test::compare(pictureOf(grabbed), expected);
            if (d.mean < closest.mean) closest = d;
            if (paneMatches(d)) return d;
        }
        if (std::chrono::steady_clock::now() >= end) return closest;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace pane_test
