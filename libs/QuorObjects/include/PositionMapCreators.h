// Readers of the position entities: `position_map`, `position_id_map`,
// `section_position_id_map`, `location_map` and `anchor`, into the tables of the book's
// position info.
#ifndef QUORSDK_POSITIONMAPCREATORS_H
#define QUORSDK_POSITIONMAPCREATORS_H

#include <unordered_map>
#include <utility>
#include <vector>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "BookPositionInfo.h"
#include "SharedPtr.h"

namespace quorsdk {

class __ISimpleIStream;

// A position struct {id, offset}: 0, or 22 for an offset struct without left and top.
class QUORSDK_API handler_PositionStruct : public AbstractParserHandler {
public:
    explicit handler_PositionStruct(IDigitalBook *book) : AbstractParserHandler(book) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    Position position;
};

class QUORSDK_API PositionMapCreator : public AbstractCreator {
public:
    explicit PositionMapCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // Appends the entity's rows and sorts them; on failure every row is dropped. 0 or 4.
    int parse(const SharedPtr<__ISimpleIStream> &content, std::vector<SectionElementRange> &rows);
};

class QUORSDK_API PositionIdMapCreator : public AbstractCreator {
public:
    explicit PositionIdMapCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // A struct gives the section rows (tables not loaded), a list one loaded table. 0 or 4
    // (index and rows then empty).
    int parse(const SharedPtr<__ISimpleIStream> &content, std::unordered_map<uint32_t, uint32_t> &index,
              std::vector<PositionIdSection> &sections);
};

class QUORSDK_API SectionPositionIDMapCreator : public AbstractCreator {
public:
    explicit SectionPositionIDMapCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // A new table replaces the one held; 0 or 4.
    int parse(const SharedPtr<__ISimpleIStream> &content, SharedPtr<PositionIdMap::_PidAccessor> &table);
};

class QUORSDK_API LocationMapCreator : public AbstractCreator {
public:
    // Reading orders in the order first met, each with its locations.
    typedef std::vector<std::pair<uint32_t, std::vector<Position>>> ReadingOrders;

    explicit LocationMapCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // Adds the entity's reading orders (a name already present keeps its first locations).
    // 0, or 4 with the failure logged.
    int parse(const SharedPtr<__ISimpleIStream> &content, ReadingOrders &table);
};

class QUORSDK_API AnchorCreator : public AbstractCreator {
public:
    explicit AnchorCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // 0 with out set, or 4 with the failure logged and out unchanged.
    int parse(const SharedPtr<__ISimpleIStream> &content, SharedPtr<Anchor> &out);
};

}  // namespace quorsdk

#endif
