// A small PDF writer for test fixtures: objects are numbered in the order
// they are added and the xref table holds their exact offsets.
#pragma once

#include <array>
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

struct DocSpec {
  std::vector<PageSpec> pages;
  std::optional<int> countOverride;  // a wrong /Count in the page tree
  bool kidsCycle = false;            // an inner /Pages node lists the root again
};

std::string makePdf(const DocSpec& spec);

// Ready-made documents.
std::string onePage(float width, float height, const std::string& content = "");
std::string textLines(const std::vector<std::string>& lines, float size = 24);

// Damaged copies of a well-formed file.
std::string withBadStartxref(const std::string& pdf);
std::string withShiftedOffsets(const std::string& pdf);
std::string cutBefore(const std::string& pdf, const std::string& marker);

std::string fmt(float v);

}  // namespace pdftest
