// Prints the widths of a saved project's pages in reading order, on one line; the
// end-to-end script compares them with the PDF it started from. Usage: project_pages <manifest>
#include <cmath>
#include <cstdio>

#include <boost/any.hpp>

#include "IDigitalBook.h"
#include "PageRenderStandIn.h"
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
    boost::any any = book->getBook();
    quordoc::PageSource pages(any);
    for (unsigned i = 0; i < pages.pageCount(); ++i) {
        float width = 0, height = 0;
        pages.pageSize(i, width, height);
        std::printf(i ? " %ld" : "%ld", std::lround(width));
    }
    std::printf("\n");
    return 0;
}
