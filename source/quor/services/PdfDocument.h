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
    // The page at the scale into a new image of width x height pixels (0: the page's size
    // at the scale), only the clip's region when it has a width; null when it cannot be made.
    virtual std::shared_ptr<__AbstractImage> render(int32_t width, int32_t height, float scale,
                                                    const Rectangle &clip) = 0;
};

class PdfDocument {
public:
    virtual ~PdfDocument() {}
    // The document was read.
    virtual bool isValid() const = 0;
    // Empty when the document has no page of the index.
    virtual std::shared_ptr<PdfPage> getPage(int32_t index) = 0;
};

}  // namespace quor

#endif
