// Pages: size, rotation, boxes, parsing and the document's page cache.
#include <gtest/gtest.h>

#include <thread>

#include "PdfWriter.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"
#include "pdfwrapper/PDFPageObjects.h"
#include "pdfwrapper/PDFTextPage.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// Writes the bytes into the temporary folder and opens them. The status check does not stop the
// test, so the document comes back even after a failed open. The file name is the same for every
// call, so a test that needs two documents uses two folders.
std::shared_ptr<IPDFDocument> open(const TempDir& dir, const std::string& bytes) {
  auto doc = createPDFDocument(dir.write("doc.pdf", bytes));
  EXPECT_EQ(doc->getStatus(), PDF_SUCCESS);
  return doc;
}

// Builds a one-page PDF from boxes given in file order: left, bottom, right, top.
std::string pageWith(std::array<float, 4> media, std::optional<int> rotate,
                     std::optional<std::array<float, 4>> crop = std::nullopt) {
  DocSpec d;
  PageSpec p;
  p.mediaBox = media;
  p.rotate = rotate;
  p.cropBox = crop;
  d.pages.push_back(p);
  return makePdf(d);
}

}  // namespace

// The rotation is reduced to a quarter turn: -90 counts as 270 and 450 as 90, while 45 is invalid.
// Quarter turns of 90 and 270 swap the sides. In the case with media box -40, -30, 260, 370 and
// crop box -60, 0, 200, 500, the common part runs from -40 to 200 and from 0 to 370, so it is 240
// by 370, and turned by 270 it reads 370 by 240.
TEST(PdfPageGeometry, SizesAndRotations) {
  struct Case {
    std::array<float, 4> media;
    std::optional<int> rotate;
    float width, height;
    PDFPageRotation rotation;
    std::optional<std::array<float, 4>> crop = std::nullopt;  // the size is then its part inside the media box
  } cases[] = {
      {{0, 0, 595.3f, 841.9f}, std::nullopt, 595.3f, 841.9f, PDF_ROTATION_0},
      {{0, 0, 300, 400}, 90, 400, 300, PDF_ROTATION_90},
      {{0, 0, 300, 400}, 180, 300, 400, PDF_ROTATION_180},
      {{0, 0, 300, 400}, -90, 400, 300, PDF_ROTATION_270},
      {{0, 0, 300, 400}, 450, 400, 300, PDF_ROTATION_90},
      {{0, 0, 300, 400}, 45, -1, -1, PDF_ROTATION_INVALID},
      {{50, 60, 250, 460}, std::nullopt, 200, 400, PDF_ROTATION_0},
      {{50, 60, 250, 460}, 90, 400, 200, PDF_ROTATION_90},
      {{0, 0, 300, 400}, 180, 279.5f, 360.25f, PDF_ROTATION_180, std::array<float, 4>{10.5f, 20, 290, 380.25f}},
      {{-40, -30, 260, 370}, 270, 370, 240, PDF_ROTATION_270, std::array<float, 4>{-60, 0, 200, 500}},
      {{0, 0, 300, 400}, -90, 50, 20, PDF_ROTATION_270, std::array<float, 4>{100, 100, 120, 150}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The document pointer is a temporary that dies at the end of this line, so the page must stay
    // usable after the caller has let go of its document.
    auto page = open(dir, pageWith(c.media, c.rotate, c.crop))->getPage(0);
    EXPECT_EQ(page->getRotation(), c.rotation);
    // A negative width marks a case where only the rotation is checked.
    if (c.width < 0)
      continue;
    float w = 0, h = 0;
    page->getSize(w, h);
    // The comparison is exact, so a size such as 595.3 has to come back as the very same float.
    EXPECT_EQ(w, c.width) << c.media[0] << " " << c.rotate.value_or(0);
    EXPECT_EQ(h, c.height) << c.media[0] << " " << c.rotate.value_or(0);
  }
}

// Boxes ignore the rotation, but the page size follows it. They come back as left, top, right,
// bottom with y growing upwards, so the crop box 10, 20, 290, 380 reads 10, 380, 290, 20. The page
// sets no trim, art or bleed box, and these fall back to the crop box.
TEST(PdfPageGeometry, BoxesInPdfSpace) {
  TempDir dir;
  auto page = open(dir, pageWith({0, 0, 300, 400}, 90, std::array<float, 4>{10, 20, 290, 380}))->getPage(0);
  struct Case {
    PDFPageBoxType type;
    float l, t, r, b;
  } cases[] = {{PDF_BOX_MEDIA, 0, 400, 300, 0},
               {PDF_BOX_CROP, 10, 380, 290, 20},
               {PDF_BOX_TRIM, 10, 380, 290, 20},
               {PDF_BOX_ART, 10, 380, 290, 20},
               {PDF_BOX_BLEED, 10, 380, 290, 20}};
  for (const Case& c : cases) {
    float l, t, r, b;
    page->getBox(l, t, r, b, c.type);
    EXPECT_EQ(l, c.l) << c.type;
    EXPECT_EQ(t, c.t) << c.type;
    EXPECT_EQ(r, c.r) << c.type;
    EXPECT_EQ(b, c.b) << c.type;
  }
  float w, h;
  page->getSize(w, h);
  EXPECT_EQ(w, 360);  // the crop box, turned
  EXPECT_EQ(h, 280);
}

TEST(PdfPageGeometry, BadBoxTypeThrows) {
  TempDir dir;
  auto page = open(dir, onePage(100, 100))->getPage(0);
  // The counter is compared again at the end to show that a bad type is refused before the kit is
  // asked.
  int64_t calls = FSKitTest_CallCount("FSPDF_Page_GetBox");
  float l, t, r, b;
  for (int type : {5, -1}) {
    try {
      page->getBox(l, t, r, b, static_cast<PDFPageBoxType>(type));
      FAIL();
    } catch (const FoxitWrapperException& e) {
      EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
      EXPECT_STREQ(e.what(), "Invalid PDFPageBoxType");
    }
  }
  EXPECT_EQ(FSKitTest_CallCount("FSPDF_Page_GetBox"), calls);
}

// Setting a rotation changes what getRotation reports, but not the size read when the page was
// made: it stays 300 by 400 after a turn of 270, whereas a page loaded with that rotation reports
// swapped sides.
TEST(PdfPageRotation, SetRotationKeepsStoredSize) {
  TempDir dir;
  auto page = open(dir, onePage(300, 400))->getPage(0);
  try {
    page->setRotation(PDF_ROTATION_INVALID);
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
    EXPECT_STREQ(e.what(), "Invalid rotation value passed:");
  }
  // The refused value has left the old rotation in place.
  EXPECT_EQ(page->getRotation(), PDF_ROTATION_0);
  page->setRotation(PDF_ROTATION_270);
  EXPECT_EQ(page->getRotation(), PDF_ROTATION_270);
  float w, h;
  page->getSize(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);
  try {
    // A number outside the enum fails with the SDK code, not with the wrapper code that
    // PDF_ROTATION_INVALID gives.
    page->setRotation(static_cast<PDFPageRotation>(7));
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_SDK_ERROR);
  }
}

TEST(PdfPageParse, ParsesOnceAndRetriesAfterFailure) {
  TempDir dir;
  auto page = open(dir, onePage(100, 100, "0 0 1 rg 0 0 50 50 re f"))->getPage(0);
  const int64_t parses = FSKitTest_CallCount("FSPDF_Page_StartParse");  // by earlier tests
  PDFError status = PDF_SUCCESS;
  // Arms a single failure for the next call of the named kit function. The kit code -7 reaches the
  // caller as PDF_FORMAT_ERROR.
  FSKitTest_FailNext("FSCRT_Progress_Continue", -7);
  page->parse(status);
  EXPECT_EQ(status, PDF_FORMAT_ERROR);
  EXPECT_EQ(FSKitTest_CallCount("FSPDF_Page_StartParse") - parses, 1);
  // getTextPage parses a page that is not parsed yet, so the same kit failure shows up here as an
  // exception instead of a status.
  EXPECT_THROW(
      {
        FSKitTest_FailNext("FSCRT_Progress_Continue", -7);
        page->getTextPage();
      },
      FoxitWrapperException);
  page->parse(status);
  EXPECT_EQ(status, PDF_SUCCESS);
  // Three starts in all: the failed parse, the failed getTextPage and this success. A failure is
  // not remembered, so each later call tries again.
  EXPECT_EQ(FSKitTest_CallCount("FSPDF_Page_StartParse") - parses, 3);
  // Once a parse has succeeded, another call reports success without starting the kit again.
  page->parse(status);
  EXPECT_EQ(status, PDF_SUCCESS);
  EXPECT_EQ(FSKitTest_CallCount("FSPDF_Page_StartParse") - parses, 3);
  // The two failed parses must have released their progress objects as well.
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PROGRESS), 0);
}

TEST(PdfPageParse, TextPageIsSharedObjectCursorsAreNot) {
  TempDir dir;
  auto page = open(dir, textLines({"Hi"}))->getPage(0);
  EXPECT_EQ(page->getTextPage(), page->getTextPage());
  auto a = page->getPageObjects();
  auto b = page->getPageObjects();
  EXPECT_NE(a, b);
  std::shared_ptr<IPDFPageObject> obj;
  a->next(PDF_OBJECT_TEXT, obj);
  EXPECT_TRUE(obj);
  // Each cursor has its own position, so taking the text object through a must not move b past it.
  EXPECT_TRUE(b->hasNext(PDF_OBJECT_TEXT));
}

// The cache hands out the same object for an index as long as somebody holds it, but does not keep
// it alive by itself. Three getPage calls for two indexes therefore cost two kit calls.
TEST(PdfPageCache, OneObjectPerIndexWhileHeld) {
  TempDir dir;
  DocSpec d;
  d.pages.resize(2);
  auto doc = open(dir, makePdf(d));
  const int64_t gets = FSKitTest_CallCount("FSPDF_Doc_GetPage");  // by earlier tests
  std::shared_ptr<IPDFPage> first, second, other;
  ASSERT_EQ(doc->getPage(0, first), PDF_SUCCESS);
  ASSERT_EQ(doc->getPage(0, second), PDF_SUCCESS);
  ASSERT_EQ(doc->getPage(1, other), PDF_SUCCESS);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(FSKitTest_CallCount("FSPDF_Doc_GetPage") - gets, 2);
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PAGE), 2);

  // Both pointers share one object, so the kit page is cleared only when the second one goes.
  first.reset();
  second.reset();
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PAGE), 1);  // the idle kit page was cleared
  std::shared_ptr<IPDFPage> again;
  ASSERT_EQ(doc->getPage(0, again), PDF_SUCCESS);
  EXPECT_EQ(FSKitTest_CallCount("FSPDF_Doc_GetPage") - gets, 3);  // a fresh kit page
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PAGE), 2);
  again.reset();
  other.reset();
  doc.reset();
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfPageCache, PageConstructorFailureIsACode) {
  TempDir dir;
  auto doc = open(dir, onePage(100, 100));
  std::shared_ptr<IPDFPage> page;
  // The kit page has already been fetched when reading its size fails, so the failure path has to
  // release it. The failed page must not stay in the cache either: the next getPage succeeds.
  FSKitTest_FailNext("FSPDF_Page_GetSize", -7);
  EXPECT_EQ(doc->getPage(0, page), PDF_FORMAT_ERROR);
  EXPECT_FALSE(page);
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PAGE), 0);
  EXPECT_EQ(doc->getPage(0, page), PDF_SUCCESS);
  FSKitTest_FailNext("FSPDF_Doc_GetPage", -5);
  // The page must be let go before the next call. While it is held, the cache would answer for
  // index 0 without calling FSPDF_Doc_GetPage, and the armed failure would not be used.
  page.reset();
  EXPECT_EQ(doc->getPage(0, page), PDF_SDK_ERROR);
  // The overload that returns the page throws one fixed wrapper error, while the overload with an
  // output argument passes on PDF_SDK_ERROR for the same failure.
  try {
    FSKitTest_FailNext("FSPDF_Doc_GetPage", -5);
    doc->getPage(0);
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
    EXPECT_STREQ(e.what(), "Unable to get page");
  }
}

TEST(PdfPageCache, ManyThreadsSharePagesSafely) {
  TempDir dir;
  // Four small pages, each filled with its own colour.
  const char* fills[] = {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg", "0 0 0 rg"};
  const uint8_t expect[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 0}};  // B, G, R
  DocSpec d;
  for (const char* f : fills) {
    PageSpec p;
    p.mediaBox = {0, 0, 40, 30};
    p.content = std::string(f) + " 0 0 40 30 re f";
    d.pages.push_back(p);
  }
  auto doc = open(dir, makePdf(d));
  // The maximum is reset so that it covers this test only.
  FSKitTest_ResetMaxLivePages();
  constexpr int kThreads = 8;
  constexpr int kCalls = 500;
  // The threads only count failures; the main thread checks the total after joining them.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread draws into its own buffer, so that a wrong pixel cannot come from another
      // thread's drawing.
      std::vector<uint8_t> pixels(40 * 30 * 4);
      for (int i = 0; i < kCalls; ++i) {
        // Eight threads over four pages start in pairs on the same index. The page is dropped at
        // the end of each round, so fetching and releasing the same index overlap between threads.
        uint32_t index = static_cast<uint32_t>((t + i) % 4);
        std::shared_ptr<IPDFPage> page;
        if (doc->getPage(index, page) != PDF_SUCCESS) {
          ++failures;
          continue;
        }
        float w = 0, h = 0;
        page->getSize(w, h);
        if (w != 40 || h != 30)
          ++failures;
        // Every third call draws. As 3 and 4 have no common factor, each thread still draws all
        // pages: rounds 0, 3, 6 and 9 are offset by 0, 3, 2 and 1.
        if (i % 3 != 0)
          continue;
        PDFError status;
        std::shared_ptr<IRenderedPageImage> image;
        page->createRenderedPageImage(status, PageRenderOptions(), image);
        image->setPixels(pixels.data());
        page->render(status, image);
        // The middle of the page, row 15 and column 20, at byte (15 * 40 + 20) * 4 = 2480.
        const uint8_t* px = pixels.data() + (15 * 40 + 20) * 4;
        if (status != PDF_SUCCESS || px[0] != expect[index][0] || px[1] != expect[index][1] ||
            px[2] != expect[index][2] || px[3] != 255)
          ++failures;
      }
    });
  }
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(failures.load(), 0);
  // However the threads interleave, an index must not have two live kit pages at the same time.
  EXPECT_EQ(FSKitTest_MaxLivePagesPerIndex(), 1);
  doc.reset();
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}
