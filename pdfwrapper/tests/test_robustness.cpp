// Damaged input never crashes: every variant opens with a code, and the
// pages that open can be measured, rendered and read.
#include <gtest/gtest.h>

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

std::string sample() {
  DocSpec d;
  for (int i = 0; i < 3; ++i) {
    PageSpec p;
    p.withImage = true;
    p.withShading = true;
    p.withForm = true;
    p.rotate = i * 90;
    p.content = "BT /F1 20 Tf 50 700 Td (Page text) Tj ET 1 0 0 rg 10 10 50 50 re f "
                "q 30 0 0 30 200 200 cm /Im1 Do Q q 300 300 50 50 re W n /Sh1 sh Q /Fm1 Do";
    d.pages.push_back(p);
  }
  return makePdf(d);
}

void exercise(const std::shared_ptr<IPDFDocument>& doc) {
  int32_t count = 0;
  if (doc->getPageCount(count) != PDF_SUCCESS)
    return;
  for (int32_t i = 0; i < count; ++i) {
    std::shared_ptr<IPDFPage> page;
    if (doc->getPage(static_cast<uint32_t>(i), page) != PDF_SUCCESS)
      continue;
    PDFError status;
    PageRenderOptions options;
    options.scale = 0.25f;
    std::shared_ptr<IRenderedPageImage> image;
    page->createRenderedPageImage(status, options, image);
    if (status == PDF_SUCCESS) {
      std::vector<uint8_t> pixels(static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * 4);
      image->setPixels(pixels.data());
      page->render(status, image);
    }
    try {
      auto objects = page->getPageObjects();
      std::shared_ptr<IPDFPageObject> o;
      for (int32_t k = 0; k < objects->count(PDF_OBJECT_ALL); ++k) {
        objects->getObject(PDF_OBJECT_ALL, k, o);
        float l, t, r, b;
        o->getBounds(l, t, r, b);
      }
      auto text = page->getTextPage();
      while (text->hasNext())
        text->next();
    } catch (const FoxitWrapperException&) {
    }
  }
}

}  // namespace

TEST(PdfRobustness, FlippedBytesAndCutsGiveCodes) {
  TempDir dir;
  const std::string good = sample();
  std::vector<std::string> variants;
  for (size_t i = 0; i < 40; ++i) {
    std::string v = good;
    size_t at = (i * 7919 + 13) % v.size();
    for (size_t k = 0; k < 8 && at + k < v.size(); ++k)
      v[at + k] = static_cast<char>(v[at + k] ^ static_cast<char>(0x5A + k));
    variants.push_back(v);
  }
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 25 + 1)
    variants.push_back(good.substr(0, cut));
  int opened = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    std::shared_ptr<IPDFDocument> doc;
    PDFError code = createPDFDocument(dir.write("v.pdf", variants[i]), doc);
    EXPECT_TRUE(code == PDF_SUCCESS || code == PDF_FORMAT_ERROR || code == PDF_FILE_ERROR) << i << " " << code;
    if (code == PDF_SUCCESS)
      ++opened;
    exercise(doc);
    doc.reset();
    EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0) << i;
  }
  EXPECT_GT(opened, 20);
}
