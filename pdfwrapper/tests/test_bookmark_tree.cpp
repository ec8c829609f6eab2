// Bookmark tree operations by page: node basics, sorted insertion,
// extraction of page ranges and the search for the last bookmark before a page.
#include <gtest/gtest.h>

#include <functional>

#include "BookmarkSupport.h"
#include "pdfwrapper/PDFBookmark.h"

using namespace FSPDFWrapper;
using namespace pdftest;

namespace {

// root{A@1{A1@2,A2@8},B@3,C@7{C1@2,C2@4,C3@9},D{D1@0},E@5{E1@6}}
BookmarkPtr sampleTree() {
  // The second argument of mark lists the go-to pages, so D has none. The page numbers
  // deliberately cut across the nesting: A2@8 lies under A@1 and C1@2 under C@7, so one range can
  // take a child and leave its parent, or the reverse.
  return rootOf({mark("A", {1}, {mark("A1", {2}), mark("A2", {8})}), mark("B", {3}),
                 mark("C", {7}, {mark("C1", {2}), mark("C2", {4}), mark("C3", {9})}), mark("D", {}, {mark("D1", {0})}),
                 mark("E", {5}, {mark("E1", {6})})});
}

// A bookmark of another implementation.
class ForeignBookmark : public IPDFBookmark {
 public:
  PDFError getData(std::shared_ptr<IPDFBookmarkData>& data) override {
    data.reset();
    return PDF_SUCCESS;
  }
  PDFError getChildren(std::vector<std::shared_ptr<IPDFBookmark>>&) override { return PDF_SUCCESS; }
  void clone(std::shared_ptr<IPDFBookmark>& copy, bool) override { copy.reset(); }
  PDFError addChild(const std::shared_ptr<IPDFBookmark>&, bool) override { return PDF_SUCCESS; }
  PDFError addChildren(const std::vector<std::shared_ptr<IPDFBookmark>>&, bool) override { return PDF_SUCCESS; }
  PDFError setPageIndex(int32_t) override { return PDF_SUCCESS; }
  PDFError extractPages(const std::vector<PDFPageRange>&, const std::vector<int32_t>&,
                        std::shared_ptr<IPDFBookmark>&) override {
    return PDF_SUCCESS;
  }
  PDFError extractPages(const std::vector<PDFPageRange>&, std::shared_ptr<IPDFBookmark>&) override {
    return PDF_SUCCESS;
  }
  PDFError extractPages(const PDFPageRange&, int32_t, std::shared_ptr<IPDFBookmark>&) override { return PDF_SUCCESS; }
  PDFError extractPages(const PDFPageRange&, std::shared_ptr<IPDFBookmark>&) override { return PDF_SUCCESS; }
  PDFError findLastBookmarkBeforePage(int32_t, std::shared_ptr<IPDFBookmark>&) override { return PDF_SUCCESS; }
  // Page 4 would fit between a@2 and b@5 in SortedAddChild, so the refusal expected there does not
  // come from an absent or negative page.
  PDFError getPageIndex(int32_t& page) override {
    page = 4;
    return PDF_SUCCESS;
  }
};

// Keeps three outcomes apart: no node gives "(none)", a node without data gives "(no data)", and a
// node with an empty title, such as a root, gives "". The search test relies on telling the first
// from the last.
std::string titleOf(const std::shared_ptr<IPDFBookmark>& node) {
  if (!node)
    return "(none)";
  std::shared_ptr<IPDFBookmarkData> data;
  node->getData(data);
  return data ? data->getTitle() : "(no data)";
}

}  // namespace

TEST(PdfBookmarkNode, PageIndexCloneAndData) {
  // Two go-to actions on one bookmark, pages 3 and 6, so that the page index has to choose between
  // them.
  auto node = mark("N", {3, 6}, {mark("K", {1})});
  int32_t page = 0;
  ASSERT_EQ(node->getPageIndex(page), PDF_SUCCESS);
  EXPECT_EQ(page, 6);  // the last go-to action wins
  // No go-to action is not an error: the call succeeds and overwrites the 6 left in page with -1.
  EXPECT_EQ(mark("None")->getPageIndex(page), PDF_SUCCESS);
  EXPECT_EQ(page, -1);
  PDFBookmark bare;
  EXPECT_EQ(bare.getPageIndex(page), PDF_SUCCESS);
  EXPECT_EQ(page, -1);
  // Setting a page on a bookmark that has no data also reports success.
  EXPECT_EQ(bare.setPageIndex(4), PDF_SUCCESS);

  // The flag decides whether children come along: without it the copy is N@6 alone, with it K@1 is
  // copied too.
  std::shared_ptr<IPDFBookmark> shallow, deep;
  node->clone(shallow, false);
  node->clone(deep, true);
  EXPECT_EQ(shape(*shallow), "N@6");
  EXPECT_EQ(shape(*deep), "N@6{K@1}");
  // Copies share nothing with the original.
  ASSERT_EQ(deep->setPageIndex(9), PDF_SUCCESS);
  EXPECT_EQ(shape(*deep), "N@9{K@1}");
  EXPECT_EQ(shape(*node), "N@6{K@1}");
  // The data objects are compared by pointer, so equal contents in two separate objects pass and
  // one shared object does not.
  std::shared_ptr<IPDFBookmarkData> a, b;
  node->getData(a);
  deep->getData(b);
  EXPECT_NE(a, b);

  std::vector<std::shared_ptr<IPDFBookmarkActionData>> actions;
  ASSERT_EQ(a->getActions(actions), PDF_SUCCESS);
  ASSERT_EQ(actions.size(), 2u);
  std::shared_ptr<IPDFBookmarkGotoData> go;
  // getGotoData hands out the action itself seen through the go-to interface, not a copy, hence
  // the pointer comparison with the cast.
  EXPECT_EQ(actions[0]->getGotoData(go), PDF_SUCCESS);
  EXPECT_EQ(go, std::dynamic_pointer_cast<IPDFBookmarkGotoData>(actions[0]));
  EXPECT_EQ(go->getType(), ACTION_GOTO);
  // A go-to action not held by a shared pointer cannot hand itself out.
  PDFBookmarkGotoData loose(1, ZOOM_FIT, {});
  // go still holds the action from above, so the check after this one shows that a failed call
  // also clears its output.
  EXPECT_EQ(loose.getGotoData(go), PDF_WRAPPER_ERROR);
  EXPECT_FALSE(go);
}

TEST(PdfBookmarkNode, SortedAddChild) {
  struct Case {
    const char* what;
    std::shared_ptr<IPDFBookmark> child;
    PDFError code;
    const char* shape;
  } cases[] = {
      {"equal page goes after", mark("new", {5}), PDF_SUCCESS, "a@2,b@5,new@5,c@9"},
      {"lowest goes first", mark("new", {1}), PDF_SUCCESS, "new@1,a@2,b@5,c@9"},
      {"highest goes last", mark("new", {10}), PDF_SUCCESS, "a@2,b@5,c@9,new@10"},
      {"page 0", mark("new", {0}), PDF_SUCCESS, "new@0,a@2,b@5,c@9"},
      {"no go-to action", mark("new"), PDF_INVALID_ARGUMENT, "a@2,b@5,c@9"},
      {"negative page", mark("new", {-3}), PDF_INVALID_ARGUMENT, "a@2,b@5,c@9"},
      {"not of this layer", std::make_shared<ForeignBookmark>(), PDF_INVALID_ARGUMENT, "a@2,b@5,c@9"},
      {"null", nullptr, PDF_INVALID_ARGUMENT, "a@2,b@5,c@9"},
  };
  // The parent is rebuilt for each case, so the shape after a refusal is compared with the
  // untouched a@2,b@5,c@9.
  for (const Case& c : cases) {
    auto parent = rootOf({mark("a", {2}), mark("b", {5}), mark("c", {9})});
    EXPECT_EQ(parent->addChild(c.child, true), c.code) << c.what;
    EXPECT_EQ(shape(*parent), c.shape) << c.what;
  }
  // An existing child without a page stops the walk when it is reached.
  auto parent = rootOf({mark("a", {2}), mark("x"), mark("c", {9})});
  // The walk starts at the end. Page 12 meets c@9 first and goes in behind it without reaching x.
  // Page 3 then passes new@12 and c@9, reaches x, and is refused because x gives nothing to
  // compare with.
  EXPECT_EQ(parent->addChild(mark("new", {12}), true), PDF_SUCCESS);
  EXPECT_EQ(parent->addChild(mark("new", {3}), true), PDF_INVALID_ARGUMENT);
  // addChildren stops at the first refusal.
  auto list = rootOf({});
  // p@4 goes in, q@1 is sorted before it, r has no page and is refused, and s@2 is not tried. What
  // was inserted before the refusal stays.
  EXPECT_EQ(list->addChildren({mark("p", {4}), mark("q", {1}), mark("r"), mark("s", {2})}, true),
            PDF_INVALID_ARGUMENT);
  EXPECT_EQ(shape(*list), "q@1,p@4");
  EXPECT_EQ(list->addChildren({}, true), PDF_SUCCESS);
}

TEST(PdfBookmarkTree, ExtractPages) {
  struct Case {
    const char* what;
    std::vector<PDFPageRange> ranges;
    // One target per range, or an empty list to keep the numbers. A page becomes page - start of
    // range + target: with {5,6} sent to 0 and {0,1} sent to 2, E1 moves from 6 to 1 and A from 1
    // to 3.
    std::vector<int32_t> targets;
    // A bookmark outside the ranges is dropped and its matching children move up into its place,
    // as C1 and C2 do when C@7 is out. Ascending ranges are taken in one walk in tree order; a
    // range that goes back, such as {0,1} after {5,6}, starts another walk whose finds are
    // appended.
    const char* shape;
  } cases[] = {
      {"to page 10", {{0, 4}}, {10}, "A@11{A1@12},B@13,C1@12,C2@14,D1@10"},
      {"numbers kept", {{0, 4}}, {}, "A@1{A1@2},B@3,C1@2,C2@4,D1@0"},
      {"two passes", {{5, 6}, {0, 1}}, {}, "E@5{E1@6},A@1,D1@0"},
      {"two passes moved", {{5, 6}, {0, 1}}, {0, 2}, "E@0{E1@1},A@3,D1@2"},
      {"one run in tree order", {{0, 1}, {3, 4}}, {10, 20}, "A@11,B@20,C2@21,D1@10"},
      {"a run then a pass", {{2, 3}, {7, 9}, {0, 0}}, {}, "A1@2,A2@8,B@3,C@7{C1@2,C3@9},D1@0"},
      {"nothing in range", {{20, 30}}, {0}, ""},
  };
  auto tree = sampleTree();
  const std::string before = shape(*tree);
  for (const Case& c : cases) {
    std::shared_ptr<IPDFBookmark> result;
    // Finding nothing is a success too, and still yields a root, only without children.
    ASSERT_EQ(tree->extractPages(c.ranges, c.targets, result), PDF_SUCCESS) << c.what;
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::dynamic_pointer_cast<PDFBookmark>(result)->isRoot());
    EXPECT_EQ(shape(*result), c.shape) << c.what;
  }
  EXPECT_EQ(shape(*tree), before);  // the source is not changed
}

TEST(PdfBookmarkTree, ExtractPagesForms) {
  auto tree = sampleTree();
  std::shared_ptr<IPDFBookmark> result;
  // A single range with a target of 0 moves page 3 to 0; the form without a target below leaves it
  // at 3.
  ASSERT_EQ(tree->extractPages(PDFPageRange{3, 3}, 0, result), PDF_SUCCESS);
  EXPECT_EQ(shape(*result), "B@0");
  ASSERT_EQ(tree->extractPages(PDFPageRange{3, 3}, result), PDF_SUCCESS);
  EXPECT_EQ(shape(*result), "B@3");
  ASSERT_EQ(tree->extractPages(std::vector<PDFPageRange>{{5, 5}}, result), PDF_SUCCESS);
  EXPECT_EQ(shape(*result), "E@5");
  // The result shares no data or actions with the source.
  std::vector<std::shared_ptr<IPDFBookmark>> copied;
  result->getChildren(copied);
  ASSERT_EQ(copied.size(), 1u);
  // Changing the page in the extracted copy must not show up when the same range is extracted from
  // the source again.
  ASSERT_EQ(copied[0]->setPageIndex(40), PDF_SUCCESS);
  std::shared_ptr<IPDFBookmark> again;
  ASSERT_EQ(tree->extractPages(std::vector<PDFPageRange>{{5, 5}}, again), PDF_SUCCESS);
  EXPECT_EQ(shape(*again), "E@5");
}

TEST(PdfBookmarkTree, ExtractPagesRefusals) {
  auto tree = sampleTree();
  std::vector<std::shared_ptr<IPDFBookmark>> top;
  tree->getChildren(top);
  // Each call starts with result pointing here, so a refused call that cleared or replaced its
  // output would be noticed. The empty range list succeeds and leaves the output alone as well.
  auto sentinel = rootOf({mark("untouched")});
  struct Case {
    const char* what;
    std::function<PDFError(std::shared_ptr<IPDFBookmark>&)> call;
    PDFError code;
  } cases[] = {
      {"more ranges than targets",
       [&](auto& r) { return tree->extractPages(std::vector<PDFPageRange>{{0, 1}, {3, 4}}, {5}, r); },
       PDF_INVALID_ARGUMENT},
      {"not the root", [&](auto& r) { return top[0]->extractPages(std::vector<PDFPageRange>{{0, 4}}, r); },
       PDF_INVALID_ARGUMENT},
      {"reversed range", [&](auto& r) { return tree->extractPages(std::vector<PDFPageRange>{{0, 1}, {4, 3}}, r); },
       PDF_INVALID_ARGUMENT},
      {"reversed single range", [&](auto& r) { return tree->extractPages(PDFPageRange{4, 3}, r); },
       PDF_INVALID_ARGUMENT},
      {"negative single target", [&](auto& r) { return tree->extractPages(PDFPageRange{0, 3}, -1, r); },
       PDF_INVALID_ARGUMENT},
      {"empty range list", [&](auto& r) { return tree->extractPages(std::vector<PDFPageRange>{}, r); },
       PDF_SUCCESS},
  };
  for (const Case& c : cases) {
    std::shared_ptr<IPDFBookmark> result = sentinel;
    EXPECT_EQ(c.call(result), c.code) << c.what;
    EXPECT_EQ(result, sentinel) << c.what;
  }
  // A negative target is found when a bookmark falls in its range.
  std::shared_ptr<IPDFBookmark> result;
  // The range 0 to 4 holds bookmarks that would have to be moved to -2 and up, so it is refused;
  // 20 to 30 holds none, and the same target passes.
  EXPECT_EQ(tree->extractPages(std::vector<PDFPageRange>{{0, 4}}, std::vector<int32_t>{-2}, result),
            PDF_INVALID_ARGUMENT);
  EXPECT_EQ(tree->extractPages(std::vector<PDFPageRange>{{20, 30}}, std::vector<int32_t>{-2}, result), PDF_SUCCESS);
}

TEST(PdfBookmarkTree, FindLastBookmarkBeforePage) {
  auto flat = rootOf({mark("P0", {0}), mark("P4", {4}), mark("P8", {8})});
  auto nested = rootOf({mark("A", {1}, {mark("A1", {2}), mark("A2", {8})}), mark("B", {3})});
  struct Case {
    BookmarkPtr root;
    int32_t page;
    PDFError code;
    // "Before" is strict: page 4 in flat gives P0, not P4. In nested, page 3 rules out B@3 and
    // A2@8 and leaves A1@2. Page 2 finds nothing, since A@1 qualifies but has children and none of
    // them lies before 2.
    const char* found;
  } cases[] = {
      {flat, 6, PDF_SUCCESS, "P4"},
      {flat, 0, PDF_SUCCESS, "(none)"},
      {flat, 4, PDF_SUCCESS, "P0"},
      {flat, 100, PDF_SUCCESS, "P8"},
      {nested, 5, PDF_SUCCESS, "B"},
      {nested, 3, PDF_SUCCESS, "A1"},  // the answer is always a leaf
      {nested, 2, PDF_SUCCESS, "(none)"},
      {rootOf({}), 1, PDF_SUCCESS, ""},  // the root itself, a leaf
      {rootOf({mark("x"), mark("P1", {1})}), 5, PDF_SUCCESS, "P1"},
      {rootOf({mark("x"), mark("P9", {9})}), 5, PDF_INVALID_ARGUMENT, "(none)"},  // a page-less bookmark
  };
  for (const Case& c : cases) {
    // found starts out set, so a "(none)" shows that the call cleared it. The walk runs backwards
    // here too: P1 is found before x is reached, while P9 is passed over and x then stops the
    // search.
    std::shared_ptr<IPDFBookmark> found = flat;
    EXPECT_EQ(c.root->findLastBookmarkBeforePage(c.page, found), c.code) << shape(*c.root) << " " << c.page;
    EXPECT_EQ(titleOf(found), c.found) << shape(*c.root) << " " << c.page;
  }
  std::vector<std::shared_ptr<IPDFBookmark>> top;
  flat->getChildren(top);
  std::shared_ptr<IPDFBookmark> found;
  // The search is refused on a bookmark that is not the root, even though P4 itself lies before
  // page 6.
  EXPECT_EQ(top[1]->findLastBookmarkBeforePage(6, found), PDF_INVALID_ARGUMENT);
  EXPECT_FALSE(found);
}
