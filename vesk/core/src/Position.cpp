/*
 * Implements a value type that joins an integer position and a shared string with x and y
 * coordinates, and gives it an ordering. The six comparison operators all go through compare(), so
 * they agree with one another. The string takes no part in the ordering.
 */
#include <Vesk/Types/Position.h>

#include <boost/make_shared.hpp>

#include <cmath>

namespace Vesk {
namespace Types {

namespace {
// Coordinates closer than the double epsilon (2^-52) count as equal.
double const kCoordinateEpsilon = 2.220446049250313e-16;

int compareCoordinate(double mine, double theirs)
{
    // Between 1.0 and 2.0 neighbouring doubles are exactly 2^-52 apart, which is not below the
    // limit, so the tolerance matters mainly for smaller values: 0.1 + 0.2 and 0.3 differ by about
    // 5.6e-17 and count as equal.
    double const d = mine - theirs;
    if (std::fabs(d) < kCoordinateEpsilon)
        return 0;
    return d < 0 ? -1 : 1;
}
} // namespace

int const Position::kInvalidPosition = -1;

Position::Position()
    : m_shortPosition(kInvalidPosition), m_longPosition(boost::make_shared<std::string>()), m_x(0), m_y(0)
{
}

Position::Position(int64_t shortPosition, boost::shared_ptr<std::string> longPosition, double x, double y)
    : m_shortPosition(shortPosition), m_longPosition(longPosition), m_x(x), m_y(y)
{
}

// Copies share the long-position string, so a change made through one is seen by the others.
Position::Position(Position const& other)
    : m_shortPosition(other.m_shortPosition), m_longPosition(other.m_longPosition), m_x(other.m_x),
      m_y(other.m_y)
{
}

Position& Position::operator=(Position const& other)
{
    m_shortPosition = other.m_shortPosition;
    m_longPosition = other.m_longPosition;
    m_x = other.m_x;
    m_y = other.m_y;
    return *this;
}

Position::~Position() {}

// Zero counts as valid; only -1 tests false.
Position::operator bool() const { return m_shortPosition != kInvalidPosition; }

bool Position::operator<(Position const& other) const { return compare(other) < 0; }
bool Position::operator<=(Position const& other) const { return compare(other) <= 0; }
bool Position::operator>(Position const& other) const { return compare(other) > 0; }
bool Position::operator>=(Position const& other) const { return compare(other) >= 0; }
bool Position::operator==(Position const& other) const { return compare(other) == 0; }
bool Position::operator!=(Position const& other) const { return compare(other) != 0; }

int64_t Position::getShortPosition() const { return m_shortPosition; }
boost::shared_ptr<std::string> Position::getLongPosition() const { return m_longPosition; }
double Position::getX() const { return m_x; }
double Position::getY() const { return m_y; }

// m_y ranks above m_x: at the same short position, x 5, y 0 comes before x 1, y 1.
int Position::compare(Position const& other) const
{
    if (m_shortPosition != other.m_shortPosition)
        return m_shortPosition < other.m_shortPosition ? -1 : 1;
    if (int const dy = compareCoordinate(m_y, other.m_y))
        return dy;
    return compareCoordinate(m_x, other.m_x);
}

} // namespace Types
} // namespace Vesk
