// Test hooks of the PDF kit: live-handle counters, injected failures and
// MuPDF reference helpers. Exported only by the test build of the layer.
#pragma once

#include "fskit.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum FSKitHandleKind {
  FSKIT_HANDLE_FILE = 0,
  FSKIT_HANDLE_DOCUMENT,
  FSKIT_HANDLE_PAGE,
  FSKIT_HANDLE_PROGRESS,
  FSKIT_HANDLE_BITMAP,
  FSKIT_HANDLE_RENDERER,
  FSKIT_HANDLE_RENDERCONTEXT,
  FSKIT_HANDLE_PAGEOBJECTS,
  FSKIT_HANDLE_TEXTPAGE,
  FSKIT_HANDLE_IMAGEFILE,
  FSKIT_HANDLE_BSTR,
  FSKIT_HANDLE_BOOKMARKITERATOR,
  FSKIT_HANDLE_ACTIONDATA,  // action data held by callers
  FSKIT_HANDLE_KIND_COUNT
} FSKitHandleKind;

// Live handles of one kind, and of every kind together.
FSKIT_API int64_t FSKitTest_LiveHandles(FSKitHandleKind kind);
FSKIT_API int64_t FSKitTest_TotalLiveHandles(void);

// The largest number of kit pages seen alive at once for one page index of
// one document, since the start or the last reset.
FSKIT_API int32_t FSKitTest_MaxLivePagesPerIndex(void);
FSKIT_API void FSKitTest_ResetMaxLivePages(void);

// How often a kit call was entered (by its name).
FSKIT_API int64_t FSKitTest_CallCount(const char* name);

// Makes the next call of NAME return CODE without doing anything.
FSKIT_API void FSKitTest_FailNext(const char* name, FS_RESULT code);
// The same after SKIP calls of NAME have passed. Besides the public calls,
// "FSKit_ImportPage" names the copy of one page during an import.
FSKIT_API void FSKitTest_FailNth(const char* name, int32_t skip, FS_RESULT code);
FSKIT_API void FSKitTest_ClearFailures(void);

// Renders page INDEX of the PDF at PATH with MuPDF's fz_new_pixmap_from_page
// (scale S, BGR, no alpha, white). Fills *width, *height; writes width*height*3
// bytes into out when out is not null and capacity is large enough.
FSKIT_API FS_RESULT FSKitTest_ReferenceRender(const char* path, int32_t index, float scale, uint8_t* out,
                                              size_t capacity, int32_t* width, int32_t* height);

// MuPDF called directly, for benchmarks: open a document, read its page count
// and sizes, render a page (loaded anew each time) into BGR pixels.
typedef struct FSKitTestReference FSKitTestReference;
FSKIT_API FSKitTestReference* FSKitTest_ReferenceOpen(const char* path);
FSKIT_API int32_t FSKitTest_ReferencePageCount(FSKitTestReference* ref);
FSKIT_API FS_RESULT FSKitTest_ReferencePageSize(FSKitTestReference* ref, int32_t index, float* width, float* height);
FSKIT_API FS_RESULT FSKitTest_ReferenceRenderPage(FSKitTestReference* ref, int32_t index, float scale,
                                                  int32_t* width, int32_t* height);
FSKIT_API void FSKitTest_ReferenceClose(FSKitTestReference* ref);

// The number of pages in MuPDF's page maps of DOCUMENT (which make lookups
// by index take constant time), or -1 when they are not loaded.
FSKIT_API int32_t FSKitTest_PageMapCount(FSCRT_DOCUMENT document);
// MuPDF's reference count of page object INDEX of DOCUMENT, or -1.
FSKIT_API int32_t FSKitTest_PageObjectRefs(FSCRT_DOCUMENT document, int32_t index);

// Saves the PDF at IN to OUT encrypted with AES-256 and the given passwords.
FSKIT_API FS_RESULT FSKitTest_SaveEncrypted(const char* in, const char* out, const char* userPassword,
                                            const char* ownerPassword);

// MuPDF's own outline loader on the PDF at PATH: one line per bookmark,
// two spaces of indent per level, then the title, " -> " and the page number
// (-1 when it has no target in the document). The caller clears TEXT.
FSKIT_API FS_RESULT FSKitTest_LoadOutline(const char* path, FSCRT_BSTR* text);

#ifdef __cplusplus
}
#endif
