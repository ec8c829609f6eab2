// Rendering pages into caller buffers and saving rendered images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "PdfWriter.h"
#include "RenderedPageImageImpl.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// A red left half, text, a stroked diagonal, an image and a shading.
std::string richPage() {
  // The q and Q pairs keep the image's matrix and the shading's clip from reaching what is drawn
  // after them. The red area covers x from 0 to 306, half of the 612 wide page.
  DocSpec d;
  PageSpec p;
  p.mediaBox = {0, 0, 612, 792};
  p.withImage = true;
  p.withShading = true;
  p.content =
      "1 0 0 rg 0 0 306 792 re f\n"
      "0 0 0 RG 2 w 20 20 m 590 770 l S\n"
      "BT /F1 36 Tf 330 600 Td (Hello, pixels) Tj ET\n"
      "q 40 0 0 40 400 300 cm /Im1 Do Q\n"
      "q 340 100 200 80 re W n /Sh1 sh Q\n";
  d.pages.push_back(p);
  return makePdf(d);
}

// The image holds a bare pointer into pixels, so the two must stay together. Moving a Rendered
// keeps that buffer, but a copy's image would still point to the first one's pixels.
struct Rendered {
  PDFError status = PDF_SUCCESS;
  std::shared_ptr<IRenderedPageImage> image;
  std::vector<uint8_t> pixels;
};

// Runs the full sequence: make the image, size a buffer from it, attach the buffer, draw. The
// status left in the result is the one from drawing. The image is used without a null check, so
// callers pass only options that yield one.
Rendered render(const std::shared_ptr<IPDFPage>& page, const PageRenderOptions& options) {
  Rendered r;
  page->createRenderedPageImage(r.status, options, r.image);
  EXPECT_EQ(r.status, PDF_SUCCESS);
  // Four bytes per pixel. The sides are widened before multiplying, so that a large image does not
  // overflow int.
  r.pixels.assign(static_cast<size_t>(r.image->getWidth()) * static_cast<size_t>(r.image->getHeight()) * 4, 0);
  r.image->setPixels(r.pixels.data());
  page->render(r.status, r.image);
  return r;
}

// Draws page 0 with the reference renderer in two calls: the first has no buffer and only reports
// the size, the second fills a buffer of that size with three bytes per pixel.
std::vector<uint8_t> reference(const std::string& path, float scale, int32_t& w, int32_t& h) {
  EXPECT_EQ(FSKitTest_ReferenceRender(path.c_str(), 0, scale, nullptr, 0, &w, &h), 0);
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  EXPECT_EQ(FSKitTest_ReferenceRender(path.c_str(), 0, scale, out.data(), out.size(), &w, &h), 0);
  return out;
}

// Returns the pixel in column x of row y, with row 0 at the top. For a 612 wide image, column 10
// of row 400 starts at byte (400 * 612 + 10) * 4 = 979240. There is no bounds check, so the
// position must lie inside the image.
const uint8_t* at(const Rendered& r, int x, int y) {
  return r.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(r.image->getWidth()) + static_cast<size_t>(x)) * 4;
}

}  // namespace

// Compares every pixel with the reference and allows no tolerance. The reference has no alpha
// byte, hence the steps of 4 and 3, and our alpha has to be 255 everywhere.
TEST(PdfRender, MatchesMuPdfAtScales) {
  TempDir dir;
  std::string path = dir.write("rich.pdf", richPage());
  auto page = createPDFDocument(path)->getPage(0);
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    PageRenderOptions options;
    options.scale = scale;
    Rendered r = render(page, options);
    ASSERT_EQ(r.status, PDF_SUCCESS);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> ref = reference(path, scale, w, h);
    // These must stop the test, because the loop below walks our buffer with the reference's size.
    ASSERT_EQ(r.image->getWidth(), w);
    ASSERT_EQ(r.image->getHeight(), h);
    size_t mismatches = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
      const uint8_t* ours = r.pixels.data() + i * 4;
      const uint8_t* theirs = ref.data() + i * 3;
      if (ours[0] != theirs[0] || ours[1] != theirs[1] || ours[2] != theirs[2] || ours[3] != 255)
        ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << "scale " << scale;
  }
}

TEST(PdfRender, ChannelOrderIsBgra) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("red.pdf", onePage(612, 792, "1 0 0 rg 0 0 306 792 re f")))->getPage(0);
  // Both format values must give the same bytes.
  for (int32_t format : {0, 1}) {
    PageRenderOptions options;
    options.bitmapFormat = format;
    Rendered r = render(page, options);
    ASSERT_EQ(r.status, PDF_SUCCESS);
    EXPECT_EQ(r.image->getWidth(), 612);
    EXPECT_EQ(r.image->getHeight(), 792);
    // Column 10 lies in the red half, which ends at 306, and column 500 lies on bare white paper.
    const uint8_t* red = at(r, 10, 400);
    EXPECT_EQ(std::vector<uint8_t>(red, red + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    const uint8_t* white = at(r, 500, 400);
    EXPECT_EQ(std::vector<uint8_t>(white, white + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  }
}

// A clip is given in page units from the top left corner and scaled along with the page: 100 by 50
// at scale 2 gives an image of 200 by 100 pixels. The second clip runs from x 280 to 400 and so
// crosses the red edge at 306.
TEST(PdfRender, ClipAtScaleTwo) {
  TempDir dir;
  std::string path = dir.write("rich.pdf", richPage());
  auto page = createPDFDocument(path)->getPage(0);
  struct Case {
    float x, y, w, h;
  } cases[] = {{10, 20, 100, 50}, {280, 500, 120, 90}};
  int32_t fw = 0, fh = 0;
  // One full page at scale 2, 1224 pixels wide, serves as the reference for both clips.
  std::vector<uint8_t> full = reference(path, 2, fw, fh);
  for (const Case& c : cases) {
    PageRenderOptions options;
    options.scale = 2;
    options.clipX = c.x;
    options.clipY = c.y;
    options.clipWidth = c.w;
    options.clipHeight = c.h;
    Rendered r = render(page, options);
    ASSERT_EQ(r.status, PDF_SUCCESS);
    ASSERT_EQ(r.image->getWidth(), static_cast<int32_t>(c.w * 2));
    ASSERT_EQ(r.image->getHeight(), static_cast<int32_t>(c.h * 2));
    size_t mismatches = 0;
    for (int y = 0; y < r.image->getHeight(); ++y)
      for (int x = 0; x < r.image->getWidth(); ++x) {
        const uint8_t* ours = at(r, x, y);
        // Shifts the position by the scaled clip origin. Pixel (0, 0) of the first clip is (20,
        // 40) of the full page, at byte (40 * 1224 + 20) * 3 = 146940.
        const uint8_t* theirs =
            full.data() + (static_cast<size_t>(y + static_cast<int>(c.y * 2)) * static_cast<size_t>(fw) +
                           static_cast<size_t>(x + static_cast<int>(c.x * 2))) * 3;
        if (ours[0] != theirs[0] || ours[1] != theirs[1] || ours[2] != theirs[2])
          ++mismatches;
      }
    EXPECT_EQ(mismatches, 0u) << c.x << "," << c.y;
  }
  // Scale 1 turns clip mode off: the whole page.
  PageRenderOptions off;
  off.clipWidth = 100;
  off.clipHeight = 50;
  PDFError status;
  std::shared_ptr<IRenderedPageImage> image;
  page->createRenderedPageImage(status, off, image);
  EXPECT_EQ(image->getWidth(), 612);
}

// Sizes are rounded to the nearest pixel after scaling: 595.3 * 2 = 1190.6 gives 1191, where
// rounding first would give 1190. Scale 0 acts like scale 1. A target size counts only when both
// sides are set, so 300 with -1 leaves the page size.
TEST(PdfRender, ImageSizes) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("a4.pdf", onePage(595.3f, 841.9f)))->getPage(0);
  struct Case {
    float scale;
    int32_t targetW, targetH;
    int32_t w, h;
  } cases[] = {{0, -1, -1, 595, 842}, {1, -1, -1, 595, 842}, {2, -1, -1, 1191, 1684},
               {0.5f, -1, -1, 298, 421}, {1, 300, 400, 300, 400}, {1, 300, -1, 595, 842}};
  for (const Case& c : cases) {
    PageRenderOptions options;
    options.scale = c.scale;
    options.targetWidth = c.targetW;
    options.targetHeight = c.targetH;
    PDFError status = PDF_UNKNOWN_ERROR;
    std::shared_ptr<IRenderedPageImage> image;
    page->createRenderedPageImage(status, options, image);
    EXPECT_EQ(status, PDF_SUCCESS);
    EXPECT_EQ(image->getWidth(), c.w) << c.scale;
    EXPECT_EQ(image->getHeight(), c.h) << c.scale;
    // Making an image allocates no pixels; the buffer comes from the caller through setPixels.
    EXPECT_EQ(image->getPixels(), nullptr);
  }
}

// Each case gives a size that cannot be used: not finite, negative, too large, or rounded down to
// nothing. Scale 100 would need 61200 by 79200 pixels, and 612 * 0.0001 = 0.06 rounds to 0. The
// last case has an ordinary scale but a clip of two thousand million pixels a side.
TEST(PdfRender, UnusableSizesMakeNoImage) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("p.pdf", onePage(612, 792)))->getPage(0);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float scale;
    float clipW;
  } cases[] = {{inf, 0}, {nan, 0}, {100, 0}, {-1, 0}, {1e-4f, 0}, {2, 1e9f}};
  for (const Case& c : cases) {
    PageRenderOptions options;
    options.scale = c.scale;
    options.clipWidth = c.clipW;
    options.clipHeight = c.clipW;
    PDFError status = PDF_SUCCESS;
    std::shared_ptr<IRenderedPageImage> image;
    // Starts from a valid image, so the check below proves that a failed call clears the pointer
    // instead of leaving the old image in it.
    page->createRenderedPageImage(status, PageRenderOptions(), image);
    ASSERT_TRUE(image);
    page->createRenderedPageImage(status, options, image);
    EXPECT_EQ(status, PDF_SDK_ERROR) << c.scale;
    EXPECT_FALSE(image);
  }
  // Checked again when rendering with an explicit size.
  Rendered r;
  page->createRenderedPageImage(r.status, PageRenderOptions(), r.image);
  r.pixels.assign(612 * 792 * 4, 0xAB);
  r.image->setPixels(r.pixels.data());
  // The unchanged counter and the untouched 0xAB byte show that 20000 pixels is refused before a
  // bitmap is made or the buffer is written.
  int64_t bitmaps = FSKitTest_CallCount("FSCRT_Bitmap_Create");
  page->render(r.status, r.image, 20000, 792);
  EXPECT_EQ(r.status, PDF_SDK_ERROR);
  EXPECT_EQ(FSKitTest_CallCount("FSCRT_Bitmap_Create"), bitmaps);
  EXPECT_EQ(r.pixels[0], 0xAB);
}

TEST(PdfRender, ClipTilesOfLargePagesAreLimitedByTheTileOnly) {
  // Only the tile is allocated: the whole page at that scale may be far
  // beyond the bitmap limit. The left half of each page is red.
  TempDir dir;
  // No tile crosses the middle of its page, so each one has a single colour. For A4 the middle is
  // at 297.65: the tile from 100 to 120 is red and the one from 500 to 520 is white. At scale 27 a
  // tile of 20 units is 540 pixels wide, and the last case draws 800 by 800 pixels.
  struct Case {
    float pageW, pageH, scale, x, y, w, h;
    bool red;
  } cases[] = {
      {595.3f, 841.9f, 27, 100, 100, 20, 20, true},    // A4: 16073 x 22731 pixels in all
      {595.3f, 841.9f, 27, 500, 700, 20, 20, false},
      {14400, 300, 2, 100, 50, 100, 50, true},         // 28800 pixels wide
      {14400, 300, 2, 14200, 200, 150, 60, false},
      {612, 792, 400, 300, 400, 2, 2, true},             // 244800 pixels wide
  };
  for (const Case& c : cases) {
    std::string content = "1 0 0 rg 0 0 " + fmt(c.pageW / 2) + " " + fmt(c.pageH) + " re f";
    auto page = createPDFDocument(dir.write("big.pdf", onePage(c.pageW, c.pageH, content)))->getPage(0);
    PageRenderOptions options;
    options.scale = c.scale;
    options.clipX = c.x;
    options.clipY = c.y;
    options.clipWidth = c.w;
    options.clipHeight = c.h;
    Rendered r = render(page, options);
    std::string what = fmt(c.pageW) + " at " + fmt(c.scale) + " clip " + fmt(c.x);
    ASSERT_EQ(r.status, PDF_SUCCESS) << what;
    ASSERT_EQ(r.image->getWidth(), static_cast<int32_t>(std::lround(c.w * c.scale))) << what;
    ASSERT_EQ(r.image->getHeight(), static_cast<int32_t>(std::lround(c.h * c.scale))) << what;
    const std::vector<uint8_t> expected = c.red ? std::vector<uint8_t>{0, 0, 255, 255} : std::vector<uint8_t>{255, 255, 255, 255};
    size_t wrong = 0;
    // Checks every pixel of the tile with its alpha, so a tile that is shifted or only partly
    // drawn fails too.
    for (size_t i = 0; i < r.pixels.size(); i += 4)
      if (!std::equal(expected.begin(), expected.end(), r.pixels.begin() + static_cast<std::ptrdiff_t>(i)))
        ++wrong;
    EXPECT_EQ(wrong, 0u) << what;
  }
}

// The clip itself is fine, 10 units at scale 2 or 20 pixels a side, so only the origin can be the
// cause. The finite origins do not fit 32 bits once scaled: -3e9 becomes -6e9.
TEST(PdfRender, ClipOriginsOutOfRangeMakeNoImage) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("p.pdf", onePage(612, 792)))->getPage(0);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
  } cases[] = {{1e20f, 0}, {-1e20f, 0}, {0, 1e20f}, {0, -3e9f}, {inf, 0}, {0, -inf}, {nan, 0}, {0, nan}};
  for (const Case& c : cases) {
    PageRenderOptions options;
    options.scale = 2;
    options.clipX = c.x;
    options.clipY = c.y;
    options.clipWidth = 10;
    options.clipHeight = 10;
    PDFError status = PDF_SUCCESS;
    std::shared_ptr<IRenderedPageImage> image;
    page->createRenderedPageImage(status, options, image);
    EXPECT_EQ(status, PDF_SDK_ERROR) << c.x << "," << c.y;
    EXPECT_FALSE(image);
    // The render core checks it again before any kit object is made.
    RenderedPageImage direct(options, 612, 792);
    std::vector<uint8_t> pixels(20 * 20 * 4, 0xAB);
    direct.setPixels(pixels.data());
    int64_t bitmaps = FSKitTest_CallCount("FSCRT_Bitmap_Create");
    PDFError renderStatus = PDF_SUCCESS;
    // The image lives on the stack, so the shared pointer gets a deleter that does nothing.
    page->render(renderStatus, std::shared_ptr<IRenderedPageImage>(&direct, [](IRenderedPageImage*) {}));
    EXPECT_EQ(renderStatus, PDF_SDK_ERROR) << c.x << "," << c.y;
    EXPECT_EQ(FSKitTest_CallCount("FSCRT_Bitmap_Create"), bitmaps);
    EXPECT_EQ(pixels[0], 0xAB);
  }
}

TEST(PdfRender, TargetSizeMismatchAndMissingPixels) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("p.pdf", onePage(595, 842, "1 0 0 rg 0 0 100 100 re f")))->getPage(0);
  PageRenderOptions options;
  options.targetWidth = 300;
  options.targetHeight = 400;
  Rendered r;
  page->createRenderedPageImage(r.status, options, r.image);
  ASSERT_EQ(r.image->getWidth(), 300);
  ASSERT_EQ(r.image->getHeight(), 400);

  // No pixels yet: wrapper error, nothing touched, no kit bitmap made.
  std::vector<uint8_t> untouched(300 * 400 * 4, 0xCD);
  int64_t bitmaps = FSKitTest_CallCount("FSCRT_Bitmap_Create");
  // The size matches the target here, so the missing buffer is the only reason to fail.
  page->render(r.status, r.image, 300, 400);
  EXPECT_EQ(r.status, PDF_WRAPPER_ERROR);
  EXPECT_EQ(untouched, std::vector<uint8_t>(300 * 400 * 4, 0xCD));

  r.pixels = untouched;
  // From here on the image has pixels, and the next failure can only come from the size.
  r.image->setPixels(r.pixels.data());
  page->render(r.status, r.image);  // at the page size: 595 != 300
  EXPECT_EQ(r.status, PDF_WRAPPER_ERROR);
  EXPECT_EQ(r.pixels, untouched);
  EXPECT_EQ(FSKitTest_CallCount("FSCRT_Bitmap_Create"), bitmaps);

  // The explicit size equals the target size, so the same image that was refused above is now
  // drawn.
  page->render(r.status, r.image, 300, 400);
  EXPECT_EQ(r.status, PDF_SUCCESS);
  // 100 units of 595 become 50 pixels of 300 (approximately); the corner is red.
  const uint8_t* px = r.pixels.data() + (395 * 300 + 5) * 4;
  // Bytes are in B, G, R order, so index 2 is red. The red square is about 47 rows high after
  // scaling (100 * 400 / 842), and row 395 of 400 is well inside it, near the bottom.
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[0], 0);
}

TEST(PdfRender, BadImagesAndFormats) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("p.pdf", onePage(50, 50)))->getPage(0);
  PDFError status = PDF_SUCCESS;
  page->render(status, nullptr);
  EXPECT_EQ(status, PDF_INVALID_ARGUMENT);

  // A foreign implementation of the interface is refused even though its size fits the page:
  // render accepts only the library's own image class.
  struct OtherImage : IRenderedPageImage {
    uint8_t* getPixels() override { return nullptr; }
    void setPixels(uint8_t*) override {}
    int32_t getWidth() override { return 50; }
    int32_t getHeight() override { return 50; }
    void save(PDFError& s, const std::string&, PDFImageType) override { s = PDF_SUCCESS; }
  };
  page->render(status, std::make_shared<OtherImage>());
  EXPECT_EQ(status, PDF_INVALID_ARGUMENT);

  PageRenderOptions options;
  // An unknown format does not stop the image from being made. It is noticed when drawing, and
  // then as a std::invalid_argument instead of a status.
  options.bitmapFormat = 2;
  Rendered r;
  page->createRenderedPageImage(r.status, options, r.image);
  r.pixels.assign(50 * 50 * 4, 0);
  r.image->setPixels(r.pixels.data());
  try {
    page->render(status, r.image);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "RenderedPageImage::render - Unsupported DIB format");
  }
}

// The four background values go into the pixel in the order given, so 255, 0, 0, 255 is blue in B,
// G, R, A memory. Only the low eight bits of a value count: 0x1FF gives 255, 0x100 gives 0 and
// 0x180 gives 128. A list without exactly four values is ignored and the page is opaque white.
TEST(PdfRender, BackgroundFill) {
  TempDir dir;
  auto page = createPDFDocument(dir.write("p.pdf", onePage(20, 20)))->getPage(0);
  struct Case {
    std::vector<int32_t> background;
    std::vector<uint8_t> pixel;
  } cases[] = {{{255, 0, 0, 255}, {255, 0, 0, 255}},
               {{0x1FF, 0x100, 0x180, 0x3FF}, {255, 0, 128, 255}},
               {{255, 0, 0}, {255, 255, 255, 255}},
               {{1, 2, 3, 4, 5}, {255, 255, 255, 255}},
               {{}, {255, 255, 255, 255}}};
  for (const Case& c : cases) {
    PageRenderOptions options;
    options.background = c.background;
    Rendered r = render(page, options);
    ASSERT_EQ(r.status, PDF_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(r.pixels.begin(), r.pixels.begin() + 4), c.pixel) << c.background.size();
  }
}

TEST(PdfRenderSave, WritesImageFiles) {
  TempDir dir;
  auto doc = createPDFDocument(dir.write("red.pdf", onePage(40, 20, "1 0 0 rg 0 0 40 20 re f")));
  auto page = doc->getPage(0);
  Rendered r = render(page, PageRenderOptions());
  ASSERT_EQ(r.status, PDF_SUCCESS);
  struct Case {
    const char* name;
    PDFImageType type;
    std::string magic;
  } cases[] = {{"out.png", PDF_IMAGE_PNG, "\x89PNG"}, {"out.bmp", PDF_IMAGE_BMP, "BM"}, {"out.jpg", PDF_IMAGE_JPG, "\xFF\xD8\xFF"}};
  for (const Case& c : cases) {
    // Starts as an error, so that a save which forgets to set the status is caught.
    PDFError status = PDF_UNKNOWN_ERROR;
    r.image->save(status, dir.file(c.name), c.type);
    EXPECT_EQ(status, PDF_SUCCESS) << c.name;
    // Compares only the first bytes, which identify the format.
    EXPECT_EQ(readFile(dir.file(c.name)).substr(0, c.magic.size()), c.magic) << c.name;
  }
  // BMP rows are B, G, R: red stays red.
  std::string bmp = readFile(dir.file("out.bmp"));
  // The pixels of this BMP start at byte 54, after a 14 byte file header and a 40 byte info
  // header. Every pixel is red, so it does not matter which row is stored first.
  ASSERT_GT(bmp.size(), 57u);
  EXPECT_EQ(static_cast<uint8_t>(bmp[54]), 0);
  EXPECT_EQ(static_cast<uint8_t>(bmp[55]), 0);
  EXPECT_EQ(static_cast<uint8_t>(bmp[56]), 255);
  // The document and the page are still open, so this checks that save itself released its
  // bitmaps.
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BITMAP), 0);
}

TEST(PdfRenderSave, UnknownOrUnsupportedTypeFailsCleanly) {
  TempDir dir;
  {
    // The inner scope closes the image, page and document before the final count of all handles.
    auto doc = createPDFDocument(dir.write("p.pdf", onePage(30, 30)));
    auto page = doc->getPage(0);
    Rendered r = render(page, PageRenderOptions());
    ASSERT_EQ(r.status, PDF_SUCCESS);
    for (PDFImageType type : {PDF_IMAGE_UNKNOWN, PDF_IMAGE_GIF, PDF_IMAGE_TIFF, PDF_IMAGE_JPX}) {
      PDFError status = PDF_SUCCESS;
      r.image->save(status, dir.file("out.img"), type);
      EXPECT_EQ(status, PDF_SDK_ERROR) << type;
    }
    // A refused type must not leave an empty or partial output file behind.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"p.pdf"});
    EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BITMAP), 0);
    EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_IMAGEFILE), 0);
    // Saving into a folder that does not exist.
    PDFError status = PDF_SUCCESS;
    r.image->save(status, dir.file("missing/out.png"), PDF_IMAGE_PNG);
    EXPECT_EQ(status, PDF_SDK_ERROR);
  }
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfRenderSave, BufferHelpers) {
  TempDir dir;
  // No document is opened in this test, so it initialises the library itself.
  initializeLibrary();
  std::vector<uint8_t> pixels(4 * 3 * 4, 0x80);
  EXPECT_TRUE(saveBufferToImageFile(dir.file("a.png"), PDF_IMAGE_PNG, 4, 3, pixels.data()));
  EXPECT_FALSE(saveBufferToImageFile(dir.file("b.png"), PDF_IMAGE_PNG, 4, 3, nullptr));
  EXPECT_FALSE(saveBufferToImageFile(dir.file("c.png"), PDF_IMAGE_UNKNOWN, 4, 3, pixels.data()));
  EXPECT_FALSE(saveBitmapToFile(dir.file("d.png"), PDF_IMAGE_PNG, nullptr));
  // Only the valid call has made a file.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"a.png"});
  // A side over 16384 is out of the kit's range.
  FSCRT_BITMAP bitmap = nullptr;
  // The buffer has 48 bytes, while a row of this width would need 65540, so the range has to be
  // checked before any pixel is read. The same holds for createBitmap, which reports the failure
  // as false.
  EXPECT_EQ(FSCRT_Bitmap_Create(16385, 1, FSCRT_BITMAPFORMAT_BGRA, pixels.data(), 16385 * 4, &bitmap), -16);
  EXPECT_FALSE(createBitmap(1, 16385, pixels.data(), bitmap));
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

// Checks which message comes first. In the second case both sides differ from the target and the
// width is reported; in the third the width of 300 fits, so the height is.
TEST(PdfRenderCore, SizeChecksComeFirstWithTheirMessages) {
  initializeLibrary();
  PageRenderOptions clip;
  clip.scale = 2;
  clip.clipX = 10;
  clip.clipY = 20;
  clip.clipWidth = 100;
  clip.clipHeight = 50;
  PageRenderOptions target;
  target.targetWidth = 300;
  target.targetHeight = 400;
  // Larger than any image here needs. Its first byte is checked at the end to show that the
  // failing calls drew nothing there.
  std::vector<uint8_t> pixels(1200 * 1700 * 4, 0x11);
  struct Case {
    PageRenderOptions options;
    float imageW, imageH;  // the base size the image is made for
    float renderW, renderH;
    bool withPixels;
    const char* message;
  } cases[] = {
      {PageRenderOptions(), 595, 842, 595, 842, false, "Invalid bitmap for rendering"},
      {target, 300, 400, 595, 842, true, "Incorrect target bitmapWidth - 2"},
      {target, 300, 400, 300, 500, true, "Incorrect target bitmapHeight - 2"},
      {PageRenderOptions(), 0, 0, 0, 0, true, "Invalid bitmap metrics"},
  };
  for (const Case& c : cases) {
    RenderedPageImage image(c.options, c.imageW, c.imageH);
    if (c.withPixels)
      image.setPixels(pixels.data());
    try {
      // The page is null, so each check must come before the page is used.
      image.renderInto(nullptr, c.renderW, c.renderH);  // fails before any kit call
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const FoxitWrapperException& e) {
      EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Clip mode: the image is the clip's size; the page is drawn at twice its size.
  RenderedPageImage clipped(clip, 612, 792);
  EXPECT_EQ(clipped.getWidth(), 200);
  EXPECT_EQ(clipped.getHeight(), 100);
  EXPECT_EQ(pixels[0], 0x11);
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

namespace {

// A document held by a static, with a page of it drawn (and let go) on the main thread.
std::shared_ptr<IPDFDocument>& keptDocument() {
  // Created on the first call and destroyed during normal process exit, which is the moment the
  // test is about.
  static std::shared_ptr<IPDFDocument> document;
  return document;
}

void keepDrawnDocument(const std::string& path) {
  // The document stays in the static, while the page and the image made from it are temporaries
  // and are gone when the function returns. Drawing makes sure that the thread has used MuPDF
  // before the process ends.
  keptDocument() = createPDFDocument(path);
  PageRenderOptions options;
  options.scale = 0.5f;
  render(keptDocument()->getPage(0), options);
}

}  // namespace

// The static goes after the thread's own MuPDF context has been dropped at exit.
TEST(PdfRenderDeathTest, ADocumentHeldByAStaticClosesAtExit) {
  TempDir dir;
  const std::string path = dir.write("rich.pdf", richPage());
  // The block runs in a child process, so the exit does not end the test program. std::exit
  // destroys statics but not the locals of this function, so the child leaves the folder to the
  // parent. A crash while the document closes would change the exit code.
  EXPECT_EXIT(
      {
        keepDrawnDocument(path);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
