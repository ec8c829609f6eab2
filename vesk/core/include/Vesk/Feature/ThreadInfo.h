#pragma once

#include <Vesk/Core/Export.h>

namespace Vesk {
namespace Feature {

class VESK_CORE_API ThreadInfo {
public:
    // Names the calling thread for debuggers and tools. Linux keeps the first 15 bytes.
    static void setCurrentThreadName(char const* name);
};

} // namespace Feature
} // namespace Vesk
