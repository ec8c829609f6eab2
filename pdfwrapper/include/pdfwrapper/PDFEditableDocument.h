// Documents opened for editing: page deletion, page import, text export and
// bookmarks, and the creators of editable and new documents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfwrapper/Export.h"
#include "pdfwrapper/PDFBookmark.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

class FSPDFWRAPPER_API IEditablePDFDocument : public IPDFDocument {
 public:
  ~IEditablePDFDocument() override;
  // Appends the text of every page, in page order, to TARGET.
  virtual PDFError exportText(const std::string& target, const std::string& tempFolder) = 0;
  // Reads the outline; actions of types not listed are skipped.
  virtual PDFError getBookmarks(const std::vector<BookmarkActionType>& types,
                                std::shared_ptr<IPDFBookmark>& root) = 0;
  virtual PDFError deletePage(uint32_t index) = 0;
  virtual PDFError deletePages(uint32_t first, uint32_t last) = 0;
  // Copies the pages of RANGE from SOURCE in before page INDEX.
  virtual PDFError importPages(const std::shared_ptr<IPDFDocument>& source, const PDFPageRange& range,
                               uint32_t index) = 0;
  // Replaces the outline by the children of ROOT.
  virtual PDFError updateBookmarks(const std::shared_ptr<IPDFBookmark>& root) = 0;
};

FSPDFWRAPPER_API PDFError createEditablePDFDocument(const std::string& path,
                                                    std::shared_ptr<IEditablePDFDocument>& document);
FSPDFWRAPPER_API PDFError createEditablePDFDocument(const std::shared_ptr<SimpleInputStream>& stream,
                                                    std::shared_ptr<IEditablePDFDocument>& document);
// Writes an empty PDF to PATH and opens it for editing.
FSPDFWRAPPER_API PDFError createNewPDFDocument(const std::string& path,
                                               std::shared_ptr<IEditablePDFDocument>& document);

}  // namespace FSPDFWrapper
