/*
 * Assembles complete PDF files as strings, so tests can state pages, outlines and deliberate
 * defects in a few fields. Object bodies are collected by number and become a file only in the
 * last step, when the offsets for the xref table are known. Objects that refer to each other are
 * reserved first and filled in later. The document builder works in that order: shared resources,
 * pages, page tree, outline, catalog. The damaging helpers edit the finished text and leave its
 * xref table as it was.
 */
#include "PdfWriter.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace pdftest {

// Gives the shortest digits that read back as the same float, with a point whatever the locale:
// 612 gives "612" and 0.5 gives "0.5".
std::string fmt(float v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, res.ptr);
}

// The number is the list size after the append, so numbering starts at 1; object 0 belongs to the
// free list of the xref table.
int PdfWriter::reserve() {
  bodies_.emplace_back();
  return static_cast<int>(bodies_.size());
}

// The body for number n sits at index n - 1. A number that was not reserved, 0 included, makes
// at() throw instead of writing elsewhere.
void PdfWriter::set(int number, const std::string& body) { bodies_.at(static_cast<size_t>(number - 1)) = body; }

int PdfWriter::add(const std::string& body) {
  int n = reserve();
  set(n, body);
  return n;
}

// The length counts the data alone; the line break before "endstream" is not part of it.
int PdfWriter::addStream(const std::string& dictEntries, const std::string& data) {
  return add("<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
             "\nendstream");
}

std::string PdfWriter::build(int root) const {
  // The comment with four bytes above 127 tells tools that the file is binary. It also forms the
  // second line, which withShiftedOffsets relies on.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    // Taken before the object is appended, so it points at the first digit of "N 0 obj".
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // Entry 0 heads the free list, which is why the entry count and /Size are one more than the
  // number of objects.
  out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes, the space before the line break included, because
    // readers find entry N by multiplication.
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + std::to_string(root) +
         " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

namespace {
std::string box(const std::array<float, 4>& b) {
  return "[" + fmt(b[0]) + " " + fmt(b[1]) + " " + fmt(b[2]) + " " + fmt(b[3]) + "]";
}

// What a parent needs to know about the items below it: the first and last object numbers and how
// many items show. All stay 0 for an empty level, and 0 is no valid item number.
struct Level {
  int first = 0;
  int last = 0;
  int count = 0;
};

// Writes a level of outline items below PARENT; items with children come out
// open unless they are marked closed.
Level writeItems(PdfWriter& w, const std::vector<OutlineItem>& items, int parent, const std::vector<int>& pages) {
  Level level;
  std::vector<int> nums;
  // All siblings get their numbers before any is written, since /Next and the /Parent of children
  // point to objects whose bodies come later.
  for (size_t i = 0; i < items.size(); ++i)
    nums.push_back(w.reserve());
  for (size_t i = 0; i < items.size(); ++i) {
    const OutlineItem& item = items[i];
    // Children go first because this item's dictionary needs their ends and their count.
    Level below = writeItems(w, item.children, nums[i], pages);
    std::string dict = "<< /Title " + item.title + " /Parent " + std::to_string(parent) + " 0 R";
    if (i > 0)
      dict += " /Prev " + std::to_string(nums[i - 1]) + " 0 R";
    if (i + 1 < items.size())
      dict += " /Next " + std::to_string(nums[i + 1]) + " 0 R";
    if (below.first)
      dict += " /First " + std::to_string(below.first) + " 0 R /Last " + std::to_string(below.last) +
              " 0 R /Count " + std::to_string(item.closed ? -below.count : below.count);
    if (!item.color.empty())
      dict += " /C " + item.color;
    if (item.style)
      dict += " /F " + std::to_string(*item.style);
    if (!item.dest.empty())
      dict += " /Dest " + withPageRefs(item.dest, pages);
    if (!item.action.empty())
      dict += " /A " + withPageRefs(item.action, pages);
    w.set(nums[i], dict + " >>");
    // An open item with two leaf children adds 3 to its parent's count; the same item closed adds
    // 1, as its children are hidden, and carries /Count -2 itself.
    level.count += 1 + (item.closed ? 0 : below.count);
  }
  if (!nums.empty()) {
    level.first = nums.front();
    level.last = nums.back();
  }
  return level;
}
}  // namespace

std::string withPageRefs(const std::string& text, const std::vector<int>& pages) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An "@" without a digit after it is copied as it stands.
    if (text[i] == '@' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      size_t end = i + 1;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
      // The index counts from 0: with pages {7, 9}, "[@1 /Fit]" becomes "[9 0 R /Fit]". An index
      // past the end throws.
      out += std::to_string(pages.at(std::stoul(text.substr(i + 1, end - i - 1)))) + " 0 R";
      // Stops on the last digit, because the loop's own step moves past it.
      i = end - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Writes a hexadecimal string that opens with the byte order mark FEFF, so the result is plain
// ASCII. The input must be valid UTF-8; lead bytes are sorted by length but not checked.
std::string utf16(const std::string& utf8) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4)
      out += digits[(u >> shift) & 0xF];
  };
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp;
    int n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    // The second condition keeps a sequence cut off at the end of the text from being read beyond
    // it.
    for (int k = 1; k < n && i + static_cast<size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(n);
    // Code points above FFFF need a surrogate pair: 1F600 less 10000 is F600, whose upper bits
    // give D83D and lower ten bits DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out + ">";
}

DocSpec widthPages(const std::vector<int>& widths) {
  DocSpec d;
  for (int width : widths) {
    PageSpec p;
    p.mediaBox = {0, 0, static_cast<float>(width), 200};
    p.content = "BT /F1 12 Tf 5 100 Td (P" + std::to_string(width) + ") Tj ET";
    d.pages.push_back(p);
  }
  return d;
}

std::string makePdf(const DocSpec& spec) {
  PdfWriter w;
  // The fixed order makes numbers predictable: catalog 1, page tree 2, font 3, image 4, shading 5,
  // form 6. The first page is then 7 with its content 8, the next page 9, and so on.
  int catalog = w.reserve();
  int pages = w.reserve();
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The length 12 (2 x 2 pixels of 3 bytes) is passed explicitly, since the data holds zero bytes
  // that would end a C string.
  int image = w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8",
                          std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 12));
  int shading = w.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 300 0] /Extend [true true] "
                      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
  int form = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 1 rg 0 0 50 50 re f");
  std::vector<int> kids;
  for (const PageSpec& p : spec.pages) {
    int page = w.reserve();
    int content = w.addStream("", p.content);
    std::string res = "<< /Font << /F1 " + std::to_string(font) + " 0 R >>";
    if (p.withImage || p.withForm) {
      res += " /XObject <<";
      if (p.withImage)
        res += " /Im1 " + std::to_string(image) + " 0 R";
      if (p.withForm)
        res += " /Fm1 " + std::to_string(form) + " 0 R";
      res += " >>";
    }
    if (p.withShading)
      res += " /Shading << /Sh1 " + std::to_string(shading) + " 0 R >>";
    res += " >>";
    std::string dict = "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox " + box(p.mediaBox);
    if (p.cropBox)
      dict += " /CropBox " + box(*p.cropBox);
    if (p.rotate)
      dict += " /Rotate " + std::to_string(*p.rotate);
    dict += " /Resources " + res + " /Contents " + std::to_string(content) + " 0 R >>";
    w.set(page, dict);
    kids.push_back(page);
  }
  // An override changes only the stated count; the list of kids stays complete.
  int count = spec.countOverride ? *spec.countOverride : static_cast<int>(kids.size());
  std::string kidList;
  for (int k : kids)
    kidList += std::to_string(k) + " 0 R ";
  if (spec.kidsCycle) {
    // The inner node names the page tree root as its kid, so a reader that follows it without a
    // guard returns to where it began. The root's count does not include it.
    int inner = w.add("<< /Type /Pages /Parent " + std::to_string(pages) + " 0 R /Kids [" +
                      std::to_string(pages) + " 0 R] /Count 1 >>");
    kidList += std::to_string(inner) + " 0 R ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kidList + "] /Count " + std::to_string(count) + " >>");
  std::string catalogDict = "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R";
  int outlines = 0;
  // A custom writer wins over the outline list. If it returns 0, the catalog gets no /Outlines
  // entry.
  if (spec.rawOutline) {
    outlines = spec.rawOutline(w, kids);
  } else if (!spec.outline.empty()) {
    outlines = w.reserve();
    Level top = writeItems(w, spec.outline, outlines, kids);
    w.set(outlines, "<< /Type /Outlines /First " + std::to_string(top.first) + " 0 R /Last " +
                        std::to_string(top.last) + " 0 R /Count " + std::to_string(top.count) + " >>");
  }
  if (outlines)
    catalogDict += " /Outlines " + std::to_string(outlines) + " 0 R";
  if (!spec.names.empty())
    catalogDict += " /Names << " + withPageRefs(spec.names, kids) + " >>";
  w.set(catalog, catalogDict + " >>");
  return w.build(catalog);
}

std::string onePage(float width, float height, const std::string& content) {
  DocSpec d;
  PageSpec p;
  p.mediaBox = {0, 0, width, height};
  p.content = content;
  d.pages.push_back(p);
  return makePdf(d);
}

// Baselines start at 700 and drop by twice the font size: 700, 652, 604 for size 24. Lines go into
// PDF string literals unescaped, so a lone parenthesis or a backslash must already be escaped by
// the caller.
std::string textLines(const std::vector<std::string>& lines, float size) {
  std::string content;
  float y = 700;
  for (const std::string& line : lines) {
    content += "BT /F1 " + fmt(size) + " Tf 72 " + fmt(y) + " Td (" + line + ") Tj ET\n";
    y -= size * 2;
  }
  return onePage(612, 792, content);
}

std::string withBadStartxref(const std::string& pdf) {
  size_t at = pdf.rfind("startxref\n");
  if (at == std::string::npos)
    throw std::runtime_error("no startxref");
  // Skips the 10 characters of "startxref\n"; only the digits up to the next line break are
  // replaced.
  size_t start = at + 10;
  size_t end = pdf.find('\n', start);
  return pdf.substr(0, start) + "987654" + pdf.substr(end);
}

std::string withShiftedOffsets(const std::string& pdf) {
  // The header is two lines long, so the padding goes after the second line break. Every object
  // moves, while the xref entries and the startxref value keep their old numbers.
  size_t header = pdf.find('\n', pdf.find('\n') + 1) + 1;
  return pdf.substr(0, header) + "% padding that moves every object by a few bytes\n" + pdf.substr(header);
}

}  // namespace pdftest
