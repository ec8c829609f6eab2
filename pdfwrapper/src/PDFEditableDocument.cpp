// Editing operations of PDFDocument: new documents, page deletion, page
// import and text export, and the creators of editable documents.
#include <cstdint>

#include "PDFDocumentImpl.h"
#include "pdfwrapper/PDFTextPage.h"

namespace FSPDFWrapper {

IEditablePDFDocument::~IEditablePDFDocument() = default;

PDFDocument::PDFDocument(EmptyDocument) : pageCache_(false) {
  initializeLibrary();
  FS_RESULT r = FSPDF_Doc_Create(&document_);
  // Success without a document counts as a kit error too, and a document that came with an error
  // is closed here, so document_ is non-null only when status_ is success.
  if (r < 0 || !document_) {
    status_ = r < 0 ? toPDFError(r) : PDF_SDK_ERROR;
    if (document_) {
      FSPDF_Doc_Cleanup(document_);
      FSPDF_Doc_Close(document_);
      document_ = nullptr;
    }
  }
}

PDFError PDFDocument::validatePageRange(const PDFPageRange& range) {
  int32_t count = 0;
  if (getPageCount(count) != PDF_SUCCESS)
    return PDF_INVALID_ARGUMENT;
  // Negative bounds turn into huge unsigned values: -1 becomes 4294967295. A negative LAST
  // therefore fails against the count, and a negative FIRST exceeds any LAST that passed. An empty
  // document has no valid range.
  uint32_t first = static_cast<uint32_t>(range.first);
  uint32_t last = static_cast<uint32_t>(range.last);
  if (last >= static_cast<uint32_t>(count) || first > last)
    return PDF_INVALID_ARGUMENT;
  return PDF_SUCCESS;
}

// Exports page by page to the same target and stops at the first failure; a document without pages
// succeeds without exporting anything.
PDFError PDFDocument::exportText(const std::string& target, const std::string& tempFolder) {
  if (status_ != PDF_SUCCESS)
    return status_;
  try {
    int32_t count = countPages();
    for (int32_t i = 0; i < count; ++i) {
      // This getPage form throws when the page cannot be had, so a failure lands in the handler
      // below as a code.
      std::shared_ptr<IPDFTextPage> text = getPage(static_cast<uint32_t>(i))->getTextPage();
      PDFError status = PDF_SUCCESS;
      text->exportText(status, target, tempFolder);
      if (status != PDF_SUCCESS)
        return status;
    }
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  return PDF_SUCCESS;
}

PDFError PDFDocument::deletePage(uint32_t index) {
  if (status_ != PDF_SUCCESS)
    return status_;
  FSCRT_PAGE page = nullptr;
  if (FSPDF_Doc_GetPage(document_, static_cast<int32_t>(index), &page) != 0)
    return PDF_SDK_ERROR;
  if (!page)
    return PDF_WRAPPER_ERROR;
  FS_RESULT r = FSPDF_Page_Delete(page);  // gives the page handle back either way
  // Done even when the deletion failed, so no later request is answered from entries made before
  // the attempt.
  forgetCachedPages();
  return r != 0 ? PDF_SDK_ERROR : PDF_SUCCESS;
}

void PDFDocument::forgetCachedPages() {
  // Cache entries are kept by page index, which an edit moves. Pages still
  // held keep their own entries alive.
  if (!pageCache_)
    return;
  std::unique_lock<std::shared_mutex> lock(cacheLock_);
  cache_.clear();
}

PDFError PDFDocument::deletePages(uint32_t first, uint32_t last) {
  if (status_ != PDF_SUCCESS)
    return status_;
  PDFError code = validatePageRange(PDFPageRange{static_cast<int32_t>(first), static_cast<int32_t>(last)});
  if (code != PDF_SUCCESS)
    return code;
  // A single page keeps the exact code of deletePage, while the loop below turns each failure into
  // PDF_SDK_ERROR.
  if (first == last)
    return deletePage(first);
  // Each deletion moves the later pages down onto FIRST.
  for (uint32_t n = last - first + 1; n > 0; --n)
    if (deletePage(first) != PDF_SUCCESS)
      return PDF_SDK_ERROR;
  return PDF_SUCCESS;
}

PDFError PDFDocument::importPages(const std::shared_ptr<IPDFDocument>& source, const PDFPageRange& range,
                                  uint32_t index) {
  if (status_ != PDF_SUCCESS)
    return status_;
  int32_t count = 0;
  PDFError code = getPageCount(count);
  if (code != PDF_SUCCESS)
    return code;
  // An index equal to the count appends after the last page. validatePageIndex accepts no index in
  // an empty document, so that case skips it.
  if (count != 0 && index != static_cast<uint32_t>(count) && validatePageIndex(index) != PDF_SUCCESS)
    return PDF_INVALID_ARGUMENT;
  // Computed in 64 bits because 0 to 2147483647 is 2147483648 pages, one more than int32_t can
  // hold.
  int64_t pages = int64_t{range.last} - range.first + 1;
  if (range.first < 0 || pages <= 0)
    return PDF_INVALID_ARGUMENT;
  // The import needs the kit handle of the source, which only a PDFDocument has; a null source or
  // another implementation gives null here.
  auto* from = dynamic_cast<PDFDocument*>(source.get());
  if (!from)
    return PDF_INVALID_ARGUMENT;
  // Also refuses a source that failed to open, since its page count cannot be read. LAST is then
  // below the page count, so the cast of PAGES loses nothing.
  code = from->validatePageRange(range);
  if (code != PDF_SUCCESS)
    return code;
  // The pair is first page and page count, not first and last: pages 2 to 4 become {2, 3}.
  const int32_t ranges[2] = {range.first, static_cast<int32_t>(pages)};
  FSCRT_PROGRESS progress = nullptr;
  if (FSPDF_Doc_StartImportPages(document_, static_cast<int32_t>(index), from->document_, ranges, 2, &progress) !=
      0)
    return PDF_SDK_ERROR;
  FS_RESULT r;
  // One call may leave work over, so it repeats until the kit reports an end or an error.
  do {
    r = FSCRT_Progress_Continue(progress, nullptr);
  } while (r == FSCRT_PROGRESS_TOBECONTINUED);
  FSCRT_Progress_Release(progress);
  // Inserted pages shift the ones after them, and a failed import may have stopped midway, so the
  // cache is dropped in both cases.
  forgetCachedPages();
  return r == FSCRT_PROGRESS_FINISHED ? PDF_SUCCESS : PDF_SDK_ERROR;
}

// ---- Creators ---------------------------------------------------------------------

namespace {

// Shared by the path and stream creators. Unlike createPDFDocument, it hands out a document only
// when opening succeeded; otherwise the pointer stays null.
template <class Source>
PDFError openEditable(const Source& source, std::shared_ptr<IEditablePDFDocument>& document) {
  document.reset();
  try {
    // The page cache is off, so each request fetches its page afresh and an edit leaves no stale
    // entries behind.
    auto made = std::make_shared<PDFDocument>(source, false);
    PDFError status = made->getStatus();
    if (status != PDF_SUCCESS)
      return status;
    document = made;
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  return document ? PDF_SUCCESS : PDF_UNKNOWN_ERROR;
}

}  // namespace

PDFError createEditablePDFDocument(const std::string& path, std::shared_ptr<IEditablePDFDocument>& document) {
  return openEditable(path, document);
}

PDFError createEditablePDFDocument(const std::shared_ptr<SimpleInputStream>& stream,
                                   std::shared_ptr<IEditablePDFDocument>& document) {
  return openEditable(stream, document);
}

PDFError createNewPDFDocument(const std::string& path, std::shared_ptr<IEditablePDFDocument>& document) {
  document.reset();
  try {
    // Lives only inside this block: the in-memory document is saved and closed before the file is
    // opened again.
    PDFDocument empty{PDFDocument::EmptyDocument{}};
    PDFError code = empty.getStatus();
    if (code == PDF_SUCCESS)
      code = empty.save(path);
    if (code != PDF_SUCCESS)
      return code;
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  // The caller gets a document loaded from the saved file, not the in-memory one.
  return openEditable(path, document);
}

}  // namespace FSPDFWrapper
