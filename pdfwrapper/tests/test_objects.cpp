// Page objects: counts, order, kinds, bounds, text, text state and images.
#include <gtest/gtest.h>

#include "PdfWriter.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"
#include "pdfwrapper/PDFPageObjects.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// Builds small PDFs, writes them to a temporary directory and checks the page objects that come
// back. Most tests use ObjectsPage, which opens a one-page file and offers an iterator over its
// objects; the nested form and mask tests assemble their files with PdfWriter, and the mask test
// then calls the kit directly. An object arrives from next or getObject as a general handle and is
// viewed as text, image, path, shading or form to reach what is specific to that kind. Objects
// live only as long as their page, so a test holds the page while it uses them.
const char* kMixedContent =
    "BT /F1 24 Tf 72 700 Td (A) Tj ET\n"
    "BT /F1 24 Tf 72 650 Td (B) Tj ET\n"
    "BT /F1 24 Tf 72 600 Td (C) Tj ET\n"
    "0 1 0 rg 100 100 200 50 re f\n"
    "q 20 0 0 20 300 500 cm /Im1 Do Q\n"
    "q 350 200 100 60 re W n /Sh1 sh Q\n";

// A one-page document made from CONTENT (with the image, shading and form
// resources asked for) and the objects of its page.
struct ObjectsPage {
  explicit ObjectsPage(const std::string& content, bool image = false, bool shading = false, bool form = false) {
    DocSpec d;
    PageSpec p;
    p.content = content;
    p.withImage = image;
    p.withShading = shading;
    p.withForm = form;
    d.pages.push_back(p);
    doc = createPDFDocument(dir.write("objects.pdf", makePdf(d)));
    // ASSERT macros cannot be used in a constructor, so a failed load is only recorded here and
    // getPage still runs.
    EXPECT_EQ(doc->getStatus(), PDF_SUCCESS);
    page = doc->getPage(0);
    objects = page->getPageObjects();
  }
  // Members are destroyed in reverse order: iterator, page, document, then the directory. Keep dir
  // first so that the file's directory outlives the document opened from it.
  TempDir dir;
  std::shared_ptr<IPDFDocument> doc;
  std::shared_ptr<IPDFPage> page;
  std::shared_ptr<IPDFPageObjectsIter> objects;
};

// Left, top, right and bottom in PDF coordinates, where y grows upwards, so t is larger than b for
// a box with height.
struct Bounds {
  float l, t, r, b;
};

Bounds boundsOf(const std::shared_ptr<IPDFPageObject>& o) {
  Bounds b{};
  o->getBounds(b.l, b.t, b.r, b.b);
  return b;
}

// The kind is not checked; it only labels a failure so that the case in a table can be found.
void expectBounds(const std::shared_ptr<IPDFPageObject>& o, const Bounds& expected, PDFPageObjectType kind) {
  Bounds b = boundsOf(o);
  EXPECT_NEAR(b.l, expected.l, 0.01) << kind;
  EXPECT_NEAR(b.t, expected.t, 0.01) << kind;
  EXPECT_NEAR(b.r, expected.r, 0.01) << kind;
  EXPECT_NEAR(b.b, expected.b, 0.01) << kind;
}

}  // namespace

TEST(PdfPageObjects, CountsKindsAndOrder) {
  ObjectsPage p(kMixedContent, true, true);
  auto& objects = p.objects;
  // The six objects are three texts, one filled rectangle, one image and one shading. The
  // rectangle before "W n" only sets the clip and paints nothing, so it does not count as a second
  // path.
  struct Case {
    PDFPageObjectType kind;
    int32_t count;
  } cases[] = {{PDF_OBJECT_ALL, 6},   {PDF_OBJECT_TEXT, 3},    {PDF_OBJECT_PATH, 1},
               {PDF_OBJECT_IMAGE, 1}, {PDF_OBJECT_SHADING, 1}, {PDF_OBJECT_FORMX, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(objects->count(c.kind), c.count) << c.kind;

  std::vector<std::string> texts;
  std::shared_ptr<IPDFPageObject> o;
  while (objects->hasNext(PDF_OBJECT_TEXT)) {
    objects->next(PDF_OBJECT_TEXT, o);
    ASSERT_TRUE(o);
    std::shared_ptr<IPDFTextPageObject> text;
    o->asTextObject(text);
    // The text view must be the same object as the general handle, not a copy, so the addresses
    // match after the upcast.
    EXPECT_EQ(static_cast<IPDFPageObject*>(text.get()), o.get());
    texts.push_back(text->getText());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "C"}));
  // Running past the end is no error for next: it empties o, which still held the "C" text.
  objects->next(PDF_OBJECT_TEXT, o);
  EXPECT_FALSE(o);
  EXPECT_TRUE(objects->hasNext(PDF_OBJECT_PATH));  // positions are per kind

  const PDFPageObjectType order[] = {PDF_OBJECT_TEXT, PDF_OBJECT_TEXT, PDF_OBJECT_TEXT,
                                     PDF_OBJECT_PATH, PDF_OBJECT_IMAGE, PDF_OBJECT_SHADING};
  // PDF_OBJECT_ALL numbers the objects in the order in which the content draws them, across kinds.
  for (int32_t i = 0; i < 6; ++i) {
    objects->getObject(PDF_OBJECT_ALL, i, o);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->getType(), order[i]) << i;
  }
  // Index 6 equals the count, so it is the first invalid one. Unlike next, getObject throws here,
  // and it must also empty o, which still held the shading from the loop.
  EXPECT_THROW(objects->getObject(PDF_OBJECT_ALL, 6, o), FoxitWrapperException);
  EXPECT_FALSE(o);
}

TEST(PdfPageObjects, BoundsInPdfCoordinates) {
  ObjectsPage p(kMixedContent, true, true);
  auto& objects = p.objects;
  // The path "100 100 200 50 re" runs from x 100 to 300 and y 100 to 150. The image is a unit
  // square scaled to 20 and moved to (300, 500). The shading has no outline of its own here, so
  // its box is the clip rectangle: 350 + 100 = 450 and 200 + 60 = 260.
  struct Case {
    PDFPageObjectType kind;
    Bounds expected;
  } cases[] = {{PDF_OBJECT_PATH, {100, 150, 300, 100}},
               {PDF_OBJECT_IMAGE, {300, 520, 320, 500}},
               {PDF_OBJECT_SHADING, {350, 260, 450, 200}}};
  for (const Case& c : cases) {
    std::shared_ptr<IPDFPageObject> o;
    objects->getObject(c.kind, 0, o);
    expectBounds(o, c.expected, c.kind);
  }
  // Text boxes sit on their baselines at x = 72, y = 700, 650, 600.
  for (int32_t i = 0; i < 3; ++i) {
    std::shared_ptr<IPDFPageObject> o;
    objects->getObject(PDF_OBJECT_TEXT, i, o);
    Bounds b = boundsOf(o);
    float baseline = 700.0f - 50.0f * static_cast<float>(i);
    // Glyph shapes depend on the font, so the limits are loose. For i = 1 the baseline is 650: the
    // bottom may be at most 650.5 and the top must lie between 660 and 680.
    EXPECT_NEAR(b.l, 72, 3);
    EXPECT_GT(b.r, b.l);
    EXPECT_LE(b.b, baseline + 0.5f);
    EXPECT_GT(b.t, baseline + 10);
    EXPECT_LT(b.t, baseline + 30);
  }
}

TEST(PdfPageObjects, ImageObject) {
  ObjectsPage p(kMixedContent, true, true);
  auto& objects = p.objects;
  std::shared_ptr<IPDFPageObject> o;
  objects->next(PDF_OBJECT_IMAGE, o);
  std::shared_ptr<IPDFImagePageObject> image;
  o->asImageObject(image);
  int32_t w = 0, h = 0;
  image->getImageSize(w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(image->getImageType(), PDF_IMAGE_UNKNOWN);  // raw samples, no file format
  image->saveBitmap(p.dir.file("image.bmp"), PDF_IMAGE_BMP);
  std::string bmp = readFile(p.dir.file("image.bmp"));
  // A BMP has 54 bytes of headers here. Each row holds 2 pixels of 3 bytes, padded from 6 to 8, so
  // two rows add 16 bytes and the file has 70.
  ASSERT_EQ(bmp.size(), 54u + 2 * 8);
  // Bottom row first: blue, yellow; then red, green (B, G, R bytes, rows padded to 4).
  const uint8_t expected[] = {255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  for (size_t i = 0; i < sizeof(expected); ++i)
    EXPECT_EQ(static_cast<uint8_t>(bmp[54 + i]), expected[i]) << i;
  // GIF is a known type but cannot be written. The failed save must leave neither a live bitmap
  // handle nor a file behind, which the two checks after it confirm.
  try {
    image->saveBitmap(p.dir.file("image.gif"), PDF_IMAGE_GIF);
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_STREQ(e.what(), "Unable to save bitmap image");
  }
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BITMAP), 0);
  EXPECT_FALSE(exists(p.dir.file("image.gif")));
}

TEST(PdfPageObjects, ViewsOfOtherKindsFail) {
  ObjectsPage p(kMixedContent, true, true);
  auto& objects = p.objects;
  std::shared_ptr<IPDFPageObject> text;
  objects->getObject(PDF_OBJECT_TEXT, 0, text);
  std::shared_ptr<IPDFImagePageObject> image;
  std::shared_ptr<IPDFPathPageObject> path;
  std::shared_ptr<IPDFShadingPageObject> shading;
  std::shared_ptr<IPDFFormXPageObject> form;
  // The first four cases ask a text object for a view of another kind. The rest use numbers just
  // outside the valid kinds 0 to 5; hasNext reports a bad kind with the same message as count.
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {{[&] { text->asImageObject(image); }, "Unable to get image page object"},
               {[&] { text->asPathObject(path); }, "Unable to get path page object"},
               {[&] { text->asShadingObject(shading); }, "Unable to get shading page object"},
               {[&] { text->asFormXObject(form); }, "Unable to get formX page object"},
               {[&] { objects->count(static_cast<PDFPageObjectType>(6)); },
                "Failed to get number of FSPDF_PAGEOBJECT object"},
               {[&] { objects->hasNext(static_cast<PDFPageObjectType>(-1)); },
                "Failed to get number of FSPDF_PAGEOBJECT object"},
               {[&] { pageObjectTypeFromInt(6); }, "Unable to get PDFPageObjectType for the given integer value"}};
  for (const Case& c : cases) {
    try {
      c.call();
      // ADD_FAILURE records the problem and goes on, where FAIL would return and skip the
      // remaining cases.
      ADD_FAILURE() << c.message;
    } catch (const FoxitWrapperException& e) {
      EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(pageObjectTypeFromInt(4), PDF_OBJECT_SHADING);
}

TEST(PdfPageObjects, TextStateAndInvisibleText) {
  // The text state belongs to the graphics state: it lasts from one text
  // object to the next, and Q restores what q saved.
  ObjectsPage p(
      "BT /F1 18 Tf 2 Tc 3 Tw 150 Tz 4 Ts 72 700 Td (Shown) Tj ET\n"
      "BT /F1 12 Tf 3 Tr 72 600 Td (Hidden) Tj ET\n"
      "q BT 0 Tc 0 Tw 100 Tz 0 Ts /F1 12 Tf 2 Tr 72 500 Td (Both) Tj ET Q\n"
      "BT 72 450 Td (Restored) Tj ET\n"
      "BT /F1 10 Tf 72 420 Td 7 9 (Quoted) \" ET\n"
      "BT /F1 12 Tf 72 400 Td () Tj ET\n"
      "6 Tc BT 72 380 Td (Later) Tj ET\n");
  auto& objects = p.objects;
  // There are seven BT blocks but six objects: the block that shows an empty string yields none,
  // though its font size still carries over to "Later".
  ASSERT_EQ(objects->count(PDF_OBJECT_TEXT), 6);
  // "Both" changes everything inside q and Q, so "Restored" has the values of "Hidden" again. The
  // quote operator takes word spacing first and then character spacing, so "7 9" gives Tw 7 and Tc
  // 9. "Later" takes Tc 6 from an operator outside any text block and keeps Tw 7 from "Quoted".
  struct Case {
    const char* text;
    PDFTextState state;  // size, Tc, Tw, Tz, Ts, mode
  } cases[] = {{"Shown", {18, 2, 3, 150, 4, 0}},    {"Hidden", {12, 2, 3, 150, 4, 3}},
               {"Both", {12, 0, 0, 100, 0, 2}},     {"Restored", {12, 2, 3, 150, 4, 3}},
               {"Quoted", {10, 9, 7, 150, 4, 3}},   {"Later", {12, 6, 7, 150, 4, 3}}};
  for (int32_t i = 0; i < 6; ++i) {
    std::shared_ptr<IPDFPageObject> o;
    objects->getObject(PDF_OBJECT_TEXT, i, o);
    std::shared_ptr<IPDFTextPageObject> t;
    o->asTextObject(t);
    const Case& c = cases[i];
    EXPECT_EQ(t->getText(), c.text);
    PDFTextState s = t->getTextState();
    EXPECT_NEAR(s.fontSize, c.state.fontSize, 0.01) << c.text;
    EXPECT_EQ(s.charSpace, c.state.charSpace) << c.text;
    EXPECT_EQ(s.wordSpace, c.state.wordSpace) << c.text;
    EXPECT_EQ(s.horzScale, c.state.horzScale) << c.text;
    EXPECT_EQ(s.textRise, c.state.textRise) << c.text;
    EXPECT_EQ(s.textMode, c.state.textMode) << c.text;
  }
}

TEST(PdfPageObjects, PathsImagesAndForms) {
  ObjectsPage p(
      "1 0 0 rg 0 0 1 RG 10 10 20 20 re B\n"
      "q 100 100 m 200 200 l S Q\n"
      "q 1 0 0 1 300 300 cm /Fm1 Do Q\n",
      false, false, true);
  auto& objects = p.objects;
  // A form counts as one object on the page. The rectangle it draws is not listed here and is
  // reached only through the form's own iterator.
  EXPECT_EQ(objects->count(PDF_OBJECT_ALL), 3);
  EXPECT_EQ(objects->count(PDF_OBJECT_FORMX), 1);
  EXPECT_EQ(objects->count(PDF_OBJECT_PATH), 2);  // fill+stroke once, the line
  EXPECT_EQ(objects->count(PDF_OBJECT_IMAGE), 0);
  EXPECT_FALSE(objects->hasNext(PDF_OBJECT_IMAGE));
  std::shared_ptr<IPDFPageObject> o;
  // With no object of the kind at all, next leaves o empty, just as it does after the last one.
  objects->next(PDF_OBJECT_IMAGE, o);
  EXPECT_FALSE(o);
  objects->getObject(PDF_OBJECT_PATH, 1, o);
  Bounds line = boundsOf(o);  // stroked: widened by half the line width
  // The default line width is 1, so each side gains 0.5: 100 - 0.5 = 99.5 on the left and 200 +
  // 0.5 = 200.5 at the top.
  EXPECT_NEAR(line.l, 99.5, 0.01);
  EXPECT_NEAR(line.t, 200.5, 0.01);
  // The form: its box where it was drawn, and the rectangle it draws.
  objects->getObject(PDF_OBJECT_ALL, 2, o);
  ASSERT_EQ(o->getType(), PDF_OBJECT_FORMX);
  expectBounds(o, {300, 400, 400, 300}, PDF_OBJECT_FORMX);
  std::shared_ptr<IPDFFormXPageObject> form;
  o->asFormXObject(form);
  ASSERT_TRUE(form);
  auto inside = form->getObjects();
  EXPECT_EQ(inside->count(PDF_OBJECT_ALL), 1);
  // Objects inside a form report page coordinates, not form coordinates, so the shift by 300 is
  // already in these bounds.
  inside->getObject(PDF_OBJECT_PATH, 0, o);
  expectBounds(o, {300, 350, 350, 300}, PDF_OBJECT_PATH);
  std::shared_ptr<IPDFPathPageObject> path;
  o->asPathObject(path);
  EXPECT_TRUE(path);
}

TEST(PdfPageObjects, NestedFormsAndTheirState) {
  // Fm1 (moved by its /Matrix) shows text with the state it inherits, sets a
  // state of its own and draws Fm2 twice; what a form sets ends with it.
  PdfWriter w;
  // Writes an indirect reference, such as "5 0 R" for object 5.
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // This form has no /Resources, so the name F1 has to be found outside it. The outer form and the
  // page both map it to the same font.
  int inner = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                          "0 0 1 rg 0 0 10 10 re f BT /F1 8 Tf 0 0 Td (In) Tj ET");
  // 5 Tc and 120 Tz come before q, so both drawings of Fm2 see them. Only the first drawing has
  // the extra shift of 20, because Q removes it before the second.
  int outer = w.addStream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [1 0 0 1 50 60] /Resources << /XObject << /Fm2 " +
          ref(inner) + " >> /Font << /F1 " + ref(font) + " >> >>",
      "BT 0 50 Td (Inherited) Tj ET 5 Tc 120 Tz q 1 0 0 1 20 0 cm /Fm2 Do Q /Fm2 Do 1 0 0 rg 100 0 50 50 re f");
  int content = w.addStream("", "BT /F1 12 Tf 1 Tc 0 0 Td (Before) Tj ET /Fm1 Do BT 0 300 Td (After) Tj ET");
  // The page needs the number of its parent and the parent needs the number of its page, so the
  // parent's number is reserved first and its content set once the page exists.
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) +
                   " /MediaBox [0 0 400 400] /Resources << /XObject << /Fm1 " + ref(outer) + " >> /Font << /F1 " +
                   ref(font) + " >> >> /Contents " + ref(content) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  TempDir dir;
  auto doc = createPDFDocument(dir.write("forms.pdf", w.build(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"))));
  ASSERT_EQ(doc->getStatus(), PDF_SUCCESS);
  auto held = doc->getPage(0);  // objects live as long as their page
  auto objects = held->getPageObjects();

  // The page: Before, the outer form, After.
  ASSERT_EQ(objects->count(PDF_OBJECT_ALL), 3);
  EXPECT_EQ(objects->count(PDF_OBJECT_TEXT), 2);
  EXPECT_EQ(objects->count(PDF_OBJECT_FORMX), 1);
  auto textOf = [](const std::shared_ptr<IPDFPageObject>& o) {
    std::shared_ptr<IPDFTextPageObject> t;
    o->asTextObject(t);
    return t;
  };
  std::shared_ptr<IPDFPageObject> o;
  objects->getObject(PDF_OBJECT_TEXT, 1, o);
  EXPECT_EQ(textOf(o)->getText(), "After");
  EXPECT_EQ(textOf(o)->getTextState().charSpace, 1);  // the form's 5 Tc ended with it
  // The page never sets Tz, so this is the default of 100; 120 would mean the form's value had
  // leaked out.
  EXPECT_EQ(textOf(o)->getTextState().horzScale, 100);
  objects->getObject(PDF_OBJECT_ALL, 1, o);
  ASSERT_EQ(o->getType(), PDF_OBJECT_FORMX);
  // The /BBox of 200 by 100 is moved by the /Matrix to (50, 60), giving 50 to 250 across and 60 to
  // 160 up.
  expectBounds(o, {50, 160, 250, 60}, PDF_OBJECT_FORMX);
  std::shared_ptr<IPDFFormXPageObject> form;
  o->asFormXObject(form);
  auto outerObjects = form->getObjects();

  // The outer form: its text, two inner forms and its own rectangle.
  ASSERT_EQ(outerObjects->count(PDF_OBJECT_ALL), 4);
  EXPECT_EQ(outerObjects->count(PDF_OBJECT_FORMX), 2);
  EXPECT_EQ(outerObjects->count(PDF_OBJECT_PATH), 1);
  outerObjects->getObject(PDF_OBJECT_TEXT, 0, o);
  EXPECT_EQ(textOf(o)->getText(), "Inherited");
  // The form shows this text before its own Tc, so spacing 1 and size 12 both come from the page.
  EXPECT_EQ(textOf(o)->getTextState().charSpace, 1);
  EXPECT_NEAR(textOf(o)->getTextState().fontSize, 12, 0.01);
  outerObjects->getObject(PDF_OBJECT_PATH, 0, o);
  // The rectangle starts at x 100 in the form; the /Matrix adds 50 and 60, giving 150 to 200
  // across and 60 to 110 up.
  expectBounds(o, {150, 110, 200, 60}, PDF_OBJECT_PATH);
  // Each box is 10 by 10. The first drawing starts at 50 + 20 = 70, the second at 50, and both at
  // y 60. The form's rectangle fills its whole /BBox, so the same numbers serve for the form and
  // for the path in it.
  const Bounds innerBoxes[] = {{70, 70, 80, 60}, {50, 70, 60, 60}};
  for (int32_t i = 0; i < 2; ++i) {
    outerObjects->getObject(PDF_OBJECT_FORMX, i, o);
    expectBounds(o, innerBoxes[i], PDF_OBJECT_FORMX);
    std::shared_ptr<IPDFFormXPageObject> innerForm;
    o->asFormXObject(innerForm);
    auto innerObjects = innerForm->getObjects();
    ASSERT_EQ(innerObjects->count(PDF_OBJECT_ALL), 2) << i;
    innerObjects->getObject(PDF_OBJECT_PATH, 0, o);
    expectBounds(o, innerBoxes[i], PDF_OBJECT_PATH);
    innerObjects->getObject(PDF_OBJECT_TEXT, 0, o);
    EXPECT_EQ(textOf(o)->getText(), "In");
    PDFTextState s = textOf(o)->getTextState();
    EXPECT_EQ(s.charSpace, 5) << i;  // set by the outer form before it drew this one
    EXPECT_EQ(s.horzScale, 120) << i;
    // The size is the one value that Fm2 sets itself, so it replaces the inherited 12.
    EXPECT_NEAR(s.fontSize, 8, 0.01) << i;
  }
  // Two cursors over one form are independent.
  auto again = form->getObjects();
  // Each getObjects call gives a cursor with its own position, so moving this one must leave
  // outerObjects where it was.
  again->next(PDF_OBJECT_ALL, o);
  EXPECT_TRUE(outerObjects->hasNext(PDF_OBJECT_ALL));
  EXPECT_EQ(again->count(PDF_OBJECT_ALL), 4);
  // A form object only for form objects.
  objects->getObject(PDF_OBJECT_TEXT, 0, o);
  EXPECT_THROW(o->asFormXObject(form), FoxitWrapperException);
}

TEST(PdfPageObjects, EmptyPageAndHandles) {
  {
    ObjectsPage p("");
    // Kinds 0 to 5 are the whole valid range, so an empty page must answer zero for each of them
    // and not fail.
    for (int k = 0; k <= 5; ++k)
      EXPECT_EQ(p.objects->count(static_cast<PDFPageObjectType>(k)), 0);
    // Counting six kinds must not open further handles: the iterator holds exactly one.
    EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PAGEOBJECTS), 1);
  }
  // The inner block ends first so that p is destroyed; any handle still alive now was not released
  // by the wrapper.
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfPageObjects, ImageMaskBitmapIsBlackWithItsAlpha) {
  // A 2x1 stencil mask: bit 0 paints (the first pixel), bit 1 does not.
  PdfWriter w;
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  // 0x40 is 01000000 in binary: the first pixel has bit 0 and the second bit 1. The other six bits
  // only pad the row to a full byte.
  int mask = w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true /BitsPerComponent 1",
                         std::string(1, '\x40'));
  int content = w.addStream("", "q 20 0 0 20 100 100 cm /Im1 Do Q");
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 " +
                   ref(mask) + " >> >> /Contents " + ref(content) + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  TempDir dir;
  {
    // The document lives in its own block so that it is closed before the handles are counted
    // below.
    KitDocument kit(dir.write("mask.pdf", w.build(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"))));
    ASSERT_TRUE(kit.doc);
    FSCRT_PAGE kitPage = nullptr;
    FSPDF_PAGEOBJECTS objects = nullptr;
    FSPDF_PAGEOBJECT image = nullptr;
    FSCRT_BITMAP bitmap = nullptr;
    uint8_t* pixels = nullptr;
    ASSERT_EQ(FSPDF_Doc_GetPage(kit.doc, 0, &kitPage), 0);
    ASSERT_EQ(FSPDF_Page_GetPageObjects(kitPage, &objects), 0);
    ASSERT_EQ(FSPDF_PageObjects_GetObject(kitPage, objects, FSPDF_PAGEOBJECT_IMAGE, 0, &image), 0);
    ASSERT_EQ(FSPDF_ImageObject_CloneBitmap(kitPage, image, &bitmap), 0);
    ASSERT_EQ(FSCRT_Bitmap_GetBuffer(bitmap, &pixels), 0);
    // A pixel takes four bytes. The painted one is opaque black and the other has alpha 0, so only
    // the alpha tells them apart.
    const uint8_t expected[] = {0, 0, 0, 255, 0, 0, 0, 0};  // B, G, R, A
    for (size_t i = 0; i < sizeof(expected); ++i)
      EXPECT_EQ(pixels[i], expected[i]) << i;
    // The bitmap is a clone that the test must release itself. The object list and the image get
    // no release call of their own, yet the count below must reach zero, so they go with the page
    // or its document.
    FSCRT_Bitmap_Release(bitmap);
    FSPDF_Page_Clear(kitPage);
  }
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}
