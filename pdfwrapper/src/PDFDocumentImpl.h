// Document and page-cache classes behind IPDFDocument.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "PDFKit.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFEditableDocument.h"
#include "pdfwrapper/PDFPage.h"

namespace FSPDFWrapper {

class PDFPage;

// One page-cache entry: owns the kit page of its index while a PDFPage made
// from it is alive (and until the next request or that page's end).
class PDFPageWrapper : public std::enable_shared_from_this<PDFPageWrapper> {
 public:
  PDFPageWrapper(FSCRT_DOCUMENT document, uint32_t index);
  ~PDFPageWrapper();
  PDFPageWrapper(const PDFPageWrapper&) = delete;
  PDFPageWrapper& operator=(const PDFPageWrapper&) = delete;

  PDFError getPage(std::shared_ptr<IPDFPage>& page);
  // Takes releaseLock_ itself, so it must not be called with that lock held.
  void releaseIdleKitPage();

 private:
  PDFError createPage(std::shared_ptr<PDFPage>& page);
  // For callers already holding releaseLock_; the mutex is not recursive.
  void releaseIdleKitPageLocked();

  FSCRT_DOCUMENT document_;
  uint32_t index_;
  // Null before the first successful createPage and again once the page has been cleared.
  FSCRT_PAGE kitPage_ = nullptr;
  // Held for a whole getPage call and taken before releaseLock_; keep that order to avoid a
  // deadlock.
  std::shared_mutex creationLock_;
  // Guards kitPage_. live_ is written with both locks held, so holding either one is enough to
  // read it.
  std::shared_mutex releaseLock_;
  // Weak because the page holds its entry; a strong pointer back would keep both alive for good.
  std::weak_ptr<PDFPage> live_;
};

class PDFDocument : public IEditablePDFDocument {
 public:
  // Empty tag that selects the constructor for a new document.
  struct EmptyDocument {};

  PDFDocument(const std::string& path, bool pageCache);
  PDFDocument(const std::shared_ptr<SimpleInputStream>& stream, bool pageCache);
  // A new document without pages, in memory only (page cache off).
  explicit PDFDocument(EmptyDocument);
  ~PDFDocument() override;
  // A copy would close the same kit handles a second time.
  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;

  PDFError getPageCount(int32_t& count) override;
  int32_t countPages() override;
  PDFError save(const std::string& path) override;
  PDFError getStatus() override { return status_; }
  PDFError getPage(uint32_t index, std::shared_ptr<IPDFPage>& page) override;
  std::shared_ptr<IPDFPage> getPage(uint32_t index) override;

  PDFError exportText(const std::string& target, const std::string& tempFolder) override;
  PDFError getBookmarks(const std::vector<BookmarkActionType>& types, std::shared_ptr<IPDFBookmark>& root) override;
  PDFError deletePage(uint32_t index) override;
  PDFError deletePages(uint32_t first, uint32_t last) override;
  PDFError importPages(const std::shared_ptr<IPDFDocument>& source, const PDFPageRange& range,
                       uint32_t index) override;
  PDFError updateBookmarks(const std::shared_ptr<IPDFBookmark>& root) override;

  PDFError validatePageIndex(uint32_t index);
  PDFError validatePageRange(const PDFPageRange& range);

 private:
  void load();
  void forgetCachedPages();
  PDFError removeAllBookmarks();

  // Filled in by the stream constructor alone; it must outlive file_, whose callbacks it holds.
  FSCRT_FILEHANDLER handler_{};
  FSCRT_FILE file_ = nullptr;
  FSCRT_DOCUMENT document_ = nullptr;
  PDFError status_ = PDF_SUCCESS;
  bool pageCache_;
  // Keyed by page index, so an edit that shifts pages makes the keys stale and must call
  // forgetCachedPages.
  std::map<uint32_t, std::shared_ptr<PDFPageWrapper>> cache_;
  // Guards the map, not the entries, which have their own locks.
  std::shared_mutex cacheLock_;
};

}  // namespace FSPDFWrapper
