/*
 * Numbers the structures of a book without position ids, so that its positions still get a short
 * form, an order and locations. of() reads the position information and the default reading order,
 * then asks BookPlacesRegistry, which returns a kept object or builds one by walking the sections.
 * A place is an index into m_elements, m_places is the inverse map, and m_sections marks where a
 * section's places begin. The static location calls ask the SDK first and turn to the places only
 * when it answers that it has no locations.
 */
#include "BookPlacesQuor.h"

#include <algorithm>
#include <mutex>

#include <boost/weak_ptr.hpp>

#include "BookPositionInfo.h"
#include "ContentIterator.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "IStructure.h"

namespace Vesk {
namespace Plugin {

namespace {

// The one SDK result that lets the static location calls fall back on places; any other result,
// success or failure, goes back to the caller unchanged.
const int kNoSuchLocation = 13;
// Places go into the high word of a signed short form, which must stay non-negative.
const uint32_t kMaxPlaces = 0x7FFFFFFFu;

// The book's position lookups load their maps on first use, so the SDK declares them
// non-const; they leave the book as it is.
quorsdk::IDigitalBook &writableBook(quorsdk::IDigitalBook const &book)
{
    return const_cast<quorsdk::IDigitalBook &>(book);
}

// A failed call gives an empty pointer whatever the SDK left in info, so callers need to test the
// pointer alone.
quorsdk::SharedPtr<quorsdk::IBookPositionInfo> placesInfoOf(quorsdk::IDigitalBook const &book)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (writableBook(book).getBookPositionInfo(info) != 0) info.reset();
    return info;
}

// The sections of the default reading order, each read under the order's lock.
bool defaultOrderSections(quorsdk::IDigitalBook const &book, std::vector<int32_t> &out)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    // The order of the tests matters: each step uses the pointer that the one before it filled in.
    if (writableBook(book).getBookContent(content) != 0 || !content || content->getDefaultReadingOrder(order) != 0 ||
        !order)
        return false;
    int32_t const count = order->getSectionCount();
    out.clear();
    for (int32_t i = 0; i < count; ++i) out.push_back(order->getSectionAt(i));
    return true;
}

}  // namespace

// The places made so far, one entry per book, known by the book's position information: a
// live weak pointer to it makes its address name that one book.
class BookPlacesRegistry {
public:
    // Returns the kept places when both the book and the section list match, else builds new ones.
    // Two threads may build for the same book at once; the later one replaces the earlier entry,
    // and a caller holding the earlier object keeps it alive through its shared pointer.
    static boost::shared_ptr<BookPlacesQuor const> get(quorsdk::IDigitalBook const &book,
                                                       quorsdk::SharedPtr<quorsdk::IBookPositionInfo> const &info,
                                                       std::vector<int32_t> const &order)
    {
        {
            std::lock_guard<std::mutex> hold(mutex());
            for (Entry const &entry : entries())
                if (entry.key == info.get() && !entry.info.expired() && entry.places->m_order == order)
                    return entry.places;
        }
        // Made outside the lock: a walk of a large book must not hold up other books.
        boost::shared_ptr<BookPlacesQuor> made(new BookPlacesQuor());
        // Kept with the places because the next lookup compares it: a changed reading order must
        // miss this entry and build again.
        made->m_order = order;
        made->build(writableBook(book), order);
        std::lock_guard<std::mutex> hold(mutex());
        std::vector<Entry> &all = entries();
        // Entries of closed books go, and an older one of this book.
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&info](Entry const &entry) {
                                     return entry.info.expired() || entry.key == info.get();
                                 }),
                  all.end());
        all.push_back(Entry{info.get(), info, made});
        return made;
    }

private:
    // The plain key is only compared, never dereferenced. It counts only while info has not
    // expired, since a new object could later get the same address.
    struct Entry {
        quorsdk::IBookPositionInfo const *key;
        boost::weak_ptr<quorsdk::IBookPositionInfo> info;
        boost::shared_ptr<BookPlacesQuor const> places;
    };
    static std::mutex &mutex()
    {
        static std::mutex made;
        return made;
    }
    static std::vector<Entry> &entries()
    {
        static std::vector<Entry> made;
        return made;
    }
};

BookPlacesQuor::BookPlacesQuor() {}
BookPlacesQuor::~BookPlacesQuor() {}

boost::shared_ptr<BookPlacesQuor const> BookPlacesQuor::of(quorsdk::IDigitalBook const &book)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = placesInfoOf(book);
    uint32_t maxId = 0;
    std::vector<int32_t> order;
    // Success from getMaxPositionId ends the search: a book with position ids needs no places.
    if (!info || info->getMaxPositionId(maxId) == 0 || !defaultOrderSections(book, order))
        return boost::shared_ptr<BookPlacesQuor const>();
    boost::shared_ptr<BookPlacesQuor const> places = BookPlacesRegistry::get(book, info, order);
    // Tested after the registry call, so a book without any structure is kept there too and is not
    // walked again on each request.
    return places->m_elements.empty() ? boost::shared_ptr<BookPlacesQuor const>() : places;
}

// Numbers structures by first meeting. If section 7 yields elements 40, 41 and section 8 yields
// 41, 50, then m_elements is 40, 41, 50 and the sections start at places 0 and 2; element 41 stays
// in section 7.
bool BookPlacesQuor::build(quorsdk::IDigitalBook &book, std::vector<int32_t> const &order)
{
    bool complete = true;
    for (int32_t id : order) {
        if (id == 0) continue;
        // Each section gets an iterator of its own, so the code knows which section a structure
        // came from.
        quorsdk::Vector<int32_t> one;
        one.push_back(id);
        quorsdk::SharedPtr<quorsdk::IContentIterator> walk;
        // A section that cannot be read has no places; the others keep theirs.
        if (quorsdk::ContentIterator::create(&book, one, walk) != 0 || !walk) {
            complete = false;
            continue;
        }
        Section const section = {id, static_cast<uint32_t>(m_elements.size())};
        for (quorsdk::SharedPtr<quorsdk::IStructure> s = walk->current(); s; s = walk->next()) {
            uint32_t const element = static_cast<uint32_t>(s->getId());
            // A structure met again (a storyline shared by two templates, a repeated
            // section) keeps its first place.
            if (element == 0 || m_places.count(element)) continue;
            if (m_elements.size() >= kMaxPlaces) return false;
            m_places.emplace(element, static_cast<uint32_t>(m_elements.size()));
            m_elements.push_back(element);
        }
        // A section that added no place is left out, so no two entries share a firstPlace and
        // locations have no gaps.
        if (m_elements.size() > section.firstPlace) m_sections.push_back(section);
    }
    return complete;
}

bool BookPlacesQuor::placeOf(uint32_t element, uint32_t &place) const
{
    std::unordered_map<uint32_t, uint32_t>::const_iterator found = m_places.find(element);
    if (found == m_places.end()) return false;
    place = found->second;
    return true;
}

// Finds the first section starting after the place and steps back one. With starts 0, 5 and 9,
// place 7 stops at index 2 and gives 1. The place must come from m_places: the first section
// starts at 0, so the subtraction cannot go below zero.
size_t BookPlacesQuor::sectionIndexOf(uint32_t place) const
{
    std::vector<Section>::const_iterator after = std::upper_bound(
        m_sections.begin(), m_sections.end(), place, [](uint32_t p, Section const &s) { return p < s.firstPlace; });
    return static_cast<size_t>(after - m_sections.begin()) - 1;
}

// Place 3 with offset 12 becomes 3 * 2^32 + 12 = 12884901900, so comparing short forms compares
// places first and offsets second.
int64_t BookPlacesQuor::shortPositionOf(quorsdk::Position const &position) const
{
    uint32_t place = 0;
    if (!placeOf(position.elementId, place)) return -1;
    uint32_t offset = 0;
    if (position.value.kind != quorsdk::PositionValue::kPair && !quorsdk::valueWord(position.value, offset)) offset = 0;
    return (static_cast<int64_t>(place) << 32) | offset;
}

bool BookPlacesQuor::positionOf(int64_t shortPosition, quorsdk::Position &out) const
{
    if (shortPosition < 0) return false;
    uint64_t const place = static_cast<uint64_t>(shortPosition) >> 32;
    if (place >= m_elements.size()) return false;
    // Reset first, so that nothing of the caller's old value survives beside the new element and
    // offset.
    out = quorsdk::Position();
    out.elementId = m_elements[static_cast<size_t>(place)];
    out.value.tagged.setWord(static_cast<uint32_t>(shortPosition & 0xFFFFFFFF));
    return true;
}

bool BookPlacesQuor::sectionOf(uint32_t element, int32_t &sectionId) const
{
    uint32_t place = 0;
    if (!placeOf(element, place)) return false;
    sectionId = m_sections[sectionIndexOf(place)].id;
    return true;
}

bool BookPlacesQuor::locationOf(quorsdk::Position const &position, uint32_t &location) const
{
    uint32_t place = 0;
    if (!placeOf(position.elementId, place)) return false;
    location = static_cast<uint32_t>(sectionIndexOf(place)) + 1;
    return true;
}

// The inverse of locationOf at section level: any position in a section maps to its location, and
// this returns the section's first structure. Location 0 is refused before the subtraction could
// wrap.
bool BookPlacesQuor::positionOfLocation(uint32_t location, quorsdk::Position &out) const
{
    if (location == 0 || location > m_sections.size()) return false;
    out = quorsdk::Position();
    out.elementId = m_elements[m_sections[location - 1].firstPlace];
    return true;
}

// Returns 1 when the book has no position information at all. The places are looked up only after
// the SDK's no-location answer, so a book with locations of its own never pays for the walk.
int BookPlacesQuor::locationForPosition(quorsdk::IDigitalBook const &book, quorsdk::Position const &position,
                                        uint32_t &out)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = placesInfoOf(book);
    if (!info) return 1;
    int const answer = info->getLocationForPosition(position, out);
    if (answer != kNoSuchLocation) return answer;
    boost::shared_ptr<BookPlacesQuor const> places = of(book);
    return places && places->locationOf(position, out) ? 0 : answer;
}

int BookPlacesQuor::positionForLocation(quorsdk::IDigitalBook const &book, uint32_t location, quorsdk::Position &out)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = placesInfoOf(book);
    if (!info) return 1;
    int const answer = info->getPositionForLocation(location, out);
    if (answer != kNoSuchLocation) return answer;
    boost::shared_ptr<BookPlacesQuor const> places = of(book);
    return places && places->positionOfLocation(location, out) ? 0 : answer;
}

int BookPlacesQuor::locationCount(quorsdk::IDigitalBook const &book, uint32_t &out)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = placesInfoOf(book);
    if (!info) return 1;
    int const answer = info->getLocationCount(out);
    if (answer != kNoSuchLocation) return answer;
    boost::shared_ptr<BookPlacesQuor const> places = of(book);
    // Without places the SDK's no-location code stands, and out is not given a count here.
    if (!places) return answer;
    out = places->locationCount();
    return 0;
}

}  // namespace Plugin
}  // namespace Vesk
