// A named colour gradient of a book (its `gradient` entity), which styles refer to by name.
#ifndef QUORSDK_GRADIENT_H
#define QUORSDK_GRADIENT_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "UlxSymbols.h"

namespace quorsdk {

// Colour components are 0..1.
struct GradientStop {
    double offset;
    double red;
    double green;
    double blue;
    double opacity;
};

// A 32-bit colour 0xAARRGGBB; one at most 0xFFFFFF is opaque.
inline uint32_t opaqueColour(uint32_t colour)
{
    return colour <= 0xFFFFFFu ? (colour | 0xFF000000u) : colour;
}

struct QUORSDK_API __GradientDefinition {
    QUORSDK_DECLARE_ALLOCATION
    __GradientDefinition() : name(0), type(kSym_none) {}
    SymbolID name;
    // Ordered by offset; equal offsets may follow each other.
    Vector<GradientStop> stops;
    SymbolID type;
};

}  // namespace quorsdk

#endif
