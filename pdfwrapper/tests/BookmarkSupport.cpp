/*
 * Builds bookmark trees for tests and turns a bookmark tree into text, so that a test can compare
 * a whole tree with one expected string. The builders create the library's own bookmark objects
 * and nest them through their child lists. The describers work on the public interface alone and
 * walk the tree by recursion: one gives a compact nested form on one line, the other an indented
 * line for each bookmark.
 */
#include "BookmarkSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>

using namespace FSPDFWrapper;

namespace pdftest {

BookmarkPtr mark(const std::string& title, const std::vector<int32_t>& pages,
                 const std::vector<BookmarkPtr>& children) {
  auto data = std::make_shared<PDFBookmarkData>(title, 0, 0);
  for (int32_t page : pages)
    data->addAction(std::make_shared<PDFBookmarkGotoData>(page, ZOOM_FIT, std::vector<float>{}));
  auto node = std::make_shared<PDFBookmark>(false, data);
  for (const auto& child : children)
    node->addChild(child, false);
  return node;
}

BookmarkPtr rootOf(const std::vector<BookmarkPtr>& children) {
  auto node = std::make_shared<PDFBookmark>(true, std::make_shared<PDFBookmarkData>("", 0, 0));
  for (const auto& child : children)
    node->addChild(child, false);
  return node;
}

namespace {

std::string shapeOf(IPDFBookmark& node, bool self) {
  std::string out;
  if (self) {
    std::shared_ptr<IPDFBookmarkData> data;
    node.getData(data);
    out += data ? data->getTitle() : "?";
    // The status of the call is not looked at: the page starts at -1, so "@page" appears only if a
    // non-negative index was stored.
    int32_t page = -1;
    node.getPageIndex(page);
    if (page >= 0)
      out += "@" + std::to_string(page);
  }
  std::vector<std::shared_ptr<IPDFBookmark>> children;
  node.getChildren(children);
  if (children.empty())
    return out;
  std::string inner;
  for (const auto& child : children)
    inner += (inner.empty() ? "" : ",") + shapeOf(*child, true);
  // A root with children a (page 0) and b, where b holds c, gives "a@0,b{c}".
  return self ? out + "{" + inner + "}" : inner;
}

std::string number(float v) {
  // Tested first because to_chars may spell a NaN with a sign, and expected texts need one
  // spelling.
  if (std::isnan(v))
    return "n";
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, res.ptr);
}

void detailsOf(IPDFBookmark& node, int depth, std::string& out) {
  std::vector<std::shared_ptr<IPDFBookmark>> children;
  node.getChildren(children);
  for (const auto& child : children) {
    std::shared_ptr<IPDFBookmarkData> data;
    child->getData(data);
    char head[64];
    std::snprintf(head, sizeof(head), " c=%06X s=%u", data->getColor(), data->getStyle());
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + data->getTitle() + head;
    std::vector<std::shared_ptr<IPDFBookmarkActionData>> actions;
    data->getActions(actions);
    for (const auto& action : actions) {
      std::shared_ptr<IPDFBookmarkGotoData> go;
      // An action that yields no go-to data still leaves a mark, so the number of actions stays
      // visible in the text.
      if (action->getGotoData(go) != PDF_SUCCESS) {
        out += " [other]";
        continue;
      }
      out += " [p" + std::to_string(go->getPageIndex()) + " z" + std::to_string(go->getZoomMode());
      for (float v : go->getZoomParams())
        out += " " + number(v);
      out += "]";
    }
    out += "\n";
    detailsOf(*child, depth + 1, out);
  }
}

}  // namespace

std::string shape(IPDFBookmark& node) {
  // Only the library's own class can tell whether it is a root; another implementation of the
  // interface is described with its title.
  auto* ours = dynamic_cast<PDFBookmark*>(&node);
  return shapeOf(node, !(ours && ours->isRoot()));
}

std::string details(IPDFBookmark& root) {
  std::string out;
  detailsOf(root, 0, out);
  return out;
}

}  // namespace pdftest
