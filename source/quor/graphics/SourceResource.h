// What an image keeps alive of the thing it was made from. A page of a PDF document is one:
// it holds its document, so an image of the page keeps the page and the document open.
#ifndef QUOR_GRAPHICS_SOURCERESOURCE_H
#define QUOR_GRAPHICS_SOURCERESOURCE_H

#include <cstdint>
#include <memory>
#include <utility>

namespace quor {

class PDFDoc;

// The source kind images record it under (__AbstractImage::setSource).
constexpr int32_t kSourceResourceKind = 0;

class CSourceResource {
public:
    explicit CSourceResource(std::shared_ptr<PDFDoc> document = nullptr) : m_document(std::move(document)) {}
    const std::shared_ptr<PDFDoc> &getDocument() const { return m_document; }

protected:
    ~CSourceResource() = default;

private:
    std::shared_ptr<PDFDoc> m_document;
};

}  // namespace quor

#endif
