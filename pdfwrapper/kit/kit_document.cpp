// Documents and pages of the PDF kit.
#include "kit_internal.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

using fskit::threadContext;

namespace {

// MuPDF finds a page by climbing from the root; below this many /Pages
// nodes it gives up, so deeper trees are flattened.
constexpr int kMaxTreeDepth = 100;

struct TreeFrame {
  pdf_obj* node;
  pdf_obj* kids;
  int next;  // the kid to look at next
  int kids_len;
  int real;  // pages found below the node so far
};

// The attributes a page inherits from its ancestors.
constexpr int kInheritable = 4;
pdf_obj* inheritableKey(int i) {
  static pdf_obj* const keys[kInheritable] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                                               PDF_NAME(Rotate)};
  return keys[i];
}

struct TreeWalk {
  pdf_obj** leaves;
  int count;
  int capacity;
  pdf_obj** inherited;  // when wanted: kInheritable values a leaf, from its path
  bool wantInherited;
  TreeFrame* frames;
  int depth;
  int frameCapacity;
  unsigned char* seen;  // by object number
  int seenLen;
  int broken;
  int misparented;  // a /Parent link that is not the node's place in /Kids
};

void freeWalk(fz_context* ctx, TreeWalk* w) {
  fz_free(ctx, w->frames);
  fz_free(ctx, w->seen);
  fz_free(ctx, w->inherited);
  w->frames = nullptr;
  w->seen = nullptr;
  w->inherited = nullptr;
}

void addLeaf(fz_context* ctx, TreeWalk* w, pdf_obj* leaf) {
  if (w->count == w->capacity) {
    int cap = w->capacity ? w->capacity * 2 : 64;
    w->leaves = static_cast<pdf_obj**>(fz_realloc(ctx, w->leaves, sizeof(pdf_obj*) * static_cast<size_t>(cap)));
    w->capacity = cap;
    if (w->wantInherited)
      w->inherited = static_cast<pdf_obj**>(
          fz_realloc(ctx, w->inherited, sizeof(pdf_obj*) * kInheritable * static_cast<size_t>(cap)));
  }
  if (w->wantInherited) {
    // Taken from the path the walk came down, at any depth: MuPDF's own
    // lookup climbs /Parent links and stops after a hundred.
    pdf_obj** values = w->inherited + static_cast<size_t>(w->count) * kInheritable;
    for (int k = 0; k < kInheritable; ++k) {
      pdf_obj* value = pdf_dict_get(ctx, leaf, inheritableKey(k));
      for (int f = w->depth - 1; !value && f >= 0; --f)
        value = pdf_dict_get(ctx, w->frames[f].node, inheritableKey(k));
      values[k] = value;
    }
  }
  w->leaves[w->count++] = leaf;
}

// Marks NODE as met; false when it was met before (a page or subtree listed
// twice, or a loop). Objects that are not indirect can be met only once.
bool firstMeeting(fz_context* ctx, TreeWalk* w, pdf_obj* node) {
  if (!pdf_is_indirect(ctx, node))
    return true;
  int num = pdf_to_num(ctx, node);
  if (num < 0)
    return false;
  if (num >= w->seenLen) {
    int len = num + 1 > 2 * w->seenLen ? num + 1 : 2 * w->seenLen;
    w->seen = static_cast<unsigned char*>(fz_realloc(ctx, w->seen, static_cast<size_t>(len)));
    memset(w->seen + w->seenLen, 0, static_cast<size_t>(len - w->seenLen));
    w->seenLen = len;
  }
  if (w->seen[num])
    return false;
  w->seen[num] = 1;
  return true;
}

bool isTreeNode(fz_context* ctx, pdf_obj* node, bool root) {
  if (pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Page)))
    return false;
  return root || pdf_is_array(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
}

// Whether NODE's /Parent leads to PARENT (null for the tree root, which has
// none). MuPDF finds inherited attributes by climbing /Parent, so a link
// elsewhere leads out of the tree or round in a loop, and the page cannot be
// loaded; below the root a missing link stops the climb short of the
// attributes the root gives.
bool parentIs(fz_context* ctx, pdf_obj* node, pdf_obj* parent) {
  pdf_obj* link = pdf_dict_get(ctx, node, PDF_NAME(Parent));
  if (!pdf_is_dict(ctx, link))
    return parent == nullptr;
  return parent && pdf_is_indirect(ctx, link) && pdf_is_indirect(ctx, parent) &&
         pdf_to_num(ctx, link) == pdf_to_num(ctx, parent);
}

void pushNode(fz_context* ctx, TreeWalk* w, pdf_obj* node) {
  if (w->depth == w->frameCapacity) {
    int cap = w->frameCapacity ? w->frameCapacity * 2 : 16;
    w->frames = static_cast<TreeFrame*>(fz_realloc(ctx, w->frames, sizeof(TreeFrame) * static_cast<size_t>(cap)));
    w->frameCapacity = cap;
  }
  pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
  w->frames[w->depth++] = TreeFrame{node, kids, 0, pdf_array_len(ctx, kids), 0};
}

// Walks /Kids from ROOT without recursion, meeting every object once, and
// lists the real pages in order. Marks the walk broken when a /Count lies, a
// kid is missing, an object is listed twice (shared subtrees, repeated pages,
// loops) or pages sit deeper than MuPDF climbs, and misparented when a
// /Parent link disagrees with /Kids. Throws (fz).
void walkPages(fz_context* ctx, TreeWalk* w, pdf_obj* root) {
  firstMeeting(ctx, w, root);
  if (!isTreeNode(ctx, root, true)) {  // the tree root is itself a page
    w->broken = 1;
    addLeaf(ctx, w, root);
    return;
  }
  if (!parentIs(ctx, root, nullptr))
    w->misparented = 1;
  pushNode(ctx, w, root);
  while (w->depth > 0) {
    TreeFrame* top = &w->frames[w->depth - 1];
    if (top->next == top->kids_len) {
      pdf_obj* count = pdf_dict_get(ctx, top->node, PDF_NAME(Count));
      if (!pdf_is_int(ctx, count) || pdf_to_int(ctx, count) != top->real)
        w->broken = 1;
      int real = top->real;
      if (--w->depth > 0)
        w->frames[w->depth - 1].real += real;
      continue;
    }
    pdf_obj* kid = pdf_array_get(ctx, top->kids, top->next++);
    if (!pdf_is_dict(ctx, kid) || !firstMeeting(ctx, w, kid)) {
      w->broken = 1;
      continue;
    }
    if (w->depth > kMaxTreeDepth)
      w->broken = 1;
    if (!parentIs(ctx, kid, top->node))
      w->misparented = 1;
    if (isTreeNode(ctx, kid, false)) {
      pushNode(ctx, w, kid);
    } else {
      if (!pdf_is_indirect(ctx, kid))  // MuPDF finds pages by object number
        w->broken = 1;
      addLeaf(ctx, w, kid);
      ++top->real;
    }
  }
}

// Makes the page tree agree with its real pages: MuPDF trusts /Count and
// climbs /Parent, so a broken or misparented tree is replaced by one flat
// level of the pages that exist, whose root has no /Parent. A broken tree
// without any page is a format error.
int repairPageTree(fz_context* ctx, pdf_document* doc) {
  pdf_obj* root = fskit::catalogOf(ctx, doc);
  pdf_obj* pages = pdf_dict_get(ctx, root, PDF_NAME(Pages));
  if (!pdf_is_dict(ctx, root) || !pdf_is_dict(ctx, pages))
    fz_throw(ctx, FZ_ERROR_SYNTAX, "no page tree");
  TreeWalk w{};
  fz_var(w);
  fz_try(ctx) {
    walkPages(ctx, &w, pages);
    if (w.broken && w.count == 0)
      fz_throw(ctx, FZ_ERROR_SYNTAX, "no page in a broken page tree");
    if (w.broken || (w.misparented && w.count > 0)) {
      // Only a tree to repair needs what its pages inherit: it is walked again for it.
      freeWalk(ctx, &w);
      fz_free(ctx, w.leaves);
      w = TreeWalk{};
      w.wantInherited = true;
      walkPages(ctx, &w, pages);
      pdf_obj* target = pages;
      if (pdf_name_eq(ctx, pdf_dict_get(ctx, pages, PDF_NAME(Type)), PDF_NAME(Page)) ||
          !pdf_is_indirect(ctx, pages)) {
        target = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put_drop(ctx, root, PDF_NAME(Pages), target);
      }
      // Inherited attributes move onto the pages before their old parents
      // lose them.
      for (int i = 0; i < w.count; ++i)
        for (int k = 0; k < kInheritable; ++k) {
          pdf_obj* value = w.inherited[static_cast<size_t>(i) * kInheritable + static_cast<size_t>(k)];
          if (value && !pdf_dict_get(ctx, w.leaves[i], inheritableKey(k)))
            pdf_dict_put(ctx, w.leaves[i], inheritableKey(k), value);
        }
      pdf_obj* kids = pdf_new_array(ctx, doc, w.count);
      pdf_dict_put_drop(ctx, target, PDF_NAME(Kids), kids);
      for (int i = 0; i < w.count; ++i) {
        pdf_obj* leaf = w.leaves[i];
        if (pdf_is_indirect(ctx, leaf)) {
          pdf_array_push(ctx, kids, leaf);
        } else {
          leaf = pdf_add_object(ctx, doc, leaf);
          pdf_array_push_drop(ctx, kids, leaf);
        }
        if (!pdf_dict_get(ctx, leaf, PDF_NAME(Type)))
          pdf_dict_put(ctx, leaf, PDF_NAME(Type), PDF_NAME(Page));
        pdf_dict_put(ctx, leaf, PDF_NAME(Parent), target);
      }
      pdf_dict_del(ctx, target, PDF_NAME(Parent));
      pdf_dict_put(ctx, target, PDF_NAME(Type), PDF_NAME(Pages));
      pdf_dict_put_int(ctx, target, PDF_NAME(Count), w.count);
    }
  }
  fz_always(ctx) {
    freeWalk(ctx, &w);
    fz_free(ctx, w.leaves);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return w.count;
}

}  // namespace

int fskit::listPages(fz_context* ctx, pdf_document* doc, pdf_obj*** pages) {
  *pages = nullptr;
  pdf_obj* root = fskit::catalogOf(ctx, doc);
  pdf_obj* tree = pdf_dict_get(ctx, root, PDF_NAME(Pages));
  TreeWalk w{};
  fz_var(w);
  fz_try(ctx) {
    if (pdf_is_dict(ctx, tree))
      walkPages(ctx, &w, tree);
  }
  fz_always(ctx) freeWalk(ctx, &w);
  fz_catch(ctx) {
    fz_free(ctx, w.leaves);
    fz_rethrow(ctx);
  }
  *pages = w.leaves;
  return w.count;
}

void fskit::loadPageTree(fz_context* ctx, FSKitDocument* d) {
  if (d->pageTree)
    return;
  pdf_load_page_tree(ctx, d->doc);
  d->pageTree = true;
}

void fskit::dropPageTree(fz_context* ctx, FSKitDocument* d) {
  if (!d->pageTree)
    return;
  d->pageTree = false;
  pdf_drop_page_tree(ctx, d->doc);
}

pdf_obj* fskit::lookupPage(fz_context* ctx, pdf_document* doc, int index) {
  bool kept = doc->fwd_page_map != nullptr;  // the lookup then loads the object
  pdf_obj* page = pdf_lookup_page_obj(ctx, doc, index);
  if (kept)
    pdf_drop_obj(ctx, page);  // the document's own reference stays
  return page;
}

pdf_obj* fskit::pageReference(fz_context* ctx, pdf_document* doc, int index) {
  pdf_obj* page = fskit::lookupPage(ctx, doc, index);
  if (!page || pdf_is_indirect(ctx, page))
    return pdf_keep_obj(ctx, page);
  int num = pdf_obj_parent_num(ctx, page);
  if (num <= 0)
    return pdf_keep_obj(ctx, page);
  return pdf_new_indirect(ctx, doc, num, pdf_get_xref_entry(ctx, doc, num)->gen);
}

namespace {

FS_RESULT loadDocument(fz_context* ctx, FSKitFile* file, const char* password, pdf_document** out,
                       int32_t* count) {
  fz_stream* stm = nullptr;
  pdf_document* doc = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(stm);
  fz_var(doc);
  fz_var(code);
  fz_try(ctx) {
    stm = file->openStream(ctx);
    doc = pdf_open_document_with_stream(ctx, stm);
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password))
      code = FSCRT_ERR_PASSWORD;
    else
      *count = repairPageTree(ctx, doc);
  }
  fz_always(ctx) fz_drop_stream(ctx, stm);
  fz_catch(ctx) code = fskit::caughtCode(ctx, file->readFailed.load());
  if (code == FSCRT_ERR_SUCCESS && file->readFailed.load())
    code = FSCRT_ERR_FILE;
  if (code != FSCRT_ERR_SUCCESS) {
    fz_try(ctx) pdf_drop_document(ctx, doc);
    fz_catch(ctx) {}
    doc = nullptr;
  }
  *out = doc;
  return code;
}

// Reads the page's bounds and its PDF-to-page transform. Throws (fz). The bounds are
// the page's box turned by the transform, as MuPDF bounds a PDF page: the box and
// transform are not worked out a second time for them.
void measurePage(fz_context* ctx, FSKitPage* p) {
  fz_rect mediabox;
  fz_matrix ctm;
  pdf_page_transform(ctx, pdf_page_from_fz_page(ctx, p->page), &mediabox, &ctm);
  p->bounds = fz_transform_rect(mediabox, ctm);
  p->toPage = ctm;
  p->toPdf = fz_invert_matrix(ctm);
}

FS_RESULT loadPage(fz_context* ctx, FSKitDocument* d, int32_t index, FSKitPage* p) {
  fz_page* page = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(page);
  fz_var(code);
  fz_try(ctx) {
    // Loading a page through the page maps keeps its object once too often:
    // count the references and give the surplus back.
    pdf_obj* obj = d->doc->fwd_page_map ? fskit::lookupPage(ctx, d->doc, index) : nullptr;
    int before = obj ? pdf_obj_refs(ctx, obj) : 0;
    page = fz_load_page(ctx, &d->doc->super, index);
    if (obj) {
      int kept = page->refs == 1 && pdf_page_from_fz_page(ctx, page)->obj == obj ? 1 : 0;  // a new page's own
      for (int extra = pdf_obj_refs(ctx, obj) - before - kept; extra > 0; --extra)
        pdf_drop_obj(ctx, obj);
    }
    p->page = page;
    measurePage(ctx, p);
  }
  fz_catch(ctx) {
    code = fskit::caughtCode(ctx, d->file && d->file->readFailed.load());
    fz_drop_page(ctx, page);
    p->page = nullptr;
  }
  return code;
}

void dropPageResources(fz_context* ctx, FSKitPage* p) {
  fz_try(ctx) {
    fz_drop_display_list(ctx, p->list);
    fz_drop_page(ctx, p->page);
  }
  fz_catch(ctx) {}
  p->list = nullptr;
  p->page = nullptr;
}

fz_display_list* buildList(fz_context* ctx, fz_page* page, FS_RESULT* code) {
  fz_display_list* list = nullptr;
  fz_var(list);
  fz_try(ctx) list = fz_new_display_list_from_page(ctx, page);
  fz_catch(ctx) {
    *code = fskit::caughtCode(ctx);
    list = nullptr;
  }
  return list;
}

FS_RESULT pageRotation(fz_context* ctx, pdf_obj* pageObj, int32_t* rotation) {
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_try(ctx) {
    int r = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Rotate)));
    r %= 360;
    if (r < 0)
      r += 360;
    *rotation = (r % 90 == 0) ? r / 90 : -1;
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

FS_RESULT setPageRotation(fz_context* ctx, FSKitPage* p, int32_t rotation) {
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_try(ctx) {
    pdf_dict_put_int(ctx, pdf_page_from_fz_page(ctx, p->page)->obj, PDF_NAME(Rotate), rotation * 90);
    measurePage(ctx, p);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

FS_RESULT pageBox(fz_context* ctx, pdf_obj* pageObj, int32_t type, FSCRT_RECTF* out) {
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_try(ctx) {
    pdf_obj* mb = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(MediaBox));
    fz_rect media = pdf_is_array(ctx, mb) ? pdf_to_rect(ctx, mb) : fz_make_rect(0, 0, 612, 792);
    fz_rect crop = media;
    pdf_obj* cb = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(CropBox));
    if (pdf_is_array(ctx, cb))
      crop = fz_intersect_rect(pdf_to_rect(ctx, cb), media);
    fz_rect r = crop;
    if (type == FSPDF_PAGEBOX_MEDIABOX) {
      r = media;
    } else if (type != FSPDF_PAGEBOX_CROPBOX) {
      pdf_obj* key = type == FSPDF_PAGEBOX_TRIMBOX  ? PDF_NAME(TrimBox)
                     : type == FSPDF_PAGEBOX_ARTBOX ? PDF_NAME(ArtBox)
                                                    : PDF_NAME(BleedBox);
      pdf_obj* box = pdf_dict_get(ctx, pageObj, key);
      if (pdf_is_array(ctx, box))
        r = fz_intersect_rect(pdf_to_rect(ctx, box), crop);
    }
    *out = FSCRT_RECTF{r.x0, r.y1, r.x1, r.y0};
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

FS_RESULT saveDocument(fz_context* ctx, pdf_document* doc, const char* path) {
  fz_output* out = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(out);
  fz_var(code);
  fz_try(ctx) {
    // A full rewrite of the objects still reachable, streams compressed:
    // what edits left behind (deleted pages, replaced outlines) is dropped.
    // Garbage collection without renumbering leaves the open document as it is.
    pdf_write_options opts = pdf_default_write_options;
    opts.do_garbage = 1;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    out = fz_new_output_with_path(ctx, path, 0);
    pdf_write_document(ctx, doc, out, &opts);
    fz_close_output(ctx, out);
  }
  fz_always(ctx) fz_drop_output(ctx, out);
  fz_catch(ctx) code = fz_caught(ctx) == FZ_ERROR_MEMORY ? FSCRT_ERR_OUTOFMEMORY : FSCRT_ERR_FILE;
  return code;
}

}  // namespace

// ---- Documents -------------------------------------------------------------

FSKitDocument::~FSKitDocument() {
  if (doc) {
    fz_context* ctx = threadContext();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (ctx) {
      fz_try(ctx) {
        fskit::dropPageTree(ctx, this);
        pdf_drop_document(ctx, doc);
      }
      fz_catch(ctx) {}
    }
    doc = nullptr;
  }
  if (file)
    file->unref();
}

FS_RESULT FSPDF_Doc_StartLoad(FSCRT_FILE file, const FSCRT_BSTR* password, FSCRT_DOCUMENT* document,
                              FSCRT_PROGRESS* progress) {
  FSKIT_ENTER("FSPDF_Doc_StartLoad");
  if (progress)
    *progress = nullptr;
  if (!file || !document)
    return FSCRT_ERR_PARAM;
  *document = nullptr;
  if (file->mode == FSKitFile::Write)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx || !fskit::pdfModuleReady())
    return FSCRT_ERR_NOTINITIALIZED;
  std::string pw;
  try {
    if (password && password->str)
      pw.assign(password->str, password->len);
  } catch (...) {
    return FSCRT_ERR_OUTOFMEMORY;
  }
  auto* d = new (std::nothrow) FSKitDocument;
  if (!d)
    return FSCRT_ERR_OUTOFMEMORY;
  file->readFailed.store(false);
  int32_t count = 0;
  pdf_document* doc = nullptr;
  FS_RESULT code = loadDocument(ctx, file, pw.c_str(), &doc, &count);
  if (code != FSCRT_ERR_SUCCESS) {
    d->unref();
    return code;
  }
  d->doc = doc;
  d->pageCount = count;
  file->ref();
  d->file = file;
  fz_try(ctx) fskit::loadPageTree(ctx, d);
  fz_catch(ctx) {}  // lookups then walk the tree: slower, still right
  *document = d;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Doc_Cleanup(FSCRT_DOCUMENT document) {
  FSKIT_ENTER("FSPDF_Doc_Cleanup");
  return document ? FSCRT_ERR_SUCCESS : FSCRT_ERR_PARAM;
}

FS_RESULT FSPDF_Doc_Close(FSCRT_DOCUMENT document) {
  FSKIT_ENTER("FSPDF_Doc_Close");
  if (!document)
    return FSCRT_ERR_PARAM;
  document->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Doc_CountPages(FSCRT_DOCUMENT document, int32_t* count) {
  FSKIT_ENTER("FSPDF_Doc_CountPages");
  if (!document || !count)
    return FSCRT_ERR_PARAM;
  *count = document->pageCount;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Doc_GetPage(FSCRT_DOCUMENT document, int32_t index, FSCRT_PAGE* page) {
  FSKIT_ENTER("FSPDF_Doc_GetPage");
  if (!document || !page)
    return FSCRT_ERR_PARAM;
  *page = nullptr;
  if (index < 0 || index >= document->pageCount)
    return FSCRT_ERR_NOTFOUND;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  auto* p = new (std::nothrow) FSKitPage;
  if (!p)
    return FSCRT_ERR_OUTOFMEMORY;
  FS_RESULT code;
  {
    std::lock_guard<std::recursive_mutex> lock(document->mutex);
    code = loadPage(ctx, document, index, p);
  }
  if (code != FSCRT_ERR_SUCCESS) {
    p->unref();
    return code;
  }
  document->ref();
  p->document = document;
  p->index = index;
  fskit::trackPage(document, index, 1);
  *page = p;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Doc_StartSaveToFile(FSCRT_DOCUMENT document, FSCRT_FILE file, uint32_t flags,
                                    FSCRT_PROGRESS* progress) {
  FSKIT_ENTER("FSPDF_Doc_StartSaveToFile");
  if (!document || !file || !progress)
    return FSCRT_ERR_PARAM;
  *progress = nullptr;
  if (file->mode != FSKitFile::Write || file->finished)
    return FSCRT_ERR_PARAM;
  if (flags & FSPDF_SAVEFLAG_INCREMENTAL)
    return FSCRT_ERR_UNSUPPORTED;
  auto* p = new (std::nothrow) FSKitProgress;
  if (!p)
    return FSCRT_ERR_OUTOFMEMORY;
  p->job = FSKitProgress::Save;
  document->ref();
  p->document = document;
  file->ref();
  p->file = file;
  *progress = p;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT fskit::runSave(fz_context* ctx, FSKitProgress* p) {
  FS_RESULT code;
  {
    std::lock_guard<std::recursive_mutex> lock(p->document->mutex);
    code = saveDocument(ctx, p->document->doc, p->file->temp.c_str());
  }
  if (code == FSCRT_ERR_SUCCESS)
    p->file->committed = true;
  return code;
}

// ---- Pages -------------------------------------------------------------------

FSKitPage::~FSKitPage() {
  if (objects)
    objects->unref();
  objects = nullptr;
  if (document) {
    fz_context* ctx = threadContext();
    {
      std::lock_guard<std::recursive_mutex> lock(document->mutex);
      if (ctx)
        dropPageResources(ctx, this);
    }
    fskit::trackPage(document, index, -1);
    document->unref();
  }
}

fz_display_list* FSKitPage::keepList(fz_context* ctx, FS_RESULT* code) {
  *code = FSCRT_ERR_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(listMutex);
    if (list)
      return fz_keep_display_list(ctx, list);
  }
  std::lock_guard<std::recursive_mutex> docLock(document->mutex);
  {
    std::lock_guard<std::mutex> lock(listMutex);
    if (list)
      return fz_keep_display_list(ctx, list);
  }
  fz_display_list* made = buildList(ctx, page, code);
  if (!made)
    return nullptr;
  std::lock_guard<std::mutex> lock(listMutex);
  list = made;
  return fz_keep_display_list(ctx, list);
}

FS_RESULT FSPDF_Page_Clear(FSCRT_PAGE page) {
  FSKIT_ENTER("FSPDF_Page_Clear");
  if (!page)
    return FSCRT_ERR_PARAM;
  page->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Page_GetSize(FSCRT_PAGE page, float* width, float* height) {
  FSKIT_ENTER("FSPDF_Page_GetSize");
  if (!page || !width || !height)
    return FSCRT_ERR_PARAM;
  std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
  *width = page->bounds.x1 - page->bounds.x0;
  *height = page->bounds.y1 - page->bounds.y0;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Page_GetRotation(FSCRT_PAGE page, int32_t* rotation) {
  FSKIT_ENTER("FSPDF_Page_GetRotation");
  if (!page || !rotation)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
  return pageRotation(ctx, pdf_page_from_fz_page(ctx, page->page)->obj, rotation);
}

FS_RESULT FSPDF_Page_SetRotation(FSCRT_PAGE page, int32_t rotation) {
  FSKIT_ENTER("FSPDF_Page_SetRotation");
  if (!page || rotation < 0 || rotation > 3)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
  FS_RESULT code = setPageRotation(ctx, page, rotation);
  fz_display_list* old = nullptr;
  {
    std::lock_guard<std::mutex> listLock(page->listMutex);
    old = page->list;
    page->list = nullptr;
  }
  fz_drop_display_list(ctx, old);
  return code;
}

FS_RESULT FSPDF_Page_GetBox(FSCRT_PAGE page, int32_t boxType, FSCRT_RECTF* box) {
  FSKIT_ENTER("FSPDF_Page_GetBox");
  if (!page || !box || boxType < 0 || boxType > 4)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
  return pageBox(ctx, pdf_page_from_fz_page(ctx, page->page)->obj, boxType, box);
}

FS_RESULT FSPDF_Page_StartParse(FSCRT_PAGE page, uint32_t, FSCRT_PROGRESS* progress) {
  FSKIT_ENTER("FSPDF_Page_StartParse");
  if (!page || !progress)
    return FSCRT_ERR_PARAM;
  auto* p = new (std::nothrow) FSKitProgress;
  if (!p)
    return FSCRT_ERR_OUTOFMEMORY;
  p->job = FSKitProgress::Parse;
  page->ref();
  p->page = page;
  *progress = p;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT fskit::runParse(fz_context* ctx, FSKitProgress* p) {
  FS_RESULT code;
  fz_display_list* list = p->page->keepList(ctx, &code);
  fz_drop_display_list(ctx, list);
  return code;
}

FS_RESULT FSPDF_Page_GetMatrix(FSCRT_PAGE page, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t rotate, FSCRT_MATRIX* matrix) {
  FSKIT_ENTER("FSPDF_Page_GetMatrix");
  if (!page || !matrix || width <= 0 || height <= 0 || rotate < 0 || rotate > 3)
    return FSCRT_ERR_PARAM;
  fz_rect b;
  fz_matrix toPage;
  {
    std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
    b = page->bounds;
    toPage = page->toPage;
  }
  float pw = b.x1 - b.x0, ph = b.y1 - b.y0;
  if (!(pw > 0) || !(ph > 0))
    return FSCRT_ERR_FORMAT;
  float w = static_cast<float>(width), h = static_cast<float>(height);
  fz_matrix m = fz_translate(-b.x0, -b.y0);
  switch (rotate) {
    case 0:
      m = fz_concat(m, fz_scale(w / pw, h / ph));
      break;
    case 1:
      m = fz_concat(fz_concat(fz_concat(m, fz_scale(h / pw, w / ph)), fz_rotate(90)), fz_translate(w, 0));
      break;
    case 2:
      m = fz_concat(fz_concat(fz_concat(m, fz_scale(w / pw, h / ph)), fz_rotate(180)), fz_translate(w, h));
      break;
    default:
      m = fz_concat(fz_concat(fz_concat(m, fz_scale(h / pw, w / ph)), fz_rotate(270)), fz_translate(0, h));
      break;
  }
  m = fz_concat(m, fz_translate(static_cast<float>(x), static_cast<float>(y)));
  m = fz_concat(toPage, m);  // the kit matrix maps PDF space
  *matrix = FSCRT_MATRIX{m.a, m.b, m.c, m.d, m.e, m.f};
  return FSCRT_ERR_SUCCESS;
}
