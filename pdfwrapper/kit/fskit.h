// PDF kit: a small C interface over MuPDF with reference-counted handles.
// Rectangles are {left, top, right, bottom} in PDF space (y up).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Only the test build of the layer (FSKIT_EXPORTS) exports the kit; the
// shipped library keeps every kit call hidden.
#if !defined(FSKIT_EXPORTS)
#define FSKIT_API
#elif defined(_WIN32)
#define FSKIT_API __declspec(dllexport)
#else
#define FSKIT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t FS_RESULT;

enum {
  FSCRT_ERR_SUCCESS = 0,
  FSCRT_ERR_ERROR = -1,
  FSCRT_ERR_NOTINITIALIZED = -2,
  FSCRT_ERR_OUTOFMEMORY = -5,
  FSCRT_ERR_PASSWORD = -6,
  FSCRT_ERR_FORMAT = -7,
  FSCRT_ERR_FILE = -8,
  FSCRT_ERR_PARAM = -9,
  FSCRT_ERR_NOTFOUND = -14,
  FSCRT_ERR_UNSUPPORTED = -16,
};

enum { FSCRT_PROGRESS_TOBECONTINUED = 1, FSCRT_PROGRESS_FINISHED = 2 };

// File modes for FSCRT_File_CreateFromFileName.
enum { FSCRT_FILEMODE_READONLY = 1, FSCRT_FILEMODE_WRITE = 2 };

// Bitmap formats: both are 32 bits a pixel, bytes B, G, R, A.
enum { FSCRT_BITMAPFORMAT_BGRA = 3, FSCRT_BITMAPFORMAT_BGRA_PREMUL = 7 };
enum { FSCRT_BITMAP_MAXSIDE = 16384 };

// Image file types of the image-file writer.
enum {
  FSCRT_IMAGETYPE_BMP = 1,
  FSCRT_IMAGETYPE_JPG = 2,
  FSCRT_IMAGETYPE_PNG = 3,
  FSCRT_IMAGETYPE_GIF = 4,
  FSCRT_IMAGETYPE_TIFF = 5,
  FSCRT_IMAGETYPE_JPX = 6,
  FSCRT_IMAGETYPE_UNKNOWN = 7,
};

// Page boxes.
enum {
  FSPDF_PAGEBOX_MEDIABOX = 0,
  FSPDF_PAGEBOX_CROPBOX = 1,
  FSPDF_PAGEBOX_TRIMBOX = 2,
  FSPDF_PAGEBOX_ARTBOX = 3,
  FSPDF_PAGEBOX_BLEEDBOX = 4,
};

// Page object kinds; 0 selects every kind.
enum {
  FSPDF_PAGEOBJECT_ALL = 0,
  FSPDF_PAGEOBJECT_TEXT = 1,
  FSPDF_PAGEOBJECT_PATH = 2,
  FSPDF_PAGEOBJECT_IMAGE = 3,
  FSPDF_PAGEOBJECT_SHADING = 4,
  FSPDF_PAGEOBJECT_FORMXOBJECT = 5,
};

// Character flags of a text page.
enum { FSPDF_CHAR_NORMAL = 1, FSPDF_CHAR_GENERATED = 2, FSPDF_CHAR_UNUNICODE = 3 };

// Save flags: 8 writes the whole document anew.
enum { FSPDF_SAVEFLAG_INCREMENTAL = 1, FSPDF_SAVEFLAG_NOORIGINAL = 8 };

// Action types of bookmark actions (the PDF action kinds).
enum {
  FSPDF_ACTIONTYPE_UNKNOWN = 0,
  FSPDF_ACTIONTYPE_GOTO = 1,
  FSPDF_ACTIONTYPE_GOTOR = 2,
  FSPDF_ACTIONTYPE_GOTOE = 3,
  FSPDF_ACTIONTYPE_LAUNCH = 4,
  FSPDF_ACTIONTYPE_THREAD = 5,
  FSPDF_ACTIONTYPE_URI = 6,
  FSPDF_ACTIONTYPE_SOUND = 7,
  FSPDF_ACTIONTYPE_MOVIE = 8,
  FSPDF_ACTIONTYPE_HIDE = 9,
  FSPDF_ACTIONTYPE_NAMED = 10,
  FSPDF_ACTIONTYPE_SUBMITFORM = 11,
  FSPDF_ACTIONTYPE_RESETFORM = 12,
  FSPDF_ACTIONTYPE_IMPORTDATA = 13,
  FSPDF_ACTIONTYPE_JAVASCRIPT = 14,
  FSPDF_ACTIONTYPE_SETOCGSTATE = 15,
  FSPDF_ACTIONTYPE_RENDITION = 16,
  FSPDF_ACTIONTYPE_TRANS = 17,
  FSPDF_ACTIONTYPE_GOTO3DVIEW = 18,
};

// Zoom modes of a go-to destination, with their parameters in order:
// XYZ (left, top, zoom), FitH and FitBH (top), FitV and FitBV (left),
// FitR (left, bottom, right, top); Fit and FitB take none. A NaN parameter
// stands for a null one.
enum {
  FSPDF_ZOOM_XYZ = 1,
  FSPDF_ZOOM_FITPAGE = 2,
  FSPDF_ZOOM_FITHORZ = 3,
  FSPDF_ZOOM_FITVERT = 4,
  FSPDF_ZOOM_FITRECT = 5,
  FSPDF_ZOOM_FITBBOX = 6,
  FSPDF_ZOOM_FITBHORZ = 7,
  FSPDF_ZOOM_FITBVERT = 8,
};

// Where FSPDF_Bookmark_Insert puts the new bookmark, seen from the iterator's.
enum {
  FSPDF_BOOKMARKPOS_FIRSTCHILD = 0,
  FSPDF_BOOKMARKPOS_LASTCHILD = 1,
  FSPDF_BOOKMARKPOS_PREVSIBLING = 2,
  FSPDF_BOOKMARKPOS_NEXTSIBLING = 3,
};

// Bookmark style flags.
enum { FSPDF_BOOKMARKSTYLE_ITALIC = 1, FSPDF_BOOKMARKSTYLE_BOLD = 2 };

// Bookmarks deeper than this below the outline cannot be reached or made.
enum { FSPDF_BOOKMARK_MAXDEPTH = 256 };

typedef struct FSCRT_BSTR {
  char* str;
  uint32_t len;
} FSCRT_BSTR;

typedef struct FSCRT_RECTF {
  float left, top, right, bottom;
} FSCRT_RECTF;

typedef struct FSCRT_RECT {
  int32_t left, top, right, bottom;
} FSCRT_RECT;

typedef struct FSCRT_MATRIX {
  float a, b, c, d, e, f;
} FSCRT_MATRIX;

typedef struct FSCRT_FILEHANDLER {
  void* clientData;
  void (*Release)(void* clientData);
  uint32_t (*GetSize)(void* clientData);
  FS_RESULT (*ReadBlock)(void* clientData, uint32_t offset, void* buffer, uint32_t size);
  FS_RESULT (*WriteBlock)(void* clientData, uint32_t offset, const void* buffer, uint32_t size);
  FS_RESULT (*Flush)(void* clientData);
  FS_RESULT (*Truncate)(void* clientData, uint32_t size);
} FSCRT_FILEHANDLER;

typedef struct FSPDF_TEXTSTATE {
  void* font;
  float fontSize;
  float charSpace;
  float wordSpace;
  float textMatrix[4];
  float horzScale;
  float textRise;
  int32_t textMode;
} FSPDF_TEXTSTATE;

typedef struct FSPDF_CHARINFO {
  void* font;
  int32_t flag;
  float fontSize;
  float originX;
  float originY;
  FSCRT_RECTF charBox;
  FSCRT_MATRIX matrix;
} FSPDF_CHARINFO;

typedef struct FSKitFile* FSCRT_FILE;
typedef struct FSKitDocument* FSCRT_DOCUMENT;
typedef struct FSKitPage* FSCRT_PAGE;
typedef struct FSKitProgress* FSCRT_PROGRESS;
typedef struct FSKitBitmap* FSCRT_BITMAP;
typedef struct FSKitRenderer* FSCRT_RENDERER;
typedef struct FSKitRenderContext* FSPDF_RENDERCONTEXT;
typedef struct FSKitPageObjects* FSPDF_PAGEOBJECTS;
typedef struct FSKitPageObject* FSPDF_PAGEOBJECT;
typedef struct FSKitTextPage* FSPDF_TEXTPAGE;
typedef struct FSKitImageFile* FSCRT_IMAGEFILE;
typedef struct FSKitPause* FSCRT_PAUSE;
typedef struct FSKitBookmarkIterator* FSPDF_BOOKMARKITERATOR;

// Title (UTF-8), colour 0xRRGGBB and style flags of a bookmark, and whether
// it is open (its children shown, a positive /Count) or closed.
typedef struct FSPDF_BOOKMARKDATA {
  FSCRT_BSTR title;
  uint32_t color;
  uint32_t style;
  uint32_t open;
} FSPDF_BOOKMARKDATA;

// One action: its type and, for go-to actions, an FSPDF_GOTOACTIONDATA.
typedef struct FSPDF_ACTIONDATA {
  int32_t actionType;
  void* actionData;
} FSPDF_ACTIONDATA;

typedef struct FSPDF_GOTOACTIONDATA {
  int32_t pageIndex;
  int32_t zoomMode;
  float zoomParams[4];
} FSPDF_GOTOACTIONDATA;

// Library
FSKIT_API FS_RESULT FSCRT_Library_CreateDefaultMgr(void);
FSKIT_API FS_RESULT FSCRT_Library_DestroyDefaultMgr(void);
FSKIT_API FS_RESULT FSCRT_PDFModule_Initialize(void);
FSKIT_API FS_RESULT FSCRT_PDFModule_Finalize(void);

// Byte strings
FSKIT_API FS_RESULT FSCRT_BStr_Init(FSCRT_BSTR* str);
FSKIT_API FS_RESULT FSCRT_BStr_Set(FSCRT_BSTR* str, const char* bytes, uint32_t len);
FSKIT_API FS_RESULT FSCRT_BStr_Clear(FSCRT_BSTR* str);

// Memory for an action record's data; FSPDF_ActionData_Clear frees it.
FSKIT_API FS_RESULT FSCRT_Memory_Alloc(size_t size, void** out);
FSKIT_API FS_RESULT FSPDF_ActionData_Init(FSPDF_ACTIONDATA* action);
FSKIT_API FS_RESULT FSPDF_ActionData_Clear(FSPDF_ACTIONDATA* action);

// Files
FSKIT_API FS_RESULT FSCRT_File_CreateFromFileName(const FSCRT_BSTR* fileName, uint32_t mode, FSCRT_FILE* file);
FSKIT_API FS_RESULT FSCRT_File_Create(const FSCRT_FILEHANDLER* handler, FSCRT_FILE* file);
FSKIT_API FS_RESULT FSCRT_File_Release(FSCRT_FILE file);

// Progress
FSKIT_API FS_RESULT FSCRT_Progress_Continue(FSCRT_PROGRESS progress, FSCRT_PAUSE pause);
FSKIT_API FS_RESULT FSCRT_Progress_Release(FSCRT_PROGRESS progress);

// Documents
FSKIT_API FS_RESULT FSPDF_Doc_StartLoad(FSCRT_FILE file, const FSCRT_BSTR* password, FSCRT_DOCUMENT* document,
                                        FSCRT_PROGRESS* progress);
FSKIT_API FS_RESULT FSPDF_Doc_Cleanup(FSCRT_DOCUMENT document);
FSKIT_API FS_RESULT FSPDF_Doc_Close(FSCRT_DOCUMENT document);
FSKIT_API FS_RESULT FSPDF_Doc_CountPages(FSCRT_DOCUMENT document, int32_t* count);
FSKIT_API FS_RESULT FSPDF_Doc_GetPage(FSCRT_DOCUMENT document, int32_t index, FSCRT_PAGE* page);
FSKIT_API FS_RESULT FSPDF_Doc_StartSaveToFile(FSCRT_DOCUMENT document, FSCRT_FILE file, uint32_t flags,
                                              FSCRT_PROGRESS* progress);
// A new document without pages, kept in memory until saved.
FSKIT_API FS_RESULT FSPDF_Doc_Create(FSCRT_DOCUMENT* document);
// Copies pages of SOURCE in before page INDEX of DOCUMENT (an index outside
// 0..count appends). RANGES holds COUNT values, pairs {first page, page count}.
// The copy runs in FSCRT_Progress_Continue; a failed copy leaves DOCUMENT as
// it was. SOURCE may be DOCUMENT itself.
FSKIT_API FS_RESULT FSPDF_Doc_StartImportPages(FSCRT_DOCUMENT document, int32_t index, FSCRT_DOCUMENT source,
                                               const int32_t* ranges, int32_t count, FSCRT_PROGRESS* progress);

// Pages
FSKIT_API FS_RESULT FSPDF_Page_Clear(FSCRT_PAGE page);
// Deletes the page from its document and gives the handle back (also when
// the deletion fails). Bookmarks that pointed at the page lose that target.
FSKIT_API FS_RESULT FSPDF_Page_Delete(FSCRT_PAGE page);
FSKIT_API FS_RESULT FSPDF_Page_GetSize(FSCRT_PAGE page, float* width, float* height);
FSKIT_API FS_RESULT FSPDF_Page_GetRotation(FSCRT_PAGE page, int32_t* rotation);
FSKIT_API FS_RESULT FSPDF_Page_SetRotation(FSCRT_PAGE page, int32_t rotation);
FSKIT_API FS_RESULT FSPDF_Page_GetBox(FSCRT_PAGE page, int32_t boxType, FSCRT_RECTF* box);
FSKIT_API FS_RESULT FSPDF_Page_StartParse(FSCRT_PAGE page, uint32_t flags, FSCRT_PROGRESS* progress);
FSKIT_API FS_RESULT FSPDF_Page_GetMatrix(FSCRT_PAGE page, int32_t x, int32_t y, int32_t width, int32_t height,
                                         int32_t rotate, FSCRT_MATRIX* matrix);

// Bitmaps
FSKIT_API FS_RESULT FSCRT_Bitmap_Create(int32_t width, int32_t height, int32_t format, uint8_t* buffer,
                                        int32_t stride, FSCRT_BITMAP* bitmap);
FSKIT_API FS_RESULT FSCRT_Bitmap_Release(FSCRT_BITMAP bitmap);
FSKIT_API FS_RESULT FSCRT_Bitmap_GetSize(FSCRT_BITMAP bitmap, int32_t* width, int32_t* height);
FSKIT_API FS_RESULT FSCRT_Bitmap_GetLineStride(FSCRT_BITMAP bitmap, int32_t* stride);
FSKIT_API FS_RESULT FSCRT_Bitmap_GetImageType(FSCRT_BITMAP bitmap, int32_t* type);
FSKIT_API FS_RESULT FSCRT_Bitmap_GetBuffer(FSCRT_BITMAP bitmap, uint8_t** buffer);
FSKIT_API FS_RESULT FSCRT_Bitmap_FillRect(FSCRT_BITMAP bitmap, uint32_t argb, const FSCRT_RECT* rect);

// Rendering
FSKIT_API FS_RESULT FSCRT_Renderer_CreateOnBitmap(FSCRT_BITMAP bitmap, FSCRT_RENDERER* renderer);
FSKIT_API FS_RESULT FSCRT_Renderer_Release(FSCRT_RENDERER renderer);
FSKIT_API FS_RESULT FSPDF_RenderContext_Create(FSPDF_RENDERCONTEXT* context);
FSKIT_API FS_RESULT FSPDF_RenderContext_Release(FSPDF_RENDERCONTEXT context);
FSKIT_API FS_RESULT FSPDF_RenderContext_SetMatrix(FSPDF_RENDERCONTEXT context, const FSCRT_MATRIX* matrix);
FSKIT_API FS_RESULT FSPDF_RenderContext_StartPage(FSPDF_RENDERCONTEXT context, FSCRT_RENDERER renderer,
                                                  FSCRT_PAGE page, uint32_t flags, FSCRT_PROGRESS* progress);

// Image files
FSKIT_API FS_RESULT FSCRT_ImageFile_Create(FSCRT_FILE file, int32_t imageType, int32_t frameCount,
                                           FSCRT_IMAGEFILE* imageFile);
FSKIT_API FS_RESULT FSCRT_ImageFile_AddFrame(FSCRT_IMAGEFILE imageFile, FSCRT_BITMAP bitmap);
FSKIT_API FS_RESULT FSCRT_ImageFile_Release(FSCRT_IMAGEFILE imageFile);

// Page objects (the objects handle and its objects belong to the page)
FSKIT_API FS_RESULT FSPDF_Page_GetPageObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECTS* objects);
FSKIT_API FS_RESULT FSPDF_PageObjects_CountObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind,
                                                   int32_t* count);
FSKIT_API FS_RESULT FSPDF_PageObjects_GetObject(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind,
                                                int32_t index, FSPDF_PAGEOBJECT* object);
FSKIT_API FS_RESULT FSPDF_PageObject_GetType(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t* kind);
FSKIT_API FS_RESULT FSPDF_PageObject_GetRect(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_RECTF* rect);
FSKIT_API FS_RESULT FSPDF_TextObject_GetUnicodeString(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_BSTR* text);
FSKIT_API FS_RESULT FSPDF_TextObject_GetTextState(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSPDF_TEXTSTATE* state);
FSKIT_API FS_RESULT FSPDF_ImageObject_CloneBitmap(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_BITMAP* bitmap);
FSKIT_API FS_RESULT FSPDF_FormXObject_GetObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECT object,
                                                 FSPDF_PAGEOBJECTS* objects);

// Text pages
FSKIT_API FS_RESULT FSPDF_TextPage_Load(FSCRT_PAGE page, FSPDF_TEXTPAGE* textPage);
FSKIT_API FS_RESULT FSPDF_TextPage_Release(FSPDF_TEXTPAGE textPage);
FSKIT_API FS_RESULT FSPDF_TextPage_CountChars(FSPDF_TEXTPAGE textPage, int32_t* count);
FSKIT_API FS_RESULT FSPDF_TextPage_GetChars(FSPDF_TEXTPAGE textPage, int32_t start, int32_t count, FSCRT_BSTR* chars);
FSKIT_API FS_RESULT FSPDF_TextPage_GetCharInfo(FSPDF_TEXTPAGE textPage, int32_t index, FSPDF_CHARINFO* info);
FSKIT_API FS_RESULT FSPDF_TextPage_ExportToFile(FSPDF_TEXTPAGE textPage, FSCRT_FILE file);

// Bookmarks. An iterator starts on the outline itself (the root) and walks
// /First and /Next links; it remembers its own path, so /Parent is never
// read. An iterator and its clones enter each bookmark once: a link to a
// bookmark met before ends that walk (-14), as does the lack of a link.
// Going below FSPDF_BOOKMARK_MAXDEPTH gives -7. Bookmarks made through the
// iterator count as not yet met.
FSKIT_API FS_RESULT FSPDF_Doc_CreateBookmarkIterator(FSCRT_DOCUMENT document, FSPDF_BOOKMARKITERATOR* iterator);
FSKIT_API FS_RESULT FSPDF_Bookmark_CloneIterator(FSPDF_BOOKMARKITERATOR iterator, FSPDF_BOOKMARKITERATOR* clone);
FSKIT_API FS_RESULT FSPDF_Bookmark_ReleaseIterator(FSPDF_BOOKMARKITERATOR iterator);
FSKIT_API FS_RESULT FSPDF_Bookmark_MoveToFirstChild(FSPDF_BOOKMARKITERATOR iterator);
FSKIT_API FS_RESULT FSPDF_Bookmark_MoveToNextSibling(FSPDF_BOOKMARKITERATOR iterator);
FSKIT_API FS_RESULT FSPDF_Bookmark_MoveToParent(FSPDF_BOOKMARKITERATOR iterator);
FSKIT_API FS_RESULT FSPDF_Bookmark_IsLastChild(FSPDF_BOOKMARKITERATOR iterator, int32_t* isLast);
FSKIT_API FS_RESULT FSPDF_BookmarkData_Init(FSPDF_BOOKMARKDATA* data);
FSKIT_API FS_RESULT FSPDF_BookmarkData_Clear(FSPDF_BOOKMARKDATA* data);
// The root has an empty title, colour 0, style 0 and is open.
FSKIT_API FS_RESULT FSPDF_Bookmark_GetData(FSPDF_BOOKMARKITERATOR iterator, FSPDF_BOOKMARKDATA* data);
// Actions: the /Dest (as a go-to action) followed by the /A chain. A go-to
// whose page cannot be found reads as an action of type 0.
FSKIT_API FS_RESULT FSPDF_Bookmark_CountActions(FSPDF_BOOKMARKITERATOR iterator, int32_t* count);
FSKIT_API FS_RESULT FSPDF_Bookmark_GetAction(FSPDF_BOOKMARKITERATOR iterator, int32_t index,
                                             FSPDF_ACTIONDATA* action);
// Adds a bookmark at POSITION, open or closed as DATA says, and moves the
// iterator onto it. The first bookmark made in a document without outline
// makes the outline.
FSKIT_API FS_RESULT FSPDF_Bookmark_Insert(FSPDF_BOOKMARKITERATOR iterator, int32_t position,
                                          const FSPDF_BOOKMARKDATA* data);
// Inserts a go-to action (the only kind written) before action INDEX.
FSKIT_API FS_RESULT FSPDF_Bookmark_InsertAction(FSPDF_BOOKMARKITERATOR iterator, int32_t index,
                                                const FSPDF_ACTIONDATA* action);
// Removes the bookmark with its children; the iterator moves to the next
// sibling, or to the parent when there is none.
FSKIT_API FS_RESULT FSPDF_Bookmark_Remove(FSPDF_BOOKMARKITERATOR iterator);
// Edits take effect at once; this drops an outline left without bookmarks.
FSKIT_API FS_RESULT FSPDF_Bookmark_Update(FSPDF_BOOKMARKITERATOR iterator);

#ifdef __cplusplus
}
#endif
