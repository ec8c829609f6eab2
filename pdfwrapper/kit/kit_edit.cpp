// Document editing in the PDF kit: new documents, page deletion and page
// import.
#include "kit_internal.h"

#include <cstdlib>
#include <new>

using fskit::threadContext;

namespace {

// Keeps a page's index beside its object number, so that pagesChanged can sort by num and still
// tell where each page stands.
struct PageNumber {
  int num;
  int index;
};

// Serves both qsort and bsearch in pagesChanged, so the two agree on the order; index plays no
// part, which lets the search key leave it 0.
int comparePageNumbers(const void* a, const void* b) {
  int x = static_cast<const PageNumber*>(a)->num;
  int y = static_cast<const PageNumber*>(b)->num;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The current index of the page object OBJ, or -1. Throws (fz).
int findPage(fz_context* ctx, FSKitDocument* d, pdf_obj* obj, int32_t hint) {
  int num = fskit::objectNumber(ctx, obj);
  // The hint may be out of date, so it counts only if the page there still has the same number.
  // Without num > 0, two pages that both lack a number would match.
  if (hint >= 0 && hint < d->pageCount.load() &&
      fskit::objectNumber(ctx, fskit::lookupPage(ctx, d->doc, hint)) == num && num > 0)
    return hint;
  // Slow path: walk all pages. A page opened at index 5 is found at 3 once two pages before it are
  // gone.
  pdf_obj** pages = nullptr;
  int n = fskit::listPages(ctx, d->doc, &pages);
  int found = -1;
  for (int i = 0; i < n && found < 0; ++i)
    if (pages[i] == obj || (num > 0 && pdf_to_num(ctx, pages[i]) == num))
      found = i;
  fz_free(ctx, pages);
  return found;
}

// Runs under the document mutex taken by FSPDF_Page_Delete. A page that already left the document
// gives FSCRT_ERR_NOTFOUND, with nothing changed.
FS_RESULT deletePage(fz_context* ctx, FSKitDocument* d, FSKitPage* page) {
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(code);
  fz_try(ctx) {
    pdf_obj* obj = pdf_page_from_fz_page(ctx, page->page)->obj;
    // page->index is only a hint: pagesChanged renumbers MuPDF's open pages, not this field.
    int at = findPage(ctx, d, obj, page->index);
    if (at < 0) {
      code = FSCRT_ERR_NOTFOUND;
    } else {
      int num = fskit::objectNumber(ctx, obj);
      fskit::dropPageTree(ctx, d);
      pdf_delete_page(ctx, d->doc, at);
      fskit::pagesChanged(ctx, d);
      if (num > 0)
        fskit::dropBookmarkTargets(ctx, d->doc, num);
    }
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

// VALUES counts integers, not pairs: {2, 3, 7, 1} has 4 and copies pages 2, 3, 4 and 7. The caller
// holds the mutexes of both documents.
FS_RESULT importPages(fz_context* ctx, FSKitDocument* dst, FSKitDocument* src, const int32_t* ranges, int values,
                      int32_t index) {
  pdf_document* scratch = nullptr;
  pdf_graft_map* map = nullptr;
  int inserted = 0;
  FS_RESULT injected = 0;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(index);
  int count = dst->pageCount.load();
  // An index outside the document appends: with 10 pages, -1 and 12 both become 10.
  int at = (index < 0 || index > count) ? count : index;
  // These locals change inside fz_try, which is built on setjmp; fz_var keeps their latest values
  // readable for the cleanup and the rollback.
  fz_var(scratch);
  fz_var(map);
  fz_var(inserted);
  fz_var(injected);
  fz_var(code);
  fz_try(ctx) {
    // Grafting looks pages up by index and, with the page maps loaded, keeps
    // each source page once too often: both documents drop their maps, and
    // get them back below.
    fskit::dropPageTree(ctx, dst);
    fskit::dropPageTree(ctx, src);
    pdf_document* from = src->doc;
    bool viaScratch = src->doc == dst->doc;
    if (viaScratch) {
      // Copying a document into itself: take the pages out first, so that
      // inserting cannot move the pages still to be copied.
      scratch = pdf_create_document(ctx);
      map = pdf_new_graft_map(ctx, scratch);
      // Appends the pages in the order asked for, so {4, 2} becomes scratch pages 0 and 1.
      for (int r = 0; r + 1 < values; r += 2)
        for (int k = 0; k < ranges[r + 1]; ++k)
          pdf_graft_mapped_page(ctx, map, -1, src->doc, ranges[r] + k);
      pdf_drop_graft_map(ctx, map);
      // Cleared because fz_always drops map too, and would drop it twice if the next allocation
      // throws.
      map = nullptr;
      from = scratch;
    }
    // One map serves the whole import, so objects shared by several pages are copied once.
    map = pdf_new_graft_map(ctx, dst->doc);
    int next = 0;  // page of the scratch document
    for (int r = 0; r + 1 < values; r += 2) {
      for (int k = 0; k < ranges[r + 1]; ++k) {
        static fskit::CallSite site("FSKit_ImportPage");
        // Asked before each page, so a failure can also strike when some pages are already in and
        // the rollback has work to do.
        if (fskit::enterCall(site, &injected))
          fz_throw(ctx, FZ_ERROR_GENERIC, "page import failed");
        int page = viaScratch ? next++ : ranges[r] + k;
        // The target moves along with the count: from 3 on, pages land at 3, 4, 5 and keep their
        // order.
        pdf_graft_mapped_page(ctx, map, at + inserted, from, page);
        // Counted only after the graft succeeded; otherwise the rollback would delete a page that
        // was there before.
        ++inserted;
      }
    }
  }
  fz_always(ctx) {
    pdf_drop_graft_map(ctx, map);
    pdf_drop_document(ctx, scratch);
  }
  // The injected code is returned as it is; the thrown error is only a generic one.
  fz_catch(ctx) code = injected != 0 ? injected : fskit::caughtCode(ctx);
  if (code != FSCRT_ERR_SUCCESS) {
    // Take out what was inserted before the failure.
    fz_try(ctx) {
      // Deletes at the same index each time, because the next inserted page slides down into it.
      for (; inserted > 0; --inserted)
        pdf_delete_page(ctx, dst->doc, at);
    }
    fz_catch(ctx) {}
  }
  // Needed after a failure as well, since the maps were dropped above; an earlier error code is
  // kept.
  fz_try(ctx) fskit::pagesChanged(ctx, dst);
  fz_catch(ctx) {
    if (code == FSCRT_ERR_SUCCESS)
      code = fskit::caughtCode(ctx);
  }
  fz_try(ctx) fskit::loadPageTree(ctx, src);
  fz_catch(ctx) {}  // lookups then walk the tree: slower, still right
  return code;
}

}  // namespace

// Builds a table sorted by object number and looks up each open page in it. Pages numbered 12, 5,
// 9 sort to (5,1), (9,2), (12,0), so the open page 9 gets index 2.
void fskit::pagesChanged(fz_context* ctx, FSKitDocument* d) {
  pdf_obj** pages = nullptr;
  PageNumber* numbers = nullptr;
  fz_var(pages);
  fz_var(numbers);
  fz_try(ctx) {
    int n = listPages(ctx, d->doc, &pages);
    // Room for at least one entry, so an empty document still gives qsort and bsearch a valid
    // array.
    numbers = static_cast<PageNumber*>(fz_malloc(ctx, sizeof(PageNumber) * static_cast<size_t>(n > 0 ? n : 1)));
    for (int i = 0; i < n; ++i)
      numbers[i] = PageNumber{pdf_to_num(ctx, pages[i]), i};
    qsort(numbers, static_cast<size_t>(n), sizeof(PageNumber), comparePageNumbers);
    // Set before loadPageTree, which may throw, so the count is right even then.
    d->pageCount = n;
    ++d->pageGeneration;
    loadPageTree(ctx, d);
    // MuPDF hands out an open page again for its old number: give every
    // open page its new number, or none when it left the document.
    fz_lock(ctx, FZ_LOCK_ALLOC);
    // MuPDF guards this list with the allocation lock. fz_malloc takes the same lock, so the table
    // has to be ready before the loop.
    for (fz_page* page = d->doc->super.open; page; page = page->next) {
      PageNumber key{objectNumber(ctx, reinterpret_cast<pdf_page*>(page)->obj), 0};
      const void* hit = key.num > 0 ? bsearch(&key, numbers, static_cast<size_t>(n), sizeof(PageNumber),
                                               comparePageNumbers)
                                    : nullptr;
      page->number = hit ? static_cast<const PageNumber*>(hit)->index : -1;
    }
    fz_unlock(ctx, FZ_LOCK_ALLOC);
  }
  fz_always(ctx) {
    fz_free(ctx, numbers);
    fz_free(ctx, pages);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

FS_RESULT FSPDF_Doc_Create(FSCRT_DOCUMENT* document) {
  FSKIT_ENTER("FSPDF_Doc_Create");
  if (!document)
    return FSCRT_ERR_PARAM;
  *document = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx || !fskit::pdfModuleReady())
    return FSCRT_ERR_NOTINITIALIZED;
  // Made before the MuPDF document, so a failure there only has to give back this one reference.
  auto* d = new (std::nothrow) FSKitDocument;
  if (!d)
    return FSCRT_ERR_OUTOFMEMORY;
  pdf_document* doc = nullptr;
  fz_try(ctx) doc = pdf_create_document(ctx);
  fz_catch(ctx) {
    d->unref();
    return fskit::caughtCode(ctx);
  }
  d->doc = doc;
  d->pageCount = 0;
  fz_try(ctx) fskit::loadPageTree(ctx, d);
  fz_catch(ctx) {}  // lookups then walk the tree: slower, still right
  *document = d;
  return FSCRT_ERR_SUCCESS;
}

// Uses up the caller's reference whatever the result, so the handle must not be used again after
// an error either.
FS_RESULT FSPDF_Page_Delete(FSCRT_PAGE page) {
  // The handle goes back on every path, an injected failure included.
  static fskit::CallSite site("FSPDF_Page_Delete");
  FS_RESULT injected = 0;
  // Called directly because FSKIT_ENTER would return at once and skip the unref below.
  bool fail = fskit::enterCall(site, &injected);
  if (!page)
    return fail ? injected : FSCRT_ERR_PARAM;
  FS_RESULT code = fail ? injected : FSCRT_ERR_NOTINITIALIZED;
  fz_context* ctx = fail ? nullptr : threadContext();
  if (ctx && page->page) {
    // The lock is released at the end of this block, before unref can delete the page.
    std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
    code = deletePage(ctx, page->document, page);
  }
  page->unref();
  return code;
}

// Only checks and records the request; the pages are copied when runImport runs the job.
FS_RESULT FSPDF_Doc_StartImportPages(FSCRT_DOCUMENT document, int32_t index, FSCRT_DOCUMENT source,
                                     const int32_t* ranges, int32_t count, FSCRT_PROGRESS* progress) {
  FSKIT_ENTER("FSPDF_Doc_StartImportPages");
  if (progress)
    *progress = nullptr;
  if (!document || !source || !ranges || !progress || count < 2 || count % 2 != 0 || !document->doc ||
      !source->doc)
    return FSCRT_ERR_PARAM;
  int32_t available = source->pageCount.load();
  for (int32_t i = 0; i < count; i += 2) {
    int32_t first = ranges[i], n = ranges[i + 1];
    // Subtracting avoids the overflow that first + n could have. With 10 pages, {8, 2} passes and
    // {8, 3} fails, as 3 > 2.
    if (first < 0 || n <= 0 || first >= available || n > available - first)
      return FSCRT_ERR_PARAM;
  }
  auto* p = new (std::nothrow) FSKitProgress;
  if (!p)
    return FSCRT_ERR_OUTOFMEMORY;
  try {
    // Copied, so the caller's array need not outlive this call.
    p->ranges.assign(ranges, ranges + count);
  } catch (...) {
    p->unref();
    return FSCRT_ERR_OUTOFMEMORY;
  }
  p->job = FSKitProgress::Import;
  // The job takes its own references, two when both handles are the same document.
  document->ref();
  p->document = document;
  source->ref();
  p->source = source;
  // Stored unchecked; importPages fits it to the page count at the time of the copy.
  p->index = index;
  *progress = p;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT fskit::runImport(fz_context* ctx, FSKitProgress* p) {
  FSKitDocument* dst = p->document;
  FSKitDocument* src = p->source;
  // Deferred so that std::lock can take both without deadlock when two threads import in opposite
  // directions.
  std::unique_lock<std::recursive_mutex> dstLock(dst->mutex, std::defer_lock);
  std::unique_lock<std::recursive_mutex> srcLock(src->mutex, std::defer_lock);
  if (dst == src)
    dstLock.lock();
  else
    std::lock(dstLock, srcLock);
  return importPages(ctx, dst, src, p->ranges.data(), static_cast<int>(p->ranges.size()), p->index);
}
