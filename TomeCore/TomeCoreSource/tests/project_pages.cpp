// Prints the widths of a saved project's pages in reading order, on one line; the
// end-to-end script compares them with the PDF it started from. Usage: project_pages <manifest>
#include <cstdio>

#include "IDigitalBook.h"
#include "BookPages.h"
#include "SilqWorkspaceBook.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: project_pages <manifest>\n");
        return 2;
    }
    boost::shared_ptr<tomecore::IWorkspace> workspace;
    const int rc = tomecore::createWorkspace(workspace, argv[1]);
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(workspace);
    if (rc != 0 || !book) {
        std::fprintf(stderr, "cannot open %s: %d\n", argv[1], rc);
        return 1;
    }
    const std::vector<int> widths = book_pages::pageWidths(book->getBook());
    for (std::size_t i = 0; i < widths.size(); ++i) std::printf(i ? " %d" : "%d", widths[i]);
    std::printf("\n");
    return 0;
}
