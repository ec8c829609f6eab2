// Editable documents: new and editable documents, page deletion, page
// import, saving edits and text export. Pages are told apart by width.
#include <gtest/gtest.h>

#include "PdfWriter.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFEditableDocument.h"
#include "pdfwrapper/PDFPage.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

using Widths = std::vector<int>;

// Builds one page per entry of W, as wide as the entry, so a list of widths describes a document's
// pages and their order. EXPECT is used because ASSERT cannot leave a function that returns a
// value; the result is null if the open failed.
std::shared_ptr<IEditablePDFDocument> openEditable(const TempDir& dir, const std::string& name, const Widths& w) {
  std::shared_ptr<IEditablePDFDocument> doc;
  EXPECT_EQ(createEditablePDFDocument(dir.write(name, makePdf(widthPages(w))), doc), PDF_SUCCESS);
  return doc;
}

// A document of another implementation.
class ForeignDocument : public IPDFDocument {
 public:
  // The calls all report success and there are 3 pages, so an import of page 0 from this class can
  // be refused only because of what it is, not because of its range or status.
  PDFError getPageCount(int32_t& count) override {
    count = 3;
    return PDF_SUCCESS;
  }
  int32_t countPages() override { return 3; }
  PDFError save(const std::string&) override { return PDF_SUCCESS; }
  PDFError getStatus() override { return PDF_SUCCESS; }
  PDFError getPage(uint32_t, std::shared_ptr<IPDFPage>&) override { return PDF_SUCCESS; }
  std::shared_ptr<IPDFPage> getPage(uint32_t) override { return nullptr; }
};

}  // namespace

TEST(PdfEditableCreate, NewDocumentReopensWithoutPages) {
  TempDir dir;
  std::string path = dir.file("new.pdf");
  std::shared_ptr<IEditablePDFDocument> doc;
  ASSERT_EQ(createNewPDFDocument(path, doc), PDF_SUCCESS);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->countPages(), 0);
  // Nothing has been saved yet: creating the document already puts a file without pages at the
  // path.
  EXPECT_EQ(pageWidths(path), Widths{});
  // Any insert index is taken by an empty document.
  auto source = openEditable(dir, "src.pdf", {201, 202, 203});
  // The range is zero-based and includes both ends, so {1, 2} takes 202 and 203. Index 9 would be
  // refused by a document that has pages but fewer than 9.
  EXPECT_EQ(doc->importPages(source, {1, 2}, 9), PDF_SUCCESS);
  ASSERT_EQ(doc->save(path), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(path), (Widths{202, 203}));
}

TEST(PdfEditableCreate, UnreachablePathsGiveFileError) {
  TempDir dir;
  // The seed documents live in a folder of their own, so that the listing of DIR below shows just
  // what the failed calls left there.
  TempDir seeds;
  std::string regular = dir.write("plain", "x");
  for (const std::string& path : {dir.file("missing/new.pdf"), regular + "/new.pdf"}) {
    auto doc = openEditable(seeds, "seed.pdf", {101});  // the out pointer is emptied
    EXPECT_EQ(createNewPDFDocument(path, doc), PDF_FILE_ERROR) << path;
    EXPECT_FALSE(doc);
  }
  EXPECT_EQ(dir.list(), std::vector<std::string>{"plain"});
  // Opening for editing empties the out pointer on failure as creating does, while
  // createPDFDocument for reading hands back a document that carries the error.
  for (const std::string& path : {dir.file("missing.pdf"), dir.path()}) {
    auto doc = openEditable(seeds, "seed.pdf", {101});
    EXPECT_EQ(createEditablePDFDocument(path, doc), PDF_FILE_ERROR) << path;
    EXPECT_FALSE(doc);
  }
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfEditableCreate, FromStream) {
  auto stream = std::make_shared<MemoryStream>(makePdf(widthPages({101, 102})));
  std::shared_ptr<IEditablePDFDocument> doc;
  ASSERT_EQ(createEditablePDFDocument(stream, doc), PDF_SUCCESS);
  EXPECT_EQ(doc->deletePage(0), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(*doc), Widths{102});
  auto broken = std::make_shared<MemoryStream>("not a pdf");
  // DOC still holds the first document here, so the null expected next shows that a failed open
  // lets go of the old one.
  EXPECT_EQ(createEditablePDFDocument(broken, doc), PDF_FORMAT_ERROR);
  EXPECT_FALSE(doc);
}

TEST(PdfEditablePages, DeletePages) {
  const Widths six = {101, 102, 103, 104, 105, 106};
  struct Case {
    // Zero-based and both included: {2, 4} removes 103, 104 and 105. All pages may go, and the
    // empty result must still save and reopen. With a last of 0xFFFFFFFF, last + 1 wraps to 0 in
    // 32 bits, so a bounds check written that way would let the range through.
    uint32_t first, last;
    PDFError code;
    Widths left;
  } cases[] = {
      {2, 4, PDF_SUCCESS, {101, 102, 106}},
      {3, 3, PDF_SUCCESS, {101, 102, 103, 105, 106}},
      {0, 5, PDF_SUCCESS, {}},
      {5, 5, PDF_SUCCESS, {101, 102, 103, 104, 105}},
      {4, 6, PDF_INVALID_ARGUMENT, six},   // last at the count
      {6, 6, PDF_INVALID_ARGUMENT, six},
      {3, 2, PDF_INVALID_ARGUMENT, six},   // reversed
      {0, 0xFFFFFFFFu, PDF_INVALID_ARGUMENT, six},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Opened afresh for each case, since a successful deletion changes the document.
    auto doc = openEditable(dir, "doc.pdf", six);
    EXPECT_EQ(doc->deletePages(c.first, c.last), c.code) << c.first << "-" << c.last;
    EXPECT_EQ(pageWidths(*doc), c.left) << c.first << "-" << c.last;
    ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), c.left) << c.first << "-" << c.last;
  }
}

TEST(PdfEditablePages, DeletePageOutOfRangeAndKitFailure) {
  TempDir dir;
  auto doc = openEditable(dir, "doc.pdf", {101, 102});
  EXPECT_EQ(doc->deletePage(2), PDF_SDK_ERROR);  // no index check of its own: the kit refuses
  // The first deletion of the range fails, so both pages are still there.
  FSKitTest_FailNext("FSPDF_Page_Delete", -1);
  EXPECT_EQ(doc->deletePages(0, 1), PDF_SDK_ERROR);
  EXPECT_EQ(pageWidths(*doc), (Widths{101, 102}));
  // The number is how many calls succeed before the failing one: with 1 the first deletion goes
  // through and the second fails. That leaves 102, which shows that the range is deleted from its
  // front and is not rolled back.
  FSKitTest_FailNth("FSPDF_Page_Delete", 1, -1);
  EXPECT_EQ(doc->deletePages(0, 1), PDF_SDK_ERROR);  // the first deletion stays
  EXPECT_EQ(pageWidths(*doc), Widths{102});
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PAGE), 0);
}

TEST(PdfEditablePages, HeldPagesDoNotShadowNewNumbers) {
  TempDir dir;
  auto doc = openEditable(dir, "doc.pdf", {101, 102, 103, 104, 105});
  // Pages 104 and 102 are held while the numbering changes under them. Once 102 is deleted, index
  // 3 has to give 105; a cache still keyed by the old index would return the held 104.
  std::shared_ptr<IPDFPage> held3 = doc->getPage(3);
  std::shared_ptr<IPDFPage> held1 = doc->getPage(1);
  ASSERT_EQ(doc->deletePages(1, 1), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(*doc), (Widths{101, 103, 104, 105}));
  float w = 0, h = 0;
  // The held page object goes on describing the same page, now at index 2.
  held3->getSize(w, h);
  EXPECT_EQ(w, 104);
  // The same after pages came in before the held page.
  auto source = openEditable(dir, "src.pdf", {201});
  ASSERT_EQ(doc->importPages(source, {0, 0}, 0), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(*doc), (Widths{201, 101, 103, 104, 105}));
}

TEST(PdfEditablePages, CachedPagesFollowEdits) {
  // A document opened for reading is edited through the editing interface.
  TempDir dir;
  std::shared_ptr<IPDFDocument> doc = createPDFDocument(dir.write("doc.pdf", makePdf(widthPages({101, 102, 103}))));
  // The object returned for reading implements the editing interface too, so both pointers share
  // one document and one set of cached pages.
  auto editable = std::dynamic_pointer_cast<IEditablePDFDocument>(doc);
  ASSERT_TRUE(editable);
  std::shared_ptr<IPDFPage> held = doc->getPage(1);
  ASSERT_EQ(editable->deletePage(0), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(*doc), (Widths{102, 103}));  // index 1 no longer gives the held page
  float width = 0, height = 0;
  held->getSize(width, height);
  EXPECT_EQ(width, 102);
  // The document is its own source. Index 1 is 103 after the deletion, and it goes in front.
  ASSERT_EQ(editable->importPages(doc, {1, 1}, 0), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(*doc), (Widths{103, 102, 103}));
}

TEST(PdfEditableImport, InheritedPageAttributes) {
  TempDir dir;
  PdfWriter w;
  // All three numbers are reserved first because catalog, tree and page refer to one another.
  int catalog = w.reserve(), pages = w.reserve(), page = w.reserve();
  int content = w.addStream("", "0 0 1 rg 0 0 10 10 re f");
  // The page has no /MediaBox, /Rotate or /Resources; they sit on its parent. An import moves the
  // page under another parent, so these values have to be carried along or the page would lose its
  // size and rotation.
  w.set(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /Contents " + std::to_string(content) +
                  " 0 R >>");
  w.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) +
                   " 0 R] /Count 1 /MediaBox [0 0 150 200] /Rotate 90 /Resources << >> >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  std::shared_ptr<IEditablePDFDocument> source;
  ASSERT_EQ(createEditablePDFDocument(dir.write("src.pdf", w.build(catalog)), source), PDF_SUCCESS);
  auto doc = openEditable(dir, "doc.pdf", {101});
  ASSERT_EQ(doc->importPages(source, {0, 0}, 1), PDF_SUCCESS);
  ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
  auto out = createPDFDocument(dir.file("out.pdf"));
  ASSERT_EQ(out->countPages(), 2);
  float width = 0, height = 0;
  out->getPage(1)->getSize(width, height);
  EXPECT_EQ(width, 200);  // rotated by the inherited /Rotate
  EXPECT_EQ(height, 150);
}

TEST(PdfEditableImport, RangesAndIndexes) {
  struct Case {
    PDFPageRange range;
    // The new pages go in front of the page now at this index. The target has 2 pages, so 2 is the
    // largest index accepted and 3 is refused. The source has 3, so its last valid page is 2.
    uint32_t index;
    PDFError code;
    Widths result;
  } cases[] = {
      {{1, 2}, 1, PDF_SUCCESS, {101, 202, 203, 102}},
      {{1, 2}, 2, PDF_SUCCESS, {101, 102, 202, 203}},  // the count appends
      {{0, 0}, 0, PDF_SUCCESS, {201, 101, 102}},
      {{0, 2}, 1, PDF_SUCCESS, {101, 201, 202, 203, 102}},
      {{1, 2}, 3, PDF_INVALID_ARGUMENT, {101, 102}},
      {{2, 1}, 1, PDF_INVALID_ARGUMENT, {101, 102}},   // reversed
      {{-1, 0}, 1, PDF_INVALID_ARGUMENT, {101, 102}},  // negative
      {{2, 3}, 1, PDF_INVALID_ARGUMENT, {101, 102}},   // beyond the source
      {{0, 3}, 1, PDF_INVALID_ARGUMENT, {101, 102}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto doc = openEditable(dir, "doc.pdf", {101, 102});
    auto source = openEditable(dir, "src.pdf", {201, 202, 203});
    // Labels a failure by range and index, such as "1-2@1".
    std::string what = std::to_string(c.range.first) + "-" + std::to_string(c.range.last) + "@" +
                       std::to_string(c.index);
    EXPECT_EQ(doc->importPages(source, c.range, c.index), c.code) << what;
    EXPECT_EQ(pageWidths(*doc), c.result) << what;
    // An import copies: the source keeps its pages whether the call succeeds or not.
    EXPECT_EQ(pageWidths(*source), (Widths{201, 202, 203})) << what;
    // The target of this save is the file DOC was opened from.
    ASSERT_EQ(doc->save(dir.file("doc.pdf")), PDF_SUCCESS);
    EXPECT_EQ(pageWidths(dir.file("doc.pdf")), c.result) << what;
  }
}

TEST(PdfEditableImport, SourceMustBeALayerDocument) {
  TempDir dir;
  auto doc = openEditable(dir, "doc.pdf", {101, 102});
  // The import needs the kit document behind the source, which an implementation from elsewhere
  // does not have.
  EXPECT_EQ(doc->importPages(std::make_shared<ForeignDocument>(), {0, 0}, 0), PDF_INVALID_ARGUMENT);
  EXPECT_EQ(doc->importPages(nullptr, {0, 0}, 0), PDF_INVALID_ARGUMENT);
  // A read-only document of the layer is a fine source; a failed one is not.
  EXPECT_EQ(doc->importPages(createPDFDocument(dir.write("ro.pdf", makePdf(widthPages({301})))), {0, 0}, 2),
            PDF_SUCCESS);
  // The source here is not null: it is a document object with an error status, and that status
  // must be looked at before its pages are.
  EXPECT_EQ(doc->importPages(createPDFDocument(dir.file("missing.pdf")), {0, 0}, 0), PDF_INVALID_ARGUMENT);
  EXPECT_EQ(pageWidths(*doc), (Widths{101, 102, 301}));
}

// Each insertion shifts the pages that are still to be copied, so source indexes have to be
// followed or fixed beforehand. For {1, 2} at 0, putting 102 in front gives 102, 101, 102, 103;
// index 2 is now 102 again, while the page wanted is 103.
TEST(PdfEditableImport, IntoItselfCopiesTheRightPages) {
  struct Case {
    PDFPageRange range;
    uint32_t index;
    Widths result;
  } cases[] = {
      {{0, 1}, 1, {101, 101, 102, 102, 103}},
      {{1, 2}, 0, {102, 103, 101, 102, 103}},
      {{0, 2}, 3, {101, 102, 103, 101, 102, 103}},
      {{2, 2}, 1, {101, 103, 102, 103}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto doc = openEditable(dir, "doc.pdf", {101, 102, 103});
    ASSERT_EQ(doc->importPages(doc, c.range, c.index), PDF_SUCCESS);
    EXPECT_EQ(pageWidths(*doc), c.result) << c.range.first << "-" << c.range.last << "@" << c.index;
    ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), c.result);
  }
}

TEST(PdfEditableImport, FailureRemovesInsertedPages) {
  TempDir dir;
  auto doc = openEditable(dir, "doc.pdf", {101, 102});
  auto source = openEditable(dir, "src.pdf", {201, 202, 203});
  // The third page fails after two went in.
  FSKitTest_FailNth("FSKit_ImportPage", 2, -5);
  // 201 and 202 were already in and must be taken out again, unlike deletePages, where finished
  // deletions stay.
  EXPECT_EQ(doc->importPages(source, {0, 2}, 1), PDF_SDK_ERROR);
  EXPECT_EQ(pageWidths(*doc), (Widths{101, 102}));
  // The same with the document as its own source: one copy goes in, the second fails, and it is
  // the copy that has to be removed, not the original page.
  FSKitTest_FailNth("FSKit_ImportPage", 1, -5);
  EXPECT_EQ(doc->importPages(doc, {0, 1}, 2), PDF_SDK_ERROR);
  EXPECT_EQ(pageWidths(*doc), (Widths{101, 102}));
  // These two failures come before a page is copied: first when the import is started, then when
  // its progress is run.
  FSKitTest_FailNext("FSPDF_Doc_StartImportPages", -1);
  EXPECT_EQ(doc->importPages(source, {0, 0}, 0), PDF_SDK_ERROR);
  FSKitTest_FailNext("FSCRT_Progress_Continue", -1);
  EXPECT_EQ(doc->importPages(source, {0, 0}, 0), PDF_SDK_ERROR);
  // Saving shows that the removed pages are gone from the written file as well as from the page
  // count in memory.
  ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(dir.file("out.pdf")), (Widths{101, 102}));
  // Later imports still work.
  EXPECT_EQ(doc->importPages(source, {2, 2}, 0), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(*doc), (Widths{203, 101, 102}));
  // The progress object has to be released on the failing paths too.
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PROGRESS), 0);
}

TEST(PdfEditableSave, OverTheOpenedFile) {
  TempDir dir;
  std::string path = dir.write("doc.pdf", makePdf(widthPages({101, 102, 103, 104})));
  std::shared_ptr<IEditablePDFDocument> doc;
  ASSERT_EQ(createEditablePDFDocument(path, doc), PDF_SUCCESS);
  ASSERT_EQ(doc->deletePages(0, 1), PDF_SUCCESS);
  ASSERT_EQ(doc->save(path), PDF_SUCCESS);
  // Read back through the path, so this checks the replaced file and not the open document.
  EXPECT_EQ(pageWidths(path), (Widths{103, 104}));
  // The document still reads its pages after its file was replaced.
  ASSERT_EQ(doc->importPages(doc, {1, 1}, 0), PDF_SUCCESS);
  ASSERT_EQ(doc->save(path), PDF_SUCCESS);
  EXPECT_EQ(pageWidths(path), (Widths{104, 103, 104}));
  EXPECT_EQ(dir.list(), std::vector<std::string>{"doc.pdf"});
}

TEST(PdfEditableSave, UnwritableFolderKeepsTheOriginal) {
  TempDir dir;
  std::string path = dir.write("doc.pdf", makePdf(widthPages({101, 102})));
  // The original bytes are kept for comparison: the deletion below changes the document in memory
  // and must not reach this file through a failed save.
  std::string before = readFile(path);
  std::string regular = dir.write("plain", "x");
  std::shared_ptr<IEditablePDFDocument> doc;
  ASSERT_EQ(createEditablePDFDocument(path, doc), PDF_SUCCESS);
  ASSERT_EQ(doc->deletePage(0), PDF_SUCCESS);
  // One target lies beneath a regular file, the other in a folder that does not exist; neither may
  // be created or leave anything behind.
  EXPECT_EQ(doc->save(regular + "/doc.pdf"), PDF_FILE_ERROR);
  EXPECT_EQ(doc->save(dir.file("missing/doc.pdf")), PDF_FILE_ERROR);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"doc.pdf", "plain"}));
}

TEST(PdfEditableText, ExportsPagesInOrder) {
  TempDir dir;
  DocSpec spec = widthPages({101, 102, 103, 104});
  // This page draws a rectangle and no text, so the expected output goes from P102 straight to
  // P104 without an empty line.
  spec.pages[2].content = "0 0 1 rg 0 0 10 10 re f";  // a page without text
  std::shared_ptr<IEditablePDFDocument> doc;
  ASSERT_EQ(createEditablePDFDocument(dir.write("doc.pdf", makePdf(spec)), doc), PDF_SUCCESS);
  TempDir temp;
  std::string out = dir.file("out.txt");
  ASSERT_EQ(doc->exportText(out, temp.path()), PDF_SUCCESS);
  EXPECT_EQ(readFile(out), "P101\nP102\nP104\n");
  // The working files of the export must be removed from the temporary folder.
  EXPECT_TRUE(temp.list().empty());
  // A temporary folder that is missing: the first page with text fails.
  EXPECT_EQ(doc->exportText(dir.file("out2.txt"), temp.file("missing")), PDF_INVALID_ARGUMENT);
  // A page that cannot be loaded gives a different code from a bad temporary folder.
  FSKitTest_FailNext("FSPDF_Doc_GetPage", -1);
  EXPECT_EQ(doc->exportText(dir.file("out3.txt"), temp.path()), PDF_WRAPPER_ERROR);
  std::shared_ptr<IEditablePDFDocument> empty;
  ASSERT_EQ(createNewPDFDocument(dir.file("empty.pdf"), empty), PDF_SUCCESS);
  // With no pages the export succeeds and does not create the output file.
  EXPECT_EQ(empty->exportText(dir.file("out4.txt"), temp.path()), PDF_SUCCESS);
  EXPECT_FALSE(exists(dir.file("out4.txt")));
}

TEST(PdfEditableSave, DroppedObjectsLeaveTheFile) {
  // What edits leave unreachable is not written, and the streams that are
  // written come out compressed.
  struct Case {
    // Picks the branch below and labels the failures.
    const char* edit;
    Widths kept;
    Widths gone;
  } cases[] = {{"delete", {101, 104}, {102, 103}}, {"import then delete", {101, 203}, {102, 103, 104}}};
  for (const Case& c : cases) {
    TempDir dir;
    auto doc = openEditable(dir, "doc.pdf", {101, 102, 103, 104});
    if (std::string(c.edit) == "delete") {
      ASSERT_EQ(doc->deletePages(1, 2), PDF_SUCCESS);
    } else {
      auto source = openEditable(dir, "src.pdf", {201, 202, 203});
      // Index 4 is the page count, so 203 is appended, giving 101, 102, 103, 104, 203. Deleting 1
      // to 3 then leaves 101 and 203.
      ASSERT_EQ(doc->importPages(source, {2, 2}, 4), PDF_SUCCESS);
      ASSERT_EQ(doc->deletePages(1, 3), PDF_SUCCESS);
    }
    ASSERT_EQ(pageWidths(*doc), c.kept) << c.edit;
    std::string out = dir.file("out.pdf");
    ASSERT_EQ(doc->save(out), PDF_SUCCESS);
    EXPECT_EQ(pageWidths(out), c.kept) << c.edit;
    // Both forms are searched. The page text must be absent from the raw bytes, which shows that
    // the streams are compressed, and present in the expanded copy. Dropped pages are looked for
    // in the expanded copy, since in the raw bytes a leftover could hide inside a compressed
    // stream.
    const std::string raw = readFile(out);
    const std::string expanded = expandedPdf(out);
    for (int w : c.kept) {
      std::string text = "(P" + std::to_string(w) + ")";
      EXPECT_EQ(raw.find(text), std::string::npos) << c.edit << ": uncompressed " << text;
      EXPECT_NE(expanded.find(text), std::string::npos) << c.edit << ": missing " << text;
    }
    for (int w : c.gone)
      EXPECT_EQ(expanded.find("(P" + std::to_string(w) + ")"), std::string::npos) << c.edit << ": kept P" << w;
    // Saving again writes the same objects: the file does not grow.
    ASSERT_EQ(doc->save(out), PDF_SUCCESS);
    EXPECT_EQ(readFile(out).size(), raw.size()) << c.edit;
  }
}

TEST(PdfEditablePages, PageMapsFollowEveryChange) {
  // MuPDF's page maps are loaded after the open and after every change of
  // the pages (a failed import included), so finding a page by index never
  // walks the tree.
  TempDir dir;
  std::string path = dir.write("doc.pdf", makePdf(widthPages({101, 102, 103, 104})));
  // The kit is called directly from here on, because the wrapper does not expose the page maps or
  // the reference counts.
  KitDocument kit(path);
  ASSERT_TRUE(kit.doc);
  EXPECT_EQ(FSKitTest_PageMapCount(kit.doc), 4);
  KitDocument source(dir.write("src.pdf", makePdf(widthPages({201, 202}))));
  auto import = [&](int32_t first, int32_t count, int32_t at) {
    // The kit takes pairs of first page and page count, not first and last as PDFPageRange does;
    // the 2 passed below is the length of the array. import(0, 2, 1) copies two pages to index 1.
    const int32_t ranges[2] = {first, count};
    FSCRT_PROGRESS progress = nullptr;
    EXPECT_EQ(FSPDF_Doc_StartImportPages(kit.doc, at, source.doc, ranges, 2, &progress), 0);
    FS_RESULT r = FSCRT_Progress_Continue(progress, nullptr);
    // Released after success and failure alike; the result has already been taken.
    FSCRT_Progress_Release(progress);
    return r;
  };
  auto remove = [&](int32_t index) {
    FSCRT_PAGE page = nullptr;
    EXPECT_EQ(FSPDF_Doc_GetPage(kit.doc, index, &page), 0);
    return FSPDF_Page_Delete(page);
  };
  EXPECT_EQ(remove(1), 0);
  EXPECT_EQ(FSKitTest_PageMapCount(kit.doc), 3);
  EXPECT_EQ(import(0, 2, 1), FSCRT_PROGRESS_FINISHED);
  EXPECT_EQ(FSKitTest_PageMapCount(kit.doc), 5);
  FSKitTest_FailNth("FSKit_ImportPage", 1, -5);
  // One page goes in before the second fails. The import is rolled back, so the map must be loaded
  // again and hold 5 pages, not 6.
  EXPECT_EQ(import(0, 2, 0), -5);
  EXPECT_EQ(FSKitTest_PageMapCount(kit.doc), 5);
  // Loading pages and copying them leaves their objects' references as
  // they were (MuPDF's lookups through the maps keep one more each time).
  const int32_t refs = FSKitTest_PageObjectRefs(kit.doc, 0);
  const int32_t sourceRefs = FSKitTest_PageObjectRefs(source.doc, 1);
  ASSERT_GT(refs, 0);
  // Repeated so that a single extra reference per load would add up to 20 and show clearly.
  for (int round = 0; round < 20; ++round) {
    FSCRT_PAGE page = nullptr;
    ASSERT_EQ(FSPDF_Doc_GetPage(kit.doc, 0, &page), 0);
    FSPDF_Page_Clear(page);
  }
  EXPECT_EQ(FSKitTest_PageObjectRefs(kit.doc, 0), refs);
  // Appends source page 1, that is 202, as a sixth page. It is removed again below so that the
  // document returns to the five pages listed in EXPECTED.
  EXPECT_EQ(import(1, 1, 5), FSCRT_PROGRESS_FINISHED);
  EXPECT_EQ(FSKitTest_PageObjectRefs(source.doc, 1), sourceRefs);
  EXPECT_EQ(FSKitTest_PageMapCount(source.doc), 2);
  ASSERT_EQ(remove(5), 0);
  // Every index finds its page through the maps: 101 201 202 103 104.
  const Widths expected = {101, 201, 202, 103, 104};
  for (int32_t i = 0; i < 5; ++i) {
    FSCRT_PAGE page = nullptr;
    ASSERT_EQ(FSPDF_Doc_GetPage(kit.doc, i, &page), 0);
    float w = 0, h = 0;
    EXPECT_EQ(FSPDF_Page_GetSize(page, &w, &h), 0);
    EXPECT_EQ(static_cast<int>(w), expected[static_cast<size_t>(i)]) << i;
    FSPDF_Page_Clear(page);
  }
  FSCRT_DOCUMENT made = nullptr;
  // A document made from nothing has its map loaded as well, with no entries.
  ASSERT_EQ(FSPDF_Doc_Create(&made), 0);
  EXPECT_EQ(FSKitTest_PageMapCount(made), 0);
  FSPDF_Doc_Close(made);
}
