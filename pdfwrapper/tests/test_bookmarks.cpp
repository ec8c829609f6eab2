// Reading and writing a document's bookmarks: titles, colours, styles,
// go-to targets and zoom modes, outline replacement and damaged outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "BookmarkSupport.h"
#include "PdfWriter.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFEditableDocument.h"
#include "pdfwrapper/PDFPage.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// Which action types getBookmarks loads. With kGoto a URI action is left out and its bookmark
// stays; with kAll the same action makes the whole read fail.
const std::vector<BookmarkActionType> kGoto = {ACTION_GOTO};
const std::vector<BookmarkActionType> kAll = {ACTION_OTHER, ACTION_GOTO};

// Six pages and one outline item per way of pointing at them: direct destinations of several
// kinds, a name looked up in /Dests, and a GoTo action. Web has a URI action and so no page. The
// @n stands for the page with index n, counted from 0.
DocSpec nested() {
  DocSpec d = widthPages({101, 102, 103, 104, 105, 106});
  OutlineItem named{"(Named)", "", std::nullopt, "(chapter4)", "", {}};
  OutlineItem fitH{"(FitH child)", "", std::nullopt, "[@2 /FitH 300]", "", {}};
  OutlineItem fitR{"(FitR child)", "", std::nullopt, "[@3 /FitR 1 2 3 4]", "", {named}};
  OutlineItem top{utf16("Über"), "[1 0 0]", 2, "[@1 /XYZ 10 20 1.5]", "", {fitH, fitR}};
  OutlineItem web{"(Web)", "", std::nullopt, "", "<< /S /URI /URI (http://example.com/) >>", {}};
  OutlineItem action{"(Action)", "[0 0.5 1]", 1, "", "<< /S /GoTo /D [@0 /Fit] >>", {}};
  // Web has to stay at index 1, because ActionTypesToLoad erases the item at that place.
  d.outline = {top, web, action};
  d.names = "/Dests << /Names [(chapter4) [@4 /XYZ null null 0]] >>";
  return d;
}

// Two spaces of indent per level, then title, colour, style and, for a go-to action, page, zoom
// mode and four parameters. Unused parameters print as 0 and null coordinates as n. A colour part
// of 0.5 becomes 0.5 * 255 = 127.5, rounded to 80 in hex.
const char* const kNestedDetails =
    "Über c=FF0000 s=2 [p1 z0 10 20 1.5 0]\n"
    "  FitH child c=000000 s=0 [p2 z2 300 0 0 0]\n"
    "  FitR child c=000000 s=0 [p3 z4 1 2 3 4]\n"
    "    Named c=000000 s=0 [p4 z0 n n 0 0]\n"
    "Web c=000000 s=0\n"
    "Action c=0080FF s=1 [p0 z1 0 0 0 0]\n";

// The same tree as read by MuPDF, a second reader that does not share the wrapper's code: title
// and page index, with -1 for a bookmark that leads to no page.
const char* const kNestedMupdf =
    "Über -> 1\n"
    "  FitH child -> 2\n"
    "  FitR child -> 3\n"
    "    Named -> 4\n"
    "Web -> -1\n"
    "Action -> 0\n";

// EXPECT does not leave the function, so a document that fails to open is reported here and doc is
// still returned to the caller.
std::shared_ptr<IEditablePDFDocument> open(const TempDir& dir, const std::string& name, const DocSpec& spec) {
  std::shared_ptr<IEditablePDFDocument> doc;
  EXPECT_EQ(createEditablePDFDocument(dir.write(name, makePdf(spec)), doc), PDF_SUCCESS);
  return doc;
}

std::shared_ptr<IPDFBookmark> read(IEditablePDFDocument& doc, const std::vector<BookmarkActionType>& types = kGoto) {
  std::shared_ptr<IPDFBookmark> root;
  EXPECT_EQ(doc.getBookmarks(types, root), PDF_SUCCESS);
  return root;
}

// Opens the file afresh, so the comparison is with what was saved and not with the state of the
// document in memory. The document goes out of scope on return, so the tree has to be usable
// without it.
std::shared_ptr<IPDFBookmark> reread(const std::string& path) {
  std::shared_ptr<IEditablePDFDocument> doc;
  EXPECT_EQ(createEditablePDFDocument(path, doc), PDF_SUCCESS);
  return read(*doc);
}

// Unlike mark, this sets the zoom mode and any number of parameters, so that lists shorter or
// longer than the mode takes can be written.
BookmarkPtr gotoMark(const std::string& title, int32_t page, ZoomMode mode, std::vector<float> params) {
  auto data = std::make_shared<PDFBookmarkData>(title, 0, 0);
  data->addAction(std::make_shared<PDFBookmarkGotoData>(page, mode, std::move(params)));
  return std::make_shared<PDFBookmark>(false, data);
}

// Counts only the handles that reading and writing bookmarks take from the kit. Document handles
// are left out, so this can be called while a document is still open.
void expectNoLiveBookmarkHandles() {
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BOOKMARKITERATOR), 0);
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_ACTIONDATA), 0);
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_BSTR), 0);
}

}  // namespace

TEST(PdfBookmarkRead, NestedTree) {
  TempDir dir;
  auto doc = open(dir, "nested.pdf", nested());
  auto root = read(*doc);
  ASSERT_TRUE(root);
  EXPECT_TRUE(std::dynamic_pointer_cast<PDFBookmark>(root)->isRoot());
  EXPECT_EQ(shape(*root), "Über@1{FitH child@2,FitR child@3{Named@4}},Web,Action@0");
  EXPECT_EQ(details(*root), kNestedDetails);
  // The root is no outline item, yet it has data, with an empty title, so callers can treat it
  // like other nodes.
  std::shared_ptr<IPDFBookmarkData> rootData;
  ASSERT_EQ(root->getData(rootData), PDF_SUCCESS);
  EXPECT_EQ(rootData->getTitle(), "");
  expectNoLiveBookmarkHandles();
}

TEST(PdfBookmarkRead, ActionTypesToLoad) {
  TempDir dir;
  auto doc = open(dir, "nested.pdf", nested());
  std::shared_ptr<IPDFBookmark> root;
  // With no types asked for, the bookmarks come without actions and therefore without an @page in
  // the shape.
  EXPECT_EQ(doc->getBookmarks({}, root), PDF_SUCCESS);
  EXPECT_EQ(shape(*root), "Über{FitH child,FitR child{Named}},Web,Action");
  // Loading every type meets the URI action.
  EXPECT_EQ(doc->getBookmarks(kAll, root), PDF_WRAPPER_ERROR);
  // root still held the tree of the previous read, so this shows that a failed read clears its
  // output.
  EXPECT_FALSE(root);
  // Without it all actions are go-to actions.
  DocSpec plain = nested();
  plain.outline.erase(plain.outline.begin() + 1);
  auto other = open(dir, "plain.pdf", plain);
  EXPECT_EQ(other->getBookmarks(kAll, root), PDF_SUCCESS);
  EXPECT_EQ(shape(*root), "Über@1{FitH child@2,FitR child@3{Named@4}},Action@0");
  expectNoLiveBookmarkHandles();
}

TEST(PdfBookmarkRead, NoOutlineAndFailedDocument) {
  TempDir dir;
  // A document without an outline gives a root with no children, not a null root.
  auto doc = open(dir, "plain.pdf", widthPages({101}));
  auto root = read(*doc);
  ASSERT_TRUE(root);
  EXPECT_EQ(shape(*root), "");
  // Creating the document object works even though the file does not exist. The file error comes
  // back from the calls made on it afterwards, for reading and writing alike.
  std::shared_ptr<IPDFDocument> ro = createPDFDocument(dir.file("missing.pdf"));
  auto asEditable = std::dynamic_pointer_cast<IEditablePDFDocument>(ro);
  ASSERT_TRUE(asEditable);
  EXPECT_EQ(asEditable->getBookmarks(kGoto, root), PDF_FILE_ERROR);
  EXPECT_FALSE(root);
  EXPECT_EQ(asEditable->updateBookmarks(rootOf({})), PDF_FILE_ERROR);
}

TEST(PdfBookmarkRead, TargetsNotInTheDocumentAreNotGoto) {
  TempDir dir;
  DocSpec d = widthPages({101, 102});
  // Four odd targets: a reference to an object that is no page, a name that is not defined, a page
  // given by number, and an unknown kind of destination. The first two leave a bookmark without a
  // go-to action. The number 1 is taken as page index 1, and the unknown kind keeps its page and
  // its 5 under mode 8, one past ZOOM_FITBV.
  d.outline = {{"(Dangling)", "", std::nullopt, "[99 0 R /Fit]", "", {}},
               {"(Unknown name)", "", std::nullopt, "/nowhere", "", {}},
               {"(Page number)", "", std::nullopt, "[1 /Fit]", "", {}},
               {"(Odd kind)", "", std::nullopt, "[@0 /Sideways 5]", "", {}}};
  auto doc = open(dir, "dangling.pdf", d);
  auto root = read(*doc);
  EXPECT_EQ(details(*root),
            "Dangling c=000000 s=0\n"
            "Unknown name c=000000 s=0\n"
            "Page number c=000000 s=0 [p1 z1 0 0 0 0]\n"
            "Odd kind c=000000 s=0 [p0 z8 5 0 0 0]\n");
  std::shared_ptr<IPDFBookmark> all;
  // Asking for every type fails just as it does for a URI action, so the targets that lead nowhere
  // count as actions of another type and are not silently absent.
  EXPECT_EQ(doc->getBookmarks(kAll, all), PDF_WRAPPER_ERROR);
  // A zoom mode that cannot be written back.
  EXPECT_EQ(doc->updateBookmarks(root), PDF_WRAPPER_ERROR);
  expectNoLiveBookmarkHandles();
}

TEST(PdfBookmarkWrite, RoundTripThroughSave) {
  TempDir dir;
  auto doc = open(dir, "nested.pdf", nested());
  auto root = read(*doc);
  // Into a new document with as many pages, and back over the source.
  std::shared_ptr<IEditablePDFDocument> copy;
  ASSERT_EQ(createNewPDFDocument(dir.file("copy.pdf"), copy), PDF_SUCCESS);
  // All six pages, 0 to 5, are brought in first, because a bookmark to a page that the target does
  // not have is refused. The tree carries page indexes, with (chapter4) already resolved to 4.
  ASSERT_EQ(copy->importPages(doc, {0, 5}, 0), PDF_SUCCESS);
  // The copy is written first, then the source document, which is saved over the very file it was
  // opened from.
  for (auto* target : {copy.get(), doc.get()}) {
    std::string path = target == doc.get() ? dir.file("nested.pdf") : dir.file("copy.pdf");
    ASSERT_EQ(target->updateBookmarks(root), PDF_SUCCESS);
    // Three readings of the same result: from the open document, from the saved file through the
    // wrapper, and from the saved file through MuPDF.
    EXPECT_EQ(details(*read(*target)), kNestedDetails);
    ASSERT_EQ(target->save(path), PDF_SUCCESS);
    EXPECT_EQ(details(*reread(path)), kNestedDetails) << path;
    EXPECT_EQ(mupdfOutline(path), kNestedMupdf) << path;
  }
  expectNoLiveBookmarkHandles();
}

TEST(PdfBookmarkWrite, EditedTree) {
  TempDir dir;
  auto doc = open(dir, "nested.pdf", nested());
  auto root = std::dynamic_pointer_cast<PDFBookmark>(read(*doc));
  ASSERT_TRUE(root);
  std::vector<std::shared_ptr<IPDFBookmark>> top;
  root->getChildren(top);
  auto edited = rootOf({});
  // The flag false appends without sorting. Sorted by page, the order would be Action@0, Über@1,
  // New@5; here New stays in the middle as added. Web is left out and so has to vanish from the
  // outline.
  edited->addChild(top[2], false);
  edited->addChild(mark("New", {5}, {mark("Deep", {2}, {mark("Deeper", {3})})}), false);
  edited->addChild(top[0], false);
  // The edited tree holds bookmarks read from the outline it replaces, so they must survive the
  // removal of that outline.
  ASSERT_EQ(doc->updateBookmarks(edited), PDF_SUCCESS);
  ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
  EXPECT_EQ(shape(*reread(dir.file("out.pdf"))),
            "Action@0,New@5{Deep@2{Deeper@3}},Über@1{FitH child@2,FitR child@3{Named@4}}");
  EXPECT_EQ(mupdfOutline(dir.file("out.pdf")),
            "Action -> 0\nNew -> 5\n  Deep -> 2\n    Deeper -> 3\nÜber -> 1\n  FitH child -> 2\n  FitR child -> 3\n"
            "    Named -> 4\n");
}

TEST(PdfBookmarkWrite, NullAndEmptyRoots) {
  TempDir dir;
  auto doc = open(dir, "nested.pdf", nested());
  // A null root is refused and leaves the outline as it was, which kept.pdf shows. An empty root
  // is a valid request to remove all bookmarks.
  EXPECT_EQ(doc->updateBookmarks(nullptr), PDF_INVALID_ARGUMENT);
  ASSERT_EQ(doc->save(dir.file("kept.pdf")), PDF_SUCCESS);
  EXPECT_EQ(mupdfOutline(dir.file("kept.pdf")), kNestedMupdf);
  EXPECT_EQ(doc->updateBookmarks(rootOf({})), PDF_SUCCESS);
  EXPECT_EQ(shape(*read(*doc)), "");
  ASSERT_EQ(doc->save(dir.file("none.pdf")), PDF_SUCCESS);
  EXPECT_EQ(mupdfOutline(dir.file("none.pdf")), "");
  EXPECT_EQ(shape(*reread(dir.file("none.pdf"))), "");
  // The outline comes back with the next bookmarks.
  EXPECT_EQ(doc->updateBookmarks(rootOf({mark("Again", {2})})), PDF_SUCCESS);
  ASSERT_EQ(doc->save(dir.file("again.pdf")), PDF_SUCCESS);
  EXPECT_EQ(mupdfOutline(dir.file("again.pdf")), "Again -> 2\n");
  expectNoLiveBookmarkHandles();
}

TEST(PdfBookmarkWrite, ZoomModesAndParameters) {
  // The kit numbers the modes from 1 to 8 and the wrapper from 0 to 7, in the same order, so
  // conversion is a shift by one. Numbers outside 1 to 8 become ZOOM_UNKNOWN, which has no way
  // back and throws.
  EXPECT_EQ(zoomModeFromKit(1), ZOOM_XYZ);
  EXPECT_EQ(zoomModeFromKit(8), ZOOM_FITBV);
  for (int32_t kit : {0, 9, -1, 100})
    EXPECT_EQ(zoomModeFromKit(kit), ZOOM_UNKNOWN) << kit;
  for (int32_t mode = ZOOM_XYZ; mode <= ZOOM_FITBV; ++mode)
    EXPECT_EQ(zoomModeToKit(static_cast<ZoomMode>(mode)), mode + 1);
  // A plain try block, because both the code and the text of the exception are checked; FAIL
  // catches the case where nothing is thrown.
  try {
    zoomModeToKit(ZOOM_UNKNOWN);
    FAIL();
  } catch (const FoxitWrapperException& e) {
    EXPECT_EQ(e.getCode(), PDF_WRAPPER_ERROR);
    EXPECT_STREQ(e.what(), "Invalid zoom mode");
  }

  struct Case {
    ZoomMode mode;
    std::vector<float> params;
    // Each mode keeps as many parameters as it uses: three for XYZ, four for FITR, one for FITH,
    // FITV, FITBH and FITBV, none for FIT and FITB. Extra ones are dropped, so XYZ with 1 2 3 4
    // loses the 4, and absent ones read back as 0. NAN stands for a null coordinate and returns as
    // n.
    const char* written;  // what reads back
  } cases[] = {
      {ZOOM_XYZ, {1, 2, 3, 4}, "[p1 z0 1 2 3 0]"},      {ZOOM_XYZ, {10, 20}, "[p1 z0 10 20 0 0]"},
      {ZOOM_XYZ, {NAN, 5, 0}, "[p1 z0 n 5 0 0]"},       {ZOOM_FIT, {1, 2, 3, 4}, "[p1 z1 0 0 0 0]"},
      {ZOOM_FITH, {1, 2, 3, 4}, "[p1 z2 1 0 0 0]"},     {ZOOM_FITV, {7}, "[p1 z3 7 0 0 0]"},
      {ZOOM_FITR, {1, 2, 3, 4, 5}, "[p1 z4 1 2 3 4]"},  {ZOOM_FITR, {}, "[p1 z4 0 0 0 0]"},
      {ZOOM_FITB, {1}, "[p1 z5 0 0 0 0]"},              {ZOOM_FITBH, {8, 9}, "[p1 z6 8 0 0 0]"},
      {ZOOM_FITBV, {2.5f}, "[p1 z7 2.5 0 0 0]"},
  };
  TempDir dir;
  auto doc = open(dir, "doc.pdf", widthPages({101, 102}));
  for (const Case& c : cases) {
    // The document is reused, so each write also has to replace the bookmark of the case before
    // it.
    ASSERT_EQ(doc->updateBookmarks(rootOf({gotoMark("Z", 1, c.mode, c.params)})), PDF_SUCCESS);
    EXPECT_EQ(details(*read(*doc)), std::string("Z c=000000 s=0 ") + c.written + "\n") << c.written;
  }
  // An unknown zoom mode stops the writing; the go-to record is freed.
  EXPECT_EQ(doc->updateBookmarks(rootOf({mark("Before", {0}), gotoMark("Bad", 1, ZOOM_UNKNOWN, {})})),
            PDF_WRAPPER_ERROR);
  // A number that is no enumerator at all is refused like ZOOM_UNKNOWN.
  EXPECT_EQ(doc->updateBookmarks(rootOf({gotoMark("Bad", 1, static_cast<ZoomMode>(-2), {})})), PDF_WRAPPER_ERROR);
  expectNoLiveBookmarkHandles();
}

TEST(PdfBookmarkWrite, WhatCannotBeWritten) {
  TempDir dir;
  auto doc = open(dir, "doc.pdf", widthPages({101, 102}));
  struct Case {
    const char* what;
    BookmarkPtr root;
    PDFError code;
  } cases[] = {
      {"page beyond the document", rootOf({mark("Far", {2})}), PDF_SDK_ERROR},
      {"negative page", rootOf({mark("Neg", {-1})}), PDF_SDK_ERROR},
      {"node without data", rootOf({std::make_shared<PDFBookmark>()}), PDF_WRAPPER_ERROR},
      {"deeper than the kit goes", nullptr, PDF_SDK_ERROR},
  };
  // One leaf under FSPDF_BOOKMARK_MAXDEPTH + 5 levels, which is a little deeper than the limit.
  // The tree is built in a loop and so cannot stand in the table.
  BookmarkPtr chain = mark("leaf", {0});
  for (int i = 0; i < FSPDF_BOOKMARK_MAXDEPTH + 5; ++i)
    chain = mark("level", {0}, {chain});
  // Fills the null root of the last case by its index, so this number must follow if the table
  // changes.
  cases[3].root = rootOf({chain});
  for (const Case& c : cases) {
    EXPECT_EQ(doc->updateBookmarks(c.root), c.code) << c.what;
    // Checked after each refusal, since a write that stops part-way has to release the iterators,
    // actions and strings it had taken.
    expectNoLiveBookmarkHandles();
  }
  // Titles end at their first zero byte; an empty title is written too.
  ASSERT_EQ(doc->updateBookmarks(rootOf({mark(std::string("Cut\0off", 7), {0}), mark("", {1})})), PDF_SUCCESS);
  // The explicit length 3 + 1 + 3 = 7 put the zero byte and the rest into the std::string, yet
  // only "Cut" reads back. The empty title shows as nothing in front of @1. The write also
  // succeeds on a document that has just refused four trees.
  EXPECT_EQ(shape(*read(*doc)), "Cut@0,@1");
}

TEST(PdfBookmarkWrite, KitFailures) {
  // Names the kit function to fail and the code it returns, whether to write or read, and the
  // wrapper code expected. Of the codes used here, -7 becomes a format error, -8 a file error, and
  // -1 and -5 a general kit error.
  struct Case {
    const char* call;
    FS_RESULT kit;
    bool writing;
    PDFError code;
  } cases[] = {
      {"FSPDF_Doc_CreateBookmarkIterator", -1, false, PDF_SDK_ERROR},
      {"FSPDF_Bookmark_GetData", -7, false, PDF_FORMAT_ERROR},
      {"FSPDF_Bookmark_GetAction", -8, false, PDF_FILE_ERROR},
      {"FSPDF_Bookmark_CloneIterator", -5, false, PDF_SDK_ERROR},
      {"FSPDF_Bookmark_MoveToNextSibling", -7, false, PDF_FORMAT_ERROR},
      {"FSPDF_Doc_CreateBookmarkIterator", -1, true, PDF_SDK_ERROR},
      {"FSPDF_Bookmark_Remove", -1, true, PDF_SDK_ERROR},
      {"FSPDF_Bookmark_Insert", -1, true, PDF_SDK_ERROR},
      {"FSCRT_Memory_Alloc", -5, true, PDF_SDK_ERROR},
      {"FSPDF_Bookmark_InsertAction", -8, true, PDF_FILE_ERROR},
      {"FSPDF_ActionData_Clear", -1, true, PDF_SDK_ERROR},
      {"FSPDF_Bookmark_MoveToParent", -1, true, PDF_SDK_ERROR},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto doc = open(dir, "nested.pdf", nested());
    auto root = read(*doc);
    // Armed only after the document has been opened and read, as that setup uses some of the same
    // kit functions and would otherwise take the failure itself.
    FSKitTest_FailNext(c.call, c.kit);
    std::shared_ptr<IPDFBookmark> out;
    PDFError code = c.writing ? doc->updateBookmarks(root) : doc->getBookmarks(kGoto, out);
    EXPECT_EQ(code, c.code) << c.call;
    // Disarms a failure that was not used up, so that it cannot hit the calls below.
    FSKitTest_ClearFailures();
    expectNoLiveBookmarkHandles();
    // The document is still usable.
    EXPECT_EQ(doc->updateBookmarks(root), PDF_SUCCESS) << c.call;
    // Whatever a write that stopped half-way left in the outline, the next one has to replace it
    // completely.
    EXPECT_EQ(details(*read(*doc)), kNestedDetails) << c.call;
  }
}

TEST(PdfBookmarkDamaged, LoopsAndDepthEndQuickly) {
  TempDir dir;
  struct Case {
    const char* name;
    // Writes the raw outline objects and returns the number of the outline root. It is given the
    // object numbers of the pages for use in destinations.
    std::function<int(PdfWriter&, const std::vector<int>&)> outline;
    PDFError code;
    const char* shape;
  };
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  std::vector<Case> cases;
  // Siblings that loop, a child that points back at its parent's parent,
  // and a child shared by two parents.
  cases.push_back({"loops",
                   [&](PdfWriter& w, const std::vector<int>& pages) {
                     // Numbers are reserved before any content is set, since objects that refer to
                     // each other in a circle need them all up front. The expected shape has each
                     // bookmark once: C stays under A, where it is met first, so B gets no child,
                     // and the links from C back to the root and to itself and from B back to A
                     // are dropped.
                     int root = w.reserve(), a = w.reserve(), b = w.reserve(), c = w.reserve();
                     std::string dest = " /Dest [" + ref(pages[0]) + " /Fit]";
                     w.set(root, "<< /First " + ref(a) + " /Last " + ref(b) + " >>");
                     w.set(a, "<< /Title (A) /Next " + ref(b) + " /First " + ref(c) + dest + " >>");
                     w.set(b, "<< /Title (B) /Next " + ref(a) + " /First " + ref(c) + " /Parent " + ref(b) + " >>");
                     w.set(c, "<< /Title (C) /First " + ref(root) + " /Next " + ref(c) + " >>");
                     return root;
                   },
                   PDF_SUCCESS, "A@0{C},B"});
  // Two bookmarks per level sharing their children, 200 levels: a walk that
  // entered shared bookmarks again would never end.
  const int levels = 200;
  // Built from the innermost level outwards; for three levels it would read x{x{x,y},y},y. Each y
  // is without children because the x before it has already taken them. The case below keeps a
  // pointer into this string, so it must not change or go away before the loop at the end.
  std::string sharedShape = ",y";
  for (int i = levels - 1; i >= 0; --i)
    sharedShape = i + 1 < levels ? "x{" + sharedShape + "},y" : "x,y";
  cases.push_back({"shared",
                   [&](PdfWriter& w, const std::vector<int>&) {
                     int root = w.reserve();
                     std::vector<int> firsts, seconds;
                     for (int i = 0; i < levels; ++i) {
                       firsts.push_back(w.reserve());
                       seconds.push_back(w.reserve());
                     }
                     for (int i = 0; i < levels; ++i) {
                       // Both bookmarks of a level point to the same first child, which doubles
                       // the paths at each level; the last level has no children.
                       std::string down = i + 1 < levels ? " /First " + ref(firsts[i + 1]) : "";
                       w.set(firsts[i], "<< /Title (x) /Next " + ref(seconds[i]) + down + " >>");
                       w.set(seconds[i], "<< /Title (y)" + down + " >>");
                     }
                     w.set(root, "<< /First " + ref(firsts[0]) + " >>");
                     return root;
                   },
                   PDF_SUCCESS, sharedShape.c_str()});
  // A chain 10,000 deep.
  cases.push_back({"deep",
                   [&](PdfWriter& w, const std::vector<int>&) {
                     int root = w.reserve();
                     // Far too deep to be read, so a format error is expected instead of a tree,
                     // and the null shape tells the loop not to look at the result.
                     int depth = 10000;
                     std::vector<int> items;
                     for (int i = 0; i < depth; ++i)
                       items.push_back(w.reserve());
                     for (int i = 0; i < depth; ++i)
                       w.set(items[i], "<< /Title (d)" + (i + 1 < depth ? " /First " + ref(items[i + 1]) : "") +
                                           " >>");
                     w.set(root, "<< /First " + ref(items[0]) + " >>");
                     return root;
                   },
                   PDF_FORMAT_ERROR, nullptr});
  for (const Case& c : cases) {
    DocSpec d = widthPages({101, 102});
    d.rawOutline = c.outline;
    auto doc = open(dir, std::string(c.name) + ".pdf", d);
    std::shared_ptr<IPDFBookmark> root;
    EXPECT_EQ(doc->getBookmarks(kGoto, root), c.code) << c.name;
    // A null shape marks the case whose read fails and has no tree to compare.
    if (c.shape) {
      EXPECT_EQ(shape(*root), c.shape) << c.name;
    }
    // Replacing a damaged outline works and leaves a sound one.
    ASSERT_EQ(doc->updateBookmarks(rootOf({mark("Fresh", {1})})), PDF_SUCCESS) << c.name;
    // Reading back and MuPDF's view of the saved file both have to show the new bookmark alone, so
    // nothing of the damaged outline may be reachable any more.
    EXPECT_EQ(shape(*read(*doc)), "Fresh@1") << c.name;
    std::string out = dir.file(std::string(c.name) + "-out.pdf");
    ASSERT_EQ(doc->save(out), PDF_SUCCESS);
    EXPECT_EQ(mupdfOutline(out), "Fresh -> 1\n") << c.name;
    expectNoLiveBookmarkHandles();
  }
}

TEST(PdfBookmarkPages, DeletedPagesLoseTheirTargets) {
  TempDir dir;
  DocSpec d = widthPages({101, 102, 103, 104, 105});
  // Pages 1 and 2 will be deleted. They are targeted by a direct destination, a name and a GoTo
  // action, while Three and Four point to pages that stay and move down.
  d.outline = {{"(One)", "", std::nullopt, "[@1 /Fit]", "", {{"(Three)", "", std::nullopt, "[@3 /FitH 5]", "", {}}}},
               {"(Two by name)", "", std::nullopt, "(two)", "", {}},
               {"(Two by action)", "", std::nullopt, "", "<< /S /GoTo /D [@2 /Fit] >>", {}},
               {"(Four)", "", std::nullopt, "[@4 /Fit]", "", {}}};
  d.names = "/Dests << /Names [(two) [@2 /Fit]] >>";
  auto doc = open(dir, "doc.pdf", d);
  ASSERT_EQ(doc->deletePages(1, 2), PDF_SUCCESS);
  // The bookmarks themselves stay when their page goes; only the target is lost. With two pages
  // gone in front of them, Three moves from 3 to 1 and Four from 4 to 2. Three keeps its target
  // though its parent One has lost its own.
  EXPECT_EQ(shape(*read(*doc)), "One{Three@1},Two by name,Two by action,Four@2");
  ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
  // The widths tell the pages apart: 102 and 103 are gone, so the new indexes 1 and 2 are the
  // pages of width 104 and 105.
  EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{101, 104, 105}));
  EXPECT_EQ(mupdfOutline(dir.file("out.pdf")), "One -> -1\n  Three -> 1\nTwo by name -> -1\nTwo by action -> -1\nFour -> 2\n");
  EXPECT_EQ(shape(*reread(dir.file("out.pdf"))), "One{Three@1},Two by name,Two by action,Four@2");
}

namespace {

// Saves a kit document to PATH.
void kitSave(FSCRT_DOCUMENT doc, const std::string& path) {
  FoxitString name(path);
  FSCRT_FILE file = nullptr;
  // ASSERT needs a function returning void, and on failure it leaves only this function; the
  // calling test goes on.
  ASSERT_EQ(FSCRT_File_CreateFromFileName(name.get(), FSCRT_FILEMODE_WRITE, &file), 0);
  FSCRT_PROGRESS progress = nullptr;
  ASSERT_EQ(FSPDF_Doc_StartSaveToFile(doc, file, FSPDF_SAVEFLAG_NOORIGINAL, &progress), 0);
  // Without a pause handler a single call is expected to carry the save to its end. The progress
  // object is released before the file it writes to.
  EXPECT_EQ(FSCRT_Progress_Continue(progress, nullptr), FSCRT_PROGRESS_FINISHED);
  FSCRT_Progress_Release(progress);
  EXPECT_EQ(FSCRT_File_Release(file), 0);
}

FS_RESULT insert(FSPDF_BOOKMARKITERATOR it, int32_t position, const char* title) {
  // The braces zero the fields that are not set here. The kit's string carries its length, so the
  // terminating zero is not counted.
  FSPDF_BOOKMARKDATA data{};
  data.title.str = const_cast<char*>(title);
  data.title.len = static_cast<uint32_t>(strlen(title));
  return FSPDF_Bookmark_Insert(it, position, &data);
}

std::string titleAt(FSPDF_BOOKMARKITERATOR it) {
  FSPDF_BOOKMARKDATA data;
  FSPDF_BookmarkData_Init(&data);
  EXPECT_EQ(FSPDF_Bookmark_GetData(it, &data), 0);
  // The title is copied before the record is cleared, so the returned string does not depend on
  // the kit's memory.
  std::string title(data.title.str, data.title.len);
  FSPDF_BookmarkData_Clear(&data);
  return title;
}

}  // namespace

TEST(PdfBookmarkKit, InsertPositionsAndRemoval) {
  TempDir dir;
  // Held by a pointer so that the document can be closed before the final count of handles.
  auto kit = std::make_unique<KitDocument>(dir.write("doc.pdf", makePdf(widthPages({101}))));
  FSCRT_DOCUMENT doc = kit->doc;
  ASSERT_TRUE(doc);
  FSPDF_BOOKMARKITERATOR it = nullptr;
  ASSERT_EQ(FSPDF_Doc_CreateBookmarkIterator(doc, &it), 0);

  // The outline itself has no siblings, parent or actions and stays.
  int32_t last = 0;
  EXPECT_EQ(insert(it, FSPDF_BOOKMARKPOS_NEXTSIBLING, "x"), FSCRT_ERR_PARAM);
  EXPECT_EQ(FSPDF_Bookmark_Remove(it), FSCRT_ERR_PARAM);
  EXPECT_EQ(FSPDF_Bookmark_MoveToParent(it), FSCRT_ERR_NOTFOUND);
  EXPECT_EQ(FSPDF_Bookmark_MoveToNextSibling(it), FSCRT_ERR_NOTFOUND);
  EXPECT_EQ(FSPDF_Bookmark_MoveToFirstChild(it), FSCRT_ERR_NOTFOUND);
  // The outline has no siblings and so counts as a last child.
  EXPECT_EQ(FSPDF_Bookmark_IsLastChild(it, &last), 0);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(titleAt(it), "");

  // Each insertion moves the iterator to the new bookmark, and the next position is relative to
  // it. A goes before B, A2 after A, and A2b below A2. Back up on A2, A2a becomes first child and
  // so lands before A2b. Two steps up lead to the outline again, where Start is put in front.
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_LASTCHILD, "B"), 0);
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_PREVSIBLING, "A"), 0);
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_NEXTSIBLING, "A2"), 0);
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_FIRSTCHILD, "A2b"), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToParent(it), 0);
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_FIRSTCHILD, "A2a"), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToParent(it), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToParent(it), 0);
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_FIRSTCHILD, "Start"), 0);
  EXPECT_EQ(titleAt(it), "Start");
  FSPDF_ACTIONDATA action{FSPDF_ACTIONTYPE_URI, nullptr};
  EXPECT_EQ(FSPDF_Bookmark_InsertAction(it, 0, &action), FSCRT_ERR_UNSUPPORTED);
  ASSERT_EQ(FSPDF_Bookmark_Update(it), 0);
  ASSERT_EQ(FSPDF_Bookmark_ReleaseIterator(it), 0);
  kitSave(doc, dir.file("inserted.pdf"));
  EXPECT_EQ(mupdfOutline(dir.file("inserted.pdf")),
            "Start -> -1\nA -> -1\nA2 -> -1\n  A2a -> -1\n  A2b -> -1\nB -> -1\n");

  // Removing moves on to the next sibling, or up after the last one.
  ASSERT_EQ(FSPDF_Doc_CreateBookmarkIterator(doc, &it), 0);
  // First child and two steps on: Start, A, A2.
  ASSERT_EQ(FSPDF_Bookmark_MoveToFirstChild(it), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToNextSibling(it), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToNextSibling(it), 0);
  EXPECT_EQ(titleAt(it), "A2");
  // A2 goes together with its children A2a and A2b, none of which appear in removed.pdf.
  ASSERT_EQ(FSPDF_Bookmark_Remove(it), 0);
  EXPECT_EQ(titleAt(it), "B");
  ASSERT_EQ(FSPDF_Bookmark_IsLastChild(it, &last), 0);
  EXPECT_EQ(last, 1);
  ASSERT_EQ(FSPDF_Bookmark_Remove(it), 0);
  EXPECT_EQ(titleAt(it), "");  // back on the outline
  // Adding a last child at top level confirms that the iterator really stands on the outline: End
  // appears beside Start and A.
  ASSERT_EQ(insert(it, FSPDF_BOOKMARKPOS_LASTCHILD, "End"), 0);
  ASSERT_EQ(FSPDF_Bookmark_ReleaseIterator(it), 0);
  kitSave(doc, dir.file("removed.pdf"));
  EXPECT_EQ(mupdfOutline(dir.file("removed.pdf")), "Start -> -1\nA -> -1\nEnd -> -1\n");

  // The document has to be closed first, because this count covers handles of all kinds, not only
  // those for bookmarks.
  kit.reset();
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfBookmarkKit, RemovingKeepsSiblingsMetByAClone) {
  TempDir dir;
  DocSpec d = widthPages({101});
  d.outline = {{"(A)", "", std::nullopt, "", "", {}}, {"(B)", "", std::nullopt, "", "", {}},
               {"(C)", "", std::nullopt, "", "", {}}};
  auto kit = std::make_unique<KitDocument>(dir.write("doc.pdf", makePdf(d)));
  FSCRT_DOCUMENT doc = kit->doc;
  ASSERT_TRUE(doc);
  // Two iterators over the same siblings: one walks ahead to B, while the clone stays on A and
  // removes it.
  FSPDF_BOOKMARKITERATOR it = nullptr, clone = nullptr;
  ASSERT_EQ(FSPDF_Doc_CreateBookmarkIterator(doc, &it), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToFirstChild(it), 0);
  ASSERT_EQ(FSPDF_Bookmark_CloneIterator(it, &clone), 0);
  ASSERT_EQ(FSPDF_Bookmark_MoveToNextSibling(it), 0);  // B is met
  EXPECT_EQ(titleAt(clone), "A");
  ASSERT_EQ(FSPDF_Bookmark_Remove(clone), 0);
  // After the removal the clone moves on to B although the other iterator has already been there.
  EXPECT_EQ(titleAt(clone), "B");
  // A walk does not meet B twice.
  EXPECT_EQ(FSPDF_Bookmark_MoveToParent(clone), 0);
  // Not found does not mean that the outline is empty here: B is now the first child but has been
  // met before. The saved file still holds B and C.
  EXPECT_EQ(FSPDF_Bookmark_MoveToFirstChild(clone), FSCRT_ERR_NOTFOUND);
  FSPDF_Bookmark_ReleaseIterator(clone);
  FSPDF_Bookmark_ReleaseIterator(it);
  kitSave(doc, dir.file("out.pdf"));
  EXPECT_EQ(mupdfOutline(dir.file("out.pdf")), "B -> -1\nC -> -1\n");
  kit.reset();
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

namespace {

// The /Count of the outline item titled TITLE in the PDF at PATH ("none"
// when it has none).
std::string countOf(const std::string& path, const std::string& title) {
  // Searches the raw bytes, so the item must be stored as plain text. Both spellings, with and
  // without a blank before the parenthesis, are tried, and the closing parenthesis keeps "A" from
  // matching "A1".
  const std::string bytes = readFile(path);
  size_t at = bytes.find("/Title(" + title + ")");
  if (at == std::string::npos)
    at = bytes.find("/Title (" + title + ")");
  if (at == std::string::npos)
    return "missing";
  // Goes back to the start of the object, because /Count may stand before /Title. A /Count found
  // beyond endobj belongs to a later object, so this item has none.
  size_t start = bytes.rfind(" obj", at);
  size_t end = bytes.find("endobj", at);
  size_t count = bytes.find("/Count", start);
  if (count == std::string::npos || count > end)
    return "none";
  // Steps over the six characters of "/Count" and then the blanks; the minus sign is kept as part
  // of the number.
  count += 6;
  while (bytes[count] == ' ')
    ++count;
  size_t stop = bytes.find_first_not_of("-0123456789", count);
  return bytes.substr(count, stop - count);
}

// Titles with their open state, depth first.
std::string openStates(IPDFBookmark& node) {
  std::string out;
  std::vector<std::shared_ptr<IPDFBookmark>> children;
  node.getChildren(children);
  for (const auto& child : children) {
    std::shared_ptr<IPDFBookmarkData> data;
    child->getData(data);
    // The open state is read through the concrete class; data of another class would be shown as
    // closed.
    auto* ours = dynamic_cast<PDFBookmarkData*>(data.get());
    out += data->getTitle() + (ours && ours->isOpen() ? "+" : "-");
    std::string below = openStates(*child);
    if (!below.empty())
      out += "{" + below + "}";
    // This blank follows every bookmark, also the last one, which is why the expected text has a
    // blank before each closing brace.
    out += " ";
  }
  return out;
}

}  // namespace

TEST(PdfBookmarkWrite, OpenAndClosedBookmarksKeepTheirState) {
  TempDir dir;
  DocSpec d = widthPages({101, 102, 103});
  // All items lead to page 0, so that only nesting and the closed flag differ between them.
  auto item = [](const char* title, std::vector<OutlineItem> children = {}, bool closed = false) {
    OutlineItem o{std::string("(") + title + ")", "", std::nullopt, "[@0 /Fit]", "", std::move(children)};
    o.closed = closed;
    return o;
  };
  d.outline = {item("A", {item("A1"), item("A2", {item("A2a"), item("A2b"), item("A2c")}, true), item("A3")}),
               item("B", {item("B1", {item("B1a")})}, true), item("C")};
  const std::string source = dir.write("doc.pdf", makePdf(d));
  struct Expect {
    const char* title;
    // An open item counts the descendants visible below it, a closed one the same number as a
    // negative. A shows A1, A2 and A3 but nothing inside the closed A2, so 3. B would show B1 and,
    // as B1 is open, B1a, so -2. Items without children have no /Count.
    const char* count;
  } expected[] = {{"A", "3"}, {"A2", "-3"}, {"B", "-2"}, {"B1", "1"}, {"C", "none"}, {"A1", "none"}};
  for (const Expect& e : expected)
    ASSERT_EQ(countOf(source, e.title), e.count) << e.title;  // as written
  // Bookmarks without children show as closed, since there is nothing to open.
  const std::string states = "A+{A1- A2-{A2a- A2b- A2c- } A3- } B-{B1+{B1a- } } C- ";
  std::shared_ptr<IEditablePDFDocument> doc;
  ASSERT_EQ(createEditablePDFDocument(source, doc), PDF_SUCCESS);
  auto root = read(*doc);
  EXPECT_EQ(openStates(*root), states);
  // Written back in place, and as a copy of the tree into another document.
  std::shared_ptr<IPDFBookmark> copied;
  // Writing the clone elsewhere checks that a deep copy carries the open state of each bookmark
  // and not just titles and targets.
  root->clone(copied, true);
  std::shared_ptr<IEditablePDFDocument> other;
  ASSERT_EQ(createEditablePDFDocument(dir.write("other.pdf", makePdf(widthPages({201, 202, 203}))), other),
            PDF_SUCCESS);
  struct Target {
    IEditablePDFDocument* doc;
    std::shared_ptr<IPDFBookmark> tree;
    const char* name;
  } targets[] = {{doc.get(), root, "same.pdf"}, {other.get(), copied, "other-out.pdf"}};
  for (const Target& t : targets) {
    ASSERT_EQ(t.doc->updateBookmarks(t.tree), PDF_SUCCESS) << t.name;
    EXPECT_EQ(openStates(*read(*t.doc)), states) << t.name;
    ASSERT_EQ(t.doc->save(dir.file(t.name)), PDF_SUCCESS);
    // The counts have to be worked out anew on writing, as the tree printed above holds only an
    // open or closed state per bookmark.
    for (const Expect& e : expected)
      EXPECT_EQ(countOf(dir.file(t.name), e.title), e.count) << t.name << " " << e.title;
    EXPECT_EQ(openStates(*reread(dir.file(t.name))), states) << t.name;
  }
  expectNoLiveBookmarkHandles();
}
