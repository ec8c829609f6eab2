#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace Vesk {
namespace Types {

// A position in a book: a short (numeric) form, a shared long (textual) form and a point.
// Book implementations derive from it and may order positions their own way; the base orders
// by short position, then y, then x. The long form never takes part in the order.
// A Position is not shared between threads while it is written.
class VESK_CORE_API Position {
public:
    static int const kInvalidPosition;

    // Short position -1 (invalid), a new shared empty long form, x and y 0.
    Position();
    // The long form is shared, not copied.
    Position(int64_t shortPosition, boost::shared_ptr<std::string> longPosition, double x, double y);
    // Copies share the long form with their source.
    Position(Position const& other);
    Position& operator=(Position const& other);
    virtual ~Position();

    virtual explicit operator bool() const;
    virtual bool operator<(Position const& other) const;
    virtual bool operator<=(Position const& other) const;
    virtual bool operator>(Position const& other) const;
    virtual bool operator>=(Position const& other) const;
    virtual bool operator==(Position const& other) const;
    virtual bool operator!=(Position const& other) const;

    int64_t getShortPosition() const;
    boost::shared_ptr<std::string> getLongPosition() const;
    double getX() const;
    double getY() const;

    // Negative, zero or positive as this position is before, at or after the other.
    int compare(Position const& other) const;

private:
    int64_t m_shortPosition;
    boost::shared_ptr<std::string> m_longPosition;
    double m_x;
    double m_y;
};

} // namespace Types
} // namespace Vesk
