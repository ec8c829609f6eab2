// The graphics services' faces of PDF documents (services/PdfDocument.h) over the
// PDF-backed pages.
#ifndef QUOR_RENDER_GRAPHICS_SVG_PDFFACES_H
#define QUOR_RENDER_GRAPHICS_SVG_PDFFACES_H

#include <memory>

#include "SharedPtr.h"

namespace quorsdk {
class __ISimpleIStream;
}

namespace quor {

class PdfDocument;

// The PDF in the stream; empty when it cannot be opened. A page index at or past the count
// gives the last page; a page the layer cannot load or render gives none (logged).
std::shared_ptr<PdfDocument> openPdfDocument(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);

}  // namespace quor

#endif
