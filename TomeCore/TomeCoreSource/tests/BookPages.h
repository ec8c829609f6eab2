// The pages of a book as the document view measures them: the page-info provider of the book
// opened through the framework, with the plug-ins of the program's folder.
#ifndef TOMECORE_TESTS_BOOKPAGES_H
#define TOMECORE_TESTS_BOOKPAGES_H

#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookHandlers.h>
#include <quordoc/QuorDocView.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"

namespace book_pages {

// Empty without a book.
inline boost::shared_ptr<Vesk::Core::PageInfoProvider> pagesOf(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    if (!aBook) return boost::shared_ptr<Vesk::Core::PageInfoProvider>();
    quordoc::InitializePlatform::initialize(".\\plugins", "res-win.dat");
    boost::any handle = aBook;
    boost::shared_ptr<Vesk::Core::Book> book = Vesk::Core::BookFactory::getInstance().openBook(handle);
    return book ? book->createPageInfoProvider() : boost::shared_ptr<Vesk::Core::PageInfoProvider>();
}

// The widths of the book's pages in reading order.
inline std::vector<int> pageWidths(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    std::vector<int> out;
    boost::shared_ptr<Vesk::Core::PageInfoProvider> pages = pagesOf(aBook);
    for (unsigned i = 0; pages && i < pages->getPageCount(); ++i)
        out.push_back(static_cast<int>(pages->getPageDimension(i).width));
    return out;
}

}  // namespace book_pages

#endif
