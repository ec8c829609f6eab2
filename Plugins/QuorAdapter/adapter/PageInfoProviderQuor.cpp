/*
 * Builds a book's page table and answers lookups by index, label and position, as well as page
 * sizes. loadPageList has to run first: it fills the pages, their starts, the label map and the
 * empty size slots, and until then the lookups find no pages. Page sizes are worked out lazily in
 * getPageDimension, from the structure at the page's start position or, for a page without one,
 * from the section with the same index. Those helpers share one content iterator, so they run
 * under the dimension lock.
 */
#include "PageInfoProviderQuor.h"

#include <algorithm>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/BookInfo.h>

#include "BookNavigationInfo.h"
#include "BookQuor.h"
#include "ContentIterator.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IReadingOrder.h"
#include "IStructure.h"
#include "PageLayouts.h"
#include "PositionQuor.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "UlxSymbols.h"

namespace Vesk {
namespace Plugin {
namespace {

// The largest 32-bit value: no id compares above it, so position lookups stay unbounded until
// loadPageList sets a real limit.
uint32_t const kNoLimit = 0xFFFFFFFFu;

quorsdk::SharedPtr<quorsdk::IReadingOrder> defaultReadingOrder(quorsdk::IDigitalBook& book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    if (book.getBookContent(content) != 0 || !content) return order;
    // SDK calls report success as 0. On failure the pointer is cleared, so callers only need to
    // test the result for empty.
    if (content->getDefaultReadingOrder(order) != 0) order.reset();
    return order;
}

// Width and height from the structure's fixed sizes; a missing size counts as 0.
Types::Dimension2D fixedSize(quorsdk::__PropertyList const& properties)
{
    quorsdk::PropertyValue const zero = quorsdk::PropertyValue::setInteger(0, quorsdk::kUnitNone);
    return Types::Dimension2D(
        PageInfoProviderQuor::dimensionFromProperty(properties.getPropertyWithDefault(quorsdk::kSym_fixed_width, zero)),
        PageInfoProviderQuor::dimensionFromProperty(properties.getPropertyWithDefault(quorsdk::kSym_fixed_height, zero)));
}

}  // namespace

PageInfoProviderQuor::PageInfoProviderQuor(boost::shared_ptr<BookQuor const> book)
    : m_book(book), m_positionLimit(kNoLimit), m_pageCount(0)
{
}

PageInfoProviderQuor::~PageInfoProviderQuor() {}

// The SDK's readers load their tables on first use, so they are declared non-const; they
// leave the book as it is.
quorsdk::IDigitalBook* PageInfoProviderQuor::sdkBook() const
{
    if (!m_book) return nullptr;
    return const_cast<quorsdk::IDigitalBook*>(m_book->getSDKBook().get());
}

bool PageInfoProviderQuor::loadPageList()
{
    quorsdk::IDigitalBook* book = sdkBook();
    if (!book) return false;
    // The guard looks at the pages themselves, so a call that found none leaves the table empty
    // and the next call tries again.
    if (!m_pages.empty()) return true;  // loaded already
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
    quorsdk::SharedPtr<quorsdk::INavigationProvider> provider;
    quorsdk::SharedPtr<quorsdk::INavigationContainer> container;
    // Each step needs the object from the step before, and a failure anywhere in the chain leads
    // to the section fallback. Once a container is found the choice is final, even if it holds no
    // units.
    if (book->getBookNavigationInfo(navigation) == 0 && navigation &&
        navigation->getNavigationProvider(provider) == 0 && provider &&
        provider->getNavigationContainer(container, quorsdk::kSym_page_list) == 0 && container) {
        m_pageCount = loadPageListEntries(*container);
        boost::shared_ptr<Core::BookInfo> info = m_book->getBookInfo();
        if (info) {
            Types::Position const& last = info->getMaxPosition();
            // Only a set last position narrows the limit; otherwise it stays at kNoLimit.
            if (last) m_positionLimit = static_cast<uint32_t>(last.getShortPosition());
        }
    } else {
        m_pageCount = loadSectionPages();
        // Section pages have no start positions to search, so a limit of 0 makes
        // getPageInfoForPosition turn away ids above 0.
        m_positionLimit = 0;
    }
    if (m_pageCount == 0) return false;
    // Made only after the table is complete, since the array has exactly one slot per page and
    // cannot grow. A null slot means the size is not computed yet, so each one is set explicitly.
    // Relaxed order is enough while no other thread has the provider.
    m_dimensionCache.reset(new std::atomic<Types::Dimension2D const*>[m_pages.size()]);
    for (size_t i = 0; i < m_pages.size(); ++i) m_dimensionCache[i].store(nullptr, std::memory_order_relaxed);
    return true;
}

uint32_t PageInfoProviderQuor::loadPageListEntries(quorsdk::INavigationContainer& container)
{
    quorsdk::NavigationUnitVector units;
    if (container.getNavigationUnits(units) != 0 || units.empty()) return 0;
    m_pages.reserve(units.size());
    m_starts.reserve(units.size());
    uint32_t index = 0;
    // An empty unit still gets a page, without position or label, so that page i remains unit i
    // and m_pages and m_starts stay parallel.
    for (quorsdk::SharedPtr<quorsdk::INavigationUnit> const& unit : units) {
        boost::shared_ptr<Core::PageInfo> page;
        if (unit)
            page = createPageInfoFromNavigationUnit(*unit, index);
        else
            page = boost::make_shared<Core::PageInfo>(Types::Position(), index, std::string());
        m_pages.push_back(page);
        m_starts.push_back(page->getPosition().getShortPosition());
        // Pages sharing a label collect in page order: with labels "i", "1", "1" the entry for "1"
        // holds pages 1 and 2.
        m_pagesByLabel[page->getLabel()].push_back(page);
        ++index;
    }
    return index;
}

uint32_t PageInfoProviderQuor::loadSectionPages()
{
    quorsdk::IDigitalBook* book = sdkBook();
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order = book ? defaultReadingOrder(*book) : nullptr;
    if (!order) return 0;
    int32_t const count = order->getSectionCount();
    if (count <= 0) return 0;
    m_pages.reserve(count);
    m_starts.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        // The missing position is what later sends getPageDimension to the section at this index.
        // The label map is not filled here.
        m_pages.push_back(boost::make_shared<Core::PageInfo>(Types::Position(), uint32_t(i), std::string()));
        m_starts.push_back(Types::Position::kInvalidPosition);
    }
    return uint32_t(count);
}

boost::shared_ptr<Core::PageInfo> PageInfoProviderQuor::createPageInfoFromNavigationUnit(
    quorsdk::INavigationUnit& unit, uint32_t pageIndex)
{
    Types::Position start;
    quorsdk::Position target;
    // When the target cannot be read, the page keeps an unset start and its size is looked up by
    // section index instead.
    if (unit.getTargetPosition(target) == 0) start = PositionQuor(target, *sdkBook());
    quorsdk::ImmutableString text;
    std::string label;
    // The enumeration is preferred; the label is read only when the enumeration call fails, not
    // when it succeeds with empty text.
    if (unit.getEnumeration(text) == 0 || unit.getLabel(text) == 0) {
        char const* chars = text.c_str();
        // A negative length is raised to 0 first, because the cast to size_t would turn it into a
        // huge count.
        if (chars) label.assign(chars, size_t(std::max<int32_t>(text.length(), 0)));
    }
    return boost::make_shared<Core::PageInfo>(start, pageIndex, label);
}

Core::Book const& PageInfoProviderQuor::getBook() const
{
    if (!m_book) throw std::logic_error("page information provider without a book");
    return *m_book;
}

boost::shared_ptr<Core::PageInfo> PageInfoProviderQuor::getPageInfo(unsigned int pageIndex) const
{
    if (pageIndex >= m_pages.size()) return boost::shared_ptr<Core::PageInfo>();
    return m_pages[pageIndex];
}

boost::shared_ptr<Core::PageInfo> PageInfoProviderQuor::getPageInfoForPosition(Types::Position const& position) const
{
    // The unsigned cast turns a position of -1 into 0xFFFFFFFF, which exceeds every limit except
    // kNoLimit.
    uint32_t const id = static_cast<uint32_t>(position.getShortPosition());
    if (m_pages.empty() || id > m_positionLimit) return boost::shared_ptr<Core::PageInfo>();
    // The first start greater than the id (an unset start, -1, never is). The pages are taken
    // in page order as they are; a plain halving search answers even when they are not sorted.
    int64_t const wide = int64_t(id);
    // With starts 0, 100, 200 and id 150: the middle start 100 is not greater, so low becomes 2
    // and one entry is left; 200 is greater, so count drops to 0. The search ends at low 2, and
    // the page before it, page 1, is the answer.
    size_t low = 0, count = m_starts.size();
    while (count > 0) {
        size_t const half = count / 2;
        if (m_starts[low + half] <= wide) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // low is the index of the first later start, so the page wanted is one before it. With low 0
    // there is none before, and the first page is returned.
    return m_pages[low == 0 ? 0 : low - 1];
}

Core::PageInfoProvider::PageInfoList PageInfoProviderQuor::getPageInfosForLabel(std::string const& label) const
{
    auto found = m_pagesByLabel.find(label);
    return found == m_pagesByLabel.end() ? PageInfoList() : found->second;
}

Types::Dimension2D const& PageInfoProviderQuor::getPageDimension(unsigned int pageIndex) const
{
    // The result is a reference, so the "no size" answer needs an object that outlives the call.
    static Types::Dimension2D const kNone;
    if (pageIndex >= m_pages.size() || !m_dimensionCache) return kNone;
    std::atomic<Types::Dimension2D const*>& slot = m_dimensionCache[pageIndex];
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished size behind it.
    if (Types::Dimension2D const* stored = slot.load(std::memory_order_acquire)) return *stored;
    // One computation at a time: the SDK's content objects are not to be read by two threads
    // at once. A thread that waited finds the page computed.
    boost::lock_guard<boost::mutex> hold(m_dimensionLock);
    // Checked again because another thread may have filled the slot while this one waited. The
    // lock already orders the two, so a relaxed load is enough.
    if (Types::Dimension2D const* stored = slot.load(std::memory_order_relaxed)) return *stored;
    Core::PageInfo const& page = *m_pages[pageIndex];
    Types::Dimension2D const computed = page.getPosition() ? getDimensionFromPosition(page.getPosition())
                                                           : getDimensionFromSectionIndex(pageIndex);
    // The size goes into the store before its address is published. Adding to the end of a deque
    // leaves references to existing elements valid, so addresses already in slots still hold. A
    // (0, 0) result is kept like any other and not computed again.
    m_dimensionStore.push_back(computed);
    slot.store(&m_dimensionStore.back(), std::memory_order_release);
    return m_dimensionStore.back();
}

unsigned int PageInfoProviderQuor::getPageCount() const { return m_pageCount; }

uint32_t PageInfoProviderQuor::dimensionFromProperty(quorsdk::PropertyValue const& value)
{
    if (value.isFloatKind()) {
        float const number = value.getFloat();
        if (!(number > 0.0f)) return 0;  // NaN too
        // The clamp comes before the cast, since converting a float outside the target's range is
        // undefined. It also gives floats the same upper bound as the 32-bit integer branch: 612.9
        // gives 612, 3e9 gives 2147483647.
        if (number >= 2147483648.0f) return 0x7FFFFFFFu;
        return static_cast<uint32_t>(number);
    }
    int32_t const integer = value.getPayload();
    return integer > 0 ? static_cast<uint32_t>(integer) : 0;
}

// Must be called with m_dimensionLock held: it creates the shared iterator on first use and moves
// it with each seek. Any step that fails gives (0, 0).
Types::Dimension2D PageInfoProviderQuor::getDimensionFromPosition(Types::Position const& position) const
{
    quorsdk::IDigitalBook* book = sdkBook();
    if (!book) return Types::Dimension2D();
    quorsdk::Position const start = PositionQuor::createQuorPositionFromVeskPosition(position, *book);
    if (!m_pageStructures) {
        quorsdk::SharedPtr<quorsdk::IReadingOrder> order = defaultReadingOrder(*book);
        // A failed creation leaves the iterator empty, so the next page asked for tries again.
        if (!order || quorsdk::ContentIterator::createForReadingOrder(book, order, m_pageStructures) != 0)
            m_pageStructures.reset();
        if (!m_pageStructures) return Types::Dimension2D();
    }
    // The seek goes by element id alone; the offset within the element plays no part. The sizes
    // are then read from the structure the iterator stands on.
    if (m_pageStructures->seek(int32_t(start.elementId)) != 0) return Types::Dimension2D();
    quorsdk::SharedPtr<quorsdk::IStructure> structure = m_pageStructures->current();
    if (!structure) return Types::Dimension2D();
    quorsdk::SharedPtr<quorsdk::__PropertyList> const& properties = structure->getPropertyList();
    return properties ? fixedSize(*properties) : Types::Dimension2D();
}

// Page i is taken as section i of the default reading order. The size comes from the section's
// first page template or, if that names a story line, from the first child of the story's root.
// Any missing link gives (0, 0).
Types::Dimension2D PageInfoProviderQuor::getDimensionFromSectionIndex(unsigned int pageIndex) const
{
    quorsdk::IDigitalBook* book = sdkBook();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!book || book->getBookContent(content) != 0 || !content) return Types::Dimension2D();
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    if (content->getDefaultReadingOrder(order) != 0 || !order) return Types::Dimension2D();
    // The reading order takes a signed index, so one that would turn negative in the cast is
    // refused.
    if (pageIndex > 0x7FFFFFFFu) return Types::Dimension2D();
    int32_t const sectionId = order->getSectionAt(int32_t(pageIndex));
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    // A section id of 0 counts as no section and is not looked up.
    if (sectionId == 0 || content->getSection(section, quorsdk::SymbolID(sectionId)) != 0 || !section)
        return Types::Dimension2D();
    quorsdk::ConditionalLayoutVector const templates = section->getPageTemplates();
    if (templates.empty() || !templates.front()) return Types::Dimension2D();
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = templates.front()->getPropertyList();
    if (!properties) return Types::Dimension2D();
    quorsdk::PropertyValue const story = properties->getProperty(quorsdk::kSym_story_name);
    // With a story name, properties is switched to the first child's list, and both the layout
    // test and the sizes below read from there. Without one they read the template's own list.
    if (story.isSymbol()) {
        quorsdk::SharedPtr<quorsdk::IStoryLine> storyLine;
        if (content->getStoryLine(storyLine, quorsdk::SymbolID(story.getPayload())) != 0 || !storyLine)
            return Types::Dimension2D();
        quorsdk::SharedPtr<quorsdk::IStructure> root = storyLine->getStructure();
        if (!root || root->getChildren().empty() || !root->getChildren().front()) return Types::Dimension2D();
        properties = root->getChildren().front()->getPropertyList();
        if (!properties) return Types::Dimension2D();
    }
    quorsdk::PropertyValue const layout = properties->getProperty(quorsdk::kSym_layout);
    // Only the scale_fit layout yields a size; with another layout, or none, the page reports (0,
    // 0) even if fixed sizes are stored.
    if (!layout.isSymbol() || quorsdk::SymbolID(layout.getPayload()) != quorsdk::kSym_scale_fit)
        return Types::Dimension2D();
    return fixedSize(*properties);
}

}  // namespace Plugin
}  // namespace Vesk
