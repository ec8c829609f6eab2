// Text pages: characters, character information and text export.
#include <gtest/gtest.h>

#include "PdfWriter.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"
#include "pdfwrapper/PDFTextPage.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// Members are destroyed in reverse order of declaration, so the text page, the page and the
// document let go of their objects before the folder object that holds the PDF file goes away.
struct Fixture {
  TempDir dir;
  std::shared_ptr<IPDFDocument> doc;
  std::shared_ptr<IPDFPage> page;
  std::shared_ptr<IPDFTextPage> text;
  explicit Fixture(const std::string& pdf) {
    doc = createPDFDocument(dir.write("text.pdf", pdf));
    page = doc->getPage(0);
    text = page->getTextPage();
  }
};

}  // namespace

TEST(PdfTextPage, CharactersAndLineEnds) {
  Fixture f(textLines({"Hello", "World"}));
  // Each line counts its letters plus one line end, the last line included: 2 x (5 + 1) = 12.
  ASSERT_EQ(f.text->countChars(), 12);
  std::string all;
  std::vector<int32_t> states;
  int32_t visited = 0;
  while (f.text->hasNext()) {
    all += f.text->next();
    ++visited;
  }
  EXPECT_EQ(visited, 12);
  EXPECT_EQ(all, "Hello\nWorld\n");
  for (int32_t i = 0; i < 12; ++i)
    states.push_back(f.text->getCharInfo(i)->getState());
  // State 2 falls on the line ends, at indexes 5 and 11; the letters have state 1.
  EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(f.text->getCharText(5), "\n");
  EXPECT_EQ(f.text->getCharText(6), "W");
}

TEST(PdfTextPage, CharacterInformation) {
  Fixture f(textLines({"Hello", "World"}));
  auto h = f.text->getCharInfo(0);
  EXPECT_EQ(h->getState(), 1);
  EXPECT_EQ(h->getText(), "H");
  EXPECT_NEAR(h->getFontSize(), 24, 0.01);
  EXPECT_NEAR(h->getOriginX(), 72, 0.01);
  EXPECT_NEAR(h->getOriginY(), 700, 0.01);
  float l, t, r, b;
  h->getCharBox(l, t, r, b);
  EXPECT_NEAR(l, 72, 0.5);
  EXPECT_GT(r, l);
  EXPECT_GT(t, 700);  // PDF space: top above the baseline
  EXPECT_LT(b, 700);
  // Index 6 is the "W", because the line end after "Hello" takes index 5. Its baseline is 48 units
  // below the first one: 700 - 48 = 652.
  auto w = f.text->getCharInfo(6);
  EXPECT_NEAR(w->getOriginY(), 652, 0.01);
  // Valid indexes run from 0 to 11, so 12 is the first one past the end.
  for (int32_t bad : {12, -1, 1000}) {
    try {
      f.text->getCharInfo(bad);
      // FAIL returns from the whole test, so the first index that is wrongly accepted also ends
      // the loop; the message names it.
      FAIL() << bad;
    } catch (const FoxitWrapperException& e) {
      EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
      EXPECT_STREQ(e.what(), "Invalid state for character");
    }
  }
  EXPECT_THROW(f.text->getCharText(12), FoxitWrapperException);
  // State 3 does not occur in this text, so the conversion is called directly.
  EXPECT_EQ(charStateFromKit(3), 3);
  EXPECT_THROW(charStateFromKit(0), FoxitWrapperException);
}

TEST(PdfTextPage, ExportAppendsAndCleansUp) {
  Fixture f(textLines({"Hello", "World"}));
  TempDir temp;
  std::string out = f.dir.file("out.txt");
  // Starts as an error, so PDF_SUCCESS below can only come from the export.
  PDFError status = PDF_UNKNOWN_ERROR;
  f.text->exportText(status, out, temp.path());
  EXPECT_EQ(status, PDF_SUCCESS);
  EXPECT_EQ(readFile(out), "Hello\nWorld\n");
  // The same output file again: the second export must add to the text, not replace it.
  f.text->exportText(status, out, temp.path());
  EXPECT_EQ(status, PDF_SUCCESS);
  EXPECT_EQ(readFile(out), "Hello\nWorld\nHello\nWorld\n");
  EXPECT_TRUE(temp.list().empty());
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_FILE), 1);  // the document's own
}

TEST(PdfTextPage, ExportFailures) {
  Fixture f(textLines({"Hello"}));
  TempDir temp;
  // Starts as success, so the error below must have been set by the export.
  PDFError status = PDF_SUCCESS;
  // A temporary folder that does not exist.
  f.text->exportText(status, f.dir.file("out.txt"), temp.file("missing"));
  EXPECT_EQ(status, PDF_INVALID_ARGUMENT);
  EXPECT_FALSE(exists(f.dir.file("out.txt")));
  // An output file that cannot be opened: no temporary file is left.
  std::string regular = f.dir.write("plain", "x");
  // The first path uses a regular file as a folder and the second is itself a folder, so neither
  // can be opened as an output file.
  for (const std::string& bad : {regular + "/out.txt", temp.path()}) {
    // Reset in each round; otherwise the error from the round before would satisfy the check.
    status = PDF_SUCCESS;
    f.text->exportText(status, bad, temp.path());
    EXPECT_EQ(status, PDF_FILE_ERROR) << bad;
    EXPECT_TRUE(temp.list().empty()) << bad;
  }
  // A kit failure while exporting.
  FSKitTest_FailNext("FSPDF_TextPage_ExportToFile", -8);
  f.text->exportText(status, f.dir.file("out.txt"), temp.path());
  EXPECT_EQ(status, PDF_FILE_ERROR);
  EXPECT_TRUE(temp.list().empty());
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_FILE), 1);
}

TEST(PdfTextPage, PageWithoutText) {
  // The page only fills a blue rectangle, so it has no characters.
  Fixture f(onePage(200, 200, "0 0 1 rg 0 0 10 10 re f"));
  EXPECT_EQ(f.text->countChars(), 0);
  EXPECT_FALSE(f.text->hasNext());
  PDFError status = PDF_UNKNOWN_ERROR;
  // With no text the missing temporary folder does not matter: the export succeeds and creates no
  // output file, whereas the same kind of folder is an invalid argument for a page with text.
  f.text->exportText(status, f.dir.file("out.txt"), f.dir.file("missing-folder"));
  EXPECT_EQ(status, PDF_SUCCESS);
  EXPECT_FALSE(exists(f.dir.file("out.txt")));
}

TEST(PdfTextPage, LivesWithThePage) {
  {
    Fixture f(textLines({"Hi"}));
    EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_TEXTPAGE), 1);
    std::shared_ptr<IPDFTextPage> kept = f.text;
    // From here the local pointer is the test's only reference to the text page, and the fixture
    // has given up the page as well.
    f.text.reset();
    f.page.reset();
    // "Hi" and its line end make 3.
    EXPECT_EQ(kept->countChars(), 3);  // still usable while held
    EXPECT_EQ(kept->next(), "H");
  }
  // Checked after the block, when both the kept text page and the fixture with its document are
  // gone.
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}
