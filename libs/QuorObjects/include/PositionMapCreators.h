// Readers of the position entities: `position_map`, `position_id_map` and
// `section_position_id_map`, into the tables of the book's position info.
#ifndef QUORSDK_POSITIONMAPCREATORS_H
#define QUORSDK_POSITIONMAPCREATORS_H

#include <unordered_map>
#include <vector>

#include "AbstractCreator.h"
#include "BookPositionInfo.h"
#include "SharedPtr.h"

namespace quorsdk {

class __ISimpleIStream;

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

}  // namespace quorsdk

#endif
