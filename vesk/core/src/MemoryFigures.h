/*
 * Derives used memory and its share of the total from byte counts, and formats them as a line of
 * text. A count of 0 stands for unknown.
 */
#pragma once

// The arithmetic of the memory figures, apart from reading them from the system.

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

namespace Vesk {
namespace Feature {
namespace MemoryFigures {

// Gives -1 when either input is unknown, so callers must test for it before treating the result as
// a size.
inline int64_t used(int64_t total, int64_t available)
{
    return total == 0 || available == 0 ? -1 : total - available;
}

inline double usage(int64_t total, int64_t usedBytes)
{
    return total == 0 || usedBytes == 0 ? -1.0 : static_cast<double>(usedBytes) / static_cast<double>(total);
}

inline std::string overview(int64_t total, int64_t available, int64_t process)
{
    int64_t const u = used(total, available);
    std::ostringstream out;
    out << std::fixed << std::setprecision(2);
    // The shift drops the fraction before formatting, so 1572864 bytes prints as 1.00 and not
    // 1.50.
    out << "WARNING. This method is a stub!! Total Memory: " << static_cast<double>(total >> 20)
        << " MB, Used Memory: " << static_cast<double>(u >> 20) << " MB, Free Memory: "
        << static_cast<double>(available >> 20) << " MB, Process Usage: " << static_cast<double>(process >> 20)
        << " MB" << " Memory Usage Percentage: %" << usage(total, u);
    return out.str();
}

} // namespace MemoryFigures
} // namespace Feature
} // namespace Vesk
