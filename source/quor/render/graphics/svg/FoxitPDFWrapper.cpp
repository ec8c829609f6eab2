/*
 * Opens a PDF from an SDK stream and turns its pages into images. FPInputStream feeds the stream's
 * bytes to the access layer, FoxitPDFDoc opens the layer's document on it and caches pages, and
 * FoxitPDFPage renders a page into a bitmap that the graphics services make an image of.
 * openPdfDocument is the way in: it wraps a valid document in a face whose pages are faces too.
 * Ownership runs from page to document, while the document refers back to its pages weakly.
 * Failures inside the faces end as a log entry and a null result.
 */
#include "render/graphics/svg/FoxitPDFWrapper.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <exception>
#include <new>

#include "SDKLog.h"
#include "SimpleIStream.h"
#include "gfx/Bitmap.h"
#include "pdfwrapper/PDFPage.h"
#include "render/graphics/svg/PdfFaces.h"
#include "services/PdfDocument.h"
#include "services/Services.h"

namespace quor {
namespace {

const char *const kSource = "render\\graphics\\svg\\FoxitPDFWrapper";
const char *const kLogError = "ERROR:";
const char *const kLogInfo = "INFO:";

// Nearest integer, halves away from zero; false when not finite or outside 32 bits.
bool roundToInt(double value, int32_t &out)
{
    if (!std::isfinite(value)) return false;
    double rounded = std::round(value);
    // The check must come before the cast, since converting an out-of-range double to an integer
    // is undefined. Both limits are exact as doubles, so the comparison loses nothing. On failure
    // `out` keeps its earlier value.
    if (rounded < INT32_MIN || rounded > INT32_MAX) return false;
    out = static_cast<int32_t>(rounded);
    return true;
}

// Toward zero; false when not finite or outside 32 bits.
bool truncateToInt(double value, int32_t &out)
{
    if (!std::isfinite(value)) return false;
    double truncated = std::trunc(value);
    if (truncated < INT32_MIN || truncated > INT32_MAX) return false;
    out = static_cast<int32_t>(truncated);
    return true;
}

// Callers pass their own __LINE__, so the entry names the place that failed and not this helper.
void logError(int line, const char *message) { quorsdk::sdkLog(0, kSource, line, "%s:%s\r", kLogError, message); }

class PdfPageFace : public PdfPage {
public:
    explicit PdfPageFace(std::shared_ptr<PDFPage> page) : m_page(std::move(page)) {}
    // The clip decides the region; width and height repeat its size.
    std::shared_ptr<__AbstractImage> render(int32_t, int32_t, float scale, const Rectangle &clip) override
    {
        // The page goes in as its own owner so that the finished image can hold it as its source.
        return m_page->render(scale, clip.x, clip.y, clip.width, clip.height, m_page);
    }

private:
    // A strong reference: the document's cache holds pages weakly, so this is what keeps the page
    // alive between renders.
    std::shared_ptr<PDFPage> m_page;
};

class PdfDocumentFace : public PdfDocument {
public:
    explicit PdfDocumentFace(std::shared_ptr<PDFDoc> document) : m_document(std::move(document)) {}
    bool isValid() const override { return m_document->isValid(); }
    std::shared_ptr<PdfPage> getPage(int32_t index) override
    {
        try {
            std::shared_ptr<PDFPage> page;
            // A negative index wraps to a huge unsigned one, -1 to 4294967295, which
            // FoxitPDFDoc::getPage clamps to the last page. The document is passed as its own
            // owner because each page made must keep it alive.
            m_document->getPage(page, static_cast<uint32_t>(index), m_document);
            if (!page) return nullptr;
            return std::make_shared<PdfPageFace>(std::move(page));
        } catch (const std::exception &e) {
            logError(__LINE__, e.what());
            return nullptr;
        }
    }

private:
    std::shared_ptr<PDFDoc> m_document;
};

}  // namespace

// ---- Input stream ---------------------------------------------------------------

FPInputStream::FPInputStream(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream) : m_stream(stream)
{
    // Positions count from the stream's own start, and reading begins wherever the caller left the
    // stream, not necessarily at 0.
    if (m_stream) m_position = m_stream->tell();
}

FPInputStream::~FPInputStream() = default;

bool FPInputStream::isOpen() { return m_stream && m_stream->isValid(); }

int64_t FPInputStream::tell()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // The reader's logical position; with read-ahead on, the stream itself usually stands further
    // along.
    return m_stream ? m_position : 0;
}

int64_t FPInputStream::size() { return m_stream ? m_stream->getSize() : 0; }

bool FPInputStream::seek(int64_t offset)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // A refused seek leaves the position unchanged. The window is kept, so going back within it
    // needs no new read from the stream.
    if (!m_stream || !m_stream->seek(offset)) return false;
    m_position = offset;
    return true;
}

void FPInputStream::setReadAhead(bool on)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_readAhead = on;
    // Swapping with an empty vector frees the memory, which clear() would keep.
    if (!on) std::vector<unsigned char>().swap(m_window);
}

// The caller holds the mutex and has checked that there is a stream. It leaves m_position alone;
// read() advances that.
uint32_t FPInputStream::readFromStream(int64_t position, unsigned char *buffer, uint32_t count)
{
    if (!m_stream->seek(position)) return 0;
    uint32_t done = 0;
    while (done < count) {
        int piece = static_cast<int>(std::min<uint32_t>(count - done, INT_MAX));
        int got = m_stream->read(buffer + done, piece);
        // An error or the end of the stream stops the loop, and the bytes already gathered still
        // count.
        if (got <= 0) break;
        done += static_cast<uint32_t>(std::min(got, piece));
        // A short piece is taken as the end of the data, so no further read is tried.
        if (got < piece) break;
    }
    return done;
}

uint32_t FPInputStream::read(void *buffer, uint32_t count)
{
    if (!m_stream || !buffer) return 0;
    std::lock_guard<std::mutex> hold(m_mutex);
    unsigned char *out = static_cast<unsigned char *>(buffer);
    // A request as large as the window gains nothing from it and goes straight to the caller's
    // buffer.
    if (!m_readAhead || count >= kWindowSize) {
        uint32_t done = readFromStream(m_position, out, count);
        m_position += done;
        return done;
    }
    const int64_t windowEnd = m_windowStart + static_cast<int64_t>(m_window.size());
    // The window must hold the whole request, or it is refilled from the current position. With a
    // full window at 0, reading 100 bytes at 65500 would end at 65600, past 65536, so the window
    // moves to start at 65500.
    if (m_position < m_windowStart || m_position + count > windowEnd) {
        m_window.resize(kWindowSize);
        // Shrinks the window to what really arrived, so near the end of the file the count below
        // falls short, down to 0 at the end itself.
        m_window.resize(readFromStream(m_position, m_window.data(), kWindowSize));
        m_windowStart = m_position;
    }
    const uint64_t offset = static_cast<uint64_t>(m_position - m_windowStart);
    const uint32_t done = static_cast<uint32_t>(std::min<uint64_t>(count, m_window.size() - offset));
    std::memcpy(out, m_window.data() + offset, done);
    m_position += done;
    return done;
}

// ---- Document -------------------------------------------------------------------

FoxitPDFDoc::FoxitPDFDoc(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
    : m_input(std::make_shared<FPInputStream>(stream))
{
    try {
        // The open walks every page's object: it reads ahead; the pages later read their own.
        m_input->setReadAhead(true);
        m_document = FSPDFWrapper::createPDFDocument(m_input);
        int32_t count = 0;
        if (m_document && m_document->getPageCount(count) == FSPDFWrapper::PDF_SUCCESS && count > 0)
            m_pageCount = count;
        m_input->setReadAhead(false);
    } catch (const std::exception &e) {
        // The layer could not start: no document.
        logError(__LINE__, e.what());
        m_document.reset();
        m_pageCount = 0;
    }
}

FoxitPDFDoc::~FoxitPDFDoc()
{
    quorsdk::sdkLog(0, kSource, __LINE__, "%s:%s\n\r", kLogInfo, "Doc Deleted");
    m_input.reset();
    m_document.reset();
    m_pages.clear();
}

int32_t FoxitPDFDoc::getPageCount()
{
    if (!m_document) return 0;
    try {
        // Asks the layer each time, whereas getPage clamps against m_pageCount, fixed at opening.
        return m_document->countPages();
    } catch (const std::exception &) {
        return 0;
    }
}

bool FoxitPDFDoc::isValid() { return m_document && m_document->getStatus() == FSPDFWrapper::PDF_SUCCESS; }

void FoxitPDFDoc::getPage(std::shared_ptr<PDFPage> &page, uint32_t index, const std::shared_ptr<PDFDoc> &self)
{
    page.reset();
    // Held from lookup to insertion, so two threads asking for the same page share one object and
    // its render lock.
    std::lock_guard<std::mutex> lock(m_pagesMutex);
    uint32_t count = static_cast<uint32_t>(m_pageCount);
    if (count == 0 || !m_document) {
        quorsdk::sdkLog(0, kSource, __LINE__, "%s:Wrong PDF Index:%d\r", kLogError, -1);
        return;
    }
    // A page keeps its document open; only an owner of this very document will do.
    if (self.get() != this) {
        logError(__LINE__, "A page asked for without its document's owner");
        return;
    }
    if (index >= count) index = count - 1;
    auto found = m_pages.find(index);
    if (found != m_pages.end()) {
        // An entry whose page has since been released fails to lock and is replaced below.
        if (std::shared_ptr<PDFPage> live = found->second.lock()) {
            page = std::move(live);
            return;
        }
    }
    // The layer may throw here, before the cache is touched.
    std::shared_ptr<FSPDFWrapper::IPDFPage> layerPage = m_document->getPage(index);
    auto made = std::make_shared<FoxitPDFPage>(layerPage, self);
    m_pages[index] = made;
    page = std::move(made);
}

// ---- Page -----------------------------------------------------------------------

FoxitPDFPage::FoxitPDFPage(const std::shared_ptr<FSPDFWrapper::IPDFPage> &page, const std::shared_ptr<PDFDoc> &document)
    : PDFPage(document), m_page(page)
{
    // Without a layer page the size stays 0 by 0, and render() logs and returns null.
    if (!m_page) return;
    FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
    m_page->parse(status);  // a page that does not parse fails when it renders
    m_page->getSize(m_width, m_height);
}

FoxitPDFPage::~FoxitPDFPage() = default;

void FoxitPDFPage::getSize(float &width, float &height)
{
    width = m_width;
    height = m_height;
}

std::shared_ptr<__AbstractImage> FoxitPDFPage::render(float scale, float clipX, float clipY, float clipWidth,
                                                      float clipHeight, const std::shared_ptr<PDFPage> &self)
{
    std::lock_guard<std::mutex> lock(m_renderMutex);
    const double s = scale;
    int32_t width = 0, height = 0, x = 0, y = 0;
    bool sized = m_page && std::isfinite(s) && s > 0 && roundToInt(m_width * s, width) &&
                 roundToInt(m_height * s, height);
    // The clip is in scaled pixels and counts only above scale 1; otherwise the whole page is
    // rendered. At scale 2, a clip at (101.7, 50.2) of 300.4 by 200.5 becomes x 101, y 50, width
    // 300, height 201.
    if (sized && clipWidth != 0 && s > 1) {
        sized = roundToInt(clipWidth, width) && roundToInt(clipHeight, height) && truncateToInt(clipX, x) &&
                truncateToInt(clipY, y);
    }
    if (!sized) {
        logError(__LINE__, "Unable to get the page");
        return nullptr;
    }
    try {
        FSPDFWrapper::PageRenderOptions request;
        request.scale = scale;
        // Back to page units after rounding, so the request matches whole pixels: the example
        // above gives 50.5, 25, 150 and 100.5.
        request.clipX = static_cast<float>(x / s);
        request.clipY = static_cast<float>(y / s);
        request.clipWidth = static_cast<float>(width / s);
        request.clipHeight = static_cast<float>(height / s);
        request.bitmapFormat = 1;  // premultiplied B, G, R, A, as the bitmap holds them
        FSPDFWrapper::PDFError status = FSPDFWrapper::PDF_SUCCESS;
        std::shared_ptr<FSPDFWrapper::IRenderedPageImage> rendered;
        m_page->createRenderedPageImage(status, request, rendered);
        if (status != FSPDFWrapper::PDF_SUCCESS || !rendered) {
            logError(__LINE__, "Unable to get the page");
            return nullptr;
        }
        gfx::Bitmap bitmap;
        int32_t pixelWidth = rendered->getWidth(), pixelHeight = rendered->getHeight();
        // setPixels takes only a pointer and no row length, so the rows must be packed at exactly
        // four bytes a pixel.
        if (pixelWidth <= 0 || pixelHeight <= 0 ||
            !bitmap.setConfig(gfx::PixelConfig::BGRA8888, pixelWidth, pixelHeight) || !bitmap.tryAllocPixels() ||
            bitmap.rowBytes() != static_cast<size_t>(pixelWidth) * 4) {
            logError(__LINE__, "Unable to allocate the page's pixels");
            return nullptr;
        }
        rendered->setPixels(static_cast<uint8_t *>(bitmap.getPixels()));
        m_page->render(status, rendered);
        // The layer only borrows the bitmap's memory, and its image lets go of it before the
        // bitmap is passed on.
        rendered->setPixels(nullptr);
        rendered.reset();
        // A failed render leaves the pixels unfinished: no image.
        if (status != FSPDFWrapper::PDF_SUCCESS) {
            logError(__LINE__, "Unable to render the page");
            return nullptr;
        }
        std::shared_ptr<CSourceResource> source;
        // The image gets a source only when `self` owns this very page; otherwise it is made
        // without one.
        if (self.get() == this) source = self;
        // The size given is that of the whole scaled page, even when the bitmap holds just a clip:
        // 1224 by 1584 for a 612 by 792 page at scale 2.
        return services().graphics->createImageFromBitmap(bitmap, static_cast<float>(m_width * s),
                                                          static_cast<float>(m_height * s), source);
    } catch (const std::exception &e) {
        logError(__LINE__, e.what());
        return nullptr;
    }
}

// ---- Faces ----------------------------------------------------------------------

std::shared_ptr<PdfDocument> openPdfDocument(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    if (!stream) return nullptr;
    try {
        auto document = std::make_shared<FoxitPDFDoc>(stream);
        if (!document->isValid()) return nullptr;
        return std::make_shared<PdfDocumentFace>(std::move(document));
    } catch (const std::bad_alloc &) {
        // Failures while opening are caught in the constructor and show as an invalid document;
        // this covers allocating the objects themselves.
        return nullptr;
    }
}

}  // namespace quor
