// Small tests of property values the container code shares.
#ifndef QUOR_RENDER_CONTAINER_PROPERTYCHECKS_H
#define QUOR_RENDER_CONTAINER_PROPERTYCHECKS_H

#include <cstdint>

#include "PropertyValue.h"

namespace quor {

// The value is the symbol id.
inline bool isSymbolValue(const quorsdk::PropertyValue &v, quorsdk::SymbolID id)
{
    return v.isSymbol() && v.getPayload() == static_cast<int32_t>(id);
}

// The value is a percentage (float or integer).
inline bool isPercentValue(const quorsdk::PropertyValue &v)
{
    return v.getType() == quorsdk::kFloatPercent || v.getType() == quorsdk::kIntPercent;
}

}  // namespace quor

#endif
