// PDF documents: opened from a path or an input stream, pages handed out
// through a page cache that several threads may use at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdfwrapper/Export.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

// Declares the document interface and the functions that create one behind a shared pointer. A
// document is opened from a path or from a SimpleInputStream, and its pages are then fetched by
// index. Creation and page lookup each come in two forms: one returns a PDFError and fills a
// reference, the other returns the pointer itself and so has no room for a status.
class IPDFPage;

// The kit's import call takes pairs of first page and page count instead, so a range must be
// converted on the way there.
struct PDFPageRange {
  int32_t first;
  int32_t last;
};

class FSPDFWRAPPER_API SimpleInputStream {
 public:
  virtual ~SimpleInputStream();
  virtual bool isOpen() = 0;
  virtual int64_t tell() = 0;
  // Sizes are 64-bit here, but the kit's file handler reports its size as uint32_t, which cannot
  // express 4 GiB or more.
  virtual int64_t size() = 0;
  virtual bool seek(int64_t offset) = 0;
  virtual uint32_t read(void* buffer, uint32_t count) = 0;
};

class FSPDFWRAPPER_API IPDFDocument {
 public:
  virtual ~IPDFDocument();
  virtual PDFError getPageCount(int32_t& count) = 0;
  virtual int32_t countPages() = 0;
  virtual PDFError save(const std::string& path) = 0;
  virtual PDFError getStatus() = 0;
  // The kit's page lookup takes an int32_t, so an index above 2147483647 has no kit counterpart.
  virtual PDFError getPage(uint32_t index, std::shared_ptr<IPDFPage>& page) = 0;
  virtual std::shared_ptr<IPDFPage> getPage(uint32_t index) = 0;
};

FSPDFWRAPPER_API std::shared_ptr<IPDFDocument> createPDFDocument(const std::string& path);
FSPDFWRAPPER_API std::shared_ptr<IPDFDocument> createPDFDocument(const std::shared_ptr<SimpleInputStream>& stream);
FSPDFWRAPPER_API PDFError createPDFDocument(const std::string& path, std::shared_ptr<IPDFDocument>& document);
FSPDFWRAPPER_API PDFError createPDFDocument(const std::shared_ptr<SimpleInputStream>& stream,
                                            std::shared_ptr<IPDFDocument>& document);

}  // namespace FSPDFWrapper
