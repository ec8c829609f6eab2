// Opening documents from paths and streams, page counts and saving.
#include <gtest/gtest.h>

#include <functional>

#include "PdfWriter.h"
#include "TestSupport.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// The two pages differ in size, so a test can tell which one it was given: index 0 is 595.3 x
// 841.9 with a red fill, index 1 is 300 x 400 with no content set here.
std::string twoPages() {
  DocSpec d;
  PageSpec a;
  a.mediaBox = {0, 0, 595.3f, 841.9f};
  a.content = "1 0 0 rg 10 10 100 100 re f";
  PageSpec b;
  b.mediaBox = {0, 0, 300, 400};
  d.pages = {a, b};
  return makePdf(d);
}

// Writes the two-page file into DIR and has the kit save it again under the given passwords. The
// library is started by hand because the save hook runs before any document has been opened
// through the wrapper. A failed save is recorded but the path is returned all the same, and the
// file lives only as long as DIR.
std::string encrypted(const TempDir& dir, const char* user, const char* owner) {
  initializeLibrary();
  std::string plain = dir.write("plain.pdf", twoPages());
  std::string out = dir.file("locked.pdf");
  EXPECT_EQ(FSKitTest_SaveEncrypted(plain.c_str(), out.c_str(), user, owner), 0);
  return out;
}

}  // namespace

TEST(PdfDocumentOpen, MissingPathOrDirectoryIsFileError) {
  TempDir dir;
  std::string regular = dir.write("regular.txt", "x");
  // Taken before the loop, so the comparison at the end measures the calls of this test alone.
  const int64_t started = FSKitTest_CallCount("FSCRT_Library_CreateDefaultMgr");
  for (const std::string& path : {dir.file("missing.pdf"), dir.path(), regular + "/under-a-file.pdf"}) {
    // This overload has no error code to return: it hands back a document object even when the
    // open fails, and the reason is read from getStatus().
    std::shared_ptr<IPDFDocument> doc = createPDFDocument(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->getStatus(), PDF_FILE_ERROR) << path;
    EXPECT_EQ(doc->countPages(), 0);
    std::shared_ptr<IPDFPage> page;
    EXPECT_EQ(doc->getPage(0, page), PDF_FILE_ERROR);
    EXPECT_FALSE(page);
    // Starts at 7 so that the 0 expected below proves a failed call still writes its out
    // parameter.
    int32_t count = 7;
    EXPECT_EQ(doc->getPageCount(count), PDF_FILE_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(doc->save(dir.file("out.pdf")), PDF_FILE_ERROR);
    // The getPage overload that returns the page has no room for a code, so it reports the
    // document's error by throwing.
    EXPECT_THROW(doc->getPage(0), FoxitWrapperException);
  }
  // The kit was not started for these (other tests may have started it).
  EXPECT_EQ(FSKitTest_CallCount("FSCRT_Library_CreateDefaultMgr"), started);
}

// A file that can be read but holds no PDF is told apart from one that cannot be read. Zero bytes
// count as the former. The out pointer is still filled on this failure, so countPages() can be
// called on it.
TEST(PdfDocumentOpen, NotAPdfIsFormatError) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"text.pdf", "This is plain text, not a PDF at all.\nSecond line.\n"}, {"empty.pdf", ""}};
  for (const Case& c : cases) {
    std::shared_ptr<IPDFDocument> doc;
    EXPECT_EQ(createPDFDocument(dir.write(c.name, c.bytes), doc), PDF_FORMAT_ERROR) << c.name;
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->countPages(), 0);
  }
}

// A non-empty user password is needed just to open the file, and none is passed here. The document
// object exists all the same and reports no pages.
TEST(PdfDocumentOpen, UserPasswordIsPasswordError) {
  TempDir dir;
  std::string path = encrypted(dir, "secret", "owner");
  std::shared_ptr<IPDFDocument> doc;
  EXPECT_EQ(createPDFDocument(path, doc), PDF_PASSWORD_ERROR);
  EXPECT_EQ(doc->countPages(), 0);
}

// With an empty user password the file is encrypted but opens without asking for one; the owner
// password alone must not cause PDF_PASSWORD_ERROR. Checking page 1 for 300 x 400 shows that it is
// really the second page that is read.
TEST(PdfDocumentOpen, OwnerPasswordOnlyOpensWithPages) {
  TempDir dir;
  std::string path = encrypted(dir, "", "owner");
  std::shared_ptr<IPDFDocument> doc;
  ASSERT_EQ(createPDFDocument(path, doc), PDF_SUCCESS);
  EXPECT_EQ(doc->countPages(), 2);
  float w = 0, h = 0;
  doc->getPage(1)->getSize(w, h);
  EXPECT_FLOAT_EQ(w, 300);
  EXPECT_FLOAT_EQ(h, 400);
}

TEST(PdfDocumentOpen, DamagedFilesOpenWithSurvivingPages) {
  TempDir dir;
  std::string good = twoPages();
  DocSpec three;
  // The pages keep their defaults except the third, which gets content of its own. The cut below
  // counts on one /Contents entry per page, in page order.
  three.pages.resize(3);
  three.pages[2].content = "0 0 1 rg 0 0 10 10 re f";
  std::string threePages = makePdf(three);
  // Cut where the third page's object starts: the xref, trailer and that
  // page are gone.
  size_t third = threePages.find("/Contents", threePages.find("/Contents", threePages.find("/Contents") + 1) + 1);
  // From the third /Contents this goes back to the header of the object that holds it, "N 0 obj".
  size_t objStart = threePages.rfind(" 0 obj", third);
  // Goes on back to the newline before the header and one past it, so the object number is cut off
  // too. With "endobj\n7 0 obj" the kept text ends just before the 7.
  objStart = threePages.rfind('\n', objStart) + 1;
  struct Case {
    const char* name;
    std::string bytes;
    int32_t pages;
  } cases[] = {{"badxref.pdf", withBadStartxref(good), 2},
               {"shifted.pdf", withShiftedOffsets(good), 2},
               {"cut.pdf", threePages.substr(0, objStart), 2}};
  for (const Case& c : cases) {
    std::shared_ptr<IPDFDocument> doc;
    ASSERT_EQ(createPDFDocument(dir.write(c.name, c.bytes), doc), PDF_SUCCESS) << c.name;
    EXPECT_EQ(doc->countPages(), c.pages) << c.name;
    // The pages are loaded as well as counted, since a right count alone would not show that the
    // repaired file still leads to their objects.
    for (int32_t i = 0; i < c.pages; ++i) {
      std::shared_ptr<IPDFPage> page;
      EXPECT_EQ(doc->getPage(static_cast<uint32_t>(i), page), PDF_SUCCESS) << c.name << " page " << i;
    }
  }
}

// The page count must follow the pages that can be reached, whatever the tree claims. With 2 pages
// and an override of 5 the answer is 2, with 3 pages and an override of 1 it is 3, and a negative
// count or a cycle among the kids changes nothing. A document with no pages opens successfully
// with a count of 0.
TEST(PdfDocumentOpen, PageCountComesFromRealPages) {
  TempDir dir;
  struct Case {
    const char* name;
    int pages;
    std::optional<int> count;
    bool cycle;
    int32_t expected;
  } cases[] = {{"over.pdf", 2, 5, false, 2},
               {"negative.pdf", 1, -3, false, 1},
               {"under.pdf", 3, 1, false, 3},
               {"cycle.pdf", 2, std::nullopt, true, 2},
               {"none.pdf", 0, std::nullopt, false, 0}};
  for (const Case& c : cases) {
    DocSpec d;
    d.pages.resize(static_cast<size_t>(c.pages));
    for (int i = 0; i < c.pages; ++i)
      d.pages[static_cast<size_t>(i)].mediaBox = {0, 0, 100.0f + static_cast<float>(i), 200};
    d.countOverride = c.count;
    d.kidsCycle = c.cycle;
    std::shared_ptr<IPDFDocument> doc;
    ASSERT_EQ(createPDFDocument(dir.write(c.name, makePdf(d)), doc), PDF_SUCCESS) << c.name;
    // Starts at -1 so that the 0 expected for none.pdf can be seen to have been written by the
    // call.
    int32_t count = -1;
    EXPECT_EQ(doc->getPageCount(count), PDF_SUCCESS);
    EXPECT_EQ(count, c.expected) << c.name;
    for (int32_t i = 0; i < c.expected; ++i) {
      float w = 0, h = 0;
      doc->getPage(static_cast<uint32_t>(i))->getSize(w, h);
      EXPECT_FLOAT_EQ(w, 100.0f + static_cast<float>(i)) << c.name << " page " << i;
    }
    std::shared_ptr<IPDFPage> page;
    // The first index past the end. For none.pdf this is index 0.
    EXPECT_EQ(doc->getPage(static_cast<uint32_t>(c.expected), page), PDF_INVALID_ARGUMENT) << c.name;
    // The cast gives 4294967295, which would turn back into -1 if it were narrowed to a signed
    // 32-bit index, so the range check has to hold for both readings.
    EXPECT_EQ(doc->getPage(static_cast<uint32_t>(-1), page), PDF_INVALID_ARGUMENT);
  }
}

namespace {

// The /Parent of node I of a page tree (given the object numbers of every
// node), 0 for none; by default the node before it.
using ParentOf = std::function<int(int, const std::vector<int>&)>;

// A page tree of NODES /Pages nodes written by KIDS (given a node's index,
// the object numbers of every node, and the leaf), with the leaf page below.
// The root gives the /MediaBox every page inherits.
std::string pageTree(int nodes, const std::function<std::string(int, const std::vector<int>&, int)>& kids,
                     const std::function<int(int)>& count, const ParentOf& parentOf = nullptr) {
  PdfWriter w;
  // Object numbers are reserved before any dictionary is written because the nodes refer to each
  // other in both directions; the bodies are filled in with set() afterwards.
  int catalog = w.reserve();
  std::vector<int> node;
  for (int i = 0; i < nodes; ++i)
    node.push_back(w.reserve());
  int content = w.addStream("", "0 0 1 rg 0 0 10 10 re f");
  // The leaf names the last node as its parent whatever KIDS says, and has no /MediaBox of its
  // own, so its size can only come from further up.
  int leaf = w.add("<< /Type /Page /Parent " + std::to_string(node.back()) + " 0 R /Contents " +
                   std::to_string(content) + " 0 R /Resources << >> >>");
  for (int i = 0; i < nodes; ++i) {
    // /Kids and /Count are written as given and not checked against each other, which is what lets
    // the tests build trees that contradict themselves.
    std::string dict = "<< /Type /Pages /Kids [" + kids(i, node, leaf) + "] /Count " + std::to_string(count(i));
    // An empty PARENTOF tests false and selects the default, the node before. 0 can stand for "no
    // parent" because object 0 is never an ordinary object in a PDF.
    int parent = parentOf ? parentOf(i, node) : i > 0 ? node[static_cast<size_t>(i - 1)] : 0;
    if (parent != 0)
      dict += " /Parent " + std::to_string(parent) + " 0 R";
    if (i == 0)
      dict += " /MediaBox [0 0 123 456]";
    w.set(node[static_cast<size_t>(i)], dict + " >>");
  }
  w.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(node[0]) + " 0 R >>");
  return w.build(catalog);
}

// An indirect reference with generation 0: 12 becomes "12 0 R".
std::string ref(int number) { return std::to_string(number) + " 0 R"; }

// One page under a chain of NODES /Pages nodes.
std::string chain(int nodes, const ParentOf& parentOf = nullptr) {
  // With 3 nodes the tree is node 0, node 1, node 2, leaf. Each level has one kid, hence the
  // /Count of 1 throughout; PARENTOF bends the upward links while the downward ones stay right.
  return pageTree(
      nodes,
      [nodes](int i, const std::vector<int>& node, int leaf) {
        return ref(i + 1 < nodes ? node[static_cast<size_t>(i + 1)] : leaf);
      },
      [](int) { return 1; }, parentOf);
}

// Opens PATH, whose one page inherits the root's 123 x 456 /MediaBox, and
// expects that page to load with that size and to parse; DOC keeps the
// document.
void expectTheInheritingPageLoads(const std::string& path, const std::string& name,
                                  std::shared_ptr<IPDFDocument>& doc) {
  // A failing ASSERT leaves this helper but not the test that called it, so DOC may be null or
  // without pages on return. Callers that go on using it have to look first.
  ASSERT_EQ(createPDFDocument(path, doc), PDF_SUCCESS) << name;
  ASSERT_EQ(doc->countPages(), 1) << name;
  std::shared_ptr<IPDFPage> page;
  ASSERT_EQ(doc->getPage(0, page), PDF_SUCCESS) << name;
  float width = 0, height = 0;
  page->getSize(width, height);
  EXPECT_EQ(width, 123) << name;
  EXPECT_EQ(height, 456) << name;
  // Starts as an error so that a parse() that never sets the status cannot pass.
  PDFError status = PDF_UNKNOWN_ERROR;
  page->parse(status);
  EXPECT_EQ(status, PDF_SUCCESS) << name;
}

}  // namespace

TEST(PdfDocumentOpen, DeepPageTreesKeepTheirPages) {
  // MuPDF climbs about a hundred levels: deeper trees are flattened, never
  // left with pages that cannot be loaded or dropped.
  TempDir dir;
  // The depths lie on both sides of the limit named above, from a leaf directly under the root to
  // 2000 levels, to cover trees that are kept as well as trees that are flattened.
  for (int nodes : {1, 2, 99, 100, 101, 150, 256, 257, 300, 2000}) {
    std::shared_ptr<IPDFDocument> doc;
    expectTheInheritingPageLoads(dir.write("deep.pdf", chain(nodes)), std::to_string(nodes), doc);
    // The helper may have stopped early; without this check a null document would be saved below.
    if (!doc || doc->countPages() != 1)
      continue;
    // A saved copy keeps the page.
    ASSERT_EQ(doc->save(dir.file("copy.pdf")), PDF_SUCCESS) << nodes;
    EXPECT_EQ(pageWidths(dir.file("copy.pdf")), std::vector<int>{123}) << nodes;
  }
}

TEST(PdfDocumentOpen, ParentsThatDoNotNameTheNodeAboveAreRepaired) {
  // MuPDF climbs /Parent links to find a page's attributes and number: a
  // node deep in the tree that is its own parent, names another node or
  // names none leaves a page that cannot be loaded or loses the root's
  // /MediaBox, unless the tree is rebuilt. Twice each, for leaks.
  TempDir dir;
  // Node K its own parent, the others under the node before them.
  auto ownParentAt = [](int k) -> ParentOf {
    // K is captured by value because the returned function outlives this call. For K = 1 in a
    // chain of 3, node 0 has no parent, node 1 names itself and node 2 names node 1.
    return [k](int i, const std::vector<int>& node) {
      return i == k ? node[static_cast<size_t>(i)] : i > 0 ? node[static_cast<size_t>(i - 1)] : 0;
    };
  };
  struct Case {
    const char* name;
    int nodes;
    ParentOf parentOf;
  } cases[] = {
      {"middle of 3 its own parent", 3, ownParentAt(1)},
      {"last of 3 its own parent", 3, ownParentAt(2)},
      {"node 50 of 100 its own parent", 100, ownParentAt(50)},
      {"node 99 of 100 its own parent", 100, ownParentAt(99)},
      {"every node of 100 its own parent", 100,
       [](int i, const std::vector<int>& node) { return node[static_cast<size_t>(i)]; }},
      {"parent skips a level", 3, [](int i, const std::vector<int>& node) { return i > 0 ? node[0] : 0; }},
      {"no parent below the root", 3, [](int, const std::vector<int>&) { return 0; }},
  };
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::shared_ptr<IPDFDocument> doc;
      expectTheInheritingPageLoads(dir.write("parents.pdf", chain(c.nodes, c.parentOf)), c.name, doc);
      if (!doc || doc->countPages() != 1)
        break;
      ASSERT_EQ(doc->save(dir.file("copy.pdf")), PDF_SUCCESS) << c.name;
      EXPECT_EQ(pageWidths(dir.file("copy.pdf")), std::vector<int>{123}) << c.name;
    }
  }
  // The documents are local to the loop and gone by now. The hook counts the handles of the whole
  // process, so documents, pages and files all have to be released.
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfDocumentOpen, SharedPageObjectsCountOnce) {
  // Each level lists the next twice: 2^20 paths lead to one page.
  TempDir dir;
  struct Case {
    const char* name;
    int nodes;
    std::function<std::string(int, const std::vector<int>&, int)> kids;
  } cases[] = {
      {"shared subtrees", 20,
       [](int i, const std::vector<int>& node, int leaf) {
         // The last of the 20 nodes lists the leaf twice, the others list their successor twice.
         std::string next = ref(i + 1 < 20 ? node[static_cast<size_t>(i + 1)] : leaf);
         return next + " " + next;
       }},
      {"page listed twice", 1, [](int, const std::vector<int>&, int leaf) { return ref(leaf) + " " + ref(leaf); }},
      {"subtree under two parents", 3,
       [](int i, const std::vector<int>& node, int leaf) {
         // The root lists nodes 1 and 2, and node 1 lists node 2 again, so the leaf below node 2
         // is reached by two paths of different length.
         return i == 0 ? ref(node[1]) + " " + ref(node[2]) : i == 1 ? ref(node[2]) : ref(leaf);
       }},
  };
  for (const Case& c : cases) {
    // /Count is what a reader gets by adding up paths: with 20 nodes the root claims 1 << 20 =
    // 1048576 pages and the last node 2. The expected count of 1 therefore cannot come from
    // /Count.
    std::string bytes = pageTree(c.nodes, c.kids, [&](int i) { return 1 << (c.nodes - i); });
    std::shared_ptr<IPDFDocument> doc;
    ASSERT_EQ(createPDFDocument(dir.write("shared.pdf", bytes), doc), PDF_SUCCESS) << c.name;
    ASSERT_EQ(doc->countPages(), 1) << c.name;
    EXPECT_EQ(pageWidths(*doc), std::vector<int>{123}) << c.name;
  }
}

TEST(PdfDocumentOpen, ParentLinksThatLeaveTheTreeAreRelinked) {
  // MuPDF finds inherited attributes by climbing /Parent: a link that loops
  // left the page unloadable (and MuPDF's failed load kept the page object),
  // one that leads out of the tree lost the root's /MediaBox.
  TempDir dir;
  struct Case {
    const char* name;
    const char* rootParent;  // "root", "page", "catalog", or empty for none
    const char* pageParent;
  } cases[] = {
      {"root is its own parent", "root", "root"},
      {"root under its page", "page", "root"},
      {"page is its own parent", "", "page"},
      {"page under the catalog", "", "catalog"},
  };
  for (const Case& c : cases) {
    PdfWriter w;
    int catalog = w.reserve();
    int root = w.reserve();
    int page = w.reserve();
    // Turns a word from the table into a /Parent entry. An empty word gives no entry at all, and a
    // word other than "root" or "page" means the catalog.
    auto parent = [&](const std::string& to) {
      return to.empty() ? std::string() : " /Parent " + ref(to == "root" ? root : to == "page" ? page : catalog);
    };
    int content = w.addStream("", "0 0 1 rg 0 0 10 10 re f");
    w.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    w.set(root, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 /MediaBox [0 0 123 456]" + parent(c.rootParent) +
                    " >>");
    w.set(page, "<< /Type /Page /Contents " + ref(content) + " /Resources << >>" + parent(c.pageParent) + " >>");
    std::shared_ptr<IPDFDocument> doc;
    expectTheInheritingPageLoads(dir.write("parents.pdf", w.build(catalog)), c.name, doc);
  }
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

// Here the tree claims pages but leads to none, which is an error, unlike none.pdf above, which
// opens with a count of 0. The leaf object is in each of these files but no /Kids lists it, so
// loose page objects must not be picked up. Object 999 does not exist, and 1 - i makes nodes 0 and
// 1 list each other.
TEST(PdfDocumentOpen, BrokenTreeWithoutPagesIsFormatError) {
  TempDir dir;
  struct Case {
    const char* name;
    int nodes;
    std::function<std::string(int, const std::vector<int>&, int)> kids;
    int count;
  } cases[] = {
      {"missing kids", 3, [](int i, const std::vector<int>& node, int) { return i < 2 ? ref(node[static_cast<size_t>(i + 1)]) : "999 0 R"; }, 1},
      {"only a loop", 2, [](int i, const std::vector<int>& node, int) { return ref(node[static_cast<size_t>(1 - i)]); }, 1},
      {"empty with a count", 1, [](int, const std::vector<int>&, int) { return std::string(); }, 5},
  };
  for (const Case& c : cases) {
    std::shared_ptr<IPDFDocument> doc;
    EXPECT_EQ(createPDFDocument(dir.write("none.pdf", pageTree(c.nodes, c.kids, [&](int) { return c.count; })), doc),
              PDF_FORMAT_ERROR)
        << c.name;
    EXPECT_EQ(doc->countPages(), 0) << c.name;
  }
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfDocumentStream, SameCountAndSizesAsPath) {
  TempDir dir;
  std::string bytes = twoPages();
  auto fromPath = createPDFDocument(dir.write("doc.pdf", bytes));
  auto stream = std::make_shared<MemoryStream>(bytes);
  std::shared_ptr<IPDFDocument> fromStream;
  ASSERT_EQ(createPDFDocument(stream, fromStream), PDF_SUCCESS);
  ASSERT_EQ(fromStream->countPages(), fromPath->countPages());
  for (uint32_t i = 0; i < 2; ++i) {
    float w1, h1, w2, h2;
    fromPath->getPage(i)->getSize(w1, h1);
    fromStream->getPage(i)->getSize(w2, h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
  }
  // Shows that the data was fetched through the stream's own read calls.
  EXPECT_GT(stream->reads.load(), 0);
}

// The bytes are a good PDF, so the failure can only come from reading; it must be reported as a
// file error and not as a damaged document.
TEST(PdfDocumentStream, ShortReadIsFileError) {
  auto stream = std::make_shared<MemoryStream>(twoPages());
  stream->shortReads = true;
  std::shared_ptr<IPDFDocument> doc;
  EXPECT_EQ(createPDFDocument(stream, doc), PDF_FILE_ERROR);
  EXPECT_EQ(doc->countPages(), 0);
}

// The document has to share ownership of the stream, because the kit goes on reading from it after
// the open. DESTROYED is held outside the stream so that it can still be read once the stream is
// gone.
TEST(PdfDocumentStream, StreamLivesAsLongAsTheDocument) {
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<IPDFDocument> doc;
  {
    auto stream = std::make_shared<MemoryStream>(twoPages(), destroyed);
    ASSERT_EQ(createPDFDocument(stream, doc), PDF_SUCCESS);
  }
  EXPECT_FALSE(destroyed->load());
  {
    // The page is confined to this block so that the document is the last owner left when it is
    // reset below.
    auto page = doc->getPage(1);
    PDFError status;
    page->parse(status);
    EXPECT_EQ(status, PDF_SUCCESS);
  }
  EXPECT_FALSE(destroyed->load());
  doc.reset();
  EXPECT_TRUE(destroyed->load());
  EXPECT_EQ(FSKitTest_TotalLiveHandles(), 0);
}

TEST(PdfDocumentStream, OversizedOrMissingStreamIsRefused) {
  auto huge = std::make_shared<MemoryStream>(twoPages());
  // This is 4294967306, which would become 10 if cut to 32 bits and look like a small file. The
  // size has to be refused before that, and before the first read, as the next check on READS
  // shows.
  huge->fakeSize = (int64_t{1} << 32) + 10;
  std::shared_ptr<IPDFDocument> doc;
  EXPECT_EQ(createPDFDocument(huge, doc), PDF_FILE_ERROR);
  EXPECT_EQ(huge->reads.load(), 0);
  EXPECT_EQ(createPDFDocument(std::shared_ptr<SimpleInputStream>(), doc), PDF_FILE_ERROR);
}

TEST(PdfDocumentSave, SavedCopyReopens) {
  TempDir dir;
  auto doc = createPDFDocument(dir.write("in.pdf", twoPages()));
  ASSERT_EQ(doc->save(dir.file("out.pdf")), PDF_SUCCESS);
  auto copy = createPDFDocument(dir.file("out.pdf"));
  EXPECT_EQ(copy->getStatus(), PDF_SUCCESS);
  EXPECT_EQ(copy->countPages(), 2);
  // Saving over the file the document was read from works too.
  ASSERT_EQ(doc->save(dir.file("in.pdf")), PDF_SUCCESS);
  EXPECT_EQ(createPDFDocument(dir.file("in.pdf"))->countPages(), 2);
  // The listing shows that saving left no temporary file beside the target.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST(PdfDocumentSave, FailedSaveLeavesTargetUntouched) {
  TempDir dir;
  auto doc = createPDFDocument(dir.write("in.pdf", twoPages()));
  std::string target = dir.write("target.pdf", "previous content");
  // The failure hits while the save is under way, not when it starts, so partly written output
  // must not reach the target. The kit's -8 comes back as PDF_FILE_ERROR.
  FSKitTest_FailNext("FSCRT_Progress_Continue", -8);
  EXPECT_EQ(doc->save(target), PDF_FILE_ERROR);
  EXPECT_EQ(readFile(target), "previous content");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.pdf", "target.pdf"}));
  EXPECT_EQ(doc->save(dir.file("no-such-folder/out.pdf")), PDF_FILE_ERROR);
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_PROGRESS), 0);
  EXPECT_EQ(FSKitTest_LiveHandles(FSKIT_HANDLE_FILE), 1);  // the document's own
}
