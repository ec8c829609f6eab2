// The PDF side of the page-rendering stand-in: a stored PDF opened from its bytes, and one
// page of it drawn into an image through the PDF access layer.
#ifndef QUORDOC_PAGERENDERPDF_H
#define QUORDOC_PAGERENDERPDF_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <QImage>

#include "PageRenderStandIn.h"
#include "Resource.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

namespace quordoc {

struct PageSource::Pdf {
    std::string name;  // the stream name it is stored under
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    // A book's PDF is read when a page of it is first drawn, from this resource, under the
    // lock; loaded tells that the document is there (or will never be).
    std::mutex loading;
    std::atomic<bool> loaded{false};
    quorsdk::SharedPtr<quorsdk::IResource> resource;
};

// A PDF over its bytes; null when the bytes are not a readable PDF.
std::shared_ptr<FSPDFWrapper::IPDFDocument> openPdfBytes(std::string aBytes);

// The page drawn to aWidth x aHeight on white; a null image when it cannot be drawn.
QImage renderPdfPage(const PageSource::Pdf &aPdf, int aPageIndex, int aWidth, int aHeight);

}  // namespace quordoc

#endif
