// PDF documents and pages over the PDF access layer (FSPDFWrapper), which reads the PDF's
// bytes from a document-SDK input stream, and the faces the graphics services hand out.
// Diagnostics go to the SDK log.
#ifndef QUOR_RENDER_GRAPHICS_SVG_FOXITPDFWRAPPER_H
#define QUOR_RENDER_GRAPHICS_SVG_FOXITPDFWRAPPER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "SharedPtr.h"
#include "pdfwrapper/PDFDocument.h"
#include "render/graphics/svg/PDFDoc.h"

namespace FSPDFWrapper {
class IPDFPage;
}

namespace quorsdk {
class __ISimpleIStream;
}

namespace quor {

// The layer's input over an SDK stream; without a stream every operation answers 0 or
// false, so the layer sees an empty, unreadable file.
class FPInputStream : public FSPDFWrapper::SimpleInputStream {
public:
    explicit FPInputStream(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);
    ~FPInputStream() override;

    bool isOpen() override;
    int64_t tell() override;
    int64_t size() override;
    bool seek(int64_t offset) override;
    // The count read. With read-ahead on, reads shorter than the window are served from a
    // window read ahead of them: opening a PDF, the layer reads every page's object in
    // small blocks, and a path stream opens its file for each read.
    uint32_t read(void *buffer, uint32_t count) override;
    // Off (the default) drops the window: every read reaches the stream.
    void setReadAhead(bool on);

    static const uint32_t kWindowSize = 64 * 1024;

private:
    // Reads at position straight from the stream, in pieces it takes.
    uint32_t readFromStream(int64_t position, unsigned char *buffer, uint32_t count);

    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> m_stream;
    std::mutex m_mutex;
    int64_t m_position = 0;
    std::vector<unsigned char> m_window;
    int64_t m_windowStart = 0;
    bool m_readAhead = false;
};

class FoxitPDFDoc : public PDFDoc {
public:
    // Opens the PDF in the stream; a file the layer cannot load leaves the document
    // invalid with no pages.
    explicit FoxitPDFDoc(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);
    ~FoxitPDFDoc() override;

    // The layer's live count; 0 without a document or when the layer fails.
    int32_t getPageCount() override;
    // Throws the layer's exception (FoxitWrapperException) when the layer cannot load the
    // page; the cache entry is then left as it was.
    void getPage(std::shared_ptr<PDFPage> &page, uint32_t index, const std::shared_ptr<PDFDoc> &self) override;
    bool isValid() override;

private:
    std::shared_ptr<FPInputStream> m_input;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> m_document;
};

class FoxitPDFPage : public PDFPage {
public:
    // Parses the layer's page and reads its size once.
    FoxitPDFPage(const std::shared_ptr<FSPDFWrapper::IPDFPage> &page, const std::shared_ptr<PDFDoc> &document);
    ~FoxitPDFPage() override;

    void getSize(float &width, float &height) override;
    // Renders of one page are serialised. No image when the scale is not a positive finite
    // number, the clip or page size does not fit the layer's bitmaps, the pixels cannot be
    // allocated or the layer fails to render (each logged).
    std::shared_ptr<__AbstractImage> render(float scale, float clipX, float clipY, float clipWidth,
                                            float clipHeight, const std::shared_ptr<PDFPage> &self) override;

private:
    std::shared_ptr<FSPDFWrapper::IPDFPage> m_page;
    float m_width = 0;
    float m_height = 0;
    std::mutex m_renderMutex;
};

}  // namespace quor

#endif
