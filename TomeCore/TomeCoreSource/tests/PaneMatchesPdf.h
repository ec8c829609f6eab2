// The document pane's page and the page list's thumbnails beside the PDF layer's renders of
// the pages they show: the pane's window grabbed from the X server, a thumbnail as it is.
#pragma once

#include <memory>

#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "PanePictures.h"

namespace pane_test {

// The view's window as the X server shows it, against page aIndex rendered at the view's
// size; polls up to 2 s for a frame within 3/255 a channel and 30 dB. The closest is returned.
inline folimor_test::Difference paneAgainstPdf(QWidget &aView, FSPDFWrapper::IPDFDocument &aDocument, int aIndex)
{
    return windowAgainstPdf(aView.winId(), aView.width(), aView.height(), aDocument, aIndex);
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
