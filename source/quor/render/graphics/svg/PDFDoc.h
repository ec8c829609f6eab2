// Open PDF documents and their pages as the renderer draws them: a document hands out one
// page object per page index while somebody holds it, and a page renders itself at a scale
// and clip into a new image that keeps the page, and through it the document, alive.
#ifndef QUOR_RENDER_GRAPHICS_SVG_PDFDOC_H
#define QUOR_RENDER_GRAPHICS_SVG_PDFDOC_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "graphics/SourceResource.h"

namespace quor {

class __AbstractImage;
class PDFPage;

class PDFDoc {
public:
    virtual ~PDFDoc() = default;
    // The count taken when the document was opened.
    virtual int32_t getPageCount() { return m_pageCount; }
    // The page of the index (at or past the count: the last page) into `page`; empty when
    // the document has no pages. `self` is this document's own owner, which the page keeps.
    // Calls on one document are serialised.
    virtual void getPage(std::shared_ptr<PDFPage> &page, uint32_t index, const std::shared_ptr<PDFDoc> &self) = 0;
    virtual bool isValid() = 0;

protected:
    int32_t m_pageCount = 0;
    // Page objects by index, held weakly: a page lives while a caller or an image holds it.
    // Kept sparse, since a damaged file may claim any page count.
    std::unordered_map<uint32_t, std::weak_ptr<PDFPage>> m_pages;
    std::mutex m_pagesMutex;
};

class PDFPage : public CSourceResource {
public:
    explicit PDFPage(std::shared_ptr<PDFDoc> document) : CSourceResource(std::move(document)) {}
    virtual ~PDFPage() = default;
    // In PDF points.
    virtual void getSize(float &width, float &height) = 0;
    // The page at the scale into a new image; above scale 1 a clip with a width (x, y,
    // width, height in pixels at the scale) renders only that region. `self` is this
    // page's owner, kept by the image. Empty when no image can be made.
    virtual std::shared_ptr<__AbstractImage> render(float scale, float clipX, float clipY, float clipWidth,
                                                    float clipHeight, const std::shared_ptr<PDFPage> &self) = 0;
};

}  // namespace quor

#endif
