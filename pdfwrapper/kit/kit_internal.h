// Internal structures of the PDF kit. Every handle is a reference-counted
// object; MuPDF calls on one document run under that document's mutex.
#pragma once

#include "fskit.h"
#include "fskit_testhooks.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fskit {

// The calling thread's MuPDF context (cloned from the base context), or null
// when the library is not set up.
fz_context* threadContext();
bool pdfModuleReady();

// One named kit call and how often it was entered; made once per call site.
struct CallSite {
  explicit CallSite(const char* name);
  const char* const name;
  std::atomic<int64_t> calls{0};
};

// Counts the call; returns true (and the code) when a failure was injected.
// Takes no lock unless a failure is armed.
bool enterCall(CallSite& site, FS_RESULT* injected);

#define FSKIT_ENTER(name)                              \
  do {                                                 \
    static fskit::CallSite fskitSite_(name);           \
    FS_RESULT fskitInjected_ = 0;                      \
    if (fskit::enterCall(fskitSite_, &fskitInjected_)) \
      return fskitInjected_;                           \
  } while (0)

void countHandle(FSKitHandleKind kind, int delta);
void trackPage(const void* document, int32_t index, int delta);

// Maps the error caught in the current fz_catch to a kit code.
FS_RESULT caughtCode(fz_context* ctx, bool readFailed = false);

// Action data handed to callers (counted as FSKIT_HANDLE_ACTIONDATA).
void* allocActionData(size_t size);
void freeActionData(void* data);

struct Object {
  explicit Object(FSKitHandleKind k) : kind(k) { countHandle(kind, 1); }
  virtual ~Object() { countHandle(kind, -1); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  void ref() { refs.fetch_add(1, std::memory_order_relaxed); }
  void unref() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  std::atomic<int> refs{1};
  FSKitHandleKind kind;
};

}  // namespace fskit

struct FSKitFile : fskit::Object {
  FSKitFile() : Object(FSKIT_HANDLE_FILE) {}
  ~FSKitFile() override;
  enum Mode { Read, Handler, Write } mode = Read;
  std::string path;            // Read: the file; Write: the target
  FSCRT_FILEHANDLER handler{};  // Handler
  std::atomic<bool> readFailed{false};
  std::string temp;            // Write: file beside the target
  bool committed = false;      // Write: a writer completed its output
  bool finished = false;       // Write: committed or discarded
  FS_RESULT finish();
  fz_stream* openStream(fz_context* ctx);  // may throw (fz)
};

struct FSKitDocument : fskit::Object {
  FSKitDocument() : Object(FSKIT_HANDLE_DOCUMENT) {}
  ~FSKitDocument() override;
  std::recursive_mutex mutex;
  pdf_document* doc = nullptr;
  FSKitFile* file = nullptr;  // null for a document made in memory
  std::atomic<int32_t> pageCount{0};
  uint64_t pageGeneration = 0;  // changes with every page deletion or import
  bool pageTree = false;        // MuPDF's page maps are loaded
};

struct FSKitPageObjects;

struct FSKitPage : fskit::Object {
  FSKitPage() : Object(FSKIT_HANDLE_PAGE) {}
  ~FSKitPage() override;
  FSKitDocument* document = nullptr;
  int32_t index = 0;
  fz_page* page = nullptr;
  fz_rect bounds{};        // page space (y down, rotated)
  fz_matrix toPage{};      // PDF space to page space
  fz_matrix toPdf{};       // page space to PDF space
  std::mutex listMutex;    // guards list
  fz_display_list* list = nullptr;
  std::mutex objectsMutex;  // guards objects
  FSKitPageObjects* objects = nullptr;
  // Returns a kept display list (the caller drops it) or null with *code set.
  fz_display_list* keepList(fz_context* ctx, FS_RESULT* code);
};

struct FSKitBitmap : fskit::Object {
  FSKitBitmap() : Object(FSKIT_HANDLE_BITMAP) {}
  ~FSKitBitmap() override {
    if (owned)
      free(data);
  }
  int32_t width = 0, height = 0, stride = 0;  // rows of B, G, R, A bytes
  uint8_t* data = nullptr;
  bool owned = false;
  int32_t imageType = FSCRT_IMAGETYPE_UNKNOWN;
};

struct FSKitRenderer : fskit::Object {
  FSKitRenderer() : Object(FSKIT_HANDLE_RENDERER) {}
  ~FSKitRenderer() override {
    if (bitmap)
      bitmap->unref();
  }
  FSKitBitmap* bitmap = nullptr;
};

struct FSKitRenderContext : fskit::Object {
  FSKitRenderContext() : Object(FSKIT_HANDLE_RENDERCONTEXT) {}
  FSCRT_MATRIX matrix{1, 0, 0, 1, 0, 0};
};

struct FSKitProgress : fskit::Object {
  FSKitProgress() : Object(FSKIT_HANDLE_PROGRESS) {}
  ~FSKitProgress() override;
  enum Job { Parse, Render, Save, Import } job = Parse;
  bool done = false;
  FS_RESULT result = 0;
  FSKitPage* page = nullptr;
  FSKitRenderer* renderer = nullptr;
  FSCRT_MATRIX matrix{};
  FSKitDocument* document = nullptr;
  FSKitFile* file = nullptr;
  FSKitDocument* source = nullptr;  // Import: pages come from here
  std::vector<int32_t> ranges;      // Import: {first, count} pairs
  int32_t index = 0;                // Import: insert before this page
};

struct FSKitPageObject {
  FSKitPageObjects* owner = nullptr;
  int32_t kind = 0;
  FSCRT_RECTF rect{};
  std::string text;
  FSPDF_TEXTSTATE state{};
  fz_image* image = nullptr;
  FSKitPageObjects* children = nullptr;  // a form's objects, owned
};

struct FSKitPageObjects : fskit::Object {
  FSKitPageObjects() : Object(FSKIT_HANDLE_PAGEOBJECTS) {}
  ~FSKitPageObjects() override;
  FSKitPage* page = nullptr;  // not owned: the page owns this
  std::vector<FSKitPageObject*> all;
  std::vector<FSKitPageObject*> byKind[6];
};

struct FSKitTextChar {
  int32_t c = 0;
  int32_t flag = FSPDF_CHAR_NORMAL;
  float size = 0, originX = 0, originY = 0;
  FSCRT_RECTF box{};
};

struct FSKitTextPage : fskit::Object {
  FSKitTextPage() : Object(FSKIT_HANDLE_TEXTPAGE) {}
  ~FSKitTextPage() override {
    if (page)
      page->unref();
  }
  FSKitPage* page = nullptr;
  std::vector<FSKitTextChar> chars;
};

struct FSKitImageFile : fskit::Object {
  FSKitImageFile() : Object(FSKIT_HANDLE_IMAGEFILE) {}
  ~FSKitImageFile() override {
    if (file)
      file->unref();
  }
  FSKitFile* file = nullptr;
  int32_t type = 0;
  int32_t frames = 0;
  int32_t added = 0;
  bool failed = false;
};

namespace fskit {

// State shared by a bookmark iterator and its clones.
struct OutlineWalk {
  std::unordered_set<uintptr_t> visited;              // bookmarks entered
  std::unordered_set<uintptr_t> removed;              // bookmarks taken out
  std::unordered_map<uintptr_t, pdf_obj*> lastChild;  // kept; parent -> its last child
  std::unordered_set<uintptr_t> madeOpen;             // made open, children or not
  std::unordered_map<int, int32_t> pageIndex;         // page object number -> index
  uint64_t pageGeneration = ~uint64_t{0};
  ~OutlineWalk();
};

}  // namespace fskit

struct FSKitBookmarkIterator : fskit::Object {
  FSKitBookmarkIterator() : Object(FSKIT_HANDLE_BOOKMARKITERATOR) {}
  ~FSKitBookmarkIterator() override;
  FSKitDocument* document = nullptr;
  std::shared_ptr<fskit::OutlineWalk> walk;
  std::vector<pdf_obj*> path;  // kept; path[0] is the outline (null when there is none)
};

namespace fskit {

// Jobs run by FSCRT_Progress_Continue.
FS_RESULT runParse(fz_context* ctx, FSKitProgress* p);
FS_RESULT runRender(fz_context* ctx, FSKitProgress* p);
FS_RESULT runSave(fz_context* ctx, FSKitProgress* p);
FS_RESULT runImport(fz_context* ctx, FSKitProgress* p);

// Page objects of the document in order, in an array the caller frees with
// fz_free; returns their number. Throws (fz).
int listPages(fz_context* ctx, pdf_document* doc, pdf_obj*** pages);

// After pages were deleted or inserted: recounts the pages, renumbers the
// pages MuPDF keeps open, so a page is never found under an old number, and
// loads the page maps again.
// Runs under the document mutex; throws (fz).
void pagesChanged(fz_context* ctx, FSKitDocument* d);

// MuPDF's page maps, which make finding a page by index or by object take
// constant time instead of a walk of the tree. They must not be loaded while
// the page tree changes: dropped before every change and loaded again after
// it. Both run under the document mutex; loading may throw (fz).
void loadPageTree(fz_context* ctx, FSKitDocument* d);
void dropPageTree(fz_context* ctx, FSKitDocument* d);

// Drops the go-to targets of bookmarks that point at the page object with
// number PAGENUM. Throws (fz).
void dropBookmarkTargets(fz_context* ctx, pdf_document* doc, int pageNum);

// The document's catalog (/Root of the trailer).
inline pdf_obj* catalogOf(fz_context* ctx, pdf_document* doc) {
  return pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
}

// The object number of a page object, handed out by MuPDF as a reference or
// resolved (its page maps give resolved objects); 0 when it has none.
inline int objectNumber(fz_context* ctx, pdf_obj* obj) {
  return pdf_is_indirect(ctx, obj) ? pdf_to_num(ctx, obj) : pdf_obj_parent_num(ctx, obj);
}

// A new reference (the caller drops it) to page INDEX of DOC, for storing
// in other objects. Throws (fz).
pdf_obj* pageReference(fz_context* ctx, pdf_document* doc, int index);

// Page object INDEX of DOC, borrowed (the document holds it). With the page
// maps loaded, MuPDF's pdf_lookup_page_obj hands out a reference it never
// gets back (and so does its own page loading): every lookup goes through
// here or gives that reference back itself. Throws (fz).
pdf_obj* lookupPage(fz_context* ctx, pdf_document* doc, int index);

// Rectangle in page space to a kit rectangle in PDF space.
FSCRT_RECTF toKitRect(fz_rect pageRect, fz_matrix toPdf);

// Writes a bitmap as an image file of the given type; false on failure.
bool writeBitmapFile(fz_context* ctx, const FSKitBitmap* bitmap, int32_t type, const char* path);

// UTF-8 of one code point appended to out.
void appendUtf8(std::string& out, int c);

}  // namespace fskit
