// Test helper: a small PDF built in memory.
#ifndef TOMECORE_TESTS_TESTPDF_H
#define TOMECORE_TESTS_TESTPDF_H

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace shell_test {

// A PDF of one page per (width, height, fill colour): each page is filled with its colour.
inline std::string makePdf(const std::vector<std::tuple<int, int, const char *>> &aPages)
{
    std::vector<std::string> objects;
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree, so page i is object 3 + 2i and its
    // content 4 + 2i: two pages give 3, 4 and 5, 6. The second loop must push page then content in
    // this order, because an object's number is just its index in objects plus one.
    const int first = 3;
    for (std::size_t i = 0; i < aPages.size(); ++i) {
        const int page = first + int(i) * 2, content = page + 1;
        kids += std::to_string(page) + " 0 R ";
        (void)content;
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(aPages.size()) + " >>");
    for (std::size_t i = 0; i < aPages.size(); ++i) {
        const int w = std::get<0>(aPages[i]), h = std::get<1>(aPages[i]);
        const std::string stream = std::string(std::get<2>(aPages[i])) + " rg 0 0 " + std::to_string(w) + " " +
                                   std::to_string(h) + " re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                          std::to_string(h) + "] /Contents " + std::to_string(first + int(i) * 2 + 1) + " 0 R >>");
        // Length counts the bytes of stream alone, without the line breaks that set it off from
        // the keywords.
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its "N 0
        // obj".
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One more than the objects, for entry 0, the head of the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: ten digits, " 00000 n " and the line
        // feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace shell_test

#endif
