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

// Three pages, rotated by 0, 90 and 180 degrees, each using text, an image, a shading and a form,
// so that damage can hit many kinds of objects.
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

// Walks through everything a caller can do with a page and checks no results, as damaged pages may
// rightly fail. A page that does not open is skipped and the rest are still tried.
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
      // Sized from the image itself, because the damage may have changed the page's dimensions.
      std::vector<uint8_t> pixels(static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * 4);
      image->setPixels(pixels.data());
      page->render(status, image);
    }
    // Objects and text report failures by throwing, so a wrapper exception just ends the work on
    // this page. Any other exception gets through and fails the test.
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
    // The positions are spread over the file but are the same in every run. The mask goes from
    // 0x5A to 0x61 and is never zero, so each byte it touches really changes.
    size_t at = (i * 7919 + 13) % v.size();
    for (size_t k = 0; k < 8 && at + k < v.size(); ++k)
      v[at + k] = static_cast<char>(v[at + k] ^ static_cast<char>(0x5A + k));
    variants.push_back(v);
  }
  // Adds at most 25 shortened files, the first of them empty. For 10000 bytes the step is 401 and
  // the last cut is at 9624.
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 25 + 1)
    variants.push_back(good.substr(0, cut));
  int opened = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    std::shared_ptr<IPDFDocument> doc;
    PDFError code = createPDFDocument(dir.write("v.pdf", variants[i]), doc);
    EXPECT_TRUE(code == PDF_SUCCESS || code == PDF_FORMAT_ERROR || code == PDF_FILE_ERROR) << i << " " << code;
    if (code == PDF_SUCCESS)
      ++opened;
    // Also called after a failed open, so the document must be set even then; getPageCount is
    // expected to end the walk with its code.
    exercise(doc);
    doc.reset();
    EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0) << i;
  }
  // Guards against a test that passes because hardly any variant opened and the pages were never
  // tried.
  EXPECT_GT(opened, 20);
}

TEST(PdfRobustness, FormsThatDrawThemselvesOrNestDeeply) {
  // A form drawing itself, two forms drawing each other, and a chain of 300
  // forms: page objects either come back or fail with a code, never crash.
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  struct Case {
    const char* name;
    int forms;
    bool loop;
  } cases[] = {{"self", 1, true}, {"pair", 2, true}, {"chain", 300, false}};
  for (const Case& c : cases) {
    PdfWriter w;
    // All object numbers are reserved first, because a form refers to the next one before that one
    // is written.
    std::vector<int> form;
    for (int i = 0; i < c.forms; ++i)
      form.push_back(w.reserve());
    for (int i = 0; i < c.forms; ++i) {
      // The last form points back to the first in a loop and to nothing in a chain. With a pair,
      // form 0 draws form 1 and form 1 draws form 0; a single looping form draws itself. Zero
      // means that no further form is drawn.
      int next = i + 1 < c.forms ? form[static_cast<size_t>(i + 1)] : (c.loop ? form[0] : 0);
      std::string body = "0 0 1 rg 0 0 5 5 re f";
      std::string res;
      if (next) {
        body += " /Fx Do";
        res = " /Resources << /XObject << /Fx " + ref(next) + " >> >>";
      }
      w.set(form[static_cast<size_t>(i)], "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10]" + res + " /Length " +
                                              std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream");
    }
    int content = w.addStream("", "/Fx Do BT /F1 12 Tf 10 10 Td (x) Tj ET");
    int pages = w.reserve();
    int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 100 100] /Resources << /XObject << /Fx " +
                     ref(form[0]) + " >> >> /Contents " + ref(content) + " >>");
    w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    TempDir dir;
    std::shared_ptr<IPDFDocument> doc;
    ASSERT_EQ(createPDFDocument(dir.write("forms.pdf", w.build(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"))), doc),
              PDF_SUCCESS)
        << c.name;
    {
      // The page and its objects live in this inner scope, so they are gone before the document is
      // reset and the handles are counted.
      auto held = doc->getPage(0);
      try {
        auto objects = held->getPageObjects();
        EXPECT_GE(objects->count(PDF_OBJECT_ALL), 1) << c.name;
      } catch (const FoxitWrapperException& e) {
        EXPECT_NE(e.getCode(), PDF_SUCCESS) << c.name;
      }
    }
    doc.reset();
    EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0) << c.name;
  }
}
