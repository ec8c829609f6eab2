#pragma once

#include <cstdint>

namespace Vesk {
namespace Types {

// A width and a height in pixels.
struct Dimension2D {
    Dimension2D() : width(0), height(0) {}
    Dimension2D(uint32_t w, uint32_t h) : width(w), height(h) {}
    bool operator==(Dimension2D const& o) const { return width == o.width && height == o.height; }
    bool operator!=(Dimension2D const& o) const { return !(*this == o); }

    uint32_t width;
    uint32_t height;
};

} // namespace Types
} // namespace Vesk
