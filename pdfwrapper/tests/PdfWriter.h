// A small PDF writer for test fixtures: objects are numbered in the order
// they are added and the xref table holds their exact offsets.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pdftest {

class PdfWriter {
 public:
  // Reserves the next object number (for forward references).
  int reserve();
  // Sets the body of a reserved object ("<< ... >>" or any PDF value).
  void set(int number, const std::string& body);
  int add(const std::string& body);
  // A stream object; /Length is added.
  int addStream(const std::string& dictEntries, const std::string& data);
  // The whole file with the given catalog object as /Root.
  std::string build(int root) const;

 private:
  std::vector<std::string> bodies_;
};

struct PageSpec {
  std::array<float, 4> mediaBox{0, 0, 612, 792};
  std::optional<std::array<float, 4>> cropBox;
  std::optional<int> rotate;
  std::string content;
  bool withImage = false;    // /Im1: raw 2x2 RGB image
  bool withShading = false;  // /Sh1: axial red to blue
  bool withForm = false;     // /Fm1: form drawing a 50x50 rectangle
};

// In the outline texts below, "@N" stands for a reference to page N.
struct OutlineItem {
  std::string title;         // a PDF string as written, e.g. "(Intro)"
  std::string color;         // the /C value, e.g. "[1 0 0]"; empty for none
  std::optional<int> style;  // /F
  std::string dest;          // the /Dest value
  std::string action;        // the /A value
  std::vector<OutlineItem> children;
  bool closed = false;  // a negative /Count: the children start hidden
};

struct DocSpec {
  std::vector<PageSpec> pages;
  std::optional<int> countOverride;  // a wrong /Count in the page tree
  bool kidsCycle = false;            // an inner /Pages node lists the root again
  std::vector<OutlineItem> outline;
  std::string names;  // entries of the catalog's /Names dictionary
  // Writes an outline of its own and returns the object number of its root;
  // gets the page objects.
  std::function<int(PdfWriter&, const std::vector<int>&)> rawOutline;
};

std::string makePdf(const DocSpec& spec);

// Pages of the given widths (height 200), each showing "P" and its width.
DocSpec widthPages(const std::vector<int>& widths);
// A PDF text string in UTF-16BE for UTF-8 text.
std::string utf16(const std::string& utf8);
// "@N" replaced by references to pages[N].
std::string withPageRefs(const std::string& text, const std::vector<int>& pages);

// Ready-made documents.
std::string onePage(float width, float height, const std::string& content = "");
std::string textLines(const std::vector<std::string>& lines, float size = 24);

// Damaged copies of a well-formed file.
std::string withBadStartxref(const std::string& pdf);
std::string withShiftedOffsets(const std::string& pdf);

std::string fmt(float v);

}  // namespace pdftest
