// The document pane's page beside the PDF layer's render of the page it shows, the pane's window
// grabbed from the X server.
#pragma once

#include <QGuiApplication>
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

}  // namespace pane_test
