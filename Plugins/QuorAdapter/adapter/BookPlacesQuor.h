// The places of a book that has position information but no position ids (a converted book
// stores no position maps): every structure its default reading order reaches, numbered from
// the first section on, in the order the SDK's content walk meets them section by section.
// They give such a book's positions their short form and order, and its locations, one per
// section that holds a structure. Made once per book, on first need, and shared by every
// user of that book; made again only when the reading order's list of sections changes. A
// made object is never changed, so it is read without a lock from any thread.
#ifndef QUORADAPTER_BOOKPLACESQUOR_H
#define QUORADAPTER_BOOKPLACESQUOR_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Position.h"

namespace quorsdk {
class IDigitalBook;
}

namespace Vesk {
namespace Plugin {

class BookPlacesQuor {
public:
    // Empty for a book with position ids or without position information, and for one whose
    // default reading order reaches no structure.
    static boost::shared_ptr<BookPlacesQuor const> of(quorsdk::IDigitalBook const &book);

    // The short form of a position: its element's place in the high word, the offset of a
    // one-word value in the low one (0 for any other value). -1 for an element the reading
    // order does not reach.
    int64_t shortPositionOf(quorsdk::Position const &position) const;
    // The position of a short form: the element at its place with the low word as offset.
    // False for a negative form or a place past the last one.
    bool positionOf(int64_t shortPosition, quorsdk::Position &out) const;
    // The section id of the element's section; false for an element not reached.
    bool sectionOf(uint32_t element, int32_t &sectionId) const;

    // Locations are numbered from 1, one per section that holds a structure, at the first
    // structure of the section; a location holds every position of its section.
    uint32_t locationCount() const { return static_cast<uint32_t>(m_sections.size()); }
    bool locationOf(quorsdk::Position const &position, uint32_t &location) const;
    bool positionOfLocation(uint32_t location, quorsdk::Position &out) const;

    // The book's answer when it has one; where the SDK answers 13 (no locations) and the book
    // has places, theirs. The SDK's result code otherwise.
    static int locationForPosition(quorsdk::IDigitalBook const &book, quorsdk::Position const &position,
                                   uint32_t &out);
    static int positionForLocation(quorsdk::IDigitalBook const &book, uint32_t location, quorsdk::Position &out);
    static int locationCount(quorsdk::IDigitalBook const &book, uint32_t &out);

    // Public for the shared pointer's deleter; made only by of().
    ~BookPlacesQuor();

private:
    struct Section {
        int32_t id;
        uint32_t firstPlace;
    };

    BookPlacesQuor();
    // Walks the sections in order; false when a section cannot be walked.
    bool build(quorsdk::IDigitalBook &book, std::vector<int32_t> const &order);
    // The index in m_sections of the section holding the place.
    size_t sectionIndexOf(uint32_t place) const;
    bool placeOf(uint32_t element, uint32_t &place) const;

    std::vector<int32_t> m_order;
    std::vector<uint32_t> m_elements;
    std::unordered_map<uint32_t, uint32_t> m_places;
    std::vector<Section> m_sections;

    friend class BookPlacesRegistry;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
