// The document pane's page and the page list's thumbnails beside the PDF layer's renders of
// the pages they show: the pane's window grabbed from the X server, a thumbnail as it is.
#pragma once

#include <chrono>
#include <memory>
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

// Expects aThumbnail to be page aIndex of aDocument fitted into aBox x aBox: the page's shape,
// and within 8/255 a channel of the PDF layer's render at the thumbnail's own size.
inline void expectThumbnailShows(const QPixmap &aThumbnail, FSPDFWrapper::IPDFDocument &aDocument, int aIndex,
                                 int aBox = 190)
{
    ASSERT_FALSE(aThumbnail.isNull()) << "page " << aIndex;
    const int width = aThumbnail.width(), height = aThumbnail.height();
    std::shared_ptr<FSPDFWrapper::IPDFPage> page = aDocument.getPage(uint32_t(aIndex));
    ASSERT_TRUE(page) << "page " << aIndex;
    float pageWidth = 0, pageHeight = 0;
    page->getSize(pageWidth, pageHeight);
    ASSERT_TRUE(pageWidth > 0 && pageHeight > 0) << "page " << aIndex;
    // The longer side fills the box, the other follows the page's shape to a pixel.
    const bool wide = pageWidth >= pageHeight;
    EXPECT_EQ(wide ? width : height, aBox) << "page " << aIndex;
    const double other = double(aBox) * (wide ? pageHeight / pageWidth : pageWidth / pageHeight);
    EXPECT_NEAR(wide ? height : width, other, 1.0) << "page " << aIndex;
    const folimor_test::Picture expected = folimor_test::pdfRenderAtSize(aDocument, aIndex, width, height);
    const folimor_test::Difference d = folimor_test::compare(pictureOf(aThumbnail.toImage()), expected);
    EXPECT_LE(d.mean, 8.0) << "page " << aIndex << " at " << width << "x" << height;
}

}  // namespace pane_test
