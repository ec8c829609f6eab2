// The document pane's page beside the PDF layer's render of the page it shows, the pane's window
// grabbed from the X server.
#pragma once

#include <chrono>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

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

// The view's window as the X server shows it, against page aIndex rendered at the view's
// size; polls up to 2 s for a frame within 3/255 a channel and 30 dB. The closest is returned.
inline folimor_test::Difference paneAgainstPdf(QWidget &aView, FSPDFWrapper::IPDFDocument &aDocument, int aIndex)
{
    const folimor_test::Picture expected = folimor_test::pdfRender(aDocument, aIndex, aView.width(), aView.height());
    folimor_test::Difference closest;
    closest.mean = 256;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen) {
            QImage grabbed = screen->grabWindow(aView.winId()).toImage();
            // The view may be a pixel wider or taller than the fitted page: that edge is dropped.
            const int dx = grabbed.width() - expected.width, dy = grabbed.height() - expected.height;
            if (dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1)
                grabbed = grabbed.copy(0, 0, expected.width, expected.height);
            const folimor_test::Difference d = folimor_test::compare(pictureOf(grabbed), expected);
            if (d.mean < closest.mean) closest = d;
            if (d.mean <= 3 && d.psnr >= 30) return d;
        }
        if (std::chrono::steady_clock::now() > end) return closest;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Expects the pane to show page aIndex of aDocument; only on an X server, which keeps the
// window's pixels (the offscreen platform has none to grab).
inline void expectPaneShows(QWidget &aView, FSPDFWrapper::IPDFDocument &aDocument, int aIndex)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const folimor_test::Difference d = paneAgainstPdf(aView, aDocument, aIndex);
    EXPECT_LE(d.mean, 3.0) << "page " << aIndex << " at " << aView.width() << "x" << aView.height();
    EXPECT_GE(d.psnr, 30.0) << "page " << aIndex << " at " << aView.width() << "x" << aView.height();
}

}  // namespace pane_test
