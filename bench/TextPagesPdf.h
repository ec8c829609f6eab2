// A PDF of pages of text lines, the pages the page-list, thumbnail and editor benchmarks
// convert, through the tests' PDF writer.
#pragma once

#include <string>

#include "PdfWriter.h"

namespace bench_pdf {

// aPages pages of aLines lines of text aStep points apart from the top; with aPictures,
// each page also draws an image, a shading and a form.
inline std::string textPagesPdf(int aPages, int aLines, int aStep, bool aPictures)
{
    pdftest::DocSpec doc;
    for (int i = 0; i < aPages; ++i) {
        pdftest::PageSpec page;
        for (int line = 0; line < aLines; ++line)
            page.content += "BT /F1 11 Tf 56 " + std::to_string(740 - line * aStep) + " Td (Page " +
                            std::to_string(i + 1) + " line " + std::to_string(line) +
                            ": the quick brown fox jumps over the lazy dog) Tj ET\n";
        if (aPictures) {
            page.content += "q 200 0 0 120 56 60 cm /Im1 Do Q /Sh1 sh q 3 0 0 3 300 40 cm /Fm1 Do Q";
            page.withImage = page.withShading = page.withForm = true;
        }
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

}  // namespace bench_pdf
