// The face of an open PDF document as the graphics back-ends use it: pages rendered into
// images. Opened through GraphicsServices::openPdfDocument.
#ifndef QUOR_SERVICES_PDFDOCUMENT_H
#define QUOR_SERVICES_PDFDOCUMENT_H

#include <cstdint>
#include <memory>

#include "render/container/QuorTransform.h"

namespace quor {

class __AbstractImage;

class PdfPage {
public:
    virtual ~PdfPage() {}
    // The page at the scale into a new image; above scale 1 only the clip's region (in
    // pixels at the scale, width x height) when it has a width. Null when it cannot be made.
    virtual std::shared_ptr<__AbstractImage> render(int32_t width, int32_t height, float scale,
                                                    const Rectangle &clip) = 0;
};

class PdfDocument {
public:
    virtual ~PdfDocument() {}
    // The document was read.
    virtual bool isValid() const = 0;
    // An index at or past the page count gives the last page; empty when the document has
    // no pages or the page cannot be loaded.
    virtual std::shared_ptr<PdfPage> getPage(int32_t index) = 0;
};

}  // namespace quor

#endif
