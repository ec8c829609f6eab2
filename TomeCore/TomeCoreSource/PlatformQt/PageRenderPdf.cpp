/*
 * Turns PDF bytes held in memory into a document and draws single pages of it into a QImage.
 * openPdfBytes hands the bytes to the PDF library through a seekable in-memory stream;
 * renderPdfPage later receives the resulting document inside a PageSource::Pdf. Library errors and
 * standard exceptions both end as a null document or a null image, so callers need to test only
 * the result.
 */
#include "PageRenderPdf.h"

#include <algorithm>
#include <cstring>

namespace quordoc {

namespace {

// Reads a PDF from bytes it owns.
class BytesInputStream : public FSPDFWrapper::SimpleInputStream {
public:
    explicit BytesInputStream(std::string aBytes) : fBytes(std::move(aBytes)) {}
    bool isOpen() override { return true; }
    int64_t tell() override { return fPosition; }
    int64_t size() override { return static_cast<int64_t>(fBytes.size()); }
    bool seek(int64_t aOffset) override
    {
        // The end itself is a valid position: with 10 bytes, offset 10 is accepted and 11 refused.
        // This keeps the remainder computed in read from going negative.
        if (aOffset < 0 || aOffset > size()) return false;
        fPosition = aOffset;
        return true;
    }
    uint32_t read(void *aBuffer, uint32_t aCount) override
    {
        const int64_t left = size() - fPosition;
        // At position 8 of 10, a request for 4 bytes yields 2; at the end it yields 0.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(left, aCount));
        if (n) std::memcpy(aBuffer, fBytes.data() + fPosition, n);
        fPosition += n;
        return n;
    }

private:
    std::string fBytes;
    int64_t fPosition = 0;
};

}  // namespace

std::shared_ptr<FSPDFWrapper::IPDFDocument> openPdfBytes(std::string aBytes)
{
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    if (aBytes.empty()) return document;
    try {
        std::shared_ptr<FSPDFWrapper::SimpleInputStream> stream(new BytesInputStream(std::move(aBytes)));
        if (FSPDFWrapper::createPDFDocument(stream, document) != FSPDFWrapper::PDF_SUCCESS) document.reset();
    } catch (const std::exception &) {
        document.reset();
    }
    return document;
}

QImage renderPdfPage(const PageSource::Pdf &aPdf, int aPageIndex, int aWidth, int aHeight)
{
    // A page without a usable number carries index -1, which must stop here before the cast to
    // unsigned below.
    if (!aPdf.document || aPageIndex < 0 || aWidth <= 0 || aHeight <= 0) return QImage();
    try {
        int32_t count = 0;
        if (aPdf.document->getPageCount(count) != FSPDFWrapper::PDF_SUCCESS || aPageIndex >= count) return QImage();
        std::shared_ptr<FSPDFWrapper::IPDFPage> page;
        if (aPdf.document->getPage(static_cast<uint32_t>(aPageIndex), page) != FSPDFWrapper::PDF_SUCCESS || !page)
            return QImage();
        FSPDFWrapper::PageRenderOptions options;
        options.targetWidth = aWidth;
        options.targetHeight = aHeight;
        FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
        std::shared_ptr<FSPDFWrapper::IRenderedPageImage> rendered;
        page->createRenderedPageImage(status, options, rendered);
        // The size must match exactly, because the drawing goes into a buffer allocated for aWidth
        // x aHeight.
        if (status != FSPDFWrapper::PDF_SUCCESS || !rendered || rendered->getWidth() != aWidth ||
            rendered->getHeight() != aHeight)
            return QImage();
        // The layer writes B, G, R, A bytes: ARGB32 words on this machine.
        QImage image(aWidth, aHeight, QImage::Format_ARGB32);
        if (image.isNull() || image.bytesPerLine() != aWidth * 4) return QImage();
        rendered->setPixels(image.bits());
        page->render(status, rendered, aWidth, aHeight);
        // The pixels belong to image, so the rendered object has to let go of them before image is
        // returned.
        rendered->setPixels(nullptr);
        return status == FSPDFWrapper::PDF_SUCCESS ? image : QImage();
    } catch (const std::exception &) {
        return QImage();
    }
}

}  // namespace quordoc
