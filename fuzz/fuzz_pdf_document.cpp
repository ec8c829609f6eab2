// A PDF over any bytes, through the public classes of the PDF access layer as the program
// uses them: opened from its path as the conversion does (pages counted, each page measured:
// size, boxes, rotation), and from a stream over the bytes as the page renderer does (page
// 0 parsed and rendered into a small bitmap). Failures come back as codes or as the layer's
// exception; nothing may crash, leak or write outside the bitmap.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFError.h"
#include "pdfwrapper/PDFPage.h"

#include "FuzzCheck.h"
#include "FuzzFiles.h"

namespace {

using namespace FSPDFWrapper;

// The longer side of the rendered bitmap, in pixels.
const int kRenderSide = 48;
// Pages measured at most.
const int32_t kMeasuredPages = 32;

class BytesStream : public SimpleInputStream {
public:
    BytesStream(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool isOpen() override { return true; }
    int64_t tell() override { return m_position; }
    int64_t size() override { return static_cast<int64_t>(m_size); }
    bool seek(int64_t offset) override
    {
        if (offset < 0 || offset > size()) return false;
        m_position = offset;
        return true;
    }
    uint32_t read(void *buffer, uint32_t count) override
    {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(size() - m_position, count));
        if (n) std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        return n;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    int64_t m_position = 0;
};

fuzz::MemoryFile *g_file = nullptr;

void measure(IPDFPage &page)
{
    float width = -1, height = -1;
    page.getSize(width, height);
    try {
        page.getRotation();
        for (PDFPageBoxType type : {PDF_BOX_MEDIA, PDF_BOX_CROP, PDF_BOX_TRIM, PDF_BOX_ART, PDF_BOX_BLEED}) {
            float left = 0, top = 0, right = 0, bottom = 0;
            page.getBox(left, top, right, bottom, type);
        }
    } catch (const FoxitWrapperException &) {
    }
}

// Page 0 into a bitmap whose longer side is kRenderSide, with a guard band after it that
// the renderer must leave alone.
void renderFirstPage(IPDFDocument &document)
{
    std::shared_ptr<IPDFPage> page;
    if (document.getPage(0, page) != PDF_SUCCESS || !page) return;
    float width = 0, height = 0;
    page->getSize(width, height);
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return;
    const float scale = kRenderSide / std::max(width, height);
    PageRenderOptions options;
    options.targetWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    options.targetHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    PDFError status = PDF_UNKNOWN_ERROR;
    std::shared_ptr<IRenderedPageImage> image;
    page->createRenderedPageImage(status, options, image);
    if (status != PDF_SUCCESS || !image) return;
    FUZZ_CHECK(image->getWidth() == options.targetWidth && image->getHeight() == options.targetHeight);
    const size_t bytes = static_cast<size_t>(options.targetWidth) * static_cast<size_t>(options.targetHeight) * 4;
    const size_t guard = 64;
    std::vector<uint8_t> pixels(bytes + guard, 0xA5);
    image->setPixels(pixels.data());
    page->render(status, image, options.targetWidth, options.targetHeight);
    image->setPixels(nullptr);
    for (size_t i = bytes; i < pixels.size(); ++i) FUZZ_CHECK(pixels[i] == 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_file = new fuzz::MemoryFile();
    initializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_file->write(data, size);
    int32_t fromPath = -1;
    std::shared_ptr<IPDFDocument> document;
    if (createPDFDocument(g_file->path(), document) == PDF_SUCCESS && document &&
        document->getPageCount(fromPath) == PDF_SUCCESS) {
        FUZZ_CHECK(fromPath >= 0);
        for (int32_t i = 0; i < std::min(fromPath, kMeasuredPages); ++i) {
            std::shared_ptr<IPDFPage> page;
            if (document->getPage(static_cast<uint32_t>(i), page) == PDF_SUCCESS && page) measure(*page);
        }
        std::shared_ptr<IPDFPage> beyond;
        FUZZ_CHECK(document->getPage(static_cast<uint32_t>(fromPath), beyond) != PDF_SUCCESS && !beyond);
    }
    document.reset();

    std::shared_ptr<SimpleInputStream> stream(new BytesStream(data, size));
    int32_t fromStream = -1;
    if (createPDFDocument(stream, document) == PDF_SUCCESS && document &&
        document->getPageCount(fromStream) == PDF_SUCCESS) {
        // The same bytes read through either entry give the same pages.
        if (fromPath >= 0) FUZZ_CHECK(fromStream == fromPath);
        if (fromStream > 0) renderFirstPage(*document);
    }
    return 0;
}
