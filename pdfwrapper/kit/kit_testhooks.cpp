// MuPDF reference helpers for tests and benchmarks.
#include "kit_internal.h"

#include <cstring>
#include <new>

using fskit::threadContext;

namespace {

// Renders page INDEX of DOC with fz_new_pixmap_from_page (BGR, no alpha) and
// copies the rows into OUT when it is given and large enough.
FS_RESULT renderReference(fz_context* ctx, pdf_document* doc, int32_t index, float scale, uint8_t* out,
                          size_t capacity, int32_t* width, int32_t* height) {
  fz_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  // All three are changed inside the try or the catch and read afterwards, so they must survive
  // the longjmp of a throw.
  fz_var(page);
  fz_var(pix);
  fz_var(code);
  fz_try(ctx) {
    page = fz_load_page(ctx, &doc->super, index);
    // PDF units are 1/72 inch, so a scale of 1 gives one pixel per unit and 2 doubles both sides.
    // The final 0 means no alpha, hence 3 bytes per pixel on a white background.
    pix = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_bgr(ctx), 0);
    *width = pix->w;
    *height = pix->h;
    // OUT is packed without padding, while the pixmap's own stride may be larger, so rows are
    // copied one at a time. A width of 612 gives 1836 bytes per row.
    size_t row = static_cast<size_t>(pix->w) * 3;
    // A missing or too small buffer is not an error. Width and height are already set, so a caller
    // can ask for the size first and then call again with enough room.
    if (out && capacity >= row * static_cast<size_t>(pix->h))
      for (int y = 0; y < pix->h; ++y)
        memcpy(out + row * static_cast<size_t>(y), pix->samples + static_cast<size_t>(y) * pix->stride, row);
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

}  // namespace

// Opens and closes the document on each call; FSKitTest_ReferenceOpen is the way to keep it open
// across several pages.
FS_RESULT FSKitTest_ReferenceRender(const char* path, int32_t index, float scale, uint8_t* out, size_t capacity,
                                    int32_t* width, int32_t* height) {
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  if (!path || !width || !height)
    return FSCRT_ERR_PARAM;
  pdf_document* doc = nullptr;
  fz_try(ctx) doc = pdf_open_document(ctx, path);
  // Nothing was opened, so there is nothing to drop. Returning is allowed from fz_catch but not
  // from inside fz_try, which would leave the exception stack unbalanced.
  fz_catch(ctx) return fskit::caughtCode(ctx);
  // renderReference catches its own MuPDF errors, so the drop below is reached on failure as well.
  FS_RESULT code = renderReference(ctx, doc, index, scale, out, capacity, width, height);
  pdf_drop_document(ctx, doc);
  return code;
}

// The result -1 means the map cannot be reported: no document, or no loaded page tree. That keeps
// it apart from a map with 0 pages.
int32_t FSKitTest_PageMapCount(FSCRT_DOCUMENT document) {
  if (!document)
    return -1;
  std::lock_guard<std::recursive_mutex> lock(document->mutex);
  if (!document->doc || !document->pageTree)
    return -1;
  return document->doc->map_page_count;
}

int32_t FSKitTest_PageObjectRefs(FSCRT_DOCUMENT document, int32_t index) {
  fz_context* ctx = threadContext();
  if (!ctx || !document)
    return -1;
  std::lock_guard<std::recursive_mutex> lock(document->mutex);
  int32_t refs = -1;
  fz_try(ctx) refs = pdf_obj_refs(ctx, fskit::lookupPage(ctx, document->doc, index));
  // Sets the value again because refs is not marked with fz_var and could be indeterminate after a
  // throw.
  fz_catch(ctx) refs = -1;
  return refs;
}

FS_RESULT FSKitTest_SaveEncrypted(const char* in, const char* out, const char* userPassword,
                                  const char* ownerPassword) {
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  // MuPDF's password fields hold 128 bytes with the terminator, so 127 bytes is the longest
  // password accepted. This check is what makes the strcpy calls below fit.
  if (!in || !out || !userPassword || !ownerPassword || strlen(userPassword) >= 128 ||
      strlen(ownerPassword) >= 128)
    return FSCRT_ERR_PARAM;
  pdf_document* doc = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(doc);
  fz_var(code);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, in);
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_AES_256;
    // Sets all permission bits, so the saved file carries no restrictions for the user password.
    opts.permissions = ~0;
    strcpy(opts.upwd_utf8, userPassword);
    strcpy(opts.opwd_utf8, ownerPassword);
    pdf_save_document(ctx, doc, out, &opts);
  }
  // If opening failed, doc is still null, which the drop accepts.
  fz_always(ctx) pdf_drop_document(ctx, doc);
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

// Owns an open document between FSKitTest_ReferenceOpen and FSKitTest_ReferenceClose. The flag
// records whether the page tree was loaded, because that load needs a matching drop.
struct FSKitTestReference {
  pdf_document* doc;
  bool pageTree;
};

// The page tree is loaded once, as MuPDF offers for many lookups: finding a page is then not
// a walk of the tree (which made measuring every page quadratic in the page count).
FSKitTestReference* FSKitTest_ReferenceOpen(const char* path) {
  fz_context* ctx = threadContext();
  if (!ctx || !path)
    return nullptr;
  pdf_document* doc = nullptr;
  fz_try(ctx) doc = pdf_open_document(ctx, path);
  fz_catch(ctx) return nullptr;
  bool pageTree = false;
  fz_var(pageTree);
  // Failure here is tolerated: the reference is still returned with the flag false, and page
  // lookups work without the preloaded tree.
  fz_try(ctx) {
    pdf_load_page_tree(ctx, doc);
    pageTree = true;
  }
  fz_catch(ctx) {}
  auto* ref = new (std::nothrow) FSKitTestReference{doc, pageTree};
  // Without the struct no one could close the document later, so both steps are undone here, the
  // page tree first.
  if (!ref) {
    if (pageTree)
      pdf_drop_page_tree(ctx, doc);
    pdf_drop_document(ctx, doc);
  }
  return ref;
}

// REF must come from a successful open. A document whose pages cannot be counted gives -1, not an
// error code.
int32_t FSKitTest_ReferencePageCount(FSKitTestReference* ref) {
  fz_context* ctx = threadContext();
  int32_t n = -1;
  fz_try(ctx) n = fz_count_pages(ctx, &ref->doc->super);
  fz_catch(ctx) n = -1;
  return n;
}

// Gives the unscaled size in PDF units. The bounds need not start at zero, so the size is a
// difference: x from 10 to 622 is a width of 612. On failure neither output is written.
FS_RESULT FSKitTest_ReferencePageSize(FSKitTestReference* ref, int32_t index, float* width, float* height) {
  fz_context* ctx = threadContext();
  fz_page* page = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(page);
  fz_var(code);
  fz_try(ctx) {
    page = fz_load_page(ctx, &ref->doc->super, index);
    fz_rect b = fz_bound_page(ctx, page);
    *width = b.x1 - b.x0;
    *height = b.y1 - b.y0;
  }
  fz_always(ctx) fz_drop_page(ctx, page);
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

FS_RESULT FSKitTest_ReferenceRenderPage(FSKitTestReference* ref, int32_t index, float scale, int32_t* width,
                                        int32_t* height) {
  // Without an output buffer the page is still fully drawn and the pixels are then discarded.
  return renderReference(threadContext(), ref->doc, index, scale, nullptr, 0, width, height);
}

void FSKitTest_ReferenceClose(FSKitTestReference* ref) {
  if (!ref)
    return;
  fz_context* ctx = threadContext();
  fz_try(ctx) {
    // The page tree belongs to the document, so it must go before the document does.
    if (ref->pageTree)
      pdf_drop_page_tree(ctx, ref->doc);
    pdf_drop_document(ctx, ref->doc);
  }
  fz_catch(ctx) {}
  delete ref;
}

namespace {

// Siblings are handled by the loop and children by recursion, so the stack grows with nesting and
// not with the length of a level. Appending can throw, so the caller must be inside fz_try. An
// item titled A at depth 1 on page index 4 becomes "  A -> 4".
void describeOutline(fz_context* ctx, fz_buffer* buf, fz_outline* item, int depth) {
  for (; item; item = item->next) {
    for (int i = 0; i < depth; ++i)
      fz_append_string(ctx, buf, "  ");
    // The page is -1 for an item with no link or with an external one.
    int page = item->uri && !fz_is_external_link(ctx, item->uri) ? item->page.page : -1;
    fz_append_printf(ctx, buf, "%s -> %d\n", item->title ? item->title : "", page);
    // Items nested deeper than the limit are left out without an error.
    if (depth < FSPDF_BOOKMARK_MAXDEPTH)
      describeOutline(ctx, buf, item->down, depth + 1);
  }
}

}  // namespace

FS_RESULT FSKitTest_LoadOutline(const char* path, FSCRT_BSTR* text) {
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  if (!path || !text)
    return FSCRT_ERR_PARAM;
  pdf_document* doc = nullptr;
  fz_outline* outline = nullptr;
  fz_buffer* buf = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(doc);
  fz_var(outline);
  fz_var(buf);
  fz_var(code);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path);
    outline = pdf_load_outline(ctx, doc);
    buf = fz_new_buffer(ctx, 256);
    // A document without an outline has a null first item, so the text is simply empty.
    describeOutline(ctx, buf, outline, 0);
    unsigned char* data = nullptr;
    size_t len = fz_buffer_storage(ctx, buf, &data);
    // The data pointer refers to memory inside buf, so the string must be set before the fz_always
    // block drops the buffer.
    code = FSCRT_BStr_Set(text, reinterpret_cast<const char*>(data), static_cast<uint32_t>(len));
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    fz_drop_outline(ctx, outline);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}
