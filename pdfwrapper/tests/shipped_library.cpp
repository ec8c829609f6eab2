// The shipped library as a program sees it: built against the public
// headers alone, it exports the layer's classes and nothing of the kit
// below them (no C calls, no failure injection, no MuPDF).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PdfWriter.h"
#include "pdfwrapper/PDFBookmark.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFEditableDocument.h"
#include "pdfwrapper/PDFError.h"
#include "pdfwrapper/PDFPage.h"
#include "pdfwrapper/PDFPageObjects.h"
#include "pdfwrapper/PDFTextPage.h"

#if defined(FSKIT_API) || defined(FSCRT_API)
#error "a public header pulled in the kit's interface"
#endif

using namespace FSPDFWrapper;

namespace {

// Holds the library open for one test. RTLD_NOW resolves its functions at load time, so an
// unresolved one fails here and not at a later call; RTLD_LOCAL keeps its symbols out of the
// global scope. The handle is null when loading fails, and is then not closed.
struct Library {
  void* handle = dlopen(PDFWRAPPER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (handle)
      dlclose(handle);
  }
};

// A temporary folder removed with its contents at the end. The path stays empty when creation
// fails, which the test must check before it writes there.
struct Folder {
  std::filesystem::path path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pdfwrapper-shipped-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

TEST(PdfShippedLibrary, ExportsTheLayerAndHidesTheKit) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  // These are mangled C++ names, which encode namespace and parameter types, so a changed
  // signature fails here too. The last one is the exception's type information, which a program
  // needs to catch it by type.
  for (const char* name : {
           "_ZN12FSPDFWrapper17initializeLibraryEv",
           "_ZN12FSPDFWrapper10toPDFErrorEi",
           "_ZN12FSPDFWrapper17createPDFDocumentERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
           "_ZN12FSPDFWrapper25createEditablePDFDocumentERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERSt10shared_ptrINS_20IEditablePDFDocumentEE",
           "_ZTIN12FSPDFWrapper21FoxitWrapperExceptionE",
       })
    EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
  // A lookup through a handle also searches the libraries it depends on, so these names must not
  // be exported there either.
  for (const char* name : {
           // the kit's C interface
           "FSCRT_Library_CreateDefaultMgr", "FSPDF_Doc_StartLoad", "FSPDF_Doc_GetPage", "FSCRT_BStr_Set",
           "FSPDF_Bookmark_Insert", "FSCRT_Bitmap_Create",
           // its test hooks
           "FSKitTest_FailNext", "FSKitTest_FailNth", "FSKitTest_ClearFailures", "FSKitTest_LiveHandles",
           "FSKitTest_CallCount", "FSKitTest_ReferenceOpen", "FSKitTest_SaveEncrypted",
           // the kit helpers of the layer's own classes
           "_ZN12FSPDFWrapper11FoxitStringC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
           "_ZN12FSPDFWrapper12createBitmapEiiPhRP11FSKitBitmap",
           // MuPDF
           "fz_new_context_imp", "pdf_open_document", "fz_load_page",
       })
    EXPECT_EQ(dlsym(lib.handle, name), nullptr) << name;
}

TEST(PdfShippedLibrary, OpensMeasuresAndRendersThroughThePublicHeaders) {
  Folder dir;
  ASSERT_FALSE(dir.path.empty());
  std::string path = (dir.path / "page.pdf").string();
  {
    // The inner block closes the file, so all bytes are written before the library opens it.
    std::ofstream out(path, std::ios::binary);
    // The page is 200 by 100 points, and the rectangle fills its left half over the full height.
    out << pdftest::onePage(200, 100, "1 0 0 rg 0 0 100 100 re f");
  }
  std::shared_ptr<IPDFDocument> doc;
  ASSERT_EQ(createPDFDocument(path, doc), PDF_SUCCESS);
  ASSERT_EQ(doc->countPages(), 1);
  std::shared_ptr<IPDFPage> page = doc->getPage(0);
  float w = 0, h = 0;
  page->getSize(w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  // Starts as an error, so the success checked below must have been stored by the call.
  PDFError status = PDF_UNKNOWN_ERROR;
  std::shared_ptr<IRenderedPageImage> image;
  page->createRenderedPageImage(status, PageRenderOptions(), image);
  ASSERT_EQ(status, PDF_SUCCESS);
  // Four bytes a pixel, 80000 in all. The image draws into this buffer, so it must stay alive and
  // keep its size until the last use.
  std::vector<uint8_t> pixels(200 * 100 * 4);
  image->setPixels(pixels.data());
  page->render(status, image);
  ASSERT_EQ(status, PDF_SUCCESS);
  // Byte 2 of the first pixel is red and byte 0 is not, which also fixes the channel order. That
  // pixel lies in the red half whichever row comes first.
  EXPECT_EQ(pixels[2], 255);  // red on the left
  EXPECT_EQ(pixels[0], 0);
  EXPECT_TRUE(saveBufferToImageFile((dir.path / "page.png").string(), PDF_IMAGE_PNG, 200, 100, pixels.data()));
  // A failing kit code must reach the program as the public exception type.
  EXPECT_THROW(throwIfFoxitError(-7, "call"), FoxitWrapperException);
}
