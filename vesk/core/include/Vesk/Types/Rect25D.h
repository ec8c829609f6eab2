#pragma once

#include <cstdint>

namespace Vesk {
namespace Types {

// The rectangle of an on-screen plug-in with its stacking value z (compared unsigned).
class Rect25D {
public:
    Rect25D() : m_x(0), m_y(0), m_width(0), m_height(0), m_z(0) {}
    Rect25D(int32_t x, int32_t y, uint32_t width, uint32_t height, uint32_t z)
        : m_x(x), m_y(y), m_width(width), m_height(height), m_z(z)
    {
    }

    // x 0, y 0, width and height the largest signed 32-bit value, z 0.
    static Rect25D largest() { return Rect25D(0, 0, 2147483647u, 2147483647u, 0); }

    int32_t getX() const { return m_x; }
    int32_t getY() const { return m_y; }
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getZ() const { return m_z; }
    void setX(int32_t x) { m_x = x; }
    void setY(int32_t y) { m_y = y; }
    void setWidth(uint32_t width) { m_width = width; }
    void setHeight(uint32_t height) { m_height = height; }

    // x <= px < x + width and y <= py < y + height; the sums are taken as signed 32-bit
    // values (wrapping), the comparisons in floating point.
    bool contains(float px, float py) const
    {
        int32_t const right = static_cast<int32_t>(static_cast<uint32_t>(m_x) + m_width);
        int32_t const bottom = static_cast<int32_t>(static_cast<uint32_t>(m_y) + m_height);
        return static_cast<float>(m_x) <= px && px < static_cast<float>(right)
            && static_cast<float>(m_y) <= py && py < static_cast<float>(bottom);
    }

    bool operator==(Rect25D const& o) const
    {
        return m_x == o.m_x && m_y == o.m_y && m_width == o.m_width && m_height == o.m_height
            && m_z == o.m_z;
    }
    bool operator!=(Rect25D const& o) const { return !(*this == o); }

private:
    int32_t m_x;
    int32_t m_y;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_z;
};

} // namespace Types
} // namespace Vesk
