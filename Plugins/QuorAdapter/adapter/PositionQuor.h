// The adapter's framework position: the short form is the book's 32-bit position id (-1 when
// there is none), the long form the Base64 text of the SDK's serialised position. Both are
// resolved against one opened book; the object keeps no reference to it.
#ifndef QUORADAPTER_POSITIONQUOR_H
#define QUORADAPTER_POSITIONQUOR_H

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include <Vesk/Types/Position.h>

#include "AdapterExport.h"
#include "Position.h"

namespace quorsdk {
class IDigitalBook;
}

namespace Vesk {
namespace Plugin {

class QUORADAPTER_API PositionQuor : public Types::Position {
public:
    // The four values as given; a null long form becomes an empty text.
    PositionQuor(int64_t shortPosition, boost::shared_ptr<std::string> longPosition, double x, double y);
    // The long form is looked up from the short one (an empty text when the book cannot).
    PositionQuor(int64_t shortPosition, quorsdk::IDigitalBook const& book, double x, double y);
    // Every field from the SDK position: its id (or -1 and an empty long form), and x and y
    // from a two-word value.
    PositionQuor(quorsdk::Position const& position, quorsdk::IDigitalBook const& book);
    PositionQuor(PositionQuor const& other);
    PositionQuor& operator=(PositionQuor const& other);
    ~PositionQuor() override;

    // The SDK position of any framework position: its long form when that parses to a set
    // position, else the book's position of the short id, else the empty SDK position.
    // Failed lookups are logged; x and y are not used.
    static quorsdk::Position createQuorPositionFromVeskPosition(Types::Position const& position,
                                                                quorsdk::IDigitalBook const& book);
};

}  // namespace Plugin
}  // namespace Vesk

#endif
