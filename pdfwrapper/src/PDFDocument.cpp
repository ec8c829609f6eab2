/*
 * Opens a PDF from a path or a caller's stream, hands out its pages and saves it through the kit.
 * A constructor records an open failure in status_, which getPageCount, getPage and save check
 * before touching the kit. With the page cache on, getPage finds or adds a PDFPageWrapper for the
 * index, and that entry shares one live PDFPage between callers; with it off, each request builds
 * a new page. Kit errors travel inside as FoxitWrapperException and leave the code-returning
 * methods as PDFError values.
 */
#include "PDFDocumentImpl.h"

#include <filesystem>
#include <limits>
#include <new>

#include "PDFPageImpl.h"

namespace FSPDFWrapper {

SimpleInputStream::~SimpleInputStream() = default;
IPDFDocument::~IPDFDocument() = default;

namespace {

using StreamPtr = std::shared_ptr<SimpleInputStream>;

// Read callbacks of a stream-opened document; nothing may escape into the kit.
void streamRelease(void* clientData) { delete static_cast<StreamPtr*>(clientData); }

// The cast keeps the value because the constructor refused streams whose size does not fit 32
// bits. A throwing size() reads as an empty file.
uint32_t streamSize(void* clientData) {
  try {
    return static_cast<uint32_t>((*static_cast<StreamPtr*>(clientData))->size());
  } catch (...) {
    return 0;
  }
}

// Succeeds only when all COUNT bytes arrive; a closed stream, a failed seek and a short read are
// the same file error to the kit.
FS_RESULT streamRead(void* clientData, uint32_t offset, void* buffer, uint32_t count) {
  try {
    SimpleInputStream& s = **static_cast<StreamPtr*>(clientData);
    if (!s.isOpen() || !s.seek(static_cast<int64_t>(offset)) || s.read(buffer, count) != count)
      return FSCRT_ERR_FILE;
    return FSCRT_ERR_SUCCESS;
  } catch (...) {
    return FSCRT_ERR_FILE;
  }
}

// The source is input only, so writing and truncating are refused, while a flush has nothing to do
// and succeeds.
FS_RESULT streamWrite(void*, uint32_t, const void*, uint32_t) { return FSCRT_ERR_UNSUPPORTED; }
FS_RESULT streamFlush(void*) { return FSCRT_ERR_SUCCESS; }
FS_RESULT streamTruncate(void*, uint32_t) { return FSCRT_ERR_UNSUPPORTED; }

// A new page object over the kit page of INDEX (bound to ENTRY when given):
// 5 when the kit fails, 6 when it hands out no page.
PDFError makePage(FSCRT_DOCUMENT document, uint32_t index, std::shared_ptr<PDFPageWrapper> entry,
                  std::shared_ptr<PDFPage>& page) {
  FSCRT_PAGE kitPage = nullptr;
  if (FSPDF_Doc_GetPage(document, static_cast<int32_t>(index), &kitPage) != 0)
    return PDF_SDK_ERROR;
  if (!kitPage)
    return PDF_WRAPPER_ERROR;
  // Until the PDFPage exists nothing else owns the kit page, so a throwing constructor or
  // allocation must clear it here before the exception goes on.
  try {
    page = entry ? std::make_shared<PDFPage>(kitPage, std::move(entry)) : std::make_shared<PDFPage>(kitPage);
  } catch (...) {
    FSPDF_Page_Clear(kitPage);
    throw;
  }
  return PDF_SUCCESS;
}

}  // namespace

// ---- Page-cache entry ----------------------------------------------------------

PDFPageWrapper::PDFPageWrapper(FSCRT_DOCUMENT document, uint32_t index) : document_(document), index_(index) {}

// Needs no lock: this runs once the cache and the pages have dropped their references, so no other
// thread can still be inside the entry.
PDFPageWrapper::~PDFPageWrapper() {
  if (kitPage_)
    FSPDF_Page_Clear(kitPage_);
}

PDFError PDFPageWrapper::getPage(std::shared_ptr<IPDFPage>& page) {
  // Done before locking: if this was the last reference to a page, that page ends while neither
  // lock of this entry is held.
  page.reset();
  // Makes simultaneous requests take turns: the second one waits, then finds the first one's page
  // through live_ instead of building another.
  std::unique_lock<std::shared_mutex> lock(creationLock_);
  if (std::shared_ptr<PDFPage> live = live_.lock()) {
    page = live;
    return PDF_SUCCESS;
  }
  std::shared_ptr<PDFPage> made;
  PDFError code = createPage(made);
  if (code == PDF_SUCCESS)
    page = made;
  return code;
}

PDFError PDFPageWrapper::createPage(std::shared_ptr<PDFPage>& page) {
  // The release lock is held until the new page is recorded, so the end of
  // an older page object cannot clear the kit page fetched here.
  std::unique_lock<std::shared_mutex> lock(releaseLock_);
  // kitPage_ is overwritten below, so a leftover handle must be cleared first. If makePage then
  // fails, the entry is simply empty and the next request tries again.
  releaseIdleKitPageLocked();
  PDFError code = makePage(document_, index_, shared_from_this(), page);
  if (code == PDF_SUCCESS) {
    kitPage_ = page->kitPage();
    live_ = page;
  }
  return code;
}

// The caller must hold releaseLock_. When page A is ending and page B has already been recorded,
// live_ refers to B, so A's late call clears nothing; when A's call comes first, kitPage_ becomes
// null and cannot be cleared twice.
void PDFPageWrapper::releaseIdleKitPageLocked() {
  if (live_.expired() && kitPage_) {
    FSPDF_Page_Clear(kitPage_);
    kitPage_ = nullptr;
  }
}

void PDFPageWrapper::releaseIdleKitPage() {
  std::unique_lock<std::shared_mutex> lock(releaseLock_);
  releaseIdleKitPageLocked();
}

// ---- Document ------------------------------------------------------------------

PDFDocument::PDFDocument(const std::string& path, bool pageCache) : pageCache_(pageCache) {
  // Any failure of the file checks (missing, not a regular file, no access)
  // gives a file error; the kit is not touched.
  std::error_code ec;
  // The error_code overload reports problems without throwing, and status follows symbolic links,
  // so a link to a regular file is accepted.
  std::filesystem::file_status st = std::filesystem::status(std::filesystem::path(path), ec);
  if (ec || !std::filesystem::is_regular_file(st)) {
    status_ = PDF_FILE_ERROR;
    return;
  }
  initializeLibrary();
  FoxitString name(path);
  FS_RESULT r = FSCRT_File_CreateFromFileName(name.get(), FSCRT_FILEMODE_READONLY, &file_);
  if (r < 0) {
    file_ = nullptr;
    status_ = toPDFError(r);
    return;
  }
  load();
}

PDFDocument::PDFDocument(const std::shared_ptr<SimpleInputStream>& stream, bool pageCache) : pageCache_(pageCache) {
  if (!stream) {
    status_ = PDF_FILE_ERROR;
    return;
  }
  initializeLibrary();
  // The kit reads through 32-bit sizes and offsets: larger streams are refused.
  int64_t size = 0;
  // A stream whose size() throws is treated like one reporting a negative size and ends as a file
  // error.
  try {
    size = stream->size();
  } catch (...) {
    size = -1;
  }
  // 4294967295 bytes is the largest size accepted; 4294967296 is refused.
  if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max()) {
    status_ = PDF_FILE_ERROR;
    return;
  }
  // The kit carries only a raw pointer, so a heap copy of the shared pointer keeps the stream
  // alive until streamRelease deletes it.
  auto* clientData = new StreamPtr(stream);
  handler_.clientData = clientData;
  handler_.Release = streamRelease;
  handler_.GetSize = streamSize;
  handler_.ReadBlock = streamRead;
  handler_.WriteBlock = streamWrite;
  handler_.Flush = streamFlush;
  handler_.Truncate = streamTruncate;
  // The kit gets the address of a member, which stays valid until after the destructor has
  // released file_.
  FS_RESULT r = FSCRT_File_Create(&handler_, &file_);
  if (r < 0 || !file_) {
    delete clientData;  // the kit never took the record
    handler_.clientData = nullptr;
    file_ = nullptr;
    status_ = r < 0 ? toPDFError(r) : PDF_SDK_ERROR;
    return;
  }
  load();
}

// On failure both handles are given back and nulled, so the destructor has nothing left to release
// and status_ tells the caller why.
void PDFDocument::load() {
  FS_RESULT r = FSPDF_Doc_StartLoad(file_, nullptr, &document_, nullptr);
  if (r < 0) {
    status_ = toPDFError(r);
    if (document_) {
      FSPDF_Doc_Cleanup(document_);
      FSPDF_Doc_Close(document_);
      document_ = nullptr;
    }
    FSCRT_File_Release(file_);
    file_ = nullptr;
  }
}

PDFDocument::~PDFDocument() {
  // Entries held by nothing but the cache clear their kit pages here, which has to come before the
  // document closes; the document in turn closes before the file it reads from.
  cache_.clear();
  if (document_) {
    FSPDF_Doc_Cleanup(document_);
    FSPDF_Doc_Close(document_);
  }
  if (file_)
    FSCRT_File_Release(file_);
}

PDFError PDFDocument::getPageCount(int32_t& count) {
  count = 0;
  if (status_ != PDF_SUCCESS)
    return status_;
  try {
    // If countPages throws, the assignment does not happen and COUNT keeps the 0 set above.
    count = countPages();
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  return PDF_SUCCESS;
}

int32_t PDFDocument::countPages() {
  if (!document_)
    return 0;
  int32_t count = 0;
  throwIfFoxitError(FSPDF_Doc_CountPages(document_, &count), "FSPDF_Doc_CountPages");
  // Callers cast the count to unsigned, where -1 would become 4294967295 and let nearly every
  // index pass.
  throwIfFalse(count >= 0, "FSPDF_Doc_CountPages: Negative pagecount");
  return count;
}

// With 5 pages, indexes 0 to 4 pass and 5 does not; an empty document accepts none. A failed count
// is also reported as an invalid argument.
PDFError PDFDocument::validatePageIndex(uint32_t index) {
  int32_t count = 0;
  if (getPageCount(count) != PDF_SUCCESS || index >= static_cast<uint32_t>(count))
    return PDF_INVALID_ARGUMENT;
  return PDF_SUCCESS;
}

PDFError PDFDocument::getPage(uint32_t index, std::shared_ptr<IPDFPage>& page) {
  if (status_ != PDF_SUCCESS)
    return status_;
  page.reset();
  PDFError code = validatePageIndex(index);
  if (code != PDF_SUCCESS)
    return code;
  try {
    if (!pageCache_) {
      std::shared_ptr<PDFPage> made;
      code = makePage(document_, index, nullptr, made);
      page = std::move(made);
      return code;
    }
    std::shared_ptr<PDFPageWrapper> entry;
    {
      // Requests for known pages share this lock; the entry is copied out so that it survives a
      // cache clear by another thread.
      std::shared_lock<std::shared_mutex> lock(cacheLock_);
      auto it = cache_.find(index);
      if (it != cache_.end())
        entry = it->second;
    }
    if (!entry) {
      std::unique_lock<std::shared_mutex> lock(cacheLock_);
      // Looks again because another thread may have added the entry between the two locks; a
      // shared lock cannot be upgraded in place.
      auto it = cache_.find(index);
      if (it == cache_.end())
        it = cache_.emplace(index, std::make_shared<PDFPageWrapper>(document_, index)).first;
      entry = it->second;
    }
    // Runs after cacheLock_ is released, so building one page does not hold up lookups of others.
    return entry->getPage(page);
  } catch (const FoxitWrapperException& e) {
    // The page constructor measures the page; its failure comes back as a code.
    page.reset();
    return e.getCode();
  } catch (const std::bad_alloc&) {
    page.reset();
    return PDF_SDK_ERROR;
  }
}

std::shared_ptr<IPDFPage> PDFDocument::getPage(uint32_t index) {
  std::shared_ptr<IPDFPage> page;
  PDFError code = getPage(index, page);
  throwIfFalse(code == PDF_SUCCESS, "Unable to get page");
  return page;
}

// PROGRESS and FILE are non-null exactly while this method owns them, which lets the handler
// release whatever a failed step left behind.
PDFError PDFDocument::save(const std::string& path) {
  if (status_ != PDF_SUCCESS)
    return status_;
  FSCRT_FILE file = nullptr;
  FSCRT_PROGRESS progress = nullptr;
  try {
    FoxitString name(path);
    throwIfFoxitError(FSCRT_File_CreateFromFileName(name.get(), FSCRT_FILEMODE_WRITE, &file),
                      "FSCRT_File_CreateFromFileName");
    throwIfFoxitError(FSPDF_Doc_StartSaveToFile(document_, file, FSPDF_SAVEFLAG_NOORIGINAL, &progress),
                      "FSPDF_Doc_StartSaveToFile");
    throwIfFoxitError(FSCRT_Progress_Continue(progress, nullptr), "FSCRT_Progress_Continue");
    FSCRT_Progress_Release(progress);
    progress = nullptr;
    // Ownership is given up before the release call, so an error from it does not make the handler
    // release the file a second time.
    FSCRT_FILE done = file;
    file = nullptr;
    throwIfFoxitError(FSCRT_File_Release(done), "FSCRT_File_Release");
  } catch (const FoxitWrapperException& e) {
    if (progress)
      FSCRT_Progress_Release(progress);
    if (file)
      FSCRT_File_Release(file);
    return e.getCode();
  }
  return PDF_SUCCESS;
}

// ---- Creators ---------------------------------------------------------------------

std::shared_ptr<IPDFDocument> createPDFDocument(const std::string& path) {
  return std::make_shared<PDFDocument>(path, true);
}

std::shared_ptr<IPDFDocument> createPDFDocument(const std::shared_ptr<SimpleInputStream>& stream) {
  return std::make_shared<PDFDocument>(stream, true);
}

PDFError createPDFDocument(const std::string& path, std::shared_ptr<IPDFDocument>& document) {
  try {
    // The document is handed over even when opening failed, with the reason in its status; only an
    // exception leaves the caller's pointer as it was.
    document = createPDFDocument(path);
    return document->getStatus();
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
}

PDFError createPDFDocument(const std::shared_ptr<SimpleInputStream>& stream,
                           std::shared_ptr<IPDFDocument>& document) {
  try {
    document = createPDFDocument(stream);
    return document->getStatus();
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
}

}  // namespace FSPDFWrapper
