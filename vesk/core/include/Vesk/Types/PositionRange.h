#pragma once

#include <Vesk/Types/Position.h>

namespace Vesk {
namespace Types {

// A start and an end position, both held by value.
class PositionRange {
public:
    PositionRange() {}
    PositionRange(Position const& start, Position const& end) : m_start(start), m_end(end) {}

    Position const& getStart() const { return m_start; }
    Position const& getEnd() const { return m_end; }
    void setStart(Position const& start) { m_start = start; }
    void setEnd(Position const& end) { m_end = end; }

private:
    Position m_start;
    Position m_end;
};

} // namespace Types
} // namespace Vesk
