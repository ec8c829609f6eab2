// A book's position information for tests: an element's id is its position id, the few
// queries tests leave alone answer as a book without those tables does, and a test overrides
// only what it looks at.
#ifndef QUOR_SERVICES_TESTING_FAKEPOSITIONINFO_H
#define QUOR_SERVICES_TESTING_FAKEPOSITIONINFO_H

#include <cstdint>
#include <vector>

#include "BookPositionInfo.h"

namespace quor {
namespace testing {

class ElementPositionInfo : public quorsdk::IBookPositionInfo {
public:
    int getPositionForLocation(uint32_t, quorsdk::Position &) override { return 13; }
    int getLocationForPosition(quorsdk::Position, uint32_t &) override { return 13; }
    int getLocationCount(uint32_t &) override { return 13; }
    int getPositionFromPositionId(uint32_t, quorsdk::Position &) override { return 13; }
    int getPositionIdFromPosition(quorsdk::Position position, uint32_t &out) override
    {
        out = position.elementId;
        return 0;
    }
    int getMaxPositionId(uint32_t &) override { return 13; }
    uint32_t getSectionStartLocation(uint32_t) override { return 1; }
    int getPositionIdEntries(std::vector<quorsdk::PositionIdEntry> &) override { return 1; }
    int getAnchorRecord(uint32_t, quorsdk::AnchorRecord &) override { return 2; }
    int getSectionIdForElement(uint32_t, uint32_t &) override { return 13; }
    int getPositionSetForRange(const quorsdk::Position &, const quorsdk::Position &, quorsdk::__PositionSet &) override
    {
        return 10;
    }
};

}  // namespace testing
}  // namespace quor

#endif
