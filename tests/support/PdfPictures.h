// Pictures drawn by a view beside the PDF layer's own render of the same page: the mean
// absolute difference a channel and the PSNR between two pictures of one size.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

namespace folimor_test {

// Top-down RGB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct Difference {
    double mean = 0;  // per channel, 0...255
    double psnr = 0;  // dB
};

// Pictures of different sizes, or empty ones, differ by 255.
inline Difference compare(Picture const &a, Picture const &b)
{
    Difference d;
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
        d.mean = 255;
        return d;
    }
    double sum = 0, squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        double const e = double(a.rgb[i]) - double(b.rgb[i]);
        sum += std::fabs(e);
        squares += e * e;
    }
    d.mean = sum / double(a.rgb.size());
    double const mse = squares / double(a.rgb.size());
    d.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

// The RGB pixels of a BGRA render of width x height.
inline Picture pictureOfBgra(std::vector<uint8_t> const &bgra, int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        for (int c = 0; c < 3; ++c) picture.rgb[i * 3 + c] = bgra[i * 4 + 2 - c];
    return picture;
}

// The PDF layer's render of page index at width pixels (its height follows the page's shape),
// or fitted into width x height when a height is given; empty when the page does not render.
inline Picture pdfRender(FSPDFWrapper::IPDFDocument &document, int index, int width, int height = 0)
{
    Picture picture;
    std::shared_ptr<FSPDFWrapper::IPDFPage> page = document.getPage(uint32_t(index));
    if (!page) return picture;
    FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
    FSPDFWrapper::PageRenderOptions options;
    float pageWidth = 0, pageHeight = 0;
    page->getSize(pageWidth, pageHeight);
    if (!(pageWidth > 0) || !(pageHeight > 0)) return picture;
    options.scale = float(width) / pageWidth;
    if (height > 0 && float(height) / pageHeight < options.scale) options.scale = float(height) / pageHeight;
    std::shared_ptr<FSPDFWrapper::IRenderedPageImage> image;
    page->createRenderedPageImage(status, options, image);
    if (status != FSPDFWrapper::PDF_SUCCESS || !image) return picture;
    std::vector<uint8_t> rgba(size_t(image->getWidth()) * size_t(image->getHeight()) * 4);
    image->setPixels(rgba.data());
    page->render(status, image);
    image->setPixels(nullptr);
    if (status != FSPDFWrapper::PDF_SUCCESS) return picture;
    return pictureOfBgra(rgba, image->getWidth(), image->getHeight());
}

// The PDF layer's render of page index filling exactly width x height (as a thumbnail of
// that size shows it); empty when the page does not render.
inline Picture pdfRenderAtSize(FSPDFWrapper::IPDFDocument &document, int index, int width, int height)
{
    std::shared_ptr<FSPDFWrapper::IPDFPage> page = document.getPage(uint32_t(index));
    if (!page || width <= 0 || height <= 0) return Picture();
    FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
    FSPDFWrapper::PageRenderOptions options;
    options.targetWidth = width;
    options.targetHeight = height;
    std::shared_ptr<FSPDFWrapper::IRenderedPageImage> image;
    page->createRenderedPageImage(status, options, image);
    if (status != FSPDFWrapper::PDF_SUCCESS || !image || image->getWidth() != width || image->getHeight() != height)
        return Picture();
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    image->setPixels(bgra.data());
    page->render(status, image, width, height);
    image->setPixels(nullptr);
    if (status != FSPDFWrapper::PDF_SUCCESS) return Picture();
    return pictureOfBgra(bgra, width, height);
}

}  // namespace folimor_test
