/*
 * Holds a rectangle as plain values of one number type, without checking for negative sizes.
 */
#pragma once

namespace Vesk {
namespace Types {

// A rectangle of four numbers: x, y, width, height.
template <typename T>
class Rect2D {
public:
    // The empty initialisers set built-in numbers to zero instead of leaving them undefined.
    Rect2D() : m_x(), m_y(), m_width(), m_height() {}
    Rect2D(T x, T y, T width, T height) : m_x(x), m_y(y), m_width(width), m_height(height) {}

    T getX() const { return m_x; }
    T getY() const { return m_y; }
    T getWidth() const { return m_width; }
    T getHeight() const { return m_height; }
    void setX(T x) { m_x = x; }
    void setY(T y) { m_y = y; }
    void setWidth(T width) { m_width = width; }
    void setHeight(T height) { m_height = height; }

    bool operator==(Rect2D const& o) const
    {
        // Exact comparison without tolerance: with double, 0.1 + 0.2 differs from 0.3, and a NaN
        // makes a rectangle unequal even to itself.
        return m_x == o.m_x && m_y == o.m_y && m_width == o.m_width && m_height == o.m_height;
    }
    bool operator!=(Rect2D const& o) const { return !(*this == o); }

private:
    T m_x;
    T m_y;
    T m_width;
    T m_height;
};

} // namespace Types
} // namespace Vesk
