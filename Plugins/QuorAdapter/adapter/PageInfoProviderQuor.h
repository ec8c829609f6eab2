// The pages of one opened book for the framework: from the page list of the book's default
// reading order, or one page per section when the book has none. Everything but the page
// dimensions is read once by loadPageList, before the provider is handed out, and then only
// read, without a lock. Dimensions are computed on first request, one at a time under the
// provider's lock (the SDK's content objects are read by one thread at a time), and kept;
// stored entries never move, so the references handed out stay valid while the provider
// lives, and are read without a lock.
#ifndef QUORADAPTER_PAGEINFOPROVIDERQUOR_H
#define QUORADAPTER_PAGEINFOPROVIDERQUOR_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Types/Dimension2D.h>
#include <Vesk/Types/Position.h>

#include "ContentIterator.h"
#include "IDigitalBook.h"
#include "Navigation.h"
#include "PropertyValue.h"

namespace Vesk {
namespace Plugin {

class BookQuor;

class PageInfoProviderQuor : public Core::PageInfoProvider {
public:
    // Keeps the book alive; loads nothing.
    explicit PageInfoProviderQuor(boost::shared_ptr<BookQuor const> book);
    ~PageInfoProviderQuor() override;

    // Fills the page tables once (later calls change nothing); true when the book has at
    // least one page. A page list without entries gives no pages (no fall-back to sections).
    bool loadPageList();

    // Throws std::logic_error for a provider made without a book.
    Core::Book const& getBook() const override;
    boost::shared_ptr<Core::PageInfo> getPageInfo(unsigned int pageIndex) const override;
    // The page whose start is the last at or before the position's id; the first page for
    // an id before every start. Empty without pages or past the book's last position.
    boost::shared_ptr<Core::PageInfo> getPageInfoForPosition(Types::Position const& position) const override;
    // Labels match exactly; empty for a book paged by sections.
    PageInfoList getPageInfosForLabel(std::string const& label) const override;
    // (0, 0) for an index at or past the page count, and for a page without fixed sizes.
    Types::Dimension2D const& getPageDimension(unsigned int pageIndex) const override;
    unsigned int getPageCount() const override;

    // A page size from a stored number: floats truncated toward zero, NaN and negative
    // values 0, values of 2^31 and above clamped to 2^31 - 1.
    static uint32_t dimensionFromProperty(quorsdk::PropertyValue const& value);

private:
    quorsdk::IDigitalBook* sdkBook() const;
    uint32_t loadPageListEntries(quorsdk::INavigationContainer& container);
    uint32_t loadSectionPages();
    boost::shared_ptr<Core::PageInfo> createPageInfoFromNavigationUnit(quorsdk::INavigationUnit& unit,
                                                                       uint32_t pageIndex);
    Types::Dimension2D getDimensionFromPosition(Types::Position const& position) const;
    Types::Dimension2D getDimensionFromSectionIndex(unsigned int pageIndex) const;

    boost::shared_ptr<BookQuor const> m_book;
    uint32_t m_positionLimit;
    uint32_t m_pageCount;
    std::vector<boost::shared_ptr<Core::PageInfo>> m_pages;
    // The short position of each page's start, beside the pages for the position search.
    std::vector<int64_t> m_starts;
    std::unordered_map<std::string, PageInfoList> m_pagesByLabel;
    // Page sizes computed so far: one slot a page, set once under the lock and then read
    // without it; the sizes themselves live in the store, which never moves them.
    std::unique_ptr<std::atomic<Types::Dimension2D const*>[]> m_dimensionCache;
    mutable std::deque<Types::Dimension2D> m_dimensionStore;
    mutable boost::mutex m_dimensionLock;
    // Walks the reading order to the page structures; made at the first page asked, used under
    // the lock (it holds one section at a time).
    mutable quorsdk::SharedPtr<quorsdk::IContentIterator> m_pageStructures;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
