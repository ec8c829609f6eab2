#pragma once

namespace Vesk {
namespace Types {

// A point in three dimensions.
struct Point3D {
    float x;
    float y;
    float z;
};

} // namespace Types
} // namespace Vesk
