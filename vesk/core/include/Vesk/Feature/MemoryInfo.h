#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace Vesk {
namespace Feature {

// The machine's memory figures, read afresh on every call. Sizes are byte counts.
class VESK_CORE_API MemoryInfo {
public:
    static int64_t getTotalMemorySize();
    static int64_t getFreeMemorySize();
    // Total minus available; -1 when either is 0.
    static int64_t getUsedMemorySize();
    // The resident set of the calling process.
    static int64_t getProcessMemoryUsage();
    // Used / total as a fraction 0..1; -1.0 when the total or the used figure is 0.
    static double getMemoryUsagePercentage();
    static boost::shared_ptr<std::string> getMemoryStatsOverview();
};

} // namespace Feature
} // namespace Vesk
